// floor N: the least any program can take to write N bytes to "pad.txt":
// it removes the file, creates it and writes one 128 KiB buffer, hot in the
// cache, over and over until N bytes are written. No content is made. A run
// of mkpad close to this one leaves nothing to gain.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
  uint64_t size = 0;
  const std::string_view text = argc == 2 ? argv[1] : "";
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), size);
  if (text.empty() || error != std::errc() ||
      end != text.data() + text.size()) {
    std::fprintf(stderr, "usage: floor N (bytes)\n");
    return 2;
  }
  static std::array<char, 128 << 10> buffer;
  buffer.fill(0x5A);
  unlink("pad.txt");
  const int fd = open("pad.txt", O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (fd < 0) {
    std::perror("floor: pad.txt");
    return 1;
  }
  while (size > 0) {
    const size_t piece = size < buffer.size() ? size : buffer.size();
    const ssize_t written = write(fd, buffer.data(), piece);
    if (written <= 0) {
      std::perror("floor: write");
      return 1;
    }
    size -= static_cast<uint64_t>(written);
  }
  return close(fd) == 0 ? 0 : 1;
}
