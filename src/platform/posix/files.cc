// File calls on descriptors. Windows semantics kept where the program relies
// on them: OPEN_ALWAYS reports an existing file with ERROR_ALREADY_EXISTS, a
// share mode of 0 keeps other openers out, a read-only file stays unwritten,
// WriteFile writes every byte and waits as long as it must.
#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "platform/posix/stand_in.h"

namespace mkpad::win {

using posix::DescriptorFromHandle;
using posix::FailWithErrno;
using posix::HandleFromDescriptor;

namespace {

// Fills the free descriptors among 0 to 2 while a file is opened, so that the
// file lands above them: were a standard descriptor closed, the file must not
// take its place. With no descriptor to spare above them the open then fails
// before it creates anything.
class StandardDescriptorsHeld {
 public:
  StandardDescriptorsHeld() {
    for (;;) {
      const int placeholder = open("/", O_PATH | O_CLOEXEC);
      if (placeholder < 0) {
        error_ = errno;
        return;
      }
      if (placeholder > 2) {
        close(placeholder);
        return;
      }
      held_[count_++] = placeholder;
    }
  }
  ~StandardDescriptorsHeld() {
    for (int i = 0; i < count_; ++i) close(held_[i]);
  }
  StandardDescriptorsHeld(const StandardDescriptorsHeld&) = delete;
  StandardDescriptorsHeld& operator=(const StandardDescriptorsHeld&) = delete;

  // The errno that stopped the holding, 0 when it succeeded.
  int error() const { return error_; }

