// Error diffusion (擬似階調): each pixel takes the entry nearest to its colour
// plus the error carried to it, and passes spread per cent of its own error
// on: 7/16 to the right, and 1/16, 5/16 and 3/16 to columns x - 1, x and
// x + 1 of the next memory row, which is the line above in the picture (the
// upper-left, upper and upper-right neighbours).
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "engine/color_reducer.h"
#include "engine/engine_internal.h"

namespace pava {

using engine_detail::ByRed;
using engine_detail::Region;
using engine_detail::SearchDirect;
using engine_detail::SortByRed;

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
  int up = static_cast<int>(std::lower_bound(s.r.data(), s.r.data() + s.n, R) - s.r.data());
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

int SearchDirect(const ByRed& s, int64_t R, int64_t G, int64_t B) {
  if (s.n == 0) return 0;
  constexpr int64_t kNarrow = int64_t{1} << 25;
  if (R >= -kNarrow && R <= kNarrow && G >= -kNarrow && G <= kNarrow && B >= -kNarrow &&
      B <= kNarrow)
    return SearchDirectAs<int64_t>(s, R, G, B);
  return SearchDirectAs<__int128>(s, R, G, B);
}

}  // namespace engine_detail

namespace {

// One memory row of the diffusion. Sync lets the wavefront hold a pixel back
// until the row before has passed on everything it carries to it; the
// sequential pass uses NoSync.
struct DitherRow {
  const ByRed* sorted;
  const Palette256* pal;
  const FlagArray* oldFlags;
  const FlagArray* newIndex;
  int spread, x0, x1;
  bool writeOutsideOnly;
  Region sel;

  template <class Sync>
  bool Run(const uint8_t* src, uint8_t* dst, int y, int64_t* cur, int64_t* next, Sync& sync) const {
    const bool rowInSel = !sel.empty && y >= sel.row0 && y < sel.row1;
    for (int x = x0; x < x1; ++x) {
      if (!sync.Ready(x - x0)) return false;
      const bool write = !writeOutsideOnly || !(rowInSel && x >= sel.x0 && x < sel.x1);
      int64_t* e = cur + static_cast<size_t>(x - x0 + 1) * 3;   // this column in the current row
      int64_t* n = next + static_cast<size_t>(x - x0 + 1) * 3;  // this column in the next row
      const uint8_t v = dst[x];
      if ((*oldFlags)[v] & PAL_LOCK2) {
        if (newIndex && write) dst[x] = (*newIndex)[v];
        sync.Done(x - x0 + 1);
        continue;  // a frozen pixel neither takes nor passes on an error
      }
      const uint8_t* p = src + 3 * static_cast<size_t>(x);
      const int64_t R = p[2] + e[0] / 16, G = p[1] + e[1] / 16, B = p[0] + e[2] / 16;
      const int d = SearchDirect(*sorted, R, G, B);
      if (write) dst[x] = static_cast<uint8_t>(d);
      const PalEntry c = (*pal)[d];
      const int64_t err[3] = {spread * (R - PalRed(c)) / 100, spread * (G - PalGreen(c)) / 100,
                              spread * (B - PalBlue(c)) / 100};
      for (int k = 0; k < 3; ++k) {
        e[3 + k] += 7 * err[k];
        n[-3 + k] += err[k];
        n[k] += 5 * err[k];
        n[3 + k] = 3 * err[k];
      }
      sync.Done(x - x0 + 1);
    }
    return true;
  }
};

struct NoSync {
  bool Ready(int) { return true; }
  void Done(int) {}
};

// Columns of the region per wavefront worker.
constexpr int kColsPerWorker = 128;

// How many pixels of a row are finished, on a cache line of its own.
struct alignas(64) RowProgress {
  std::atomic<int> done{0};
};

// Waits (acquire) until a row has finished `need` pixels; false when that
// row was given up (its count then reads cols + 1). `seen` keeps the last
// count read.
// A few pauses first (the row before is usually just ahead), then sleep in
// the kernel until that row's count changes: no yielding loop, which under
// load would burn the CPU the row before needs.
bool WaitForRow(const std::atomic<int>& row, int need, int cols, int& seen) {
  int spins = 0;
  while (seen < need) {
    const int v = row.load(std::memory_order_acquire);
    if (v > cols) return false;
    seen = v;
    if (seen >= need) break;
    if (++spins < 64) {
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    } else {
      row.wait(seen, std::memory_order_acquire);
    }
  }
  return true;
}

// Pixel i of a row takes errors from pixels up to i + 1 of the row before,
// and adds its own to column i + 1 of the buffer that row is still writing
// to (pixel k writes columns k - 1 .. k + 1): so it waits until that row has
// finished pixel i + 2.
struct Wavefront {
  const std::atomic<int>* above;  // the row before; nullptr for the first row
  std::atomic<int>* mine;
  int cols;
  int seen = 0;  // last count read from above

