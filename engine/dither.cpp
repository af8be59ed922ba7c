// Error diffusion (擬似階調): each pixel takes the entry nearest to its colour
// plus the error carried to it, and passes spread per cent of its own error
// on: 7/16 to the right, and 1/16, 5/16 and 3/16 to columns x - 1, x and
// x + 1 of the next memory row, which is the line above in the picture (the
// upper-left, upper and upper-right neighbours).
#include <algorithm>
#include <vector>

#include "engine/color_reducer.h"
#include "engine/engine_internal.h"

namespace pava {

using engine_detail::ByRed;
using engine_detail::Region;
using engine_detail::SearchDirect;
using engine_detail::SortEntries;

namespace engine_detail {

namespace {

// For a fixed red difference dR, Q over all green and blue differences is at
// least 524.6·dR² (575 less the Schur complement term of the green-blue
// block), so a search outward from the pixel's red value can stop once
// 524·dR² exceeds the best distance found.
constexpr int64_t kRedBound = 524;

// T is int64_t while every channel of the colour lies within ±2^25: the
// differences then stay below 2^25 + 255 and |Q| below 2,522·(2^25 + 255)²,
// well inside 64 bits. Errors that a palette far from the picture's colours
// lets grow beyond that are searched with 128-bit arithmetic.
template <class T>
int SearchDirectAs(const ByRed& s, T R, T G, T B) {
  T best = 0;
  int found = -1;
  auto consider = [&](int k) {
    const T dR = R - s.r[k], dG = G - s.g[k], dB = B - s.b[k];
    const T q = 575 * dR * dR + 971 * dG * dG + 425 * dB * dB + 45 * dR * dG - 292 * dR * dB -
                214 * dG * dB;
    if (found < 0 || q < best || (q == best && s.index[k] > found)) {
      best = q;
      found = s.index[k];
    }
  };
  // First entry whose red is at least R.
  int up = static_cast<int>(std::lower_bound(s.r, s.r + s.n, R) - s.r);
  int down = up - 1;
  while (up < s.n || down >= 0) {
    if (up < s.n) {
      const T d = s.r[up] - R;
      if (found >= 0 && kRedBound * d * d > best) {
        up = s.n;
      } else {
        consider(up++);
      }
    }
    if (down >= 0) {
      const T d = R - s.r[down];
      if (found >= 0 && kRedBound * d * d > best) {
        down = -1;
      } else {
        consider(down--);
      }
    }
  }
  return found;
}

}  // namespace

void SortEntries(const SearchSet& s, ByRed& out) {
  int order[256];
  for (int k = 0; k < s.n; ++k) order[k] = k;
  std::stable_sort(order, order + s.n, [&](int a, int b) { return s.r[a] < s.r[b]; });
  out.n = s.n;
  for (int k = 0; k < s.n; ++k) {
    out.r[k] = s.r[order[k]];
    out.g[k] = s.g[order[k]];
    out.b[k] = s.b[order[k]];
    out.index[k] = s.index[order[k]];
  }
}

int SearchDirect(const ByRed& s, int64_t R, int64_t G, int64_t B) {
  if (s.n == 0) return 0;
  constexpr int64_t kNarrow = int64_t{1} << 25;
  if (R >= -kNarrow && R <= kNarrow && G >= -kNarrow && G <= kNarrow && B >= -kNarrow &&
      B <= kNarrow)
    return SearchDirectAs<int64_t>(s, R, G, B);
  return SearchDirectAs<__int128>(s, R, G, B);
}

}  // namespace engine_detail

int CColorReducer::ditherRegion(const Palette256& pal, const FlagArray& oldFlags,
                                const FlagArray* newIndex, bool cancellable, bool insideOnly,
                                bool writeOutsideOnly, const Region& sel) {
  const engine_detail::SearchSet set = engine_detail::MakeSearchSet(pal, searchCount);
  ByRed sorted;
  SortEntries(set, sorted);
  const int spread = std::clamp(ditherSpread, 0, 100);
  int x0 = 0, x1 = width, y0 = 0, y1 = height;
  if (insideOnly) {
    if (sel.empty) return 1;
    x0 = sel.x0;
    x1 = sel.x1;
    y0 = sel.row0;
    y1 = sel.row1;
  }
  const int cols = x1 - x0;
  // Two rows of errors (64-bit: with a palette that cannot reach the colours
  // of an area, the carried error keeps growing from row to row), red, green, blue per column, one
  // margin column each side.
  std::vector<int64_t> bufA(static_cast<size_t>(cols + 2) * 3, 0);
  std::vector<int64_t> bufB(bufA.size(), 0);
  int64_t* cur = bufA.data();
  int64_t* next = bufB.data();
  const size_t pitch24 = Pitch24(width), pitch8 = Pitch8(width);

  for (int y = y0; y < y1; ++y) {
    if (cancellable && abortFlag.load(std::memory_order_relaxed) != 0) return 0;
    if (y > y0) {
      std::swap(cur, next);
      std::fill(next, next + static_cast<size_t>(cols + 2) * 3, 0);
    }
    const bool rowInSel = !sel.empty && y >= sel.row0 && y < sel.row1;
    const uint8_t* src = orgImage + static_cast<size_t>(y) * pitch24;
    uint8_t* dst = idxImage + static_cast<size_t>(y) * pitch8;
    for (int x = x0; x < x1; ++x) {
      const bool write = !writeOutsideOnly || !(rowInSel && x >= sel.x0 && x < sel.x1);
      int64_t* e = cur + static_cast<size_t>(x - x0 + 1) * 3;   // this column in the current row
      int64_t* n = next + static_cast<size_t>(x - x0 + 1) * 3;  // this column in the next row
      const uint8_t v = dst[x];
      if (oldFlags[v] & PAL_LOCK2) {
        if (newIndex && write) dst[x] = (*newIndex)[v];
        continue;  // a frozen pixel neither takes nor passes on an error
      }
      const uint8_t* p = src + 3 * static_cast<size_t>(x);
      const int64_t R = p[2] + e[0] / 16, G = p[1] + e[1] / 16, B = p[0] + e[2] / 16;
      const int d = SearchDirect(sorted, R, G, B);
      if (write) dst[x] = static_cast<uint8_t>(d);
      const int64_t err[3] = {spread * (R - PalRed(pal[d])) / 100,
                              spread * (G - PalGreen(pal[d])) / 100,
                              spread * (B - PalBlue(pal[d])) / 100};
      for (int c = 0; c < 3; ++c) {
        e[3 + c] += 7 * err[c];
        n[-3 + c] += err[c];
        n[c] += 5 * err[c];
        n[3 + c] = 3 * err[c];
      }
    }
  }
  return 1;
}

}  // namespace pava
