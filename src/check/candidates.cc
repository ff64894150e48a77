#include "check/candidates.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <span>

#include "check/damage_map.h"
#include "check/pad_origin.h"
#include "check/seed_recovery.h"
#include "check/window_recovery.h"
#include "pad/pad_generator.h"
#include "pad/pad_generator_math.h"

namespace mkpad {
namespace {

// Offsets this close share one read when the search gathers its bytes:
// farther apart, the bytes between would be read for nothing, and in a file
// of a few megabytes the probes would read most of it again.
constexpr uint64_t kGatherSpan = 64;
// Where the medium serves reads out of order slowly (a FUSE file system),
// each read of a few bytes costs a request of its own, which costs more
// than reading this many bytes on to the next offset: the probes of a
// 64 MiB file (some 7,000, 10 KB apart) read all of it in large reads in a
// third of the time their own reads took through exfat-fuse.
constexpr uint64_t kGatherGapInOrder = uint64_t{64} << 10;
// At most this much in one read, then.
constexpr uint64_t kGatherReadInOrder = uint64_t{1} << 20;

// The search draws its offsets from a fixed sequence, so that a file always
// gets the same verdict.
constexpr uint64_t kSearchSeed = 0x6D6B7061645F6368u;

// The offsets of one attempt: those that name candidates, then the score's.
constexpr size_t kOffsetsPerAttempt = kNamingBytes + kScoreBytes;

// Attempts whose candidates are named together.
constexpr size_t kAttemptsPerBatch = 20;

// Read at a time when seeking the first run, with a run's length before it.
constexpr size_t kRunReadBlock = size_t{1} << 20;

// The bytes at `offsets`, in their order; nearby offsets share one read,
// which is not made when the source knows every byte it was for (a walk
// has read them). False on a read error.
CheckStatus ReadBytesAt(ByteSource& source, std::span<const uint64_t> offsets,
                        std::vector<uint8_t>& bytes) {
  std::vector<size_t> order(offsets.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return offsets[a] < offsets[b]; });
  bytes.resize(offsets.size());
  const bool in_order = source.PrefersOneReader();
  const uint64_t gap = in_order ? kGatherGapInOrder : kGatherSpan;
  const uint64_t span = in_order ? kGatherReadInOrder : kGatherSpan;
  std::vector<uint8_t> buffer;
  for (size_t first = 0; first < order.size();) {
    const uint64_t start = offsets[order[first]];
    size_t last = first;
    while (last + 1 < order.size() &&
           offsets[order[last + 1]] - offsets[order[last]] < gap &&
           offsets[order[last + 1]] - start < span) {
      ++last;
    }
    bool known = true;
    for (size_t k = first; k <= last && known; ++k) {
      known = source.KnownByteAt(offsets[order[k]], bytes[order[k]]);
    }
    if (known) {
      first = last + 1;
      continue;
    }
    buffer.resize(static_cast<size_t>(offsets[order[last]] - start + 1));
    if (CheckStatus read = source.ReadAt(start, buffer); !read.ok()) {
      return read;
    }
    for (size_t k = first; k <= last; ++k) {
      bytes[order[k]] = buffer[static_cast<size_t>(offsets[order[k]] - start)];
    }
    first = last + 1;
  }
  return {};
}

// The pads that fit the naming bytes of `count` attempts from `first`, on
// the calling thread: some 9 microseconds an attempt (bench/README.md), so
// that a thread to share them out costs more, in its start, than it saves,
// and many times more on a loaded machine.
std::vector<std::vector<uint32_t>> NamedOrigins(
    std::span<const uint64_t> offsets, std::span<const uint8_t> bytes,
    size_t first, size_t count) {
  std::vector<std::vector<uint32_t>> named(count);
  for (size_t k = 0; k < count; ++k) {
    const size_t at = (first + k) * kOffsetsPerAttempt;
    ProbeByte naming[kNamingBytes];
    for (size_t i = 0; i < kNamingBytes; ++i) {
      naming[i] = {.offset = offsets[at + i], .byte = bytes[at + i]};
    }
    named[k] = RecoverOrigins(naming, std::numeric_limits<size_t>::max());
  }
  return named;
}

// The majority search: attempts drawn from a fixed sequence, so that a file
// always gets the same verdict, whose candidates are named a batch at a
// time, so that a pad found early spares the rest.
class MajoritySearchSteps {
 public:
  explicit MajoritySearchSteps(ByteSource& source) : source_(source) {}

