// A drive that holds less than it claims, for the tests: a FUSE file system
// of one file, "image", of the claimed size, kept in a store file of the
// real size. Past the real size, writes are dropped and read back as zeros
// (or 0xFF with --ones), or with --wrap every offset wraps around modulo the
// real size, as the fake cards sold by claimed size do; with --ends, reads
// end at the real size, as a file whose size lies. With the real size
// equal to the claimed one it is an honest drive. Reads that touch a span
// given with --bad fail with EIO, as bad sectors do. --throttle makes each
// read take the time it would at that many bytes a second, as a slow
// medium. Every read and write comes here (direct I/O), so nothing the
// kernel cached hides the loss.
//
// usage: fake_drive --size CLAIMED --real REAL [--ones | --wrap | --ends]
//                   [--bad OFFSET:LENGTH]... [--throttle BYTES_PER_SECOND]
//                   STORE MOUNTPOINT [FUSE_OPTION...]
#define FUSE_USE_VERSION 31

#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

constexpr const char* kImagePath = "/image";

enum class Lie { kDrop, kWrap, kEnd };

// `length` bytes from `offset` whose reads fail.
struct BadSpan {
  uint64_t offset;
  uint64_t length;
};

struct Drive {
  uint64_t claimed = 0;
  uint64_t real = 0;
  Lie lie = Lie::kDrop;
  uint8_t fill = 0;  // what a dropped byte reads back as
  std::vector<BadSpan> bad;
  uint64_t bytes_per_second = 0;  // 0: as fast as the store
  int store = -1;
};

Drive drive;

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
int ForEachPiece(uint64_t offset, size_t size, Transfer transfer) {
  if (offset >= drive.claimed) return 0;
  const uint64_t total = std::min<uint64_t>(size, drive.claimed - offset);
  for (uint64_t done = 0; done < total;) {
    const Piece piece = PieceAt(offset + done, total - done);
    const int result = transfer(piece, done);
    if (result < 0) return result;
    done += piece.length;
  }
  return static_cast<int>(total);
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
  const auto from = static_cast<uint64_t>(offset);
  for (const BadSpan& bad : drive.bad) {
    if (from < bad.offset + bad.length && bad.offset < from + size) {
      return -EIO;
    }
  }
  if (drive.bytes_per_second != 0) {
    std::this_thread::sleep_for(std::chrono::nanoseconds(
        size * uint64_t{1000000000} / drive.bytes_per_second));
  }
  if (drive.lie == Lie::kEnd) {
    size = static_cast<size_t>(
        std::min<uint64_t>(size, drive.real - std::min(from, drive.real)));
  }
  return ForEachPiece(
      static_cast<uint64_t>(offset), size, [&](Piece piece, uint64_t done) {
        char* to = buffer + done;
        if (piece.stored == kDropped) {
          std::memset(to, drive.fill, piece.length);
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

int Write(const char*, const char* buffer, size_t size, off_t offset,
          fuse_file_info*) {
  if (static_cast<uint64_t>(offset) >= drive.claimed && size != 0) {
    return -ENOSPC;
  }
  return ForEachPiece(
      static_cast<uint64_t>(offset), size, [&](Piece piece, uint64_t done) {
        if (piece.stored == kDropped) return 0;  // accepted, and lost
        const ssize_t put = pwrite(drive.store, buffer + done, piece.length,
                                   static_cast<off_t>(piece.stored));
        if (put < 0) return -errno;
        return put == static_cast<ssize_t>(piece.length) ? 0 : -EIO;
      });
}

// The image's size is fixed: a truncate to it is all that succeeds.
int Truncate(const char* path, off_t size, fuse_file_info*) {
  if (std::strcmp(path, kImagePath) != 0) return -ENOENT;
  return static_cast<uint64_t>(size) == drive.claimed ? 0 : -EPERM;
}

int Fsync(const char*, int, fuse_file_info*) { return 0; }

bool ParseSize(const char* text, uint64_t& size) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value == 0) return false;
  size = value;
  return true;
}

// "OFFSET:LENGTH", each a whole number.
bool ParseSpan(const char* text, BadSpan& span) {
  char* end = nullptr;
  errno = 0;
  span.offset = std::strtoull(text, &end, 10);
  if (errno != 0 || end == text || *end != ':') return false;
  const char* length = end + 1;
  span.length = std::strtoull(length, &end, 10);
  return errno == 0 && end != length && *end == '\0';
}

int Usage() {
  std::fprintf(stderr,
               "usage: fake_drive --size CLAIMED --real REAL [--ones | "
               "--wrap | --ends] [--bad OFFSET:LENGTH]... [--throttle "
               "BYTES_PER_SECOND] STORE MOUNTPOINT [FUSE_OPTION...]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> positional;
  std::vector<char*> fuse_arguments = {argv[0]};
  int i = 1;
  for (; i < argc && positional.size() < 2; ++i) {
    const std::string_view argument = argv[i];
    if ((argument == "--size" || argument == "--real") && i + 1 < argc) {
      if (!ParseSize(argv[++i],
                     argument == "--size" ? drive.claimed : drive.real)) {
        return Usage();
      }
    } else if (argument == "--ones") {
      drive.fill = 0xFF;
    } else if (argument == "--wrap") {
      drive.lie = Lie::kWrap;
    } else if (argument == "--ends") {
      drive.lie = Lie::kEnd;
    } else if (argument == "--throttle" && i + 1 < argc) {
      if (!ParseSize(argv[++i], drive.bytes_per_second)) return Usage();
    } else if (argument == "--bad" && i + 1 < argc) {
      BadSpan span{};
      if (!ParseSpan(argv[++i], span)) return Usage();
      drive.bad.push_back(span);
    } else if (argument.starts_with("-")) {
      return Usage();
    } else {
      positional.push_back(argument);
    }
  }
  if (positional.size() != 2 || drive.claimed == 0 || drive.real == 0 ||
      drive.real > drive.claimed) {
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
