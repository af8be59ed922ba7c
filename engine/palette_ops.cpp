// Palette operations that keep the index image and the working palette
// together: usage counts, removal of unused or switched-off entries, and the
// snap of generated colours onto the palette of an indexed source file.
#include <algorithm>
#include <vector>

#include "engine/color_reducer.h"
#include "engine/engine_internal.h"

namespace pava {

namespace {
constexpr const char* kRepackError = "内部エラー (パレット再編)";
}

void CColorReducer::countUsage() {
  useCount.fill(0);
  if (idxImage != nullptr && width > 0 && height > 0) {
    const size_t pitch8 = DibPitch(width, 8);
    const int workers = static_cast<int64_t>(width) * height < 262144 ? 1 : threadCount();
    std::vector<std::array<int64_t, 256>> partial(static_cast<size_t>(workers));
    for (auto& p : partial) p.fill(0);
    std::atomic<int> slot{0};
    engine_detail::ParallelChunks(workers, height, [&](int y0, int y1) {
      std::array<int64_t, 256>& counts = partial[static_cast<size_t>(slot.fetch_add(1))];
      for (int y = y0; y < y1; ++y) {
        const uint8_t* row = idxImage + static_cast<size_t>(y) * pitch8;
        for (int x = 0; x < width; ++x) ++counts[row[x]];
      }
    });
    for (int i = 0; i < 256; ++i) {
      int64_t sum = 0;
      for (const auto& p : partial) sum += p[i];
      useCount[i] = static_cast<int>(std::min<int64_t>(sum, INT32_MAX));
    }
  }
  countUsedEntries();
}

void CColorReducer::countUsedEntries() {
  usedColnum = static_cast<int>(
      std::count_if(useCount.begin(), useCount.end(), [](int c) { return c > 0; }));
}

// Removes the marked entries below `limit`: the entries after each one move
// down, the freed slots at the end become grey with no usage, and every
// pixel and *curColor are translated: old index i goes to i minus the number
// of removed entries below it (a pixel still on a removed entry thus takes
// the entry that slides into its place). Returns the number removed.
int CColorReducer::removeEntries(const std::array<bool, 256>& remove, int limit, int* curColor,
                                 Reporter& rep) {
  // Moving down an entry above slot 255 would be needed: checked before
  // anything changes, and only when there is something to remove.
  if (limit > 256 && std::find(remove.begin(), remove.end(), true) != remove.end()) {
    rep.Message(kRepackError);
    return -1;
  }
  uint8_t map[256];
  int removed = 0;
  Palette256 pal = palette;
  std::array<int, 256> counts = useCount;
  for (int i = 0; i < 256; ++i) {
    if (i < limit && remove[i]) {
      if (curColor && *curColor == i) *curColor = NO_COLOR;
      map[i] = static_cast<uint8_t>(i - removed);
      ++removed;
      continue;
    }
    map[i] = static_cast<uint8_t>(i - removed);
    if (i < limit) {
      pal[i - removed] = palette[i];
      counts[i - removed] = useCount[i];
    }
  }
  if (removed == 0) return 0;
  for (int i = limit - removed; i < limit; ++i) {
    pal[i] = kUnusedEntry;
    counts[i] = 0;
  }
  palette = pal;
  useCount = counts;
  if (idxImage != nullptr && width > 0 && height > 0) {
    const size_t pitch8 = DibPitch(width, 8);
    for (int y = 0; y < height; ++y) {
      uint8_t* row = idxImage + static_cast<size_t>(y) * pitch8;
      for (int x = 0; x < width; ++x) row[x] = map[row[x]];
    }
  }
  if (curColor && *curColor != NO_COLOR && *curColor >= 0 && *curColor < 256)
    *curColor = map[*curColor];
  return removed;
}

int CColorReducer::packPalette(int& curColor, int firstRemovable, bool autoPalpack, Reporter& rep) {
  if (!autoPalpack) return 0;
  std::array<bool, 256> remove{};
  const int limit = std::min(colnum, 256);
  for (int i = std::max(firstRemovable, 0); i < limit; ++i) remove[i] = useCount[i] == 0;
  const int removed = removeEntries(remove, colnum, &curColor, rep);
  if (removed > 0) colnum -= removed;
  return removed;
}

int CColorReducer::dropOffEntries(Reporter& rep) {
  std::array<bool, 256> remove{};
  const int limit = std::min(searchCount, 256);
  for (int i = 0; i < limit; ++i) remove[i] = (PalFlags(palette[i]) & PAL_OFF) != 0;
  const int removed = removeEntries(remove, searchCount, nullptr, rep);
  if (removed < 0) return removed;
  colnum = searchCount = searchCount - removed;
  return removed;
}

void CColorReducer::snapToSourcePalette(const Palette256& filePalette,
                                        const std::array<uint8_t, 256>& filePalUsed,
                                        bool useOrgPalet) {
  if (!useOrgPalet || bitCount > 8) return;
  sourceSnapped_ = true;
  // Source entries that occur in the picture; of equal colours only the first.
  bool available[256];
  for (int i = 0; i < 256; ++i) {
    available[i] = filePalUsed[i] != 0;
    for (int j = 0; j < i && available[i]; ++j)
      if (available[j] && PalRgb(filePalette[j]) == PalRgb(filePalette[i])) available[i] = false;
  }
  const int n = std::clamp(maxColnum, 0, 256);
  bool paired[256] = {};
  for (int g = 0; g < n; ++g) {
    for (int i = 0; i < 256; ++i) {
      if (available[i] && PalRgb(filePalette[i]) == PalRgb(genPalette[g])) {
        available[i] = false;
        paired[g] = true;
        break;
      }
    }
  }
  for (int g = 0; g < n; ++g) {
    if (paired[g]) continue;
    int best = -1;
    int bestD = 0;
    for (int i = 0; i < 256; ++i) {
      if (!available[i]) continue;
      const int dR = PalRed(filePalette[i]) - PalRed(genPalette[g]);
      const int dG = PalGreen(filePalette[i]) - PalGreen(genPalette[g]);
      const int dB = PalBlue(filePalette[i]) - PalBlue(genPalette[g]);
      const int d = dR * dR + dG * dG + dB * dB;
      if (best < 0 || d < bestD) {
        best = i;
        bestD = d;
      }
    }
    if (best < 0) continue;  // the source palette is used up: the colour stays as generated
    available[best] = false;
    genPalette[g] = PalRgb(filePalette[best]);
  }
}

}  // namespace pava
