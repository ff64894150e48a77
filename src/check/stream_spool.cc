#include "check/stream_spool.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "pad/pad_generator.h"
#include "pad/pad_generator_math.h"
#include "platform/temporary_file.h"

namespace mkpad {
namespace {

// Segments of pad and zeros in turn, beyond those beside stored ones: 2 MiB
// of them.
constexpr size_t kFreeSegments = size_t{1} << 16;

std::string SystemReason(const char* fallback) {
  if (errno == 0) return fallback;
  return std::generic_category().message(errno);
}

}  // namespace

StreamSpool::StreamSpool(uint64_t start, std::optional<uint32_t> pad,
                         uint64_t limit)
    : start_(start), pad_(pad), limit_(limit), end_(start) {
  pending_.reserve(kBlock);
}

StreamSpool::~StreamSpool() {
  MutexLock lock(file_mutex_);
  if (file_ != nullptr) std::fclose(file_);
}

void StreamSpool::Lose(CheckStatus why) {
  lost_ = std::move(why);
  segments_ = {};
  pending_ = {};
  MutexLock lock(file_mutex_);
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

void StreamSpool::Append(std::span<const uint8_t> bytes,
                         std::optional<uint32_t> found_pad) {
  if (pad_ && found_pad &&
      PadStateOfSeed(*found_pad) ==
          PadStateOfSeed(AdvancePadState(*pad_, end_))) {
    if (found_until_ != end_) found_from_ = end_;
    found_until_ = end_ + bytes.size();
  }
  while (!bytes.empty() && lost_.ok()) {
    // Whole blocks are kept from where they lie, not copied.
    if (pending_.empty() && bytes.size() >= kBlock) {
      end_ += kBlock;
      Keep(bytes.first(kBlock));
      bytes = bytes.subspan(kBlock);
      continue;
    }
    const size_t take = std::min(bytes.size(), kBlock - pending_.size());
    pending_.insert(pending_.end(), bytes.begin(),
                    bytes.begin() + static_cast<std::ptrdiff_t>(take));
    bytes = bytes.subspan(take);
    end_ += take;
    if (pending_.size() == kBlock) {
      Keep(pending_);
      pending_.clear();
    }
  }
  end_ += bytes.size();
}

void StreamSpool::Finish() {
  if (lost_.ok() && !pending_.empty()) Keep(pending_);
  pending_ = {};
  if (!lost_.ok()) return;
  errno = 0;
  bool flushed = true;
  {
    MutexLock lock(file_mutex_);
    flushed = file_ == nullptr || std::fflush(file_) == 0;
  }
  if (!flushed) Lose(CheckStatus::NoMapSpace(SystemReason("write error")));
}

void StreamSpool::Keep(std::span<const uint8_t> block) {
  const uint64_t at = end_ - block.size();
  Kind kind = Kind::kStored;
  if (at >= found_from_ && end_ <= found_until_) {
    kind = Kind::kPad;
  } else if (pad_ && PadMatches(AdvancePadState(*pad_, at), block)) {
    kind = Kind::kPad;
  } else if (std::all_of(block.begin(), block.end(),
                         [](uint8_t byte) { return byte == 0; })) {
    kind = Kind::kZeros;
  }
  if (kind == Kind::kStored) {
    if (stored_ + block.size() > limit_) {
      Lose(CheckStatus::NoMapSpace("more than " + std::to_string(limit_) +
                                   " bytes to keep"));
      return;
    }
    errno = 0;
    bool written = false;
    {
      MutexLock lock(file_mutex_);
      if (file_ == nullptr) file_ = OpenTemporaryFile();
      written = file_ != nullptr && std::fwrite(block.data(), 1, block.size(),
                                                file_) == block.size();
    }
    if (!written) {
      Lose(CheckStatus::NoMapSpace(SystemReason("no temporary file")));
      return;
    }
  }
  // A stretch of one kind is one segment: stored ones are bounded by the
  // limit, with one of pad or zeros either side of each, and those of pad
  // and zeros that alternate by kFreeSegments more.
  if (!segments_.empty() && segments_.back().kind == kind) {
    segments_.back().length += block.size();
  } else {
    if (segments_.size() > 2 * (limit_ / kBlock) + kFreeSegments) {
      Lose(CheckStatus::NoMapSpace("too many stretches to keep"));
      return;
    }
    segments_.push_back(
        {.at = at, .length = block.size(), .kind = kind, .stored_at = stored_});
  }
  if (kind == Kind::kStored) stored_ += block.size();
}

CheckStatus StreamSpool::ReadAt(uint64_t offset, std::span<uint8_t> out) const {
  if (!lost_.ok()) return lost_;
  if (offset < start_ || offset > end_ || out.size() > end_ - offset) {
    return CheckStatus::Unreadable("read past the end");
  }
  if (out.empty()) return {};
  // From the segment that holds `offset`: the last that begins at or before
  // it.
  auto segment = std::upper_bound(segments_.begin(), segments_.end(), offset,
                                  [](uint64_t value, const Segment& s) {
                                    return value < s.at;
                                  }) -
                 1;
  for (; !out.empty(); ++segment) {
    const uint64_t within = offset - segment->at;
    const auto part = static_cast<size_t>(
        std::min<uint64_t>(out.size(), segment->length - within));
    const std::span<uint8_t> piece = out.first(part);
    switch (segment->kind) {
      case Kind::kPad:
        GeneratePad(AdvancePadState(*pad_, offset), piece);
        break;
      case Kind::kZeros:
        std::fill(piece.begin(), piece.end(), uint8_t{0});
        break;
      case Kind::kStored: {
        MutexLock lock(file_mutex_);
        errno = 0;
        if (!SeekTemporaryFile(file_, segment->stored_at + within) ||
            std::fread(piece.data(), 1, part, file_) != part) {
          return CheckStatus::Unreadable(SystemReason("read error"));
        }
        break;
      }
    }
    offset += part;
    out = out.subspan(part);
  }
  return {};
}

}  // namespace mkpad
