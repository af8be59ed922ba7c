// The palette view's grid: orientation, cell size, the entry under a point,
// the lock mark and the current-colour mark.
#include "views/geometry/palette_geometry.h"

#include <gtest/gtest.h>

#include <vector>

namespace pava {
namespace {

TEST(PaletteGrid, SizesFollowTheClientAreaAndTheOrientation) {
  struct Case {
    int w, h;
    bool strip;
    int columns, rows, cellW, cellH, gridW, gridH, mark;
  };
  const std::vector<Case> cases = {
      // A strip of 260 x 100: 8 x 12 cells, min - 2 = 6.
      {260, 100, true, 32, 8, 8, 12, 256, 96, 6},
      // Tall pane: 8 columns, 32 rows; min(25, 20) - 2 = 18 > 16 gives 9.
      {200, 640, false, 8, 32, 25, 20, 200, 640, 9},
      // 8 < m <= 16 gives 8.
      {32 * 14, 8 * 14, true, 32, 8, 14, 14, 448, 112, 8},
      // m = 17 gives 8 (17 / 2).
      {32 * 19, 8 * 19, true, 32, 8, 19, 19, 608, 152, 8},
      // A pane smaller than the grid: no cells, no mark.
      {20, 5, true, 32, 8, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const PaletteGrid g = PaletteGrid::For(c.w, c.h, c.strip);
    EXPECT_EQ(g.columns, c.columns) << c.w << "x" << c.h;
    EXPECT_EQ(g.rows, c.rows) << c.w << "x" << c.h;
    EXPECT_EQ(g.cellWidth, c.cellW) << c.w << "x" << c.h;
    EXPECT_EQ(g.cellHeight, c.cellH) << c.w << "x" << c.h;
    EXPECT_EQ(g.gridWidth, c.gridW) << c.w << "x" << c.h;
    EXPECT_EQ(g.gridHeight, c.gridH) << c.w << "x" << c.h;
    EXPECT_EQ(g.markSize, c.mark) << c.w << "x" << c.h;
  }
}

TEST(PaletteGrid, EntryAtPointAndCellsAgree) {
  const PaletteGrid strip = PaletteGrid::For(260, 100, true);
  struct Case {
    int x, y, entry;
  };
  for (const Case& c : std::vector<Case>{{0, 0, 0},
                                         {7, 11, 0},
                                         {8, 0, 1},
                                         {255, 0, 31},
                                         {0, 12, 32},
                                         {255, 95, 255},
                                         {256, 0, 500},  // the margin beside the grid
                                         {0, 96, 500},
                                         {-1, 0, 500}})
    EXPECT_EQ(strip.EntryAtPoint(c.x, c.y), c.entry) << c.x << "," << c.y;
  const PaletteGrid tall = PaletteGrid::For(200, 640, false);
  EXPECT_EQ(tall.EntryAtPoint(199, 0), 7);
  EXPECT_EQ(tall.EntryAtPoint(0, 20), 8);
  for (const PaletteGrid& g : {strip, tall})
    for (int k = 0; k < 256; ++k) {
      const CellRect r = g.Cell(k);
      ASSERT_EQ(g.EntryAtPoint(r.x, r.y), k);
      ASSERT_EQ(g.EntryAtPoint(r.x + r.width - 1, r.y + r.height - 1), k);
    }
  EXPECT_EQ(strip.Inner(33), (CellRect{9, 13, 6, 10}));
}

TEST(PaletteGrid, LockMarkSitsInTheTopRightCorner) {
  // Cells of 20 x 20: m = 18, mark 9.
  const PaletteGrid g = PaletteGrid::For(32 * 20, 8 * 20, true);
  ASSERT_EQ(g.markSize, 9);
  EXPECT_EQ(g.MarkOuter(1), (CellRect{20 + 20 - 1 - 9, 1, 9, 9}));
  EXPECT_EQ(g.MarkDark(1), (CellRect{31, 2, 7, 7}));
  EXPECT_EQ(g.MarkInner(1), (CellRect{20 + 20 - 2 - 4, 2, 4, 4}));
  // The white square leaves the dark L open at the top right: the dark
  // square's left column and bottom row stay uncovered.
  const CellRect dark = g.MarkDark(1), inner = g.MarkInner(1);
  EXPECT_GT(inner.x, dark.x);
  EXPECT_LT(inner.y + inner.height, dark.y + dark.height);
  EXPECT_EQ(g.CurrentMark(1), (CellRect{23, 3, 14, 14}));
  // A mark of 2 pixels or less has no dark part.
  const PaletteGrid tiny = PaletteGrid::For(32 * 4, 8 * 4, true);
  EXPECT_EQ(tiny.markSize, 2);
  EXPECT_EQ(tiny.MarkDark(0), CellRect{});
}

TEST(PaletteGrid, TransparentPatternIsTheRingPattern) {
  const char* rows[8] = {".##..##.", "#..##..#", "#..##..#", ".##..##.",
                         ".##..##.", "#..##..#", "#..##..#", ".##..##."};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ((kTransparentPattern[static_cast<size_t>(y)] >> (7 - x) & 1) != 0,
                rows[y][x] == '#')
          << x << "," << y;
}

}  // namespace
}  // namespace pava
