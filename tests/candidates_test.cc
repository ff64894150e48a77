// The candidate list the verdict pulls from: the pads in the order they are
// to be judged, each once, found only when asked for.
#include "check/candidates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <vector>

#include "check/byte_source.h"
#include "check/pad_origin.h"
#include "check/probed_source.h"
#include "check/verdict_numbers.h"
#include "pad/pad_generator.h"
#include "test_labels.h"

namespace mkpad {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kSeed = 0x3494DDFF;
constexpr uint32_t kOtherSeed = 7;

Bytes PadOf(uint32_t seed, uint64_t from, uint64_t count) {
  Bytes bytes(count);
  GeneratePad(StateAtOffset(PadOrigin(seed), from), bytes);
  return bytes;
}

// Memory that counts the bytes read, and fails every read once asked to.
class CountingSource : public MemoryByteSource {
 public:
  using MemoryByteSource::MemoryByteSource;
  CheckStatus ReadAt(uint64_t offset, std::span<uint8_t> out) override {
    if (failing_) return CheckStatus::Unreadable("Input/output error");
    read_ += out.size();
    ++reads_;
    return MemoryByteSource::ReadAt(offset, out);
  }
  uint64_t read() const { return read_; }
  size_t reads() const { return reads_; }
  void FailFromNowOn() { failing_ = true; }

