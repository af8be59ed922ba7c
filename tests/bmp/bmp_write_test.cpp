// Writing the reduced picture as a BMP: the depth chosen from the colour
// count, the exact byte layout, packing of 1- and 4-bit rows, the round trip
// through the reader and every write failure.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "formats/bmp_file.h"
#include "formats/byte_io.h"

namespace pava {
namespace {

using Bytes = std::vector<uint8_t>;

// Reads little-endian. The top byte is widened to uint32_t first because shifting an int of 0x80
// or more left by 24 would overflow the signed type. Neither this nor Get16 checks bounds, so
// callers assert the file size before reading.
uint32_t Get32(const Bytes& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}
uint16_t Get16(const Bytes& b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

// A reduced picture: indices bottom-up at the 8-bit pitch; pixel (x, y) of
// the top-down `rows` lands in buffer row height - 1 - y.
struct Reduced {
  int width, height;
  Bytes image;
};

// Needs at least one row, and every row as long as the first, which alone sets the width. Row 0 of
// `rows` is copied last in the buffer: with three rows of five pixels the pitch is 8, so it starts
// at byte 16.
Reduced MakeReduced(const std::vector<Bytes>& rows) {
  Reduced r{static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), {}};
  const size_t pitch = static_cast<size_t>(DibPitch(r.width, 8));
  // Zeroing fixes the padding bytes too, which the 8-bit test compares along with the pixels.
  r.image.assign(pitch * r.height, 0);
  for (int y = 0; y < r.height; ++y)
    std::copy(rows[y].begin(), rows[y].end(), r.image.begin() + (r.height - 1 - y) * pitch);
  return r;
}

std::array<PalEntry, 256> TestPalette() {
  std::array<PalEntry, 256> pal;
  // The three colour values of an entry mostly differ (entry 1 has 1, 254 and 7), so swapped
  // channels show. Each entry carries one of two flags, so a flag leaking into the file shows as
  // well.
  for (int i = 0; i < 256; ++i)
    pal[i] = MakePal(i, 255 - i, (i * 7) & 0xFF, i % 3 == 0 ? PAL_LOCK : PAL_LOCK2);
  return pal;
}

// Writes with different x and y resolutions, so that exchanged fields are noticed. It uses EXPECT
// because gtest's ASSERT macros work only in functions returning void; the bytes come back even
// after a failure.
Bytes Write(const Reduced& r, int colnum, bool always8,
            std::vector<std::string>* messages = nullptr) {
  MemorySink sink;
  const WriteOutcome out =
      WriteBmpFile(sink, r.width, r.height, 3780, 2835, r.image, TestPalette(), colnum, always8);
  EXPECT_TRUE(out.written);
  if (messages) *messages = out.messages.Texts();
  EXPECT_TRUE(out.messages.empty());
  return sink.bytes;
}

TEST(BmpWrite, DepthAndLayoutFollowTheColourCount) {
  struct Case {
    int colnum;
    bool always8;
    int depth;
  };
  // Both sides of each limit: 2 colours fit 1 bit, 3 to 16 take 4 bits, 17 and more take 8. The
  // last case shows always8 overriding the count.
  const Case cases[] = {{2, false, 1},  {3, false, 4},   {16, false, 4},
                        {17, false, 8}, {256, false, 8}, {2, true, 8}};
  // Only indices 0 and 1 occur, so the same picture is valid at every depth tested.
  const Reduced r = MakeReduced({{0, 1, 0, 1, 1}, {1, 1, 0, 0, 1}, {0, 0, 0, 1, 0}});
  const auto pal = TestPalette();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.colnum << " colours, always8 " << c.always8);
    Bytes f = Write(r, c.colnum, c.always8);
    const uint32_t entries = 1u << c.depth;
    const uint32_t rowSize = static_cast<uint32_t>(DibPitch(5, c.depth));
    // The palette has one 4-byte entry for every value the depth can hold, not for every colour: 3
    // colours give 16 entries and an offset of 54 + 64 = 118.
    const uint32_t offBits = 54 + 4 * entries;
    ASSERT_EQ(f.size(), offBits + rowSize * 3);
    EXPECT_EQ(f[0], 'B');
    EXPECT_EQ(f[1], 'M');
    EXPECT_EQ(Get32(f, 2), f.size());  // file size
    EXPECT_EQ(Get32(f, 6), 0u);        // both reserved words
    EXPECT_EQ(Get32(f, 10), offBits);  // pixel data offset
    EXPECT_EQ(Get32(f, 14), 40u);      // header size
    EXPECT_EQ(Get32(f, 18), 5u);       // width
    EXPECT_EQ(Get32(f, 22), 3u);       // height, bottom-up
    EXPECT_EQ(Get16(f, 26), 1);        // planes
    EXPECT_EQ(Get16(f, 28), c.depth);  // bits
    EXPECT_EQ(Get32(f, 30), 0u);       // no compression
    EXPECT_EQ(Get32(f, 34), 0u);       // image size
    EXPECT_EQ(Get32(f, 38), 3780u);    // x pixels per metre
    EXPECT_EQ(Get32(f, 42), 2835u);    // y pixels per metre
    EXPECT_EQ(Get32(f, 46), entries);  // colours used
    EXPECT_EQ(Get32(f, 50), 0u);       // important colours
    for (uint32_t i = 0; i < entries; ++i) {
      // Blue, green, red and a zero byte where the palette holds its flags.
      ASSERT_EQ(Get32(f, 54 + 4 * i), PalRgb(pal[i])) << "entry " << i;
    }
  }
}

