// The 15-bit colour histogram: pixel counts, the mean of the dropped low bits,
// and for interior pixels the number of 4-neighbours that share a coarse key
// (how flat the picture is around each colour). Also the presence bitmap of
// the 24-bit colours that the table mapping relies on.
//
// Pixel rows are counted in bands, one per worker; each band keeps its own
// cell table, and the bands are summed at the end. All bands set their bits
// in the one presence bitmap (an atomic OR, only where the bit is not set
// yet), so neither the tables nor the bitmap depend on the number of workers.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>

#include "engine/color_reducer.h"
#include "engine/engine_internal.h"
#include "res/strings.h"

namespace pava {

namespace {

constexpr int kCells = 32768;
constexpr int32_t kCoarseMask = 0x73CE;

struct BandCell {
  uint32_t count;
  uint32_t same;
  uint64_t lowRed, lowGreen, lowBlue;
};

struct Band {
  std::vector<BandCell> cells;
  std::vector<int32_t> keys, coarse;
};

// Sets a bit of the presence bitmap shared by the bands.
inline void SetPresent(uint8_t* presence, size_t byte, uint8_t bit) {
  std::atomic_ref<uint8_t> cell(presence[byte]);
  if (!(cell.load(std::memory_order_relaxed) & bit)) cell.fetch_or(bit, std::memory_order_relaxed);
}

// Histogram of memory rows [rowBegin, rowEnd); neighbour counts for the
// interior rows among them. frozen is null, or 256 flags telling which
// indices of the index image are left out. presence is null, or the bitmap
// shared by all bands.
void CountBand(const uint8_t* org, const uint8_t* idx, int width, int height, int rowBegin,
               int rowEnd, const bool* frozen, uint8_t* presence, Band& band) {
  const size_t pitch24 = DibPitch(width, 24), pitch8 = DibPitch(width, 8);
  BandCell* cells = band.cells.data();
  const size_t w = static_cast<size_t>(width);
  int first = std::max(rowBegin - 1, 0), last = std::min(rowEnd, height - 1);
  for (int y = first; y <= last; ++y) {
    int32_t* keys = band.keys.data() + static_cast<size_t>(y % 3) * w;
    int32_t* coarse = band.coarse.data() + static_cast<size_t>(y % 3) * w;
    const uint8_t* p = org + static_cast<size_t>(y) * pitch24;
    const uint8_t* ix = idx ? idx + static_cast<size_t>(y) * pitch8 : nullptr;
    const bool counted = y >= rowBegin && y < rowEnd;
    for (size_t x = 0; x < w; ++x, p += 3) {
      if (frozen && frozen[ix[x]]) {
        keys[x] = -1;
        coarse[x] = -1;
        continue;
      }
      const unsigned b = p[0], g = p[1], r = p[2];
      const int32_t key = static_cast<int32_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
      keys[x] = key;
      coarse[x] = key & kCoarseMask;
      if (!counted) continue;
      BandCell& c = cells[key];
      ++c.count;
      c.lowRed += r & 7;
      c.lowGreen += g & 7;
      c.lowBlue += b & 7;
      if (presence)
        SetPresent(presence, b * 8192 + g * 32 + (r >> 3), static_cast<uint8_t>(1u << (r & 7)));
    }
    // Row y has been read: its lower neighbour y - 1 now has both neighbour rows.
    const int mid = y - 1;
    if (mid < 1 || mid < rowBegin || mid >= rowEnd || width < 3) continue;
    const int32_t* below = band.coarse.data() + static_cast<size_t>((mid - 1) % 3) * w;
    const int32_t* row = band.coarse.data() + static_cast<size_t>(mid % 3) * w;
    const int32_t* above = band.coarse.data() + static_cast<size_t>(y % 3) * w;
    const int32_t* midKeys = band.keys.data() + static_cast<size_t>(mid % 3) * w;
    for (size_t x = 1; x + 1 < w; ++x) {
      const int32_t k = row[x];
      if (k < 0) continue;  // a frozen pixel adds nothing
      const uint32_t n = (row[x - 1] == k) + (row[x + 1] == k) + (below[x] == k) + (above[x] == k);
      cells[midKeys[x]].same += n;
    }
  }
}

int32_t Saturate(uint64_t v) {
  return v > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(v);
}

}  // namespace

bool CColorReducer::buildHistogram(bool unlocked, Reporter& rep) {
  using engine_detail::ParallelChunks;
  const int w = std::max(width, 0), h = std::max(height, 0);
  std::vector<Band> bands;
  int nBands = 1;
  forgetFineHistogram();
  if (unlocked)
    for (int i = 0; i < 256; ++i) fineFrozen_[i] = (PalFlags(palette[i]) & PAL_LOCK2) != 0;
  try {
    histogram.assign(kCells, HistCell{});
    if (!unlocked) presenceBitmap.assign(engine_detail::kPresenceBytes, 0);
    if (w == 0 || h == 0 || orgImage == nullptr || (unlocked && idxImage == nullptr)) return true;
    // Bands of at least 64 rows and about 64K pixels each are worth a thread.
    const int64_t pixels = static_cast<int64_t>(w) * h;
    nBands = static_cast<int>(
        std::clamp<int64_t>(std::min<int64_t>(pixels / 65536, h / 64), 1, threadCount()));
    bands.resize(nBands);
  } catch (const std::bad_alloc&) {
    bands.clear();
    if (histogram.size() == kCells) std::fill(histogram.begin(), histogram.end(), HistCell{});
    if (!unlocked) presenceBitmap.clear();
    rep.Message(LoadString(IDS_NO_MEMORY));
    return false;
  }

  bool frozen[256] = {};
  if (unlocked)
    for (int i = 0; i < 256; ++i) frozen[i] = (PalFlags(palette[i]) & PAL_LOCK2) != 0;

  // Each band allocates its own tables on its own thread.
  std::atomic<bool> failed{false};
  ParallelChunks(nBands, nBands, [&](int b0, int b1) {
    for (int b = b0; b < b1; ++b) {
      Band& band = bands[b];
      try {
        band.cells.assign(kCells, BandCell{});
        band.keys.resize(static_cast<size_t>(w) * 3);
        band.coarse.resize(static_cast<size_t>(w) * 3);
      } catch (const std::bad_alloc&) {
        failed = true;
        return;
      }
      int rowBegin = static_cast<int>(static_cast<int64_t>(h) * b / nBands);
      int rowEnd = static_cast<int>(static_cast<int64_t>(h) * (b + 1) / nBands);
      CountBand(orgImage, unlocked ? idxImage : nullptr, w, h, rowBegin, rowEnd,
                unlocked ? frozen : nullptr, unlocked ? nullptr : presenceBitmap.data(), band);
    }
  });
  if (failed) {
    bands.clear();
    std::fill(histogram.begin(), histogram.end(), HistCell{});
    if (!unlocked) presenceBitmap.clear();
    rep.Message(LoadString(IDS_NO_MEMORY));
    return false;
  }

  // Sum the bands cell by cell (in parallel over the cells).
  ParallelChunks(nBands, kCells, [&](int c0, int c1) {
    for (int k = c0; k < c1; ++k) {
      uint64_t count = 0, same = 0, lr = 0, lg = 0, lb = 0;
      for (const Band& band : bands) {
        const BandCell& c = band.cells[k];
        count += c.count;
        same += c.same;
        lr += c.lowRed;
        lg += c.lowGreen;
        lb += c.lowBlue;
      }
      HistCell& cell = histogram[k];
      cell.count = Saturate(count);
      cell.sameNeighbours = Saturate(same);
      if (count > 0) {
        cell.lowRed = static_cast<int32_t>(lr / count);
        cell.lowGreen = static_cast<int32_t>(lg / count);
        cell.lowBlue = static_cast<int32_t>(lb / count);
      }
    }
  });
  return true;
}

void CColorReducer::makeHistogram(Reporter& rep) {
  presenceValid_ = buildHistogram(false, rep);
}

bool CColorReducer::rebuildPresence() {
  try {
    presenceBitmap.assign(engine_detail::kPresenceBytes, 0);
  } catch (const std::bad_alloc&) {
    presenceBitmap.clear();
    presenceValid_ = false;
    return false;
  }
  const size_t pitch = DibPitch(width, 24);
  for (int y = 0; y < height; ++y) {
    const uint8_t* p = orgImage + static_cast<size_t>(y) * pitch;
    for (int x = 0; x < width; ++x, p += 3)
      presenceBitmap[p[0] * 8192 + p[1] * 32 + (p[2] >> 3)] |=
          static_cast<uint8_t>(1u << (p[2] & 7));
  }
  presenceValid_ = true;
  return true;
}

void CColorReducer::makeHistogramUnlocked(Reporter& rep) {
  buildHistogram(true, rep);
}

}  // namespace pava
