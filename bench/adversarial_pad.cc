// Writes the damaged pads that cost a checker the most: files made of many
// short runs, each needing its own origin, and pads drowned in other bytes.
//
//   adversarial_pad KIND SIZE FILE
//
// KIND is one of
//   runs:N      runs of N bytes, each from a random offset of one pad
//   alternate   64 pad bytes at their own offsets, then 576 random bytes,
//               over and over
//   seeds       runs of 64 bytes, each from the start of another seed's pad
//   cut         runs of 64 bytes from random offsets, each with 13 bytes
//               changed at random places
//   tail        a pad, then as many random bytes
//   reversed    the pad's 512-byte sectors in reversed order
//   spaced:N    runs of N bytes, each from a random offset of one pad and
//               followed by one random byte
//   behind:M    a pad of M bytes, then random bytes up to SIZE
// Every file is the same for the same arguments.
//
//   adversarial_pad --corpus DIR
//
// writes instead a corpus of some 80 files into DIR, one per way a pad can
// be damaged (every kind of the map, holes, the kinds above, damage dense
// enough for the walk in two halves, streams longer and shorter than the
// stream window, sizes from 1 byte to 70 MiB), and DIR/manifest: one line
// per check to run, the file's name and padcheck's options for it.
// bench/same_maps.sh runs them.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check/pad_origin.h"
#include "pad/pad_generator.h"

namespace {

constexpr uint32_t kSeed = 0x3494DDFF;
constexpr size_t kBlock = size_t{1} << 20;

using Random = std::mt19937_64;

// The pad of kSeed from `offset`, `count` bytes.
void PadAt(uint64_t offset, std::span<uint8_t> out) {
  mkpad::GeneratePad(mkpad::StateAtOffset(mkpad::PadOrigin(kSeed), offset),
                     out);
}

void RandomBytes(Random& random, std::span<uint8_t> out) {
  for (uint8_t& byte : out) byte = static_cast<uint8_t>(random() % 255);
}

// Makes the file block by block; `make` fills each block from its offset.
template <typename Make>
bool Write(const char* path, uint64_t size, Make make) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  std::vector<uint8_t> block(kBlock);
  bool written = true;
  for (uint64_t offset = 0; offset < size && written; offset += kBlock) {
    const auto part = std::span(block).first(
        static_cast<size_t>(std::min<uint64_t>(kBlock, size - offset)));
    make(offset, part);
    written = std::fwrite(part.data(), 1, part.size(), file) == part.size();
  }
  return std::fclose(file) == 0 && written;
}

// Runs of `length` bytes from random offsets of the pad, each changed in
// `changes` random places. Runs do not cross blocks, which are whole runs.
auto Runs(uint64_t size, size_t length, int changes) {
  return [size, length, changes, random = Random(1)](
             uint64_t, std::span<uint8_t> out) mutable {
    for (size_t at = 0; at < out.size(); at += length) {
      const auto run = out.subspan(at, std::min(length, out.size() - at));
      PadAt(random() % size, run);
      for (int i = 0; i < changes; ++i) {
        run[random() % run.size()] = static_cast<uint8_t>(random() % 255);
      }
    }
  };
}

