/*
 * Drives numbered output channels through opening, writing and closing on a scripted system. The
 * channel functions return no status, so the tests read failures from the error register through
 * an ErrorRegisterScope, and use the script's call log to prove which system calls were made, in
 * what order, and what was undone. Channels are reached only by number, so a test that leaves one
 * open closes it at the end to free the number. Tables of failures give each row its own system
 * and register scope.
 */
#include "support/output_channel.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/error_register.h"
#include "support/piece_source.h"
#include "tests/scripted_system.h"

namespace mkpad {
namespace {

using namespace win;
using Calls = std::vector<std::string>;

class OutputChannelTest : public ::testing::Test {
 protected:
  ::mkpad::testing::SystemScript& script() { return system_.script(); }

  ::mkpad::testing::ScriptedSystem system_;
  // Declared after system_, so it is destroyed first, while the scripted system still exists.
  ErrorRegisterScope errors_;
};

TEST_F(OutputChannelTest, OpenWriteCloseMakesTheExpectedCalls) {
  // With OPEN_ALWAYS, CreateFileA succeeds on an existing file and still leaves this code behind.
  // Judged by the last error alone, the open would count as failed with error 75.
  script().create_file.last_error = ERROR_ALREADY_EXISTS;  // an existing file
  OpenOutputChannel(1, "pad.txt", 128);
  EXPECT_EQ(errors_.value(), 0) << "an existing file still opens";
  EXPECT_TRUE(ChannelIsOpen(1));
  EXPECT_EQ(script().file_name, "pad.txt");
  // Zero means that no other process can open the file while the channel holds it.
  EXPECT_EQ(script().share_mode, 0u);
  EXPECT_EQ(script().creation_disposition, OPEN_ALWAYS);

  WriteChannel(1, "abc");
  CloseChannel(1);
  EXPECT_EQ(errors_.value(), 0);
  EXPECT_FALSE(ChannelIsOpen(1));
  EXPECT_EQ(script().file_bytes, "abc");
  // SetEndOfFile appears twice for different reasons. OPEN_ALWAYS keeps old content, so the first
  // one, after the seek to the start, empties the file; the second, just before the close, ends
  // the file where writing stopped.
  EXPECT_EQ(
      script().calls,
      (Calls{"CreateFileA", "GetFileType", "SetFilePointer", "SetEndOfFile",
             "WriteFile", "SetEndOfFile", "CloseHandle"}));
}

// The file type found at opening decides both ends of the channel's life: for a character device
// the seek and the cut are left out at the open, and the cut is left out again at the close.
TEST_F(OutputChannelTest, ChannelThatIsNotADiskIsNeitherEmptiedNorCut) {
  script().file_type = FILE_TYPE_CHAR;
  OpenOutputChannel(1, "pad.txt");
  WriteChannel(1, std::string_view("x"));
  CloseChannel(1);
  EXPECT_EQ(errors_.value(), 0);
  EXPECT_EQ(script().calls,
            (Calls{"CreateFileA", "GetFileType", "WriteFile", "CloseHandle"}));
}

TEST_F(OutputChannelTest, RejectedOpensTouchNoFile) {
  const struct {
    ChannelNumber number;
    std::string name;
    ErrorNumber error;
  } kCases[] = {{1, "", 64},
                {1, "pad*.txt", 64},
                {1, "pad?.txt", 64},
                {-1, "pad.txt", 52}};
  for (const auto& c : kCases) {
    // The rows share the fixture's register, so the error of the row before must go first.
    errors_.Clear();
    OpenOutputChannel(c.number, c.name);
    EXPECT_EQ(errors_.value(), c.error) << c.name;
    // Asking about -1 is allowed although it can never be opened; the answer is simply false.
    EXPECT_FALSE(ChannelIsOpen(c.number));
  }
  EXPECT_TRUE(script().calls.empty());
}

HGLOBAL MKPAD_WINAPI NoGlobalMemory(UINT, SIZE_T) { return nullptr; }

TEST_F(OutputChannelTest, NoMemoryForTheRecordTouchesNoFile) {
  // The record is allocated before CreateFileA is called, so running out of memory leaves no
  // handle to close and an existing file as it was.
  Sys().GlobalAlloc = NoGlobalMemory;
  OpenOutputChannel(1, "pad.txt");
  EXPECT_EQ(errors_.value(), kOutOfMemory);
  EXPECT_FALSE(ChannelIsOpen(1));
  EXPECT_TRUE(script().calls.empty());
}

TEST_F(OutputChannelTest, OpeningAnOpenNumberFailsAndKeepsTheFirst) {
  OpenOutputChannel(1, "pad.txt");
  // Drops the calls of the first open, so that an empty log afterwards proves the second one made
  // none.
  script().calls.clear();
  OpenOutputChannel(1, "other.txt");
  EXPECT_EQ(errors_.value(), 55);
  EXPECT_TRUE(script().calls.empty());
  // Error 55 is still in the register here, and the write goes ahead all the same: a recorded
  // error does not block the channel.
  WriteChannel(1, std::string_view("still mine"));
  EXPECT_EQ(script().file_bytes, "still mine");
  CloseChannel(1);
}

TEST_F(OutputChannelTest, FailedOpenStepsRecordTheMappedErrorAndUndo) {
  struct Case {
    const char* name;
    ::mkpad::testing::ScriptedStep step;
    DWORD code;
    ErrorNumber error;
    // The undoing grows with the progress made. A failed create has no handle to close, while a
    // failed seek or truncate must end with CloseHandle, and without a further SetEndOfFile.
    Calls calls;
  };
  const Case kCases[] = {
      {"create, access denied",
       &::mkpad::testing::SystemScript::create_file,
       ERROR_ACCESS_DENIED,
       70,
       {"CreateFileA"}},
      {"create, sharing violation",
       &::mkpad::testing::SystemScript::create_file,
       ERROR_SHARING_VIOLATION,
       70,
       {"CreateFileA"}},
      {"seek",
       &::mkpad::testing::SystemScript::set_file_pointer,
       ERROR_INVALID_PARAMETER,
       5,
       {"CreateFileA", "GetFileType", "SetFilePointer", "CloseHandle"}},
      {"truncate",
       &::mkpad::testing::SystemScript::set_end_of_file,
       ERROR_WRITE_PROTECT,
       70,
       {"CreateFileA", "GetFileType", "SetFilePointer", "SetEndOfFile",
        "CloseHandle"}},
  };
  for (const Case& c : kCases) {
    ::mkpad::testing::ScriptedSystem system;
    ErrorRegisterScope errors;
    system.script().*c.step = {c.code, false, {}};
    OpenOutputChannel(1, "pad.txt");
    EXPECT_EQ(errors.value(), c.error) << c.name;
    // The raw code is that of the step that failed, and the CloseHandle that follows must not
    // replace it.
    EXPECT_EQ(errors.system_error(), c.code) << c.name;
    EXPECT_EQ(system.script().calls, c.calls) << c.name;
    EXPECT_FALSE(ChannelIsOpen(1)) << c.name;
    // The number can be opened again.
    system.script() = {};
    // Had the failed open kept its record, this one would be refused with error 55. The script was
    // reset just before, so the scripted failure is gone.
    OpenOutputChannel(1, "pad.txt");
    EXPECT_TRUE(ChannelIsOpen(1)) << c.name;
    CloseChannel(1);
  }
}

TEST_F(OutputChannelTest, FileTypeFailureFailsTheOpenButUnknownTypesOpen) {
  // A failed GetFileType must not pass for a device: a device is not
  // emptied, so an existing longer file would keep its old tail.
  const struct {
    const char* name;
    DWORD file_type;
    // GetFileType returns FILE_TYPE_UNKNOWN both when it fails and when it truly does not know, so
    // only the last error tells the two rows apart.
    DWORD last_error;
    ErrorNumber error;
    bool open;
    Calls calls;
  } kCases[] = {
      {"call failed",
       FILE_TYPE_UNKNOWN,
       ERROR_INVALID_HANDLE,
       51,
       false,
       {"CreateFileA", "GetFileType", "CloseHandle"}},
      {"unknown type",
       FILE_TYPE_UNKNOWN,
       0,
       0,
       true,
       {"CreateFileA", "GetFileType"}},
  };
  for (const auto& c : kCases) {
    ::mkpad::testing::ScriptedSystem system;
    ErrorRegisterScope errors;
    system.script().file_type = c.file_type;
    system.script().file_type_error = c.last_error;
    OpenOutputChannel(1, "pad.txt");
    EXPECT_EQ(errors.value(), c.error) << c.name;
    EXPECT_EQ(errors.system_error(), c.last_error) << c.name;
    EXPECT_EQ(ChannelIsOpen(1), c.open) << c.name;
    EXPECT_EQ(system.script().calls, c.calls) << c.name;
    // Must come after the calls are compared, as closing adds its own. For the row whose open
    // failed it does nothing.
    CloseChannel(1);
  }
}

TEST_F(OutputChannelTest, WriteFailures) {
  const struct {
    const char* name;
    // Matters when a write succeeds but takes too few bytes and so leaves no code: 2 of 4 bytes on
    // a disk count as disk full, 61, but 1 of 4 on a character device as a device failure, 57.
    // Where there is a code, the number is mapped from it.
    DWORD file_type;
    ::mkpad::testing::ScriptedCall write;
    ErrorNumber error;
    std::string bytes_in_file;
  } kCases[] = {
      {"disk full", FILE_TYPE_DISK, {ERROR_DISK_FULL, false, {}}, 61, ""},
      {"short on disk", FILE_TYPE_DISK, {0, true, 2}, 61, "ab"},
      {"short on a device", FILE_TYPE_CHAR, {0, true, 1}, 57, "a"},
      {"broken pipe", FILE_TYPE_PIPE, {ERROR_BROKEN_PIPE, false, {}}, 75, ""},
  };
  for (const auto& c : kCases) {
    ::mkpad::testing::ScriptedSystem system;
    ErrorRegisterScope errors;
    // Set before the open, because that is when the channel asks for the type.
    system.script().file_type = c.file_type;
    system.script().write_file = c.write;
    OpenOutputChannel(1, "pad.txt");
    WriteChannel(1, std::string_view("abcd"));
    EXPECT_EQ(errors.value(), c.error) << c.name;
    EXPECT_EQ(system.script().file_bytes, c.bytes_in_file) << c.name;
    EXPECT_TRUE(ChannelIsOpen(1)) << "a failed write leaves the channel open";
    CloseChannel(1);
  }
}

// Content in the pieces given, counting how many were asked for.
class ListedPieces final : public PieceSource {
 public:
  explicit ListedPieces(std::vector<std::string> pieces)
      : pieces_(std::move(pieces)) {}
  // The end is told by an empty span, so an empty string in the list would look like the end. The
  // spans point into pieces_, which does not change after construction, so they stay valid as long
  // as this object does.
  std::span<const uint8_t> NextPiece() override {
    if (taken_ == pieces_.size()) return {};
    const std::string& piece = pieces_[taken_++];
    return {reinterpret_cast<const uint8_t*>(piece.data()), piece.size()};
  }
  // Counts the pieces handed out; the call that finds the list used up adds nothing.
  size_t taken() const { return taken_; }

