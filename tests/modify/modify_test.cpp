// Crop, rotate and resize of the original picture: quarter turns, the
// rotated size and the background borders of a free rotation, the
// interpolation and area weights of a resize, crops, and refused sizes.
#include "modify/modify_image.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "res/strings.h"

namespace pava {
namespace {

// A 24-bit picture whose pixels are labelled by one character each
// (blue = green = red = the character), rows given top line first.
struct Pic {
  int width = 0, height = 0;
  // Rows lie bottom line first, each padded to DibPitch bytes. The buffer starts zeroed, so a
  // stray write into the padding, or into a target that should stay untouched, can be detected
  // afterwards.
  std::vector<uint8_t> bytes;

  Pic(int w, int h) : width(w), height(h), bytes(Image24Bytes(w, h), 0) {}
  // Needs at least one row, and every row at least as long as the first, because the first row
  // alone sets the width used to index them all.
  explicit Pic(const std::vector<std::string>& rows)
      : Pic(static_cast<int>(rows[0].size()), static_cast<int>(rows.size())) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) Set(x, y, rows[y][x], rows[y][x], rows[y][x]);
  }
  // Takes y from the top and flips it to the bottom-up storage. With 3 x 2 pixels the pitch is 12,
  // so (0, 0) lies at byte 12 and (0, 1) at byte 0. There is no bounds check; callers keep x and y
  // inside the picture.
  uint8_t* Px(int x, int y) {
    return bytes.data() + static_cast<size_t>(height - 1 - y) * DibPitch(width, 24) + x * 3;
  }
  void Set(int x, int y, int r, int g, int b) {
    uint8_t* p = Px(x, y);
    // Bytes are stored blue, green, red, the reverse of the parameter order.
    p[0] = static_cast<uint8_t>(b), p[1] = static_cast<uint8_t>(g), p[2] = static_cast<uint8_t>(r);
  }
  // 0xRRGGBB
  uint32_t Rgb(int x, int y) {
    uint8_t* p = Px(x, y);
    return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
  }
  // Reads back the blue byte alone, which is enough for pictures built from labels because their
  // three channels are equal. Colour tests compare Rgb instead.
  std::vector<std::string> Labels() {
    std::vector<std::string> rows(height, std::string(width, ' '));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) rows[y][x] = static_cast<char>(Px(x, y)[0]);
    return rows;
  }
  // Checks the bytes after the last pixel of each row. Width 3 leaves 3 such bytes (9 of 12 used)
  // and width 5 leaves one, while width 4 has none and passes trivially.
  bool PaddingClear() const {
    const size_t pitch = DibPitch(width, 24);
    for (int r = 0; r < height; ++r)
      for (size_t i = static_cast<size_t>(width) * 3; i < pitch; ++i)
        if (bytes[r * pitch + i] != 0) return false;
    return true;
  }
  void Fill(int r, int g, int b) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) Set(x, y, r, g, b);
  }
};

using Labels = std::vector<std::string>;

const Labels kSource = {"ABC", "DEF"};

struct QuarterCase {
  int angle;
  Labels expected;
};

// Instantiated with the prefix Angles, so these cases run as the suite Angles/Quarter. That keeps
// them apart from the plain TEST(Quarter, ...) suite below, which has a different fixture class;
// GoogleTest does not allow two fixture classes in one suite.
class Quarter : public ::testing::TestWithParam<QuarterCase> {};

TEST_P(Quarter, ExactPixelMoves) {
  const QuarterCase& c = GetParam();
  Pic src(kSource);
  // The target takes its size from RotatedSize, so the two functions have to agree: 3 x 2 becomes
  // 2 x 3 at 90, -90 and 270 degrees and stays 3 x 2 at 0 and 180.
  const RotSize size = RotatedSize(src.width, src.height, c.angle);
  Pic dst(size.width, size.height);
  ASSERT_TRUE(RotateQuarter(src.bytes.data(), src.width, src.height, dst.bytes.data(), dst.width,
                            dst.height, c.angle));
  EXPECT_EQ(dst.Labels(), c.expected);
  EXPECT_TRUE(dst.PaddingClear());
}

