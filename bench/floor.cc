// floor N: the least a run of mkpad can cost for N bytes. It takes the buffer
// the way mkpad does (a byte string), fills it with memset instead of the
// generator, writes it to "pad.txt" in one write and closes the file. A
// whole-run time of mkpad close to this one leaves nothing to gain in the
// generator.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/win32.h"
#include "support/byte_string.h"
#include "support/system_calls.h"

int main(int argc, char** argv) {
  using namespace mkpad::win;
  StartPlatform(argc, argv);
  uint32_t size = 0;
  const std::string_view text = argc == 2 ? argv[1] : "";
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), size);
  if (text.empty() || error != std::errc() ||
      end != text.data() + text.size() || size == 0 || size > 0x7FFFFFFFu) {
    std::fprintf(stderr, "usage: floor N (1 to 2147483647 bytes)\n");
    return 2;
  }

  mkpad::ByteString content = mkpad::ByteString::Allocate(size);
  if (content.empty()) {
    std::fprintf(stderr, "floor: cannot allocate %u bytes\n", size);
    return 1;
  }
  std::memset(content.data(), 0x5A, size);

  const mkpad::SystemCalls& sys = mkpad::Sys();
  const HANDLE file =
      sys.CreateFileA("pad.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "floor: cannot create pad.txt\n");
    return 1;
  }
  DWORD written = 0;
  const BOOL wrote =
      sys.WriteFile(file, content.data(), size, &written, nullptr);
  const BOOL closed = sys.CloseHandle(file);
  if (!wrote || written != size || !closed) {
    std::fprintf(stderr, "floor: cannot write pad.txt\n");
    return 1;
  }
  return 0;
}
