// The promises of padcheck's verdict and map, checked against the input's
// own bytes and a pad made one step at a time.
#include "check_oracle.h"

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cstdio>
#include <iterator>
#include <string>
#include <tuple>

#include "check/byte_source.h"
#include "check/pad_origin.h"
#include "pad/pad_generator.h"

namespace mkpad::fuzz {
namespace {

// A state looked up by the foreign check must lie from 1 to kModulus - 1, that is 2147483646;
// PutBack tests this before it calls OffsetOfState.
constexpr uint32_t kModulus = 0x7FFFFFFFu;
// The most bits a flipped byte may differ in.
constexpr int kFlippedBits = 2;

// The switch has no default, so a compiler that warns about unhandled enumerators can point at a
// new status; a value outside the enum ends at "?".
const char* StatusName(PadStatus status) {
  switch (status) {
    case PadStatus::kIntact:
      return "intact";
    case PadStatus::kDamaged:
      return "damaged";
    case PadStatus::kNotPad:
      return "not a pad";
    case PadStatus::kUnidentified:
      return "unidentified";
    case PadStatus::kZeroFilled:
      return "zero-filled";
    case PadStatus::kEmpty:
      return "empty";
    case PadStatus::kTooShort:
      return "too short";
    case PadStatus::kUnreadable:
      return "unreadable";
  }
  return "?";
}

void PrintReport(const char* how, const PadReport& report) {
  const std::vector<DamageRange> ranges = RangesOf(report);
  std::fprintf(stderr,
               "  %s: %s, %" PRIu64 " bytes, origin %" PRIu32 ", %" PRIu64
               " differ, first at %" PRIu64 "%s, %zu ranges\n",
               how, StatusName(report.status), report.size, report.origin,
               report.differing_bytes, report.first_difference,
               report.seed_undecided ? ", start repeats" : "", ranges.size());
  const size_t shown = std::min<size_t>(ranges.size(), 20);
  for (size_t i = 0; i < shown; ++i) {
    std::fprintf(stderr, "    %" PRIu64 " %" PRIu64 " %s %" PRIu64 "\n",
                 ranges[i].offset, ranges[i].length,
                 DamageKindName(ranges[i].kind), ranges[i].detail);
  }
}

// Checks `report`, which names a pad, against that pad byte by byte.
class PadOracle {
 public:
  // The report is held by reference and the input as a span, so both must outlive the oracle. The
  // expected pad is made from offset 0 to the input's length, so pad_ and input_ share their
  // indexes.
  PadOracle(const PadReport& report, std::span<const uint8_t> input,
            bool stream)
      : report_(report),
        input_(input),
        stream_(stream),
        pad_(PadBytes(report.origin, 0, input.size())) {}

  void Check() {
    // CheckCount goes first because it sets differing_, which the next test reads. With differing_
    // at 0 a damaged verdict fails, and with 3 an intact one does.
    CheckCount();
    if ((report_.status == PadStatus::kIntact) != (differing_ == 0)) {
      Failed("intact exactly when no byte differs");
    }
    CheckRanges();
  }

 private:
  [[noreturn]] void Failed(const char* what) {
    // The report goes in the file or the stream slot according to stream_ and the other stays
    // null, so Fail labels it by how the input was read.
    Fail(what, input_, stream_ ? nullptr : &report_,
         stream_ ? &report_ : nullptr);
  }
  [[noreturn]] void FailedAt(const char* what, uint64_t offset) {
    const std::string text =
        std::string(what) + " at offset " + std::to_string(offset);
    Failed(text.c_str());
  }

  void CheckCount() {
    for (size_t i = 0; i < input_.size(); ++i) {
      if (input_[i] == pad_[i]) continue;
      // first_ is taken while the count is still 0: bytes that differ at 5 and 9 leave first_ at 5
      // and differing_ at 2.
      if (differing_ == 0) first_ = i;
      ++differing_;
    }
    // The report and its map each carry a count and a first offset, so both copies are compared.
    // The offset is compared only when some byte differs.
    if (report_.differing_bytes != differing_ ||
        report_.map.differing != differing_) {
      const std::string text =
          "differing count: " + std::to_string(differing_) + " bytes differ";
      Failed(text.c_str());
    }
    if (differing_ != 0 && (report_.first_difference != first_ ||
                            report_.map.first_difference != first_)) {
      FailedAt("first difference", first_);
    }
  }

