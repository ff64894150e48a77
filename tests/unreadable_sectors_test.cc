#include "check/unreadable_sectors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace mkpad {
namespace {

constexpr uint64_t kSector = 512;

// A medium of numbered bytes whose reads fail where they touch a bad byte,
// counting its failed reads. `partial`: a read gives the bytes before the
// first bad sector it meets and fails only once it gets there, as a file
// read through the page cache does; otherwise a read that touches a bad
// byte fails whole, as a drive read directly does.
class FakeMedium {
 public:
  FakeMedium(uint64_t size, std::vector<ByteSpan> bad, bool partial)
      : size_(size), bad_(std::move(bad)), partial_(partial) {}

  static uint8_t ByteAt(uint64_t offset) {
    return static_cast<uint8_t>(offset % 251);
  }

  bool Read(uint64_t offset, std::span<uint8_t> out, size_t& got,
            std::string& why, bool& medium_failed) {
    got = 0;
    const uint64_t end = std::min(size_, offset + out.size());
    uint64_t first_bad = end;
    for (const ByteSpan& span : bad_) {
      if (span.offset < end && offset < span.end()) {
        first_bad = std::min(first_bad, std::max(span.offset, offset));
      }
    }
    const uint64_t good_end =
        first_bad == end ? end
        : partial_       ? std::max(offset, first_bad - first_bad % kSector)
                         : offset;
    for (uint64_t at = offset; at < good_end; ++at) {
      out[at - offset] = ByteAt(at);
    }
    got = static_cast<size_t>(good_end - offset);
    if (first_bad == end) return true;
    ++failed_reads_;
    why = "Input/output error";
    medium_failed = true;
    return false;
  }

  int failed_reads() const { return failed_reads_; }

 private:
  uint64_t size_;
  std::vector<ByteSpan> bad_;
  bool partial_;
  int failed_reads_ = 0;
};

UnreadableSectors Over(FakeMedium& medium) {
  return UnreadableSectors(
      [&medium](uint64_t offset, std::span<uint8_t> out, size_t& got,
                std::string& why, bool& medium_failed, bool) {
        return medium.Read(offset, out, got, why, medium_failed);
      },
      kSector);
}

// Every sector a bad byte lies in, within `size`, as runs.
std::vector<ByteSpan> BadSectors(const std::vector<ByteSpan>& bad,
                                 uint64_t size) {
  std::vector<ByteSpan> runs;
  for (const ByteSpan& span : bad) {
    const uint64_t from = span.offset - span.offset % kSector;
    const uint64_t to =
        std::min(size, (span.end() + kSector - 1) / kSector * kSector);
    runs.push_back({.offset = from, .length = to - from});
  }
  std::sort(runs.begin(), runs.end(), [](const ByteSpan& a, const ByteSpan& b) {
    return a.offset < b.offset;
  });
  std::vector<ByteSpan> merged;
  for (const ByteSpan& run : runs) {
    if (!merged.empty() && run.offset <= merged.back().end()) {
      merged.back().length =
          std::max(merged.back().end(), run.end()) - merged.back().offset;
    } else {
      merged.push_back(run);
    }
  }
  return merged;
}

// A read is narrowed to the failing sectors, whatever the medium gives
// before a failure: each sector reads as itself or, when bad, as 0xFF; the
// failed reads are at most one for the read, one per bad sector and, on a
// medium that fails whole reads, one per halving; a second read of the same
// bytes fails no read at all.
TEST(UnreadableSectorsTest, NarrowsAFailedReadToItsSectorsAndReadsThemOnce) {
  constexpr uint64_t kSize = 1 << 20;
  struct Case {
    const char* name;
    uint64_t size;
    std::vector<ByteSpan> bad;
  };
  const Case cases[] = {
      {"the first sector", kSize, {{0, 1}}},
      {"one sector in the middle", kSize, {{300000, 10}}},
      {"the last byte", kSize, {{kSize - 1, 1}}},
      {"a run of 8 sectors", kSize, {{32 * kSector, 8 * kSector}}},
      {"a run across sectors, unaligned", kSize, {{5000, 3000}}},
      {"two runs", kSize, {{4096, 4096}, {700000, 1}}},
      {"a sector cut by the end", kSize - 100, {{kSize - 300, 1}}},
  };
  for (const Case& c : cases) {
    for (const bool partial : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (partial ? ", partial" : ", whole"));
      FakeMedium medium(c.size, c.bad, partial);
      const UnreadableSectors sectors = Over(medium);
      std::vector<uint8_t> out(c.size);
      ASSERT_TRUE(sectors.Read(0, out, "short").ok());
      const std::vector<ByteSpan> expected = BadSectors(c.bad, c.size);
      EXPECT_EQ(sectors.Spans(), expected);
      for (uint64_t at = 0; at < c.size; ++at) {
        const bool bad = std::any_of(
            expected.begin(), expected.end(),
            [&](ByteSpan s) { return s.offset <= at && at < s.end(); });
        if (out[at] != (bad ? 0xFF : FakeMedium::ByteAt(at))) {
          ADD_FAILURE() << "byte " << at;
          break;
        }
      }
      uint64_t bad_sectors = 0;
      for (const ByteSpan& s : expected) {
        bad_sectors += (s.length + kSector - 1) / kSector;
      }
      const int halvings = partial ? 0 : std::bit_width(c.size / kSector);
      EXPECT_LE(
          medium.failed_reads(),
          static_cast<int>(expected.size() * (1 + halvings) + bad_sectors));
      EXPECT_TRUE(sectors.AnyRead());
      EXPECT_EQ(sectors.FailedReads(),
                static_cast<uint64_t>(medium.failed_reads()));

      // Read again, in pieces that start anywhere: nothing fails.
      const int failed_before = medium.failed_reads();
      std::vector<uint8_t> again(c.size);
      for (uint64_t at = 0; at < c.size; at += 70001) {
        const auto length =
            static_cast<size_t>(std::min<uint64_t>(70001, c.size - at));
        ASSERT_TRUE(
            sectors.Read(at, std::span(again).subspan(at, length), "short")
                .ok());
      }
      EXPECT_EQ(medium.failed_reads(), failed_before);
      EXPECT_EQ(again, out);
      EXPECT_EQ(sectors.Spans(), expected);
    }
  }
}

