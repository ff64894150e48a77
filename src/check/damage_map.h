// What happened to a damaged pad, stretch by stretch. A pad carries its own
// position: any run of its bytes is a run of generator states, and every
// nonzero state lies on one cycle that all pads share, so a misplaced run
// names the offset it came from.
#ifndef MKPAD_CHECK_DAMAGE_MAP_H_
#define MKPAD_CHECK_DAMAGE_MAP_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "check/byte_source.h"

namespace mkpad {

// The shortest run that names a pad in the verdict, and the shortest whose
// origin the map always finds.
inline constexpr uint64_t kRunBytes = 64;

enum class DamageKind {
  kZeros,    // every byte 0
  kOnes,     // every byte 0xFF
  kShifted,  // the pad's own bytes from another offset within it
  kForeign,  // another pad's bytes
  kFlipped,  // each byte a few bits off the expected one
  kOther,
};
inline constexpr size_t kDamageKindCount = 6;

// "zeros", "ones", "shifted", "foreign", "flipped", "other".
const char* DamageKindName(DamageKind kind);

struct DamageRange {
  uint64_t offset = 0;
  uint64_t length = 0;
  DamageKind kind = DamageKind::kOther;
  // kShifted: the pad offset the range's first byte comes from; kForeign: the
  // seed whose pad begins with the range; kFlipped: the bits that differ.
  uint64_t detail = 0;

  friend bool operator==(const DamageRange&, const DamageRange&) = default;
};

// "  OFFSET LENGTH KIND [DETAIL]", the map's line for `range`.
std::string DescribeRange(const DamageRange& range);

struct DamageMap {
  // The bytes compared: the source's size, a stream's once it has ended.
  uint64_t size = 0;
  // In offset order, each beginning and ending with a differing byte; kept
  // only when asked for.
  std::vector<DamageRange> ranges;
  uint64_t differing = 0;
  uint64_t first_difference = 0;  // meaningful when `differing` is not 0
  std::array<uint64_t, kDamageKindCount> bytes_of_kind{};
  // Bytes in runs of at least kRunBytes that the pad explains, at their own
  // offsets or shifted.
  uint64_t explained_in_runs = 0;
  // The run of the pad's own bytes that starts the file, when it does.
  uint64_t leading_run = 0;
  // A shifted range repeats bytes of the leading run: a pad whose start was
  // repeated and a device that wrapped around read the same, and only the
  // seed tells them apart.
  bool repeats_leading_run = false;
};

// Compares the whole source, front to back in one pass, with the pad of
// `origin` and explains each difference. A run's offset counts as
// within the pad when below `pad_size` (StreamByteSource::kUnknownSize: the
// source's size, found at its end). False on a read error.
// Told, as the source is read, how many bytes of how many (UINT64_MAX for a
// stream) have been.
using ProgressReport = std::function<void(uint64_t done, uint64_t total)>;

bool MapDamage(ByteSource& source, uint32_t origin, uint64_t pad_size,
               bool keep_ranges, DamageMap& map,
               const ProgressReport& progress = {});

// The origin of the pad whose bytes, at their own offsets, make up the first
// run of at least kRunBytes bytes that any pad explains, looking no further
// than `limit` bytes in; empty when there is none. False on a read error.
bool FindFirstRun(ByteSource& source, uint64_t limit,
                  std::optional<uint32_t>& origin);

}  // namespace mkpad

#endif  // MKPAD_CHECK_DAMAGE_MAP_H_
