/*
 * Computes where windows go on the desktop, both at opening and for the rectangle to remember at
 * closing. The functions share no state and work only on their arguments. Sums are formed in 64
 * bits and narrowed by ToInt at the end, so extreme coordinates clamp instead of overflowing.
 */
#include "doc/window_place.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace pava {

namespace {

// Stored values come from the profile and may be anything; the arithmetic
// runs in 64 bits and the result is brought back into int range.
int ToInt(int64_t v) {
  return static_cast<int>(
      std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

Rect FitWindowRect(const Rect& stored, const Rect& workArea) {
  Rect s = stored;
  if (s.right <= s.left || s.bottom <= s.top) s = Rect{0, 0, 640, 460};
  int64_t left = s.left, top = s.top, right = s.right, bottom = s.bottom;
  const int64_t wl = int64_t{workArea.left} + 4, wt = int64_t{workArea.top} + 4;
  const int64_t wr = int64_t{workArea.right} - 4, wb = int64_t{workArea.bottom} - 4;

  // With wl 4, a stored span of -100..540 becomes 4..644: the right edge moves by the same 104,
  // keeping the width at 640 unless it meets wr.
  if (left < wl) {
    right += wl - left;
    left = wl;
    if (right >= wr) right = wr;
  }
  if (top < wt) {
    bottom += wt - top;
    top = wt;
    if (bottom >= wb) bottom = wb;
  }
  if (right > wr) {
    left -= right - wr;
    right = wr;
    if (left <= wl) left = wl;
  }
  if (bottom > wb) {
    top -= bottom - wb;
    bottom = wb;
    if (top <= wt) top = wt;
  }
  return Rect{ToInt(left), ToInt(top), ToInt(right), ToInt(bottom)};
}

ClosedWindow WindowRectOnClose(const Rect& windowRect, bool minimised, bool maximised) {
  // Minimised is tested first, so it wins when both flags are set.
  if (minimised) return ClosedWindow{Rect{0, 0, 640, 460}, 0};
  if (!maximised) return ClosedWindow{windowRect, 0};
  Rect r{ToInt(int64_t{windowRect.left} + 8), ToInt(int64_t{windowRect.top} + 8),
         ToInt(int64_t{windowRect.right} - 8), ToInt(int64_t{windowRect.bottom} - 8)};
  return ClosedWindow{r, 1};
}

Point PlaceWindow(int width, int height, Point remembered, const Rect& workArea) {
  int64_t x = std::max<int64_t>(remembered.x, workArea.left);
  int64_t y = std::max<int64_t>(remembered.y, workArea.top);
  // Width 300 at x 1800 in a work area ending at 1920 would reach 2100, so x becomes 1620.
  if (x + width > workArea.right) x = int64_t{workArea.right} - width;
  if (y + height > workArea.bottom) y = int64_t{workArea.bottom} - height;
  return Point{ToInt(x), ToInt(y)};
}

}  // namespace pava