INSTANTIATE_TEST_SUITE_P(Angles, Quarter,
                         ::testing::Values(QuarterCase{0, {"ABC", "DEF"}},
                                           // Clockwise: the top-left pixel ends at the top right.
                                           QuarterCase{90, {"DA", "EB", "FC"}},
                                           QuarterCase{-90, {"CF", "BE", "AD"}},
                                           QuarterCase{270, {"CF", "BE", "AD"}},
                                           QuarterCase{180, {"FED", "CBA"}},
                                           QuarterCase{-180, {"FED", "CBA"}}));

TEST(Quarter, RefusesWrongSizesAndAngles) {
  Pic src(kSource), dst(3, 2);
  // A turn by 90 degrees needs a 2 x 3 target, so 3 x 2 is refused although both sizes hold six
  // pixels. The next call has a fitting size for no turn at all, but 45 is not a multiple of 90.
  EXPECT_FALSE(RotateQuarter(src.bytes.data(), 3, 2, dst.bytes.data(), 3, 2, 90));
  EXPECT_FALSE(RotateQuarter(src.bytes.data(), 3, 2, dst.bytes.data(), 3, 2, 45));
  // A refused call leaves the target zeroed, so each label is a NUL character. The strings are
  // built by count because a literal converted from a char pointer would end at its first NUL.
  EXPECT_EQ(dst.Labels(), (Labels{std::string(3, '\0'), std::string(3, '\0')}));
}

TEST(RotatedSize, Rule) {
  EXPECT_EQ(RotatedSize(100, 50, 0).width, 100);
  for (int a : {90, -90}) {
    EXPECT_EQ(RotatedSize(640, 480, a).width, 480);
    EXPECT_EQ(RotatedSize(640, 480, a).height, 640);
  }
  for (int a : {180, -180}) {
    EXPECT_EQ(RotatedSize(640, 480, a).width, 640);
    EXPECT_EQ(RotatedSize(640, 480, a).height, 480);
  }
  // truncate(50 sin 45 + 100 cos 45 + 0.5)
  EXPECT_EQ(RotatedSize(100, 50, 45).width, 106);
  // The height swaps the roles of the sides: 100 sin 45 + 50 cos 45 + 0.5 = 106.57, cut to 106. At
  // 45 degrees both factors are equal, so width and height agree.
  EXPECT_EQ(RotatedSize(100, 50, 45).height, 106);
  // The sine counts by its absolute value too, so the direction of the turn does not change the
  // size.
  EXPECT_EQ(RotatedSize(100, 50, -45).width, 106);
  // 1 degree: 50·0.01745 + 100·0.99985 + 0.5 and 100·0.01745 + 50·0.99985 + 0.5
  EXPECT_EQ(RotatedSize(100, 50, 1).width, 101);
  EXPECT_EQ(RotatedSize(100, 50, 1).height, 52);
  // Beyond 90 degrees the cosine's absolute value is used.
  EXPECT_EQ(RotatedSize(100, 50, 135).width, 106);
  // 25 + 86.60 + 0.5 = 112.10 gives 112. With a signed cosine the sum would be negative.
  EXPECT_EQ(RotatedSize(100, 50, 150).width, static_cast<int>(50 * 0.5 + 100 * 0.8660254 + 0.5));
  // Sides too large for an int are held at INT_MAX, which no buffer accepts.
  const RotSize huge = RotatedSize(INT_MAX, INT_MAX, 45);
  EXPECT_EQ(huge.width, INT_MAX);
  EXPECT_EQ(Image24Bytes(huge.width, huge.height), 0u);
}

