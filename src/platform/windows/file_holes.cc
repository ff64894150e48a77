#include "platform/file_holes.h"

namespace mkpad {

// Windows keeps a sparse file's ranges behind FSCTL_QUERY_ALLOCATED_RANGES;
// not asked here, so every file reads as data from end to end.
FileHoles::FileHoles(const std::filesystem::path&) {}

FileHoles::~FileHoles() = default;

uint64_t FileHoles::DataStart(uint64_t offset, uint64_t) const {
  return offset;
}

uint64_t FileHoles::DataEnd(uint64_t, uint64_t size) const { return size; }

}  // namespace mkpad
