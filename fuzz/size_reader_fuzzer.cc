// Differential fuzzer: the exact integer reader against the 80-bit oracle.
// Every input is read as a tail, and again as a whole command line whose
// tail is found first.
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "run/size_argument.h"
#include "size_reader_oracle.h"

namespace {

void PrintEscaped(std::string_view text) {
  for (unsigned char c : text) {
    if (c >= 32 && c < 127 && c != '\\') {
      std::fputc(c, stderr);
    } else {
      std::fprintf(stderr, "\\x%02X", c);
    }
  }
}

void Compare(std::string_view text, const char* how) {
  const mkpad::SizeValue exact_value = mkpad::NumberFromText(text);
  const int64_t exact = mkpad::RoundToInteger(exact_value);
  const int32_t exact_count = mkpad::RoundToCount(exact_value);
  const long double oracle_value = mkpad::OracleNumberFromText(text);
  const int64_t oracle = mkpad::OracleRoundToInteger(oracle_value);
  const auto oracle_count = static_cast<int32_t>(
      static_cast<uint32_t>(static_cast<uint64_t>(oracle)));
  if (exact == oracle && exact_count == oracle_count) return;
  std::fprintf(stderr, "mismatch (%s) for \"", how);
  PrintEscaped(text.substr(0, 200));
  std::fprintf(stderr,
               "\"%s\n  exact:  %s%" PRIu64 "e%" PRId32 "%s -> %" PRId64
               " (count %" PRId32 ")\n  oracle: %La -> %" PRId64
               " (count %" PRId32 ")\n",
               text.size() > 200 ? "..." : "", exact_value.negative ? "-" : "+",
               exact_value.mantissa, exact_value.power_of_ten,
               exact_value.overflow ? " overflow" : "", exact, exact_count,
               oracle_value, oracle, oracle_count);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!mkpad::PrepareOracle()) {
    std::fprintf(stderr, "cannot set up the 80-bit oracle\n");
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A sanitizer or library call that changed the setting would make every
  // later comparison meaningless.
  if (!mkpad::OracleSettingHolds()) {
    std::fprintf(stderr, "floating-point setting changed\n");
    std::abort();
  }
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Compare(text, "tail");

  const std::string line(text);  // c_str() ends it with a NUL
  Compare(std::string_view(mkpad::FindCommandTail(line.c_str())),
          "command line");
  return 0;
}
