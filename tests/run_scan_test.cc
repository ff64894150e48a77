#include "check/run_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "check/byte_source.h"
#include "check/pad_origin.h"
#include "pad/pad_generator.h"
#include "pad_fixtures.h"
#include "test_labels.h"

namespace mkpad {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kOrigin = 987654321;
constexpr uint64_t kChunk = kRunScanChunk;

Bytes PadFrom(uint32_t origin, uint64_t offset, uint64_t count) {
  Bytes bytes(count);
  GeneratePad(StateAtOffset(origin, offset), bytes);
  return bytes;
}

// Memory read by offset whose concurrent reads fail from `fail_at` on, as a
// file's might for a moment: ReadAt still reads them.
class FlakySource : public MemoryByteSource {
 public:
  FlakySource(Bytes bytes, uint64_t fail_at)
      : MemoryByteSource(std::move(bytes)), fail_at_(fail_at) {}
  CheckStatus ReadConcurrently(uint64_t offset,
                               std::span<uint8_t> out) const override {
    if (offset + out.size() > fail_at_) {
      return CheckStatus::Unreadable("read error");
    }
    return MemoryByteSource::ReadConcurrently(offset, out);
  }

 private:
  uint64_t fail_at_;
};

// Bytes that can only be read in order and fail from `fail_at` on.
class BrokenStream : public ByteSource {
 public:
  BrokenStream(Bytes bytes, uint64_t fail_at)
      : bytes_(std::move(bytes)), fail_at_(fail_at) {}
  uint64_t size() const override { return StreamByteSource::kUnknownSize; }
  CheckStatus ReadAt(uint64_t, std::span<uint8_t>) override {
    return CheckStatus::Unreadable("not in order");
  }
  CheckStatus ReadUpTo(uint64_t offset, std::span<uint8_t> out,
                       size_t& got) override {
    if (offset + out.size() > fail_at_) {
      return CheckStatus::Unreadable("read error");
    }
    got = static_cast<size_t>(
        std::min<uint64_t>(out.size(), bytes_.size() - offset));
    std::copy_n(bytes_.begin() + static_cast<ptrdiff_t>(offset), got,
                out.begin());
    return {};
  }

 private:
  Bytes bytes_;
  uint64_t fail_at_;
};

// A file read by both threads, a file read in order by one (its medium
// prefers it), a stream.
enum class Reading { kFile, kFileInOrder, kStream };

// Memory read as a file whose medium serves one reader in order best, which
// notes each read's thread and offset (every read comes through
// ReadConcurrently).
class InOrderSource : public MemoryByteSource {
 public:
  explicit InOrderSource(Bytes bytes) : MemoryByteSource(std::move(bytes)) {}
  bool PrefersOneReader() const override { return true; }
  CheckStatus ReadConcurrently(uint64_t offset,
                               std::span<uint8_t> out) const override {
    {
      const std::lock_guard lock(mutex_);
      reads_.emplace_back(std::this_thread::get_id(), offset);
    }
    return MemoryByteSource::ReadConcurrently(offset, out);
  }
  // Whether every read came from this thread, each past the one before.
  bool ReadInOrderHere() const {
    const std::lock_guard lock(mutex_);
    for (size_t i = 0; i < reads_.size(); ++i) {
      if (reads_[i].first != std::this_thread::get_id() ||
          (i != 0 && reads_[i].second <= reads_[i - 1].second)) {
        return false;
      }
    }
    return !reads_.empty();
  }