  // Ordered, disjoint, each beginning and ending with a differing byte, each
  // what its kind says; then the pad with every range put back is the input,
  // so no differing byte lies outside them.
  void CheckRanges() {
    const std::vector<DamageRange> ranges = RangesOf(report_);
    if (report_.status == PadStatus::kIntact && !ranges.empty()) {
      Failed("an intact pad has ranges");
    }
    Bytes rebuilt = pad_;
    std::array<uint64_t, kDamageKindCount> bytes_of_kind{};
    // One past the end of the previous range. Ranges may touch: after one that covers 4 to 7, an
    // offset of 8 passes and 7 fails.
    uint64_t covered_to = 0;
    for (const DamageRange& range : ranges) {
      if (range.length == 0) FailedAt("empty range", range.offset);
      if (range.offset < covered_to) {
        FailedAt("range overlaps or is out of order", range.offset);
      }
      // The length is compared with the room left, not added to the offset, as that sum could
      // wrap. In a 100-byte input, offset 90 with length 11 fails because 11 exceeds 10.
      if (range.offset > input_.size() ||
          range.length > input_.size() - range.offset) {
        FailedAt("range past the end", range.offset);
      }
      const auto begin = static_cast<size_t>(range.offset);
      const auto end = static_cast<size_t>(range.offset + range.length);
      covered_to = end;
      if (input_[begin] == pad_[begin]) {
        FailedAt("range begins with a byte equal to the pad's", begin);
      }
      if (input_[end - 1] == pad_[end - 1]) {
        FailedAt("range ends with a byte equal to the pad's", end - 1);
      }
      bytes_of_kind[static_cast<size_t>(range.kind)] += range.length;
      PutBack(range, begin, end, rebuilt);
    }
    // A range may hold bytes equal to the pad's between its two ends, so these totals can be
    // larger than differing_.
    if (bytes_of_kind != report_.map.bytes_of_kind) {
      Failed("bytes of each kind are not the ranges' lengths");
    }
    // Outside the ranges rebuilt still holds the pad's bytes, so a difference the map missed shows
    // up here, as does a range whose description yields the wrong bytes.
    const auto mismatch =
        std::mismatch(rebuilt.begin(), rebuilt.end(), input_.begin());
    if (mismatch.first != rebuilt.end()) {
      FailedAt("the pad and the map do not rebuild the input",
               static_cast<uint64_t>(mismatch.first - rebuilt.begin()));
    }
  }

  void PutBack(const DamageRange& range, size_t begin, size_t end,
               Bytes& rebuilt) {
    const auto at = rebuilt.begin() + static_cast<ptrdiff_t>(begin);
    const auto length = static_cast<ptrdiff_t>(end - begin);
    switch (range.kind) {
      case DamageKind::kZeros:
        std::fill(at, at + length, uint8_t{0});
        break;
      case DamageKind::kOnes:
        std::fill(at, at + length, uint8_t{0xFF});
        break;
      case DamageKind::kShifted: {
        if (range.detail >= input_.size()) {
          FailedAt("shifted from past the pad", begin);
        }
        const Bytes from = PadBytes(report_.origin, range.detail, end - begin);
        std::copy(from.begin(), from.end(), at);
        break;
      }
      case DamageKind::kForeign: {
        const auto state = static_cast<uint32_t>(range.detail);
        // A run from the pad itself, within it, is shifted, not foreign.
        if (report_.origin != 0 && state != 0 && state < kModulus &&
            OffsetOfState(report_.origin, state) < input_.size()) {
          FailedAt("foreign run lies within the pad", begin);
        }
        uint32_t generator = state;
        for (auto it = at; it != at + length; ++it) {
          *it = NextPadByte(generator);
        }
        break;
      }
      case DamageKind::kFlipped: {
        uint64_t bits = 0;
        for (size_t i = begin; i < end; ++i) {
          const int differ =
              std::popcount(static_cast<unsigned>(input_[i] ^ pad_[i]));
          if (differ > kFlippedBits) FailedAt("flipped byte too far off", i);
          bits += static_cast<uint64_t>(differ);
        }
        if (bits != range.detail) FailedAt("flipped bit count", begin);
        std::copy(input_.begin() + static_cast<ptrdiff_t>(begin),
                  input_.begin() + static_cast<ptrdiff_t>(end), at);
        break;
      }
      case DamageKind::kOther:
        std::copy(input_.begin() + static_cast<ptrdiff_t>(begin),
                  input_.begin() + static_cast<ptrdiff_t>(end), at);
        break;
      case DamageKind::kUnreadable:
        // Bytes in memory always read.
        FailedAt("an unreadable range in bytes read from memory", begin);
    }
  }

