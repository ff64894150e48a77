// The block padcheck prints after the files' lines when it checks several
// files (or with --summary): how many files and bytes were intact, what the
// damage was, which files were lost, where the first damage lies and how
// fast the files were read. A drive filled with pads, checked in the order
// written, reads as how much it held whole.
#ifndef MKPAD_CHECK_SUMMARY_H_
#define MKPAD_CHECK_SUMMARY_H_

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check/damage_map.h"
#include "check/pad_check.h"

namespace mkpad {

// "1073741824 bytes (1.00 GiB)": GiB rounded down.
std::string Bytes(uint64_t bytes);

// Not thread-safe.
class CheckSummary {
 public:
  // Counts the report on the file shown as `name`, in the order checked.
  void Add(std::string_view name, const PadReport& report);

  // The block, each line ending in a line feed, after an empty line:
  //
  //   summary: 14 files, 10 intact, 2 damaged, 1 zero-filled, 0 not pads,
  //     1 lost                                    (one line)
  //   checked: 58720256 bytes (0.05 GiB)
  //   intact: 41943040 bytes (0.03 GiB)
  //   differ: 8388608 bytes (0.00 GiB), 4194304 zeros, 0 ones, ..., 0 other
  //   not pads: 0 bytes (0.00 GiB)
  //   lost: 1 file, 1 Input/output error
  //   first damage: 44040192 bytes (0.04 GiB) before it, offset 4096 in NAME
  //   speed: 104857600 bytes/s (100.00 MiB/s), 58720256 bytes in 0.56 s
  //
  // `seconds` is the time the checks took.
  std::string Text(double seconds) const;

 private:
  uint64_t files_ = 0;
  uint64_t intact_files_ = 0;
  uint64_t damaged_files_ = 0;
  uint64_t zero_filled_files_ = 0;
  uint64_t not_pad_files_ = 0;
  uint64_t checked_bytes_ = 0;
  uint64_t intact_bytes_ = 0;
  uint64_t differing_bytes_ = 0;
  std::array<uint64_t, kDamageKindCount> bytes_of_kind_{};
  uint64_t not_pad_bytes_ = 0;
  // Each reason a file was lost for, with its count, in the order first met.
  std::vector<std::pair<std::string, uint64_t>> lost_;
  uint64_t lost_files_ = 0;
  struct FirstDamage {
    std::string name;
    uint64_t offset = 0;
    uint64_t before = 0;  // the bytes of the files checked before it
  };
  std::optional<FirstDamage> first_damage_;
};

// A pad of a fill as the map line shows it.
enum class PadMark {
  kIntact,   // '.'
  kDamaged,  // 'X': some of its bytes differ, or are not there
  kLost,     // '-': not there, or none of it could be read
};

// The map line's characters: one per pad, or for more than kMapColumns
// pads one per kMapColumns-th of them, '.' where every pad it stands for
// is intact, '-' where every one is lost, else 'X'.
inline constexpr size_t kMapColumns = 64;
std::string FillMapLine(std::span<const PadMark> marks);

// The file system a fill was written on; 0 where it tells no size.
struct FillSpace {
  uint64_t free_at_start = 0;  // as the fill's record has it
  uint64_t total = 0;
};

// The lines a check of a filled folder adds to the summary: what the fill
// holds, in the order written. Not thread-safe.
class FillSummary {
 public:
  // Counts the report on the pad shown as `name`, which should hold
  // `expected` bytes (its recorded size), read in `seconds`; `missing`: the
  // folder does not list it.
  void Add(std::string_view name, const PadReport& report, uint64_t expected,
           bool missing, double seconds);

  // Each line ending in a line feed:
  //
  //   data ok: 62914560 bytes (0.05 GiB)
  //   data lost: 8388608 bytes (0.00 GiB), 4194304 zeros, 0 ones, ...,
  //     0 unreadable, 4194304 missing (1 pad missing, 0 cut short)
  //   capacity: 62914560 bytes (0.05 GiB) before the first damage, of
  //     71303168 bytes (0.06 GiB) written; file system: 268435456 bytes
  //     (0.25 GiB), 267911168 bytes (0.24 GiB) free at the start
  //   read speed: 48.47 MiB/s average, slowest 40.10 MiB/s (0003.pad),
  //     fastest 52.00 MiB/s (0001.pad)
  //   map: ...............XXX-
  std::string Text(const FillSpace& space) const;

 private:
  struct PadRead {
    std::string name;
    uint64_t bytes = 0;
    double seconds = 0;
  };
  uint64_t written_bytes_ = 0;  // what the pads should hold
  uint64_t ok_bytes_ = 0;
  std::array<uint64_t, kDamageKindCount> lost_of_kind_{};
  uint64_t missing_bytes_ = 0;
  uint64_t missing_pads_ = 0;
  uint64_t cut_pads_ = 0;
  std::optional<uint64_t> capacity_;  // set at the first damage
  std::vector<PadRead> reads_;
  std::vector<PadMark> marks_;
};

}  // namespace mkpad

#endif  // MKPAD_CHECK_SUMMARY_H_
