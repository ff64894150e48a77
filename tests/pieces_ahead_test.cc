#include "pad/pieces_ahead.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "pad/pad_content.h"
#include "pad/pad_generator.h"
#include "support/program_globals.h"
#include "test_labels.h"

namespace mkpad {
namespace {

constexpr uint32_t kSeed = 0x87A9CBEDu;

std::vector<uint8_t> Reference(uint32_t seed, size_t size) {
  std::vector<uint8_t> bytes(size);
  GeneratePadReference(seed, bytes);
  return bytes;
}

// Takes every piece, checking each against the room it was given.
std::vector<uint8_t> TakeAll(PieceSource& source, size_t piece_size) {
  std::vector<uint8_t> bytes;
  for (auto piece = source.NextPiece(); !piece.empty();
       piece = source.NextPiece()) {
    EXPECT_LE(piece.size(), piece_size);
    bytes.insert(bytes.end(), piece.begin(), piece.end());
  }
  return bytes;
}

class AllPieces final : public PieceSource {
 public:
  explicit AllPieces(PiecesAhead& pieces) : pieces_(pieces) {}
  std::span<const uint8_t> NextPiece() override { return pieces_.Next(); }

 private:
  PiecesAhead& pieces_;
};

// Every split into pieces, ring size and helper makes the same bytes as the
// one-step loop, at piece boundaries and with a short last piece.
TEST(PiecesAheadTest, PiecesJoinToThePad) {
  const struct {
    size_t total;
    size_t piece_size;
    size_t in_flight;
    bool helper;
  } kCases[] = {
      {1, 64, 4, false},        {1, 64, 4, true},
      {64, 64, 4, true},        {65, 64, 4, true},
      {1000, 64, 1, false},     {1000, 64, 1, true},
      {1000, 100, 3, true},     {100000, 4096, 8, true},
      {100000, 4096, 2, false}, {(3 << 20) + 17, 1 << 18, 4, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message()
                 << c.total << " bytes in pieces of " << c.piece_size << ", "
                 << c.in_flight << " in flight, helper " << c.helper);
    std::vector<uint8_t> ring(std::min(c.total, c.piece_size * c.in_flight));
    PiecesAhead pieces(ring.data(), kSeed, c.total, c.piece_size, c.in_flight,
                       c.helper);
    AllPieces source(pieces);
    EXPECT_TRUE(TakeAll(source, c.piece_size) == Reference(kSeed, c.total));
    EXPECT_TRUE(pieces.Next().empty()) << "nothing after the end";
  }
}
MKPAD_TEST_LABELS(PiecesAheadTest, PiecesJoinToThePad, "threads");

// Before the writer asks for anything, the helper fills the ring and stops
// there; each piece the writer is done with frees a slot for the next. A
// writer that stops early stops the helper too.
TEST(PiecesAheadTest, HelperFillsTheRingAndStopsWithTheWriter) {
  constexpr size_t kPiece = 4096;
  constexpr size_t kTotal = 64 * kPiece;
  std::vector<uint8_t> ring(4 * kPiece);
  const auto wait_for = [](const PiecesAhead& pieces, uint64_t made) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (pieces.made_by_helper() < made &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  const std::vector<uint8_t> expected = Reference(kSeed, 2 * kPiece);
  {
    PiecesAhead pieces(ring.data(), kSeed, kTotal, kPiece, 4, true);
    wait_for(pieces, 4);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(pieces.made_by_helper(), 4u) << "the ring's four slots";
    // A piece holds until the next is asked for: then its slot is the
    // helper's to fill again.
    const auto first = pieces.Next();
    EXPECT_TRUE(
        std::vector<uint8_t>(first.begin(), first.end()) ==
        std::vector<uint8_t>(expected.begin(), expected.begin() + kPiece));
    const auto second = pieces.Next();
    EXPECT_TRUE(
        std::vector<uint8_t>(second.begin(), second.end()) ==
        std::vector<uint8_t>(expected.begin() + kPiece, expected.end()));
    wait_for(pieces, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(pieces.made_by_helper(), 5u) << "one slot freed, one more made";
  }  // destroyed with 62 pieces never taken: must not hang
}
MKPAD_TEST_LABELS(PiecesAheadTest, HelperFillsTheRingAndStopsWithTheWriter,
                  "threads");

// The content's memory is taken whole, but only the ring at its head is
// written: the pages past it are never touched.
TEST(PiecesAheadTest, OnlyTheRingIsWritten) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  constexpr size_t kPiece = 1 << 16;
  constexpr size_t kInFlight = 4;
  constexpr size_t kTotal = 64 * kPiece;
  void* memory = mmap(nullptr, kTotal, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(memory, MAP_FAILED);
  madvise(memory, kTotal, MADV_NOHUGEPAGE);
  {
    PiecesAhead pieces(static_cast<uint8_t*>(memory), kSeed, kTotal, kPiece,
                       kInFlight, true);
    AllPieces source(pieces);
    EXPECT_TRUE(TakeAll(source, kPiece) == Reference(kSeed, kTotal));
  }
  std::vector<unsigned char> resident(kTotal / page);
  ASSERT_EQ(mincore(memory, kTotal, resident.data()), 0);
  size_t touched_past_ring = 0;
  for (size_t i = kInFlight * kPiece / page; i < resident.size(); ++i) {
    touched_past_ring += resident[i] & 1;
  }
  EXPECT_EQ(touched_past_ring, 0u) << "pages past the ring were written";
  munmap(memory, kTotal);
}
MKPAD_TEST_LABELS(PiecesAheadTest, OnlyTheRingIsWritten, "threads");

// A maker that makes the pad, and lets a test hold the helper inside it or
// have it throw: the writer's own calls wait (a while at most) for the
// helper's first, so that the helper makes a piece whatever the timing.
class HeldMaker {
 public:
  explicit HeldMaker(bool helper_throws) : helper_throws_(helper_throws) {}

  PiecesAhead::PieceMaker maker() {
    return [this](uint32_t state, std::span<uint8_t> out) {
      if (std::this_thread::get_id() == writer_) {
        Await([this] { return helper_entered_; });
        GeneratePadOnPath(ChosenPadPath(), state, out);
        return;
      }
      ++under_way_;
      Set([this] { helper_entered_ = true; });
      Await([this] { return released_; });
      if (helper_throws_) {
        --under_way_;
        throw std::runtime_error("helper failed");
      }
      GeneratePadOnPath(ChosenPadPath(), state, out);
      --under_way_;
    };
  }

  void AwaitHelper() {
    Await([this] { return helper_entered_; });
  }
  // Lets the helper leave the maker, after a moment.
  void Release() {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Set([this] { released_ = true; });
  }
  int under_way() const { return under_way_; }

 private:
  template <typename Change>
  void Set(Change change) {
    const std::lock_guard lock(mutex_);
    change();
    changed_.notify_all();
  }
  template <typename Test>
  void Await(Test test) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), test);
  }

