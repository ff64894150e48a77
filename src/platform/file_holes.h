// Where a file's holes lie: stretches that read as zeros without being
// stored, as sparse files and files cut longer have. Known where the file
// system tells (SEEK_DATA and SEEK_HOLE); elsewhere all of a file is data.
#ifndef MKPAD_PLATFORM_FILE_HOLES_H_
#define MKPAD_PLATFORM_FILE_HOLES_H_

#include <cstdint>
#include <filesystem>

namespace mkpad {

class FileHoles {
 public:
  // Opens `path` for reading on its own; when it cannot be opened the whole
  // file counts as data.
  explicit FileHoles(const std::filesystem::path& path);
  ~FileHoles();
  FileHoles(const FileHoles&) = delete;
  FileHoles& operator=(const FileHoles&) = delete;

  // For a file of `size` bytes: the first data offset at or after `offset`,
  // `size` when only a hole follows, `offset` itself when unknown.
  uint64_t DataStart(uint64_t offset, uint64_t size) const;
  // The end of the data at `offset`: the next hole, or `size`.
  uint64_t DataEnd(uint64_t offset, uint64_t size) const;

 private:
  int descriptor_ = -1;
};

}  // namespace mkpad

#endif  // MKPAD_PLATFORM_FILE_HOLES_H_