TEST(RotateTables, RoundedValues) {
  // Both tables are indexed by degrees + 180 and hold the value times 10000.
  const auto& s = RotSinTable();
  const auto& c = RotCosTable();
  EXPECT_EQ(s[180], 0);
  EXPECT_EQ(c[180], 10000);
  EXPECT_EQ(s[180 + 30], 5000);
  EXPECT_EQ(s[180 + 45], 7071);
  EXPECT_EQ(c[180 + 45], 7071);
  EXPECT_EQ(s[180 - 45], -7071);
  EXPECT_EQ(s[180 + 90], 10000);
  EXPECT_EQ(c[180 + 90], 0);
  EXPECT_EQ(c[0], -10000);  // -180 degrees
  // sin 1 degree is 0.017452, so the scaled 174.52 has to be rounded; cutting it off would give
  // 174.
  EXPECT_EQ(s[180 + 1], 175);
  EXPECT_EQ(c[180 + 60], 5000);
}

TEST(RotateTables, EveryEntryMatchesTheHighPrecisionValues) {
  std::ifstream in(std::string(PAVA_TEST_DATA) + "/modify/rot_tables.txt");
  ASSERT_TRUE(in) << "rot_tables.txt";
  int rows = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    int degrees = 0, sine = 0, cosine = 0;
    ASSERT_TRUE(fields >> degrees >> sine >> cosine) << line;
    // The valid degrees are -180 to 179. These checks stop the test before a bad row could index
    // outside the 360 entries.
    ASSERT_GE(degrees, -180);
    ASSERT_LT(degrees, 180);
    EXPECT_EQ(RotSinTable()[degrees + 180], sine) << degrees;
    EXPECT_EQ(RotCosTable()[degrees + 180], cosine) << degrees;
    ++rows;
  }
  // Catches a data file with missing rows, which the loop alone would accept.
  EXPECT_EQ(rows, 360);
}

// Every output pixel of a small turn, computed independently from the
// fixed-point rule: sources in 1/100 pixel, percent weights, truncating
// divisions, the background (red 250, green 5, blue 128) standing in for
// neighbours outside the picture.
TEST(RotateImage, ThirtyDegreesPixelByPixel) {
  Pic src(4, 3);
  // The greys form a ramp, 10 + 50x + 20y, so an interior result can be checked by hand. Target
  // pixel (2, 2) falls on the source centre (1.5, 1): 10 + 75 + 20 = 105 = 0x69. One pixel to the
  // right moves 0.87 right and 0.5 up in the source, to about (2.37, 0.5), which gives 138 = 0x8A.
  const int grey[3][4] = {{10, 60, 110, 160}, {30, 80, 130, 180}, {50, 100, 150, 200}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) src.Set(x, y, grey[y][x], grey[y][x], grey[y][x]);
  const RotSize size = RotatedSize(4, 3, 30);
  // 1.5 + 3.46 + 0.5 = 5.46 for the width and 2 + 2.60 + 0.5 = 5.10 for the height. The target and
  // the expected table are fixed at 5 x 5, so another size ends the test here.
  ASSERT_EQ(size.width, 5);
  ASSERT_EQ(size.height, 5);
  Pic dst(5, 5);
  // The last three arguments are the background as red, green, blue. Their unequal values make a
  // swapped channel show up in every pixel that mixes with the border.
  RotateImage(src.bytes.data(), 4, 3, dst.bytes.data(), 5, 5, 30, 250, 5, 128);
  const uint32_t expected[5][5] = {
      // top line first, 0xRRGGBB
      {0xFA0580, 0x830745, 0xBF0D66, 0xFA0580, 0xFA0580},
      {0xBF0C66, 0x1D1D1D, 0x3E3E3E, 0x9B4370, 0xEB1882},
      {0x602743, 0x484848, 0x696969, 0x8A8A8A, 0xB47C98},
      {0xDF0D76, 0x9E4672, 0x939393, 0xB4B4B4, 0xE6338D},
      {0xFA0580, 0xFA0580, 0xE5328C, 0xE165A3, 0xFA0580},
  };
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(dst.Rgb(x, y), expected[y][x]) << x << "," << y;
  EXPECT_TRUE(dst.PaddingClear());
}

