// The error-diffusion pass over a block of rows, alone or as a wavefront of
// worker threads (engine/dither.cpp). CColorReducer::ditherRegion is its one
// caller in the program; the engine tests drive it directly to choose the
// workers' number and patience.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/color_reducer.h"
#include "engine/engine_internal.h"

namespace pava::engine_detail {

// Rows y0 .. y1-1 (memory rows), columns x0 .. x1-1 of a picture.
struct DitherJob {
  const uint8_t* src = nullptr;  // 24-bit rows (blue, green, red)
  size_t srcPitch = 0;
  uint8_t* dst = nullptr;  // index rows: the old indices, overwritten with the new
  size_t dstPitch = 0;
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  const ByRed* sorted = nullptr;  // the entries a pixel may take
  const Palette256* pal = nullptr;
  const FlagArray* oldFlags = nullptr;  // PAL_LOCK2: the pixel is frozen
  const FlagArray* newIndex = nullptr;  // where a frozen pixel's index moves; nullptr: it stays
  int spread = 100;                     // per cent of a pixel's error passed on
  bool writeOutsideOnly = false;        // leave the indices inside `sel` as they are
  Region sel;
  const std::atomic<int>* abort = nullptr;  // read once per row; nullptr: not cancellable
};

struct WavefrontOptions {
  // Worker threads, the calling one included; 1 is the plain sequential pass.
  int workers = 1;
  // A worker whose row waits on a row that has not moved for this long
  // carries that row on itself (its owner was most likely taken off its CPU).
  int64_t helpAfterNs = 100'000;
  // Row buffers of the ring; 0 picks from the row width. At least workers + 2
  // are used whatever is asked.
  int slots = 0;
};

// Dithers the job's rows; false when the abort flag stopped it (the rows
// then partly done). The indices are the same for every choice of options.
bool DitherRows(const DitherJob& job, const WavefrontOptions& opt);

}  // namespace pava::engine_detail
