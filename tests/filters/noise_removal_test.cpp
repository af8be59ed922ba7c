// Noise removal: the plain variant's lone-pixel rule and region, the pattern
// variant's classes, speck rules and texture protection, and the
// before-the-run semantics of both.
#include "filters/noise_removal.h"

#include <gtest/gtest.h>

#include "index_rows.h"

namespace pava {
namespace {

using test::Case;
using test::CaseName;
using test::IndexPic;
using test::kNone;
using test::Rows;
using test::Sel;

// 0 black, 1 white, 2 red, 3 dark red, 4 blue, 5 red-brown, 6 green,
// 7 yellow, 8 grey, 9 cyan.
Palette256 TestPalette() {
  Palette256 pal;
  pal.fill(kUnusedEntry);
  const PalEntry colours[] = {MakePal(0, 0, 0),    MakePal(255, 255, 255), MakePal(255, 0, 0),
                              MakePal(200, 0, 0),  MakePal(0, 0, 255),     MakePal(210, 0, 0),
                              MakePal(0, 255, 0),  MakePal(255, 255, 0),   MakePal(128, 128, 128),
                              MakePal(0, 255, 255)};
  for (size_t i = 0; i < std::size(colours); ++i) pal[i] = colours[i];
  return pal;
}

// ---- Plain variant ----

class PlainNoise : public ::testing::TestWithParam<Case> {};

TEST_P(PlainNoise, ReplacesLonePixels) {
  const Case& c = GetParam();
  IndexPic pic(c.before);
  std::array<int, 256> use = pic.Usage();
  CollectingReporter rep;
  EXPECT_EQ(RemoveNoise(pic.View(), c.sel, use, rep), c.changed);
  EXPECT_EQ(pic.ToRows(), c.after);
  EXPECT_EQ(use, pic.Usage()) << "useCount kept current";
  EXPECT_TRUE(rep.messages.empty());
  EXPECT_TRUE(pic.PaddingClear());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlainNoise,
    ::testing::Values(
        Case{"lone_pixel", {"00000", "00300", "00000"}, kNone, {"00000", "00000", "00000"}, 1},
        Case{"outer_lines_never_change",
             {"00300", "00000", "00000", "30003"},
             kNone,
             {"00300", "00000", "00000", "30003"},
             0},
        Case{"outer_lines_with_full_selection",
             {"00300", "00000", "00000", "30003"},
             Sel(0, 0, 5, 4),
             {"00300", "00000", "00000", "30003"},
             0},
        Case{"four_and_four_takes_lower", {"337", "357", "377"}, kNone, {"337", "337", "377"}, 1},
        Case{"lower_index_not_first_seen", {"773", "753", "733"}, kNone, {"773", "733", "733"}, 1},
        Case{"eight_colours_kept", {"123", "405", "678"}, kNone, {"123", "405", "678"}, 0},
        Case{"three_of_a_colour_kept", {"112", "353", "444"}, kNone, {"112", "353", "444"}, 0},
        Case{"same_colour_neighbour_kept", {"000", "010", "001"}, kNone, {"000", "010", "001"}, 0},
        // The 1 becomes 0; the 9 next to it saw three 0s before the run and
        // stays, although it would see four after the change.
        Case{
            "decided_before_the_run", {"0004", "0195", "0067"}, kNone, {"0004", "0095", "0067"}, 1},
        // Picture line 2 lies in memory row 3 and is inside; line 4 (memory
        // row 1) is not.
        Case{"selection_rows_are_picture_lines",
             {"000000", "000000", "003000", "000000", "003000", "000000"},
             Sel(1, 1, 4, 4),
             {"000000", "000000", "000000", "000000", "003000", "000000"},
             1},
        Case{"selection_reaching_the_edges",
             {"000000", "000000", "003000", "000000", "003000", "000000"},
             Sel(0, 0, 6, 6),
             {"000000", "000000", "000000", "000000", "000000", "000000"},
             2},
        Case{"tiny_picture", {"03", "00"}, kNone, {"03", "00"}, 0}),
    CaseName());

// ---- Pattern variant ----

TEST(PatternClasses, EveryPatternHasItsClass) {
  int counts[6] = {};
  for (int p = 0; p < 256; ++p)
    ++counts[static_cast<int>(ClassifyPattern(static_cast<uint8_t>(p)))];
  EXPECT_EQ(counts[int(PatternClass::Isolated)], 1);
  EXPECT_EQ(counts[int(PatternClass::Single)], 8);
  EXPECT_EQ(counts[int(PatternClass::PairAdjacent)], 8);
  EXPECT_EQ(counts[int(PatternClass::PairApart)], 20);
  EXPECT_EQ(counts[int(PatternClass::LinePlusCorner)], 8);
  EXPECT_EQ(counts[int(PatternClass::Other)], 256 - 45);
  for (uint8_t p : {0x03, 0x06, 0x09, 0x14, 0x28, 0x60, 0x90, 0xC0})
    EXPECT_EQ(ClassifyPattern(p), PatternClass::PairAdjacent) << int(p);
  for (uint8_t p : {0x18, 0x42, 0x24, 0x81, 0x05, 0x0A, 0x50, 0x22})
    EXPECT_EQ(ClassifyPattern(p), PatternClass::PairApart) << int(p);
  for (uint8_t p : {0x19, 0x1C, 0x38, 0x98, 0x43, 0x46, 0x62, 0xC2})
    EXPECT_EQ(ClassifyPattern(p), PatternClass::LinePlusCorner) << int(p);
  EXPECT_EQ(ClassifyPattern(0xFF), PatternClass::Other);
  EXPECT_EQ(ClassifyPattern(0x1A), PatternClass::Other);  // three bits, no straight line
  EXPECT_TRUE(IsSpeckLike(0x40));
  EXPECT_FALSE(IsSpeckLike(0x00));
  EXPECT_FALSE(IsSpeckLike(0xFF));
}

class PatternNoise : public ::testing::TestWithParam<Case> {};

TEST_P(PatternNoise, RemovesSpecks) {
  const Case& c = GetParam();
  IndexPic pic(c.before);
  CollectingReporter rep;
  EXPECT_EQ(RemoveNoisePattern(pic.View(), TestPalette(), c.sel, rep), c.changed);
  EXPECT_EQ(pic.ToRows(), c.after);
  EXPECT_TRUE(rep.messages.empty());
  EXPECT_TRUE(pic.PaddingClear());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PatternNoise,
    ::testing::Values(
        // Dark red between red and blue takes red, the nearer colour.
        Case{"isolated_takes_nearest",
             {"22444", "22344", "22444"},
             kNone,
             {"22444", "22244", "22444"},
             1},
        // The red-brown 5 is nearest to the dark red 3, but an isolated
        // neighbour is no candidate; both decisions use the picture before
        // the run, so both take blue.
        Case{"isolated_neighbours_are_no_candidates",
             {"44444", "44444", "45344", "44444"},
             kNone,
             {"44444", "44444", "44444", "44444"},
             2},
        Case{"two_pixel_speck",
             {"000000", "001100", "000000"},
             kNone,
             {"000000", "000000", "000000"},
             2},
        // The middle pixel (0x42) has solid neighbours on both sides and
        // takes the nearer of red and blue; the lower end pixel follows the
        // two-pixel rule; the upper one lies on the outermost line and stays.
        Case{"three_pixel_line",
             {"22144", "22144", "22144", "22244"},
             kNone,
             {"22144", "22244", "22244", "22244"},
             2},
        // Vertical stripes of five colours: left to right, columns 1 and 3
        // are protected, and each mark breaks the repetition for the column
        // after it. The middle pixels of columns 2 and 4 then have a solid
        // (protected) neighbour and take its colour, the nearer one when
        // both are; the ends lie on the outermost lines and stay.
        Case{"vertical_stripes",
             {"021435", "021435", "021435", "021435"},
             kNone,
             {"021435", "022445", "022445", "021435"},
             4},
        // An L of three white pixels (corner piece 0x0A) between black on
        // the left and below and red above-right.
        Case{"corner_piece",
             {"00022", "00122", "00112", "00000"},
             kNone,
             {"00022", "00122", "00212", "00000"},
             1},
        // Corners (0x05): a V of white under red, on black. Every decision
        // uses the picture before the run: the arms and the red see the V
        // and go black, the V's tip takes the nearer of red and black.
        Case{"corners_rule",
             {"00000", "01210", "00100", "00000"},
             kNone,
             {"00000", "00000", "00200", "00000"},
             4},
        // Knight (0x11): the left neighbour and the far corner above right.
        Case{"knight_rule",
             {"00000", "02210", "01100", "00000"},
             kNone,
             {"00000", "00000", "00200", "00000"},
             5},
        Case{"full_width_stripes_kept",
             {"0000000", "1111111", "0000000", "1111111", "0000000", "1111111"},
             kNone,
             {"0000000", "1111111", "0000000", "1111111", "0000000", "1111111"},
             0},
        // Stripes inside a frame. Protection runs bottom-up and its marks are
        // seen at once: a 0-row whose row below repeats its shape is marked,
        // which breaks the repetition for the 1-row above it. The ends of the
        // marked rows stay; the ends of the other rows are two-pixel specks
        // against a pair-apart partner and take the frame colour.
        Case{"stripe_protection",
             {"5555555", "5000005", "5111115", "5000005", "5111115", "5000005", "5555555"},
             kNone,
             {"5555555", "5000005", "5511155", "5000005", "5511155", "5000005", "5555555"},
             4},
        // The partner lies outside the selection: its pattern is still known.
        Case{"partner_outside_selection",
             {"000000", "001100", "000000"},
             Sel(2, 1, 3, 2),
             {"000000", "000100", "000000"},
             1},
        Case{"selection_leaves_the_rest",
             {"00000", "03000", "00000", "00030", "00000"},
             Sel(0, 0, 5, 2),
             {"00000", "00000", "00000", "00030", "00000"},
             1}),
    CaseName());

TEST(PatternNoise, CornersOnTheBottomLine) {
  // On the bottom line the tip is kept when both sides are isolated pixels,
  // and changes when they are not.
  NullReporter rep;
  IndexPic isolated({"00000", "01210", "03130"});
  RemoveNoisePattern(isolated.View(), TestPalette(), SelRect{}, rep);
  EXPECT_EQ(isolated.At(2, 2), 1);
  IndexPic joined({"00000", "01210", "33133"});
  RemoveNoisePattern(joined.View(), TestPalette(), SelRect{}, rep);
  EXPECT_EQ(joined.At(2, 2), 3);  // dark red is nearer to white than red
}

TEST(PatternNoise, LocksAreNotLookedAt) {
  Palette256 pal = TestPalette();
  for (int i = 0; i < 10; ++i) pal[i] = WithFlags(pal[i], PAL_LOCK2);
  IndexPic pic({"00000", "00300", "00000"});
  NullReporter rep;
  EXPECT_EQ(RemoveNoisePattern(pic.View(), pal, SelRect{}, rep), 1);
  EXPECT_EQ(pic.ToRows(), (Rows{"00000", "00000", "00000"}));
}

}  // namespace
}  // namespace pava