// A failure that is not the medium's, and a medium that ends short, stop
// the read with their reason; a medium none of whose reads give bytes has
// read nothing.
TEST(UnreadableSectorsTest, OtherFailuresStopTheRead) {
  const UnreadableSectors refused(
      [](uint64_t, std::span<uint8_t>, size_t& got, std::string& why,
         bool& medium_failed, bool) {
        got = 0;
        why = "Permission denied";
        medium_failed = false;
        return false;
      },
      kSector);
  std::vector<uint8_t> out(4096);
  EXPECT_EQ(refused.Read(0, out, "short"),
            CheckStatus::Unreadable("Permission denied"));
  EXPECT_FALSE(refused.AnyRead());

  FakeMedium medium(1000, {}, true);
  const UnreadableSectors shorter = Over(medium);
  EXPECT_EQ(shorter.Read(0, out, "file shrank"),
            CheckStatus::Unreadable("file shrank"));

  FakeMedium all_bad(4096, {{0, 4096}}, false);
  const UnreadableSectors lost = Over(all_bad);
  EXPECT_TRUE(lost.Read(0, out, "short").ok());
  EXPECT_FALSE(lost.AnyRead());
  EXPECT_EQ(lost.Spans(), (std::vector<ByteSpan>{{0, 4096}}));
  EXPECT_TRUE(
      std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0xFF; }));
}

// Told to give up, a read that fails is neither narrowed nor noted: the
// check is to be made again; a sound read still reads.
TEST(UnreadableSectorsTest, GivesUpAtAFailureWhenTold) {
  for (const bool partial : {true, false}) {
    SCOPED_TRACE(partial ? "partial" : "whole");
    FakeMedium medium(1 << 20, {{300000, 10}}, partial);
    UnreadableSectors sectors = Over(medium);
    sectors.GiveUpAtAFailure();
    std::vector<uint8_t> out(4096);
    ASSERT_TRUE(sectors.Read(0, out, "short").ok());
    EXPECT_FALSE(sectors.GaveUp());
    out.resize(1 << 20);
    EXPECT_EQ(sectors.Read(0, out, "short").code(),
              CheckStatus::Code::kUnreadable);
    EXPECT_TRUE(sectors.GaveUp());
    EXPECT_LE(medium.failed_reads(), 1);
    EXPECT_TRUE(sectors.Spans().empty());
  }
}

}  // namespace
}  // namespace mkpad