  // The next pad that scores, not in `given`; empty after the last attempt.
  // False on a read error.
  CheckStatus Next(const std::vector<uint32_t>& given,
                   std::optional<uint32_t>& next) {
    next.reset();
    if (offsets_.empty()) {
      if (CheckStatus read = Draw(); !read.ok()) return read;
    }
    for (; attempt_ < kAttempts; ++attempt_, origin_ = 0) {
      const size_t in_batch = attempt_ % kAttemptsPerBatch;
      if (in_batch == 0 && origin_ == 0) {
        named_ =
            NamedOrigins(offsets_, bytes_, attempt_,
                         std::min(kAttemptsPerBatch, kAttempts - attempt_));
      }
      const std::vector<uint32_t>& origins = named_[in_batch];
      if (origins.empty()) continue;
      const size_t first = attempt_ * kOffsetsPerAttempt;
      // The score's offsets, as multipliers from an origin to its state there.
      uint32_t to_score[kScoreBytes];
      for (size_t i = 0; i < kScoreBytes; ++i) {
        to_score[i] = StateAtOffset(1, offsets_[first + kNamingBytes + i]);
      }
      while (origin_ < origins.size()) {
        const uint32_t origin = origins[origin_++];
        if (std::find(given.begin(), given.end(), origin) != given.end()) {
          continue;
        }
        int matches = 0;
        for (size_t i = 0; i < kScoreBytes; ++i) {
          uint32_t state = PadMultiplyMod(origin, to_score[i]);
          matches += NextPadByte(state) == bytes_[first + kNamingBytes + i];
        }
        if (matches < kScoreMatches) continue;
        next = origin;
        return {};
      }
    }
    return {};
  }

 private:
  static constexpr auto kAttempts = static_cast<size_t>(kSearchAttempts);

  // Draws every attempt's offsets and reads the bytes there.
  CheckStatus Draw() {
    offsets_ = SearchOffsets(source_.size());
    return ReadBytesAt(source_, offsets_, bytes_);
  }

  ByteSource& source_;
  std::vector<uint64_t> offsets_;
  std::vector<uint8_t> bytes_;
  std::vector<std::vector<uint32_t>> named_;  // the batch's
  size_t attempt_ = 0;
  size_t origin_ = 0;  // the next of the attempt's named origins
};

}  // namespace

class MajoritySearch : public MajoritySearchSteps {
 public:
  using MajoritySearchSteps::MajoritySearchSteps;
};

CandidateList::CandidateList(ByteSource& source, std::span<const uint8_t> start)
    : source_(source), start_origins_(StartOrigins(start)) {}

CandidateList::~CandidateList() = default;

bool CandidateList::Offer(uint32_t origin, std::optional<Candidate>& next) {
  if (origin == 0 ||
      std::find(given_.begin(), given_.end(), origin) != given_.end()) {
    return false;
  }
  given_.push_back(origin);
  next = Candidate{.origin = origin, .sampled = std::nullopt};
  return true;
}

CheckStatus CandidateList::Next(std::optional<Candidate>& next) {
  next.reset();
  const auto sampled = [&](uint32_t origin) {
    next->sampled = static_cast<size_t>(
        std::count(sampled_.begin(), sampled_.end(), origin));
  };
  switch (stage_) {
    case Stage::kStart:
      // An intact pad names itself in its first bytes, and is then read
      // once.
      while (next_start_ < start_origins_.size()) {
        const uint32_t origin = start_origins_[next_start_++];
        if (origin == 0) continue;
        given_.push_back(origin);
        next = Candidate{.origin = origin, .sampled = std::nullopt};
        return {};
      }
      stage_ = Stage::kFirstRun;
      [[fallthrough]];
    case Stage::kFirstRun: {
      stage_ = Stage::kSearch;
      uint64_t first_sampled = 0;
      if (CheckStatus read = SampleRuns(source_, sampled_, first_sampled);
          !read.ok()) {
        return read;
      }
      if (sampled_.empty()) return Next(next);  // no runs: damage byte by byte
      stage_ = Stage::kMostSampled;
      std::optional<uint32_t> first;
      if (CheckStatus read =
              FindFirstRun(source_, first_sampled + kRunBytes, first);
          !read.ok()) {
        return read;
      }
      if (first && Offer(*first, next)) {
        sampled(*first);
        return {};
      }
      [[fallthrough]];
    }
    case Stage::kMostSampled:
      stage_ = Stage::kSearch;
      if (const uint32_t most = MostFrequent(sampled_); Offer(most, next)) {
        sampled(most);
        return {};
      }
      [[fallthrough]];
    case Stage::kSearch: {
      if (!search_) search_ = std::make_unique<MajoritySearch>(source_);
      std::optional<uint32_t> found;
      if (CheckStatus read = search_->Next(given_, found); !read.ok()) {
        return read;
      }
      if (!found) {
        stage_ = Stage::kDone;
        return {};
      }
      given_.push_back(*found);
      next = Candidate{.origin = *found, .sampled = std::nullopt};
      return {};
    }
    case Stage::kDone:
      return {};
  }
  return {};
}

