// Error diffusion (擬似階調): each pixel takes the entry nearest to its colour
// plus the error carried to it, and passes spread per cent of its own error
// on: 7/16 to the right, and 1/16, 5/16 and 3/16 to columns x - 1, x and
// x + 1 of the next memory row, which is the line above in the picture (the
// upper-left, upper and upper-right neighbours).
#include <algorithm>
#include <atomic>
#include <limits>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "core/change_signal.h"
#include "engine/color_reducer.h"
#include "engine/dither_rows.h"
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

// Pixels a row publishes at once.
constexpr int kPublishStep = 32;

namespace {

// The error a pixel passes on is kept, per row, in a buffer of red, green
// and blue per column with one margin column each side (64-bit: with a
// palette that cannot reach the colours of an area, the carried error keeps
// growing from row to row). A pixel gathers what reaches it from the four
// neighbours that came before it instead of having them add to it: the same
// integer sum, so the same result, and every pixel's state is written once,
// always with the same value, whoever computes it (see Wavefront).
size_t ErrorBufferLength(int cols) {
  return static_cast<size_t>(cols + 2) * 3;
}

// Plain memory for the sequential pass.
struct PlainCells {
  static int64_t Load(const int64_t* p) { return *p; }
  static void Store(int64_t* p, int64_t v) { *p = v; }
  static void Put(uint8_t* p, uint8_t v) { *p = v; }
};

// Cells that two workers may write at once with the same value (relaxed
// atomic accesses: plain moves on the machines we build for).
struct SharedCells {
  static int64_t Load(const int64_t* p) {
    return std::atomic_ref<int64_t>(*const_cast<int64_t*>(p)).load(std::memory_order_relaxed);
  }
  static void Store(int64_t* p, int64_t v) {
    std::atomic_ref<int64_t>(*p).store(v, std::memory_order_relaxed);
  }
  static void Put(uint8_t* p, uint8_t v) {
    std::atomic_ref<uint8_t>(*p).store(v, std::memory_order_relaxed);
  }
};

// Pixel i of memory row y (column x0 + i), its old index `old`. `above` is
// the error buffer of the row before (zeros for the first row), `mine` this
// row's, which already holds pixels 0 .. i-1.
template <class Cells>
inline void DitherPixel(const DitherJob& j, int y, bool rowInSel, int i, uint8_t old,
                        const int64_t* above, int64_t* mine) {
  const int x = j.x0 + i;
  uint8_t* out = j.dst + static_cast<size_t>(y) * j.dstPitch + static_cast<size_t>(x);
  const bool write = !j.writeOutsideOnly || !(rowInSel && x >= j.sel.x0 && x < j.sel.x1);
  int64_t* m = mine + static_cast<size_t>(i + 1) * 3;
  if ((*j.oldFlags)[old] & PAL_LOCK2) {
    // A frozen pixel neither takes nor passes on an error.
    if (j.newIndex && write) Cells::Put(out, (*j.newIndex)[old]);
    for (int k = 0; k < 3; ++k) Cells::Store(m + k, 0);
    return;
  }
  // 7/16 of the pixel before, 3/16, 5/16 and 1/16 of columns x - 1, x and
  // x + 1 of the row before.
  const int64_t* a = above + static_cast<size_t>(i) * 3;
  int64_t in[3];
  for (int k = 0; k < 3; ++k) {
    in[k] = 7 * Cells::Load(m - 3 + k) + 3 * Cells::Load(a + k) + 5 * Cells::Load(a + 3 + k) +
            Cells::Load(a + 6 + k);
  }
  const uint8_t* p = j.src + static_cast<size_t>(y) * j.srcPitch + 3 * static_cast<size_t>(x);
  const int64_t R = p[2] + in[0] / 16, G = p[1] + in[1] / 16, B = p[0] + in[2] / 16;
  const int d = SearchDirect(*j.sorted, R, G, B);
  if (write) Cells::Put(out, static_cast<uint8_t>(d));
  const PalEntry c = (*j.pal)[d];
  Cells::Store(m + 0, j.spread * (R - PalRed(c)) / 100);
  Cells::Store(m + 1, j.spread * (G - PalGreen(c)) / 100);
  Cells::Store(m + 2, j.spread * (B - PalBlue(c)) / 100);
}

bool RowInSelection(const DitherJob& j, int y) {
  return !j.sel.empty && y >= j.sel.row0 && y < j.sel.row1;
}

bool Aborted(const DitherJob& j) {
  return j.abort != nullptr && j.abort->load(std::memory_order_relaxed) != 0;
}

bool DitherSequential(const DitherJob& j) {
  const int cols = j.x1 - j.x0;
  // Row y writes buffer y & 1 and reads the other, which the first row finds
  // all zero. The margins are never written.
  std::vector<int64_t> buf(2 * ErrorBufferLength(cols), 0);
  int64_t* bufs[2] = {buf.data(), buf.data() + ErrorBufferLength(cols)};
  for (int y = j.y0; y < j.y1; ++y) {
    if (Aborted(j)) return false;
    const bool inSel = RowInSelection(j, y);
    const uint8_t* row = j.dst + static_cast<size_t>(y) * j.dstPitch + j.x0;
    int64_t* mine = bufs[(y - j.y0) & 1];
    const int64_t* above = bufs[(y - j.y0 + 1) & 1];
    for (int i = 0; i < cols; ++i) DitherPixel<PlainCells>(j, y, inSel, i, row[i], above, mine);
  }
  return true;
}

// The ring holds about this many pixels' worth of rows (see Wavefront).
constexpr int64_t kRingPixels = 65536;

// Eight bytes a row, as a tall narrow picture has many rows; see
// Wavefront::State for how neighbouring rows keep to cache lines of their own.
struct RowState {
  std::atomic<int> done{0};   // pixels finished, in steps of kPublishStep
  std::atomic<int> phase{0};  // 0: not started, 1: being started, 2: its slot ready
};

struct alignas(64) WorkerState {
  // The lowest row this worker may still read or write: its own row, or a row
  // before it that it carries on for another worker.
  std::atomic<int> lowest{-1};
};

constexpr int kGone = std::numeric_limits<int>::max();

// The rows as a wavefront: workers take rows in order, and pixel i of a row
// waits until the row before has finished pixels 0 .. i+1, the last of the
// four that pass it some of their error. Every pixel then sees exactly the
// values of the sequential pass.
//
// A worker that is taken off its CPU would hold up every row after its own,
// which under load is most of the time. So a worker whose row before has not
// moved for helpAfterNs carries that row on itself, from its last published
// pixel (and, if that row waits on a stalled one in turn, that one first).
// This cannot change the result: a pixel's inputs (its colour, its old
// index, the errors of the pixels before it) are final before anyone starts
// it, so whoever computes it computes the same index and the same error,
// and writes that same value; two workers computing one pixel only write
// the same bytes twice. The old indices are copied into the row's slot
// before any pixel of the row is written, so a pixel computed again still
// reads its old index. The owner, when it runs again, jumps to the pixel
// others have published; a helper goes back to its own row as soon as it
// sees someone else publish on the row it carries.
//
// Rows keep their errors and old indices in a ring of slots. A late worker
// may still be inside a row that others finished, so a slot is reused for
// row r only when no worker's `lowest` is at or below r - slots + 1 (the
// last row that reads the slot's previous contents). That wait is the one
// place a worker can be held up by another off its CPU; the ring is made
// long enough (kRingPixels) that it seldom comes to that.
class Wavefront {
 public:
  Wavefront(const DitherJob& job, const WavefrontOptions& opt, int workers)
      : j_(job),
        cols_(job.x1 - job.x0),
        rows_(job.y1 - job.y0),
        helpAfter_(opt.helpAfterNs),
        bufLen_(ErrorBufferLength(cols_)) {
    int slots =
        opt.slots > 0
            ? opt.slots
            : static_cast<int>(std::min<int64_t>(rows_ + 1, (kRingPixels + cols_ - 1) / cols_));
    slots_ = std::max(slots, workers + 2);
    // One buffer more, never written: the row before the first.
    errors_.assign(bufLen_ * static_cast<size_t>(slots_ + 1), 0);
    olds_.assign(static_cast<size_t>(cols_) * static_cast<size_t>(slots_), 0);
    rowStride_ = (rows_ + kRowsPerLine - 1) / kRowsPerLine;
    rowState_ = std::vector<RowState>(static_cast<size_t>(rowStride_) * kRowsPerLine);
    workerState_ = std::vector<WorkerState>(static_cast<size_t>(workers));
  }

