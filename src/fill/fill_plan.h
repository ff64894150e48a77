// How a fill names its pads and chooses their seeds: pure rules, the same
// for the run that starts a fill, the runs that resume it and a check that
// reads it back.
#ifndef MKPAD_FILL_FILL_PLAN_H_
#define MKPAD_FILL_FILL_PLAN_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mkpad {

inline constexpr uint64_t kDefaultFillPadSize = uint64_t{1} << 30;
inline constexpr uint64_t kLargestFillPadSize = 2147483647;
// Below this a pad is too short to be told apart from another by its first
// bytes with any margin, and a drive would take millions of them.
inline constexpr uint64_t kSmallestFillPadSize = 4096;

// The record of the fill, in the filled folder beside the pads.
inline constexpr char kFillRecordName[] = "padfill.lst";

// Pad N's seed is the first pad's moved on N - 1 times by this step, modulo
// kFillSeedRange, within 1 to kFillSeedRange: a step prime to the range, so
// that the first 2147483646 pads' seeds all differ, and each seed's pad is
// its own (seeds in that range never name the same bytes).
inline constexpr uint32_t kFillSeedStep = 0x61C88647;
inline constexpr uint32_t kFillSeedRange = 2147483646;

// The first pad's seed, from the tick count at the start of a fill.
uint32_t FirstFillSeed(uint32_t tick_count);
// The seed of pad `number` (1 for the first).
uint32_t FillPadSeed(uint32_t first_seed, uint64_t number);
// The first pad's seed of the fill whose pad `number` has `pad_seed`
// (1 to kFillSeedRange): FillPadSeed undone.
uint32_t FirstFillSeedOf(uint32_t pad_seed, uint64_t number);

// "0x0000ABCD".
std::string SeedText(uint32_t seed);

// Digits in a pad's name: enough for every pad a volume of `volume_bytes`
// can take, and at least 4, so that the names sort in the order written.
int PadNameDigits(uint64_t volume_bytes, uint64_t pad_size);
// The largest pad number `digits` can name.
uint64_t LargestPadNumber(int digits);
// "0001.pad" for pad 1 with 4 digits.
std::string PadFileName(uint64_t number, int digits);
// The number a name of `digits` digits names, or nothing when it is not one.
std::optional<uint64_t> PadNumberOf(std::string_view name, int digits);
// Whether `name` looks like any fill's pad: 4 or more digits, then ".pad".
bool LooksLikePadName(std::string_view name);

}  // namespace mkpad

#endif  // MKPAD_FILL_FILL_PLAN_H_
