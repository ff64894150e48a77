// Start-up and shutdown through a scripted console.
#include "support/process.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "support/system_calls.h"

namespace mkpad {
namespace {

using namespace win;

HANDLE const kStdIn = reinterpret_cast<HANDLE>(0x10);
HANDLE const kStdOut = reinterpret_cast<HANDLE>(0x11);
HANDLE const kStdErr = reinterpret_cast<HANDLE>(0x12);
HANDLE const kConsoleIn = reinterpret_cast<HANDLE>(0x13);

// Which handles answer as consoles, the modes they hold, and what was set.
struct Console {
  bool output_is_console = true;
  bool input_is_console = true;
  // Bit 2 is set on top of bits 0 and 1. The tests expect start-up to set 3, so shutdown's return
  // to 7 can be told from the start-up value.
  DWORD output_mode = 7;
  DWORD input_mode = 0x1F7;
  bool cursor_readable = true;
  std::vector<std::pair<HANDLE, DWORD>> modes_set;
  std::vector<HANDLE> cursor_set;
  PHANDLER_ROUTINE handler = nullptr;
};
// Shared by the fakes, since plain function pointers carry no state of their own; SetUp resets it
// before each fixture test.
Console console;

HANDLE MKPAD_WINAPI StdHandle(DWORD which) {
  return which == STD_INPUT_HANDLE    ? kStdIn
         : which == STD_OUTPUT_HANDLE ? kStdOut
                                      : kStdErr;
}
HANDLE MKPAD_WINAPI OpenConsoleInput(LPCSTR, DWORD, DWORD, SECURITY_ATTRIBUTES*,
                                     DWORD, DWORD, HANDLE) {
  return kConsoleIn;
}
// Standard error answers whatever the two flags say, with the output mode, which gives start-up a
// console to fall back on when standard output is redirected. Any other handle, kConsoleIn
// included, gets FALSE and leaves *mode untouched.
BOOL MKPAD_WINAPI ConsoleMode(HANDLE handle, DWORD* mode) {
  if (handle == kStdOut && console.output_is_console) {
    *mode = console.output_mode;
    return TRUE;
  }
  if (handle == kStdIn && console.input_is_console) {
    *mode = console.input_mode;
    return TRUE;
  }
  if (handle == kStdErr) {
    *mode = console.output_mode;
    return TRUE;
  }
  return FALSE;
}
// Records the call without changing output_mode or input_mode, so ConsoleMode keeps answering with
// the scripted starting modes.
BOOL MKPAD_WINAPI SetMode(HANDLE handle, DWORD mode) {
  console.modes_set.emplace_back(handle, mode);
  return TRUE;
}
BOOL MKPAD_WINAPI CtrlHandler(PHANDLER_ROUTINE handler, BOOL) {
  console.handler = handler;
  return TRUE;
}
BOOL MKPAD_WINAPI CursorInfo(HANDLE, CONSOLE_CURSOR_INFO* info) {
  if (!console.cursor_readable) return FALSE;
  info->dwSize = 25;
  info->bVisible = TRUE;
  return TRUE;
}
BOOL MKPAD_WINAPI SetCursor(HANDLE handle, const CONSOLE_CURSOR_INFO*) {
  console.cursor_set.push_back(handle);
  return FALSE;
}

class ConsoleSetupTest : public ::testing::Test {
 protected:
  // restore_calls_ and saved_handles_ are initialised in the fixture's constructor, before this
  // runs, so they are set up while the earlier system calls and handles are still in place.
  void SetUp() override {
    console = {};
    Sys().GetStdHandle = StdHandle;
    Sys().CreateFileA = OpenConsoleInput;
    Sys().GetConsoleMode = ConsoleMode;
    Sys().SetConsoleMode = SetMode;
    Sys().SetConsoleCtrlHandler = CtrlHandler;
    Sys().GetConsoleCursorInfo = CursorInfo;
    Sys().SetConsoleCursorInfo = SetCursor;
  }
  void TearDown() override { Handles() = saved_handles_; }

