// The palette view's grid: 256 cells as 32 columns by 8 rows in a wide strip
// or 8 by 32 otherwise, the cell of an entry, the entry under a point, and
// the rectangles of a cell's colour, lock mark and current-colour mark.
#pragma once

#include <array>
#include <cstdint>

namespace pava {

// An integer rectangle: left and top inclusive, width and height.
struct CellRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const CellRect&) const = default;
};

struct PaletteGrid {
  int columns = 32, rows = 8;
  int cellWidth = 0, cellHeight = 0;
  int gridWidth = 0, gridHeight = 0;
  int markSize = 8;  // edge of the lock mark

  // The grid for a client area; `strip`: the pane is a wide strip (the views
  // are stacked), which gives 32 columns and 8 rows.
  static PaletteGrid For(int clientWidth, int clientHeight, bool strip);

  // Top-left corner of entry k's cell.
  int CellX(int k) const { return (k % columns) * cellWidth; }
  int CellY(int k) const { return (k / columns) * cellHeight; }
  CellRect Cell(int k) const { return {CellX(k), CellY(k), cellWidth, cellHeight}; }
  // The colour of a cell, inside its 1-pixel frame.
  CellRect Inner(int k) const {
    return {CellX(k) + 1, CellY(k) + 1, cellWidth - 2, cellHeight - 2};
  }
  // The entry under a client point; 500 (no entry) outside the grid.
  int EntryAtPoint(int x, int y) const;

  // The lock mark in the cell's top-right corner: a white square, the dark
  // square one pixel in (when the mark is larger than 2), and the white square
  // that cuts it to an L.
  CellRect MarkOuter(int k) const;
  CellRect MarkDark(int k) const;   // empty when markSize <= 2
  CellRect MarkInner(int k) const;  // empty when markSize <= 2
  // The current-colour ellipse's bounding box: the cell inset by 3 pixels.
  CellRect CurrentMark(int k) const;
};

// The transparent colour's 8 x 8 pattern, rows from the top, bit 7 the
// leftmost pixel; a set bit is white.
constexpr std::array<uint8_t, 8> kTransparentPattern = {0x66, 0x99, 0x99, 0x66,
                                                        0x66, 0x99, 0x99, 0x66};

}  // namespace pava
