// The page arithmetic of the modify-original sheet: what the fields of the
// resize, rotate and crop pages become after an edit.
#include "doc/modify_pages.h"

#include <gtest/gtest.h>

#include <string>

namespace pava {
namespace {

// ---- Number fields ----

struct ParseCase {
  // Text as typed, followed by the value each parser should return; nullopt means that the parser
  // refuses the text.
  const char* text;
  std::optional<int64_t> asSigned;
  std::optional<int64_t> asUnsigned;
};

// Each text goes through both parsers, because they differ on signs and on range: "+5" is 5 as
// signed but is refused as unsigned.
class FieldParsing : public ::testing::TestWithParam<ParseCase> {};

TEST_P(FieldParsing, AcceptsWhatTheFieldTakes) {
  const ParseCase& c = GetParam();
  EXPECT_EQ(ParseSignedField(c.text), c.asSigned) << '"' << c.text << '"';
  EXPECT_EQ(ParseUnsignedField(c.text), c.asUnsigned) << '"' << c.text << '"';
}

// The limits are those of 32-bit integers, -2147483648 to 2147483647 signed and 0 to 4294967295
// unsigned, held in an int64_t so that both fit. Surrounding blanks and leading zeros are
// accepted. The 23-digit text exceeds even 64 bits, so a parser must detect overflow while reading
// rather than check the range only afterwards.
INSTANTIATE_TEST_SUITE_P(
    Texts, FieldParsing,
    ::testing::Values(
        ParseCase{"320", 320, 320}, ParseCase{"  42 ", 42, 42}, ParseCase{"007", 7, 7},
        ParseCase{"-160", -160, std::nullopt}, ParseCase{"+5", 5, std::nullopt},
        // a cleared field, a lone sign, letters and inner blanks
        ParseCase{"", std::nullopt, std::nullopt}, ParseCase{"-", std::nullopt, std::nullopt},
        ParseCase{"3a", std::nullopt, std::nullopt}, ParseCase{"1 2", std::nullopt, std::nullopt},
        ParseCase{"1.5", std::nullopt, std::nullopt},
        // the edges of the two ranges
        ParseCase{"2147483647", 2147483647, 2147483647},
        ParseCase{"2147483648", std::nullopt, 2147483648},
        ParseCase{"-2147483648", -2147483648LL, std::nullopt},
        ParseCase{"4294967295", std::nullopt, 4294967295LL},
        ParseCase{"4294967296", std::nullopt, std::nullopt},
        ParseCase{"99999999999999999999999", std::nullopt, std::nullopt}));

// ---- Resize page ----

TEST(ResizePage, StartsAtThePictureSizeWithTheAspectKept) {
  const ResizeFields f = ResizeStart(640, 480);
  EXPECT_EQ(f, (ResizeFields{640, 480, 100, 100, true}));
}

// One edit of the resize page, starting from the untouched fields of a picture of the given size.
struct ResizeCase {
  const char* name;
  int imgWidth, imgHeight;
  bool keepAspect;
  ResizeField edited;
  int64_t value;          // typed into the edited field
  ResizeFields expected;  // every field afterwards
};

class ResizeEdits : public ::testing::TestWithParam<ResizeCase> {};

// Only the edited field receives the typed value; the others still hold their starting values when
// ResizeEdited is called. The result must therefore be derived from the edited field and the
// picture size, with the stale fields overwritten.
TEST_P(ResizeEdits, OtherFieldsFollow) {
  const ResizeCase& c = GetParam();
  ResizeFields f = ResizeStart(c.imgWidth, c.imgHeight);
  f.keepAspect = c.keepAspect;
  switch (c.edited) {
    case ResizeField::Width:
      f.newWidth = c.value;
      break;
    case ResizeField::Height:
      f.newHeight = c.value;
      break;
    case ResizeField::WidthPercent:
      f.widthPercent = c.value;
      break;
    case ResizeField::HeightPercent:
      f.heightPercent = c.value;
      break;
  }
  // The fields are compared one at a time so that a failure names the one that is wrong.
  const ResizeFields got = ResizeEdited(f, c.edited, c.imgWidth, c.imgHeight);
  EXPECT_EQ(got.newWidth, c.expected.newWidth);
  EXPECT_EQ(got.newHeight, c.expected.newHeight);
  EXPECT_EQ(got.widthPercent, c.expected.widthPercent);
  EXPECT_EQ(got.heightPercent, c.expected.heightPercent);
  EXPECT_EQ(got.keepAspect, c.keepAspect);
}

// Order matters at the limit: the held side is fixed at 4000 first, then the other side and both
// percentages are worked out again. For 700 % of 640 x 480, the width 4480 becomes 4000, the
// height 4000 * 480 / 640 = 3000 and the percentage 4000 * 100 / 640 = 625. The largest typed
// percentage times 640 is about 2.7 * 10^12, so the products need 64 bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResizeEdits,
    ::testing::Values(
        ResizeCase{"HalfByPercent",
                   640,
                   480,
                   true,
                   ResizeField::WidthPercent,
                   50,
                   {320, 240, 50, 50, true}},
        ResizeCase{
            "WidthInPixels", 640, 400, true, ResizeField::Width, 320, {320, 200, 50, 50, true}},
        ResizeCase{
            "HeightInPixels", 640, 400, true, ResizeField::Height, 100, {160, 100, 25, 25, true}},
        // percentages truncate: 333 of 640 is 52.03 %, its height 208.1
        ResizeCase{"TruncatingDivisions",
                   640,
                   400,
                   true,
                   ResizeField::Width,
                   333,
                   {333, 208, 52, 52, true}},
        ResizeCase{"HeightPercentMirrorsWidth",
                   640,
                   480,
                   true,
                   ResizeField::HeightPercent,
                   25,
                   {160, 120, 25, 25, true}},
        ResizeCase{"WithoutAspectOnlyOneSide",
                   640,
                   480,
                   false,
                   ResizeField::Width,
                   100,
                   {100, 480, 15, 100, false}},
        // 700 %: the wider side is held at 4000, the other follows in proportion
        ResizeCase{"LimitKeepsAspect",
                   640,
                   480,
                   true,
                   ResizeField::WidthPercent,
                   700,
                   {4000, 3000, 625, 625, true}},
        ResizeCase{"LimitOnTheTallerSide",
                   300,
                   600,
                   true,
                   ResizeField::Height,
                   9000,
                   {2000, 4000, 666, 666, true}},
        // equal sides over the limit: the height is the one held
        ResizeCase{"LimitOnSquare",
                   100,
                   100,
                   true,
                   ResizeField::WidthPercent,
                   5000,
                   {4000, 4000, 4000, 4000, true}},
        // without the aspect kept neither side may stay above 4000
        ResizeCase{"LimitWithoutAspect",
                   100,
                   100,
                   false,
                   ResizeField::Width,
                   4500,
                   {4000, 100, 4000, 100, false}},
        ResizeCase{"HugeWidthIsHeld",
                   640,
                   480,
                   true,
                   ResizeField::Width,
                   4294967295LL,
                   {4000, 3000, 625, 625, true}},
        ResizeCase{"HugePercentIsHeld",
                   640,
                   480,
                   true,
                   ResizeField::WidthPercent,
                   4294967295LL,
                   {4000, 3000, 625, 625, true}},
        // nothing is smaller than one pixel; the typed percentage stays
        ResizeCase{"ZeroPercentIsOnePixel",
                   640,
                   480,
                   true,
                   ResizeField::WidthPercent,
                   0,
                   {1, 1, 0, 0, true}},
        ResizeCase{
            "ZeroWidthIsOnePixel", 640, 480, true, ResizeField::Width, 0, {1, 1, 0, 0, true}},
        // a thin picture: 1 % of 50 rows would be 0 rows
        ResizeCase{"ThinSideAtLeastOne",
                   1000,
                   50,
                   true,
                   ResizeField::WidthPercent,
                   1,
                   {10, 1, 1, 1, true}}),
    [](const ::testing::TestParamInfo<ResizeCase>& info) { return std::string(info.param.name); });

// The intermediate results are 3 x 1 at 0 % and 32 x 20 at 5 %. The height must come from the
// picture's 640 x 400 each time: scaled from the previous fields, the 3 x 1 step would spoil the
// ratio, and 320 would end near a height of 106.
TEST(ResizePage, TypingDigitByDigitEndsAtTheFinalValue) {
  // Each keystroke is an edit of its own; "3", "32", "320" must converge.
  ResizeFields f = ResizeStart(640, 400);
  // The result of each edit is fed into the next, as rounding errors could only build up that way.
  for (int64_t typed : {3, 32, 320}) {
    f.newWidth = typed;
    f = ResizeEdited(f, ResizeField::Width, 640, 400);
  }
  EXPECT_EQ(f, (ResizeFields{320, 200, 50, 50, true}));
}

// ---- Rotate page ----

TEST(RotatePage, AnglesAreBroughtIntoHalfATurnEachWay) {
  // The expected values follow from the remainder by 360, which keeps the sign of the input, and
  // then one turn added or taken off if it lies outside -180 to 180. So 200 becomes 200 - 360 =
  // -160, and 2147483647 leaves 127. Both 180 and -180 are in range and stay distinct: 540 gives
  // 180, -540 gives -180.
  const struct {
    int64_t typed;
    int shown;
  } cases[] = {{0, 0},
               {90, 90},
               {180, 180},
               {181, -179},
               {200, -160},
               {359, -1},
               {360, 0},
               {540, 180},
               {541, -179},
               {-90, -90},
               {-180, -180},
               {-181, 179},
               {-540, -180},
               {-200, 160},
               {720, 0},
               {2147483647LL, 127},
               {-2147483648LL, -128}};
  for (const auto& c : cases) EXPECT_EQ(WrapAngle(c.typed), c.shown) << c.typed;
}

// ---- Crop page ----

TEST(CropPage, FieldsAndRectangleDescribeTheSameArea) {
  // The rectangle holds edges and the fields hold a start and a size. Right and bottom are
  // exclusive, so the width is 110 - 10 = 100 with no one added, and converting back must
  // reproduce all four edges.
  const SelRect r{10, 20, 110, 70};
  const CropFields f = CropFromRect(r);
  EXPECT_EQ(f, (CropFields{10, 20, 100, 50}));
  const SelRect back = CropToRect(f);
  EXPECT_EQ(back.left, 10);
  EXPECT_EQ(back.top, 20);
  EXPECT_EQ(back.right, 110);
  EXPECT_EQ(back.bottom, 70);
}

// One edit of the crop page; which field was edited decides what gives way when the rectangle does
// not fit.
struct CropCase {
  const char* name;
  CropFields before;  // with the edited field already holding the typed value
  CropField edited;
  CropFields after;
};

class CropEdits : public ::testing::TestWithParam<CropCase> {};

// Passing the edited field matters because the same four numbers can be repaired in two ways, by
// moving the rectangle or by cutting it.
TEST_P(CropEdits, KeepTheRectangleInsideThePicture) {
  const CropCase& c = GetParam();
  // The picture is 200 x 100.
  EXPECT_EQ(CropEdited(c.before, c.edited, 200, 100), c.after);
}

// Editing a start moves the rectangle and keeps its size: X 500 with width 100 becomes 200 - 100 =
// 100. Editing a size keeps the start and cuts the size: width 100 at X 150 becomes 200 - 150 =
// 50, and height 91 at Y 10 becomes 90. A size never falls below 1, even when zero or a negative
// number is typed.
INSTANTIATE_TEST_SUITE_P(
    Cases, CropEdits,
    ::testing::Values(
        CropCase{"StartInside", {30, 10, 100, 50}, CropField::X, {30, 10, 100, 50}},
        // a start beyond the picture: the rectangle ends at the right edge
        CropCase{"StartBeyondIsPulledBack", {500, 10, 100, 50}, CropField::X, {100, 10, 100, 50}},
        CropCase{"StartJustFits", {100, 10, 100, 50}, CropField::X, {100, 10, 100, 50}},
        CropCase{"NegativeStartIsZero", {-5, 10, 100, 50}, CropField::X, {0, 10, 100, 50}},
        CropCase{"TopBeyondIsPulledBack", {20, 90, 100, 50}, CropField::Y, {20, 50, 100, 50}},
        CropCase{"WidthPastTheEdgeIsCut", {150, 10, 100, 50}, CropField::Width, {150, 10, 50, 50}},
        CropCase{"ZeroWidthIsOne", {20, 10, 0, 50}, CropField::Width, {20, 10, 1, 50}},
        CropCase{"NegativeHeightIsOne", {20, 10, 100, -3}, CropField::Height, {20, 10, 100, 1}},
        CropCase{"HeightToTheBottom", {20, 10, 100, 90}, CropField::Height, {20, 10, 100, 90}},
        CropCase{"HeightPastTheBottom", {20, 10, 100, 91}, CropField::Height, {20, 10, 100, 90}}),
    [](const ::testing::TestParamInfo<CropCase>& info) { return std::string(info.param.name); });

// With no single edited field, the size is limited to the picture first and the start is then
// moved to suit it. For X 180 and width 50 the start becomes 200 - 50 = 150. A width of 999 has to
// become 200 before that, or the latest possible start would be negative.
TEST(CropPage, ADraggedRectangleIsBroughtInside) {
  // Inside already: unchanged.
  EXPECT_EQ(CropInside({5, 6, 50, 40}, 200, 100), (CropFields{5, 6, 50, 40}));
  // Hanging over the right and bottom edges: moved back, size kept.
  EXPECT_EQ(CropInside({180, 90, 50, 40}, 200, 100), (CropFields{150, 60, 50, 40}));
  // Larger than the picture, and empty: the whole side, and one pixel.
  EXPECT_EQ(CropInside({-10, 3, 999, 0}, 200, 100), (CropFields{0, 3, 200, 1}));
}

// The inset is 20 pixels on each side, or a third of a side of 60 or less. Both rules give 20 at
// 60, so there is no jump there. A fixed 20 would leave nothing of a side of 40 or less.
TEST(CropPage, InitialRectangleIsInsetFromTheEdges) {
  // Width and height are treated separately: 45 x 200 uses 45 / 3 = 15 across and 20 down. For 1 x
  // 2 the integer thirds are 0, so the whole picture is selected.
  const struct {
    int w, h;
    SelRect expected;
  } cases[] = {
      {300, 200, {20, 20, 280, 180}},
      {45, 200, {15, 20, 30, 180}},  // a side of 60 or less: a third of it
      {60, 61, {20, 20, 40, 41}},
      {61, 60, {20, 20, 41, 40}},
      {1, 2, {0, 0, 1, 2}},  // tiny pictures keep at least one pixel
  };
  for (const auto& c : cases) {
    const SelRect r = InsetCropRect(c.w, c.h);
    EXPECT_EQ(r.left, c.expected.left) << c.w << "x" << c.h;
    EXPECT_EQ(r.top, c.expected.top) << c.w << "x" << c.h;
    EXPECT_EQ(r.right, c.expected.right) << c.w << "x" << c.h;
    EXPECT_EQ(r.bottom, c.expected.bottom) << c.w << "x" << c.h;
    // Checked for each size, as an inset from both edges could otherwise meet or cross on a tiny
    // picture.
    EXPECT_FALSE(r.IsEmpty());
  }
}

}  // namespace
}  // namespace pava