TEST(RotateImage, FortyFiveDegreesHasBackgroundCorners) {
  Pic src(100, 50);
  src.Fill(200, 100, 50);
  const RotSize size = RotatedSize(100, 50, 45);
  Pic dst(size.width, size.height);
  RotateImage(src.bytes.data(), 100, 50, dst.bytes.data(), dst.width, dst.height, 45, 1, 2, 3);
  const uint32_t bg = 0x010203, fg = 0xC86432;
  EXPECT_EQ(dst.Rgb(0, 0), bg);
  EXPECT_EQ(dst.Rgb(dst.width - 1, 0), bg);
  EXPECT_EQ(dst.Rgb(0, dst.height - 1), bg);
  EXPECT_EQ(dst.Rgb(dst.width - 1, dst.height - 1), bg);
  // A uniform picture stays exactly uniform inside: the weights add to 10000.
  EXPECT_EQ(dst.Rgb(dst.width / 2, dst.height / 2), fg);
  // Lies about 23 rows above the middle. The turned 50-pixel band reaches 25 / cos 45, about 35
  // rows, up from there, so no background is mixed in.
  EXPECT_EQ(dst.Rgb(53, 30), fg);
  EXPECT_TRUE(dst.PaddingClear());
}

TEST(RotateImage, OneDegreeBlendsTheBorder) {
  Pic src(100, 50);
  src.Fill(200, 200, 200);
  const RotSize size = RotatedSize(100, 50, 1);
  Pic dst(size.width, size.height);
  RotateImage(src.bytes.data(), 100, 50, dst.bytes.data(), dst.width, dst.height, 1, 0, 0, 0);
  int blended = 0, background = 0, inside = 0;
  for (int y = 0; y < dst.height; ++y) {
    for (int x = 0; x < dst.width; ++x) {
      const uint32_t v = dst.Rgb(x, y) & 0xFF;
      // Source and background are both grey, so the channels must be weighted alike; multiplying
      // by 0x010101 repeats the blue value in all three.
      EXPECT_EQ(dst.Rgb(x, y), v * 0x010101) << "grey stays grey";
      if (v == 0)
        ++background;
      else if (v == 200)
        ++inside;
      else
        ++blended;
    }
  }
  EXPECT_GT(blended, 100);  // the whole outline is mixed with the background
  EXPECT_GT(background, 0);
  // The target has 101 x 52 = 5252 pixels and the source 5000, so 4000 unblended ones leave room
  // for the mixed outline.
  EXPECT_GT(inside, 4000);
  EXPECT_LT(dst.Rgb(0, 0) & 0xFF, 200u);  // the corner is mostly background
  EXPECT_EQ(dst.Rgb(50, 25), 0xC8C8C8u);
}

TEST(RotateImage, ClockwiseOnScreen) {
  // A clockwise turn by 5 degrees moves the right end of a horizontal line
  // down on screen and the left end up.
  Pic src(99, 9);
  src.Fill(0, 0, 0);
  for (int x = 0; x < 99; ++x) src.Set(x, 4, 255, 255, 255);
  // The target keeps the source size instead of the RotatedSize one, so the picture is turned
  // about the common centre (49, 4) and its ends are cut off.
  Pic dst(99, 9);
  RotateImage(src.bytes.data(), 99, 9, dst.bytes.data(), 99, 9, 5, 0, 0, 0);
  auto brightestRow = [&](int x) {
    int best = 0;
    // Only a strictly brighter row replaces the best one, so a tie goes to the upper row.
    for (int y = 1; y < 9; ++y)
      if ((dst.Rgb(x, y) & 0xFF) > (dst.Rgb(x, best) & 0xFF)) best = y;
    return best;
  };
  EXPECT_EQ(brightestRow(49), 4);
  // Columns 80 and 18 are both 31 pixels from the centre. 31 tan 5 is about 2.7 rows, so the line
  // is still inside the 9 rows there.
  EXPECT_GT(brightestRow(80), 4);
  EXPECT_LT(brightestRow(18), 4);
}