TEST(BmpWrite, OneBitRowsOfTenPixels) {
  const Reduced r = MakeReduced({{1, 0, 0, 0, 0, 0, 0, 0, 1, 1}, {0, 1, 1, 1, 1, 1, 1, 1, 1, 0}});
  Bytes f = Write(r, 2, false);
  // 62 is 54 header bytes plus two palette entries. Ten 1-bit pixels fill 2 bytes, padded to a
  // 4-byte row.
  ASSERT_EQ(f.size(), 62u + 4 * 2);
  // File rows bottom-up: 2 data bytes and 2 zero bytes each.
  EXPECT_EQ(Bytes(f.begin() + 62, f.end()), (Bytes{0x7F, 0x80, 0, 0,  // bottom row: 0111 1111 | 10
                                                   0x80, 0xC0, 0, 0}));  // top row: 1000 0000 | 11
}

TEST(BmpWrite, FourBitRowsOfOddWidth) {
  const Reduced r = MakeReduced({{1, 2, 3, 4, 5, 6, 7, 8, 9}, {15, 0, 14, 1, 13, 2, 12, 3, 11}});
  Bytes f = Write(r, 16, false);
  // 118 is 54 plus 16 palette entries of 4 bytes. Nine 4-bit pixels need 5 bytes, padded to 8.
  ASSERT_EQ(f.size(), 118u + 8 * 2);
  EXPECT_EQ(Bytes(f.begin() + 118, f.end()),
            (Bytes{0xF0, 0xE1, 0xD2, 0xC3, 0xB0, 0, 0, 0,     // bottom row, last pixel high
                   0x12, 0x34, 0x56, 0x78, 0x90, 0, 0, 0}));  // top row
}

TEST(BmpWrite, EightBitsCopyTheImageUnchanged) {
  Reduced r = MakeReduced({{1, 2, 3, 200, 17}, {0, 0, 0, 0, 255}});
  Bytes f = Write(r, 256, false);
  // 1078 is 54 plus 256 entries of 4 bytes. Buffer and file share row order and pitch at this
  // depth, so the comparison covers the padding too.
  EXPECT_EQ(Bytes(f.begin() + 1078, f.end()), r.image);
}

