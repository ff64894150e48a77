// The fault loop: runs the whole program under fault_runner once for each
// system call it makes, failing that call (or, in the second plan, every
// call from it on) with one class of last-error code or with short writes,
// until a run completes with no fault fired. Each run starts in a scratch
// folder whose "pad.txt" holds a sentinel, and is checked for its exit code,
// its standard output and error, and what "pad.txt" holds afterwards: the
// sentinel untouched, exactly the content, or a prefix of the content, and
// never more space on disk than its length needs. Runs ended by a signal, at
// their first write and part way, are held to the same.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "pad/pad_content.h"
#include "pad/pad_generator.h"
#include "pad/pad_seed.h"
#include "tests/fault/system_call_classes.h"
#include "tests/scratch_dir.h"
#include "tests/test_labels.h"

namespace mkpad {
namespace {

namespace fs = std::filesystem;

// fault_runner's fixed tick count.
constexpr uint32_t kTickCount = 0x12345678u;
// Longer than the content, so a file that was not emptied shows; 0xFF is a
// byte the generator never makes.
const std::string kSentinel(5000, '\xff');
// Far more runs than the program makes calls: a loop that gets here never
// ends on its own.
constexpr unsigned kMostRuns = 2000;

struct FaultClass {
  const char* name;
  const char* argument;  // fault_runner's FAULT
  bool fatal;            // the code ends the process where it is recorded
  bool short_writes;
  // Why a guarded call failed, as the line on standard error says it.
  const char* why;
};

const FaultClass kFaultClasses[] = {
    {"AccessDenied", "5", false, false,
     "access denied (error 70, system error 5)"},
    {"DiskFull", "112", false, false, "disk full (error 61, system error 112)"},
    {"SharingViolation", "32", false, false,
     "the file is in use by another process (error 70, system error 32)"},
    {"InvalidHandle", "6", false, false,
     "invalid handle (closed or missing) (error 51, system error 6)"},
    {"ArenaTrashed", "7", true, false,
     "system memory failure (error 241, system error 7)"},
    {"InvalidBlock", "9", true, false,
     "system memory failure (error 241, system error 9)"},
    {"BadEnvironment", "10", true, false,
     "system memory failure (error 241, system error 10)"},
    {"ShortWrite", "short", false, true, "disk full (error 61)"},
};

struct CommandLine {
  const char* name;
  std::string tail;  // empty: no argument at all
  size_t size;
  std::string report;
};

const CommandLine kCommandLines[] = {
    {"Size3000", "3000", 3000, "User specified 3000 bytes written\r\n"},
    {"DefaultSize", "", 1048576,
     "No command line size specified, default 1 meg written\r\n"},
};

// Dozens of pieces, made by two threads, across 2 MiB boundaries. Its runs
// are many and long, so only the classes that end a write differently: a
// mapped error, a short write and a fatal error.
const CommandLine kLargeCommandLine = {
    "Size20MB", "20000000", 20000000,
    "User specified 20000000 bytes written\r\n"};
const FaultClass kLargeWriteFaultClasses[] = {
    kFaultClasses[1], kFaultClasses[4], kFaultClasses[7]};

void PrintTo(const FaultClass& fault_class, std::ostream* os) {
  *os << fault_class.name;
}
void PrintTo(const CommandLine& command_line, std::ostream* os) {
  *os << "mkpad " << command_line.tail;
}

enum class Plan { kOnce, kFrom };

void PrintTo(Plan plan, std::ostream* os) {
  *os << (plan == Plan::kOnce ? "the Nth call fails"
                              : "every call from the Nth fails");
}

struct InjectedFault {
  std::string what;   // NAME(TARGET)
  std::string phase;  // the part of the run it struck, as fault_runner says
  size_t written;     // the bytes pad.txt had taken by then
};

struct RunResult {
  std::string log;
  bool ended = false;  // through ExitProcess, with the log written
  int logged_exit = -1;
  int exit_code = -1;
  std::vector<InjectedFault> faults;
  std::string out;
  std::string err;
  bool pad_exists = false;
  std::string pad;
  int64_t pad_allocated = 0;  // bytes of disk the file holds
  int64_t block_size = 0;
  std::vector<std::string> other_files;