std::vector<uint64_t> SearchOffsets(uint64_t size) {
  std::mt19937_64 random(kSearchSeed);
  std::uniform_int_distribution<uint64_t> any_offset(0, size - 1);
  std::uniform_int_distribution<uint64_t> other_offset(0,
                                                       size - kNamingBytes - 1);
  std::vector<uint64_t> offsets;
  offsets.reserve(kSearchAttempts * kOffsetsPerAttempt);
  for (int attempt = 0; attempt < kSearchAttempts; ++attempt) {
    uint64_t naming[kNamingBytes];
    for (size_t i = 0; i < kNamingBytes; ++i) {
      do {
        naming[i] = any_offset(random);
      } while (std::find(naming, naming + i, naming[i]) != naming + i);
    }
    offsets.insert(offsets.end(), std::begin(naming), std::end(naming));
    // Score offsets apart from the naming ones, which every candidate
    // matches: drawn among the others, then moved past the taken ones below
    // them.
    std::sort(std::begin(naming), std::end(naming));
    for (int i = 0; i < kScoreBytes; ++i) {
      uint64_t offset = other_offset(random);
      for (uint64_t taken : naming) offset += offset >= taken;
      offsets.push_back(offset);
    }
  }
  return offsets;
}

std::vector<uint32_t> StartOrigins(std::span<const uint8_t> start) {
  const WindowStates found = RecoverWindowStates(start);
  return {found.states.begin(), found.states.begin() + found.count};
}

CheckStatus FindFirstRun(ByteSource& source, uint64_t limit,
                         std::optional<uint32_t>& origin) {
  origin.reset();
  const uint64_t size = source.size();
  limit = std::min(limit, size);
  std::vector<uint8_t> block;
  // Each block holds the windows from `first` on, a run's length before
  // them (to follow a run back) and after them (to follow it on).
  for (uint64_t first = 0; first < limit;) {
    first = std::max(first, source.DataStart(first));
    first += (kRunWindowStride - first % kRunWindowStride) % kRunWindowStride;
    if (first >= limit) break;
    const uint64_t from = first - std::min(first, kRunBytes);
    const uint64_t to = std::min(size, first + kRunReadBlock + kRunBytes);
    block.resize(static_cast<size_t>(to - from));
    if (CheckStatus read = source.ReadAt(from, block); !read.ok()) return read;
    const uint64_t windows_end = std::min(limit, first + kRunReadBlock);
    for (uint64_t at = first; at < windows_end; at += kRunWindowStride) {
      if (at + kIdentifyingBytes > to) break;
      const auto i = static_cast<size_t>(at - from);
      const auto state =
          RecoverWindowState(std::span(block).subspan(i, kIdentifyingBytes));
      if (!state || *state == 0) continue;
      // Its bytes before and after the window, within the block.
      uint32_t back = *state;
      size_t start = i;
      while (start > 0) {
        uint32_t before = StepBack(back);
        const uint32_t kept = before;
        if (NextPadByte(before) != block[start - 1]) break;
        back = kept;
        --start;
      }
      uint32_t on = *state;
      const size_t stop = i + MatchPadBytes(on, std::span(block).subspan(i));
      if (stop - start < kRunBytes) continue;
      origin = AdvanceState(back, -static_cast<int64_t>(from + start));
      return {};
    }
    first = windows_end;
  }
  return {};
}