  const PadReport& report_;
  std::span<const uint8_t> input_;
  bool stream_;
  const Bytes pad_;
  uint64_t differing_ = 0;
  // Meaningful only once differing_ is above 0.
  uint64_t first_ = 0;
};

}  // namespace

std::vector<DamageRange> RangesOf(const PadReport& report) {
  // A vector of ranges, or a list that spills to a file and copies itself
  // out.
  return [](const auto& ranges) -> std::vector<DamageRange> {
    // The lambda is generic so that the branch not taken is discarded; in a plain function both
    // would have to compile for the map's one container type.
    if constexpr (requires { ranges.ToVector(); }) {
      return ranges.ToVector();
    } else {
      return {ranges.begin(), ranges.end()};
    }
  }(report.map.ranges);
}

Bytes PadBytes(uint32_t origin, uint64_t offset, size_t count) {
  Bytes bytes(count);
  uint32_t state = StateAtOffset(origin, offset);
  for (uint8_t& byte : bytes) byte = NextPadByte(state);
  return bytes;
}

void Fail(const char* what, std::span<const uint8_t> input,
          const PadReport* file, const PadReport* stream) {
  std::fprintf(stderr, "oracle: %s\n  input of %zu bytes\n", what,
               input.size());
  if (file) PrintReport("file", *file);
  if (stream) PrintReport("stream", *stream);
  // The trap runs no exit handlers, so buffered text is written out first.
  std::fflush(stderr);
  __builtin_trap();
}

PadReport CheckAsFile(std::span<const uint8_t> input) {
  // The source gets its own copy of the bytes. No seed or size is passed, so the verdict has to
  // come from the bytes alone.
  MemoryByteSource source(Bytes(input.begin(), input.end()));
  return CheckPad(
      source, {.seed = std::nullopt, .size = std::nullopt, .keep_map = true});
}

PadReport CheckAsStream(std::span<const uint8_t> input, size_t window,
                        uint64_t spool_limit) {
  Bytes buffer(input.begin(), input.end());
  if (buffer.empty()) buffer.push_back(0);
  std::FILE* stream = fmemopen(buffer.data(), input.size(), "rb");
  // Older C libraries refuse to open zero bytes.
  if (stream == nullptr && input.empty()) {
    stream = std::fopen("/dev/null", "rb");
  }
  if (stream == nullptr) {
    std::perror("fmemopen");
    __builtin_trap();
  }
  StreamByteSource source(stream);
  PadReport report = CheckStream(
      source, window,
      {.seed = std::nullopt, .size = std::nullopt, .keep_map = true}, {},
      spool_limit);
  std::fclose(stream);
  return report;
}

void CheckVerdict(const PadReport& report, std::span<const uint8_t> input,
                  bool stream, size_t window) {
  const auto failed = [&](const char* what) {
    Fail(what, input, stream ? nullptr : &report, stream ? &report : nullptr);
  };
  // A file counts as fitting whatever its size. A stream fits up to and including its window: 4096
  // bytes in a window of 4096 do, 4097 do not.
  const bool fits = !stream || input.size() <= window;
  if (report.status == PadStatus::kUnreadable) failed("unreadable");
  if (report.status == PadStatus::kUnidentified) {
    if (fits) failed("unidentified, though the window holds the whole input");
    // A longer stream may go unidentified, and then none of the later promises, not even the size,
    // is checked.
    return;
  }
  if (report.size != input.size()) failed("size is not the input's");
  if (report.map.size != input.size() &&
      (report.status == PadStatus::kIntact ||
       report.status == PadStatus::kDamaged)) {
    failed("the map's size is not the input's");
  }
  const bool empty = input.empty();
  // std::all_of is true for an empty range, so emptiness is ruled out first; otherwise an empty
  // input would be asked to be zero-filled.
  const bool all_zero =
      !empty && std::all_of(input.begin(), input.end(),
                            [](uint8_t byte) { return byte == 0; });
  if ((report.status == PadStatus::kEmpty) != empty) failed("empty");
  if (report.status == PadStatus::kZeroFilled && !all_zero) {
    failed("zero-filled, though a byte is not zero");
  }
  // The converse is asked only of input that fits, so a longer stream of zeros may get another
  // verdict here.
  if (fits && all_zero && report.status != PadStatus::kZeroFilled) {
    failed("all zero, yet not zero-filled");
  }
  // This holds one way only: three zero bytes are below the limit, yet the test above wants them
  // zero-filled.
  if (report.status == PadStatus::kTooShort &&
      input.size() >= kIdentifyingBytes) {
    failed("too short, though long enough to identify");
  }
  if (report.status == PadStatus::kIntact ||
      report.status == PadStatus::kDamaged) {
    PadOracle(report, input, stream).Check();
  }
}

void CheckSameVerdict(const PadReport& file, const PadReport& stream,
                      std::span<const uint8_t> input) {
  // What the verdict's line tells.
  const auto verdict = [](const PadReport& report) {
    return std::tuple(report.status, report.size, report.origin,
                      report.differing_bytes, report.first_difference,
                      report.expected_size, report.seed_undecided,
                      report.pad_chosen_from, report.map.bytes_of_kind);
  };
  if (verdict(file) != verdict(stream)) {
    Fail("the stream's verdict is not the file's", input, &file, &stream);
  }
  if (RangesOf(file) != RangesOf(stream)) {
    Fail("the stream's map is not the file's", input, &file, &stream);
  }
}

void CheckWindowVerdict(const PadReport& file, const PadReport& stream,
                        std::span<const uint8_t> input) {
  if (stream.status == PadStatus::kUnidentified) return;
  if (!stream.pad_chosen_from) {
    CheckSameVerdict(file, stream, input);
    return;
  }
  if (stream.status != PadStatus::kIntact &&
      stream.status != PadStatus::kDamaged) {
    Fail("a pad chosen from the window, yet none named", input, &file, &stream);
  }
}

}  // namespace mkpad::fuzz