  bool Faulted(const std::string& what) const {
    for (const InjectedFault& fault : faults) {
      if (fault.what == what) return true;
    }
    return false;
  }
};

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

std::string PadContent(size_t size) {
  std::string bytes(size, '\0');
  GeneratePadReference(SeedFromTickCount(kTickCount),
                       {reinterpret_cast<uint8_t*>(bytes.data()), size});
  return bytes;
}

// Runs fault_runner in a fresh work folder holding the sentinel "pad.txt".
RunResult RunProgram(const fixtures::ScratchDir& scratch, const char* plan,
                     unsigned n, const char* fault, const std::string& tail) {
  const fs::path work = scratch.path() / "work";
  fs::remove_all(work);
  fs::create_directories(work);
  std::ofstream(work / "pad.txt", std::ios::binary) << kSentinel;
  const fs::path& root = scratch.path();
  for (const char* name : {"log", "out", "err", "rc"}) fs::remove(root / name);

  // No core file from a signal whose default leaves one.
  std::string command = "ulimit -c 0; cd " + Quoted(work.string()) + " && " +
                        Quoted(MKPAD_FAULT_RUNNER) + " " +
                        Quoted((root / "log").string()) + " " + plan + " " +
                        std::to_string(n) + " " + fault;
  if (!tail.empty()) command += " " + Quoted(tail);
  command += " </dev/null >" + Quoted((root / "out").string()) + " 2>" +
             Quoted((root / "err").string()) + "; echo $? >" +
             Quoted((root / "rc").string());
  RunResult run;
  if (std::system(command.c_str()) != 0) return run;

  run.exit_code = std::stoi("0" + ReadAll(root / "rc"));
  run.out = ReadAll(root / "out");
  run.err = ReadAll(root / "err");
  run.log = ReadAll(root / "log");
  std::istringstream lines(run.log);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "fault") {
      InjectedFault fault;
      std::string index;
      words >> index >> fault.what >> fault.phase >> fault.written;
      run.faults.push_back(fault);
    } else if (kind == "exit") {
      run.ended = true;
      words >> run.logged_exit;
    }
  }
  run.pad_exists = fs::exists(work / "pad.txt");
  if (run.pad_exists) {
    run.pad = ReadAll(work / "pad.txt");
    struct stat info {};
    if (stat((work / "pad.txt").c_str(), &info) == 0) {
      run.pad_allocated = int64_t{info.st_blocks} * 512;
      run.block_size = info.st_blksize;
    }
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(work)) {
    if (entry.path().filename() != "pad.txt") {
      run.other_files.push_back(entry.path().filename().string());
    }
  }
  return run;
}

// What "pad.txt" may hold after a run.
enum class Pad { kUntouched, kFull, kFirstPart };

std::string PadName(Pad pad) {
  switch (pad) {
    case Pad::kUntouched:
      return "the sentinel, untouched";
    case Pad::kFull:
      return "the whole content";
    case Pad::kFirstPart:
      return "a first part";
  }
  return "?";
}

std::string FirstPartName(size_t size) {
  return size == 0 ? "nothing"
                   : "a prefix of " + std::to_string(size) + " bytes";
}

std::string DescribePad(const RunResult& run, const std::string& content) {
  if (!run.pad_exists) return "no file";
  if (run.pad == kSentinel) return PadName(Pad::kUntouched);
  if (run.pad == content) return PadName(Pad::kFull);
  if (content.starts_with(run.pad)) return FirstPartName(run.pad.size());
  return std::to_string(run.pad.size()) +
         " bytes, neither the content nor a prefix of it";
}

// A failed run may have written part of the report: a prefix of its text,
// then part of the line end. The whole line would claim success.
bool IsPartOfTheReport(const std::string& out, const std::string& report) {
  const std::string text = report.substr(0, report.size() - 2);
  const size_t text_part = std::min(out.size(), text.size());
  size_t kept = 0;
  while (kept < text_part && out[kept] == text[kept]) ++kept;
  const std::string rest = out.substr(kept);
  return out != report && std::string("\r\n").starts_with(rest);
}