  const bool helper_throws_;
  const std::thread::id writer_ = std::this_thread::get_id();
  std::atomic<int> under_way_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool helper_entered_ = false;
  bool released_ = false;
};

// What the helper throws reaches the writer from Next, and keeps coming;
// the ring then goes without a hang.
TEST(PiecesAheadTest, WhatTheHelperThrowsReachesTheWriter) {
  constexpr size_t kPiece = 4096;
  std::vector<uint8_t> ring(4 * kPiece);
  HeldMaker maker(/*helper_throws=*/true);
  maker.Release();
  PiecesAhead pieces(ring.data(), kSeed, 64 * kPiece, kPiece, 4, true,
                     maker.maker());
  const auto take_all = [&pieces] {
    while (!pieces.Next().empty()) {
    }
  };
  EXPECT_THROW(take_all(), std::runtime_error);
  EXPECT_THROW(take_all(), std::runtime_error);
  EXPECT_EQ(maker.under_way(), 0);
}
MKPAD_TEST_LABELS(PiecesAheadTest, WhatTheHelperThrowsReachesTheWriter,
                  "threads");

// A writer that throws while the helper makes a piece stops the helper as
// the ring goes: the exception arrives once the helper is out of the maker.
TEST(PiecesAheadTest, AWriterThatThrowsStopsTheHelper) {
  struct WriteFailed {};
  constexpr size_t kPiece = 4096;
  std::vector<uint8_t> ring(4 * kPiece);
  HeldMaker maker(/*helper_throws=*/false);
  std::thread releaser;
  try {
    PiecesAhead pieces(ring.data(), kSeed, 64 * kPiece, kPiece, 4, true,
                       maker.maker());
    EXPECT_FALSE(pieces.Next().empty());
    maker.AwaitHelper();
    releaser = std::thread([&maker] { maker.Release(); });
    throw WriteFailed();
  } catch (const WriteFailed&) {
    EXPECT_EQ(maker.under_way(), 0);
  }
  if (releaser.joinable()) releaser.join();
}
MKPAD_TEST_LABELS(PiecesAheadTest, AWriterThatThrowsStopsTheHelper, "threads");

TEST(PadContentTest, ContentIsThePadOfTheSeedInPieces) {
  for (const int32_t count : {1, 1000, static_cast<int32_t>(kPadPieceSize) + 1,
                              static_cast<int32_t>(kPadHelperThreshold) + 5}) {
    PadSeed = kSeed;
    PadContent content = MakePadContent(count);
    ASSERT_EQ(content.size(), static_cast<uint32_t>(count));
    EXPECT_TRUE(TakeAll(content, kPadPieceSize) == Reference(kSeed, count))
        << count;
  }
  PadSeed = 0;
}
MKPAD_TEST_LABELS(PadContentTest, ContentIsThePadOfTheSeedInPieces, "threads");

}  // namespace
}  // namespace mkpad