 private:
  mutable std::mutex mutex_;
  mutable std::vector<std::pair<std::thread::id, uint64_t>> reads_;
};

// What a scan told, with the bytes it left unread copied out of its memory.
struct Scanned {
  bool read = false;
  RunScan scan;
  Bytes unread;
};

Bytes Unread(const RunScan& scan) {
  Bytes bytes;
  for (std::span<const uint8_t> piece : scan.unread) {
    bytes.insert(bytes.end(), piece.begin(), piece.end());
  }
  return bytes;
}

// Scans `file` from `from` as a file or a stream (a temporary file read
// front to back, its first `from` bytes taken beforehand).
Scanned Scan(Reading reading, const Bytes& file, uint64_t from,
             uint32_t run_state, std::optional<uint32_t> count_against,
             const ProgressReport& progress = {}) {
  const std::unique_ptr<uint8_t[]> memory(new uint8_t[kRunScanMemory]);
  Scanned scanned;
  if (reading == Reading::kFile) {
    MemoryByteSource source(file);
    scanned.read = ScanRun(memory.get(), source, from, file.size(), run_state,
                           count_against, progress, scanned.scan)
                       .ok();
  } else if (reading == Reading::kFileInOrder) {
    InOrderSource source(file);
    scanned.read = ScanRun(memory.get(), source, from, file.size(), run_state,
                           count_against, progress, scanned.scan)
                       .ok();
    EXPECT_TRUE(source.ReadInOrderHere());
  } else {
    const fixtures::TemporaryStream stream = fixtures::StreamOf(file);
    EXPECT_NE(stream, nullptr);
    StreamByteSource source(stream.get());
    Bytes skipped(static_cast<size_t>(from));
    size_t got = 0;
    EXPECT_TRUE(source.ReadUpTo(0, skipped, got).ok());
    EXPECT_EQ(got, skipped.size());
    scanned.read =
        ScanRun(memory.get(), source, from, StreamByteSource::kUnknownSize,
                run_state, count_against, progress, scanned.scan)
            .ok();
  }
  scanned.unread = Unread(scanned.scan);
  scanned.scan.unread.clear();
  return scanned;
}

class RunScanTest : public testing::TestWithParam<Reading> {};

TEST_P(RunScanTest, AnIntactRunIsFollowedToTheEnd) {
  const Bytes file = PadFrom(kOrigin, 0, 5 * kChunk + 1234);
  for (uint64_t from : {uint64_t{0}, uint64_t{1000}, 3 * kChunk}) {
    SCOPED_TRACE(from);
    const Scanned scanned = Scan(GetParam(), file, from,
                                 StateAtOffset(kOrigin, from), std::nullopt);
    ASSERT_TRUE(scanned.read);
    EXPECT_EQ(scanned.scan.matched_until, file.size());
    EXPECT_EQ(scanned.scan.differing, 0u);
    EXPECT_TRUE(scanned.unread.empty());
    EXPECT_EQ(scanned.scan.ended, GetParam() == Reading::kStream);
  }
}
MKPAD_TEST_LABELS(RunScanTest, AnIntactRunIsFollowedToTheEnd, "threads");

// The scan stops at the start of the chunk that differs; a stream hands
// back every byte it read from there, in order.
TEST_P(RunScanTest, StopsAtTheChunkThatDiffers) {
  const uint64_t from = 777;
  for (uint64_t changed : {from, from + kChunk - 1, from + kChunk,
                           from + 3 * kChunk + 4321, 6 * kChunk + 5}) {
    SCOPED_TRACE(changed);
    Bytes file = PadFrom(kOrigin, 0, 6 * kChunk + 6);
    file[changed] ^= 0x04;
    const Scanned scanned = Scan(GetParam(), file, from,
                                 StateAtOffset(kOrigin, from), std::nullopt);
    ASSERT_TRUE(scanned.read);
    const uint64_t chunk_start = from + (changed - from) / kChunk * kChunk;
    EXPECT_EQ(scanned.scan.matched_until, chunk_start);
    const Bytes& unread = scanned.unread;
    if (GetParam() == Reading::kFile) {
      EXPECT_TRUE(unread.empty());
      continue;
    }
    ASSERT_GT(chunk_start + unread.size(), changed);
    EXPECT_TRUE(std::equal(unread.begin(), unread.end(),
                           file.begin() + static_cast<ptrdiff_t>(chunk_start)));
    // Only a stream's end is news.
    EXPECT_EQ(scanned.scan.ended,
              GetParam() == Reading::kStream &&
                  chunk_start + unread.size() == file.size());
  }
}
MKPAD_TEST_LABELS(RunScanTest, StopsAtTheChunkThatDiffers, "threads");

// Following a shifted run, the bytes that differ from the pad's own are
// counted exactly, with the first and last of them. The shift is one whose
// first byte agrees with the pad's, so the first difference is not where
// the scan starts.
TEST_P(RunScanTest, CountsWhereAShiftedRunDiffersFromThePad) {
  const uint64_t from = 5000;
  const Bytes ahead = PadFrom(kOrigin, from, 4096);
  const uint64_t shift = static_cast<uint64_t>(
      std::find(ahead.begin() + 1, ahead.end(), ahead[0]) - ahead.begin());
  ASSERT_LT(shift, ahead.size());
  Bytes file = PadFrom(kOrigin, 0, from);
  const Bytes run = PadFrom(kOrigin, from + shift, 4 * kChunk + 99);
  file.insert(file.end(), run.begin(), run.end());
  const uint64_t run_ends = from + 3 * kChunk + 10;
  file[run_ends] ^= 0xFF;
  const Bytes pad = PadFrom(kOrigin, 0, file.size());
  const Scanned scanned =
      Scan(GetParam(), file, from, StateAtOffset(kOrigin, from + shift),
           StateAtOffset(kOrigin, from));
  ASSERT_TRUE(scanned.read);
  const RunScan& scan = scanned.scan;
  ASSERT_EQ(scan.matched_until, from + 3 * kChunk);
  uint64_t differing = 0;
  uint64_t first = 0;
  uint64_t last = 0;
  for (uint64_t i = from; i < scan.matched_until; ++i) {
    if (file[i] == pad[i]) continue;
    if (differing++ == 0) first = i;
    last = i;
  }
  EXPECT_GT(differing, kChunk);
  EXPECT_GT(first, from);
  EXPECT_EQ(scan.differing, differing);
  EXPECT_EQ(scan.first_differing, first);
  EXPECT_EQ(scan.last_differing, last);
}
MKPAD_TEST_LABELS(RunScanTest, CountsWhereAShiftedRunDiffersFromThePad,
                  "threads");

// A report that throws, on its first call or a later one, ends the scan with
// that exception in the caller's hands, and is never called again: the
// helper has stopped by then. Reports come on the calling thread alone.
TEST_P(RunScanTest, AProgressReportThatThrowsReachesTheCaller) {
  struct Stopped : std::runtime_error {
    Stopped() : std::runtime_error("stopped") {}
  };
  const Bytes file = PadFrom(kOrigin, 0, 12 * kChunk + 5);
  for (int throw_on : {1, 3}) {
    SCOPED_TRACE(throw_on);
    int calls = 0;
    std::atomic<bool> other_thread = false;
    const std::thread::id caller = std::this_thread::get_id();
    const ProgressReport progress = [&](uint64_t, uint64_t) {
      if (std::this_thread::get_id() != caller) other_thread = true;
      if (++calls == throw_on) throw Stopped();
    };
    EXPECT_THROW(Scan(GetParam(), file, 0, StateAtOffset(kOrigin, 0),
                      std::nullopt, progress),
                 Stopped);
    EXPECT_EQ(calls, throw_on);
    EXPECT_FALSE(other_thread);
  }
}
MKPAD_TEST_LABELS(RunScanTest, AProgressReportThatThrowsReachesTheCaller,
                  "threads");

INSTANTIATE_TEST_SUITE_P(FileAndStream, RunScanTest,
                         testing::Values(Reading::kFile, Reading::kFileInOrder,
                                         Reading::kStream),
                         [](const testing::TestParamInfo<Reading>& info) {
                           switch (info.param) {
                             case Reading::kFile:
                               return "File";
                             case Reading::kFileInOrder:
                               return "FileInOrder";
                             case Reading::kStream:
                               break;
                           }
                           return "Stream";
                         });

// A chunk that a thread cannot read ends the scan there, so that the caller
// reads it again and finds out why.
// A stream scanned while its rest is spooled is kept whole and in order:
// the bytes the scan reads from the stream's head are not kept again, and
// its chunks are kept as it learns them, the run's pad or not, before the
// next read from the stream.
TEST(RunScanSpoolTest, AStreamScannedWhileSpooledIsKeptWhole) {
  constexpr uint32_t kOtherOrigin = 123456789;
  // The scan begins within the head, its first chunk wholly there, its
  // second across the head's end.
  constexpr uint64_t kHead = 3 * kChunk / 2;
  constexpr uint64_t kFrom = kChunk / 2;
  const struct {
    const char* what;
    std::optional<uint32_t> spooled_pad;
    uint64_t changed;  // a byte changed there, when not 0
    uint64_t matched_until;
  } kCases[] = {
      {"the run's pad spooled", kOrigin, 0, 7 * kChunk + 333},
      {"a later chunk differs", kOrigin, 4 * kChunk + 9, kFrom + 3 * kChunk},
      {"the last chunk differs", kOrigin, 7 * kChunk + 5, kFrom + 6 * kChunk},
      {"another pad spooled", kOtherOrigin, 0, 7 * kChunk + 333},
      {"no pad spooled", std::nullopt, 2 * kChunk, kFrom + kChunk},
  };
  const std::unique_ptr<uint8_t[]> memory(new uint8_t[kRunScanMemory]);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Bytes file = PadFrom(kOrigin, 0, 7 * kChunk + 333);
    if (c.changed != 0) file[c.changed] ^= 1;
    const fixtures::TemporaryStream stream = fixtures::StreamOf(file);
    ASSERT_NE(stream, nullptr);
    StreamByteSource source(stream.get());
    ASSERT_TRUE(source.ReadHead(kHead).ok());
    source.SpoolFrom(c.spooled_pad, file.size());
    RunScan scan;
    ASSERT_TRUE(ScanRun(memory.get(), source, kFrom,
                        StreamByteSource::kUnknownSize,
                        StateAtOffset(kOrigin, kFrom), std::nullopt, {}, scan)
                    .ok());
    EXPECT_EQ(scan.matched_until, c.matched_until);
    ASSERT_TRUE(source.ReadToEnd({}).ok());
    ASSERT_TRUE(source.Rereadable());
    Bytes back(file.size());
    ASSERT_TRUE(source.ReadConcurrently(0, back).ok());
    EXPECT_TRUE(back == file);
  }
}
MKPAD_TEST_LABELS(RunScanSpoolTest, AStreamScannedWhileSpooledIsKeptWhole,
                  "threads");