std::optional<uint64_t> Number(std::string_view text) {
  uint64_t value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// Writes the file `kind` makes, of `size` bytes, to `path`: the exit status,
// 2 for a kind unknown, 1 for a file not written (which it says).
int WriteKind(std::string_view kind, uint64_t size, const char* path);

// The corpus: each file made whole in memory, then changed in place.
using Bytes = std::vector<uint8_t>;

// The pad of `seed` from `offset`.
void SeedPadAt(uint32_t seed, uint64_t offset, std::span<uint8_t> out) {
  mkpad::GeneratePad(mkpad::StateAtOffset(mkpad::PadOrigin(seed), offset), out);
}

Bytes Pad(uint64_t size, uint32_t seed = kSeed) {
  Bytes bytes(static_cast<size_t>(size));
  SeedPadAt(seed, 0, bytes);
  return bytes;
}

std::span<uint8_t> Part(Bytes& bytes, uint64_t offset, uint64_t length) {
  return std::span(bytes).subspan(static_cast<size_t>(offset),
                                  static_cast<size_t>(length));
}

Bytes Filled(Bytes bytes, uint64_t offset, uint64_t length, uint8_t value) {
  std::ranges::fill(Part(bytes, offset, length), value);
  return bytes;
}

Bytes Randomized(Bytes bytes, uint64_t offset, uint64_t length,
                 uint64_t seed = 5) {
  Random random(seed);
  RandomBytes(random, Part(bytes, offset, length));
  return bytes;
}

Bytes Flipped(Bytes bytes, uint64_t offset, uint64_t length, uint8_t bits) {
  for (uint8_t& byte : Part(bytes, offset, length)) byte ^= bits;
  return bytes;
}

// `length` bytes from `from` copied over those at `to`.
Bytes Copied(Bytes bytes, uint64_t from, uint64_t to, uint64_t length) {
  std::memmove(bytes.data() + to, bytes.data() + from,
               static_cast<size_t>(length));
  return bytes;
}

// The pad of `seed`, from its start, over `length` bytes at `offset`.
Bytes WithForeign(Bytes bytes, uint64_t offset, uint64_t length,
                  uint32_t seed) {
  SeedPadAt(seed, 0, Part(bytes, offset, length));
  return bytes;
}

Bytes Inserted(Bytes bytes, uint64_t offset, const Bytes& inserted) {
  bytes.insert(bytes.begin() + static_cast<ptrdiff_t>(offset), inserted.begin(),
               inserted.end());
  return bytes;
}

Bytes Deleted(Bytes bytes, uint64_t offset, uint64_t length) {
  const auto first = bytes.begin() + static_cast<ptrdiff_t>(offset);
  bytes.erase(first, first + static_cast<ptrdiff_t>(length));
  return bytes;
}

Bytes Joined(Bytes first, const Bytes& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// One random byte every `stride` bytes from `from` to `to`: damage dense
// enough that the walk begins a stretch at each.
Bytes Speckled(Bytes bytes, uint64_t from, uint64_t to, uint64_t stride) {
  Random random(6);
  for (uint64_t at = from; at < to && at < bytes.size(); at += stride) {
    bytes[static_cast<size_t>(at)] ^= static_cast<uint8_t>(1 + random() % 255);
  }
  return bytes;
}

// A file of the corpus: its bytes, the ranges left as holes (zeros in
// `bytes`, whole 64 KiB blocks), and padcheck's option sets for it beyond
// the plain check.
struct CorpusFile {
  std::string name;
  std::function<Bytes()> make;
  std::vector<std::pair<uint64_t, uint64_t>> holes;
  std::vector<std::string> options;
};

constexpr uint64_t kKiB = 1024;
constexpr uint64_t kMiB = kKiB * kKiB;

std::vector<CorpusFile> CorpusFiles() {
  std::vector<CorpusFile> files;
  const auto add = [&](std::string name, std::function<Bytes()> make,
                       std::vector<std::string> options = {},
                       std::vector<std::pair<uint64_t, uint64_t>> holes = {}) {
    files.push_back({std::move(name), std::move(make), std::move(holes),
                     std::move(options)});
  };
  const std::string seed_option = "--seed " + std::to_string(kSeed);
  for (uint64_t size : {1, 2, 11, 12, 13, 63, 64, 65, 100, 4096}) {
    add("intact-" + std::to_string(size), [size] { return Pad(size); });
  }
  add("tiny-changed-12", [] { return Randomized(Pad(12), 5, 1); });
  add("tiny-random-100", [] { return Randomized(Pad(100), 0, 100); });
  add("tiny-zeros-64", [] { return Bytes(64); });
  add("tiny-other-seed-13", [] { return Pad(13, 99); }, {seed_option});
  add("intact-1m", [] { return Pad(kMiB); },
      {seed_option, "--size 1000000", "--seed 7"});
  add("zero-filled-1m", [] { return Bytes(kMiB); });
  add("ones-1m", [] { return Filled(Pad(kMiB), 0, kMiB, 0xFF); });
  add("zeros", [] { return Filled(Pad(kMiB), 100000, 4 * kKiB, 0); });
  add("ones", [] { return Filled(Pad(kMiB), 100000, 4 * kKiB, 0xFF); });
  add("start-ones", [] { return Filled(Pad(kMiB), 0, 16, 0xFF); });
  add("start-zeros", [] { return Filled(Pad(kMiB), 0, 16, 0); });
  add("inserted-byte", [] { return Inserted(Pad(kMiB), 300000, {0x41}); });
  add("inserted-block",
      [] { return Inserted(Pad(kMiB), 300000, Bytes(1000, 0x42)); });
  add("deleted-byte", [] { return Deleted(Pad(kMiB), 300000, 1); },
      {seed_option, "--size 1048576"});
  add("deleted-block", [] { return Deleted(Pad(kMiB), 300000, 1000); });
  add("repeat", [] { return Copied(Pad(kMiB), 100000, 500000, 64 * kKiB); });
  add("repeat-of-start", [] { return Copied(Pad(kMiB), 0, 600000, 4 * kKiB); });
  add("forward-copy", [] { return Copied(Pad(kMiB), 900000, 200000, 5000); });
  add("wrap", [] {
    const Bytes pad = Pad(kMiB);
    const Bytes last(pad.end() - 256 * kKiB, pad.end());
    return Joined(Joined(last, last), Joined(last, last));
  });
  add("foreign", [] { return WithForeign(Pad(kMiB), 400000, 64 * kKiB, 7); });
  add("foreign-short", [] { return WithForeign(Pad(kMiB), 400000, 70, 7); });
  add("joined", [] { return Joined(Pad(kMiB), Pad(kMiB, 7)); });
  add("flipped", [] { return Flipped(Pad(kMiB), 200000, 2 * kKiB, 0x04); });
  add("flipped-two-bits", [] { return Flipped(Pad(kMiB), 200000, 300, 0x81); });
  add("other", [] { return Randomized(Pad(kMiB), 700000, 3000); });
  add("other-seeded", [] { return Randomized(Pad(kMiB), 700000, 3000); },
      {seed_option, "--seed 7"});
  add("truncated", [] { return Pad(1000000); }, {"--size 1048576"});
  add("extended", [] { return Randomized(Pad(kMiB + 100), kMiB, 100); },
      {"--size 1048576"});
  add("mixed", [] {
    Bytes bytes = Pad(4 * kMiB);
    bytes = Filled(bytes, 100000, 5000, 0);
    bytes = Filled(bytes, 300000, 777, 0xFF);
    bytes = Copied(bytes, 10000, 500000, 9000);
    bytes = WithForeign(bytes, 800000, 20000, 12345);
    bytes = Flipped(bytes, 1200000, 4000, 0x10);
    bytes = Randomized(bytes, 1600000, 1234);
    bytes = Deleted(bytes, 2000000, 3);
    return Inserted(bytes, 3000000, Bytes(17, 0x33));
  });
  add("random-1m", [] { return Randomized(Bytes(kMiB), 0, kMiB); });
  // Candidates past the start's: a first run of another pad before the
  // pad sampled most, and damage byte by byte, which only the majority
  // search names.
  add("first-run-of-another", [] {
    Bytes bytes = Filled(Pad(kMiB), 0, 16, 0xFF);
    SeedPadAt(7, 16, Part(bytes, 16, 4096));
    return bytes;
  });
  add("spread-byte-by-byte", [] {
    Bytes bytes = Pad(256 * kKiB);
    Random random(7);
    for (uint8_t& byte : bytes) {
      if (random() % 5 < 2) byte = static_cast<uint8_t>(random());
    }
    return bytes;
  });
  // Holes read as zeros, and are told apart from a pad's bytes unread.
  add("hole-middle", [] { return Filled(Pad(4 * kMiB), kMiB, kMiB, 0); }, {},
      {{kMiB, kMiB}});
  add("hole-start", [] { return Filled(Pad(4 * kMiB), 0, 64 * kKiB, 0); }, {},
      {{0, 64 * kKiB}});
  add("hole-end", [] { return Filled(Pad(4 * kMiB), 3 * kMiB, kMiB, 0); }, {},
      {{3 * kMiB, kMiB}});
  add("sparse-zeros", [] { return Bytes(8 * kMiB); }, {}, {{0, 8 * kMiB}});
  add("hole-in-dense",
      [] {
        return Filled(Speckled(Pad(12 * kMiB), kMiB, 12 * kMiB, 4096), 6 * kMiB,
                      2 * kMiB, 0);
      },
      {}, {{6 * kMiB, 2 * kMiB}});
  // Dense damage: the walk in two halves, which meet.
  add("dense-8m", [] { return Speckled(Pad(8 * kMiB), 4096, 8 * kMiB, 4096); },
      {seed_option});
  add("dense-runs-shifted", [] {
    Bytes bytes = Speckled(Pad(16 * kMiB), 4096, 16 * kMiB, 8192);
    for (uint64_t at = 2 * kMiB; at < 15 * kMiB; at += kMiB) {
      bytes = Copied(bytes, at + 300000, at, 5000);
    }
    return bytes;
  });
  // The leading run copied later, in either half of a dense walk: the seed
  // cannot tell the pad's start from its repeat.
  add("dense-leading-copy-12m", [] {
    return Copied(Speckled(Pad(16 * kMiB), kMiB, 16 * kMiB, 4096), 0, 12 * kMiB,
                  256 * kKiB);
  });
  add("dense-leading-copy-3m", [] {
    return Copied(Speckled(Pad(16 * kMiB), kMiB, 16 * kMiB, 4096), 0, 3 * kMiB,
                  256 * kKiB);
  });
  // Streams beyond the window, whose rest is walked as it comes.
  add("intact-70m", [] { return Pad(70 * kMiB); });
  add("damaged-past-window-70m", [] {
    return Randomized(Filled(Pad(70 * kMiB), 66 * kMiB, 1000, 0), 68 * kMiB,
                      500);
  });
  add("damaged-70m", [] {
    return Deleted(Flipped(Pad(70 * kMiB), 10 * kMiB, 100, 1), 67 * kMiB, 2);
  });
  add("copy-from-ahead-70m",
      [] { return Copied(Pad(70 * kMiB), 69 * kMiB, 65 * kMiB, 20000); });
  add("dense-stream-66m",
      [] { return Speckled(Pad(66 * kMiB), 4096, 66 * kMiB, 4096); });
  add("random-start-70m",
      [] { return Randomized(Pad(70 * kMiB), 0, 65 * kMiB); });
  add("random-70m", [] { return Randomized(Bytes(70 * kMiB), 0, 70 * kMiB); });
  return files;
}

// Writes `bytes` to `path`, skipping the holes.
bool WriteWithHoles(const std::filesystem::path& path, const Bytes& bytes,
                    const std::vector<std::pair<uint64_t, uint64_t>>& holes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool written = true;
  uint64_t at = 0;
  const auto write_to = [&](uint64_t end) {
    written = written && (end == at || std::fwrite(bytes.data() + at, 1,
                                                   end - at, file) == end - at);
    at = end;
  };
  for (const auto& [offset, length] : holes) {
    write_to(offset);
    at = offset + length;
    written = written && std::fseek(file, static_cast<long>(at), SEEK_SET) == 0;
  }
  write_to(bytes.size());
  written = std::fclose(file) == 0 && written;
  std::error_code error;
  // A hole at the end leaves the file short until its size is set.
  std::filesystem::resize_file(path, bytes.size(), error);
  return written && !error;
}

int WriteCorpus(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  std::string manifest;
  for (const CorpusFile& file : CorpusFiles()) {
    if (!WriteWithHoles(folder / file.name, file.make(), file.holes)) {
      std::fprintf(stderr, "adversarial_pad: cannot write %s\n",
                   file.name.c_str());
      return 1;
    }
    manifest += file.name + "\n";
    for (const std::string& options : file.options) {
      manifest += file.name + " " + options + "\n";
    }
  }
  // The kinds above, at sizes the walk splits and does not split.
  for (const char* kind : {"runs:13", "runs:64", "runs:512", "runs:4096",
                           "alternate", "seeds", "cut", "tail"}) {
    for (uint64_t size : {3 * kMiB, 16 * kMiB}) {
      std::string name =
          std::string(kind) + "-" + std::to_string(size >> 20) + "m";
      std::ranges::replace(name, ':', '-');
      if (WriteKind(kind, size, (folder / name).c_str()) != 0) return 1;
      manifest += name + "\n";
    }
  }
  if (WriteKind("behind:1048576", 40 * kMiB,
                (folder / "behind-1m-40m").c_str()) != 0) {
    return 1;
  }
  manifest += "behind-1m-40m\n";
  std::FILE* list = std::fopen((folder / "manifest").c_str(), "w");
  if (list == nullptr ||
      std::fwrite(manifest.data(), 1, manifest.size(), list) !=
          manifest.size() ||
      std::fclose(list) != 0) {
    std::fprintf(stderr, "adversarial_pad: cannot write the manifest\n");
    return 1;
  }
  return 0;
}

int WriteKind(std::string_view kind, uint64_t size, const char* path) {
  bool written = false;
  if (kind.starts_with("runs:")) {
    const auto length = Number(kind.substr(5));
    if (!length || *length == 0 || *length > kBlock) return 2;
    written = Write(path, size, Runs(size, *length, 0));
  } else if (kind.starts_with("spaced:")) {
    const auto length = Number(kind.substr(7));
    if (!length || *length == 0 || *length >= kBlock) return 2;
    Random random(7);
    written = Write(path, size, [&](uint64_t, std::span<uint8_t> out) {
      for (size_t at = 0; at < out.size(); at += *length + 1) {
        const auto run = out.subspan(at, static_cast<size_t>(std::min<uint64_t>(
                                             *length + 1, out.size() - at)));
        PadAt(random() % size, run);
        run.back() = static_cast<uint8_t>(random() % 255);
      }
    });
  } else if (kind == "reversed") {
    constexpr size_t kSector = 512;
    const uint64_t sectors = (size + kSector - 1) / kSector;
    written = Write(path, size, [&](uint64_t offset, std::span<uint8_t> out) {
      for (size_t at = 0; at < out.size(); at += kSector) {
        const uint64_t sector = (offset + at) / kSector;
        PadAt((sectors - 1 - sector) * kSector,
              out.subspan(at, std::min(kSector, out.size() - at)));
      }
    });
  } else if (kind == "cut") {
    written = Write(path, size, Runs(size, 64, 13));
  } else if (kind == "alternate") {
    Random random(2);
    written = Write(path, size, [&](uint64_t offset, std::span<uint8_t> out) {
      PadAt(offset, out);
      for (size_t at = 0; at < out.size(); at += 640) {
        const size_t from = std::min(out.size(), at + 64);
        RandomBytes(random,
                    out.subspan(from, std::min(out.size(), at + 640) - from));
      }
    });
  } else if (kind == "seeds") {
    Random random(3);
    written = Write(path, size, [&](uint64_t, std::span<uint8_t> out) {
      for (size_t at = 0; at < out.size(); at += 64) {
        mkpad::GeneratePad(
            static_cast<uint32_t>(random()),
            out.subspan(at, std::min<size_t>(64, out.size() - at)));
      }
    });
  } else if (kind == "tail" || kind.starts_with("behind:")) {
    const auto pad_size =
        kind == "tail" ? std::optional(size / 2) : Number(kind.substr(7));
    if (!pad_size) return 2;
    Random random(4);
    written = Write(path, size, [&](uint64_t offset, std::span<uint8_t> out) {
      PadAt(offset, out);
      const uint64_t from = std::clamp(*pad_size, offset, offset + out.size());
      RandomBytes(random, out.subspan(static_cast<size_t>(from - offset)));
    });
  } else {
    std::fprintf(stderr, "adversarial_pad: unknown kind\n");
    return 2;
  }
  if (!written) {
    std::fprintf(stderr, "adversarial_pad: cannot write %s\n", path);
    return 1;
  }
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--corpus") {
    return WriteCorpus(argv[2]);
  }
  if (argc != 4) {
    std::fprintf(stderr,
                 "usage: adversarial_pad KIND SIZE FILE\n"
                 "       adversarial_pad --corpus DIR\n");
    return 2;
  }
  const auto size = Number(argv[2]);
  if (!size) {
    std::fprintf(stderr, "adversarial_pad: bad size\n");
    return 2;
  }
  return WriteKind(argv[1], *size, argv[3]);
}
