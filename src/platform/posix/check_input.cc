#include "platform/check_input.h"

#include <fcntl.h>
#if defined(__linux__)
#include <sched.h>
#endif
#include <sys/ioctl.h>
#include <sys/stat.h>
#if defined(__linux__)
#include <sys/vfs.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <thread>

namespace mkpad {

// POSIX streams never translate.
std::FILE* BinaryStandardInput() { return stdin; }

std::optional<std::filesystem::path> StandardInputFile() {
  struct stat status {};
  if (::fstat(STDIN_FILENO, &status) != 0 || !S_ISREG(status.st_mode) ||
      ::lseek(STDIN_FILENO, 0, SEEK_CUR) != 0) {
    return std::nullopt;
  }
  // Opened through it, the file gets a position of its own: the caller's
  // standard input stays where it stands.
  return "/proc/self/fd/0";
}

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

size_t StandardErrorColumns() {
  struct winsize size {};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

bool SizeIsNominal(const std::filesystem::path& path) {
#if defined(__linux__)
  // The magic numbers of the kernel's own file systems, whose files are
  // made as they are read: proc, sysfs, debugfs, tracefs, securityfs,
  // configfs, cgroup and cgroup2.
  constexpr unsigned long kMadeAsRead[] = {0x9fa0,     0x62656572, 0x64626720,
                                           0x74726163, 0x73636673, 0x62656570,
                                           0x27e0eb,   0x63677270};
  struct statfs system {};
  if (::statfs(path.c_str(), &system) != 0) return false;
  for (const unsigned long magic : kMadeAsRead) {
    if (static_cast<unsigned long>(system.f_type) == magic) return true;
  }
#else
  static_cast<void>(path);
#endif
  return false;
}

bool ServesReadsInOrder(const std::filesystem::path& path) {
#if defined(__linux__)
  constexpr unsigned long kFuse = 0x65735546;
  struct statfs system {};
  return ::statfs(path.c_str(), &system) == 0 &&
         static_cast<unsigned long>(system.f_type) == kFuse;
#else
  static_cast<void>(path);
  return false;
#endif
}

unsigned ProcessorsAvailable() {
#if defined(__linux__)
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    return static_cast<unsigned>(std::max(CPU_COUNT(&allowed), 1));
  }
#endif
  return std::max(std::thread::hardware_concurrency(), 1u);
}

bool DropCachedPages(const std::filesystem::path& path, std::string& why) {
  // Anything but a regular file or a drive is left unopened: opening a
  // FIFO waits for a writer, and a character device may act on being
  // opened. Not blocking either, in case a FIFO took the file's place
  // meanwhile.
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) &&
      !S_ISBLK(status.st_mode)) {
    return true;
  }
  const int descriptor =
      ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) {
    why = std::generic_category().message(errno);
    return false;
  }
  if (::fstat(descriptor, &status) != 0 ||
      (!S_ISREG(status.st_mode) && !S_ISBLK(status.st_mode))) {
    ::close(descriptor);
    return true;
  }
  // Dirty pages cannot be dropped: write them back first. A file system
  // that cannot sync (/proc) has none.
  int failure = ::fsync(descriptor) == 0 || errno == EINVAL ? 0 : errno;
  if (failure == 0) {
    failure = ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED);
  }
  ::close(descriptor);
  if (failure != 0) why = std::generic_category().message(failure);
  return failure == 0;
}

}  // namespace mkpad
