#include "check/raw_fill_layout.h"

#include <algorithm>
#include <functional>
#include <map>

#include "fill/fill_plan.h"

namespace mkpad {
namespace {

// kFillSeedStep^-1 modulo kFillSeedRange, by Euclid's algorithm.
constexpr uint64_t InverseOfSeedStep() {
  int64_t r0 = kFillSeedRange, r1 = kFillSeedStep, t0 = 0, t1 = 1;
  while (r1 != 0) {
    const int64_t q = r0 / r1;
    const int64_t r2 = r0 - q * r1, t2 = t0 - q * t1;
    r0 = r1, r1 = r2, t0 = t1, t1 = t2;
  }
  return static_cast<uint64_t>(t0 < 0 ? t0 + kFillSeedRange : t0);
}
constexpr uint64_t kSeedStepInverse = InverseOfSeedStep();
static_assert(kSeedStepInverse * kFillSeedStep % kFillSeedRange == 1);

// How many pads on from `from_seed` the fill reaches `to_seed`, modulo
// kFillSeedRange.
uint64_t PadsOn(uint32_t from_seed, uint32_t to_seed) {
  const uint64_t seeds_on =
      (uint64_t{to_seed} + kFillSeedRange - from_seed) % kFillSeedRange;
  return seeds_on * kSeedStepInverse % kFillSeedRange;
}

uint64_t RoundUp(uint64_t value, uint64_t unit) {
  return (value + unit - 1) / unit * unit;
}

// The value most often among `values`; of those as often, the one that
// `prefer` puts first. Nothing for no values.
template <typename Prefer>
std::optional<uint64_t> MostCommon(std::span<const uint64_t> values,
                                   Prefer prefer) {
  std::map<uint64_t, uint64_t> counts;
  for (const uint64_t value : values) ++counts[value];
  std::optional<uint64_t> best;
  uint64_t best_count = 0;
  for (const auto& [value, count] : counts) {
    if (count > best_count || (count == best_count && prefer(value, *best))) {
      best = value;
      best_count = count;
    }
  }
  return best;
}

// The starts whose pads lie within `most_apart` pads of each other, the
// most of them, each numbered from the lowest.
std::vector<FillPadStart> OneFill(std::span<const PadStart> starts,
                                  uint64_t most_apart) {
  if (starts.empty()) return {};
  // Each start's pad number from the first start's, modulo the range: the
  // fill's are a short arc of that circle.
  std::vector<uint64_t> on;
  on.reserve(starts.size());
  for (const PadStart& start : starts) {
    on.push_back(PadsOn(starts.front().seed, start.seed));
  }
  std::vector<uint64_t> sorted = on;
  std::sort(sorted.begin(), sorted.end());
  const size_t count = sorted.size();
  size_t best_first = 0, best_count = 0;
  for (size_t first = 0, last = 0; first < count; ++first) {
    // The arc from sorted[first] forwards, round the circle's end too.
    const auto ahead = [&](size_t i) {
      return (sorted[i % count] + kFillSeedRange - sorted[first]) %
             kFillSeedRange;
    };
    last = std::max(last, first);
    while (last + 1 < first + count && ahead(last + 1) <= most_apart) ++last;
    if (last - first + 1 > best_count) {
      best_count = last - first + 1;
      best_first = first;
    }
  }
  const uint64_t lowest = sorted[best_first];
  std::vector<FillPadStart> fill;
  for (size_t i = 0; i < starts.size(); ++i) {
    const uint64_t number = (on[i] + kFillSeedRange - lowest) % kFillSeedRange;
    if (number <= most_apart) fill.push_back({starts[i], number});
  }
  return fill;
}

// The pad's size as most of the fill's pads hold it, the longest of those
// as often.
uint64_t CommonPadSize(std::span<const FillPadStart> fill) {
  std::vector<uint64_t> lengths;
  for (const FillPadStart& pad : fill) lengths.push_back(pad.start.length);
  return MostCommon(lengths, std::greater<>()).value_or(0);
}

// How far apart pads next in number lie where they lie next to each other
// (in offset order), as most such pairs say; nothing without such a pair.
std::optional<uint64_t> CommonPitch(std::span<const FillPadStart> fill) {
  std::vector<uint64_t> gaps;
  for (size_t i = 1; i < fill.size(); ++i) {
    if (fill[i].number == fill[i - 1].number + 1) {
      gaps.push_back(fill[i].start.offset - fill[i - 1].start.offset);
    }
  }
  return MostCommon(gaps, std::less<>());
}

// Where the source wraps around: how far on the same pad is found again,
// as most such pairs say, kept only when nearly every pair is that far
// apart or a multiple of it. (A pad written past the wrap is found again
// wherever its place comes round again; with no pad found twice, none
// written past it is left to find. The places of pads next in number say
// less: the file system's own clusters, a folder's among them, come in
// between.)
std::optional<uint64_t> WrapOf(std::span<const FillPadStart> fill) {
  std::vector<uint64_t> repeats;
  std::map<uint64_t, uint64_t> last_offset;
  for (const FillPadStart& pad : fill) {
    const auto [at, fresh] = last_offset.emplace(pad.number, pad.start.offset);
    if (!fresh) {
      repeats.push_back(pad.start.offset - at->second);
      at->second = pad.start.offset;
    }
  }
  const std::optional<uint64_t> wrap = MostCommon(repeats, std::less<>());
  if (!wrap) return std::nullopt;
  const auto fitting = static_cast<uint64_t>(
      std::count_if(repeats.begin(), repeats.end(),
                    [&](uint64_t apart) { return apart % *wrap == 0; }));
  if (fitting * 4 < repeats.size() * 3) return std::nullopt;
  return wrap;
}

// Where the pad from `start` ends, as far as its bytes go on, leaving out
// the few bytes after it that match the pad by chance (each with a chance
// of 1 in 255): a pad ends at its size, or where it is broken off short of
// it, at a sector's edge, as a drive ends.
uint64_t EndOf(const PadStart& start, uint64_t pad_size) {
  if (start.length >= pad_size) return start.offset + pad_size;
  const uint64_t end = start.offset + start.length;
  return end / kPadStartAlignment * kPadStartAlignment;
}

}  // namespace

int64_t FillPadDistance(uint32_t from_seed, uint32_t to_seed) {
  const uint64_t on = PadsOn(from_seed, to_seed);
  return on <= kFillSeedRange / 2
             ? static_cast<int64_t>(on)
             : static_cast<int64_t>(on) - int64_t{kFillSeedRange};
}

RawFillLayout FindFillLayout(std::span<const PadStart> starts,
                             uint64_t source_size,
                             std::optional<uint64_t> pad_size) {
  RawFillLayout layout;
  layout.source_size = source_size;
  // First as many pads apart as the smallest pads could be, then as many as
  // the pads found could be.
  const uint64_t loosest =
      pad_size ? RoundUp(*pad_size, kPadStartAlignment) : kSmallestFillPadSize;
  std::vector<FillPadStart> fill = OneFill(starts, source_size / loosest + 1);
  if (fill.empty()) return layout;
  uint64_t size = pad_size.value_or(CommonPadSize(fill));
  uint64_t pitch = CommonPitch(fill).value_or(
      RoundUp(std::max<uint64_t>(size, 1), kPadStartAlignment));
  fill = OneFill(starts, source_size / pitch + 1);
  if (!pad_size) size = CommonPadSize(fill);
  pitch = CommonPitch(fill).value_or(pitch);

  layout.other_starts = starts.size() - fill.size();
  layout.pad_size = size;
  layout.pad_pitch = pitch;
  std::map<uint64_t, uint32_t> seeds;
  for (const FillPadStart& pad : fill) {
    seeds.emplace(pad.number, pad.start.seed);
    layout.fill_end = std::max(layout.fill_end, EndOf(pad.start, size));
  }
  layout.pads_found = seeds.size();
  layout.lowest_seed = seeds.begin()->second;
  layout.highest_number = seeds.rbegin()->first;
  layout.highest_seed = seeds.rbegin()->second;
  layout.wraps_at = WrapOf(fill);
  layout.starts = std::move(fill);
  return layout;
}

}  // namespace mkpad
