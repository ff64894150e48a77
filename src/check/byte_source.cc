#include "check/byte_source.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

#include "pad/pad_generator.h"

namespace mkpad {
namespace {

// A stream's head is read this much at a time.
constexpr size_t kHeadBlock = size_t{1} << 20;

constexpr const char* kShrank = "file shrank while being read";
constexpr const char* kPastTheEnd = "read past the end";

// The reason for the last failed library call, in the system's words when it
// left any.
std::string LastErrorOr(const char* fallback) {
  // A failed stream read need not set errno, so zero selects the fallback; ReadStream clears errno
  // before each read for this test.
  if (errno == 0) return fallback;
  return std::generic_category().message(errno);
}

}  // namespace

CheckStatus ByteSource::ReadUpTo(uint64_t offset, std::span<uint8_t> out,
                                 size_t& got) {
  got = static_cast<size_t>(
      std::min<uint64_t>(out.size(), size() - std::min(offset, size())));
  return ReadAt(offset, out.first(got));
}

CheckStatus MemoryByteSource::ReadAt(uint64_t offset, std::span<uint8_t> out) {
  return ReadConcurrently(offset, out);
}

CheckStatus MemoryByteSource::ReadConcurrently(uint64_t offset,
                                               std::span<uint8_t> out) const {
  if (offset > bytes_.size() || out.size() > bytes_.size() - offset) {
    return CheckStatus::Unreadable(kPastTheEnd);
  }
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(),
              out.begin());
  return {};
}

CheckStatus FileByteSource::Open(const std::filesystem::path& path,
                                 std::unique_ptr<FileByteSource>& file) {
  file.reset();
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec) return CheckStatus::Unreadable(ec.message());
  if (std::filesystem::is_directory(status)) {
    return CheckStatus::Unreadable(
        std::make_error_code(std::errc::is_a_directory).message());
  }
  // A pipe or character device has no size to check against; a drive
  // (a block device) has its own.
  const bool drive = std::filesystem::is_block_file(status);
  if (!std::filesystem::is_regular_file(status) && !drive) {
    return CheckStatus::Unreadable("not a regular file");
  }
  uint64_t size = drive ? 0 : std::filesystem::file_size(path, ec);
  if (ec) return CheckStatus::Unreadable(ec.message());
  FileReader reader;
  if (std::string why; !reader.Open(path, why)) {
    return CheckStatus::Unreadable(std::move(why));
  }
  if (drive) {
    const std::optional<uint64_t> drive_size = reader.Size();
    if (!drive_size) return CheckStatus::Unreadable("its size cannot be read");
    size = *drive_size;
  }
  file.reset(new FileByteSource(std::move(reader), size, path));
  return {};
}

CheckStatus FileByteSource::ReadAt(uint64_t offset, std::span<uint8_t> out) {
  return ReadAround(offset, out);
}

FileByteSource::FileByteSource(FileReader reader, uint64_t size,
                               const std::filesystem::path& path)
    : reader_(std::move(reader)),
      size_(size),
      one_reader_(ServesReadsInOrder(path)),
      holes_(path),
      sectors_(
          [this](uint64_t offset, std::span<uint8_t> out, size_t& got,
                 std::string& why, bool& medium_failed, bool on_after_short) {
            return reader_.ReadAt(offset, out, got, why, &medium_failed,
                                  on_after_short);
          },
          reader_.SectorBytes()) {}

CheckStatus FileByteSource::ReadAround(uint64_t offset,
                                       std::span<uint8_t> out) const {
  const uint64_t failed = sectors_.FailedReads();
  CheckStatus read = sectors_.Read(offset, out, kShrank);
  // The failed reads left the system reading ahead less, or not at all.
  if (sectors_.FailedReads() != failed) reader_.ResumeReadingAhead();
  return read;
}

uint64_t FileByteSource::DataStart(uint64_t offset) {
  {
    MutexLock lock(data_mutex_);
    if (data_from_ <= offset && offset < data_end_) return offset;
  }
  const uint64_t start = holes_.DataStart(offset, size_);
  // A file cut short reads as one hole from its new end on: that is read
  // instead, and the read tells that the file shrank.
  if (start != offset) {
    const std::optional<uint64_t> now = reader_.Size();
    if (now && *now < size_) return offset;
  }
  return start;
}

uint64_t FileByteSource::DataEnd(uint64_t offset) {
  MutexLock lock(data_mutex_);
  if (data_from_ <= offset && offset < data_end_) return data_end_;
  const uint64_t end = holes_.DataEnd(offset, size_);
  data_from_ = offset;
  data_end_ = end;
  return end;
}

CheckStatus FileByteSource::KeptItsSize() const {
  const std::optional<uint64_t> now = reader_.Size();
  if (!now || *now == size_) return {};
  return CheckStatus::Unreadable(*now < size_ ? kShrank
                                              : "file grew while being read");
}

CheckStatus FileByteSource::ReadConcurrently(uint64_t offset,
                                             std::span<uint8_t> out) const {
  return ReadAround(offset, out);
}

CheckStatus StreamHead::ReadAt(uint64_t offset, std::span<uint8_t> out) {
  return ReadConcurrently(offset, out);
}

CheckStatus StreamHead::ReadConcurrently(uint64_t offset,
                                         std::span<uint8_t> out) const {
  if (offset > size() || out.size() > size() - offset) {
    return CheckStatus::Unreadable(kPastTheEnd);
  }
  if (offset < pad_bytes_) {
    const auto made = static_cast<size_t>(
        std::min<uint64_t>(out.size(), pad_bytes_ - offset));
    GeneratePad(AdvancePadState(*pad_, offset), out.first(made));
    out = out.subspan(made);
    offset += made;
  }
  std::copy_n(kept_.begin() + static_cast<ptrdiff_t>(offset - pad_bytes_),
              out.size(), out.begin());
  return {};
}

