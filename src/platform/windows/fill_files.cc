#include "platform/fill_files.h"

#include <windows.h>

#include <algorithm>
#include <system_error>

namespace mkpad {
namespace {

HANDLE AsHandle(intptr_t file) { return reinterpret_cast<HANDLE>(file); }

constexpr intptr_t kNoFile = -1;  // INVALID_HANDLE_VALUE's value

bool FailWithLastError(SystemFailure& failure) {
  const DWORD error = GetLastError();
  failure.why = std::system_category().message(static_cast<int>(error));
  failure.no_room = error == ERROR_DISK_FULL ||
                    error == ERROR_HANDLE_DISK_FULL ||
                    error == ERROR_FILE_TOO_LARGE;
  failure.device_failed = error == ERROR_IO_DEVICE || error == ERROR_CRC ||
                          error == ERROR_SECTOR_NOT_FOUND;
  return false;
}

bool Open(const std::filesystem::path& path, DWORD disposition, intptr_t& file,
          SystemFailure& failure) {
  const HANDLE handle =
      CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                  disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return FailWithLastError(failure);
  file = reinterpret_cast<intptr_t>(handle);
  return true;
}

}  // namespace

bool ListFolder(const std::filesystem::path& folder,
                std::vector<FolderEntry>& entries, SystemFailure& failure) {
  WIN32_FIND_DATAW entry{};
  const HANDLE listing = FindFirstFileW((folder / L"*").c_str(), &entry);
  if (listing == INVALID_HANDLE_VALUE) {
    // An empty drive's root has not even "." to find.
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return true;
    return FailWithLastError(failure);
  }
  do {
    const std::wstring name = entry.cFileName;
    if (name == L"." || name == L"..") continue;
    FolderEntry found{std::filesystem::path(name).string()};
    if ((entry.dwFileAttributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0) {
      found.regular = true;
      found.size = (uint64_t{entry.nFileSizeHigh} << 32) | entry.nFileSizeLow;
    }
    entries.push_back(std::move(found));
  } while (FindNextFileW(listing, &entry));
  const DWORD error = GetLastError();
  FindClose(listing);
  if (error != ERROR_NO_MORE_FILES) {
    SetLastError(error);
    return FailWithLastError(failure);
  }
  return true;
}

bool IsFolder(const std::filesystem::path& path, SystemFailure& failure) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return FailWithLastError(failure);
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return true;
  failure.why = "not a folder";
  return false;
}

bool ReadVolumeSpace(const std::filesystem::path& folder, VolumeSpace& space,
                     SystemFailure& failure) {
  ULARGE_INTEGER available{}, total{}, free{};
  if (!GetDiskFreeSpaceExW(folder.c_str(), &available, &total, &free)) {
    return FailWithLastError(failure);
  }
  space.free = available.QuadPart;
  space.free_to_all = available.QuadPart;
  space.total = total.QuadPart;
  space.cluster = 4096;
  // The cluster is the volume's, asked of its root.
  wchar_t root[MAX_PATH + 1];
  DWORD sectors = 0, bytes = 0, free_clusters = 0, clusters = 0;
  if (GetVolumePathNameW(folder.c_str(), root, MAX_PATH + 1) &&
      GetDiskFreeSpaceW(root, &sectors, &bytes, &free_clusters, &clusters)) {
    space.cluster = uint64_t{sectors} * bytes;
  }
  return true;
}

WrittenFile::~WrittenFile() {
  if (file_ != kNoFile) CloseHandle(AsHandle(file_));
}

bool WrittenFile::Create(const std::filesystem::path& path,
                         SystemFailure& failure) {
  return Open(path, CREATE_ALWAYS, file_, failure);
}

bool WrittenFile::OpenInPlace(const std::filesystem::path& path,
                              SystemFailure& failure) {
  return Open(path, OPEN_EXISTING, file_, failure);
}

bool WrittenFile::Write(std::span<const uint8_t> bytes, size_t& written,
                        SystemFailure& failure) {
  written = 0;
  while (written < bytes.size()) {
    const DWORD want = static_cast<DWORD>(
        std::min<size_t>(bytes.size() - written, DWORD{1} << 30));
    DWORD wrote = 0;
    if (!WriteFile(AsHandle(file_), bytes.data() + written, want, &wrote,
                   nullptr)) {
      return FailWithLastError(failure);
    }
    if (wrote == 0) {
      SetLastError(ERROR_DISK_FULL);
      return FailWithLastError(failure);
    }
    written += wrote;
  }
  return true;
}

bool WrittenFile::Length(uint64_t& length, SystemFailure& failure) const {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(AsHandle(file_), &size)) return FailWithLastError(failure);
  length = static_cast<uint64_t>(size.QuadPart);
  return true;
}

bool WrittenFile::Sync(SystemFailure& failure) {
  if (!FlushFileBuffers(AsHandle(file_))) return FailWithLastError(failure);
  return true;
}

bool WrittenFile::Close(SystemFailure& failure) {
  if (file_ == kNoFile) return true;
  const HANDLE handle = AsHandle(file_);
  file_ = kNoFile;
  if (!CloseHandle(handle)) return FailWithLastError(failure);
  return true;
}

}  // namespace mkpad
