// Runs the whole of mkpad (start-up, the real size reader and run flow,
// shutdown) with every entry of the system-call table wrapped. Each call is
// counted and logged; the plan fails the Nth call that may fail, or every
// such call from the Nth on, by returning that call's failure value with a
// chosen last-error code. The "short" plan instead cuts WriteFile calls
// short: half the bytes are really written and that count is reported. The
// tick count is fixed so that the content is known.
//
// usage: fault_runner LOG PLAN N FAULT [MKPAD ARGUMENT...]
//   PLAN   none (nothing fails), once (the Nth call), from (the Nth call and
//          every later one), leak (nothing fails, but a block is leaked on
//          purpose: a leak check must catch it)
//   FAULT  a Win32 last-error code in decimal, or "short"
//
// The log gets one line per call, "call K NAME(TARGET)", one per injected
// fault, "fault K NAME(TARGET) OCCURRENCE", and, when the program ends
// through ExitProcess, "exit CODE FAULTS". OCCURRENCE counts the calls with
// the same NAME(TARGET) so far, so "SetEndOfFile(pad.txt) 2" is the one at
// close. TARGET names the handle (stdin, stdout, stderr or the file name it
// was opened with), the file to open, or the byte count of a string.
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
#include "tests/fault/system_call_classes.h"

namespace mkpad::testing {
namespace {

using namespace win;

// The seed then comes out as SeedFromTickCount(0x12345678) = 0x87A9CBED.
constexpr DWORD kFixedTickCount = 0x12345678u;
// What CoInitialize returns when it fails (E_FAIL).
constexpr HRESULT kFailedResult = static_cast<HRESULT>(0x80004005u);

enum class Plan { kNone, kOnce, kFrom, kLeak };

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
std::map<std::string, int> occurrences;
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
#define MKPAD_ENTRY_NAME(name) \
  template <>                  \
  constexpr const char* kEntryName<&SystemCalls::name> = #name;
MKPAD_SYSTEM_CALLS(MKPAD_ENTRY_NAME)
#undef MKPAD_ENTRY_NAME

// How each entry fails. Entries with no Failure of their own never fail;
// system_call_classes.h says why, entry by entry.
template <auto Entry>
struct Failure {
  static constexpr bool kCanFail = false;
};

#define MKPAD_FAILS_WITH(name, value)           \
  template <>                                   \
  struct Failure<&SystemCalls::name> {          \
    static constexpr bool kCanFail = true;      \
    static auto Fail(auto...) { return value; } \
  };
MKPAD_FAILS_WITH(GetStdHandle, INVALID_HANDLE_VALUE)
MKPAD_FAILS_WITH(CreateFileA, INVALID_HANDLE_VALUE)
MKPAD_FAILS_WITH(GetConsoleMode, FALSE)
MKPAD_FAILS_WITH(SetConsoleMode, FALSE)
MKPAD_FAILS_WITH(SetConsoleCtrlHandler, FALSE)
MKPAD_FAILS_WITH(GetConsoleCursorInfo, FALSE)
MKPAD_FAILS_WITH(SetConsoleCursorInfo, FALSE)
MKPAD_FAILS_WITH(GetVersionExA, FALSE)
MKPAD_FAILS_WITH(GetModuleHandleA, HMODULE{nullptr})
MKPAD_FAILS_WITH(TlsAlloc, TLS_OUT_OF_INDEXES)
MKPAD_FAILS_WITH(TlsGetValue, LPVOID{nullptr})
MKPAD_FAILS_WITH(TlsSetValue, FALSE)
MKPAD_FAILS_WITH(TlsFree, FALSE)
MKPAD_FAILS_WITH(GlobalAlloc, HGLOBAL{nullptr})
MKPAD_FAILS_WITH(CloseHandle, FALSE)
MKPAD_FAILS_WITH(GetFileType, FILE_TYPE_UNKNOWN)
MKPAD_FAILS_WITH(SetFilePointer, INVALID_SET_FILE_POINTER)
MKPAD_FAILS_WITH(SetEndOfFile, FALSE)
MKPAD_FAILS_WITH(CoInitialize, kFailedResult)
MKPAD_FAILS_WITH(SysAllocStringByteLen, BSTR{nullptr})
#undef MKPAD_FAILS_WITH

// A failed GlobalFree returns the block, still allocated.
template <>
struct Failure<&SystemCalls::GlobalFree> {
  static constexpr bool kCanFail = true;
  static HGLOBAL Fail(HGLOBAL memory) {
    blocks_kept_by_faults.push_back(memory);
    return memory;
  }
};

// A failed WriteFile writes nothing; a short one writes half the bytes.
template <>
struct Failure<&SystemCalls::WriteFile> {
  static constexpr bool kCanFail = true;
  static constexpr bool kCanBeShort = true;
  static BOOL Fail(HANDLE, LPCVOID, DWORD, LPDWORD written, OVERLAPPED*) {
    if (written != nullptr) *written = 0;
    return FALSE;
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

// An entry fails here exactly when its class says it may; an entry with no
// class at all is fault_loop_test's to report.
#define MKPAD_CHECK_CLASS(name)                                     \
  static_assert(FailableByClass(#name).value_or(                    \
                    Failure<&SystemCalls::name>::kCanFail) ==       \
                    Failure<&SystemCalls::name>::kCanFail,          \
                #name                                               \
                " fails here if and only if system_call_classes.h " \
                "calls it failable");
MKPAD_SYSTEM_CALLS(MKPAD_CHECK_CLASS)
#undef MKPAD_CHECK_CLASS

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

template <>
struct Target<&SystemCalls::SysAllocStringByteLen> {
  static std::string Of(LPCSTR, UINT length) { return std::to_string(length); }
  static void Note(auto, auto...) {}
};

// Counts the call, logs it and says whether it is to fail.
bool Decide(const char* name, const std::string& target, bool eligible) {
  ++calls;
  std::string what = name;
  if (!target.empty()) what += "(" + target + ")";
  const int occurrence = ++occurrences[what];
  log_text += "call " + std::to_string(calls) + " " + what + "\n";
  if (!eligible) return false;
  ++eligible_calls;
  const bool fail =
      (settings.plan == Plan::kOnce && eligible_calls == settings.n) ||
      (settings.plan == Plan::kFrom && eligible_calls >= settings.n);
  if (fail) {
    ++faults;
    log_text += "fault " + std::to_string(calls) + " " + what + " " +
                std::to_string(occurrence) + "\n";
  }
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
#define MKPAD_WRAP_ENTRY(name) sys.name = &Wrapped<&SystemCalls::name>::Call;
  MKPAD_SYSTEM_CALLS(MKPAD_WRAP_ENTRY)
#undef MKPAD_WRAP_ENTRY
  sys.GetTickCount = FixedTickCount;
  sys.ExitProcess = EndRun;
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
        "usage: fault_runner LOG none|once|from|leak N CODE|short [ARG...]\n",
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
  mkpad::ProcessEntry(mkpad::FindCommandTail, mkpad::MainRoutine);
}
