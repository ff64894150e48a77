#include "fill/pad_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pad/pad_content.h"
#include "pad/pad_generator.h"
#include "scratch_dir.h"
#include "test_labels.h"

namespace mkpad {
namespace {

namespace fs = std::filesystem;

class PadWriterTest : public ::testing::Test {
 protected:
  static std::vector<uint8_t> Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  fixtures::ScratchDir scratch_;
  const fs::path dir_ = scratch_.path();
};

TEST_F(PadWriterTest, WritesTheGeneratorsBytes) {
  // Sizes about a piece, the pieces in flight and the helper's threshold.
  PadWriter writer;
  for (const uint64_t size : {uint64_t{4096}, uint64_t{kPadPieceSize} - 1,
                              uint64_t{kPadPieceSize} + 1,
                              uint64_t{kPadPieceSize} * kPadPiecesInFlight + 7,
                              uint64_t{kPadHelperThreshold} + 3}) {
    const uint32_t seed = 0x1234567u + static_cast<uint32_t>(size);
    std::vector<uint64_t> told;
    const PadWritten written = writer.Write(
        dir_ / "pad", seed, size,
        [&](uint64_t bytes) { told.push_back(bytes); }, [] { return false; });
    EXPECT_EQ(written.end, PadEnd::kWhole) << size;
    EXPECT_EQ(written.bytes, size);
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), size) << "the last progress is the whole pad";
    std::vector<uint8_t> expected(size);
    GeneratePadReference(seed, expected);
    EXPECT_TRUE(Read(dir_ / "pad") == expected) << size;
  }
}

// The largest size is made by a helper thread too, as mkpad's are.
MKPAD_TEST_LABELS(PadWriterTest, WritesTheGeneratorsBytes, "threads");

TEST_F(PadWriterTest, AStopLeavesAFirstPart) {
  PadWriter writer;
  const uint64_t size = uint64_t{kPadPieceSize} * 6;
  int asked = 0;
  const PadWritten written = writer.Write(
      dir_ / "pad", 77, size, [](uint64_t) {}, [&] { return ++asked == 2; });
  EXPECT_EQ(written.end, PadEnd::kStopped);
  EXPECT_EQ(written.bytes, uint64_t{kPadPieceSize} * 2);
  std::vector<uint8_t> expected(size);
  GeneratePadReference(77, expected);
  expected.resize(written.bytes);
  EXPECT_TRUE(Read(dir_ / "pad") == expected);
}

TEST_F(PadWriterTest, AFileThatCannotBeMadeFails) {
  PadWriter writer;
  const PadWritten written = writer.Write(
      dir_ / "missing" / "pad", 1, 4096, [](uint64_t) {}, [] { return false; });
  EXPECT_EQ(written.end, PadEnd::kFailed);
  EXPECT_FALSE(written.created);
  EXPECT_EQ(written.bytes, 0u);
  EXPECT_EQ(written.failure.why, "No such file or directory");
  EXPECT_FALSE(written.failure.no_room);
}

TEST_F(PadWriterTest, AFullDeviceFailsWithNoRoom) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  PadWriter writer;
  const PadWritten written = writer.Write(
      "/dev/full", 1, 4096, [](uint64_t) {}, [] { return false; });
  EXPECT_EQ(written.end, PadEnd::kFailed);
  EXPECT_TRUE(written.created);
  EXPECT_EQ(written.bytes, 0u);
  EXPECT_TRUE(written.failure.no_room) << written.failure.why;
}

}  // namespace
}  // namespace mkpad
