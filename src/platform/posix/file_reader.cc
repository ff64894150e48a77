#include "platform/file_reader.h"

#include <fcntl.h>
#if defined(__linux__)
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace mkpad {
namespace {

std::string ErrnoText() { return std::generic_category().message(errno); }

}  // namespace

FileReader::~FileReader() {
  if (file_ >= 0) ::close(static_cast<int>(file_));
}

FileReader::FileReader(FileReader&& other) noexcept
    : file_(std::exchange(other.file_, -1)) {}

// The swap hands the old descriptor to `other`, whose destructor closes it.
FileReader& FileReader::operator=(FileReader&& other) noexcept {
  std::swap(file_, other.file_);
  return *this;
}

bool FileReader::Open(const std::filesystem::path& path, std::string& why) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    why = ErrnoText();
    return false;
  }
  // Closed only after the new open succeeded, so a failed Open keeps the earlier file.
  if (file_ >= 0) ::close(static_cast<int>(file_));
  file_ = descriptor;
  return true;
}

bool FileReader::ReadAt(uint64_t offset, std::span<uint8_t> out, size_t& got,
                        std::string& why, bool* medium_failed,
                        bool on_after_short) const {
  got = 0;
  while (got < out.size()) {
    const ssize_t read =
        ::pread(static_cast<int>(file_), out.data() + got, out.size() - got,
                static_cast<off_t>(offset + got));
    if (read == 0) break;
    if (read < 0) {
      if (errno == EINTR) continue;
      if (medium_failed != nullptr) *medium_failed = errno == EIO;
      why = ErrnoText();
      return false;
    }
    got += static_cast<size_t>(read);
    if (!on_after_short) break;
  }
  return true;
}

std::optional<uint64_t> FileReader::Size() const {
  struct stat status {};
  if (::fstat(static_cast<int>(file_), &status) != 0) return std::nullopt;
  if (!S_ISBLK(status.st_mode)) return static_cast<uint64_t>(status.st_size);
  // A drive's size is where its end is; reads name their offsets, so the
  // position moved here is never used.
  const off_t end = ::lseek(static_cast<int>(file_), 0, SEEK_END);
  if (end < 0) return std::nullopt;
  return static_cast<uint64_t>(end);
}

uint64_t FileReader::SectorBytes() const {
  constexpr uint64_t kFileSector = 512;
#if defined(__linux__)
  struct stat status {};
  int logical = 0;
  if (::fstat(static_cast<int>(file_), &status) == 0 &&
      S_ISBLK(status.st_mode) &&
      ::ioctl(static_cast<int>(file_), BLKSSZGET, &logical) == 0 &&
      logical > 0) {
    return static_cast<uint64_t>(logical);
  }
#endif
  return kFileSector;
}

void FileReader::ResumeReadingAhead() const {
  // Advice only: a file system that takes none reads as it did.
  static_cast<void>(
      ::posix_fadvise(static_cast<int>(file_), 0, 0, POSIX_FADV_NORMAL));
}

}  // namespace mkpad
