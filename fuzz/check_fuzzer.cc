// Structured fuzzer for padcheck's check: the input names a seed, a size and
// damage done to that seed's pad; the damaged pad is checked as a file and
// as a stream, and the verdicts are held to what padcheck promises, knowing
// where every byte came from. The file's walk is made again in two halves,
// which must map as one walk, and bounded by the quick pass that rules pads
// out, which must bound what the walk counts.
//
// Input: seed (4 bytes, little-endian), size class (1), size (2), then
// records of 12 bytes: kind (1), offset (4), length (3), parameter (4). The
// kind's low 3 bits: zeros, 0xFF bytes, the pad's own bytes from offset
// PARAMETER, seed PARAMETER's bytes, bit flips, random bytes, an insertion,
// a deletion; its top bit picks a variant.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "check/damage_map.h"
#include "check/explain_bound.h"
#include "check/pad_check.h"
#include "check/pad_origin.h"
#include "check/stream_spool.h"
#include "check/walk_halves.h"
#include "check_oracle.h"
#include "pad/pad_generator.h"

namespace {

using mkpad::DamageKind;
using mkpad::DamageRange;
using mkpad::PadReport;
using mkpad::PadStatus;
using mkpad::fuzz::Bytes;

constexpr size_t kRecordBytes = 12;
constexpr size_t kMaxRecords = 16;
// Most pads are a few KiB, so that runs are many; a few reach this.
constexpr size_t kSmallSize = 4096;
constexpr size_t kMaxSize = size_t{1} << 20;
constexpr size_t kMaxInserted = 4096;
// Streams longer than this are checked as they come, against the pad their
// window names, and spooled to be judged whole; with a spool of one block,
// most are judged from their window.
constexpr size_t kStreamWindow = 4096;

constexpr uint32_t kNoSource = UINT32_MAX;

// Where a byte of the damaged pad came from: the pad of `origin` at
// `offset`, or nowhere (kNoSource) for fills, flips and random bytes.
struct Source {
  uint32_t origin = kNoSource;
  uint64_t offset = 0;
};

class Reader {
 public:
  explicit Reader(std::span<const uint8_t> data) : data_(data) {}
  size_t left() const { return data_.size() - at_; }
  uint64_t Take(size_t count) {  // little-endian; zeros past the end
    uint64_t value = 0;
    for (size_t i = 0; i < count; ++i, ++at_) {
      if (at_ < data_.size()) value |= uint64_t{data_[at_]} << (8 * i);
    }
    return value;
  }

 private:
  std::span<const uint8_t> data_;
  size_t at_ = 0;
};

uint64_t SplitMix(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15u);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

// The damaged pad, each byte with its source.
class DamagedPad {
 public:
  DamagedPad(uint32_t seed, size_t size) : origin_(mkpad::PadOrigin(seed)) {
    bytes_.resize(size);
    uint32_t state = seed;  // the pad as mkpad writes it, from the seed
    for (size_t i = 0; i < size; ++i) {
      bytes_[i] = mkpad::NextPadByte(state);
      sources_.push_back({origin_, i});
    }
  }

  uint32_t origin() const { return origin_; }
  const Bytes& bytes() const { return bytes_; }
  const std::vector<Source>& sources() const { return sources_; }

  void Apply(uint8_t kind, uint64_t raw_offset, uint64_t raw_length,
             uint32_t parameter) {
    const size_t size = bytes_.size();
    const auto at = static_cast<size_t>(raw_offset % (size + 1));
    const auto length = static_cast<size_t>(raw_length % (size - at + 1));
    const bool variant = (kind & 0x80) != 0;
    switch (kind % 8) {
      case 0:
        Fill(at, length, 0x00);
        break;
      case 1:
        Fill(at, length, 0xFF);
        break;
      case 2:  // the pad's own bytes, from within it or just past its end
        CopyPad(at, length, origin_, parameter % (2 * size + 1));
        break;
      case 3:  // another pad's: from its start, or from the same offset
        CopyPad(at, length, mkpad::PadOrigin(parameter), variant ? at : 0);
        break;
      case 4:
        Flip(at, length, parameter);
        break;
      case 5:
        Randomize(at, length, parameter);
        break;
      case 6:
        Insert(at, static_cast<size_t>(raw_length), parameter, variant);
        break;
      case 7:
        bytes_.erase(bytes_.begin() + static_cast<ptrdiff_t>(at),
                     bytes_.begin() + static_cast<ptrdiff_t>(at + length));
        sources_.erase(sources_.begin() + static_cast<ptrdiff_t>(at),
                       sources_.begin() + static_cast<ptrdiff_t>(at + length));
        break;
    }
  }

