// Whether the pads in a folder are the fill's own, as its record names
// them, and where a run that resumes the fill starts.
#ifndef MKPAD_FILL_EXISTING_PADS_H_
#define MKPAD_FILL_EXISTING_PADS_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "fill/fill_record.h"

namespace mkpad {

// One entry of the folder: its name and, for a regular file, its size.
struct ListedFile {
  std::string name;
  std::optional<uint64_t> size;
};

struct ExistingPads {
  uint64_t whole = 0;     // pads 1 to `whole` are there, whole
  bool cut_last = false;  // pad whole + 1 is there, cut short
  std::string fault;  // why they are not the fill's own; empty when they are
};

// Whether pad `number`, of `size` bytes, starts with its seed's bytes.
using FirstBytesMatch = std::function<bool(uint64_t number, uint64_t size)>;

// The pads must be numbered from 1 without a gap, all whole but the last,
// none longer than a pad, at least as many as the record counts, and each
// must start with the bytes of its own seed.
ExistingPads CheckExistingPads(const FillRecord& record,
                               std::span<const ListedFile> listing,
                               const FirstBytesMatch& first_bytes_match);

}  // namespace mkpad

#endif  // MKPAD_FILL_EXISTING_PADS_H_
