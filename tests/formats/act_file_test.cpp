// Palette files (.act): 256 triplets red, green, blue, counted up to the last
// triplet that is not black.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <utility>
#include <vector>

#include "formats/act_file.h"
#include "formats/byte_io.h"

namespace pava {
namespace {

// Packs each 0xRRGGBB value into three bytes, red first, from the start of the buffer; the rest
// stays zero, so it reads as black triplets. The size must hold three bytes per colour, as nothing
// checks it.
std::vector<uint8_t> FileBytes(std::initializer_list<uint32_t> rgb, size_t size = 768) {
  std::vector<uint8_t> b(size, 0);
  size_t i = 0;
  for (uint32_t c : rgb) {
    b[i++] = static_cast<uint8_t>(c >> 16);
    b[i++] = static_cast<uint8_t>(c >> 8);
    b[i++] = static_cast<uint8_t>(c);
  }
  return b;
}

// Copies just as many bytes as the array holds, so the vector must be at least that long.
ActBytes Act(const std::vector<uint8_t>& bytes) {
  ActBytes a{};
  std::copy_n(bytes.begin(), a.size(), a.begin());
  return a;
}

TEST(ActFile, ColourCountFromTheLastNonBlackTriplet) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int count;
  };
  std::vector<uint8_t> sixteen = FileBytes({});
  // The red bytes run from 15 (i = 0) to 255 (i = 15), so none of the 16 triplets is black;
  // everything from byte 48 on stays zero.
  for (int i = 0; i < 16; ++i) sixteen[3 * i] = static_cast<uint8_t>(16 * i + 15);
  const Case cases[] = {
      {"16 colours, then black", sixteen, 16},
      {"black in the middle", FileBytes({0xFF0000, 0x000000, 0x0000FF}), 3},
      {"all black", FileBytes({}), 0},
      {"black written as (0, 0, 1)", FileBytes({0xFFFFFF, 0x000001}), 2},
      {"a colour in the last triplet",
       [] {
         auto b = FileBytes({});
         // Byte 767 = 3 * 255 + 2 is the blue of triplet 255, so one non-zero byte there makes the
         // count 256.
         b[767] = 9;
         return b;
       }(),
       256},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ActColourCount(Act(c.bytes)), c.count) << c.name;
    const ActColours colours = ActColoursOf(Act(c.bytes));
    EXPECT_EQ(colours.count, c.count) << c.name;
    EXPECT_EQ(colours.InUse().size(), static_cast<size_t>(c.count)) << c.name;
  }
}

TEST(ActFile, ReadNeeds768Bytes) {
  for (size_t size : {0, 767, 768, 769}) {
    std::vector<uint8_t> bytes = FileBytes({0x102030, 0x000000, 0x405060}, 769);
    // At 767 only the last blue byte is cut off, and it was zero anyway, so the read has to fail
    // on the length and not on the content.
    bytes.resize(size);
    if (size == 769) bytes[768] = 0x77;
    MemorySource src(bytes);
    const ActReadOutcome file = ReadActFile(src);
    EXPECT_EQ(file.read, size >= 768) << size;
    if (!file.read) {
      EXPECT_EQ(file.messages.Texts(),
                std::vector<std::string>{"パレットファイルにデータがありません"});
      continue;
    }
    EXPECT_TRUE(file.messages.empty());
    const ActColours colours = ActColoursOf(file.bytes);
    EXPECT_EQ(colours.count, 3);
    EXPECT_EQ(colours.entries[0], 0x102030u);
    EXPECT_EQ(colours.entries[1], 0x000000u);  // black in the middle is kept
    EXPECT_EQ(colours.entries[2], 0x405060u);
    EXPECT_EQ(colours.entries[3], kUnusedEntry);  // the extra byte is not read
  }
}

// Reads one byte at a time: the reader keeps reading until it has 768.
class TrickleSource final : public ByteSource {
 public:
  explicit TrickleSource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  // Hands out one byte whatever n asks for; 0 means the end of the data or an empty request.
  size_t Read(void* dst, size_t n) override {
    if (n == 0 || pos_ >= bytes_.size()) return 0;
    static_cast<uint8_t*>(dst)[0] = bytes_[pos_++];
    return 1;
  }
  // Seeking exactly to the end is allowed, and the next Read then returns 0; an offset beyond it
  // leaves the position as it was.
  bool Seek(uint64_t offset) override {
    if (offset > bytes_.size()) return false;
    pos_ = offset;
    return true;
  }
  uint64_t Tell() const override { return pos_; }
  uint64_t Size() const override { return bytes_.size(); }

 private:
  std::vector<uint8_t> bytes_;
  size_t pos_ = 0;
};

TEST(ActFile, ReadTakesShortReads) {
  TrickleSource src(FileBytes({0xABCDEF}));
  const ActReadOutcome file = ReadActFile(src);
  ASSERT_TRUE(file.read);
  EXPECT_EQ(ActColoursOf(file.bytes).entries[0], 0xABCDEFu);
  EXPECT_TRUE(file.messages.empty());
}

TEST(ActFile, WriteKeepsABlackLastColourCountable) {
  for (uint8_t flags : {uint8_t{0}, PAL_LOCK, PAL_LOCK2}) {
    // Black in the middle stays (0, 0, 0); a black last one is (0, 0, 1)
    // whatever its flags.
    const PalEntry colours[] = {0xFFFFFF, 0x000000, WithFlags(0x000000, flags)};
    MemorySink sink;
    ASSERT_TRUE(WriteActFile(sink, colours));
    ASSERT_EQ(sink.bytes.size(), 768u);
    EXPECT_EQ(sink.bytes[0], 0xFF);
    EXPECT_EQ(sink.bytes[3 * 1 + 2], 0);
    EXPECT_EQ(sink.bytes[3 * 2 + 2], 1);
    for (size_t i = 9; i < 768; ++i) ASSERT_EQ(sink.bytes[i], 0) << i;
    // Without the 1 in byte 8 the count would drop to 1, since white in triplet 0 would be the
    // last colour that is not black.
    EXPECT_EQ(ActColourCount(Act(sink.bytes)), 3);
  }
}

TEST(ActFile, WriteRoundTripsAndReportsAFailingSink) {
  std::vector<PalEntry> colours;
  // Red equals i, so all entries differ, and the last one, (255, 0, 127), is not black, which
  // keeps the count at 256.
  for (int i = 0; i < 256; ++i) colours.push_back(WithFlags(MakePal(i, 255 - i, i / 2), PAL_OFF));
  const ActBytes bytes = MakeActFile(colours);
  const ActColours back = ActColoursOf(bytes);
  ASSERT_EQ(back.count, 256);
  // The file has room for three colour bytes per entry only, so the flags are stripped before
  // comparing.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(back.entries[i], PalRgb(colours[i])) << i;
  // Nothing to write: 768 black bytes.
  EXPECT_EQ(MakeActFile({}), ActBytes{});

  // 100 bytes is less than the 768 a palette file takes, so the write cannot complete.
  LimitedSink sink(100);
  EXPECT_FALSE(WriteActFile(sink, colours));
}

}  // namespace
}  // namespace pava
