#include "check/window_recovery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "check/pad_origin.h"
#include "check/seed_recovery.h"
#include "pad/pad_generator.h"
#include "pad/pad_generator_math.h"
#include "pad_fixtures.h"

namespace mkpad {
namespace {

using fixtures::kEdgeSeeds;
using fixtures::Pad;

// The bytes the reference step makes from the corrected state `state`.
std::vector<uint8_t> WindowFrom(uint32_t state, size_t length) {
  std::vector<uint8_t> window(length);
  for (uint8_t& byte : window) byte = NextPadByte(state);
  return window;
}

// How many of the window's steps from `state` have a negative value.
int NegativeSteps(uint32_t state, size_t length) {
  int negative = 0;
  for (size_t k = 0; k < length; ++k) {
    NextPadByte(state);
    negative += state >> 31;
  }
  return negative;
}

std::vector<uint32_t> StatesOf(const WindowStates& found) {
  return {found.states.begin(), found.states.begin() + found.count};
}

// Every state found makes the window, in ascending order without repeats;
// the states themselves, for further checks.
std::vector<uint32_t> CheckedStates(const std::vector<uint8_t>& window) {
  const WindowStates found = RecoverWindowStates(window);
  EXPECT_LE(found.count, found.states.size());
  const std::vector<uint32_t> states = StatesOf(found);
  EXPECT_TRUE(std::adjacent_find(states.begin(), states.end(),
                                 std::greater_equal<>()) == states.end());
  for (uint32_t state : states) {
    EXPECT_LT(state, kPadModulus);
    EXPECT_EQ(WindowFrom(state, window.size()), window) << "from " << state;
  }
  return states;
}

bool Contains(const std::vector<uint32_t>& states, uint32_t state) {
  return std::find(states.begin(), states.end(), state) != states.end();
}

struct EdgeCase {
  const char* what;
  uint32_t state;
  size_t length;
  int negative_steps;  // among the window's steps, checked against the step
};

// Found by walking the whole cycle: no 6-byte window holds six negative
// steps, and no 12-byte window more than six.
const EdgeCase kEdgeCases[] = {
    {"zero state, all-zero window", 0, 6, 0},
    {"zero state, longer window", 0, 16, 0},
    {"state 1", 1, 6, 0},
    {"state 2", 2, 12, 0},
    {"largest step value first", 127772, 6, 0},
    {"q, first two steps negative", 127773, 6, 2},
    {"below 16807 q", 2147480810u, 12, 0},
    {"16807 q, smallest step value", 2147480811u, 6, 1},
    {"m - 3", 2147483644u, 6, 1},
    {"m - 2", 2147483645u, 12, 1},
    {"m - 1", 2147483646u, 6, 1},
    {"one negative step", 555071505, 6, 1},
    {"two negative steps", 516155357, 6, 2},
    {"three negative steps", 1911995249, 6, 3},
    {"four negative steps", 1084113592, 6, 4},
    {"five negative steps", 1280769552, 6, 5},
    {"five negative steps from the first", 1665266583, 6, 5},
    {"five negative steps, two apart", 288894876, 6, 5},
    {"five negative steps, two past the sixth", 615984916, 12, 5},
    {"six negative steps", 713125910, 12, 6},
    {"six negative steps, from the first", 1866126002, 12, 6},
};

TEST(WindowRecoveryTest, RecoversEdgeStates) {
  for (const EdgeCase& c : kEdgeCases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(NegativeSteps(c.state, c.length), c.negative_steps);
    const auto window = WindowFrom(c.state, c.length);
    const auto states = CheckedStates(window);
    EXPECT_TRUE(Contains(states, c.state));
    if (c.length >= 12) {
      EXPECT_EQ(RecoverWindowState(window), c.state);
    }
  }
}

TEST(WindowRecoveryTest, RecoversPadWindowsAtFarOffsets) {
  std::mt19937_64 random(24);
  for (int i = 0; i < 20000; ++i) {
    const uint32_t origin =
        static_cast<uint32_t>(random() % (kPadModulus - 1)) + 1;
    const uint64_t offset = random() >> 24;  // below 2^40
    const size_t length = 6 + random() % 11;
    const uint32_t state = StateAtOffset(origin, offset);
    const auto window = WindowFrom(state, length);
    const auto states = CheckedStates(window);
    ASSERT_TRUE(Contains(states, state))
        << "origin " << origin << " at " << offset << ", " << length
        << " bytes";
    // Every state's 12 bytes are its own (bench/exhaustive_recovery).
    if (length >= 12) {
      EXPECT_EQ(states.size(), 1u);
    }
  }
}

TEST(WindowRecoveryTest, FindsTheStateBehindEachPlaceOfAPad) {
  for (uint32_t seed : kEdgeSeeds) {
    const auto pad = Pad(seed, 4096);
    for (size_t at = 0; at + 12 <= pad.size(); at += 97) {
      const std::vector<uint8_t> window(pad.begin() + at,
                                        pad.begin() + at + 12);
      EXPECT_EQ(RecoverWindowState(window), StateAtOffset(PadOrigin(seed), at))
          << "seed " << seed << " at " << at;
    }
  }
}

TEST(WindowRecoveryTest, RejectsAPadWindowWithAnyByteChanged) {
  // The first six bytes alone point at the pad's state; a change after them
  // is caught only by checking the rest.
  std::mt19937_64 random(25);
  for (int i = 0; i < 2000; ++i) {
    const uint32_t state =
        static_cast<uint32_t>(random() % (kPadModulus - 1)) + 1;
    const size_t length = 6 + random() % 11;
    auto window = WindowFrom(state, length);
    const size_t changed = random() % length;
    window[changed] =
        static_cast<uint8_t>(window[changed] + 1 + random() % 255);
    EXPECT_FALSE(Contains(CheckedStates(window), state))
        << state << ", byte " << changed << " of " << length;
  }
}

TEST(WindowRecoveryTest, RandomBytesGiveNoWrongState) {
  std::mt19937_64 random(26);
  size_t states_found = 0;
  for (int i = 0; i < 200000; ++i) {
    std::vector<uint8_t> window(6 + random() % 11);
    // Half without the byte 255, which no step makes.
    const uint32_t bound = i % 2 ? 255 : 256;
    for (uint8_t& byte : window) byte = static_cast<uint8_t>(random() % bound);
    states_found += CheckedStates(window).size();
  }
  // About 2^31 / 255^6 = 0.0000076 states fit a 6-byte window, far fewer a
  // longer one: some 0.14 expected here.
  EXPECT_LE(states_found, 3u);
}

TEST(WindowRecoveryTest, AgreesWithTheSearchOverEveryOrigin) {
  // The search costs some 300 microseconds a window.
  constexpr size_t kNoLimit = std::numeric_limits<size_t>::max();
  struct Window {
    std::vector<uint8_t> bytes;
    uint64_t offset;
  };
  std::vector<Window> windows;
  for (const EdgeCase& c : kEdgeCases) {
    windows.push_back({WindowFrom(c.state, c.length), 0});
  }
  std::mt19937_64 random(27);
  for (int i = 0; i < 200; ++i) {
    const uint32_t origin =
        static_cast<uint32_t>(random() % (kPadModulus - 1)) + 1;
    const uint64_t offset = random() >> 24;
    const size_t length = 6 + random() % 11;
    auto bytes = WindowFrom(StateAtOffset(origin, offset), length);
    // A fifth with one byte changed, which most often fits nothing.
    if (i % 5 == 0) {
      bytes[random() % length] ^= static_cast<uint8_t>(1 + random() % 254);
    }
    windows.push_back({bytes, offset});
  }
  for (int i = 0; i < 20; ++i) {
    std::vector<uint8_t> bytes(6 + random() % 3);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random() % 255);
    windows.push_back({bytes, random() >> 24});
  }
  size_t windows_with_states = 0;
  for (const Window& window : windows) {
    std::vector<uint32_t> origins;
    for (uint32_t state : CheckedStates(window.bytes)) {
      origins.push_back(OriginFromStateAfter(
          PadMultiplyMod(state, kPadMultiplier), window.offset));
    }
    std::sort(origins.begin(), origins.end());
    EXPECT_EQ(origins, RecoverOrigins(window.bytes, window.offset, kNoLimit))
        << window.bytes.size() << " bytes at " << window.offset;
    windows_with_states += !origins.empty();
  }
  // The pad windows left whole, and the edge cases, all have their state.
  EXPECT_GE(windows_with_states, 160u + std::size(kEdgeCases));
}

TEST(WindowRecoveryTest, RefusesWindowsShorterThanSixBytes) {
  for (size_t length = 0; length < kMinRecoveryWindow; ++length) {
    const auto window = WindowFrom(12345, length);
    EXPECT_THROW(RecoverWindowStates(window), std::invalid_argument) << length;
  }
}

}  // namespace
}  // namespace mkpad