TEST(RotateImage, WidePictureNeedsNoIntOverflow) {
  // C·u reaches 10000 × 250,000: beyond 32 bits.
  constexpr int kW = 250000;
  Pic src(kW, 1);
  src.Fill(90, 90, 90);
  Pic dst(kW, 1);
  RotateImage(src.bytes.data(), kW, 1, dst.bytes.data(), kW, 1, 1, 7, 7, 7);
  // The middle pixel is at most half a pixel off the centre, and 0.5 sin 1 is below 1/100 pixel,
  // so no background enters.
  EXPECT_EQ(dst.Rgb(kW / 2, 0), 0x5A5A5Au);
  // At the ends, 125,000 pixels from the centre, the same turn shifts the source position by about
  // 2180 rows, far outside the single line.
  EXPECT_EQ(dst.Rgb(0, 0), 0x070707u);
  EXPECT_EQ(dst.Rgb(kW - 1, 0), 0x070707u);
}

// ---- Resize ----

// A row of grey values, resized to m pixels on the same height.
std::vector<int> ResizeRow(const std::vector<int>& values, int m) {
  Pic src(static_cast<int>(values.size()), 1);
  for (size_t i = 0; i < values.size(); ++i)
    src.Set(static_cast<int>(i), 0, values[i], values[i], values[i]);
  Pic dst(m, 1);
  // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros need a function that returns
  // void.
  EXPECT_TRUE(ResizeImage(src.bytes.data(), src.width, 1, dst.bytes.data(), m, 1));
  EXPECT_TRUE(dst.PaddingClear());
  std::vector<int> out;
  for (int x = 0; x < m; ++x) out.push_back(dst.Px(x, 0)[0]);
  return out;
}

// Enlarging interpolates between neighbours; shrinking sums weighted source pixels in thousandths.
// Each share is rounded before it is added, so a sum can pass 255: two white pixels merged into
// one give 128 + 128 = 256.
TEST(ResizeImage, Weights) {
  // Positions 0, 25, 50, 75, 100 in hundredths.
  EXPECT_EQ(ResizeRow({0, 200}, 5), (std::vector<int>{0, 50, 100, 150, 200}));
  // A single source pixel has no neighbour to interpolate with, so it is repeated.
  EXPECT_EQ(ResizeRow({7}, 3), (std::vector<int>{7, 7, 7}));
  // Each source pixel adds (v × 500 + 500) / 1000 to its target.
  EXPECT_EQ(ResizeRow({10, 30, 101, 255}, 2), (std::vector<int>{20, 51 + 128}));
  // The sums are clamped at 255.
  EXPECT_EQ(ResizeRow({255, 255}, 1), (std::vector<int>{255}));
  // 3 -> 2: weights 666 | 333, 333 | 667.
  EXPECT_EQ(ResizeRow({90, 60, 30}, 2), (std::vector<int>{60 + 20, 20 + 20}));
  // The middle pixel is split 333 | 333 and the outer ones carry 666 and 667. With rounding,
  // 169.83 becomes 170 and 84.915 becomes 85, so white stays exactly 255.
  EXPECT_EQ(ResizeRow({255, 255, 255}, 2), (std::vector<int>{170 + 85, 85 + 170}));
  EXPECT_EQ(ResizeRow({1, 2, 3, 4}, 4), (std::vector<int>{1, 2, 3, 4}));
}

TEST(ResizeImage, VerticalPassStartsAtTheBottomLine) {
  Pic src(1, 2);
  src.Set(0, 1, 0, 0, 0);  // bottom line
  src.Set(0, 0, 200, 100, 40);
  Pic dst(2, 5);
  ASSERT_TRUE(ResizeImage(src.bytes.data(), 1, 2, dst.bytes.data(), 2, 5));
  // The five rows take 4/4, 3/4, 2/4, 1/4 and 0/4 of the top colour over black: 200, 100, 40
  // becomes 150, 75, 30 = 0x964B1E in the second row. The single column is repeated in both target
  // columns.
  const uint32_t expected[5] = {0xC86428, 0x964B1E, 0x643214, 0x32190A, 0};  // top line first
  for (int y = 0; y < 5; ++y) {
    EXPECT_EQ(dst.Rgb(0, y), expected[y]) << y;
    EXPECT_EQ(dst.Rgb(1, y), expected[y]) << y;
  }
  EXPECT_TRUE(dst.PaddingClear());
}

