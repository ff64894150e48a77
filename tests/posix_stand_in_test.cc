// The POSIX stand-in for the Win32 calls, on real files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/stand_in.h"
#include "platform/win32.h"
#include "scratch_dir.h"
#include "test_labels.h"

namespace mkpad::win {
namespace {

namespace fs = std::filesystem;

class StandInFileTest : public ::testing::Test {
 protected:
  HANDLE OpenForOutput() {
    return CreateFileA(path_.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  }

  fixtures::ScratchDir scratch_;
  const fs::path& directory_ = scratch_.path();
  std::string path_ = (directory_ / "pad.txt").string();
};

TEST_F(StandInFileTest, OpenAlwaysTellsWhetherTheFileExisted) {
  SetLastError(99);
  HANDLE created = OpenForOutput();
  ASSERT_NE(created, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_EQ(GetFileType(created), FILE_TYPE_DISK);
  EXPECT_TRUE(CloseHandle(created));

  HANDLE opened = OpenForOutput();
  ASSERT_NE(opened, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(CloseHandle(opened));
}

TEST_F(StandInFileTest, NoSharingKeepsASecondOpenerOut) {
  HANDLE first = OpenForOutput();
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  EXPECT_EQ(OpenForOutput(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_TRUE(CloseHandle(first));
  HANDLE again = OpenForOutput();
  EXPECT_NE(again, INVALID_HANDLE_VALUE) << "free once the first is closed";
  CloseHandle(again);
}

TEST_F(StandInFileTest, DirectoryInTheWayIsAccessDenied) {
  fs::create_directory(path_);
  EXPECT_EQ(OpenForOutput(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(StandInFileTest, LinkToNothingIsFollowedOrFailsWithoutLooping) {
  // O_EXCL does not follow a symbolic link, so a dangling one once made the
  // open go round for ever.
  const struct {
    const char* name;
    fs::path target;  // relative to the test's folder
    bool opens;
    DWORD error;
  } kCases[] = {
      {"target in an existing folder", "target.bin", true, ERROR_SUCCESS},
      {"target in a missing folder", "missing/target.bin", false,
       ERROR_FILE_NOT_FOUND},
  };
  for (const auto& c : kCases) {
    fs::remove(path_);
    fs::create_symlink(directory_ / c.target, path_);
    HANDLE file = OpenForOutput();
    EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.opens) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
    if (file == INVALID_HANDLE_VALUE) continue;
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, "abc", 3, &written, nullptr)) << c.name;
    EXPECT_TRUE(CloseHandle(file)) << c.name;
    EXPECT_EQ(fs::file_size(directory_ / c.target), 3u) << c.name;
  }
}

TEST_F(StandInFileTest, ReadOnlyFileIsNotOpenedForWriting) {
  // No write permission for anyone is the read-only attribute: refused even
  // to root, who may write any file. A file this open creates is not
  // refused, whatever the umask leaves of its permissions.
  const struct {
    const char* name;
    bool exists;
    fs::perms perms;
    mode_t umask;
    DWORD access;
    bool opens;
  } kCases[] = {
      {"read-only, for writing", true,
       fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
       022, GENERIC_WRITE, false},
      {"no permissions at all, for writing", true, fs::perms::none, 022,
       GENERIC_WRITE, false},
      {"read-only, for reading", true, fs::perms::owner_read, 022, GENERIC_READ,
       true},
      {"created under a umask that leaves no write bit", false, fs::perms::none,
       0222, GENERIC_WRITE, true},
  };
  for (const auto& c : kCases) {
    fs::remove(path_);
    if (c.exists) {
      { std::ofstream(path_) << "old"; }
      fs::permissions(path_, c.perms);
    }
    const mode_t previous_umask = umask(c.umask);
    HANDLE file = CreateFileA(path_.c_str(), c.access, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    umask(previous_umask);
    EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.opens) << c.name;
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      continue;
    }
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << c.name;
    fs::permissions(path_, fs::perms::owner_read);
    std::string content;
    std::getline(std::ifstream(path_), content);
    EXPECT_EQ(content, "old") << c.name;
  }
}

// Puts a file, or nothing, in place of standard input for one test.
class StandardInputReplaced {
 public:
  explicit StandardInputReplaced(const std::string& path)
      : saved_(dup(STDIN_FILENO)) {
    if (path.empty()) {
      close(STDIN_FILENO);
      return;
    }
    const int fd = open(path.c_str(), O_RDONLY);
    dup2(fd, STDIN_FILENO);
    close(fd);
  }
  ~StandardInputReplaced() {
    dup2(saved_, STDIN_FILENO);
    close(saved_);
  }

 private:
  int saved_;
};

TEST_F(StandInFileTest, OwnStandardInputHoldsTheFileAgainstAnExclusiveOpen) {
  { std::ofstream(path_) << "old"; }
  const StandardInputReplaced replaced(path_);
  EXPECT_EQ(OpenForOutput(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  HANDLE shared =
      CreateFileA(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(shared, INVALID_HANDLE_VALUE) << "an open that shares is let in";
  CloseHandle(shared);
  EXPECT_EQ(fs::file_size(path_), 3u);
}

TEST_F(StandInFileTest, FileNeverTakesAClosedStandardDescriptorsPlace) {
  const StandardInputReplaced closed("");
  HANDLE file = OpenForOutput();
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_GT(posix::DescriptorFromHandle(file), 2);
  EXPECT_EQ(fcntl(STDIN_FILENO, F_GETFD), -1) << "standard input still closed";
  CloseHandle(file);
}

TEST_F(StandInFileTest, EmptyingWritingAndCutting) {
  { std::ofstream(path_) << "old content that is longer"; }
  HANDLE file = OpenForOutput();
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  LONG high = 0;
  EXPECT_EQ(SetFilePointer(file, 0, &high, FILE_BEGIN), 0u);
  EXPECT_TRUE(SetEndOfFile(file));
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(file, "new", 3, &written, nullptr));
  EXPECT_EQ(written, 3u);
  EXPECT_TRUE(SetEndOfFile(file));
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_EQ(fs::file_size(path_), 3u);
}

// A file system that refuses every truncate (a FUSE one, say) must still let
// a run end whose length already stands. A truncate to the same length
// stamps the file's modification time, so an old time that survives shows
// that none was made.
TEST_F(StandInFileTest, EndOfFileThatAlreadyStandsIsLeftAlone) {
  { std::ofstream(path_) << "0123456789"; }
  const auto stamp_long_ago = [&] {
    const timespec long_ago[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path_.c_str(), long_ago, 0), 0);
  };
  const auto modified = [&] {
    struct stat info {};
    EXPECT_EQ(stat(path_.c_str(), &info), 0);
    return info.st_mtim.tv_sec;
  };
  const struct {
    LONG position;
    uintmax_t length_after;
    bool stamped;
  } kCases[] = {{10, 10, false}, {4, 4, true}, {4, 4, false}, {0, 0, true}};
  for (const auto& c : kCases) {
    stamp_long_ago();
    HANDLE file = OpenForOutput();
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(SetFilePointer(file, c.position, nullptr, FILE_BEGIN),
              DWORD(c.position));
    EXPECT_TRUE(SetEndOfFile(file));
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(fs::file_size(path_), c.length_after) << c.position;
    EXPECT_EQ(modified() != 1000000000, c.stamped) << c.position;
  }
}

// Disk space the file holds, and its length rounded up to whole blocks.
struct SpaceOnDisk {
  int64_t allocated;
  int64_t needed;
};
SpaceOnDisk SpaceOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0);
  const int64_t block = info.st_blksize;
  return {int64_t{info.st_blocks} * 512,
          (int64_t{info.st_size} + block - 1) / block * block};
}

// What the file system keeps for itself beside the data: an extent-tree
// block for a file in many extents.
constexpr int64_t kMetadata = 64 << 10;

// Takes `bytes` of disk space past the end of the file, as a run of an older
// mkpad did ahead of its writes; false where the file system cannot.
bool TakeSpacePastTheEnd(const std::string& path, off_t bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  struct stat info {};
  const bool taken =
      fd >= 0 && fstat(fd, &info) == 0 &&
      fallocate(fd, FALLOC_FL_KEEP_SIZE, info.st_size, bytes) == 0;
  if (fd >= 0) close(fd);
  return taken;
}

// A run as mkpad makes it: empty the file, write `count` bytes in pieces of
// 512 KiB, set the end and close. After each write the file may hold no more
// disk space than what was written.
void WriteAsARunDoes(HANDLE file, const std::string& path, size_t count) {
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ASSERT_EQ(SetFilePointer(file, 0, nullptr, FILE_BEGIN), 0u);
  ASSERT_TRUE(SetEndOfFile(file));
  const std::string piece(512 << 10, 'x');
  for (size_t done = 0; done < count;) {
    const auto size = static_cast<DWORD>(std::min(piece.size(), count - done));
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, piece.data(), size, &written, nullptr));
    done += written;
    EXPECT_LE(SpaceOf(path).allocated, SpaceOf(path).needed + kMetadata)
        << "space taken ahead of the writes, after " << done << " bytes";
  }
  EXPECT_TRUE(SetEndOfFile(file));
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_EQ(fs::file_size(path), count);
}

// The states a killed or crashed run of an older mkpad left: space held past
// the end, a length of 0 included. The next run gives it back, whether it
// writes or fails before its first byte.
TEST_F(StandInFileTest, SpaceHeldPastTheEndIsGivenBackByTheNextRun) {
  const struct {
    const char* left_by;
    size_t length;
    off_t past_the_end;
    size_t count;  // what the next run writes
  } kCases[] = {
      {"a kill before the first write; the next run writes nothing", 0, 1 << 20,
       0},
      {"a kill before the first write; the next run writes", 0, 1 << 20, 1000},
      {"a crash after 64 MiB", 0, 64 << 20, 3000000},
      {"a kill part way", 4000000, 8912896, 3000},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.left_by);
    { std::ofstream(path_) << std::string(c.length, 'o'); }
    if (!TakeSpacePastTheEnd(path_, c.past_the_end)) {
      GTEST_SKIP() << "this file system cannot take space past the end";
    }
    ASSERT_GE(SpaceOf(path_).allocated, c.past_the_end);
    WriteAsARunDoes(OpenForOutput(), path_, c.count);
    EXPECT_LE(SpaceOf(path_).allocated, SpaceOf(path_).needed);
  }
}

// A run that is killed keeps what it wrote and nothing more: no space is
// taken ahead of the writes at any point, over an old file or a new one.
TEST_F(StandInFileTest, NoSpaceIsTakenAheadOfTheWrites) {
  for (const bool old_file : {true, false}) {
    SCOPED_TRACE(old_file ? "over an old file" : "a new file");
    fs::remove(path_);
    if (old_file) std::ofstream(path_) << std::string(5000, 'o');
    WriteAsARunDoes(OpenForOutput(), path_, 12 << 20);
  }
}

#if defined(__x86_64__)
// Makes the calling thread's truncates to any length but 0 fail, as on a file
// system that refuses them; false where no such filter can be set (under
// qemu, say).
bool RefuseTruncatesButToZero() {
  constexpr uint32_t kLengthLow = offsetof(seccomp_data, args[1]);
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_ftruncate, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kLengthLow),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 2),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kLengthLow + 4),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}
#else
bool RefuseTruncatesButToZero() { return false; }
#endif

