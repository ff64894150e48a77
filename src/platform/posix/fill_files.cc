#include "platform/fill_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace mkpad {
namespace {

bool Fail(SystemFailure& failure, int error) {
  failure.why = std::generic_category().message(error);
  failure.no_room = error == ENOSPC || error == EFBIG || error == EDQUOT;
  failure.device_failed = error == EIO;
  return false;
}

}  // namespace

bool ListFolder(const std::filesystem::path& folder,
                std::vector<FolderEntry>& entries, SystemFailure& failure) {
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) return Fail(failure, errno);
  const int folder_descriptor = ::dirfd(listing);
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(listing);
    if (entry == nullptr) break;
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    FolderEntry found{name};
    struct stat status {};
    if (::fstatat(folder_descriptor, entry->d_name, &status, 0) == 0 &&
        S_ISREG(status.st_mode)) {
      found.regular = true;
      found.size = static_cast<uint64_t>(status.st_size);
    }
    entries.push_back(std::move(found));
  }
  const int error = errno;
  ::closedir(listing);
  return error == 0 || Fail(failure, error);
}

bool IsFolder(const std::filesystem::path& path, SystemFailure& failure) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return Fail(failure, errno);
  if (S_ISDIR(status.st_mode)) return true;
  failure.why = "not a folder";
  return false;
}

bool ReadVolumeSpace(const std::filesystem::path& folder, VolumeSpace& space,
                     SystemFailure& failure) {
  struct statvfs status {};
  if (::statvfs(folder.c_str(), &status) != 0) return Fail(failure, errno);
  const uint64_t unit = status.f_frsize != 0 ? status.f_frsize : status.f_bsize;
  // The superuser may also write the blocks kept back for it.
  const uint64_t blocks = ::geteuid() == 0 ? status.f_bfree : status.f_bavail;
  space.free = blocks * unit;
  space.free_to_all = static_cast<uint64_t>(status.f_bavail) * unit;
  space.total = static_cast<uint64_t>(status.f_blocks) * unit;
  space.cluster = status.f_bsize != 0 ? status.f_bsize : unit;
  return true;
}

WrittenFile::~WrittenFile() {
  if (file_ >= 0) ::close(static_cast<int>(file_));
}

bool WrittenFile::Create(const std::filesystem::path& path,
                         SystemFailure& failure) {
  const int descriptor =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (descriptor < 0) return Fail(failure, errno);
  file_ = descriptor;
  return true;
}

bool WrittenFile::OpenInPlace(const std::filesystem::path& path,
                              SystemFailure& failure) {
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (descriptor < 0) return Fail(failure, errno);
  file_ = descriptor;
  return true;
}

bool WrittenFile::Write(std::span<const uint8_t> bytes, size_t& written,
                        SystemFailure& failure) {
  written = 0;
  while (written < bytes.size()) {
    const ssize_t wrote =
        ::write(static_cast<int>(file_), bytes.data() + written,
                bytes.size() - written);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return Fail(failure, errno);
    }
    // A regular file that takes nothing more is full.
    if (wrote == 0) return Fail(failure, ENOSPC);
    written += static_cast<size_t>(wrote);
  }
  return true;
}

bool WrittenFile::Length(uint64_t& length, SystemFailure& failure) const {
  struct stat status {};
  if (::fstat(static_cast<int>(file_), &status) != 0) {
    return Fail(failure, errno);
  }
  length = static_cast<uint64_t>(status.st_size);
  return true;
}

bool WrittenFile::Sync(SystemFailure& failure) {
  // A file system that cannot sync has nothing held back to write.
  if (::fdatasync(static_cast<int>(file_)) != 0 && errno != EINVAL) {
    return Fail(failure, errno);
  }
  return true;
}

bool WrittenFile::Close(SystemFailure& failure) {
  if (file_ < 0) return true;
  const int descriptor = static_cast<int>(file_);
  file_ = -1;
  // The descriptor is gone even when close fails; EINTR is no failure.
  if (::close(descriptor) != 0 && errno != EINTR) return Fail(failure, errno);
  return true;
}

}  // namespace mkpad