CheckStatus SampleRuns(ByteSource& source, std::vector<uint32_t>& origins,
                       uint64_t& first_offset) {
  const uint64_t size = source.size();
  // No run to find, or few enough places to try each.
  if (size < kRunBytes) return {};
  const uint64_t places = size - kIdentifyingBytes + 1;
  std::vector<uint64_t> offsets;
  if (places <= kSampledWindows) {
    offsets.resize(static_cast<size_t>(places));
    std::iota(offsets.begin(), offsets.end(), uint64_t{0});
  } else {
    std::mt19937_64 random(kSearchSeed);
    std::uniform_int_distribution<uint64_t> any_offset(0, places - 1);
    offsets.resize(kSampledWindows);
    for (uint64_t& offset : offsets) offset = any_offset(random);
    std::sort(offsets.begin(), offsets.end());
  }
  // The window and enough bytes either side to see a whole run.
  constexpr uint64_t kReach = kRunBytes - kIdentifyingBytes;
  std::vector<uint8_t> around;
  for (uint64_t offset : offsets) {
    const uint64_t from = offset - std::min(offset, kReach);
    const uint64_t to = std::min(size, offset + kIdentifyingBytes + kReach);
    around.resize(static_cast<size_t>(to - from));
    if (CheckStatus read = source.ReadAt(from, around); !read.ok()) {
      return read;
    }
    const auto window = std::span(around).subspan(
        static_cast<size_t>(offset - from), kIdentifyingBytes);
    const auto state = RecoverWindowState(window);
    if (!state || *state == 0) continue;
    const uint32_t origin = AdvanceState(*state, -static_cast<int64_t>(offset));
    std::vector<uint8_t> pad(around.size());
    GeneratePad(StateAtOffset(origin, from), pad);
    // The run through the window, within the bytes read.
    auto first = around.begin() + static_cast<ptrdiff_t>(offset - from);
    auto last = first + kIdentifyingBytes;
    while (first != around.begin() &&
           first[-1] == pad[static_cast<size_t>(first - around.begin() - 1)]) {
      --first;
    }
    while (last != around.end() &&
           *last == pad[static_cast<size_t>(last - around.begin())]) {
      ++last;
    }
    if (static_cast<uint64_t>(last - first) < kRunBytes) continue;
    if (origins.empty()) first_offset = offset;
    origins.push_back(origin);
  }
  return {};
}

uint32_t MostFrequent(std::vector<uint32_t> values) {
  std::sort(values.begin(), values.end());
  uint32_t best = values.front();
  size_t best_count = 0;
  for (auto it = values.begin(); it != values.end();) {
    const auto next = std::upper_bound(it, values.end(), *it);
    if (static_cast<size_t>(next - it) > best_count) {
      best = *it;
      best_count = static_cast<size_t>(next - it);
    }
    it = next;
  }
  return best;
}

double MissProbability(uint64_t size, uint64_t pad_bytes) {
  if (pad_bytes < kNamingBytes || size <= kNamingBytes) return 1.0;
  // The kNamingBytes distinct offsets of an attempt all hold the pad's bytes
  // with probability k(k-1)... / (N(N-1)...); the listing is complete, so
  // the pad is then among the candidates.
  double all_named = 1;
  for (size_t i = 0; i < kNamingBytes; ++i) {
    all_named *=
        static_cast<double>(pad_bytes - i) / static_cast<double>(size - i);
  }
  // Each score offset, drawn on its own among the other N - kNamingBytes,
  // holds a pad byte with probability hit; the score falls short when fewer
  // than kScoreMatches of kScoreBytes such draws do (another byte matching
  // by chance only helps).
  const double hit = static_cast<double>(pad_bytes - kNamingBytes) /
                     static_cast<double>(size - kNamingBytes);
  double short_score = 0;
  double ways = 1;  // kScoreBytes choose i
  for (int i = 0; i < kScoreMatches; ++i) {
    short_score += ways * std::pow(hit, i) * std::pow(1 - hit, kScoreBytes - i);
    ways = ways * (kScoreBytes - i) / (i + 1);
  }
  return std::pow(1.0 - all_named * (1.0 - short_score), kSearchAttempts);
}

SearchWorstCase WorstSearchCase() {
  // More pad bytes only help, so the bare majority k = N/2 + 1 is the worst
  // share. For three naming bytes both chances above rise with N, for odd
  // and even N apart (for odd N the first is (N+1)(N-3) / (8N(N-2)), rising
  // towards 1/8; for even N, (N+2) / (8(N-1)), above 1/8), so the worst is
  // among the first sizes; the scan runs well past them. It finds N = 13,
  // k = 7: all three named with probability 210/1716 = 0.1224, a score short
  // with P(Binomial(32, 0.4) <= 5) = 0.0028, so one attempt finds the pad
  // with probability 0.1220 and all 200 miss with 0.878^200 = 5.0e-12.
  constexpr uint64_t kSizesScanned = 4096;
  SearchWorstCase worst{0, 0, -1};
  for (uint64_t size = kIdentifyingBytes;
       size < kIdentifyingBytes + kSizesScanned; ++size) {
    const uint64_t pad_bytes = size / 2 + 1;
    const double miss = MissProbability(size, pad_bytes);
    if (miss > worst.miss) worst = {size, pad_bytes, miss};
  }
  return worst;
}

}  // namespace mkpad