 private:
  int held_[3] = {};
  int count_ = 0;
  int error_ = 0;
};

// What Windows would answer to this open of an existing file: a read-only
// file (here: no write permission for anyone) cannot be opened for writing,
// by administrators neither; and an open without sharing fails while the
// process itself holds the file, as its shell-made standard handles do.
DWORD RefusalOfExistingFile(int fd, DWORD desired_access, DWORD share_mode) {
  struct stat file {};
  if (fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)) return ERROR_SUCCESS;
  if ((desired_access & GENERIC_WRITE) != 0 && (file.st_mode & 0222) == 0) {
    return ERROR_ACCESS_DENIED;
  }
  if (share_mode == 0) {
    for (const int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
      struct stat held {};
      if (fstat(standard, &held) == 0 && held.st_dev == file.st_dev &&
          held.st_ino == file.st_ino) {
        return ERROR_SHARING_VIOLATION;
      }
    }
  }
  return ERROR_SUCCESS;
}

// ext4 writes back the whole of a file at its next close when the file was
// truncated to nothing (its guard for programs that rewrite files without
// fsync): a quarter of a second per GiB, in the closing process, which the
// next emptying of the file then waits for. The mark is taken by the close of
// any description of the file, so one opened and closed right after the
// truncate, with nothing written yet, uses it up; a crash then keeps what
// the system wrote back, as for a new file.
void UseUpWriteBackAtClose(int fd) {
  struct statfs system {};
  if (fstatfs(fd, &system) != 0 ||
      static_cast<uint32_t>(system.f_type) != EXT4_SUPER_MAGIC) {
    return;
  }
  char path[40];
  std::snprintf(path, sizeof(path), "/proc/self/fd/%d", fd);
  const int other = open(path, O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (other >= 0) close(other);
}

// Waits until a descriptor that answered EAGAIN takes more bytes.
bool WaitUntilWritable(int fd) {
  pollfd wanted{fd, POLLOUT, 0};
  for (;;) {
    if (poll(&wanted, 1, -1) >= 0) return true;
    if (errno != EINTR) return false;
  }
}

int OpenFlagsForAccess(DWORD desired_access) {
  const bool read = desired_access & GENERIC_READ;
  const bool write = desired_access & GENERIC_WRITE;
  if (read && write) return O_RDWR;
  return write ? O_WRONLY : O_RDONLY;
}

// Opens per the creation disposition; `existed` tells whether the file was
// there before.
int OpenWithDisposition(const char* name, int flags, DWORD disposition,
                        bool& existed) {
  constexpr mode_t kMode = 0666;
  switch (disposition) {
    case CREATE_NEW:
      existed = false;
      return open(name, flags | O_CREAT | O_EXCL, kMode);
    case OPEN_EXISTING:
    case TRUNCATE_EXISTING:
      existed = true;
      return open(name, flags);
    case OPEN_ALWAYS:
    case CREATE_ALWAYS: {
      const int fd = open(name, flags);
      if (fd >= 0 || errno != ENOENT) {
        existed = true;
        return fd;
      }
      const int created = open(name, flags | O_CREAT | O_EXCL, kMode);
      if (created >= 0 || errno != EEXIST) {
        existed = false;
        return created;
      }
      // The name is there but would not open: a file made by someone else in
      // between, or a symbolic link to nothing, which O_EXCL never follows
      // (asking again with O_EXCL would go round for ever). One plain open
      // finds the first; without O_EXCL the link is followed and its target
      // made, or the open fails for good.
      const int made_meanwhile = open(name, flags);
      if (made_meanwhile >= 0 || errno != ENOENT) {
        existed = true;
        return made_meanwhile;
      }
      existed = false;
      return open(name, flags | O_CREAT, kMode);
    }
    default:
      errno = EINVAL;
      return -1;
  }
}

}  // namespace

HANDLE CreateFileA(LPCSTR file_name, DWORD desired_access, DWORD share_mode,
                   SECURITY_ATTRIBUTES* security_attributes,
                   DWORD creation_disposition, DWORD /*flags_and_attributes*/,
                   HANDLE /*template_file*/) {
  if (file_name == nullptr || *file_name == '\0') {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  const bool inherit =
      security_attributes != nullptr && security_attributes->bInheritHandle;
  const bool console_input = std::string_view(file_name) == "CONIN$";
  bool existed = false;
  int fd = -1;
  {
    const StandardDescriptorsHeld held;
    if (held.error() != 0) {
      errno = held.error();
      return FailWithErrno(INVALID_HANDLE_VALUE);
    }
    // Set at the open itself: a program started by another thread in
    // between must not inherit the file.
    const int close_on_exec = inherit ? 0 : O_CLOEXEC;
    fd = console_input ? open("/dev/tty", O_RDONLY | O_NOCTTY | close_on_exec)
                       : OpenWithDisposition(
                             file_name,
                             OpenFlagsForAccess(desired_access) | close_on_exec,
                             creation_disposition, existed);
  }
  if (fd < 0) return FailWithErrno(INVALID_HANDLE_VALUE);

  if (!console_input) {
    const DWORD refusal =
        existed ? RefusalOfExistingFile(fd, desired_access, share_mode)
                : ERROR_SUCCESS;
    if (refusal != ERROR_SUCCESS) {
      close(fd);
      SetLastError(refusal);
      return INVALID_HANDLE_VALUE;
    }
    // Sharing among our own processes: no sharing takes the file exclusively.
    const int lock = share_mode == 0 ? LOCK_EX : LOCK_SH;
    if (flock(fd, lock | LOCK_NB) != 0) {
      const int saved_errno = errno;
      close(fd);
      SetLastError(saved_errno == EWOULDBLOCK
                       ? ERROR_SHARING_VIOLATION
                       : posix::Win32ErrorFromErrno(saved_errno));
      return INVALID_HANDLE_VALUE;
    }
    const bool truncate = creation_disposition == CREATE_ALWAYS ||
                          creation_disposition == TRUNCATE_EXISTING;
    if (truncate && ftruncate(fd, 0) != 0) {
      const int saved_errno = errno;
      close(fd);
      errno = saved_errno;
      return FailWithErrno(INVALID_HANDLE_VALUE);
    }
  }
  const bool reports_existing = creation_disposition == OPEN_ALWAYS ||
                                creation_disposition == CREATE_ALWAYS;
  SetLastError(reports_existing && existed ? ERROR_ALREADY_EXISTS
                                           : ERROR_SUCCESS);
  return HandleFromDescriptor(fd);
}

DWORD GetFileType(HANDLE file) {
  struct stat info {};
  if (fstat(DescriptorFromHandle(file), &info) != 0) {
    FailWithErrno(0);
    return FILE_TYPE_UNKNOWN;
  }
  SetLastError(ERROR_SUCCESS);
  if (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode)) return FILE_TYPE_DISK;
  if (S_ISCHR(info.st_mode)) return FILE_TYPE_CHAR;
  if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) return FILE_TYPE_PIPE;
  return FILE_TYPE_UNKNOWN;
}