 private:
  uint64_t read_ = 0;
  size_t reads_ = 0;
  bool failing_ = false;
};

// Pulls every candidate of `source`, at most `most`.
std::vector<Candidate> Drain(CandidateList& list, size_t most = 64) {
  std::vector<Candidate> all;
  for (std::optional<Candidate> next; all.size() < most;) {
    const CheckStatus read = list.Next(next);
    EXPECT_TRUE(read.ok()) << read.why();
    if (!read.ok() || !next) break;
    all.push_back(*next);
  }
  return all;
}

Bytes StartOf(const Bytes& file) {
  return {file.begin(), file.begin() + kIdentifyingBytes};
}

TEST(CandidateListTest, HandsOutEachPadOnceInTheOrderToJudge) {
  constexpr uint64_t kSize = 1 << 20;
  const Bytes pad = PadOf(kSeed, 0, kSize);
  Bytes start_damaged = pad;
  std::fill_n(start_damaged.begin(), 16, 0xFF);
  // A first run of another pad's bytes, at their own offsets, before the
  // pad that holds nearly all the file.
  Bytes first_run_other = start_damaged;
  const Bytes other = PadOf(kOtherSeed, 16, 4096);
  std::copy(other.begin(), other.end(), first_run_other.begin() + 16);
  struct Case {
    const char* what;
    Bytes bytes;
    std::vector<uint32_t> first_origins;  // the first candidates, in order
    std::vector<bool> sampled;            // whether each counts its windows
  };
  const Case cases[] = {
      {"the start names the pad", pad, {PadOrigin(kSeed)}, {false}},
      {"the first run names the pad",
       start_damaged,
       {PadOrigin(kSeed)},
       {true}},
      {"a first run of another pad, then the pad sampled most",
       first_run_other,
       {PadOrigin(kOtherSeed), PadOrigin(kSeed)},
       {true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CountingSource source(c.bytes);
    CandidateList list(source, StartOf(c.bytes));
    const std::vector<Candidate> all = Drain(list);
    ASSERT_GE(all.size(), c.first_origins.size());
    for (size_t i = 0; i < c.first_origins.size(); ++i) {
      EXPECT_EQ(all[i].origin, c.first_origins[i]) << i;
      EXPECT_EQ(all[i].sampled.has_value(), c.sampled[i]) << i;
    }
    std::vector<uint32_t> origins;
    for (const Candidate& candidate : all) origins.push_back(candidate.origin);
    std::sort(origins.begin(), origins.end());
    EXPECT_EQ(std::adjacent_find(origins.begin(), origins.end()),
              origins.end());
    EXPECT_EQ(std::count(origins.begin(), origins.end(), 0u), 0);
  }
}
MKPAD_TEST_LABELS(CandidateListTest, HandsOutEachPadOnceInTheOrderToJudge,
                  "threads");

// The pad the first run names lies under nearly every sampled window; one
// whose run is 4 KiB of a MiB under hardly any, which the verdict uses to
// bound it before it walks it.
TEST(CandidateListTest, CountsTheSampledWindowsInEachRunsPad) {
  constexpr uint64_t kSize = 1 << 20;
  Bytes file = PadOf(kSeed, 0, kSize);
  std::fill_n(file.begin(), 16, 0xFF);
  const Bytes other = PadOf(kOtherSeed, 16, 4096);
  std::copy(other.begin(), other.end(), file.begin() + 16);
  CountingSource source(file);
  CandidateList list(source, StartOf(file));
  const std::vector<Candidate> all = Drain(list, 2);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_LT(*all[0].sampled, size_t{kSampledWindows / 20});
  EXPECT_GT(*all[1].sampled, size_t{kSampledWindows * 9 / 10});
}
MKPAD_TEST_LABELS(CandidateListTest, CountsTheSampledWindowsInEachRunsPad,
                  "threads");

// A pad its start names is handed out before anything is read; only the
// next pull reads the file, for the runs.
TEST(CandidateListTest, ReadsOnlyWhenAskedForTheNext) {
  const Bytes pad = PadOf(kSeed, 0, 1 << 20);
  CountingSource source(pad);
  CandidateList list(source, StartOf(pad));
  std::optional<Candidate> next;
  ASSERT_TRUE(list.Next(next).ok());
  ASSERT_TRUE(next);
  EXPECT_EQ(next->origin, PadOrigin(kSeed));
  EXPECT_EQ(source.read(), 0u);
  ASSERT_TRUE(list.Next(next).ok());
  EXPECT_GT(source.read(), 0u);
}
MKPAD_TEST_LABELS(CandidateListTest, ReadsOnlyWhenAskedForTheNext, "threads");

TEST(CandidateListTest, EndsOnBytesNoPadHolds) {
  Bytes random(1 << 16);
  std::mt19937_64 bits(5);
  for (uint8_t& byte : random) byte = static_cast<uint8_t>(bits());
  CountingSource source(random);
  CandidateList list(source, StartOf(random));
  EXPECT_TRUE(Drain(list).empty());
  // And stays ended.
  std::optional<Candidate> next;
  EXPECT_TRUE(list.Next(next).ok());
  EXPECT_FALSE(next);
}
MKPAD_TEST_LABELS(CandidateListTest, EndsOnBytesNoPadHolds, "threads");

// The search's bytes that a walk has read through a ProbedSource are not
// read again, and the search finds the same pads from them.
TEST(CandidateListTest, TheSearchTakesTheBytesAWalkReadWithoutReading) {
  // Damage byte by byte, every 20th byte, leaves no run for the sampled
  // windows: the pad is found by the search alone.
  Bytes file = PadOf(kSeed, 0, 1 << 20);
  for (size_t i = 0; i < file.size(); i += 20) file[i] ^= 0x55;
  CountingSource direct(file);
  CandidateList direct_list(direct, StartOf(file));
  const std::vector<Candidate> direct_found = Drain(direct_list);

  CountingSource inner(file);
  ProbedSource probed(inner, SearchOffsets(file.size()));
  Bytes piece(65536);
  for (uint64_t at = 0; at < file.size(); at += piece.size()) {
    ASSERT_TRUE(probed.ReadAt(at, piece).ok());
  }
  const size_t walked = inner.reads();
  CandidateList list(probed, StartOf(file));
  const std::vector<Candidate> found = Drain(list);

  ASSERT_EQ(found.size(), direct_found.size());
  for (size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].origin, direct_found[i].origin) << i;
  }
  EXPECT_NE(std::find_if(found.begin(), found.end(),
                         [](const Candidate& candidate) {
                           return candidate.origin == PadOrigin(kSeed);
                         }),
            found.end());
  // The search's 7,000 bytes were some thousands of reads.
  EXPECT_LT(inner.reads() - walked + 1000, direct.reads());
}
MKPAD_TEST_LABELS(CandidateListTest,
                  TheSearchTakesTheBytesAWalkReadWithoutReading, "threads");

TEST(CandidateListTest, AFailedReadIsItsStatus) {
  Bytes file = PadOf(kSeed, 0, 1 << 20);
  std::fill_n(file.begin(), 16, 0xFF);
  CountingSource source(file);
  source.FailFromNowOn();
  CandidateList list(source, StartOf(file));
  std::optional<Candidate> next;
  EXPECT_EQ(list.Next(next), CheckStatus::Unreadable("Input/output error"));
  EXPECT_FALSE(next);
}

}  // namespace
}  // namespace mkpad
