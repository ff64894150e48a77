#include "check/byte_source.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "pad/pad_generator.h"

namespace mkpad {
namespace {

// A stream's head is read this much at a time.
constexpr size_t kHeadBlock = size_t{1} << 20;

constexpr const char* kShrank = "file shrank while being read";

// The reason for the last failed library call, in the system's words when it
// left any.
std::string LastErrorOr(const char* fallback) {
  if (errno == 0) return fallback;
  return std::generic_category().message(errno);
}

}  // namespace

bool ByteSource::ReadUpTo(uint64_t offset, std::span<uint8_t> out,
                          size_t& got) {
  got = static_cast<size_t>(
      std::min<uint64_t>(out.size(), size() - std::min(offset, size())));
  return ReadAt(offset, out.first(got));
}

bool MemoryByteSource::ReadAt(uint64_t offset, std::span<uint8_t> out) {
  if (!ReadConcurrently(offset, out)) {
    error_ = "read past the end";
    return false;
  }
  return true;
}

bool MemoryByteSource::ReadConcurrently(uint64_t offset,
                                        std::span<uint8_t> out) const {
  if (offset > bytes_.size() || out.size() > bytes_.size() - offset) {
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
  // A pipe or character device has no size to check against; a drive
  // (a block device) has its own.
  const bool drive = std::filesystem::is_block_file(status);
  if (!std::filesystem::is_regular_file(status) && !drive) {
    why = "not a regular file";
    return nullptr;
  }
  uint64_t size = drive ? 0 : std::filesystem::file_size(path, ec);
  if (ec) {
    why = ec.message();
    return nullptr;
  }
  FileReader reader;
  if (!reader.Open(path, why)) return nullptr;
  if (drive) {
    const std::optional<uint64_t> drive_size = reader.Size();
    if (!drive_size) {
      why = "its size cannot be read";
      return nullptr;
    }
    size = *drive_size;
  }
  return std::unique_ptr<FileByteSource>(
      new FileByteSource(std::move(reader), size, path));
}

bool FileByteSource::ReadAt(uint64_t offset, std::span<uint8_t> out) {
  std::string why;
  if (!ReadAround(offset, out, why)) {
    error_ = why;
    return false;
  }
  return true;
}

bool FileByteSource::ReadAround(uint64_t offset, std::span<uint8_t> out,
                                std::string& why) const {
  while (!out.empty()) {
    size_t got = 0;
    bool medium_failed = false;
    if (reader_.ReadAt(offset, out, got, why, &medium_failed)) {
      any_read_.store(true, std::memory_order_relaxed);
      if (got == out.size()) return true;
      // Short of the size taken at the start.
      why = kShrank;
      return false;
    }
    if (!medium_failed) return false;
    // From the sector that failed, one sector at a time until one reads,
    // then the rest at once again.
    offset += got;
    out = out.subspan(got);
    for (bool failed = true; failed && !out.empty();) {
      const auto sector = static_cast<size_t>(std::min<uint64_t>(
          out.size(), sector_bytes_ - offset % sector_bytes_));
      const std::span<uint8_t> piece = out.first(sector);
      got = 0;
      failed = !reader_.ReadAt(offset, piece, got, why, &medium_failed);
      if (failed && !medium_failed) return false;
      if (!failed) any_read_.store(true, std::memory_order_relaxed);
      if (!failed && got != piece.size()) {
        why = kShrank;
        return false;
      }
      if (failed) {
        std::fill(piece.begin(), piece.end(), uint8_t{0xFF});
        MutexLock lock(unreadable_mutex_);
        // A run of bad sectors is one span, however long.
        if (!unreadable_.empty() && unreadable_.back().end() == offset) {
          unreadable_.back().length += sector;
        } else {
          unreadable_.push_back({.offset = offset, .length = sector});
        }
      }
      offset += sector;
      out = out.subspan(sector);
    }
  }
  return true;
}

std::vector<ByteSpan> FileByteSource::Unreadable() const {
  std::vector<ByteSpan> spans;
  {
    MutexLock lock(unreadable_mutex_);
    spans = unreadable_;
  }
  std::sort(
      spans.begin(), spans.end(),
      [](const ByteSpan& a, const ByteSpan& b) { return a.offset < b.offset; });
  // One span per run of sectors; a sector read twice (by both halves of a
  // walk, say) once.
  std::vector<ByteSpan> runs;
  for (const ByteSpan& span : spans) {
    if (!runs.empty() && span.offset <= runs.back().end()) {
      runs.back().length =
          std::max(runs.back().end(), span.end()) - runs.back().offset;
    } else {
      runs.push_back(span);
    }
  }
  return runs;
}

uint64_t FileByteSource::DataStart(uint64_t offset) {
  const uint64_t start = holes_.DataStart(offset, size_);
  // A file cut short reads as one hole from its new end on: that is read
  // instead, and the read tells that the file shrank.
  if (start != offset) {
    const std::optional<uint64_t> now = reader_.Size();
    if (now && *now < size_) return offset;
  }
  return start;
}

bool FileByteSource::KeptItsSize() {
  const std::optional<uint64_t> now = reader_.Size();
  if (!now || *now == size_) return true;
  error_ = *now < size_ ? kShrank : "file grew while being read";
  return false;
}

bool FileByteSource::ReadConcurrently(uint64_t offset,
                                      std::span<uint8_t> out) const {
  std::string why;
  return ReadAround(offset, out, why);
}

bool StreamHead::ReadAt(uint64_t offset, std::span<uint8_t> out) {
  if (!ReadConcurrently(offset, out)) {
    error_ = "read past the end";
    return false;
  }
  return true;
}

bool StreamHead::ReadConcurrently(uint64_t offset,
                                  std::span<uint8_t> out) const {
  if (offset > size() || out.size() > size() - offset) return false;
  if (offset < pad_bytes_) {
    const auto made = static_cast<size_t>(
        std::min<uint64_t>(out.size(), pad_bytes_ - offset));
    GeneratePad(AdvancePadState(*pad_, offset), out.first(made));
    out = out.subspan(made);
    offset += made;
  }
  std::copy_n(kept_.begin() + static_cast<ptrdiff_t>(offset - pad_bytes_),
              out.size(), out.begin());
  return true;
}

void StreamHead::Append(std::span<const uint8_t> bytes,
                        std::optional<uint32_t> pad) {
  // Bytes kept before the pad was known may begin it too.
  if (pad && !pad_ && !kept_.empty() && PadMatches(*pad, kept_)) {
    pad_ = pad;
    pad_bytes_ = kept_.size();
    kept_.clear();
  }
  if (kept_.empty() && pad && (pad_bytes_ == 0 || pad_ == pad) &&
      PadMatches(AdvancePadState(*pad, pad_bytes_), bytes)) {
    pad_ = pad;
    pad_bytes_ += bytes.size();
    return;
  }
  kept_.insert(kept_.end(), bytes.begin(), bytes.end());
}

bool StreamByteSource::ReadStream(std::span<uint8_t> out, size_t& got) {
  got = 0;
  while (got < out.size() && !ended_) {
    errno = 0;
    const size_t read =
        std::fread(out.data() + got, 1, out.size() - got, stream_);
    got += read;
    position_ += read;
    if (read != 0) continue;
    if (std::ferror(stream_)) {
      error_ = LastErrorOr("read error");
      return false;
    }
    ended_ = true;
  }
  return true;
}

bool StreamByteSource::ReadHead(size_t limit, std::optional<uint32_t> pad) {
  // One byte more tells whether the stream ends within the limit.
  std::vector<uint8_t> block;
  while (!ended_ && head_.size() < limit + 1) {
    block.resize(static_cast<size_t>(
        std::min<uint64_t>(limit + 1 - head_.size(), kHeadBlock)));
    size_t got = 0;
    const bool read = ReadStream(block, got);
    head_.Append(std::span(block).first(got), pad);
    if (!read) return false;
  }
  return true;
}

bool StreamByteSource::ReadUpTo(uint64_t offset, std::span<uint8_t> out,
                                size_t& got) {
  got = 0;
  const uint64_t head_size = head_.size();
  if (offset < head_size) {
    got =
        static_cast<size_t>(std::min<uint64_t>(out.size(), head_size - offset));
    if (!head_.ReadConcurrently(offset, out.first(got))) {
      error_ = "read past the end";
      return false;
    }
    offset += got;
    out = out.subspan(got);
  }
  if (out.empty()) return true;
  if (offset != position_) {
    error_ = "a stream cannot be read out of order";
    return false;
  }
  size_t more = 0;
  const bool read = ReadStream(out, more);
  got += more;
  return read;
}

bool StreamByteSource::ReadAt(uint64_t offset, std::span<uint8_t> out) {
  size_t got = 0;
  if (!ReadUpTo(offset, out, got)) return false;
  if (got != out.size()) {
    error_ = "read past the end";
    return false;
  }
  return true;
}

}  // namespace mkpad
