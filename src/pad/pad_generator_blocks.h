// The block loop shared by the vector paths.
//
// Each 32-bit lane of a vector makes 8 consecutive bytes of a block; the
// lanes of kGroups vectors together cover the whole block, so a block is
// stored with plain contiguous stores. Within the 8 bytes a lane carries the
// corrected state from step to step; between blocks it jumps ahead over the
// bytes the other lanes made, by one multiplication modulo 2^31 - 1. Several
// vectors run side by side because one vector's steps form a single
// dependent chain.
//
// V supplies the instructions (see the instruction-set files):
//   Reg, kLanes                  vector type, number of 32-bit lanes
//   Set1(v), Zero(), Load(p)     make a vector
//   FirstLane(r)                 lane 0 of r
//   Step(x)                      one step in every lane: returns the bytes
//                                (low 8 bits of each lane), updates x
//   Place<k>(acc, bytes)         puts step k's bytes (k in 0..3) at byte k of
//                                each lane of acc; steps 0..3 are placed in
//                                order, each into what the one before
//                                returned (step 0 into zeros), so step 0 may
//                                leave bytes 1..3 of a lane to the others
//   Jump(x, multiplier)          x * multiplier mod 2^31 - 1 in every lane,
//                                multiplier the same in every lane
//   Store(out, steps_0_3, steps_4_7)
//                                stores the 8 * kLanes bytes; lane i's bytes
//                                land at slot BlockSlot(i) (unpacking works
//                                inside 128-bit halves)
//   Difference(in, steps_0_3, steps_4_7)
//                                the bits in which the 8 * kLanes bytes at in
//                                differ from those Store would write
//   Or(a, b), AllZero(r)
//
// Every function here is a template over V, which each file defines in an
// unnamed namespace (or makes from a type of one), so each instantiation
// stays inside its own file.
#ifndef MKPAD_PAD_PAD_GENERATOR_BLOCKS_H_
#define MKPAD_PAD_PAD_GENERATOR_BLOCKS_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include "pad/pad_generator_math.h"

