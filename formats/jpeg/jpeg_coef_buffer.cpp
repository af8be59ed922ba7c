// Coefficient buffering: the frame's derived sizes, the MCU geometry of
// each scan, and the two buffering modes — the whole-image block arrays of
// multiple-scan images (every scan decodes into them) and the one MCU row of
// single-scan images (decoded just before it is transformed).
#include <cstring>
#include <new>

#include "formats/huge_pages.h"
#include "formats/jpeg/jpeg_decoder.h"

namespace pava::jpeg {

namespace {

// Coefficient storage beyond this is refused as out of memory.
constexpr uint64_t kMaxCoefficientBytes = uint64_t{1} << 30;
// Scans may together visit each coefficient of the image this many times;
// a real progression needs at most 14 (one first scan and up to 13
// refinements), so the bound only stops files made of endless tiny scans.
constexpr uint64_t kScanPassesAllowed = 20;

int CeilDiv(int64_t a, int64_t b) {
  return static_cast<int>((a + b - 1) / b);
}

bool DecodeMcu(Decoder& d, int16_t* const* blocks) {
  return d.progressive ? DecodeProgressiveMcu(d, blocks) : DecodeSequentialMcu(d, blocks);
}

}  // namespace

bool CheckFrame(Decoder& d) {
  if (d.width > kMaxDimension || d.height > kMaxDimension) {
    d.err.Raise(IDS_JPEG_TOO_LARGE);
    return false;
  }
  if (d.precision != 8) {
    d.err.Raise(IDS_JPEG_PRECISION);
    return false;
  }
  if (d.comps.size() > kMaxFrameComponents) {
    d.err.Raise(IDS_JPEG_TOO_MANY_COMPONENTS);
    return false;
  }
  d.hmax = d.vmax = 1;
  for (const Component& c : d.comps) {
    if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4) {
      d.err.Raise(IDS_JPEG_BAD_SAMPLING);
      return false;
    }
    if (c.h > d.hmax) d.hmax = c.h;
    if (c.v > d.vmax) d.vmax = c.v;
  }
  const int mcuCols = CeilDiv(d.width, 8 * d.hmax);
  d.imcuRows = CeilDiv(d.height, 8 * d.vmax);
  uint64_t totalBlocks = 0;
  for (Component& c : d.comps) {
    c.widthInBlocks = CeilDiv(int64_t{d.width} * c.h, 8 * d.hmax);
    c.heightInBlocks = CeilDiv(int64_t{d.height} * c.v, 8 * d.vmax);
    c.downWidth = CeilDiv(int64_t{d.width} * c.h, d.hmax);
    c.downHeight = CeilDiv(int64_t{d.height} * c.v, d.vmax);
    c.storeWidth = mcuCols * c.h;
    c.storeHeight = d.imcuRows * c.v;
    totalBlocks += static_cast<uint64_t>(c.widthInBlocks) * c.heightInBlocks;
  }
  d.multiScan = d.progressive || d.scanCount != static_cast<int>(d.comps.size());
  d.workBudget = kScanPassesAllowed * kBlockSize * (totalBlocks + 64);
  return true;
}

bool SetupScan(Decoder& d) {
  ++d.scansStarted;
  if (d.scanCount < 1 || d.scanCount > kMaxScanComponents) {
    d.err.Raise(IDS_JPEG_SCAN_COMPONENTS);
    return false;
  }
  if (d.scanCount == 1) {
    const Component& c = d.comps[d.scanComp[0]];
    d.mcusPerRow = c.widthInBlocks;
    d.mcuRows = c.heightInBlocks;
    d.blocksInMcu = 1;
    d.mcuComp[0] = 0;
  } else {
    int blocks = 0;
    for (int i = 0; i < d.scanCount; ++i) {
      const Component& c = d.comps[d.scanComp[i]];
      if (blocks + c.h * c.v > kMaxBlocksInMcu) {
        d.err.Raise(IDS_JPEG_BAD_SAMPLING);
        return false;
      }
      for (int j = 0; j < c.h * c.v; ++j) d.mcuComp[blocks++] = i;
    }
    d.blocksInMcu = blocks;
    d.mcusPerRow = CeilDiv(d.width, 8 * d.hmax);
    d.mcuRows = d.imcuRows;
  }
  for (int i = 0; i < d.scanCount; ++i) {
    if (d.comps[d.scanComp[i]].quantTable > 3) {
      d.err.Raise(IDS_JPEG_QUANT_TABLE);
      return false;
    }
  }
  const uint64_t band =
      d.progressive ? (d.ss == 0 ? 1 : uint64_t(d.se >= d.ss ? d.se - d.ss + 1 : 1)) : kBlockSize;
  d.workDone += uint64_t(d.mcusPerRow) * uint64_t(d.mcuRows) * uint64_t(d.blocksInMcu) * band;
  if (d.workDone > d.workBudget) {
    d.err.Raise(IDS_JPEG_BAD_PARAMETERS);
    return false;
  }
  if (!(d.progressive ? StartProgressiveScan(d) : StartSequentialScan(d))) return false;
  d.in.DiscardBits();
  d.in.insufficient = false;
  d.in.warnedThisScan = false;
  d.restartsToGo = d.restartInterval;
  d.nextRestart = 0;
  return true;
}

