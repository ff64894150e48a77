// A drive that lies, for the tests: a FUSE file system of one file,
// "image", of the claimed size, kept in a store file of the real size. With
// the real size equal to the claimed one, and no other option, it is an
// honest drive. Every read and write comes here (direct I/O), so nothing
// the kernel cached hides a lie.
//
// What the capacity past the real size does (one of):
//   (default)       writes dropped, read back as zeros
//   --ones          writes dropped, read back as 0xFF
//   --stale SEED    writes dropped, read back as the same pseudo-random
//                   bytes on every read and every start with that SEED, as
//                   an earlier content of the drive would
//   --garbage       writes dropped, read back as fresh random bytes on
//                   every read
//   --wrap          every offset wraps around modulo the real size, as the
//                   fake cards sold by claimed size do
//   --ends          writes dropped, and reads end at the real size, as a
//                   file whose size lies
// And, with any of them:
//   --lose-at-unplug BYTES  a lying cache: writes are held in memory and
//                   reach the store, in the order written, only once BYTES
//                   newer ones follow, so the last BYTES written are lost
//                   when the drive is unmounted; reads before that see them
//   --bad OFFSET:LENGTH[,OFFSET:LENGTH...]  reads that touch these bytes of
//                   the image fail with EIO, as bad sectors do (writes to
//                   them are kept); may be given more than once
//   --throttle BYTES_PER_SECOND  each read takes the time it would at that
//                   speed, as a slow medium
// Sizes and offsets are in bytes.
//
// usage: fake_drive --size CLAIMED --real REAL [--ones | --stale SEED |
//                   --garbage | --wrap | --ends] [--lose-at-unplug BYTES]
//                   [--bad RANGES]... [--throttle BYTES_PER_SECOND] STORE
//                   MOUNTPOINT [FUSE_OPTION...]
#define FUSE_USE_VERSION 31

#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

constexpr const char* kImagePath = "/image";

// What a byte past the real size reads back as.
enum class Lie { kZeros, kOnes, kStale, kGarbage, kWrap, kEnd };

struct ByteRange {
  uint64_t offset;
  uint64_t length;
};

struct Drive {
  uint64_t claimed = 0;
  uint64_t real = 0;
  Lie lie = Lie::kZeros;
  uint64_t stale_seed = 0;
  uint64_t cache_limit = 0;  // 0: no lying cache
  std::vector<ByteRange> bad;
  uint64_t bytes_per_second = 0;  // 0: as fast as the store
  int store = -1;
};

Drive drive;
std::mt19937_64 garbage_source{std::random_device{}()};