TEST(RunScanFailureTest, AnUnreadableChunkEndsTheScanOfAFile) {
  const Bytes pad = PadFrom(kOrigin, 0, 5 * kChunk);
  FlakySource source(pad, 2 * kChunk + 10);
  const std::unique_ptr<uint8_t[]> memory(new uint8_t[kRunScanMemory]);
  RunScan scan;
  ASSERT_TRUE(ScanRun(memory.get(), source, 0, pad.size(),
                      StateAtOffset(kOrigin, 0), std::nullopt, {}, scan)
                  .ok());
  EXPECT_EQ(scan.matched_until, 2 * kChunk);
  EXPECT_TRUE(scan.unread.empty());
}
MKPAD_TEST_LABELS(RunScanFailureTest, AnUnreadableChunkEndsTheScanOfAFile,
                  "threads");

TEST(RunScanFailureTest, AStreamsReadErrorIsTheScansError) {
  BrokenStream source(PadFrom(kOrigin, 0, 5 * kChunk), 3 * kChunk);
  const std::unique_ptr<uint8_t[]> memory(new uint8_t[kRunScanMemory]);
  RunScan scan;
  const CheckStatus read =
      ScanRun(memory.get(), source, 0, StreamByteSource::kUnknownSize,
              StateAtOffset(kOrigin, 0), std::nullopt, {}, scan);
  EXPECT_EQ(read, CheckStatus::Unreadable("read error"));
}
MKPAD_TEST_LABELS(RunScanFailureTest, AStreamsReadErrorIsTheScansError,
                  "threads");