 private:
  std::vector<std::string> pieces_;
  size_t taken_ = 0;
};

TEST_F(OutputChannelTest, PiecesGoInOrderOneWriteEach) {
  ListedPieces content({"abc", "defg", "h"});
  OpenOutputChannel(1, "pad.txt");
  WriteChannel(1, content);
  EXPECT_EQ(errors_.value(), 0);
  EXPECT_EQ(script().file_bytes, "abcdefgh");
  EXPECT_EQ(script().file_write_sizes, (std::vector<DWORD>{3, 4, 1}));
  CloseChannel(1);
}

TEST_F(OutputChannelTest, FailedPieceStopsTheWriteWithAFirstPartInTheFile) {
  const struct {
    const char* name;
    ::mkpad::testing::ScriptedCall write;
    ErrorNumber error;
    std::string bytes_in_file;
  } kCases[] = {
      {"disk full", {ERROR_DISK_FULL, false, {}}, 61, "abc"},
      {"short", {0, true, 2}, 61, "abcde"},
      {"invalid handle", {ERROR_INVALID_HANDLE, false, {}}, 51, "abc"},
  };
  for (const auto& c : kCases) {
    ::mkpad::testing::ScriptedSystem system;
    ErrorRegisterScope errors;
    auto& script = system.script();
    // Lets the first write through whole, so that the scripted result meets the second piece. In
    // the short row "abc" is followed by 2 of the 4 bytes of "defg", which gives "abcde".
    script.file_writes_in_full = 1;
    script.write_file = c.write;
    ListedPieces content({"abc", "defg", "hij"});
    OpenOutputChannel(1, "pad.txt");
    WriteChannel(1, content);
    EXPECT_EQ(errors.value(), c.error) << c.name;
    EXPECT_EQ(script.file_bytes, c.bytes_in_file) << c.name;
    // The failed write is logged as well, so two sizes mean one success and one failure.
    EXPECT_EQ(script.file_write_sizes.size(), 2u)
        << c.name << ": no piece may follow a failed one";
    // Pieces are asked for one at a time as they are written, so the third is never requested.
    EXPECT_EQ(content.taken(), 2u) << c.name << ": nothing made past it";
    CloseChannel(1);
  }
}

TEST_F(OutputChannelTest, WriteToAnUnopenedNumberAndEmptyWrites) {
  WriteChannel(1, std::string_view("abc"));
  EXPECT_EQ(errors_.value(), 52);
  errors_.Clear();
  OpenOutputChannel(1, "pad.txt");
  script().calls.clear();
  WriteChannel(1, std::string_view());
  EXPECT_EQ(errors_.value(), 0);
  EXPECT_TRUE(script().calls.empty()) << "an empty write makes no call";
  CloseChannel(1);
}

TEST_F(OutputChannelTest, CloseRecordsTheFirstFailureAndDropsTheChannel) {
  OpenOutputChannel(1, "pad.txt");
  // Scripted only after the open, which calls SetEndOfFile itself and would otherwise meet this
  // failure.
  script().set_end_of_file = {ERROR_DISK_FULL, false, {}};
  script().close_handle = {ERROR_INVALID_HANDLE, false, {}};
  CloseChannel(1);
  // Both steps fail, and the later invalid handle, which maps to 51, does not displace the 61
  // recorded first.
  EXPECT_EQ(errors_.value(), 61);
  EXPECT_FALSE(ChannelIsOpen(1));
  errors_.Clear();
  script().calls.clear();
  CloseChannel(1);
  EXPECT_EQ(errors_.value(), 0) << "closing twice does nothing";
  EXPECT_TRUE(script().calls.empty());
}

// A name that is too long is shortened and still opened, not refused as an empty or wildcard name
// is.
TEST_F(OutputChannelTest, LongNamesAreCutTo255Bytes) {
  OpenOutputChannel(2, std::string(300, 'n'));
  EXPECT_EQ(script().file_name, std::string(255, 'n'));
  CloseChannel(2);
}

// Builds its own system and register because the death test runs it in a child process and has no
// fixture. The write must end that process; if this function returned, EXPECT_EXIT would fail.
void WriteFailingWith(DWORD code) {
  ::mkpad::testing::ScriptedSystem system;
  ErrorRegisterScope errors;
  system.script().write_file = {code, false, {}};
  OpenOutputChannel(1, "pad.txt");
  WriteChannel(1, std::string_view("abc"));
}

TEST(OutputChannelDeathTest, FatalSystemErrorDuringWriteEndsWith255) {
  // These are the three codes that MapSystemError places at kFirstFatalError or above; other write
  // failures only record an error and leave the channel open.
  for (const DWORD code : {7u, 9u, 10u}) {
    EXPECT_EXIT(WriteFailingWith(code), ::testing::ExitedWithCode(255), "")
        << "code " << code;
  }
}

}  // namespace
}  // namespace mkpad
