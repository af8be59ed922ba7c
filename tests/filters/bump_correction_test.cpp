// Bump correction: the corner, side and run rules, the j² straight-line
// condition of the run rules, the in-place pass and the selection.
#include "filters/bump_correction.h"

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

class Bumps : public ::testing::TestWithParam<Case> {};

TEST_P(Bumps, Straighten) {
  const Case& c = GetParam();
  IndexPic pic(c.before);
  EXPECT_EQ(CorrectBumps(pic.View(), c.sel), c.changed);
  EXPECT_EQ(pic.ToRows(), c.after);
  EXPECT_TRUE(pic.PaddingClear());
}

INSTANTIATE_TEST_SUITE_P(Rules, Bumps,
                         ::testing::Values(
                             // Side rule (0x07): one pixel hanging below a straight edge.
                             Case{"one_pixel_bump",
                                  {"1111111", "1111111", "0001000", "0000000"},
                                  kNone,
                                  {"1111111", "1111111", "0000000", "0000000"},
                                  1},
                             // Mirror image across the horizontal axis (0xE0): a pixel on top.
                             Case{"one_pixel_bump_upwards",
                                  {"0000000", "0001000", "1111111", "1111111"},
                                  kNone,
                                  {"0000000", "0000000", "1111111", "1111111"},
                                  1},
                             // A notch: the straight edge is not straight below the pixel.
                             Case{"bump_with_uneven_line_below",
                                  {"1111111", "1111111", "0001000", "0020000"},
                                  kNone,
                                  {"1111111", "1111111", "0001000", "0020000"},
                                  0},
                             // Corner rule (0x03): an area's corner sticks out by one pixel.
                             Case{"corner_pixel",
                                  {"001111", "001111", "001000", "000000"},
                                  kNone,
                                  {"001111", "001111", "000000", "000000"},
                                  1},
                             // The bump at x = 3 is removed first; the 0 between the bumps then
                             // is part of a run, not a notch to fill, and the second bump goes as
                             // well. Deciding from the picture before the pass would fill it.
                             Case{"in_place_pass",
                                  {"111111111", "000101000", "000000000"},
                                  kNone,
                                  {"111111111", "000000000", "000000000"},
                                  2},
                             Case{"selection_misses_the_bump",
                                  {"1111111", "1111111", "0001000", "0000000"},
                                  Sel(0, 0, 3, 4),
                                  {"1111111", "1111111", "0001000", "0000000"},
                                  0},
                             Case{"uniform_picture", {"000", "000"}, kNone, {"000", "000"}, 0},
                             Case{"one_pixel_picture", {"5"}, kNone, {"5"}, 0}),
                         CaseName());

// A run of `len` pixels of colour 1 starting at column x hangs below an area
// of 1 that fills the top line; below it a uniform line of 0.
Rows RunPicture(int x, int len, int width, char below = '0') {
  Rows r(3, std::string(width, '0'));
  r[0] = std::string(width, '1');
  for (int i = 0; i < len; ++i) r[1][x + i] = '1';
  r[2] = std::string(width, below);
  return r;
}

struct RunCase {
  const char* name;
  int x, len, width;
  bool straightened;
};

class RunRule : public ::testing::TestWithParam<RunCase> {};

// A run of length j needs more than j² straight pixels beside it: behind it
// (x pixels to its left) or in front of it (width - x - j to its right).
TEST_P(RunRule, NeedsMoreThanJSquaredStraightPixels) {
  const RunCase& c = GetParam();
  IndexPic pic(RunPicture(c.x, c.len, c.width));
  const int changed = CorrectBumps(pic.View(), SelRect{});
  if (c.straightened) {
    EXPECT_EQ(changed, c.len);
    EXPECT_EQ(pic.ToRows(), RunPicture(0, 0, c.width));
  } else {
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(pic.ToRows(), RunPicture(c.x, c.len, c.width));
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, RunRule,
                         ::testing::Values(RunCase{"three_ten_behind", 10, 3, 15, true},
                                           RunCase{"three_nine_behind", 9, 3, 14, false},
                                           RunCase{"three_ten_in_front", 2, 3, 15, true},
                                           RunCase{"three_nine_in_front", 2, 3, 14, false},
                                           RunCase{"two_five_behind", 5, 2, 9, true},
                                           RunCase{"two_four_behind", 4, 2, 8, false}),
                         CaseName());

// A run whose last pixel lies on the picture's edge in its walking direction
// is left alone, however straight the outline behind it; the same run whose
// end pattern comes from the picture instead of the edge is straightened.
TEST(RunRule, RunReachingThePictureEdgeIsLeftAlone) {
  struct EdgeCase {
    const char* name;
    Rows before;
    Rows after;
  };
  const Rows kStraight = RunPicture(0, 0, 15);
  const EdgeCase cases[] = {
      // Forward run walked to the right (first pixel 0x0F), ending on the
      // right edge with 0x16 (E1) there; 12 straight pixels behind it.
      {"forward_on_edge", RunPicture(12, 3, 15), RunPicture(12, 3, 15)},
      {"forward_inside", RunPicture(11, 3, 15), kStraight},
      // Reverse run walked to the left (first pixel 0x17): its last pixel has
      // 0x0B (E0) on the left edge, or where the area above ends.
      {"reverse_on_edge", RunPicture(0, 3, 15), RunPicture(0, 3, 15)},
      {"reverse_inside",
       {"211111111111111", "211111111111111", "211100000000000", "000000000000000"},
       {"211111111111111", "211111111111111", "200000000000000", "000000000000000"}},
  };
  for (const EdgeCase& c : cases) {
    IndexPic pic(c.before);
    EXPECT_EQ(CorrectBumps(pic.View(), SelRect{}), c.before == c.after ? 0 : 3) << c.name;
    EXPECT_EQ(pic.ToRows(), c.after) << c.name;
  }
  // Turned: a run walked upwards (first pixel 0x2B) that ends on the top line.
  Rows across = RunPicture(0, 3, 15);
  Rows rows(15, std::string(3, '0'));
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 3; ++x) rows[y][x] = across[x][y];
  IndexPic turned(rows);
  EXPECT_EQ(CorrectBumps(turned.View(), SelRect{}), 0);
  EXPECT_EQ(turned.ToRows(), rows);
}

TEST(RunRule, OppositeLineMustBeUniform) {
  Rows rows = RunPicture(10, 3, 15);
  rows[2][12] = '2';
  IndexPic pic(rows);
  EXPECT_EQ(CorrectBumps(pic.View(), SelRect{}), 0);
  EXPECT_EQ(pic.ToRows(), rows);
}

TEST(RunRule, VerticalRunAlongAColumn) {
  // The same picture turned: a run of 3 beside a column area on its left.
  Rows across = RunPicture(10, 3, 15);
  Rows rows(15, std::string(3, '0'));
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 3; ++x) rows[y][x] = across[x][y];
  IndexPic pic(rows);
  EXPECT_EQ(CorrectBumps(pic.View(), SelRect{}), 3);
  for (int y = 0; y < 15; ++y) EXPECT_EQ(pic.ToRows()[y], "100") << y;
}

TEST(RunRule, RunStartingInsideTheSelectionIsStraightenedWhole) {
  IndexPic pic(RunPicture(10, 3, 15));
  EXPECT_EQ(CorrectBumps(pic.View(), Sel(10, 1, 11, 2)), 3);
  EXPECT_EQ(pic.ToRows(), RunPicture(0, 0, 15));
}

}  // namespace
}  // namespace pava