 private:
  void Fill(size_t at, size_t length, uint8_t value) {
    for (size_t i = at; i < at + length; ++i) {
      bytes_[i] = value;
      sources_[i] = {};
    }
  }

  void CopyPad(size_t at, size_t length, uint32_t origin, uint64_t from) {
    const Bytes pad = mkpad::fuzz::PadBytes(origin, from, length);
    for (size_t i = 0; i < length; ++i) {
      bytes_[at + i] = pad[i];
      sources_[at + i] = {origin, from + i};
    }
  }

  // One or two bits of every STRIDE-th byte.
  void Flip(size_t at, size_t length, uint32_t parameter) {
    const unsigned bit = parameter & 7;
    const size_t stride = 1 + ((parameter >> 3) & 7);
    const bool two = (parameter & 0x40) != 0;
    for (size_t i = at; i < at + length; i += stride) {
      bytes_[i] ^= static_cast<uint8_t>(1u << bit);
      if (two) bytes_[i] ^= static_cast<uint8_t>(1u << ((bit + 3) & 7));
      sources_[i] = {};
    }
  }

  void Randomize(size_t at, size_t length, uint64_t state) {
    for (size_t i = at; i < at + length; ++i) {
      bytes_[i] = static_cast<uint8_t>(SplitMix(state));
      sources_[i] = {};
    }
  }

  // Random bytes, or (variant) the pad's own bytes from an offset in it.
  void Insert(size_t at, size_t raw_length, uint32_t parameter, bool own) {
    const size_t length =
        std::min(raw_length % (kMaxInserted + 1),
                 kMaxSize - std::min(kMaxSize, bytes_.size()));
    Bytes inserted(length);
    std::vector<Source> sources(length);
    if (own) {
      const uint64_t from = parameter % (bytes_.size() + 1);
      inserted = mkpad::fuzz::PadBytes(origin_, from, length);
      for (size_t i = 0; i < length; ++i) sources[i] = {origin_, from + i};
    } else {
      uint64_t state = parameter;
      for (uint8_t& byte : inserted)
        byte = static_cast<uint8_t>(SplitMix(state));
    }
    const auto where = static_cast<ptrdiff_t>(at);
    bytes_.insert(bytes_.begin() + where, inserted.begin(), inserted.end());
    sources_.insert(sources_.begin() + where, sources.begin(), sources.end());
  }

