// Byte fuzzer for padcheck's check: the input is the file, checked as a file
// and as a stream, and held to the promises every verdict keeps.
#include <cstddef>
#include <cstdint>
#include <span>

#include "check/pad_check.h"
#include "check/stream_spool.h"
#include "check_oracle.h"

namespace {

// Small, so that longer inputs also take the path of a stream checked as it
// comes and spooled.
constexpr size_t kStreamWindow = 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> input(data, size);
  const mkpad::PadReport file = mkpad::fuzz::CheckAsFile(input);
  mkpad::fuzz::CheckVerdict(file, input, false, kStreamWindow);
  const mkpad::PadReport stream =
      mkpad::fuzz::CheckAsStream(input, kStreamWindow);
  mkpad::fuzz::CheckVerdict(stream, input, true, kStreamWindow);
  mkpad::fuzz::CheckSameVerdict(file, stream, input);
  // With a spool of one block, most longer streams are judged from their
  // window.
  const mkpad::PadReport unkept = mkpad::fuzz::CheckAsStream(
      input, kStreamWindow, mkpad::StreamSpool::kBlock);
  mkpad::fuzz::CheckVerdict(unkept, input, true, kStreamWindow);
  mkpad::fuzz::CheckWindowVerdict(file, unkept, input);
  return 0;
}