// One line on standard error saying what failed and why.
const std::regex kFailureLine(
    "mkpad: (cannot start|cannot read the size|cannot make a pad of -?[0-9]+ "
    "bytes|cannot open pad\\.txt|cannot write pad\\.txt|cannot close "
    "pad\\.txt|cannot write the report to standard output|fatal error): "
    "[^\n]+\n");

// pad.txt holds no disk space past its length, beyond what the file system
// keeps for itself: an extent-tree block for a file in many extents.
void ExpectNoSpacePastTheEnd(const RunResult& run) {
  if (!run.pad_exists || run.block_size <= 0) return;
  const int64_t blocks =
      (static_cast<int64_t>(run.pad.size()) + run.block_size - 1) /
      run.block_size;
  constexpr int64_t kMetadata = 64 << 10;
  EXPECT_LE(run.pad_allocated, blocks * run.block_size + kMetadata)
      << "pad.txt keeps disk space past its " << run.pad.size() << " bytes";
}

// What holds after every run, whatever failed.
void CheckEveryRun(const RunResult& run, const FaultClass& fault_class,
                   const CommandLine& command_line,
                   const std::string& content) {
  ASSERT_TRUE(run.ended)
      << "the run did not end through ExitProcess; exit code " << run.exit_code
      << ", standard error: " << run.err;
  EXPECT_EQ(run.exit_code, run.logged_exit);
  EXPECT_TRUE(run.exit_code == 0 || run.exit_code == 1 || run.exit_code == 255)
      << "exit code " << run.exit_code;
  EXPECT_TRUE(run.other_files.empty())
      << "left behind: " << ::testing::PrintToString(run.other_files);
  ExpectNoSpacePastTheEnd(run);
  const std::string pad = DescribePad(run, content);
  if (run.exit_code == 0) {
    EXPECT_EQ(run.out, command_line.report);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(pad, PadName(Pad::kFull));
    return;
  }
  EXPECT_FALSE(run.faults.empty()) << "a failure with no fault injected";
  EXPECT_TRUE(IsPartOfTheReport(run.out, command_line.report))
      << "standard output after a failure: "
      << ::testing::PrintToString(run.out);
  EXPECT_TRUE(pad == PadName(Pad::kUntouched) || pad == PadName(Pad::kFull) ||
              content.starts_with(run.pad))
      << "pad.txt holds " << pad;
  // A message cannot get through when its own way out was failed.
  if (run.Faulted("GetStdHandle(stderr)") || run.Faulted("WriteFile(stderr)")) {
    EXPECT_TRUE(std::string("mkpad: ").starts_with(run.err.substr(0, 7)))
        << "standard error: " << run.err;
    return;
  }
  EXPECT_TRUE(std::regex_match(run.err, kFailureLine))
      << "standard error: " << ::testing::PrintToString(run.err);
  const bool fatal = run.err.starts_with("mkpad: fatal error: ");
  if (run.exit_code == 255) {
    EXPECT_TRUE(fatal || run.err.starts_with("mkpad: cannot start: "))
        << run.err;
  } else {
    EXPECT_FALSE(fatal) << "a fatal error must end with 255";
  }
  if (fatal) {
    EXPECT_TRUE(fault_class.fatal) << run.err;
    EXPECT_NE(run.err.find(fault_class.why), std::string::npos) << run.err;
  }
}

struct Expected {
  int exit_code;
  std::string err;
  Pad pad;
  size_t first_part = 0;  // with Pad::kFirstPart
};

std::string ExpectedPad(const Expected& expected) {
  return expected.pad == Pad::kFirstPart ? FirstPartName(expected.first_part)
                                         : PadName(expected.pad);
}

// What the file holds when a write of a piece fails after `written` bytes:
// those, and with short writes half of that piece.
size_t FirstPartAfterWrite(size_t written, bool short_write, size_t size) {
  const size_t piece = std::min(kPadPieceSize, size - written);
  return written + (short_write ? piece / 2 : 0);
}

// How a run ends when one call failed.
enum class Ending {
  kCannotStart,     // start-up gave up
  kOutOfMemory,     // "FAILED: out of memory"
  kGuarded,         // "FAILED: why", or the fatal error of the class
  kNoReportHandle,  // the report went to no handle at all
};

