// Helpers shared by the colour engine's source files: the square tables of
// the colour distance, the mapping search kernels and a small fork-join loop.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <thread>
#include <vector>

#include "engine/color_reducer.h"

namespace pava::engine_detail {

// The presence bitmap: one bit for each of the 2^24 colours.
inline constexpr size_t kPresenceBytes = (size_t{1} << 24) / 8;

// 575·d², 971·d², 425·d² for d = -255 .. 255, indexed by d + 255.
struct SquareTables {
  std::array<int32_t, 511> red;
  std::array<int32_t, 511> green;
  std::array<int32_t, 511> blue;
};
const SquareTables& Squares();

// Q through the tables; every difference must lie within -255 .. 255.
inline uint32_t TableQ(const SquareTables& t, int dR, int dG, int dB) {
  return static_cast<uint32_t>(t.red[dR + 255] + t.green[dG + 255] + t.blue[dB + 255] +
                               45 * dR * dG - 292 * dR * dB - 214 * dG * dB);
}

// Q computed directly, for differences that may leave -255 .. 255 (dithering).
inline int64_t DirectQ(int64_t dR, int64_t dG, int64_t dB) {
  return 575 * dR * dR + 971 * dG * dG + 425 * dB * dB + 45 * dR * dG - 292 * dR * dB -
         214 * dG * dB;
}

constexpr bool Eligible(PalEntry e) {
  return (PalFlags(e) & (PAL_LOCK2 | PAL_OFF)) == 0;
}

// The eligible entries of a search palette, in increasing index order.
struct SearchSet {
  int n = 0;
  std::array<int32_t, 256> r{}, g{}, b{};
  std::array<uint8_t, 256> index{};
};
SearchSet MakeSearchSet(const Palette256& pal, int searchCount);

// Nearest eligible entry for (R, G, B): the box pass, then the full pass;
// the later entry wins ties; 255 when nothing is eligible.
int SearchPixel(const SquareTables& t, const SearchSet& s, int R, int G, int B);

// The eligible entries sorted by red (a stable sort: equal reds keep their
// index order), for the searches that walk outward from a red value: the
// table fill of the mapping and the direct search of the dithering.
struct ByRed {
  int n = 0;
  // Eight entries of room after the last for the vector loads.
  std::array<int32_t, 264> r{}, g{}, b{};
  std::array<int32_t, 264> index32{};  // index, widened for the vector searches
  std::array<uint8_t, 256> index{};
};
void SortByRed(const SearchSet& s, ByRed& out);

// Nearest eligible entry for a colour whose channels may lie anywhere (the
// pixel plus its carried error), Q computed directly without overflow; the
// later entry wins ties; index 0 when nothing is eligible.
int SearchDirect(const ByRed& s, int64_t R, int64_t G, int64_t B);

// The table fill's searches run eight entries at a time where the processor
// can; tests set this to run them one at a time instead (same table).
void UseScalarTableFill(bool scalar);
bool ScalarTableFill();

// A selection clipped to the picture; in memory rows (bottom-up) it covers
// rows row0 .. row1-1 and columns x0 .. x1-1.
struct Region {
  bool empty = true;
  int x0 = 0, x1 = 0;      // columns
  int row0 = 0, row1 = 0;  // memory rows
};
Region ClipSelection(const SelRect& sel, int width, int height);

// Runs fn(begin, end) over [0, n) split into at most `threads` contiguous
// chunks, each on its own thread (the first on the calling thread).
template <class Fn>
void ParallelChunks(int threads, int n, Fn&& fn) {
  if (threads <= 1 || n <= 1) {
    fn(0, n);
    return;
  }
  threads = std::min(threads, n);
  std::vector<std::thread> pool;
  pool.reserve(threads - 1);
  for (int t = 1; t < threads; ++t) {
    int begin = static_cast<int>(static_cast<int64_t>(n) * t / threads);
    int end = static_cast<int>(static_cast<int64_t>(n) * (t + 1) / threads);
    try {
      pool.emplace_back([&fn, begin, end] { fn(begin, end); });
    } catch (...) {
      fn(begin, end);  // no thread to be had: do the chunk here
    }
  }
  fn(0, static_cast<int>(static_cast<int64_t>(n) / threads));
  for (auto& th : pool) th.join();
}

}  // namespace pava::engine_detail