  // Marks a worker that never started, so that nobody waits for it.
  void Absent(int w) { Leave(w); }

  void Work(int w) {
    for (;;) {
      if (stop_.load(std::memory_order_relaxed)) break;
      if (Aborted(j_)) {
        stop_.store(true, std::memory_order_relaxed);
        break;
      }
      const int r = nextRow_.fetch_add(1, std::memory_order_relaxed);
      if (r >= rows_) break;
      // Its `lowest` was its row before until now, which kept row r's slot
      // from being reused even if others finished row r meanwhile.
      SetLowest(w, r);
      Carry(w, r, true);
    }
    Leave(w);
  }

  bool Stopped() const { return stop_.load(); }

 private:
  // Rows r and r + 1 (a worker and the one after it) would share a cache
  // line; kept in kRowsPerLine columns of rowStride_ rows each, only rows
  // kRowsPerLine apart do.
  static constexpr int kRowsPerLine = 64 / sizeof(RowState);
  RowState& State(int r) {
    return rowState_[static_cast<size_t>(r % kRowsPerLine) * rowStride_ + r / kRowsPerLine];
  }
  int64_t* Errors(int r) { return errors_.data() + bufLen_ * static_cast<size_t>(r % slots_); }
  const int64_t* Above(int r) {
    return r > 0 ? Errors(r - 1) : errors_.data() + bufLen_ * static_cast<size_t>(slots_);
  }
  uint8_t* Olds(int r) { return olds_.data() + static_cast<size_t>(cols_) * (r % slots_); }

