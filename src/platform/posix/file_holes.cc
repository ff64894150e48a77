/*
 * Finds where data and holes begin in a sparse file, treating everything as data when the file
 * cannot be opened or the seek is not supported.
 */
#include "platform/file_holes.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace mkpad {

FileHoles::FileHoles(const std::filesystem::path& path)
    : descriptor_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}

FileHoles::~FileHoles() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

uint64_t FileHoles::DataStart(uint64_t offset, uint64_t size) const {
  if (descriptor_ < 0 || offset >= size) return offset;
  const off_t found =
      ::lseek(descriptor_, static_cast<off_t>(offset), SEEK_DATA);
  if (found >= 0) return std::clamp<uint64_t>(found, offset, size);
  // No data from `offset` to the end: a trailing hole.
  return errno == ENXIO ? size : offset;
}

// An offset inside a hole comes back unchanged from SEEK_HOLE; the lower bound of offset + 1 still
// moves a scanning caller forward.
uint64_t FileHoles::DataEnd(uint64_t offset, uint64_t size) const {
  if (descriptor_ < 0 || offset >= size) return size;
  const off_t found =
      ::lseek(descriptor_, static_cast<off_t>(offset), SEEK_HOLE);
  return found > 0 ? std::clamp<uint64_t>(found, offset + 1, size) : size;
}

}  // namespace mkpad