namespace mkpad {

// Where the 8 bytes of lane i land among the kLanes slots of a store: the
// 32-bit unpacks pair lanes 0,1 of each 128-bit half into the first store
// and lanes 2,3 into the second.
template <typename V>
constexpr size_t BlockSlot(size_t lane) {
  const size_t half = lane / 4;
  const size_t within = lane % 4;
  return within < 2 ? 2 * half + within
                    : V::kLanes / 2 + 2 * half + (within - 2);
}

template <typename V, int kStep>
[[gnu::always_inline]] inline void StepGroups(typename V::Reg* state,
                                              typename V::Reg* acc,
                                              int groups) {
  for (int g = 0; g < groups; ++g) {
    acc[g] = V::template Place<kStep>(acc[g], V::Step(state[g]));
  }
}

// Makes `size` bytes from state x, handing each group's two vectors of
// steps to sink.Block(offset, steps_0_3, steps_4_7) (V::Store's operands) and
// each byte after the last whole block to sink.Byte(offset, byte).
template <typename V, int kGroups, typename Sink>
[[gnu::always_inline]] inline void MakePadBlocks(uint32_t x, size_t size,
                                                 Sink& sink) {
  using Reg = typename V::Reg;
  constexpr size_t kLaneBytes = 8;
  constexpr size_t kLanes = V::kLanes;
  constexpr size_t kGroupBytes = kLanes * kLaneBytes;
  constexpr size_t kBlock = kGroups * kGroupBytes;

  // kStartJumps[k] takes a state to the one 8 * k bytes on: each lane's
  // start is one multiplication from x, not a chain from the lane before.
  static constexpr auto kStartJumps = [] {
    std::array<uint32_t, kGroups * kLanes> jumps{1};
    for (size_t k = 1; k < jumps.size(); ++k) {
      jumps[k] = PadMultiplyMod(jumps[k - 1], PadJumpMultiplier(kLaneBytes));
    }
    return jumps;
  }();

  // The same, in the order of each group's lanes: a group's starts are one
  // vector multiplication from x, not one scalar one per lane (a short
  // block, a run's next bytes, would spend near half its time on those).
  static constexpr auto kStartLanes = [] {
    std::array<std::array<uint32_t, kLanes>, kGroups> lanes{};
    for (size_t g = 0; g < kGroups; ++g) {
      for (size_t i = 0; i < kLanes; ++i) {
        lanes[g][i] = kStartJumps[g * kLanes + BlockSlot<V>(i)];
      }
    }
    return lanes;
  }();

  size_t done = 0;
  if (size >= kBlock) {
    Reg state[kGroups];
    // Jump takes one multiplier for every lane: here, x.
    const Reg start = V::Set1(x);
    for (int g = 0; g < kGroups; ++g) {
      state[g] = V::Jump(V::Load(kStartLanes[g].data()), start);
    }
    // After its 8 steps a lane skips the bytes of every other lane.
    const Reg block_jump =
        V::Set1(PadJumpMultiplier((kGroups * kLanes - 1) * kLaneBytes));

    const size_t blocks = size / kBlock;
    for (size_t b = 0; b < blocks; ++b) {
      Reg low[kGroups];
      Reg high[kGroups];
      for (int g = 0; g < kGroups; ++g) {
        low[g] = V::Zero();
        high[g] = V::Zero();
      }
      StepGroups<V, 0>(state, low, kGroups);
      StepGroups<V, 1>(state, low, kGroups);
      StepGroups<V, 2>(state, low, kGroups);
      StepGroups<V, 3>(state, low, kGroups);
      StepGroups<V, 0>(state, high, kGroups);
      StepGroups<V, 1>(state, high, kGroups);
      StepGroups<V, 2>(state, high, kGroups);
      StepGroups<V, 3>(state, high, kGroups);
      for (int g = 0; g < kGroups; ++g) {
        sink.Block(b * kBlock + g * kGroupBytes, low[g], high[g]);
        state[g] = V::Jump(state[g], block_jump);
      }
    }
    // Lane 0 of the first group has arrived at the first byte left over.
    x = V::FirstLane(state[0]);
    done = blocks * kBlock;
  }
  if constexpr (kGroups > 1) {
    // What is left takes blocks of one group, not a byte at a time: short
    // spans (a run's next bytes, a window) are most of what some callers ask.
    if (size - done >= kGroupBytes) {
      struct Rest {
        Sink& sink;
        size_t base;
        void Block(size_t at, Reg low, Reg high) {
          sink.Block(base + at, low, high);
        }
        void Byte(size_t at, uint8_t byte) { sink.Byte(base + at, byte); }
      } rest{sink, done};
      MakePadBlocks<V, 1>(x, size - done, rest);
      return;
    }
  }
  for (; done < size; ++done) {
    const uint32_t t = PadUncorrectedValue(x);
    x = PadCorrectedValue(t);
    sink.Byte(done, static_cast<uint8_t>(t % 255u));
  }
}

template <typename V, int kGroups>
void FillPadBlocks(uint32_t x, uint8_t* out, size_t size) {
  struct Store {
    uint8_t* out;
    void Block(size_t at, typename V::Reg low, typename V::Reg high) {
      V::Store(out + at, low, high);
    }
    void Byte(size_t at, uint8_t byte) { out[at] = byte; }
  } sink{out};
  MakePadBlocks<V, kGroups>(x, size, sink);
}

// Compares as the bytes are made, without storing them: V::Difference gives
// the bits in which the bytes at a place differ from those Store would write
// there, and V::AllZero tells whether any did.
template <typename V, int kGroups>
bool MatchPadBlocks(uint32_t x, const uint8_t* in, size_t size) {
  struct Compare {
    const uint8_t* in;
    typename V::Reg differ = V::Zero();
    unsigned byte_differ = 0;
    void Block(size_t at, typename V::Reg low, typename V::Reg high) {
      differ = V::Or(differ, V::Difference(in + at, low, high));
    }
    void Byte(size_t at, uint8_t byte) { byte_differ |= in[at] ^ byte; }
  } sink{in};
  MakePadBlocks<V, kGroups>(x, size, sink);
  return sink.byte_differ == 0 && V::AllZero(sink.differ);
}

}  // namespace mkpad

#endif  // MKPAD_PAD_PAD_GENERATOR_BLOCKS_H_