DWORD SetFilePointer(HANDLE file, LONG distance_to_move,
                     PLONG distance_to_move_high, DWORD move_method) {
  int64_t distance = distance_to_move;
  if (distance_to_move_high != nullptr) {
    distance = static_cast<int64_t>(
        (static_cast<uint64_t>(static_cast<uint32_t>(*distance_to_move_high))
         << 32) |
        static_cast<uint32_t>(distance_to_move));
  }
  const int whence = move_method == FILE_BEGIN     ? SEEK_SET
                     : move_method == FILE_CURRENT ? SEEK_CUR
                                                   : SEEK_END;
  const off_t position =
      lseek(DescriptorFromHandle(file), static_cast<off_t>(distance), whence);
  if (position < 0) return FailWithErrno(INVALID_SET_FILE_POINTER);
  if (distance_to_move_high != nullptr) {
    *distance_to_move_high = static_cast<LONG>(position >> 32);
  }
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(position);
}

BOOL SetEndOfFile(HANDLE file) {
  const int fd = DescriptorFromHandle(file);
  const off_t position = lseek(fd, 0, SEEK_CUR);
  if (position < 0) return FailWithErrno(FALSE);
  // A length that already stands is left alone: some file systems refuse
  // every truncate (FUSE ones among them), and XFS writes back what it has
  // not yet written of a file before a truncate to its own length. An empty
  // file that still holds disk space (fallocate's, left by an older mkpad
  // killed before its first write) is truncated all the same, which frees it.
  struct stat info {};
  const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  const bool length_stands = regular && info.st_size == position;
  if (length_stands && (position != 0 || info.st_blocks == 0)) return TRUE;
  if (ftruncate(fd, position) != 0) {
    return length_stands ? TRUE : FailWithErrno(FALSE);
  }
  if (regular && position == 0) UseUpWriteBackAtClose(fd);
  return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytes_to_write,
               LPDWORD bytes_written, OVERLAPPED* /*overlapped*/) {
  // One write(2) moves at most about 2 GiB and may be cut short by a signal,
  // so the call loops until every byte is written or an error stops it.
  constexpr size_t kLargestPiece = size_t{1} << 30;
  const int fd = DescriptorFromHandle(file);
  const auto* bytes = static_cast<const char*>(buffer);
  DWORD done = 0;
  if (bytes_written != nullptr) *bytes_written = 0;
  if (fd < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  while (done < bytes_to_write) {
    const size_t piece = std::min<size_t>(bytes_to_write - done, kLargestPiece);
    const ssize_t written = write(fd, bytes + done, piece);
    if (written < 0) {
      if (errno == EINTR) continue;
      // Windows standard handles always block; a non-blocking descriptor
      // (shared with whoever made it so) is waited on instead.
      if ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitUntilWritable(fd)) {
        continue;
      }
      if (bytes_written != nullptr) *bytes_written = done;
      return FailWithErrno(FALSE);
    }
    if (written == 0) break;  // nothing more will go: a short write
    done += static_cast<DWORD>(written);
  }
  if (bytes_written != nullptr) *bytes_written = done;
  return TRUE;
}

BOOL CloseHandle(HANDLE object) {
  const int fd = DescriptorFromHandle(object);
  if (fd < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The descriptor is gone even when close reports an error; Linux must not
  // be asked again.
  if (close(fd) != 0 && errno != EINTR) return FailWithErrno(FALSE);
  return TRUE;
}

}  // namespace mkpad::win
