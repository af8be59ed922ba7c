// The in-place row helpers shared by the BMP and PNG readers, the clipboard
// import and the conversion of indexed pictures.
#include "formats/dib_rows.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace pava {
namespace {

TEST(MaskShift, ExamplesOfTheCommonLayouts) {
  struct Case {
    uint32_t mask;
    int bits;
    int shift;
  };
  const Case cases[] = {
      {0x7C00, 16, 7},      {0x03E0, 16, 2}, {0x001F, 16, 3},  // 5-5-5
      {0xF800, 16, 8},      {0x07E0, 16, 3},                   // 5-6-5
      {0xFF0000, 32, 16},   {0xFF00, 32, 8}, {0xFF, 32, 0},    // 8-8-8
      {0, 16, 8},           {0, 32, 8},                        // no bits
      {0x10000, 16, 8},                                        // outside the low 16 bits
      {0xFF000000, 32, 24},                                    // a field at the top
  };
  for (const Case& c : cases)
    EXPECT_EQ(MaskShift(c.mask, c.bits), c.shift) << std::hex << c.mask << " / " << c.bits;
}

TEST(UnpackIndexRow, MostSignificantBitsFirstIncludingAPartialLastByte) {
  struct Case {
    int bits;
    std::vector<uint8_t> packed;
    std::vector<uint8_t> indices;
  };
  const Case cases[] = {
      // 1 bit, 10 pixels: 1011 0001 | 01.. ....
      {1, {0xB1, 0x40}, {1, 0, 1, 1, 0, 0, 0, 1, 0, 1}},
      // 2 bits, 5 pixels: 00 01 10 11 | 10.. ....
      {2, {0x1B, 0x80}, {0, 1, 2, 3, 2}},
      // 4 bits, 3 pixels (odd): the last one is the high nibble of byte 1.
      {4, {0x5A, 0xC3}, {5, 10, 12}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> row(c.indices.size() + 4, 0xEE);
    std::copy(c.packed.begin(), c.packed.end(), row.begin());
    UnpackIndexRow(row.data(), static_cast<int>(c.indices.size()), c.bits);
    EXPECT_EQ(std::vector<uint8_t>(row.begin(), row.begin() + c.indices.size()), c.indices)
        << c.bits << " bits";
    EXPECT_EQ(row[c.indices.size()], 0xEE) << "wrote beyond the row";
  }
}

TEST(ExpandRowToBgr, PaletteLookupMarksTheUsedIndices) {
  std::array<uint32_t, 256> pal{};
  pal[0] = 0x00112233;
  pal[7] = 0xFF445566;  // the flag byte is not a colour
  pal[255] = 0x00ABCDEF;
  std::vector<uint8_t> row = {7, 0, 255, 7, 0, 0, 0, 0, 0, 0, 0, 0};
  std::array<uint8_t, 256> used{};
  ExpandRowToBgr(row.data(), 4, 8, pal.data(), nullptr, used.data());
  const std::vector<uint8_t> bgr = {0x66, 0x55, 0x44, 0x33, 0x22, 0x11,
                                    0xEF, 0xCD, 0xAB, 0x66, 0x55, 0x44};
  EXPECT_EQ(row, bgr);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(used[i], (i == 0 || i == 7 || i == 255) ? 1 : 0) << i;
}

TEST(ExpandRowToBgr, SixteenBitFieldsShiftWithoutReplicatingHighBits) {
  // Pixel words, little-endian. 5-5-5 by default: red 0x7C00, green 0x03E0, blue 0x001F.
  // 0x7FFF: all fields full -> 0xF8 each; 0x4210: each field 0b10000 -> 0x80.
  std::vector<uint8_t> row = {0xFF, 0x7F, 0x10, 0x42, 0x00, 0x00};
  ExpandRowToBgr(row.data(), 2, 16, nullptr, nullptr, nullptr);
  EXPECT_EQ(row, (std::vector<uint8_t>{0xF8, 0xF8, 0xF8, 0x80, 0x80, 0x80}));

  // 5-6-5: red 0xF800 (shift 8), green 0x07E0 (shift 3), blue 0x001F.
  // 0xF800 -> red 0xF8; 0x07E0 -> green 0xFC; 0x001F -> blue 0xF8.
  const uint32_t masks565[3] = {0xF800, 0x07E0, 0x001F};
  std::vector<uint8_t> row2 = {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0, 0, 0};
  ExpandRowToBgr(row2.data(), 3, 16, nullptr, masks565, nullptr);
  EXPECT_EQ(row2, (std::vector<uint8_t>{0, 0, 0xF8, 0, 0xFC, 0, 0xF8, 0, 0}));
}

TEST(ExpandRowToBgr, ThirtyTwoBitsDropTheFourthByte) {
  std::vector<uint8_t> row = {1, 2, 3, 0x80, 4, 5, 6, 0xFF, 7, 8, 9, 0};
  ExpandRowToBgr(row.data(), 3, 32, nullptr, nullptr, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(row.begin(), row.begin() + 9),
            (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(SwapRedBlue, EveryCountSwapsEachPixelAndWritesNoFurther) {
  // Counts around the five-pixel steps of the vector path and its tail.
  for (size_t pixels = 0; pixels <= 40; ++pixels) {
    std::vector<uint8_t> in(3 * pixels);
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 37 + 11);
    std::vector<uint8_t> out(3 * pixels + 16, 0xEE);
    SwapRedBlue(in.data(), out.data(), pixels);
    for (size_t x = 0; x < pixels; ++x) {
      EXPECT_EQ(out[3 * x], in[3 * x + 2]) << pixels << " pixels, pixel " << x;
      EXPECT_EQ(out[3 * x + 1], in[3 * x + 1]) << pixels << " pixels, pixel " << x;
      EXPECT_EQ(out[3 * x + 2], in[3 * x]) << pixels << " pixels, pixel " << x;
    }
    for (size_t i = 3 * pixels; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << pixels << " pixels";
  }
}

}  // namespace
}  // namespace pava