// The outcome of failing CALL in PHASE: CALL is NAME(TARGET), NAME for any
// target, or (TARGET) for any call on it. A fault anywhere else touches nothing
// the run needs: start-up and shutdown go on without it, and the run succeeds.
struct PhaseOutcome {
  std::string_view call;
  std::string_view phase;
  Ending ending;
  std::string_view failed;  // what the failure line says failed
  Pad pad;
};

// "SIZE" in `failed` stands for the size of the run.
const PhaseOutcome kPhaseOutcomes[] = {
    {"TlsAlloc", "start", Ending::kCannotStart, "", Pad::kUntouched},
    {"GlobalAlloc", "start", Ending::kCannotStart, "", Pad::kUntouched},
    {"GetStdHandle(stdout)", "start", Ending::kNoReportHandle, "", Pad::kFull},
    {"SysAllocStringByteLen", "size", Ending::kOutOfMemory,
     "cannot read the size", Pad::kUntouched},
    {"SysAllocStringByteLen", "content", Ending::kOutOfMemory,
     "cannot make a pad of SIZE bytes", Pad::kUntouched},
    {"GlobalAlloc", "open", Ending::kOutOfMemory, "cannot open pad.txt",
     Pad::kUntouched},
    {"(pad.txt)", "open", Ending::kGuarded, "cannot open pad.txt",
     Pad::kUntouched},
    {"(pad.txt)", "write", Ending::kGuarded, "cannot write pad.txt",
     Pad::kFirstPart},
    {"(pad.txt)", "close", Ending::kGuarded, "cannot close pad.txt",
     Pad::kFull},
    {"SysAllocStringByteLen", "report", Ending::kOutOfMemory,
     "cannot write the report to standard output", Pad::kFull},
    {"WriteFile(stdout)", "report", Ending::kGuarded,
     "cannot write the report to standard output", Pad::kFull},
};

bool CallMatches(std::string_view call, std::string_view what) {
  if (call.starts_with('(')) return what.ends_with(call);
  return what == call || (call.find('(') == std::string_view::npos &&
                          what.starts_with(std::string(call) + "("));
}

// The outcome when exactly one call fails: by which call, in which phase.
Expected AfterOneFault(const InjectedFault& fault,
                       const FaultClass& fault_class,
                       const CommandLine& command_line) {
  const auto found =
      std::ranges::find_if(kPhaseOutcomes, [&](const PhaseOutcome& outcome) {
        return CallMatches(outcome.call, fault.what) &&
               outcome.phase == fault.phase;
      });
  if (found == std::ranges::end(kPhaseOutcomes)) return {0, "", Pad::kFull};
  std::string failed(found->failed);
  if (const size_t at = failed.find("SIZE"); at != std::string::npos) {
    failed.replace(at, 4, std::to_string(command_line.size));
  }
  const size_t first_part =
      found->pad == Pad::kFirstPart
          ? FirstPartAfterWrite(fault.written, fault_class.short_writes,
                                command_line.size)
          : 0;
  switch (found->ending) {
    case Ending::kCannotStart:
      return {255,
              "mkpad: cannot start: no thread-local storage or memory for it\n",
              found->pad};
    case Ending::kOutOfMemory:
      return {1, "mkpad: " + failed + ": out of memory (error 7)\n",
              found->pad};
    case Ending::kNoReportHandle:
      return {1,
              "mkpad: cannot write the report to standard output: invalid "
              "handle (closed or missing) (error 51, system error 6)\n",
              found->pad};
    case Ending::kGuarded:
      break;
  }
  if (fault_class.fatal) {
    return {255, "mkpad: fatal error: " + std::string(fault_class.why) + "\n",
            found->pad, first_part};
  }
  return {1, "mkpad: " + failed + ": " + fault_class.why + "\n", found->pad,
          first_part};
}

// The failed checks of the running test so far.
int CheckCount() {
  return ::testing::UnitTest::GetInstance()
      ->current_test_info()
      ->result()
      ->total_part_count();
}

using LoopParam = std::tuple<CommandLine, FaultClass, Plan>;

class FaultLoopTest : public ::testing::TestWithParam<LoopParam> {};