TEST(ResizeImage, RefusesEmptyAndHugeSizes) {
  // The buffers are far smaller than the sizes passed in the second call below, so the refusal has
  // to come before any pixel is read or written.
  Pic src(2, 2), dst(1, 1);
  EXPECT_FALSE(ResizeImage(src.bytes.data(), 2, 2, dst.bytes.data(), 0, 1));
  // The work buffer of 4000 x 2^28 rows cannot exist; nothing is written.
  EXPECT_FALSE(ResizeImage(src.bytes.data(), 2, 1 << 28, dst.bytes.data(), 4000, 1));
}

// ---- Crop ----

TEST(CropImage, WholePictureAndOneLine) {
  Pic src({"ABCD", "EFGH", "IJKL"});
  Pic whole(4, 3);
  // After the target buffer come the target width and then left, top, right, bottom. Coordinates
  // count from the top line, and right and bottom are exclusive.
  ASSERT_TRUE(CropImage(src.bytes.data(), 4, 3, whole.bytes.data(), 4, 0, 0, 4, 3));
  EXPECT_EQ(whole.bytes, src.bytes);

  Pic line(4, 1);
  ASSERT_TRUE(CropImage(src.bytes.data(), 4, 3, line.bytes.data(), 4, 0, 1, 4, 2));
  EXPECT_EQ(line.Labels(), (Labels{"EFGH"}));

  Pic part(2, 2);
  // Columns 1 to 2 and rows 1 to 2. Width 2 uses 6 of 8 bytes per row, so this crop has padding to
  // check.
  ASSERT_TRUE(CropImage(src.bytes.data(), 4, 3, part.bytes.data(), 2, 1, 1, 3, 3));
  EXPECT_EQ(part.Labels(), (Labels{"FG", "JK"}));
  EXPECT_TRUE(part.PaddingClear());
}

TEST(CropImage, RectangleOutsideThePictureIsRefused) {
  Pic src({"AB", "CD"});
  Pic dst(2, 2);
  EXPECT_FALSE(CropImage(src.bytes.data(), 2, 2, dst.bytes.data(), 2, 1, 0, 3, 2));
  EXPECT_FALSE(CropImage(src.bytes.data(), 2, 2, dst.bytes.data(), 2, -1, 0, 1, 2));
  // The rectangle lies inside the picture, but it is 2 pixels wide and the target only 1.
  EXPECT_FALSE(CropImage(src.bytes.data(), 2, 2, dst.bytes.data(), 1, 0, 0, 2, 2));
  // Top equals bottom, so there are no rows to copy; the call succeeds and the target stays
  // zeroed, as the comparison below confirms.
  EXPECT_TRUE(CropImage(src.bytes.data(), 2, 2, dst.bytes.data(), 2, 0, 1, 2, 1));  // empty
  EXPECT_EQ(dst.bytes, std::vector<uint8_t>(dst.bytes.size(), 0));
}

// ---- The preview ----

