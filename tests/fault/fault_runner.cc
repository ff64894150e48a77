// Runs the whole of mkpad (start-up, the real size reader and run flow,
// shutdown) with every entry of the system-call table wrapped. Each call is
// counted and logged; the plan fails the Nth call that may fail, or every
// such call from the Nth on, as its row in platform/system_call_rows.h says,
// with a chosen last-error code. The "short" plan instead cuts WriteFile
// calls short: half the bytes are really written and that count is
// reported. The tick count is fixed so that the content is known.
//
// usage: fault_runner LOG PLAN N FAULT [MKPAD ARGUMENT...]
//   PLAN   none (nothing fails), once (the Nth call), from (the Nth call and
//          every later one), leak (nothing fails, but a block is leaked on
//          purpose: a leak check must catch it), signal (the process gets
//          signal FAULT as it starts its Nth write of pad.txt, the first
//          being 1, and nothing fails)
//   FAULT  a Win32 last-error code in decimal, "short", or with signal a
//          signal number
//
// The log gets one line per call, "call K NAME(TARGET)", one per injected
// fault, "fault K NAME(TARGET) PHASE WRITTEN", and, when the program ends
// through ExitProcess, "exit CODE FAULTS". TARGET names the handle (stdin,
// stdout, stderr or the file name it was opened with), the file to open, or
// the byte count of a string. PHASE is the part of the run the fault struck
// (see Phase), and WRITTEN how many bytes pad.txt had taken by then.
#include <signal.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "pad/forced_pad_path.h"
#include "platform/win32.h"
#include "run/main_routine.h"
#include "run/size_argument.h"
#include "support/process.h"
#include "support/system_calls.h"

