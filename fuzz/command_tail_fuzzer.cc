// Checks what any command line's tail must satisfy: it lies within the line,
// and the bytes skipped before it are exactly a program name and the spaces
// behind it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "run/size_argument.h"

namespace {

void Check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "command tail: %s\n", what);
  std::abort();
}

bool IsNameByte(char c) { return static_cast<unsigned char>(c) > 32; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The line ends at the input's first NUL, in a buffer that ends right
  // there, so that any read past the NUL is an AddressSanitizer report.
  const auto* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const size_t length = nul != nullptr ? static_cast<size_t>(nul - data) : size;
  const auto line = std::make_unique<char[]>(length + 1);
  std::memcpy(line.get(), data, length);
  line[length] = '\0';

  const char* begin = line.get();
  const char* end = begin + length;
  const char* tail = mkpad::FindCommandTail(begin);
  Check(tail >= begin && tail <= end, "outside the line");
  Check(tail == end || *tail != ' ', "begins with a space");

  const char* name_end = begin;
  if (length > 0 && begin[0] == '"') {
    const auto* close =
        static_cast<const char*>(std::memchr(begin + 1, '"', length - 1));
    if (close == nullptr) {
      Check(tail == end, "unclosed quote leaves a tail");
      return 0;
    }
    name_end = close + 1;
  } else if (length > 0 && begin[0] != ' ') {
    name_end = begin + 1;  // the first byte, whatever it is
    while (name_end < end && IsNameByte(*name_end)) ++name_end;
  }
  Check(tail >= name_end, "tail inside the name");
  for (const char* p = name_end; p < tail; ++p) {
    Check(*p == ' ', "skipped a byte other than a space");
  }

  // Bytes after the NUL never change the result.
  std::vector<char> whole(data, data + size);
  whole.push_back('\0');
  Check(mkpad::FindCommandTail(whole.data()) - whole.data() == tail - begin,
        "depends on bytes after the NUL");
  return 0;
}