  void SetLowest(int w, int r) {
    workerState_[w].lowest.store(r, std::memory_order_seq_cst);
    workerState_[w].lowest.notify_all();
  }
  void Leave(int w) { SetLowest(w, kGone); }

  // Waits until row r has finished `need` pixels, carrying it on whenever it
  // stalls; `seen` keeps the last count read. False when stopped.
  bool WaitFor(int w, int r, int need, int& seen) {
    std::atomic<int>& done = State(r).done;
    int last = done.load(std::memory_order_acquire);
    int64_t since = -1;
    while (last < need) {
      if (stop_.load(std::memory_order_relaxed)) return false;
      CpuPause();
      const int v = done.load(std::memory_order_acquire);
      if (v != last) {
        last = v;
        since = -1;
        continue;
      }
      const int64_t now = SteadyNowNs();
      if (since < 0) {
        since = now;
      } else if (now - since >= helpAfter_) {
        Help(w, r);
        last = done.load(std::memory_order_acquire);
        since = -1;
      }
    }
    seen = last;
    return true;
  }

  // Carries on row r for a worker whose own row comes after it.
  void Help(int w, int r) {
    const int before = workerState_[w].lowest.load(std::memory_order_relaxed);
    if (r < before) SetLowest(w, r);
    // Row r cannot have been recycled: until just now this worker's `lowest`
    // (its own row, after r) kept the slot of any row after r from reuse,
    // and row r itself is looked at only after the store above.
    if (State(r).done.load(std::memory_order_seq_cst) < cols_) Carry(w, r, false);
    if (r < before) SetLowest(w, before);
  }

  // Computes row r from its last published pixel: to the end for its owner,
  // until someone else publishes on it for a helper.
  void Carry(int w, int r, bool owner) {
    if (!Start(w, r)) return;
    RowState& st = State(r);
    const int y = j_.y0 + r;
    const bool inSel = RowInSelection(j_, y);
    const uint8_t* old = Olds(r);
    const int64_t* above = Above(r);
    int64_t* mine = Errors(r);
    int published = st.done.load(std::memory_order_acquire);
    int i = published;
    int seen = r > 0 ? 0 : cols_;  // pixels of the row before known finished
    while (i < cols_) {
      const int end = std::min(cols_, (i / kPublishStep + 1) * kPublishStep);
      for (; i < end; ++i) {
        const int need = std::min(i + 2, cols_);
        if (seen < need && !WaitFor(w, r - 1, need, seen)) return;
        DitherPixel<SharedCells>(j_, y, inSel, i, old[i], above, mine);
      }
      int cur = st.done.load(std::memory_order_relaxed);
      const bool others = cur != published;
      while (cur < end && !st.done.compare_exchange_weak(cur, end, std::memory_order_seq_cst,
                                                         std::memory_order_relaxed)) {
      }
      if (others && !owner) return;
      if (cur > end) i = cur;  // others got further: the pixels up to there are final
      published = std::max(cur, end);
      if (stop_.load(std::memory_order_relaxed)) return;
    }
  }

  // Makes sure row r's slot holds its old indices. False when stopped.
  bool Start(int w, int r) {
    std::atomic<int>& phase = State(r).phase;
    int p = phase.load(std::memory_order_acquire);
    if (p == 0) {
      if (!SlotFree(w, r)) return false;
      if (phase.compare_exchange_strong(p, 1, std::memory_order_acq_rel)) {
        // Nobody writes this row before phase 2, so these are its old indices.
        const uint8_t* row = j_.dst + static_cast<size_t>(j_.y0 + r) * j_.dstPitch + j_.x0;
        std::copy(row, row + cols_, Olds(r));
        phase.store(2, std::memory_order_release);
        phase.notify_all();
        return true;
      }
    }
    // Another worker copies them: a few microseconds.
    while ((p = phase.load(std::memory_order_acquire)) != 2) phase.wait(p);
    return true;
  }

