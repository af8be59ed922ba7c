// Region clipping and the same-colour pattern byte.
#include "filters/filter_image.h"

#include <algorithm>

namespace pava {

MemRegion RegionOf(const SelRect& sel, int width, int height) {
  MemRegion r;
  if (width <= 0 || height <= 0) return r;
  if (sel.IsEmpty()) return MemRegion{0, 0, width, height};
  // Picture lines count from the top, memory rows from the bottom: with height 10, top 2 and
  // bottom 5 give rows 5 to 7. The subtraction runs in 64 bits so that extreme selection values
  // cannot overflow.
  int64_t x0 = std::max<int64_t>(sel.left, 0);
  int64_t x1 = std::min<int64_t>(sel.right, width);
  int64_t y0 = std::max<int64_t>(int64_t{height} - sel.bottom, 0);
  int64_t y1 = std::min<int64_t>(int64_t{height} - sel.top, height);
  if (x1 <= x0 || y1 <= y0) return r;
  return MemRegion{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1),
                   static_cast<int>(y1)};
}

// Compares indices, not colours; a neighbour outside the picture counts as different.
uint8_t SameColourPattern(const IndexImage& img, int x, int y) {
  const uint8_t c = img.At(x, y);
  uint8_t p = 0;
  for (int k = 0; k < 8; ++k) {
    int nx = x + kNeighbourDx[k], ny = y + kNeighbourDy[k];
    if (img.Inside(nx, ny) && img.At(nx, ny) == c) p |= kNeighbourBit[k];
  }
  return p;
}

}  // namespace pava