TEST(MakePreviewImage, EachKind) {
  Pic org({"ABC", "DEF"});
  NullReporter rep;
  // The fields are kind, width, height, then left, top, right, bottom. Width and height must match
  // the rectangle, here 2 x 1.
  PreviewRequest crop{kModifyCrop, 2, 1, 1, 1, 3, 2};
  PixelBuffer out = MakePreviewImage(org.bytes.data(), 3, 2, crop, rep);
  ASSERT_EQ(out.size(), Image24Bytes(2, 1));
  EXPECT_EQ(out[0], 'E');
  EXPECT_EQ(out[3], 'F');

  PreviewRequest turn{kModifyRotate, 2, 3};
  turn.angle = 90;
  out = MakePreviewImage(org.bytes.data(), 3, 2, turn, rep);
  ASSERT_EQ(out.size(), Image24Bytes(2, 3));
  // The result is stored bottom-up as well: the top line of three starts at 2 x 8 = 16, and its
  // second pixel at byte 19.
  EXPECT_EQ(out[2 * DibPitch(2, 24) + 3], 'A');  // top right

  PreviewRequest free{kModifyRotate, 0, 0};
  free.angle = 30;
  const RotSize size = RotatedSize(3, 2, 30);
  // A free turn needs its size filled in from RotatedSize first; 3 x 2 at 30 degrees gives 4 x 3.
  free.width = size.width, free.height = size.height;
  EXPECT_EQ(MakePreviewImage(org.bytes.data(), 3, 2, free, rep).size(),
            Image24Bytes(size.width, size.height));

  PreviewRequest resize{kModifyResize, 6, 4};
  out = MakePreviewImage(org.bytes.data(), 3, 2, resize, rep);
  ASSERT_EQ(out.size(), Image24Bytes(6, 4));
  // The first byte belongs to the bottom-left pixel, and enlarging keeps the corner pixels
  // unchanged.
  EXPECT_EQ(out[0], 'D');
}

TEST(MakePreviewImage, RefusedSizesShowNoMemory) {
  Pic org(4, 4);
  CollectingReporter rep;
  PreviewRequest big{kModifyResize, 100000, 100000};
  EXPECT_TRUE(MakePreviewImage(org.bytes.data(), 4, 4, big, rep).empty());
  // Each side comes to about 1.47 billion, which still fits an int, so the refusal is due to the
  // byte count and not to the clamp at INT_MAX.
  const RotSize size = RotatedSize(INT_MAX / 2, INT_MAX / 2, 30);
  PreviewRequest turn{kModifyRotate, size.width, size.height};
  turn.angle = 30;
  EXPECT_TRUE(MakePreviewImage(org.bytes.data(), 4, 4, turn, rep).empty());
  // One message for each refused size. The count is asserted first because the next lines index
  // the list.
  ASSERT_EQ(rep.messages.size(), 2u);
  EXPECT_EQ(rep.messages[0], "メモリが足りません");
  EXPECT_EQ(rep.messages[1], LoadString(IDS_NO_MEMORY));

  rep.messages.clear();
  // Right and bottom are 5 in a 4 x 4 picture. A bad rectangle also returns an empty buffer, but
  // without a message, unlike a size that is too large.
  PreviewRequest badCrop{kModifyCrop, 3, 3, 2, 2, 5, 5};
  EXPECT_TRUE(MakePreviewImage(org.bytes.data(), 4, 4, badCrop, rep).empty());
  EXPECT_TRUE(rep.messages.empty());
}

TEST(Image24Bytes, Limits) {
  // Rows are padded to a multiple of 4 bytes: 3 becomes 4 here, and 15 becomes 16 per row in the
  // next check. Zero means the size is refused.
  EXPECT_EQ(Image24Bytes(1, 1), 4u);
  EXPECT_EQ(Image24Bytes(5, 2), 32u);
  EXPECT_EQ(Image24Bytes(0, 5), 0u);
  EXPECT_EQ(Image24Bytes(5, -1), 0u);
  EXPECT_EQ(Image24Bytes(40000, 40000), 0u);
  EXPECT_EQ(Image24Bytes(INT_MAX, 1), 0u);
  // One row of 2^31 bytes is refused, like the readers refuse it.
  EXPECT_EQ(Image24Bytes(715827881, 1), 2147483644u);
  // 715827882 x 3 = 2147483646 is padded up to exactly 2^31. One pixel less ends at 2^31 - 4, the
  // largest row accepted.
  EXPECT_EQ(Image24Bytes(715827882, 1), 0u);
  EXPECT_GT(Image24Bytes(16384, 16384), 0u);
}

}  // namespace
}  // namespace pava