// The stale image's 8 bytes at `word` (offset / 8): a splitmix64 step of
// the seed and the word, the same on every read.
uint64_t StaleWord(uint64_t word) {
  uint64_t z = drive.stale_seed + (word + 1) * 0x9E3779B97F4A7C15u;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

// What the `length` bytes of the image from `offset`, none of them held,
// read back as.
void FillLost(char* to, uint64_t offset, uint64_t length) {
  switch (drive.lie) {
    case Lie::kOnes:
      std::memset(to, 0xFF, length);
      return;
    case Lie::kStale:
      for (uint64_t i = 0; i < length; ++i) {
        const uint64_t at = offset + i;
        to[i] = static_cast<char>(StaleWord(at / 8) >> (at % 8 * 8));
      }
      return;
    case Lie::kGarbage:
      for (uint64_t i = 0; i < length; ++i) {
        to[i] = static_cast<char>(garbage_source());
      }
      return;
    default:
      std::memset(to, 0, length);
  }
}

// One piece of a request: `length` bytes of the image from `offset` lie in
// the store at `stored`, or nowhere (dropped) when `stored` is kDropped.
constexpr uint64_t kDropped = UINT64_MAX;
struct Piece {
  uint64_t stored;
  uint64_t length;
};

Piece PieceAt(uint64_t offset, uint64_t length) {
  if (drive.lie == Lie::kWrap) {
    const uint64_t stored = offset % drive.real;
    return {stored, std::min(length, drive.real - stored)};
  }
  if (offset < drive.real) {
    return {offset, std::min(length, drive.real - offset)};
  }
  return {kDropped, length};
}

// The request clipped to the image; negative errno on a store error.
template <typename Transfer>
int ForEachPiece(uint64_t offset, uint64_t size, Transfer transfer) {
  if (offset >= drive.claimed) return 0;
  const uint64_t total = std::min(size, drive.claimed - offset);
  for (uint64_t done = 0; done < total;) {
    const Piece piece = PieceAt(offset + done, total - done);
    const int result = transfer(offset + done, piece, done);
    if (result < 0) return result;
    done += piece.length;
  }
  return static_cast<int>(total);
}

// What the store makes of the image's bytes, below any cache.
int ReadStore(char* buffer, uint64_t size, uint64_t offset) {
  return ForEachPiece(
      offset, size, [&](uint64_t at, Piece piece, uint64_t done) {
        char* to = buffer + done;
        if (piece.stored == kDropped) {
          FillLost(to, at, piece.length);
          return 0;
        }
        const ssize_t got = pread(drive.store, to, piece.length,
                                  static_cast<off_t>(piece.stored));
        if (got < 0) return -errno;
        // The store is never shorter than the real size; a hole reads 0.
        std::memset(to + got, 0, piece.length - static_cast<uint64_t>(got));
        return 0;
      });
}

int WriteStore(const char* buffer, uint64_t size, uint64_t offset) {
  return ForEachPiece(offset, size, [&](uint64_t, Piece piece, uint64_t done) {
    if (piece.stored == kDropped) return 0;  // accepted, and lost
    const ssize_t put = pwrite(drive.store, buffer + done, piece.length,
                               static_cast<off_t>(piece.stored));
    if (put < 0) return -errno;
    return put == static_cast<ssize_t>(piece.length) ? 0 : -EIO;
  });
}

// The lying cache: the writes not yet in the store, oldest first. Once
// more than the limit is held, the oldest bytes go to the store; the rest
// are lost with the process, so the store holds the image as it was before
// the last `cache_limit` bytes were written.
struct HeldWrite {
  uint64_t offset;
  std::vector<char> bytes;
};
std::deque<HeldWrite> held_writes;
uint64_t held_bytes = 0;

// Lays the held writes, oldest first, over `size` bytes read from `offset`.
void OverlayHeldWrites(char* buffer, uint64_t size, uint64_t offset) {
  for (const HeldWrite& write : held_writes) {
    const uint64_t from = std::max(offset, write.offset);
    const uint64_t to =
        std::min(offset + size, write.offset + write.bytes.size());
    if (from >= to) continue;
    std::memcpy(buffer + (from - offset),
                write.bytes.data() + (from - write.offset), to - from);
  }
}

int WriteHeld(const char* buffer, uint64_t size, uint64_t offset) {
  held_writes.push_back({offset, std::vector<char>(buffer, buffer + size)});
  held_bytes += size;
  while (held_bytes > drive.cache_limit) {
    HeldWrite& oldest = held_writes.front();
    const uint64_t excess = held_bytes - drive.cache_limit;
    const uint64_t flushed = std::min<uint64_t>(excess, oldest.bytes.size());
    const int put = WriteStore(oldest.bytes.data(), flushed, oldest.offset);
    if (put < 0) return put;
    held_bytes -= flushed;
    if (flushed == oldest.bytes.size()) {
      held_writes.pop_front();
    } else {
      oldest.bytes.erase(
          oldest.bytes.begin(),
          oldest.bytes.begin() + static_cast<std::ptrdiff_t>(flushed));
      oldest.offset += flushed;
    }
  }
  return 0;
}

bool TouchesBadRange(uint64_t offset, uint64_t size) {
  return std::any_of(drive.bad.begin(), drive.bad.end(), [&](ByteRange bad) {
    return offset < bad.offset + bad.length && bad.offset < offset + size;
  });
}

int GetAttr(const char* path, struct stat* status, fuse_file_info*) {
  std::memset(status, 0, sizeof *status);
  if (std::strcmp(path, "/") == 0) {
    status->st_mode = S_IFDIR | 0755;
    status->st_nlink = 2;
  } else if (std::strcmp(path, kImagePath) == 0) {
    status->st_mode = S_IFREG | 0644;
    status->st_nlink = 1;
    status->st_size = static_cast<off_t>(drive.claimed);
  } else {
    return -ENOENT;
  }
  return 0;
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t,
            fuse_file_info*, fuse_readdir_flags) {
  if (std::strcmp(path, "/") != 0) return -ENOENT;
  fill(buffer, ".", nullptr, 0, fuse_fill_dir_flags{});
  fill(buffer, "..", nullptr, 0, fuse_fill_dir_flags{});
  fill(buffer, kImagePath + 1, nullptr, 0, fuse_fill_dir_flags{});
  return 0;
}

int Open(const char* path, fuse_file_info* info) {
  if (std::strcmp(path, kImagePath) != 0) return -ENOENT;
  // The kernel's page cache would hand back what was written, lie or not.
  info->direct_io = 1;
  return 0;
}

int Read(const char*, char* buffer, size_t size, off_t offset,
         fuse_file_info*) {
  const auto at = static_cast<uint64_t>(offset);
  if (at < drive.claimed &&
      TouchesBadRange(at, std::min<uint64_t>(size, drive.claimed - at))) {
    return -EIO;
  }
  if (drive.bytes_per_second != 0) {
    std::this_thread::sleep_for(std::chrono::nanoseconds(
        size * uint64_t{1000000000} / drive.bytes_per_second));
  }
  if (drive.lie == Lie::kEnd) {
    size = static_cast<size_t>(
        std::min<uint64_t>(size, drive.real - std::min(at, drive.real)));
  }
  const int got = ReadStore(buffer, size, at);
  if (got > 0) OverlayHeldWrites(buffer, static_cast<uint64_t>(got), at);
  return got;
}

int Write(const char*, const char* buffer, size_t size, off_t offset,
          fuse_file_info*) {
  const auto at = static_cast<uint64_t>(offset);
  if (at >= drive.claimed && size != 0) return -ENOSPC;
  if (drive.cache_limit == 0) return WriteStore(buffer, size, at);
  const uint64_t taken = std::min<uint64_t>(size, drive.claimed - at);
  const int result = WriteHeld(buffer, taken, at);
  return result < 0 ? result : static_cast<int>(taken);
}

// The image's size is fixed: a truncate to it is all that succeeds.
int Truncate(const char* path, off_t size, fuse_file_info*) {
  if (std::strcmp(path, kImagePath) != 0) return -ENOENT;
  return static_cast<uint64_t>(size) == drive.claimed ? 0 : -EPERM;
}

// Claims success whatever the cache still holds: that is the cache's lie.
int Fsync(const char*, int, fuse_file_info*) { return 0; }

bool ParseNumber(std::string_view text, uint64_t& number) {
  const std::string copy(text);
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(copy.c_str(), &end, 10);
  if (errno != 0 || end == copy.c_str() || *end != '\0' || copy[0] == '-') {
    return false;
  }
  number = value;
  return true;
}

bool ParseSize(std::string_view text, uint64_t& size) {
  return ParseNumber(text, size) && size != 0;
}

// OFFSET:LENGTH[,OFFSET:LENGTH...], each LENGTH at least 1.
bool ParseRanges(std::string_view text, std::vector<ByteRange>& ranges) {
  while (!text.empty()) {
    const size_t comma = std::min(text.find(','), text.size());
    const std::string_view item = text.substr(0, comma);
    const size_t colon = item.find(':');
    ByteRange range{};
    if (colon == std::string_view::npos ||
        !ParseNumber(item.substr(0, colon), range.offset) ||
        !ParseSize(item.substr(colon + 1), range.length)) {
      return false;
    }
    ranges.push_back(range);
    text.remove_prefix(std::min(comma + 1, text.size()));
  }
  return !ranges.empty();
}

int Usage() {
  std::fprintf(
      stderr,
      "usage: fake_drive --size CLAIMED --real REAL [--ones | --stale "
      "SEED | --garbage | --wrap | --ends] [--lose-at-unplug BYTES] [--bad "
      "OFFSET:LENGTH,...] [--throttle BYTES_PER_SECOND] STORE MOUNTPOINT "
      "[FUSE_OPTION...]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> positional;
  std::vector<char*> fuse_arguments = {argv[0]};
  int lies_named = 0;
  int i = 1;
  for (; i < argc && positional.size() < 2; ++i) {
    const std::string_view argument = argv[i];
    const bool has_value = i + 1 < argc;
    bool parsed = true;
    if (argument == "--size" && has_value) {
      parsed = ParseSize(argv[++i], drive.claimed);
    } else if (argument == "--real" && has_value) {
      parsed = ParseSize(argv[++i], drive.real);
    } else if (argument == "--lose-at-unplug" && has_value) {
      parsed = ParseSize(argv[++i], drive.cache_limit);
    } else if (argument == "--throttle" && has_value) {
      parsed = ParseSize(argv[++i], drive.bytes_per_second);
    } else if (argument == "--bad" && has_value) {
      parsed = ParseRanges(argv[++i], drive.bad);
    } else if (argument == "--stale" && has_value) {
      parsed = ParseNumber(argv[++i], drive.stale_seed);
      drive.lie = Lie::kStale;
      ++lies_named;
    } else if (argument == "--ones" || argument == "--garbage" ||
               argument == "--wrap" || argument == "--ends") {
      drive.lie = argument == "--ones"      ? Lie::kOnes
                  : argument == "--garbage" ? Lie::kGarbage
                  : argument == "--wrap"    ? Lie::kWrap
                                            : Lie::kEnd;
      ++lies_named;
    } else if (argument.starts_with("-")) {
      parsed = false;
    } else {
      positional.push_back(argument);
    }
    if (!parsed) return Usage();
  }
  if (positional.size() != 2 || drive.claimed == 0 || drive.real == 0 ||
      drive.real > drive.claimed || lies_named > 1) {
    return Usage();
  }
  const std::string store(positional[0]);
  drive.store = open(store.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (drive.store < 0 ||
      ftruncate(drive.store, static_cast<off_t>(drive.real)) != 0) {
    std::perror(store.c_str());
    return 1;
  }
  // Single-threaded, in the foreground, so that the caller holds the
  // process; then the mount point and whatever FUSE options follow.
  fuse_arguments.push_back(const_cast<char*>("-f"));
  fuse_arguments.push_back(const_cast<char*>("-s"));
  fuse_arguments.push_back(argv[i - 1]);
  for (; i < argc; ++i) fuse_arguments.push_back(argv[i]);

  fuse_operations operations{};
  operations.getattr = GetAttr;
  operations.readdir = ReadDir;
  operations.open = Open;
  operations.read = Read;
  operations.write = Write;
  operations.truncate = Truncate;
  operations.fsync = Fsync;
  const int status = fuse_main(static_cast<int>(fuse_arguments.size()),
                               fuse_arguments.data(), &operations, nullptr);
  close(drive.store);
  return status;
}