  uint32_t origin_;
  Bytes bytes_;
  std::vector<Source> sources_;
};

// Every run of kRunBytes or more from a pad (other than the zero pad, whose
// bytes are zero fills) is found: each of its differing bytes lies in a
// shifted or foreign range. Zero bytes at a run's ends may go to a
// neighbouring zeros range instead.
void CheckRunsFound(const PadReport& report, const DamagedPad& damaged,
                    bool stream) {
  const Bytes& input = damaged.bytes();
  const std::vector<Source>& sources = damaged.sources();
  const std::vector<DamageRange> ranges = mkpad::fuzz::RangesOf(report);
  const Bytes pad = mkpad::fuzz::PadBytes(report.origin, 0, input.size());
  size_t next_range = 0;
  for (size_t start = 0; start < input.size();) {
    size_t end = start + 1;
    while (end < input.size() && sources[start].origin != kNoSource &&
           sources[end].origin == sources[start].origin &&
           sources[end].offset == sources[end - 1].offset + 1) {
      ++end;
    }
    if (sources[start].origin == kNoSource || sources[start].origin == 0 ||
        end - start < mkpad::kRunBytes) {
      start = end;
      continue;
    }
    size_t first = start;
    size_t last = end;
    while (first < last && input[first] == 0) ++first;
    while (last > first && input[last - 1] == 0) --last;
    for (size_t i = first; i < last; ++i) {
      if (input[i] == pad[i]) continue;
      while (next_range < ranges.size() &&
             ranges[next_range].offset + ranges[next_range].length <= i) {
        ++next_range;
      }
      const bool found = next_range < ranges.size() &&
                         ranges[next_range].offset <= i &&
                         (ranges[next_range].kind == DamageKind::kShifted ||
                          ranges[next_range].kind == DamageKind::kForeign);
      if (!found) {
        const std::string what =
            "a run of " + std::to_string(end - start) + " bytes at offset " +
            std::to_string(start) + " is not found: its byte at offset " +
            std::to_string(i) + " is not in a shifted or foreign range";
        mkpad::fuzz::Fail(what.c_str(), input, stream ? nullptr : &report,
                          stream ? &report : nullptr);
      }
    }
    start = end;
  }
}

// What the true seed's share of the bytes says of the verdict: a pad that
// holds most of the bytes explains the file, and one whose bytes begin it
// with a run is the one named. A stream judged from its window (its rest
// not kept) is held to what the window shows.
void CheckTrueSeed(const PadReport& report, const DamagedPad& damaged,
                   bool stream) {
  const uint32_t origin = damaged.origin();
  const Bytes& input = damaged.bytes();
  if (origin == 0 || input.empty()) return;
  const bool fits =
      !stream || input.size() <= kStreamWindow ||
      (!report.pad_chosen_from && report.status != PadStatus::kUnidentified);
  const size_t judged = fits ? input.size() : kStreamWindow;
  const Bytes pad = mkpad::fuzz::PadBytes(origin, 0, input.size());
  uint64_t matching = 0;
  for (size_t i = 0; i < judged; ++i) matching += input[i] == pad[i];
  const bool majority = 2 * matching > judged;
  const bool names_pad = report.status == PadStatus::kIntact ||
                         report.status == PadStatus::kDamaged;
  const auto failed = [&](const char* what) {
    mkpad::fuzz::Fail(what, input, stream ? nullptr : &report,
                      stream ? &report : nullptr);
  };
  const bool all_zero =
      std::all_of(input.begin(), input.end(), [](uint8_t b) { return b == 0; });
  if (fits && judged >= mkpad::kIdentifyingBytes && majority && !names_pad) {
    failed("the seed holds most bytes, yet names no pad");
  }
  if (judged < mkpad::kIdentifyingBytes && matching == judged && !all_zero &&
      report.status != PadStatus::kTooShort) {
    failed("a pad's first bytes are not too short to identify");
  }
  const bool starts_with_run =
      input.size() >= mkpad::kRunBytes &&
      std::equal(pad.begin(), pad.begin() + mkpad::kRunBytes, input.begin());
  if (starts_with_run && majority && names_pad && report.origin != origin) {
    failed("the seed that begins the file with a run is not named");
  }
}

// A walk in two halves (forced however short the file) maps as one walk.
void CheckTwoHalves(const PadReport& report, const Bytes& input) {
  if (report.status != PadStatus::kIntact &&
      report.status != PadStatus::kDamaged) {
    return;
  }
  constexpr uint64_t kUnknown = mkpad::StreamByteSource::kUnknownSize;
  mkpad::MemoryByteSource source(input);
  mkpad::DamageMap one;
  mkpad::DamageMap two;
  if (!mkpad::MapDamage(source, report.origin, kUnknown, true, one, {},
                        kUnknown)
           .ok() ||
      !mkpad::MapDamage(source, report.origin, kUnknown, true, two, {}, 1)
           .ok()) {
    mkpad::fuzz::Fail("a walk of bytes in memory failed", input, &report,
                      nullptr);
  }
  if (two.differing != one.differing ||
      two.first_difference != one.first_difference ||
      two.bytes_of_kind != one.bytes_of_kind ||
      two.explained_in_runs != one.explained_in_runs ||
      two.repeats_leading_run != one.repeats_leading_run ||
      !(two.ranges == one.ranges)) {
    mkpad::fuzz::Fail("the walk in two halves maps otherwise than one walk",
                      input, &report, nullptr);
  }
}

// The quick pass that rules pads out bounds what a walk counts, for the true
// seed's pad and the one named, also from runs it kept for the other.
void CheckBounds(const PadReport& report, const DamagedPad& damaged) {
  const Bytes& input = damaged.bytes();
  constexpr uint64_t kUnknown = mkpad::StreamByteSource::kUnknownSize;
  mkpad::MemoryByteSource source(input);
  mkpad::KeptRuns kept;
  const uint32_t origins[] = {damaged.origin(), report.origin};
  for (const uint32_t origin : origins) {
    if (origin == 0) continue;
    mkpad::DamageMap map;
    mkpad::ExplainBound bound;
    mkpad::ExplainBound with_kept;
    if (!mkpad::MapDamage(source, origin, kUnknown, false, map).ok() ||
        !mkpad::BoundExplained(source, origin, kUnknown, 0, bound).ok() ||
        (kept.complete &&
         !mkpad::BoundWithKeptRuns(source, kept, origin, kUnknown, with_kept)
              .ok())) {
      mkpad::fuzz::Fail("a pass over bytes in memory failed", input, &report,
                        nullptr);
    }
    if (bound.differing != map.differing ||
        bound.in_runs < map.explained_in_runs) {
      mkpad::fuzz::Fail("the quick pass bounds less than the walk counts",
                        input, &report, nullptr);
    }
    if (kept.complete && (with_kept.differing != map.differing ||
                          with_kept.in_runs < map.explained_in_runs)) {
      mkpad::fuzz::Fail("runs kept for another pad bound less than the walk",
                        input, &report, nullptr);
    }
    mkpad::ExplainBound rest;
    if (!mkpad::BoundExplained(source, origin, kUnknown, input.size() / 3, rest,
                               &kept)
             .ok()) {
      mkpad::fuzz::Fail("a pass over bytes in memory failed", input, &report,
                        nullptr);
    }
  }
}

void CheckReport(const PadReport& report, const DamagedPad& damaged,
                 bool stream) {
  mkpad::fuzz::CheckVerdict(report, damaged.bytes(), stream, kStreamWindow);
  if (report.status == PadStatus::kIntact ||
      report.status == PadStatus::kDamaged) {
    CheckRunsFound(report, damaged, stream);
  }
  CheckTrueSeed(report, damaged, stream);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader reader({data, size});
  const auto seed = static_cast<uint32_t>(reader.Take(4));
  const auto size_class = static_cast<uint8_t>(reader.Take(1));
  const uint64_t size_value = reader.Take(2);
  const size_t pad_size =
      size_class < 0xF0
          ? static_cast<size_t>(size_value % (kSmallSize + 1))
          : static_cast<size_t>(((size_value << 4) | (size_class & 15)) %
                                (kMaxSize + 1));
  DamagedPad damaged(seed, pad_size);
  for (size_t i = 0; i < kMaxRecords && reader.left() >= kRecordBytes; ++i) {
    const auto kind = static_cast<uint8_t>(reader.Take(1));
    const uint64_t offset = reader.Take(4);
    const uint64_t length = reader.Take(3);
    const auto parameter = static_cast<uint32_t>(reader.Take(4));
    damaged.Apply(kind, offset, length, parameter);
  }

  const PadReport file = mkpad::fuzz::CheckAsFile(damaged.bytes());
  CheckReport(file, damaged, false);
  CheckTwoHalves(file, damaged.bytes());
  CheckBounds(file, damaged);
  const PadReport stream =
      mkpad::fuzz::CheckAsStream(damaged.bytes(), kStreamWindow);
  CheckReport(stream, damaged, true);
  mkpad::fuzz::CheckSameVerdict(file, stream, damaged.bytes());
  const PadReport unkept = mkpad::fuzz::CheckAsStream(
      damaged.bytes(), kStreamWindow, mkpad::StreamSpool::kBlock);
  CheckReport(unkept, damaged, true);
  mkpad::fuzz::CheckWindowVerdict(file, unkept, damaged.bytes());
  return 0;
}
