// What the clean-up filters share: a view of the reduced picture (one palette
// index per pixel, bottom-up rows), the region a filter works on in memory
// rows, and the eight neighbours of a pixel with their pattern bits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/color_reducer.h"

namespace pava {

// The document's index image, not owned. Memory row 0 is the bottom line of
// the picture; row y + 1 is the line above row y.
struct IndexImage {
  uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  size_t pitch = 0;  // bytes per memory row, at least width

  // A buffer laid out like idxImage: rows padded to 4 bytes.
  static IndexImage Of(uint8_t* pixels, int width, int height) {
    return IndexImage{pixels, width, height, static_cast<size_t>(DibPitch(width, 8))};
  }
  bool Valid() const {
    return pixels != nullptr && width > 0 && height > 0 && pitch >= static_cast<size_t>(width);
  }
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  uint8_t* Row(int y) const { return pixels + static_cast<size_t>(y) * pitch; }
  uint8_t& At(int x, int y) const { return Row(y)[x]; }
};

// Columns x0 .. x1 - 1 and memory rows y0 .. y1 - 1.
struct MemRegion {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool Empty() const { return x1 <= x0 || y1 <= y0; }
  int Width() const { return x1 - x0; }
  int Height() const { return y1 - y0; }
};

// The region of a selection (picture coordinates, half-open; an empty
// rectangle means the whole picture): its columns and the memory rows
// height - bottom .. height - top - 1, clipped to the picture.
MemRegion RegionOf(const SelRect& sel, int width, int height);

// The eight neighbours, numbered 0 below-left, 1 below, 2 below-right,
// 3 right, 4 above-right, 5 above, 6 above-left, 7 left ("above" is the next
// memory row), with the bit each one has in a pattern byte.
constexpr int kNeighbourDx[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
constexpr int kNeighbourDy[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
constexpr uint8_t kNeighbourBit[8] = {0x80, 0x40, 0x20, 0x08, 0x01, 0x02, 0x04, 0x10};

// The pattern byte of pixel (x, y): the bits of the neighbours inside the
// picture that hold the same index.
uint8_t SameColourPattern(const IndexImage& img, int x, int y);

}  // namespace pava