bool AllocateCoefficientStore(Decoder& d) {
  uint64_t total = 0;
  for (const Component& c : d.comps)
    total += uint64_t(c.storeWidth) * uint64_t(c.storeHeight) * kBlockSize * sizeof(int16_t);
  if (total > kMaxCoefficientBytes) return false;
  try {
    for (Component& c : d.comps) {
      const size_t count = size_t(c.storeWidth) * size_t(c.storeHeight) * kBlockSize;
      ReserveHuge(c.store, count);
      c.store.assign(count, 0);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool DecodeScanIntoStore(Decoder& d) {
  int16_t* blocks[kMaxBlocksInMcu];
  const int64_t total = int64_t(d.mcusPerRow) * d.mcuRows;
  for (int64_t m = 0; m < total; ++m) {
    if (!ProcessRestartIfDue(d)) return false;
    if (d.in.insufficient) {
      // The rest of the restart interval (or of the scan) keeps its
      // coefficients; jump to where the next restart is due.
      if (d.restartInterval == 0) break;
      m += d.restartsToGo - 1;
      d.restartsToGo = 0;
      continue;
    }
    const int mx = static_cast<int>(m % d.mcusPerRow);
    const int my = static_cast<int>(m / d.mcusPerRow);
    if (d.scanCount == 1) {
      Component& c = d.comps[d.scanComp[0]];
      blocks[0] = c.store.data() + (size_t(my) * c.storeWidth + mx) * kBlockSize;
    } else {
      int b = 0;
      for (int i = 0; i < d.scanCount; ++i) {
        Component& c = d.comps[d.scanComp[i]];
        for (int yy = 0; yy < c.v; ++yy)
          for (int xx = 0; xx < c.h; ++xx)
            blocks[b++] =
                c.store.data() +
                (size_t(my * c.v + yy) * c.storeWidth + size_t(mx * c.h + xx)) * kBlockSize;
      }
    }
    if (!DecodeMcu(d, blocks)) return false;
    CountMcu(d);
  }
  return true;
}

bool DecodeMcuRow(Decoder& d, int r, int16_t* const* rowBlocks) {
  int16_t* blocks[kMaxBlocksInMcu];
  // The rows come zeroed: the transform clears every block it has used,
  // and blocks outside the component are decoded but never transformed.
  // A single-component image is scanned block by block: its MCU row is v
  // rows of blocks of the component (fewer at the bottom).
  int firstRow = r, rows = 1;
  if (d.scanCount == 1) {
    const Component& c = d.comps[d.scanComp[0]];
    firstRow = r * c.v;
    rows = c.heightInBlocks - firstRow < c.v ? c.heightInBlocks - firstRow : c.v;
  }
  // Each block of the MCU: where it lies in the first MCU of the row, and
  // how far the next MCU's lies.
  size_t step[kMaxBlocksInMcu];
  if (d.scanCount == 1) {
    step[0] = kBlockSize;
  } else {
    int b = 0;
    for (int i = 0; i < d.scanCount; ++i) {
      const int ci = d.scanComp[i];
      const Component& c = d.comps[ci];
      for (int yy = 0; yy < c.v; ++yy)
        for (int xx = 0; xx < c.h; ++xx) {
          blocks[b] = rowBlocks[ci] + (size_t(yy) * c.storeWidth + size_t(xx)) * kBlockSize;
          step[b++] = size_t(c.h) * kBlockSize;
        }
    }
  }
  for (int row = 0; row < rows; ++row) {
    if (d.scanCount == 1)
      blocks[0] =
          rowBlocks[d.scanComp[0]] + size_t(row) * d.comps[d.scanComp[0]].storeWidth * kBlockSize;
    for (int mx = 0; mx < d.mcusPerRow; ++mx) {
      if (mx > 0)
        for (int b = 0; b < d.blocksInMcu; ++b) blocks[b] += step[b];
      if (!ProcessRestartIfDue(d)) return false;
      if (d.in.insufficient) {
        // Left as zero coefficients up to the next restart.
        CountMcu(d);
        continue;
      }
      if (!DecodeMcu(d, blocks)) return false;
      CountMcu(d);
    }
  }
  return true;
}

void FinishScan(Decoder& d) {
  d.in.discarded += d.in.DiscardBits();
  d.in.insufficient = false;
}

}  // namespace pava::jpeg