void StreamHead::Append(std::span<const uint8_t> bytes,
                        std::optional<uint32_t> pad) {
  // Bytes kept before the pad was known may begin it too.
  if (pad && !pad_ && !kept_.empty() && PadMatches(*pad, kept_)) {
    pad_ = pad;
    pad_bytes_ = kept_.size();
    kept_.clear();
  }
  // Pad bytes must precede all kept ones, so counting stops for good once a block is kept under a
  // known pad. A block with one differing byte is kept whole.
  if (kept_.empty() && pad && (pad_bytes_ == 0 || pad_ == pad) &&
      PadMatches(AdvancePadState(*pad, pad_bytes_), bytes)) {
    pad_ = pad;
    pad_bytes_ += bytes.size();
    return;
  }
  kept_.insert(kept_.end(), bytes.begin(), bytes.end());
}

CheckStatus StreamByteSource::ReadStream(std::span<uint8_t> out, size_t& got) {
  got = 0;
  while (got < out.size() && !ended_) {
    errno = 0;
    const size_t read =
        std::fread(out.data() + got, 1, out.size() - got, stream_);
    if (spool_ && !held_) spool_->Append(out.subspan(got, read));
    got += read;
    position_ += read;
    if (read != 0) continue;
    if (std::ferror(stream_)) {
      return CheckStatus::Unreadable(LastErrorOr("read error"));
    }
    ended_ = true;
    if (spool_ && held_) finish_when_let_go_ = true;
    if (spool_ && !held_) spool_->Finish();
  }
  return {};
}

void StreamByteSource::HoldKeeping(bool hold) {
  held_ = hold;
  if (!held_ && std::exchange(finish_when_let_go_, false)) spool_->Finish();
}

void StreamByteSource::KeepHeld(uint64_t offset, std::span<const uint8_t> bytes,
                                std::optional<uint32_t> found_pad) {
  // What lies before the spool's end came from the head, or was kept
  // before the hold.
  if (!spool_ || offset + bytes.size() <= spool_->end()) return;
  if (offset < spool_->end()) {
    const uint64_t kept = spool_->end() - offset;
    bytes = bytes.subspan(static_cast<size_t>(kept));
    if (found_pad) found_pad = AdvancePadState(*found_pad, kept);
  }
  spool_->Append(bytes, found_pad);
}

void StreamByteSource::SpoolFrom(std::optional<uint32_t> pad, uint64_t limit) {
  spool_ = std::make_unique<StreamSpool>(position_, pad, limit);
  if (ended_) spool_->Finish();
}

CheckStatus StreamByteSource::ReadToEnd(const ProgressReport& progress) {
  std::vector<uint8_t> block(kHeadBlock);
  while (!ended_) {
    size_t got = 0;
    if (CheckStatus read = ReadStream(block, got); !read.ok()) return read;
    if (progress) progress(position_, kUnknownSize);
  }
  return {};
}

CheckStatus StreamByteSource::ReadConcurrently(uint64_t offset,
                                               std::span<uint8_t> out) const {
  if (!Rereadable()) {
    return CheckStatus::Unreadable("a stream cannot be read out of order");
  }
  const uint64_t head_size = head_.size();
  if (offset < head_size) {
    const auto part =
        static_cast<size_t>(std::min<uint64_t>(out.size(), head_size - offset));
    if (CheckStatus read = head_.ReadConcurrently(offset, out.first(part));
        !read.ok()) {
      return read;
    }
    offset += part;
    out = out.subspan(part);
  }
  return spool_->ReadAt(offset, out);
}

CheckStatus StreamByteSource::ReadHead(size_t limit,
                                       std::optional<uint32_t> pad) {
  // One byte more tells whether the stream ends within the limit.
  std::vector<uint8_t> block;
  while (!ended_ && head_.size() < limit + 1) {
    block.resize(static_cast<size_t>(
        std::min<uint64_t>(limit + 1 - head_.size(), kHeadBlock)));
    size_t got = 0;
    CheckStatus read = ReadStream(block, got);
    head_.Append(std::span(block).first(got), pad);
    if (!read.ok()) return read;
  }
  return {};
}

CheckStatus StreamByteSource::ReadUpTo(uint64_t offset, std::span<uint8_t> out,
                                       size_t& got) {
  got = 0;
  const uint64_t head_size = head_.size();
  if (offset < head_size) {
    got =
        static_cast<size_t>(std::min<uint64_t>(out.size(), head_size - offset));
    if (CheckStatus read = head_.ReadConcurrently(offset, out.first(got));
        !read.ok()) {
      return read;
    }
    offset += got;
    out = out.subspan(got);
  }
  if (out.empty()) return {};
  if (offset < position_ && Rereadable()) {
    const auto more =
        static_cast<size_t>(std::min<uint64_t>(out.size(), position_ - offset));
    got += more;
    return spool_->ReadAt(offset, out.first(more));
  }
  if (offset != position_) {
    return CheckStatus::Unreadable("a stream cannot be read out of order");
  }
  size_t more = 0;
  CheckStatus read = ReadStream(out, more);
  got += more;
  return read;
}

CheckStatus StreamByteSource::ReadAt(uint64_t offset, std::span<uint8_t> out) {
  size_t got = 0;
  if (CheckStatus read = ReadUpTo(offset, out, got); !read.ok()) return read;
  if (got != out.size()) return CheckStatus::Unreadable(kPastTheEnd);
  return {};
}

}  // namespace mkpad
