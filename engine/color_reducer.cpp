// Construction, the colour distance and the helpers the other engine files share.
#include "engine/color_reducer.h"

#include <algorithm>
#include <thread>

#include "engine/engine_internal.h"
#include "res/cpu_count.h"

namespace pava {

namespace engine_detail {

// Built once, on the first call; the language makes that initialisation thread-safe. Differences
// are offset by 255, so -255..255 index slots 0..510.
const SquareTables& Squares() {
  static const SquareTables tables = [] {
    SquareTables t{};
    for (int d = -255; d <= 255; ++d) {
      t.red[d + 255] = 575 * d * d;
      t.green[d + 255] = 971 * d * d;
      t.blue[d + 255] = 425 * d * d;
    }
    return t;
  }();
  return tables;
}

// Packs the eligible entries together; index keeps each one's palette number, since positions
// shift once an entry is skipped.
SearchSet MakeSearchSet(const Palette256& pal, int searchCount) {
  SearchSet s;
  int count = std::clamp(searchCount, 0, 256);
  for (int i = 0; i < count; ++i) {
    if (!Eligible(pal[i])) continue;
    s.r[s.n] = PalRed(pal[i]);
    s.g[s.n] = PalGreen(pal[i]);
    s.b[s.n] = PalBlue(pal[i]);
    s.index[s.n] = static_cast<uint8_t>(i);
    ++s.n;
  }
  return s;
}

void SortByRed(const SearchSet& s, ByRed& out) {
  int order[256];
  for (int k = 0; k < s.n; ++k) order[k] = k;
  // A stable sort leaves entries of equal red in palette order.
  std::stable_sort(order, order + s.n, [&](int a, int b) { return s.r[a] < s.r[b]; });
  out.n = s.n;
  for (int k = 0; k < s.n; ++k) {
    out.r[k] = s.r[order[k]];
    out.g[k] = s.g[order[k]];
    out.b[k] = s.b[order[k]];
    out.index[k] = s.index[order[k]];
    out.index32[k] = s.index[order[k]];
  }
}

int SearchPixel(const SquareTables& t, const SearchSet& s, int R, int G, int B) {
  // Box pass: only entries near the colour, and only distances below 5,000,000.
  uint32_t best = UINT32_MAX;
  int found = -1;
  for (int k = 0; k < s.n; ++k) {
    int dR = R - s.r[k], dG = G - s.g[k], dB = B - s.b[k];
    if (dR > 96 || dR < -96 || dG > 71 || dG < -71 || dB > 114 || dB < -114) continue;
    uint32_t q = TableQ(t, dR, dG, dB);
    // Using <= lets the later entry win a tie.
    if (q < 5000000u && q <= best) {
      best = q;
      found = k;
    }
  }
  // Reached only when the box pass accepted nothing, so best is still UINT32_MAX. A lone entry
  // differing by 72 in green alone is found here, being outside the box.
  if (found < 0) {
    for (int k = 0; k < s.n; ++k) {
      uint32_t q = TableQ(t, R - s.r[k], G - s.g[k], B - s.b[k]);
      if (q <= best) {
        best = q;
        found = k;
      }
    }
  }
  // An empty search set yields 255.
  return found < 0 ? 255 : s.index[found];
}

Region ClipSelection(const SelRect& sel, int width, int height) {
  Region r;
  int left = std::max(sel.left, 0), top = std::max(sel.top, 0);
  int right = std::min(sel.right, width), bottom = std::min(sel.bottom, height);
  if (sel.IsEmpty() || right <= left || bottom <= top) return r;
  r.empty = false;
  r.x0 = left;
  r.x1 = right;
  // Rows are counted from the bottom of the picture: with height 100, a selection from top 10 to
  // bottom 30 gives rows 70 up to, but excluding, 90.
  r.row0 = height - bottom;
  r.row1 = height - top;
  return r;
}

}  // namespace engine_detail

CColorReducer::CColorReducer() {
  palette.fill(kUnusedEntry);
  fixPalette.fill(kUnusedEntry);
  fixRank.fill(255);
  fixOrder.fill(255);
}

uint32_t CColorReducer::colourDistance(int dR, int dG, int dB) {
  // The tables only cover differences of -255..255; larger ones are computed directly.
  if (dR >= -255 && dR <= 255 && dG >= -255 && dG <= 255 && dB >= -255 && dB <= 255)
    return engine_detail::TableQ(engine_detail::Squares(), dR, dG, dB);
  return static_cast<uint32_t>(engine_detail::DirectQ(dR, dG, dB));
}

int CColorReducer::threadCount() const {
  // An explicit count is capped at 64; zero or a negative one selects the automatic count, capped
  // at 16.
  if (threads >= 1) return std::min(threads, 64);
  // The CPUs this process may run on (taskset, cpusets), not the machine's.
  return std::min(UsableCpuCount(), 16);
}

}  // namespace pava