// Where only the emptying truncate is allowed, a whole run keeps no space past
// its end, and a length that stands is accepted although the space held past
// it cannot be given back. The filter dies with its thread.
TEST_F(StandInFileTest, FileSystemRefusingTruncatesKeepsNoSpace) {
  { std::ofstream(path_) << std::string(5000, 'o'); }
  bool filtered = false;
  std::thread run([&] {
    filtered = RefuseTruncatesButToZero();
    if (!filtered) return;
    const int probe = open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    EXPECT_NE(ftruncate(probe, 10), 0) << "the filter lets a truncate through";
    close(probe);
    WriteAsARunDoes(OpenForOutput(), path_, 5 << 20);
    EXPECT_LE(SpaceOf(path_).allocated, SpaceOf(path_).needed + kMetadata);

    if (!TakeSpacePastTheEnd(path_, 1 << 20)) return;
    HANDLE file = OpenForOutput();
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(SetFilePointer(file, 5 << 20, nullptr, FILE_BEGIN), 5u << 20);
    EXPECT_TRUE(SetEndOfFile(file)) << "the length stands";
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(fs::file_size(path_), 5u << 20);
  });
  run.join();
  if (!filtered) GTEST_SKIP() << "no system-call filter here";
}
MKPAD_TEST_LABELS(StandInFileTest, FileSystemRefusingTruncatesKeepsNoSpace,
                  "threads");

