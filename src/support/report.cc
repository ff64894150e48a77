/*
 * Builds the texts of the report line and writes them to standard output through the guarded
 * system call. No function returns an error: a failure goes to the error register, and a text that
 * could not be allocated comes back empty, so callers can go on with it.
 */
#include "support/report.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "support/error_register.h"
#include "support/guard.h"
#include "support/process.h"

namespace mkpad {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// A failed allocation of a text is recorded; the caller goes on with the
// empty string it got.
ByteString CopyOrRecord(std::string_view text) {
  ByteString copy = ByteString::CopyOf(text);
  // An empty copy is a failure only if there was something to copy.
  if (copy.empty() && !text.empty()) RecordError(kOutOfMemory);
  return copy;
}

}  // namespace

void WriteStandardOutput(std::string_view bytes) {
  if (bytes.empty()) return;
  win::DWORD written = 0;
  const auto wrote = GuardedSystemCall(
      Sys().WriteFile, Handles().OutputHandle, bytes.data(),
      static_cast<win::DWORD>(bytes.size()), &written, nullptr);
  if (wrote.failed) return RecordError(wrote.error, wrote.system_error);
  // A call that succeeds but writes too few bytes is recorded as a full disk.
  if (written < bytes.size()) RecordError(kDiskFull);
}

ByteString DecimalText(int64_t value) {
  std::array<char, 24> text{};
  text[0] = value < 0 ? '-' : ' ';
  // Negating as unsigned also works for the lowest int64_t, whose magnitude 9223372036854775808
  // has no int64_t form. Its 19 digits and the sign fit the 24 characters.
  const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value)
                                       : static_cast<uint64_t>(value);
  const auto [end, error] =
      std::to_chars(text.data() + 1, text.data() + text.size(), magnitude);
  return CopyOrRecord({text.data(), static_cast<size_t>(end - text.data())});
}

ByteString TrimLeadingSpaces(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  return CopyOrRecord(first == std::string_view::npos ? std::string_view{}
                                                      : text.substr(first));
}

ByteString JoinTexts(std::string_view first, std::string_view second) {
  ByteString joined =
      ByteString::Allocate(static_cast<uint32_t>(first.size() + second.size()));
  if (joined.empty()) {
    if (!first.empty() || !second.empty()) RecordError(kOutOfMemory);
    return joined;
  }
  std::copy(first.begin(), first.end(), joined.data());
  std::copy(second.begin(), second.end(), joined.data() + first.size());
  return joined;
}

void WriteLineEnd() { WriteStandardOutput(kLineEnd); }

}  // namespace mkpad
