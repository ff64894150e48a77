// threads_run N THREADS: one run of mkpad's work for N bytes with the
// generator on exactly THREADS threads (1: the calling thread alone), the
// content moved into "pad.txt" as mkpad does. thread_sweep.sh times whole
// runs of it to find from which size threads pay.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <utility>

#include "pad/pad_generator.h"
#include "platform/win32.h"
#include "support/byte_string.h"
#include "support/error_register.h"
#include "support/output_channel.h"

namespace {

bool ReadNumber(const char* text, uint32_t& number) {
  const std::string_view view = text;
  const auto [end, error] =
      std::from_chars(view.data(), view.data() + view.size(), number);
  return !view.empty() && error == std::errc() &&
         end == view.data() + view.size();
}

}  // namespace

int main(int argc, char** argv) {
  mkpad::win::StartPlatform(argc, argv);
  uint32_t size = 0;
  uint32_t threads = 0;
  if (argc != 3 || !ReadNumber(argv[1], size) ||
      !ReadNumber(argv[2], threads) || size == 0 || size > 0x7FFFFFFFu ||
      threads == 0) {
    std::fprintf(stderr, "usage: threads_run N THREADS\n");
    return 2;
  }
  mkpad::ByteString content = mkpad::ByteString::Allocate(size);
  if (content.empty()) {
    std::fprintf(stderr, "threads_run: cannot allocate %u bytes\n", size);
    return 1;
  }
  const mkpad::PadPath path = mkpad::FastestPadPath();
  constexpr uint32_t kSeed = 0x12345678;
  if (threads == 1) {
    mkpad::GeneratePadOnPath(path, kSeed, content.bytes());
  } else {
    mkpad::GeneratePadInChunks(path, kSeed, content.bytes(), threads);
  }
  mkpad::ErrorRegisterScope errors;
  mkpad::OpenOutputChannel(1, "pad.txt");
  mkpad::WriteChannel(1, std::move(content));
  mkpad::CloseChannel(1);
  if (errors.value() != 0) {
    std::fprintf(stderr, "threads_run: cannot write pad.txt (error %u)\n",
                 unsigned{errors.value()});
    return 1;
  }
  return 0;
}