  bool Ready(int i) {
    return above == nullptr || WaitForRow(*above, std::min(i + 3, cols), cols, seen);
  }
  // Marks the row as given up (cancelled), which gives up every row waiting
  // on it in turn.
  void GiveUp() {
    mine->store(cols + 1, std::memory_order_release);
    mine->notify_all();
  }
  void Done(int count) {
    if ((count & 31) == 0 || count == cols) {
      mine->store(count, std::memory_order_release);
      mine->notify_all();
    }
  }
};

}  // namespace

int CColorReducer::ditherRegion(const Palette256& pal, const FlagArray& oldFlags,
                                const FlagArray* newIndex, bool cancellable, bool insideOnly,
                                bool writeOutsideOnly, const Region& sel) {
  const engine_detail::SearchSet set = engine_detail::MakeSearchSet(pal, searchCount);
  ByRed sorted;
  SortByRed(set, sorted);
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
  const int rows = y1 - y0;
  const DitherRow rowJob{&sorted, &pal, &oldFlags, newIndex, spread, x0, x1, writeOutsideOnly, sel};
  const size_t pitch24 = Pitch24(width), pitch8 = Pitch8(width);
  // Errors of one row (64-bit: with a palette that cannot reach the colours
  // of an area, the carried error keeps growing from row to row), red, green,
  // blue per column, one margin column each side.
  const size_t bufLen = static_cast<size_t>(cols + 2) * 3;

  // A row can start only some way behind the row before, so a narrow
  // picture keeps few rows going at once: one worker per kColsPerWorker
  // columns at most.
  int workers = static_cast<int64_t>(cols) * rows < 32768
                    ? 1
                    : std::min({threadCount(), rows, std::max(1, cols / kColsPerWorker)});
  std::vector<int64_t> ring;
  std::vector<RowProgress> progress;
  if (workers > 1) {
    try {
      // Row r reads buffer r and writes buffer r + 1 (modulo the ring). Rows
      // finish in order, so when a worker takes row r the rows still running
      // are the ones just below it, and buffer r + 1 was last used by row
      // r + 1 - (workers + 1), long finished.
      ring.assign(bufLen * static_cast<size_t>(workers + 1), 0);
      progress = std::vector<RowProgress>(static_cast<size_t>(rows));
    } catch (...) {
      workers = 1;
    }
  }

  if (workers <= 1) {
    std::vector<int64_t> bufA(bufLen, 0);
    std::vector<int64_t> bufB(bufLen, 0);
    int64_t* cur = bufA.data();
    int64_t* next = bufB.data();
    NoSync none;
    for (int y = y0; y < y1; ++y) {
      if (cancellable && abortFlag.load(std::memory_order_relaxed) != 0) return 0;
      if (y > y0) {
        std::swap(cur, next);
        std::fill(next, next + bufLen, 0);
      }
      rowJob.Run(orgImage + static_cast<size_t>(y) * pitch24,
                 idxImage + static_cast<size_t>(y) * pitch8, y, cur, next, none);
    }
    return 1;
  }

  // Wavefront: the rows are taken in order by the workers; each pixel waits
  // for the row before (see Wavefront), which gives exactly the sequential
  // result.
  std::atomic<int> nextRow{0};
  std::atomic<bool> stop{false};
  const int slots = workers + 1;
  auto work = [&] {
    for (;;) {
      const int r = nextRow.fetch_add(1, std::memory_order_relaxed);
      if (r >= rows) return;
      Wavefront sync{r > 0 ? &progress[static_cast<size_t>(r - 1)].done : nullptr,
                     &progress[static_cast<size_t>(r)].done, cols};
      // The buffer this row clears was last read by row r - workers: already
      // finished (rows finish in order), but its writes must be seen to be.
      int seenOld = 0;
      if (stop.load(std::memory_order_relaxed) ||
          (cancellable && abortFlag.load(std::memory_order_relaxed) != 0) ||
          (r >= workers &&
           !WaitForRow(progress[static_cast<size_t>(r - workers)].done, cols, cols, seenOld))) {
        stop.store(true, std::memory_order_relaxed);
        sync.GiveUp();
        continue;  // every row taken is finished or given up, so no one waits for ever
      }
      int64_t* cur = ring.data() + bufLen * static_cast<size_t>(r % slots);
      int64_t* next = ring.data() + bufLen * static_cast<size_t>((r + 1) % slots);
      std::fill(next, next + bufLen, 0);
      const int y = y0 + r;
      if (!rowJob.Run(orgImage + static_cast<size_t>(y) * pitch24,
                      idxImage + static_cast<size_t>(y) * pitch8, y, cur, next, sync)) {
        stop.store(true, std::memory_order_relaxed);
        sync.GiveUp();
      }
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(static_cast<size_t>(workers - 1));
  for (int t = 1; t < workers; ++t) {
    try {
      pool.emplace_back(work);
    } catch (...) {
      break;  // fewer workers: the rows are shared out all the same
    }
  }
  work();
  for (auto& th : pool) th.join();
  return stop.load() ? 0 : 1;
}

}  // namespace pava