  ScopedSystemCalls restore_calls_;
  StandardHandles saved_handles_ = Handles();
};

TEST_F(ConsoleSetupTest, ConsoleOutputIsStandardOutputWhenItIsAConsole) {
  ConsoleSetup();
  const StandardHandles& h = Handles();
  EXPECT_EQ(h.OutputHandle, kStdOut);
  EXPECT_EQ(h.ConsoleOutputHandle, kStdOut);
  EXPECT_EQ(h.ConsoleInputHandle, kConsoleIn);
  EXPECT_EQ(h.OutputIsConsole, kAllBitsSet);
  EXPECT_EQ(h.InputIsConsole, kAllBitsSet);
  using ModeSet = std::pair<HANDLE, DWORD>;
  // Comparing the whole vector fixes the number and order of the calls: output goes from 7 to 3
  // first, then input from 0x1F7 to 0.
  EXPECT_EQ(console.modes_set,
            (std::vector<ModeSet>{{kStdOut, 3}, {kStdIn, 0}}));
  ASSERT_NE(console.handler, nullptr);
  EXPECT_TRUE(console.cursor_set.empty());

  // Shutdown puts back what start-up found.
  console.modes_set.clear();
  RestoreConsoleModes();
  // The order is the reverse of start-up, input before output, each with its scripted starting
  // mode.
  EXPECT_EQ(console.modes_set,
            (std::vector<ModeSet>{{kStdIn, 0x1F7}, {kStdOut, 7}}));
}

TEST_F(ConsoleSetupTest, RedirectedOutputLeavesTheConsoleToStandardError) {
  console.output_is_console = false;
  console.input_is_console = false;
  console.cursor_readable = false;
  ConsoleSetup();
  const StandardHandles& h = Handles();
  EXPECT_EQ(h.ConsoleOutputHandle, kStdErr);
  EXPECT_EQ(h.OutputIsConsole, 0u);
  EXPECT_EQ(h.InputIsConsole, 0u);
  EXPECT_EQ(console.modes_set.front(), std::make_pair(kStdErr, DWORD{3}));
  EXPECT_EQ(console.modes_set.back(), std::make_pair(kStdIn, DWORD{0}))
      << "input mode 0 is set even when the input is no console";
  // CursorInfo fails in this test, so a cursor is set on the console output handle, and the stored
  // size is 10, not the 25 a successful read reports.
  EXPECT_EQ(console.cursor_set, std::vector<HANDLE>{kStdErr});
  EXPECT_EQ(h.Cursor.dwSize, 10u);
  RestoreConsoleModes();
}

DWORD MKPAD_WINAPI NoTlsIndex() { return TLS_OUT_OF_INDEXES; }
HGLOBAL MKPAD_WINAPI NoMemory(UINT, SIZE_T) { return nullptr; }
LPVOID MKPAD_WINAPI NoBlockYet(DWORD) { return nullptr; }

// Would end the process with 0, so an exit code of 255 shows it never ran.
int32_t SucceedingMainRoutine(HINSTANCE, HINSTANCE, const char*, int32_t) {
  return 0;
}
const char* WholeLineIsTail(const char* line) { return line; }

// Runs in the child process of EXPECT_EXIT, so the replaced calls need no restoring. With
// index_fails no index can be had; otherwise the lookup finds no block and memory is refused.
void StartWithoutThreadBlock(bool index_fails) {
  if (index_fails) {
    Sys().TlsAlloc = NoTlsIndex;
  } else {
    Sys().TlsGetValue = NoBlockYet;
    Sys().GlobalAlloc = NoMemory;
  }
  ProcessEntry(WholeLineIsTail, SucceedingMainRoutine);
}

TEST(ProcessEntryDeathTest, NoThreadBlockEndsWith255BeforeTheRun) {
  for (const bool index_fails : {true, false}) {
    EXPECT_EXIT(StartWithoutThreadBlock(index_fails),
                ::testing::ExitedWithCode(255), "mkpad: cannot start");
  }
}

// The tail must equal the whole command line because WholeLineIsTail returns its argument
// unchanged. A wrong tail or show value gives 1 instead of 7, so the exit code checks the
// arguments too.
void RunWholeProcess() {
  ProcessEntry(
      WholeLineIsTail,
      [](HINSTANCE, HINSTANCE, const char* tail, int32_t show) -> int32_t {
        // Start-up hands over the tail and the default show value.
        return (std::string_view(tail) == win::GetCommandLineA() && show == 10)
                   ? 7
                   : 1;
      });
}

TEST(ProcessEntryDeathTest, ExitCodeIsTheMainRoutineResult) {
  EXPECT_EXIT(RunWholeProcess(), ::testing::ExitedWithCode(7), "");
}

}  // namespace
}  // namespace mkpad
