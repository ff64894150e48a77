#include "platform/file_reader.h"

#include <windows.h>

#include <algorithm>
#include <system_error>
#include <utility>

namespace mkpad {
namespace {

HANDLE AsHandle(intptr_t file) { return reinterpret_cast<HANDLE>(file); }

std::string LastErrorText() {
  return std::system_category().message(static_cast<int>(GetLastError()));
}

constexpr intptr_t kNoFile = -1;  // INVALID_HANDLE_VALUE's value

}  // namespace

FileReader::~FileReader() {
  if (file_ != kNoFile) CloseHandle(AsHandle(file_));
}

FileReader::FileReader(FileReader&& other) noexcept
    : file_(std::exchange(other.file_, kNoFile)) {}

FileReader& FileReader::operator=(FileReader&& other) noexcept {
  std::swap(file_, other.file_);
  return *this;
}

bool FileReader::Open(const std::filesystem::path& path, std::string& why) {
  const HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    why = LastErrorText();
    return false;
  }
  if (file_ != kNoFile) CloseHandle(AsHandle(file_));
  file_ = reinterpret_cast<intptr_t>(file);
  return true;
}

bool FileReader::ReadAt(uint64_t offset, std::span<uint8_t> out, size_t& got,
                        std::string& why, bool* medium_failed,
                        bool on_after_short) const {
  got = 0;
  while (got < out.size()) {
    // Each read names its offset, so threads sharing the handle never
    // depend on where it stands.
    OVERLAPPED at{};
    const uint64_t from = offset + got;
    at.Offset = static_cast<DWORD>(from);
    at.OffsetHigh = static_cast<DWORD>(from >> 32);
    const auto want =
        static_cast<DWORD>(std::min<size_t>(out.size() - got, DWORD{1} << 30));
    DWORD read = 0;
    if (!ReadFile(AsHandle(file_), out.data() + got, want, &read, &at)) {
      const DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF) break;
      if (medium_failed != nullptr) {
        *medium_failed = error == ERROR_CRC ||
                         error == ERROR_SECTOR_NOT_FOUND ||
                         error == ERROR_READ_FAULT || error == ERROR_IO_DEVICE;
      }
      why = LastErrorText();
      return false;
    }
    if (read == 0) break;
    got += read;
    if (!on_after_short && read < want) break;
  }
  return true;
}

std::optional<uint64_t> FileReader::Size() const {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(AsHandle(file_), &size)) return std::nullopt;
  return static_cast<uint64_t>(size.QuadPart);
}

// Files alone are read in place here: a drive's own size and blocks are
// not asked for.
uint64_t FileReader::SectorBytes() const { return 512; }

// Windows keeps reading ahead after a failed read.
void FileReader::ResumeReadingAhead() const {}

}  // namespace mkpad
