#include "platform/check_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace mkpad {

// POSIX streams never translate.
std::FILE* BinaryStandardInput() { return stdin; }

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

bool DropCachedPages(const std::filesystem::path& path, std::string& why) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    why = std::generic_category().message(errno);
    return false;
  }
  // Dirty pages cannot be dropped: write them back first. Devices and pipes
  // that cannot be synced have none.
  int failure = ::fsync(descriptor) == 0 || errno == EINVAL ? 0 : errno;
  if (failure == 0) {
    failure = ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED);
    if (failure == ESPIPE) failure = 0;
  }
  ::close(descriptor);
  if (failure != 0) why = std::generic_category().message(failure);
  return failure == 0;
}

}  // namespace mkpad