TEST_P(FaultLoopTest, EveryFaultEndsHonestlyAndLosesNothing) {
  const auto& [command_line, fault_class, plan] = GetParam();
  const std::string content = PadContent(command_line.size);
  const char* plan_name = plan == Plan::kOnce ? "once" : "from";
  fixtures::ScratchDir scratch;
  unsigned runs = 0;
  unsigned faults = 0;
  unsigned failed_runs = 0;
  bool completed = false;
  for (unsigned n = 1; n <= kMostRuns && !completed; ++n) {
    const int parts_before = CheckCount();
    const RunResult run = RunProgram(scratch, plan_name, n,
                                     fault_class.argument, command_line.tail);
    ++runs;
    faults += run.faults.size();
    SCOPED_TRACE(::testing::Message() << "fault_runner " << plan_name << " "
                                      << n << " " << fault_class.argument << " "
                                      << command_line.tail << "\n--- log ---\n"
                                      << run.log);
    CheckEveryRun(run, fault_class, command_line, content);
    if (run.faults.empty()) {
      completed = true;
    } else if (plan == Plan::kOnce) {
      ASSERT_EQ(run.faults.size(), 1u);
      const Expected expected =
          AfterOneFault(run.faults.front(), fault_class, command_line);
      EXPECT_EQ(run.exit_code, expected.exit_code);
      EXPECT_EQ(run.err, expected.err);
      EXPECT_EQ(DescribePad(run, content), ExpectedPad(expected));
    }
    // A few failed runs say enough; the rest would repeat them.
    if (CheckCount() != parts_before && ++failed_runs == 5) break;
  }
  EXPECT_TRUE(completed) << "no run completed without a fault";
  RecordProperty("runs", runs);
  RecordProperty("faults_injected", faults);
  std::cout << "[fault loop] " << plan_name << " " << fault_class.name << " "
            << command_line.name << ": " << runs << " runs, " << faults
            << " faults injected\n";
}

std::string LoopName(const ::testing::TestParamInfo<LoopParam>& info) {
  const auto& [command_line, fault_class, plan] = info.param;
  return std::string(plan == Plan::kOnce ? "Once" : "From") + fault_class.name +
         command_line.name;
}

INSTANTIATE_TEST_SUITE_P(AllFaults, FaultLoopTest,
                         ::testing::Combine(::testing::ValuesIn(kCommandLines),
                                            ::testing::ValuesIn(kFaultClasses),
                                            ::testing::Values(Plan::kOnce,
                                                              Plan::kFrom)),
                         LoopName);
INSTANTIATE_TEST_SUITE_P(
    LargeWrite, FaultLoopTest,
    ::testing::Combine(::testing::Values(kLargeCommandLine),
                       ::testing::ValuesIn(kLargeWriteFaultClasses),
                       ::testing::Values(Plan::kOnce, Plan::kFrom)),
    LoopName);

// The labels of the loops (tests/README.md), beyond the program's: "fault";
// "repeat" where another loop takes the same paths, with another class of
// error code of the same kind or, at 20 MB, with one failed call at a time
// instead of every call from the Nth on; "large-write" for the 20 MB loops;
// "per-path" for the others, which run once per forced generator path.
bool LabelLoop(const char* instance, const LoopParam& param,
               std::vector<const char*> labels) {
  const FaultClass& fault_class = std::get<FaultClass>(param);
  const bool one_of_its_kind =
      std::ranges::any_of(kLargeWriteFaultClasses, [&](const FaultClass& kept) {
        return std::string_view(kept.name) == fault_class.name;
      });
  const bool large =
      std::get<CommandLine>(param).name == kLargeCommandLine.name;
  labels.push_back("fault");
  if (!one_of_its_kind || (large && std::get<Plan>(param) == Plan::kFrom)) {
    labels.push_back("repeat");
  }
  for (const char* label : labels) {
    fixtures::AddTestLabels(
        std::string(instance) +
            "/FaultLoopTest.EveryFaultEndsHonestlyAndLosesNothing/" +
            LoopName({param, 0}),
        {label});
  }
  return true;
}

