#include "check/source_window.h"

#include <algorithm>
#include <cstring>

namespace mkpad {

SourceWindow::SourceWindow(ByteSource& source, const ProgressReport& progress,
                           size_t capacity)
    : source_(source),
      progress_(progress),
      reporting_(!progress ? ProgressReport{}
                           : [this](uint64_t done, uint64_t total) {
                               if (walked_elsewhere_ != nullptr) {
                                 done += walked_elsewhere_->load(
                                     std::memory_order_relaxed);
                               }
                               progress_(std::min(done, total), total);
                             }),
      capacity_(capacity),
      size_(source.size()),
      bytes_(new uint8_t[capacity]) {
  FindHole(0);
}

bool SourceWindow::Fill(uint64_t keep, uint64_t want) {
  if (want <= end() || end() >= read_limit()) return true;
  const auto kept = static_cast<size_t>(end() - keep);
  std::memmove(bytes_.get(), At(keep), kept);
  base_ = keep;
  length_ = kept;
  const auto more = static_cast<size_t>(
      std::min<uint64_t>(capacity_ - kept, read_limit() - end()));
  size_t got = 0;
  status_ = Read(end(), std::span(bytes_.get() + kept, more), got);
  if (!status_.ok()) return false;
  length_ = kept + got;
  // A stream tells its size by ending.
  if (got < more) size_ = end();
  if (reporting_) reporting_(end(), size_);
  return true;
}

void SourceWindow::RestartAt(uint64_t offset) {
  base_ = offset;
  length_ = 0;
  read_ahead_.clear();
  read_ahead_next_ = 0;
  FindHole(offset);
}

void SourceWindow::TakeReadAhead(RunScan& scan) {
  read_ahead_from_ = base_;
  read_ahead_ = std::move(scan.unread);
  read_ahead_next_ = 0;
  if (scan.ended) {
    size_ = base_;
    for (const auto& piece : read_ahead_) size_ += piece.size();
  }
}

CheckStatus SourceWindow::Read(uint64_t offset, std::span<uint8_t> out,
                               size_t& got) {
  got = 0;
  while (!out.empty() && ReadAheadLeft() && offset == read_ahead_from_) {
    std::span<const uint8_t>& piece = read_ahead_[read_ahead_next_];
    const size_t part = std::min(out.size(), piece.size());
    std::memcpy(out.data(), piece.data(), part);
    piece = piece.subspan(part);
    if (piece.empty()) ++read_ahead_next_;
    read_ahead_from_ += part;
    offset += part;
    got += part;
    out = out.subspan(part);
  }
  if (out.empty()) return {};
  size_t more = 0;
  CheckStatus read = source_.ReadUpTo(offset, out, more);
  got += more;
  return read;
}

void SourceWindow::FindHole(uint64_t offset) {
  hole_start_ = kUnknownSize;
  if (offset >= size_ || size_ == kUnknownSize) return;
  // An offset already inside a hole is itself the hole's start.
  hole_start_ =
      source_.DataStart(offset) > offset ? offset : source_.DataEnd(offset);
  if (hole_start_ >= size_) hole_start_ = kUnknownSize;
}

}  // namespace mkpad
