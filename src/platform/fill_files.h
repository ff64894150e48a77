// What padfill asks of the file system: the free space of a folder, and
// files written front to back, each write saying how far it got and why it
// stopped.
#ifndef MKPAD_PLATFORM_FILL_FILES_H_
#define MKPAD_PLATFORM_FILL_FILES_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace mkpad {

// Why a call failed, in the system's own words.
struct SystemFailure {
  std::string why;
  // The system said it has no room: no space, a file too large, a quota.
  bool no_room = false;
  // The device failed to read or write: never what a full drive says.
  bool device_failed = false;
};

struct VolumeSpace {
  uint64_t free = 0;     // bytes this process may still write
  // Those bytes less what the file system keeps back for the superuser and
  // for itself (ext4 keeps clusters no write may take, which its free
  // count holds): what a write is sure of.
  uint64_t free_to_all = 0;
  uint64_t total = 0;    // the file system's size; 0 when it does not tell
  uint64_t cluster = 0;  // the unit in which space is handed out

  // Some FUSE file systems (fusefat) tell no size and no free space.
  bool known() const { return total != 0; }
};

// One entry of a folder.
struct FolderEntry {
  std::string name;
  bool regular = false;  // a regular file, whose size follows
  uint64_t size = 0;
};

// The entries of `folder` but "." and "..", in no set order. (The C
// run-time's directory listing, under std::filesystem, fails on a drive's
// root under Wine.)
bool ListFolder(const std::filesystem::path& folder,
                std::vector<FolderEntry>& entries, SystemFailure& failure);

// Whether `path` is a folder; false with why in `failure` when it is not or
// cannot be told.
bool IsFolder(const std::filesystem::path& path, SystemFailure& failure);

// The space of the file system that holds `folder`.
bool ReadVolumeSpace(const std::filesystem::path& folder, VolumeSpace& space,
                     SystemFailure& failure);

// A file written front to back. Not shared between threads.
class WrittenFile {
 public:
  WrittenFile() = default;
  ~WrittenFile();
  WrittenFile(const WrittenFile&) = delete;
  WrittenFile& operator=(const WrittenFile&) = delete;

  // Creates `path`, or empties it when it is there.
  bool Create(const std::filesystem::path& path, SystemFailure& failure);
  // Opens `path`, which must be there, to write over it from its start
  // without changing its length first.
  bool OpenInPlace(const std::filesystem::path& path, SystemFailure& failure);

  // Writes all of `bytes`, or fails saying how many it wrote in `written`.
  bool Write(std::span<const uint8_t> bytes, size_t& written,
             SystemFailure& failure);
  // The file's length as the system holds it: after a failed write it may
  // hold more than the write said it took.
  bool Length(uint64_t& length, SystemFailure& failure) const;
  // Writes the file's data through to the device.
  bool Sync(SystemFailure& failure);
  // Closes the file; true when nothing was open.
  bool Close(SystemFailure& failure);

 private:
  // A descriptor, or a Windows handle's value.
  intptr_t file_ = -1;
};

}  // namespace mkpad

#endif  // MKPAD_PLATFORM_FILL_FILES_H_