[[maybe_unused]] const bool kLoopLabels = [] {
  for (const Plan plan : {Plan::kOnce, Plan::kFrom}) {
    for (const FaultClass& fault_class : kFaultClasses) {
      for (const CommandLine& command_line : kCommandLines) {
        LabelLoop("AllFaults", {command_line, fault_class, plan}, {"per-path"});
      }
    }
    for (const FaultClass& fault_class : kLargeWriteFaultClasses) {
      LabelLoop("LargeWrite", {kLargeCommandLine, fault_class, plan},
                {"large-write"});
    }
  }
  return true;
}();

// Signals that end a run: the console closed, a shutdown, ones mkpad has no
// handler for (SIGXCPU from a CPU-time limit), and SIGKILL.
const struct {
  const char* name;
  int number;
} kEndingSignals[] = {{"TERM", SIGTERM}, {"HUP", SIGHUP},   {"USR1", SIGUSR1},
                      {"ALRM", SIGALRM}, {"XCPU", SIGXCPU}, {"KILL", SIGKILL}};

// A run ended by a signal as it starts its first write, or its ninth of two
// threads' pieces, leaves pad.txt emptied or holding the pieces written, no
// report, and no disk space past the file's end.
TEST(SignalTest, RunEndedByASignalKeepsOnlyWhatItWrote) {
  const CommandLine& command_line = kLargeCommandLine;
  const std::string content = PadContent(command_line.size);
  fixtures::ScratchDir scratch;
  for (const auto& signal : kEndingSignals) {
    for (const unsigned write : {1u, 9u}) {
      const RunResult run =
          RunProgram(scratch, "signal", write,
                     std::to_string(signal.number).c_str(), command_line.tail);
      SCOPED_TRACE(::testing::Message()
                   << "SIG" << signal.name << " at write " << write
                   << ", standard error: " << run.err);
      EXPECT_FALSE(run.ended) << "the run went on to its end";
      EXPECT_EQ(run.exit_code, 128 + signal.number);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(DescribePad(run, content),
                FirstPartName((write - 1) * kPadPieceSize));
      EXPECT_TRUE(run.other_files.empty())
          << "left behind: " << ::testing::PrintToString(run.other_files);
      ExpectNoSpacePastTheEnd(run);
    }
  }
}

// The rows the loop fails by: a row that fails with a value must give one,
// a row that never fails must give none (the runner would return it), and
// every row must say why. Two rows of one name would make two table entries.
TEST(SystemCallClassesTest, EveryRowIsWhole) {
  for (const testing::SystemCallClass& row : testing::kSystemCallClasses) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(std::ranges::count(testing::kSystemCallClasses, row.name,
                                 &testing::SystemCallClass::name),
              1);
    EXPECT_FALSE(row.reason.empty()) << "the row says not why";
    EXPECT_TRUE(row.dll == "kernel32" || row.dll == "ole32" ||
                row.dll == "oleaut32")
        << "a DLL every Windows has, without \".dll\": " << row.dll;
    if (row.failure == SystemCallFailure::kFails) {
      EXPECT_FALSE(row.failure_value.empty()) << "kFails with no value";
    }
    if (row.failure == SystemCallFailure::kNeverFails) {
      EXPECT_TRUE(row.failure_value.empty())
          << "kNeverFails with a value: " << row.failure_value;
    }
  }
}

// In the sanitizer build the process checks for leaks as it ends, although
// ExitProcess skips the usual check at exit. A block dropped on purpose
// before the run must be reported; the fault loop's runs, checked the same
// way, then show that no fault path leaks.
TEST(LeakCheckTest, LeakIsReportedWhenTheProcessEnds) {
#ifndef MKPAD_SANITIZE
  GTEST_SKIP() << "only the sanitizer build checks for leaks";
#else
  fixtures::ScratchDir scratch;
  const RunResult leaking = RunProgram(scratch, "leak", 0, "0", "10");
  EXPECT_NE(leaking.exit_code, 0);
  EXPECT_NE(leaking.err.find("LeakSanitizer: detected memory leaks"),
            std::string::npos)
      << leaking.err;
  const RunResult clean = RunProgram(scratch, "none", 0, "0", "10");
  EXPECT_EQ(clean.exit_code, 0) << clean.err;
  EXPECT_EQ(clean.err, "");
#endif
}

}  // namespace
}  // namespace mkpad