  // Waits until nobody may still touch what row r's slot held before: row
  // r - slots wrote it, row r - slots + 1 read it.
  bool SlotFree(int w, int r) {
    const int last = r - slots_ + 1;
    if (last <= 0) return true;
    int seen = 0;
    // At most `workers` rows are unfinished and rows finish in order, so this
    // one normally is long finished.
    if (!WaitFor(w, last, cols_, seen)) return false;
    for (size_t v = 0; v < workerState_.size(); ++v) {
      if (static_cast<int>(v) == w) continue;
      std::atomic<int>& lowest = workerState_[v].lowest;
      for (int lo; (lo = lowest.load(std::memory_order_seq_cst)) <= last;) {
        if (stop_.load(std::memory_order_relaxed)) return false;
        // It leaves the finished row once it runs again and sees it done.
        lowest.wait(lo, std::memory_order_seq_cst);
      }
    }
    return true;
  }

  const DitherJob& j_;
  const int cols_, rows_;
  const int64_t helpAfter_;
  const size_t bufLen_;
  int slots_ = 0;
  std::vector<int64_t> errors_;
  std::vector<uint8_t> olds_;
  int rowStride_ = 0;
  std::vector<RowState> rowState_;
  std::vector<WorkerState> workerState_;
  std::atomic<int> nextRow_{0};
  std::atomic<bool> stop_{false};
};

}  // namespace

bool DitherRows(const DitherJob& job, const WavefrontOptions& opt) {
  const int rows = job.y1 - job.y0;
  const int workers = std::min(opt.workers, rows);
  if (workers <= 1 || job.x1 <= job.x0) return DitherSequential(job);
  std::optional<Wavefront> wave;
  try {
    wave.emplace(job, opt, workers);
  } catch (const std::bad_alloc&) {
    return DitherSequential(job);
  }
  std::vector<std::thread> pool;
  pool.reserve(static_cast<size_t>(workers - 1));
  for (int t = 1; t < workers; ++t) {
    try {
      pool.emplace_back([&wave, t] { wave->Work(t); });
    } catch (...) {
      // Fewer workers: the rows are shared out all the same.
      for (int u = t; u < workers; ++u) wave->Absent(u);
      break;
    }
  }
  wave->Work(0);
  for (auto& th : pool) th.join();
  return !wave->Stopped();
}

}  // namespace engine_detail

// A row's pixel i waits for pixel i + 1 of the row before, published in steps
// of kPublishStep, so each row runs about a step behind the row before and a
// row of n columns keeps about n / kPublishStep rows going at once: one
// worker per kColsPerWorker columns at most (a 61-column picture takes two).
constexpr int kColsPerWorker = engine_detail::kPublishStep - 2;

int CColorReducer::ditherRegion(const Palette256& pal, const FlagArray& oldFlags,
                                const FlagArray* newIndex, bool cancellable, bool insideOnly,
                                bool writeOutsideOnly, const Region& sel) {
  const engine_detail::SearchSet set = engine_detail::MakeSearchSet(pal, searchCount);
  ByRed sorted;
  SortByRed(set, sorted);
  engine_detail::DitherJob job;
  job.src = orgImage;
  job.srcPitch = DibPitch(width, 24);
  job.dst = idxImage;
  job.dstPitch = DibPitch(width, 8);
  job.x1 = width;
  job.y1 = height;
  if (insideOnly) {
    if (sel.empty) return 1;
    job.x0 = sel.x0;
    job.x1 = sel.x1;
    job.y0 = sel.row0;
    job.y1 = sel.row1;
  }
  job.sorted = &sorted;
  job.pal = &pal;
  job.oldFlags = &oldFlags;
  job.newIndex = newIndex;
  job.spread = std::clamp(ditherSpread, 0, 100);
  job.writeOutsideOnly = writeOutsideOnly;
  job.sel = sel;
  job.abort = cancellable ? &abortFlag : nullptr;
  const int cols = job.x1 - job.x0, rows = job.y1 - job.y0;
  engine_detail::WavefrontOptions opt;
  opt.workers = static_cast<int64_t>(cols) * rows < 32768
                    ? 1
                    : std::min({threadCount(), rows, std::max(1, cols / kColsPerWorker)});
  return engine_detail::DitherRows(job, opt) ? 1 : 0;
}

}  // namespace pava