namespace mkpad::testing {
namespace {

using namespace win;

// The seed then comes out as SeedFromTickCount(0x12345678) = 0x87A9CBED.
constexpr DWORD kFixedTickCount = 0x12345678u;

enum class Plan { kNone, kOnce, kFrom, kLeak, kSignal };

struct Settings {
  Plan plan = Plan::kNone;
  unsigned long long n = 0;
  bool short_writes = false;
  DWORD code = 0;
  std::string log_path;
};
Settings settings;

unsigned long long calls = 0;
unsigned long long eligible_calls = 0;
unsigned long long faults = 0;
std::string log_text;
std::map<HANDLE, std::string> handle_names;
// Bytes WriteFile has put into pad.txt so far.
unsigned long long pad_bytes_written = 0;
unsigned long long pad_writes_started = 0;
// Blocks a failed GlobalFree did not release stay reachable from here, so
// a leak check does not blame the program for what the fault kept.
std::vector<void*> blocks_kept_by_faults;

const SystemCalls& Real() { return DefaultSystemCalls(); }

std::string HandleName(HANDLE handle) {
  if (handle == nullptr) return "null";
  if (handle == INVALID_HANDLE_VALUE) return "invalid";
  const auto found = handle_names.find(handle);
  return found == handle_names.end() ? "unknown" : found->second;
}

// The name of each entry, for the log.
template <auto Entry>
constexpr const char* kEntryName = "";
#define MKPAD_ENTRY_NAME(name, ...) \
  template <>                       \
  constexpr const char* kEntryName<&SystemCalls::name> = #name;
MKPAD_SYSTEM_CALLS(MKPAD_ENTRY_NAME)
#undef MKPAD_ENTRY_NAME

// Each entry's row: how it fails and with what value.
template <auto Entry>
struct Row;
// (clang takes kFailure, read only through Failure below, for unused.)
#define MKPAD_ROW(name, dll, fails, value, why)                    \
  template <>                                                      \
  struct Row<&SystemCalls::name> {                                 \
    [[maybe_unused]] static constexpr SystemCallFailure kFailure = \
        SystemCallFailure::fails;                                  \
    static auto Value() { return value; }                          \
  };
MKPAD_SYSTEM_CALLS(MKPAD_ROW)
#undef MKPAD_ROW

// How an entry fails: a kFails row returns its failure value (the caller
// sets the last error). A kFailsOwnWay row fails as its own specialisation
// below says.
template <auto Entry>
struct Failure {
  static constexpr bool kCanFail =
      Row<Entry>::kFailure == SystemCallFailure::kFails;
  static auto Fail(auto...) { return Row<Entry>::Value(); }
};

// GlobalFree has no one failure value: a failed free returns the block it
// was given, still allocated, which the runner then keeps.
template <>
struct Failure<&SystemCalls::GlobalFree> {
  static constexpr bool kCanFail = true;
  static HGLOBAL Fail(HGLOBAL memory) {
    blocks_kept_by_faults.push_back(memory);
    return memory;
  }
};

// A failed WriteFile also says it wrote nothing, and a write can instead be
// cut short: half the bytes are really written and that count reported.
template <>
struct Failure<&SystemCalls::WriteFile> {
  static constexpr bool kCanFail = true;
  static constexpr bool kCanBeShort = true;
  static BOOL Fail(HANDLE, LPCVOID, DWORD, LPDWORD written, OVERLAPPED*) {
    if (written != nullptr) *written = 0;
    return Row<&SystemCalls::WriteFile>::Value();
  }
  static BOOL Short(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD written,
                    OVERLAPPED* overlapped) {
    return Real().WriteFile(file, buffer, size / 2, written, overlapped);
  }
};

template <auto Entry>
constexpr bool kCanBeShort = requires {
  Failure<Entry>::kCanBeShort;
};

// Every row that fails, fails here; a kFailsOwnWay row without its own
// failure above would not.
#define MKPAD_CHECK_ROW(name, dll, fails, ...)                          \
  static_assert(                                                        \
      Failure<&SystemCalls::name>::kCanFail ==                          \
          (SystemCallFailure::fails != SystemCallFailure::kNeverFails), \
      #name                                                             \
      " fails here if and only if its row says it fails; a "            \
      "kFailsOwnWay row needs a Failure of its own");
MKPAD_SYSTEM_CALLS(MKPAD_CHECK_ROW)
#undef MKPAD_CHECK_ROW

// What the log says a call was about; after the call, what its result is
// called from then on.
template <auto Entry>
struct Target {
  template <typename... Args>
  static std::string Of(Args... args) {
    if constexpr (sizeof...(Args) > 0) {
      using First = std::tuple_element_t<0, std::tuple<Args...>>;
      if constexpr (std::is_same_v<First, HANDLE>) {
        return HandleName(std::get<0>(std::tuple<Args...>(args...)));
      }
    }
    return {};
  }
  static void Note(auto, auto...) {}
};

std::string StandardHandleName(DWORD which) {
  if (which == STD_INPUT_HANDLE) return "stdin";
  if (which == STD_OUTPUT_HANDLE) return "stdout";
  if (which == STD_ERROR_HANDLE) return "stderr";
  return "other";
}

template <>
struct Target<&SystemCalls::GetStdHandle> {
  static std::string Of(DWORD which) { return StandardHandleName(which); }
  static void Note(HANDLE result, DWORD which) {
    if (result != nullptr && result != INVALID_HANDLE_VALUE) {
      handle_names[result] = StandardHandleName(which);
    }
  }
};

template <>
struct Target<&SystemCalls::CreateFileA> {
  static std::string Of(LPCSTR name, auto...) { return name; }
  static void Note(HANDLE result, LPCSTR name, auto...) {
    if (result != INVALID_HANDLE_VALUE) handle_names[result] = name;
  }
};

// Their pointer argument is no handle.
template <>
struct Target<&SystemCalls::CoInitialize> {
  static std::string Of(LPVOID) { return {}; }
  static void Note(auto, auto...) {}
};
template <>
struct Target<&SystemCalls::GlobalFree> {
  static std::string Of(HGLOBAL) { return {}; }
  static void Note(auto, auto...) {}
};

// Counts what pad.txt takes.
template <>
struct Target<&SystemCalls::WriteFile> {
  static std::string Of(HANDLE file, auto...) { return HandleName(file); }
  static void Note(BOOL result, HANDLE file, LPCVOID, DWORD, LPDWORD written,
                   OVERLAPPED*) {
    if (result && written != nullptr && HandleName(file) == "pad.txt") {
      pad_bytes_written += *written;
    }
  }
};

template <>
struct Target<&SystemCalls::SysAllocStringByteLen> {
  static std::string Of(LPCSTR, UINT length) { return std::to_string(length); }
  static void Note(auto, auto...) {}
};

// The part of the run the program is in, told by the calls seen so far.
enum class Phase {
  kStart,    // start-up, before the main routine
  kSize,     // reading the size
  kContent,  // from the tick count: the seed, then the content's memory
  kOpen,     // from the content's memory on: opening pad.txt
  kWrite,    // from the first write of pad.txt
  kClose,    // from the first other call on pad.txt after them
  kReport,   // once pad.txt is closed: the report on standard output
  kEnd,      // after the main routine: shutdown
};
Phase phase = Phase::kStart;

const char* PhaseName(Phase of) {
  switch (of) {
    case Phase::kStart:
      return "start";
    case Phase::kSize:
      return "size";
    case Phase::kContent:
      return "content";
    case Phase::kOpen:
      return "open";
    case Phase::kWrite:
      return "write";
    case Phase::kClose:
      return "close";
    case Phase::kReport:
      return "report";
    case Phase::kEnd:
      return "end";
  }
  return "?";
}

// The phase a call begins, if any.
void EnterPhaseOf(std::string_view name, std::string_view what) {
  if (phase == Phase::kSize && name == "GetTickCount") {
    phase = Phase::kContent;
  } else if (phase == Phase::kOpen && what == "WriteFile(pad.txt)") {
    phase = Phase::kWrite;
  } else if (phase == Phase::kWrite && what.ends_with("(pad.txt)") &&
             what != "WriteFile(pad.txt)") {
    phase = Phase::kClose;
  }
}

// The phase a call ends, if any.
void LeavePhaseOf(std::string_view name, std::string_view what) {
  if (phase == Phase::kContent && name == "SysAllocStringByteLen") {
    phase = Phase::kOpen;
  } else if (phase == Phase::kClose && what == "CloseHandle(pad.txt)") {
    phase = Phase::kReport;
  }
}

// Counts the call, logs it and says whether it is to fail.
bool Decide(const char* name, const std::string& target, bool eligible) {
  ++calls;
  std::string what = name;
  if (!target.empty()) what += "(" + target + ")";
  EnterPhaseOf(name, what);
  log_text += "call " + std::to_string(calls) + " " + what + "\n";
  if (settings.plan == Plan::kSignal && what == "WriteFile(pad.txt)" &&
      ++pad_writes_started == settings.n) {
    raise(static_cast<int>(settings.code));
  }
  if (eligible) ++eligible_calls;
  const bool fail =
      eligible &&
      ((settings.plan == Plan::kOnce && eligible_calls == settings.n) ||
       (settings.plan == Plan::kFrom && eligible_calls >= settings.n));
  if (fail) {
    ++faults;
    log_text += "fault " + std::to_string(calls) + " " + what + " " +
                PhaseName(phase) + " " + std::to_string(pad_bytes_written) +
                "\n";
  }
  LeavePhaseOf(name, what);
  return fail;
}

template <auto Entry, typename Function = std::remove_pointer_t<
                          std::remove_reference_t<decltype(Real().*Entry)>>>
struct Wrapped;

template <auto Entry, typename Result, typename... Args>
struct Wrapped<Entry, Result MKPAD_WINAPI(Args...)> {
  static Result MKPAD_WINAPI Call(Args... args) {
    const bool eligible =
        settings.short_writes ? kCanBeShort<Entry> : Failure<Entry>::kCanFail;
    if (Decide(kEntryName<Entry>, Target<Entry>::Of(args...), eligible)) {
      if constexpr (kCanBeShort<Entry>) {
        if (settings.short_writes) return Failure<Entry>::Short(args...);
      }
      if constexpr (Failure<Entry>::kCanFail) {
        Real().SetLastError(settings.code);
        return static_cast<Result>(Failure<Entry>::Fail(args...));
      }
    }
    if constexpr (std::is_void_v<Result>) {
      (Real().*Entry)(args...);
    } else {
      const Result result = (Real().*Entry)(args...);
      Target<Entry>::Note(result, args...);
      return result;
    }
  }
};

DWORD MKPAD_WINAPI FixedTickCount() {
  Decide("GetTickCount", {}, false);
  return kFixedTickCount;
}

[[noreturn]] void MKPAD_WINAPI EndRun(UINT exit_code) {
  Decide("ExitProcess", {}, false);
  log_text += "exit " + std::to_string(exit_code & 0xFF) + " " +
              std::to_string(faults) + "\n";
  if (std::FILE* log = std::fopen(settings.log_path.c_str(), "w")) {
    std::fwrite(log_text.data(), 1, log_text.size(), log);
    std::fclose(log);
  }
  Real().ExitProcess(exit_code);
  std::abort();  // not reached: ExitProcess does not return
}

void InstallWrappers() {
  SystemCalls& sys = Sys();
#define MKPAD_WRAP_ENTRY(name, ...) \
  sys.name = &Wrapped<&SystemCalls::name>::Call;
  MKPAD_SYSTEM_CALLS(MKPAD_WRAP_ENTRY)
#undef MKPAD_WRAP_ENTRY
  sys.GetTickCount = FixedTickCount;
  sys.ExitProcess = EndRun;
}

// The program's main routine, marking where it begins and ends.
int32_t RunMainRoutine(HINSTANCE instance, HINSTANCE previous,
                       const char* command_tail, int32_t show_value) {
  phase = Phase::kSize;
  const int32_t result =
      MainRoutine(instance, previous, command_tail, show_value);
  phase = Phase::kEnd;
  return result;
}

// Allocates a block and drops the only pointer to it.
[[gnu::noinline]] void LeakOnPurpose() {
  static char* volatile holder;
  holder = static_cast<char*>(std::malloc(4096));
  holder[0] = 1;
  holder = nullptr;
}

bool ParseSettings(int argc, char** argv) {
  if (argc < 5) return false;
  settings.log_path = argv[1];
  const std::string_view plan = argv[2];
  if (plan == "none") {
    settings.plan = Plan::kNone;
  } else if (plan == "once") {
    settings.plan = Plan::kOnce;
  } else if (plan == "from") {
    settings.plan = Plan::kFrom;
  } else if (plan == "leak") {
    settings.plan = Plan::kLeak;
  } else if (plan == "signal") {
    settings.plan = Plan::kSignal;
  } else {
    return false;
  }
  const std::string_view n = argv[3];
  if (std::from_chars(n.data(), n.data() + n.size(), settings.n).ec !=
      std::errc{}) {
    return false;
  }
  const std::string_view fault = argv[4];
  if (fault == "short") {
    settings.short_writes = true;
    return true;
  }
  return std::from_chars(fault.data(), fault.data() + fault.size(),
                         settings.code)
             .ec == std::errc{};
}

}  // namespace
}  // namespace mkpad::testing

int main(int argc, char** argv) {
  using namespace mkpad::testing;
  if (!ParseSettings(argc, argv)) {
    std::fputs(
        "usage: fault_runner LOG none|once|from|leak|signal N "
        "CODE|short|SIGNAL [ARG...]\n",
        stderr);
    return 2;
  }
  if (!mkpad::UsePadPathFromEnvironment()) return EXIT_FAILURE;
  // mkpad sees its own name and the arguments after FAULT.
  std::vector<char*> program_arguments = {const_cast<char*>("mkpad")};
  for (int i = 5; i < argc; ++i) program_arguments.push_back(argv[i]);
  mkpad::win::StartPlatform(static_cast<int>(program_arguments.size()),
                            program_arguments.data());
  InstallWrappers();
  if (settings.plan == Plan::kLeak) LeakOnPurpose();
  mkpad::ProcessEntry(mkpad::FindCommandTail, RunMainRoutine);
}
