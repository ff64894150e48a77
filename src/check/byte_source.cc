#include "check/byte_source.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace mkpad {
namespace {

// The reason for the last failed library call, in the system's words when it
// left any.
std::string LastErrorOr(const char* fallback) {
  if (errno == 0) return fallback;
  return std::generic_category().message(errno);
}

}  // namespace

bool MemoryByteSource::ReadAt(uint64_t offset, std::span<uint8_t> out) {
  if (offset > bytes_.size() || out.size() > bytes_.size() - offset) {
    error_ = "read past the end";
    return false;
  }
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(),
              out.begin());
  return true;
}

std::unique_ptr<FileByteSource> FileByteSource::Open(
    const std::filesystem::path& path, std::string& why) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec) {
    why = ec.message();
    return nullptr;
  }
  if (std::filesystem::is_directory(status)) {
    why = std::make_error_code(std::errc::is_a_directory).message();
    return nullptr;
  }
  // A pipe or device has no size to check against.
  if (!std::filesystem::is_regular_file(status)) {
    why = "not a regular file";
    return nullptr;
  }
  const uint64_t size = std::filesystem::file_size(path, ec);
  if (ec) {
    why = ec.message();
    return nullptr;
  }
  errno = 0;
  std::ifstream stream(path, std::ios::binary);
  if (!stream) {
    why = LastErrorOr("cannot be opened");
    return nullptr;
  }
  return std::unique_ptr<FileByteSource>(
      new FileByteSource(std::move(stream), size, path));
}

bool FileByteSource::ReadAt(uint64_t offset, std::span<uint8_t> out) {
  errno = 0;
  if (offset != position_) {
    stream_.seekg(static_cast<std::streamoff>(offset));
    if (!stream_) {
      error_ = LastErrorOr("cannot seek");
      return false;
    }
    position_ = offset;
  }
  stream_.read(reinterpret_cast<char*>(out.data()),
               static_cast<std::streamsize>(out.size()));
  const auto got = static_cast<uint64_t>(stream_.gcount());
  position_ += got;
  if (got != out.size()) {
    // Short of the size taken at the start: the file shrank, or the read
    // failed.
    error_ = stream_.bad() || errno != 0 ? LastErrorOr("read error")
                                         : "file shrank while being read";
    // Where the stream stands is unknown now: seek before the next read.
    stream_.clear();
    position_ = UINT64_MAX;
    return false;
  }
  return true;
}

}  // namespace mkpad