// A file whose reads by offset throw on one side: the calling thread, the
// helper, or either. The calling thread's first read waits (a while at most)
// until the helper has read, so that the helper takes a chunk. Counts the
// reads under way, to show none is left running once the scan has thrown.
class ThrowingSource : public MemoryByteSource {
 public:
  enum class Side { kCaller, kHelper, kEither };

  ThrowingSource(Bytes bytes, Side side, std::thread::id caller)
      : MemoryByteSource(std::move(bytes)), side_(side), caller_(caller) {}

  CheckStatus ReadConcurrently(uint64_t offset,
                               std::span<uint8_t> out) const override {
    const bool on_caller = std::this_thread::get_id() == caller_;
    // The side that throws reads first: were the other to take every
    // chunk, nothing would throw.
    if (on_caller ? side_ == Side::kHelper : side_ == Side::kCaller) {
      std::unique_lock lock(mutex_);
      read_.wait_for(lock, std::chrono::seconds(10), [this, on_caller] {
        return on_caller ? helper_has_read_ : caller_has_read_;
      });
    }
    ++under_way_;
    struct Done {
      const ThrowingSource& source;
      bool on_caller;
      ~Done() {
        --source.under_way_;
        const std::lock_guard lock(source.mutex_);
        (on_caller ? source.caller_has_read_ : source.helper_has_read_) = true;
        source.read_.notify_all();
      }
    } done{*this, on_caller};
    if (side_ == Side::kEither || on_caller == (side_ == Side::kCaller)) {
      throw std::bad_alloc();
    }
    return MemoryByteSource::ReadConcurrently(offset, out);
  }