TEST(BmpWrite, RoundTripThroughTheReader) {
  const Reduced r =
      MakeReduced({{0, 1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1, 0}, {2, 2, 2, 0, 0, 1, 1}});
  const auto pal = TestPalette();
  // The counts reach all three depths: 2 gives 1 bit, 7 and 16 give 4, and 40 gives 8. For 2
  // colours the indices are first cut to their lowest bit, since values up to 6 do not fit.
  for (int colnum : {2, 7, 16, 40}) {
    Reduced in = r;
    if (colnum == 2)
      for (auto& v : in.image) v &= 1;
    Bytes f = Write(in, colnum, false);
    MemorySource src(f);
    FilePalette filePal;
    DecodedPicture pic = ReadBmpFile(src, filePal).picture;
    ASSERT_TRUE(pic.HasPicture()) << colnum;
    EXPECT_EQ(pic.width, 7);
    EXPECT_EQ(pic.height, 3);
    EXPECT_EQ(pic.xResolution, 3780);
    EXPECT_EQ(pic.yResolution, 2835);
    // For 7 pixels the 8-bit pitch is 8 and the 24-bit pitch is 21 rounded up to 24. The reader's
    // rows lie at the wider pitch with one index byte per pixel at their start; both buffers are
    // bottom-up, so y needs no flip.
    const size_t pitch8 = 8, pitch24 = 24;
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 7; ++x)
        ASSERT_EQ(pic.pixels[y * pitch24 + x], in.image[y * pitch8 + x]) << colnum;
    for (int i = 0; i < (1 << pic.bitDepth); ++i) EXPECT_EQ(filePal[i], PalRgb(pal[i])) << i;
  }
}

TEST(BmpWrite, EveryShortWriteShowsItsMessage) {
  const Reduced r = MakeReduced({{0, 1, 2, 3, 4}, {4, 3, 2, 1, 0}});
  for (int colnum : {2, 16, 256}) {
    const size_t entries = colnum <= 2 ? 2 : colnum <= 16 ? 16 : 256;
    const size_t total = Write(r, colnum, false).size();
    // Every limit stops at least one byte short of the whole file. With 2 colours the total is 70:
    // limits 0 to 13 fail in the file header, 14 to 53 in the info header, 54 to 61 in the palette
    // and 62 to 69 in the data.
    for (size_t limit = 0; limit < total; ++limit) {
      LimitedSink sink(limit);
      const WriteOutcome out =
          WriteBmpFile(sink, r.width, r.height, 0, 0, r.image, TestPalette(), colnum, false);
      EXPECT_FALSE(out.written);
      const std::vector<std::string> messages = out.messages.Texts();
      const char* want = limit < 14                 ? "ファイルヘッダが書けません"
                         : limit < 54               ? "情報ヘッダが書けません"
                         : limit < 54 + 4 * entries ? "パレットが書けません"
                                                    : "データが書けません";
      ASSERT_EQ(messages.size(), 1u) << colnum << " colours, limit " << limit;
      EXPECT_EQ(messages[0], want) << colnum << " colours, limit " << limit;
    }
    // A sink with room for exactly the whole file must succeed, which pins the upper end of the
    // failing range.
    LimitedSink enough(total);
    EXPECT_TRUE(WriteBmpFile(enough, r.width, r.height, 0, 0, r.image, TestPalette(), colnum, false)
                    .written);
  }
}

TEST(BmpWrite, RefusesAnImageSmallerThanItsSize) {
  MemorySink sink;
  Bytes tooSmall(7, 0);  // 2 rows of pitch 4 need 8 bytes
  const WriteOutcome out = WriteBmpFile(sink, 3, 2, 0, 0, tooSmall, TestPalette(), 256, false);
  EXPECT_FALSE(out.written);
  // The size has to be checked before the headers go out, or the sink would already hold bytes.
  EXPECT_TRUE(sink.bytes.empty());
  EXPECT_EQ(out.messages.Texts(), std::vector<std::string>{"データが書けません"});
}

}  // namespace
}  // namespace pava
