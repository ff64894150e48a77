#include "check/byte_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "check/pad_check.h"
#include "check/stream_spool.h"
#include "pad_fixtures.h"
#include "scratch_dir.h"
#include "test_labels.h"

namespace mkpad {
namespace {

class FileByteSourceTest : public ::testing::Test {
 protected:
  fixtures::ScratchDir scratch_;
  std::filesystem::path path_ = scratch_ / "pad";
};

// Counts what the checker reads through a file source.
class CountingSource : public ByteSource {
 public:
  explicit CountingSource(ByteSource& inner) : inner_(inner) {}
  uint64_t size() const override { return inner_.size(); }
  CheckStatus ReadAt(uint64_t offset, std::span<uint8_t> out) override {
    bytes_read_ += out.size();
    return inner_.ReadAt(offset, out);
  }
  uint64_t DataStart(uint64_t offset) override {
    return inner_.DataStart(offset);
  }
  uint64_t DataEnd(uint64_t offset) override { return inner_.DataEnd(offset); }
  uint64_t bytes_read() const { return bytes_read_; }

 private:
  ByteSource& inner_;
  uint64_t bytes_read_ = 0;
};

TEST_F(FileByteSourceTest, AHoleIsNotRead) {
  // 2 GiB with one stored byte of zero in the middle and holes around it.
  const uint64_t size = uint64_t{2} << 30;
  {
    std::ofstream file(path_, std::ios::binary);
    file.seekp(static_cast<std::streamoff>(size / 2));
    file.put('\0');
  }
  std::filesystem::resize_file(path_, size);
  std::unique_ptr<FileByteSource> source;
  const CheckStatus opened = FileByteSource::Open(path_, source);
  ASSERT_TRUE(opened.ok()) << opened.why();
  if (source->DataStart(0) == 0) {
    GTEST_SKIP() << "this file system does not say where holes are";
  }
  EXPECT_LE(source->DataStart(0), size / 2);
  const uint64_t data_end = source->DataEnd(size / 2);
  EXPECT_GT(data_end, size / 2);
  EXPECT_EQ(source->DataStart(size - 1), size);
  // Asked again, within the data told of and in the holes either side: the
  // same answers, whichever the source keeps.
  EXPECT_EQ(source->DataEnd(data_end - 1), data_end);
  EXPECT_EQ(source->DataStart(data_end - 1), data_end - 1);
  EXPECT_LE(source->DataStart(0), size / 2);
  EXPECT_EQ(source->DataStart(data_end), size);

  CountingSource counting(*source);
  const PadReport report = CheckPad(counting);
  EXPECT_EQ(report.status, PadStatus::kZeroFilled);
  EXPECT_EQ(report.size, size);
  EXPECT_LT(counting.bytes_read(), uint64_t{16} << 20);
}

TEST_F(FileByteSourceTest, ReadsAtAnyOffsetAndStopsAtTheEnd) {
  std::ofstream(path_, std::ios::binary) << "0123456789";
  std::unique_ptr<FileByteSource> source;
  const CheckStatus opened = FileByteSource::Open(path_, source);
  ASSERT_TRUE(opened.ok()) << opened.why();
  EXPECT_EQ(source->size(), 10u);
  std::vector<uint8_t> out(3);
  ASSERT_TRUE(source->ReadAt(7, out).ok());
  EXPECT_EQ(std::string(out.begin(), out.end()), "789");
  ASSERT_TRUE(source->ReadAt(1, out).ok());
  EXPECT_EQ(std::string(out.begin(), out.end()), "123");
  // A file with no holes is all data.
  EXPECT_EQ(source->DataStart(4), 4u);
  EXPECT_EQ(source->DataEnd(4), 10u);
  const CheckStatus past = source->ReadAt(8, out);
  EXPECT_EQ(past.code(), CheckStatus::Code::kUnreadable);
  EXPECT_FALSE(past.why().empty());
}

// A file cut or lengthened after it was opened is not judged: whether its
// holes were asked (a cut file reads as one hole from its new end), its
// bytes were read short, or it grew past what was read; and whether its
// data was asked of before the cut, when the answer is kept, or not.
TEST_F(FileByteSourceTest, AFileThatChangesSizeIsNotJudged) {
  const std::vector<uint8_t> pad = fixtures::Pad(0x5EED, 3 << 20);
  struct Case {
    const char* what;
    uint64_t new_size;
    const char* error;
  };
  const Case cases[] = {
      {"cut to half", pad.size() / 2, "file shrank while being read"},
      {"cut to one byte", 1, "file shrank while being read"},
      {"lengthened", pad.size() + 4096, "file grew while being read"},
  };
  for (const auto& [c, asked_first] : [&] {
         std::vector<std::pair<Case, bool>> both;
         for (const Case& c : cases) {
           both.emplace_back(c, false);
           both.emplace_back(c, true);
         }
         return both;
       }()) {
    SCOPED_TRACE(testing::Message()
                 << c.what << (asked_first ? ", data asked first" : ""));
    {
      std::ofstream file(path_, std::ios::binary | std::ios::trunc);
      file.write(reinterpret_cast<const char*>(pad.data()),
                 static_cast<std::streamsize>(pad.size()));
    }
    std::unique_ptr<FileByteSource> source;
    const CheckStatus opened = FileByteSource::Open(path_, source);
    ASSERT_TRUE(opened.ok()) << opened.why();
    ASSERT_TRUE(source->KeptItsSize().ok());
    if (asked_first) {
      ASSERT_EQ(source->DataStart(0), 0u);
      ASSERT_EQ(source->DataEnd(0), pad.size());
    }
    std::filesystem::resize_file(path_, c.new_size);
    EXPECT_EQ(source->size(), pad.size());
    EXPECT_EQ(source->KeptItsSize(), CheckStatus::Unreadable(c.error));
    if (c.new_size < pad.size()) {
      // Never taken for a hole, so never mapped as zeros.
      EXPECT_LE(source->DataStart(c.new_size), c.new_size);
      const PadReport report = CheckPad(*source);
      EXPECT_EQ(report.status, PadStatus::kUnreadable);
      EXPECT_EQ(report.error, CheckStatus::Unreadable(c.error));
    }
  }
}
MKPAD_TEST_LABELS(FileByteSourceTest, AFileThatChangesSizeIsNotJudged,
                  "threads");

// The head of a stream gives back exactly the bytes taken, whether they
// were kept or, while they are a known pad's, made again.
TEST(StreamHeadTest, GivesBackTheBytesTaken) {
  const std::vector<uint8_t> pad = fixtures::Pad(0x600D, 5000);
  std::vector<uint8_t> changed = pad;
  changed[3000] ^= 0x40;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::optional<uint32_t> pad;
    uint64_t kept;  // the bytes held in memory
  };
  const Case cases[] = {
      {"the pad, its seed known", pad, 0x600D, 0},
      {"the pad, another seed named", pad, 0x600E, 5000},
      {"the pad changed past its first blocks", changed, 0x600D, 2936},
      {"no seed known", pad, std::nullopt, 5000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StreamHead head;
    // Taken in blocks, the first before the pad is known.
    head.Append(std::span(c.bytes).first(64), std::nullopt);
    for (size_t at = 64; at < c.bytes.size(); at += 1000) {
      head.Append(std::span(c.bytes).subspan(
                      at, std::min<size_t>(1000, c.bytes.size() - at)),
                  c.pad);
    }
    ASSERT_EQ(head.size(), c.bytes.size());
    EXPECT_EQ(head.kept(), c.kept);
    std::vector<uint8_t> back(c.bytes.size());
    ASSERT_TRUE(head.ReadAt(0, back).ok());
    EXPECT_EQ(back, c.bytes);
    std::vector<uint8_t> middle(1500);
    ASSERT_TRUE(head.ReadConcurrently(2500, middle).ok());
    EXPECT_TRUE(
        std::equal(middle.begin(), middle.end(), c.bytes.begin() + 2500));
    EXPECT_FALSE(
        head.ReadAt(c.bytes.size() - 1, std::span(back).first(2)).ok());
  }
}

// A stream's spool gives back exactly the bytes taken, at any offset and
// length: the pad's blocks and zeros made again, the rest from its file, and
// only the rest counted against its limit.
TEST(StreamSpoolTest, GivesBackTheBytesTakenAndKeepsOnlyWhatItMust) {
  constexpr uint32_t kSeed = 0x600D;
  constexpr size_t kBlock = StreamSpool::kBlock;
  constexpr uint64_t kStart = 1000;  // the spool's first byte in the stream
  std::vector<uint8_t> stream = fixtures::Pad(kSeed, kStart + 6 * kBlock + 77);
  // Its blocks, from kStart: the pad, zeros, the pad with one byte changed,
  // the pad, zeros across two, and the pad's last bytes.
  std::fill_n(stream.begin() + kStart + kBlock, kBlock, 0);
  stream[kStart + 2 * kBlock + 5] ^= 1;
  std::fill_n(stream.begin() + kStart + 4 * kBlock, 2 * kBlock, 0);
  const auto rest = std::span(stream).subspan(kStart);
  struct Case {
    const char* what;
    std::optional<uint32_t> pad;
    uint64_t limit;
    uint64_t stored;  // bytes written, when all are kept
    bool kept;
  };
  const Case cases[] = {
      {"the pad known", kSeed, kBlock, kBlock, true},
      {"no pad known", std::nullopt, 4 * kBlock, 3 * kBlock + 77, true},
      {"more to keep than the limit", std::nullopt, 3 * kBlock, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StreamSpool spool(kStart, c.pad, c.limit);
    for (size_t at = 0; at < rest.size(); at += 10007) {
      spool.Append(rest.subspan(at, std::min<size_t>(10007, rest.size() - at)));
    }
    spool.Finish();
    EXPECT_EQ(spool.end(), stream.size());
    EXPECT_EQ(spool.lost().ok(), c.kept);
    if (!c.kept) {
      std::vector<uint8_t> one(1);
      EXPECT_FALSE(spool.ReadAt(kStart, one).ok());
      continue;
    }
    EXPECT_EQ(spool.stored(), c.stored);
    for (const auto& [offset, length] :
         {std::pair<uint64_t, size_t>{kStart, rest.size()},
          {kStart + kBlock - 3, 7},
          {kStart + 2 * kBlock + 1, kBlock},
          {stream.size() - 1, 1},
          {stream.size(), 0}}) {
      std::vector<uint8_t> back(length);
      ASSERT_TRUE(spool.ReadAt(offset, back).ok()) << offset;
      EXPECT_TRUE(std::equal(back.begin(), back.end(),
                             stream.begin() + static_cast<ptrdiff_t>(offset)))
          << offset;
    }
    std::vector<uint8_t> two(2);
    EXPECT_FALSE(spool.ReadAt(stream.size() - 1, two).ok());
    EXPECT_FALSE(spool.ReadAt(kStart - 1, two).ok());
  }
}

}  // namespace
}  // namespace mkpad