// A handle that is not to be inherited is closed on exec from its open on;
// one that is, is not.
TEST_F(StandInFileTest, OnlyInheritableHandlesSurviveExec) {
  for (const BOOL inherit : {FALSE, TRUE}) {
    SECURITY_ATTRIBUTES security{sizeof(security), nullptr, inherit};
    HANDLE file = CreateFileA(path_.c_str(), GENERIC_WRITE, 0, &security,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const int flags = fcntl(posix::DescriptorFromHandle(file), F_GETFD);
    EXPECT_EQ((flags & FD_CLOEXEC) != 0, !inherit) << "inherit " << inherit;
    EXPECT_TRUE(CloseHandle(file));
  }
}

TEST_F(StandInFileTest, ClosedAndBogusHandlesAreInvalid) {
  HANDLE file = OpenForOutput();
  ASSERT_TRUE(CloseHandle(file));
  DWORD written = 7;
  EXPECT_FALSE(WriteFile(file, "x", 1, &written, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(written, 0u);
  EXPECT_FALSE(CloseHandle(file));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(WriteFile(nullptr, "x", 1, &written, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(StandInDeviceTest, FullDeviceReportsDiskFull) {
  HANDLE full = CreateFileA("/dev/full", GENERIC_WRITE, FILE_SHARE_READ,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(full, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileType(full), FILE_TYPE_CHAR);
  DWORD written = 0;
  EXPECT_FALSE(WriteFile(full, "abc", 3, &written, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  CloseHandle(full);
}

// The state letter of one of this process's threads ('R' running, 'S'
// asleep in a system call, ...), '?' when it cannot be read.
char ThreadState(pid_t thread_id) {
  std::ifstream stat("/proc/self/task/" + std::to_string(thread_id) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), {});
  const size_t name_end = text.rfind(')');
  return name_end == std::string::npos || name_end + 2 >= text.size()
             ? '?'
             : text[name_end + 2];
}

TEST(StandInPipeTest, WriteWaitsOnAFullNonBlockingPipe) {
  // Windows standard handles block: a full pipe that someone made
  // non-blocking must hold the write until the reader takes more, not fail
  // it. The pipe is read only once the write has either given up or gone to
  // sleep waiting, so that giving up cannot be missed.
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
  const std::string chunk(4096, 'f');
  size_t filled = 0;
  for (ssize_t n; (n = write(ends[1], chunk.data(), chunk.size())) > 0;) {
    filled += static_cast<size_t>(n);
  }
  ASSERT_EQ(errno, EAGAIN) << "the pipe is full before the write starts";

  const std::string content(256 * 1024, 'p');
  std::atomic<pid_t> writer_id{0};
  std::atomic<bool> write_over{false};
  BOOL wrote = FALSE;
  DWORD written = 0;
  DWORD last_error = 0;
  std::thread writer([&] {
    writer_id = gettid();
    wrote = WriteFile(posix::HandleFromDescriptor(ends[1]), content.data(),
                      static_cast<DWORD>(content.size()), &written, nullptr);
    last_error = GetLastError();
    close(ends[1]);
    write_over = true;
  });
  while (!write_over && (writer_id == 0 || ThreadState(writer_id) != 'S')) {
    std::this_thread::yield();
  }
  size_t received = 0;
  char buffer[8192];
  for (ssize_t n; (n = read(ends[0], buffer, sizeof(buffer))) > 0;) {
    received += static_cast<size_t>(n);
  }
  writer.join();
  close(ends[0]);
  EXPECT_TRUE(wrote) << "last error " << last_error;
  EXPECT_EQ(written, content.size());
  EXPECT_EQ(received, filled + content.size());
}
MKPAD_TEST_LABELS(StandInPipeTest, WriteWaitsOnAFullNonBlockingPipe, "threads");

TEST(StandInMemoryTest, ByteStringsRefuseNegativeCountsAndKeepTheirLength) {
  EXPECT_EQ(SysAllocStringByteLen(nullptr, 0x80000000u), nullptr);
  EXPECT_EQ(SysAllocStringByteLen(nullptr, 0xFFFFFFFBu), nullptr);
  for (const UINT size : {0u, 1u, 1000u, 8u << 20}) {
    BSTR string = SysAllocStringByteLen("abc", size < 3 ? size : 3);
    ASSERT_NE(string, nullptr);
    uint32_t length = 0;
    std::memcpy(&length, reinterpret_cast<char*>(string) - 4, 4);
    EXPECT_EQ(length, size < 3 ? size : 3);
    SysFreeString(string);
    BSTR large = SysAllocStringByteLen(nullptr, size);
    ASSERT_NE(large, nullptr);
    auto* bytes = reinterpret_cast<unsigned char*>(large);
    if (size > 0) bytes[size - 1] = 0xAB;  // every byte can be written
    EXPECT_EQ(bytes[size], 0);
    SysFreeString(large);
  }
}

TEST(StandInProcessTest, ThreadLocalStorageSlots) {
  const DWORD index = TlsAlloc();
  ASSERT_NE(index, TLS_OUT_OF_INDEXES);
  EXPECT_EQ(TlsGetValue(index), nullptr);
  int value = 0;
  EXPECT_TRUE(TlsSetValue(index, &value));
  EXPECT_EQ(TlsGetValue(index), &value);
  EXPECT_TRUE(TlsFree(index));
  EXPECT_FALSE(TlsSetValue(index, &value)) << "freed";
  EXPECT_FALSE(TlsFree(index));
}

TEST(StandInProcessTest, CommandLineQuotesTheNameAndJoinsArguments) {
  const struct {
    std::vector<std::string> args;
    const char* line;
  } kCases[] = {{{"/usr/bin/mkpad"}, "\"/usr/bin/mkpad\""},
                {{"mkpad", "5", "6"}, "\"mkpad\" 5 6"},
                {{"my \"pad\"", "1 000"}, "\"my pad\" 1 000"},
                {{"mkpad", ""}, "\"mkpad\" "}};
  for (const auto& c : kCases) {
    std::vector<char*> argv;
    for (const std::string& arg : c.args)
      argv.push_back(const_cast<char*>(arg.c_str()));
    StartPlatform(static_cast<int>(argv.size()), argv.data());
    EXPECT_STREQ(GetCommandLineA(), c.line);
  }
}

}  // namespace
}  // namespace mkpad::win
