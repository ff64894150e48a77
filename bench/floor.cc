// floor N: the least a run of mkpad can cost for N bytes. It takes the buffer
// the way mkpad does (a byte string), fills it with memset instead of the
// generator, and moves it into "pad.txt" through the same output channel,
// memory handed back as the file takes it. A whole-run time of mkpad close to
// this one leaves nothing to gain in the generator.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/win32.h"
#include "support/byte_string.h"
#include "support/error_register.h"
#include "support/output_channel.h"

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

  mkpad::ErrorRegisterScope errors;
  mkpad::OpenOutputChannel(1, "pad.txt");
  mkpad::WriteChannel(1, std::move(content));
  mkpad::CloseChannel(1);
  if (errors.value() != 0) {
    std::fprintf(stderr, "floor: cannot write pad.txt (error %u)\n",
                 unsigned{errors.value()});
    return 1;
  }
  return 0;
}