  int under_way() const { return under_way_; }

 private:
  const Side side_;
  const std::thread::id caller_;
  mutable std::atomic<int> under_way_ = 0;
  mutable std::mutex mutex_;
  mutable std::condition_variable read_;
  mutable bool helper_has_read_ = false;
  mutable bool caller_has_read_ = false;
};

TEST(RunScanFailureTest, AFileReadThatThrowsOnEitherThreadReachesTheCaller) {
  const struct {
    const char* name;
    ThrowingSource::Side side;
  } kCases[] = {
      {"calling thread", ThrowingSource::Side::kCaller},
      {"helper", ThrowingSource::Side::kHelper},
      {"either", ThrowingSource::Side::kEither},
  };
  const Bytes pad = PadFrom(kOrigin, 0, 6 * kChunk);
  const std::unique_ptr<uint8_t[]> memory(new uint8_t[kRunScanMemory]);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ThrowingSource source(pad, c.side, std::this_thread::get_id());
    RunScan scan;
    EXPECT_THROW(static_cast<void>(ScanRun(memory.get(), source, 0, pad.size(),
                                           StateAtOffset(kOrigin, 0),
                                           std::nullopt, {}, scan)),
                 std::bad_alloc);
    EXPECT_EQ(source.under_way(), 0);
  }
}
MKPAD_TEST_LABELS(RunScanFailureTest,
                  AFileReadThatThrowsOnEitherThreadReachesTheCaller, "threads");

// A stream is read by the calling thread alone, while the helper compares.
TEST(RunScanFailureTest, AStreamReadThatThrowsReachesTheCaller) {
  class ThrowingStream : public BrokenStream {
   public:
    using BrokenStream::BrokenStream;
    CheckStatus ReadUpTo(uint64_t offset, std::span<uint8_t> out,
                         size_t& got) override {
      if (offset >= 3 * kChunk) throw std::length_error("too long");
      return BrokenStream::ReadUpTo(offset, out, got);
    }
  };
  ThrowingStream source(PadFrom(kOrigin, 0, 6 * kChunk), 6 * kChunk);
  const std::unique_ptr<uint8_t[]> memory(new uint8_t[kRunScanMemory]);
  RunScan scan;
  EXPECT_THROW(static_cast<void>(ScanRun(
                   memory.get(), source, 0, StreamByteSource::kUnknownSize,
                   StateAtOffset(kOrigin, 0), std::nullopt, {}, scan)),
               std::length_error);
}
MKPAD_TEST_LABELS(RunScanFailureTest, AStreamReadThatThrowsReachesTheCaller,
                  "threads");

}  // namespace
}  // namespace mkpad
