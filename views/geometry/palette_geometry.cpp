// The palette view's grid arithmetic (see palette_geometry.h).
#include "views/geometry/palette_geometry.h"

#include <algorithm>

namespace pava {

namespace {
constexpr int kNoEntry = 500;
}

// Integer division gives all cells one size, so leftover pixels at the right and bottom belong to
// no entry. A 650 x 160 strip makes 20 x 20 cells and a grid 640 wide; the smaller side less 2 is
// 18, so the mark is 9.
PaletteGrid PaletteGrid::For(int clientWidth, int clientHeight, bool strip) {
  PaletteGrid g;
  g.columns = strip ? 32 : 8;
  g.rows = strip ? 8 : 32;
  g.cellWidth = std::max(clientWidth, 0) / g.columns;
  g.cellHeight = std::max(clientHeight, 0) / g.rows;
  g.gridWidth = g.cellWidth * g.columns;
  g.gridHeight = g.cellHeight * g.rows;
  const int m = std::min(g.cellWidth, g.cellHeight) - 2;
  g.markSize = m > 16 ? m / 2 : m > 8 ? 8 : std::max(m, 0);
  return g;
}

int PaletteGrid::EntryAtPoint(int x, int y) const {
  if (x < 0 || y < 0 || x >= gridWidth || y >= gridHeight || cellWidth <= 0 || cellHeight <= 0)
    return kNoEntry;
  return (y / cellHeight) * columns + x / cellWidth;
}

CellRect PaletteGrid::MarkOuter(int k) const {
  const int c = markSize;
  return {CellX(k) + cellWidth - 1 - c, CellY(k) + 1, c, c};
}

CellRect PaletteGrid::MarkDark(int k) const {
  const int c = markSize;
  if (c <= 2) return {};
  const CellRect o = MarkOuter(k);
  return {o.x + 1, o.y + 1, c - 2, c - 2};
}

// Shares the dark square's top-right corner, so painted last it leaves an L along the left and
// bottom. With markSize 8 the dark square is 6 wide and this one 4: arms 2 pixels thick.
CellRect PaletteGrid::MarkInner(int k) const {
  const int c = markSize;
  if (c <= 2) return {};
  return {CellX(k) + cellWidth - 2 - c / 2, CellY(k) + 2, c / 2, c / 2};
}

CellRect PaletteGrid::CurrentMark(int k) const {
  return {CellX(k) + 3, CellY(k) + 3, cellWidth - 6, cellHeight - 6};
}

}  // namespace pava
