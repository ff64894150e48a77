// Reads a file by offset, from any number of threads at once: each read says
// where it starts, so no thread moves another's position.
#ifndef MKPAD_PLATFORM_FILE_READER_H_
#define MKPAD_PLATFORM_FILE_READER_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace mkpad {

class FileReader {
 public:
  FileReader() = default;
  ~FileReader();
  FileReader(FileReader&& other) noexcept;
  FileReader& operator=(FileReader&& other) noexcept;

  // Opens `path` for reading; false with the system's reason in `why`.
  bool Open(const std::filesystem::path& path, std::string& why);

  // Reads from `offset` until `out` is full or the file ends, saying in
  // `got` how many bytes came; with `on_after_short` false, only until the
  // first read that gives fewer bytes than asked for (before a failure, in
  // a file read through the system's cache). False on a read error, with
  // the reason in `why`, and `medium_failed` set when the medium could not
  // give the bytes (an input/output error, a bad sector).
  bool ReadAt(uint64_t offset, std::span<uint8_t> out, size_t& got,
              std::string& why, bool* medium_failed = nullptr,
              bool on_after_short = true) const;

  // The file's size now (a drive's, for a block device), or empty when the
  // system cannot tell.
  std::optional<uint64_t> Size() const;
  // The unit the medium reads in: a drive's logical block, else 512.
  uint64_t SectorBytes() const;
  // Reads ahead again as for a file just opened. Linux reads ahead a
  // quarter as far after each read the medium fails, and after three not at
  // all: the rest of a drive past a bad sector then comes a page at a time.
  void ResumeReadingAhead() const;

 private:
  // A descriptor, or a Windows handle's value.
  intptr_t file_ = -1;
};

}  // namespace mkpad

#endif  // MKPAD_PLATFORM_FILE_READER_H_
