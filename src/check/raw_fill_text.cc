#include "check/raw_fill_text.h"

#include "check/padcheck_run.h"
#include "check/summary.h"
#include "fill/fill_plan.h"

namespace mkpad {

std::string RawFillVerdict(const std::string& shown,
                           const RawFillLayout& layout) {
  std::string line = shown + ": a fill's pads";
  if (layout.wraps_at) {
    return line + ", and the drive wraps around after " +
           std::to_string(*layout.wraps_at) + " bytes";
  }
  if (layout.ends_early()) {
    return line + ", ending after " + std::to_string(layout.fill_end) +
           " of its " + std::to_string(layout.source_size) + " bytes";
  }
  if (layout.pads_missing() != 0) {
    return line + ", " + std::to_string(layout.pads_missing()) +
           " missing between them";
  }
  return line + " where written, to the end";
}

std::string RawFillStartLines(const RawFillLayout& layout) {
  std::string lines;
  for (const FillPadStart& pad : layout.starts) {
    lines += "  " + std::to_string(pad.start.offset) + " " +
             std::to_string(pad.start.length) + " pad +" +
             std::to_string(pad.number) + " (seed " + SeedText(pad.start.seed) +
             ")\n";
  }
  return lines;
}

std::string RawFillSummary(const RawFillLayout& layout) {
  const uint64_t starts = layout.starts.size() + layout.other_starts;
  std::string text = "pads: " + std::to_string(layout.pads_found) +
                     " of one fill, +0 (seed " + SeedText(layout.lowest_seed) +
                     ") to +" + std::to_string(layout.highest_number) +
                     " (seed " + SeedText(layout.highest_seed) + "), " +
                     std::to_string(layout.pads_missing()) +
                     " missing between them; " + std::to_string(starts) +
                     (starts == 1 ? " start" : " starts") + " found, " +
                     std::to_string(layout.other_starts) +
                     " of no pad of the fill\n";
  text += "pad size: " + Bytes(layout.pad_size) + ", one every " +
          std::to_string(layout.pad_pitch) + " bytes\n";
  text += "capacity: " + Bytes(layout.capacity()) + " of " +
          Bytes(layout.source_size) + " read: ";
  if (layout.wraps_at) {
    text +=
        "the drive wraps around, offset x holding what was written at x "
        "mod " +
        std::to_string(*layout.wraps_at);
  } else if (layout.ends_early()) {
    text +=
        "the fill's bytes end there, more than a pad before the end: "
        "writes past them were lost, or the fill stopped there";
  } else {
    text += "the fill's bytes reach to within a pad of the end";
  }
  return text + "\n";
}

int RawFillExitCode(const RawFillLayout& layout) {
  return layout.wraps_at || layout.ends_early() || layout.pads_missing() != 0
             ? kSomeNotIntact
             : kAllIntact;
}

}  // namespace mkpad
