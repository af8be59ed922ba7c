// Fixed-palette mode: the picture is mapped onto a subset of a given palette.
// The fixed entries are ranked by how well they stand in for the generated
// colours, the best-ranked ones are switched on besides the locked ones, and
// the others carry PAL_OFF.
#include <algorithm>

#include "engine/color_reducer.h"
#include "engine/engine_internal.h"

namespace pava {

namespace {
uint32_t EntryQ(PalEntry a, PalEntry b) {
  return engine_detail::TableQ(engine_detail::Squares(), PalRed(a) - PalRed(b),
                               PalGreen(a) - PalGreen(b), PalBlue(a) - PalBlue(b));
}
}  // namespace

// Greedy matching: each generated colour in turn takes the nearest fixed entry still free, and its
// position becomes that entry's rank. Earlier generated colours therefore choose first, and
// fixOrder ends up as the inverse of fixRank, from rank to entry.
void CColorReducer::rankFixedPalette() {
  const int nFix = std::clamp(fixColnum, 0, 256);
  const int nGen = std::clamp(maxColnum, 0, 256);
  fixRank.fill(255);
  fixOrder.fill(255);
  bool taken[256] = {};
  for (int i = 0; i < nFix; ++i) fixPalette[i] = PalRgb(fixPalette[i]);
  for (int g = 0; g < nGen; ++g) {
    int best = -1;
    uint32_t bestQ = 0;
    for (int e = 0; e < nFix; ++e) {
      if (taken[e]) continue;
      const uint32_t q = EntryQ(genPalette[g], fixPalette[e]);
      // Strictly less, so the lower index wins a tie here.
      if (best < 0 || q < bestQ) {
        best = e;
        bestQ = q;
      }
    }
    if (best < 0) break;  // every fixed entry has its rank
    taken[best] = true;
    fixRank[best] = static_cast<int16_t>(g);
  }
  // Entries no generated colour claimed follow in index order: with 10 fixed and 6 generated
  // colours they get ranks 6 to 9.
  if (nFix > nGen) {
    int next = nGen;
    for (int e = 0; e < nFix; ++e)
      if (!taken[e]) fixRank[e] = static_cast<int16_t>(next++);
  }
  for (int e = 0; e < nFix; ++e)
    if (fixRank[e] < 256) fixOrder[fixRank[e]] = static_cast<int16_t>(e);
  maxColnum = fixColnum;
}

void CColorReducer::fixedColourCount(int initColnum) {
  colnum = std::min(maxColnum, fixColnum);
  // An initColnum of 0 sets no further limit.
  if (initColnum != 0) colnum = std::min(colnum, initColnum);
}

void CColorReducer::applyFixedPalette(const SelRect& sel) {
  FlagArray oldFlags{};
  int L1 = 0, L2 = 0;
  for (int i = 0; i < 256; ++i) {
    // PAL_OFF is dropped so that entries switched off earlier can compete again; what remains
    // non-zero marks a kept entry.
    oldFlags[i] = static_cast<uint8_t>(PalFlags(palette[i]) & ~PAL_OFF);
    if (oldFlags[i] & PAL_LOCK) ++L1;
    if (oldFlags[i] & PAL_LOCK2) ++L2;
  }
  const int T = L1 + L2;
  // Locked entries are kept even beyond the requested count. PAL_LOCK2 entries are not eligible in
  // the search, so if no PAL_LOCK entry exists one more is opened for the other pixels: 5 frozen
  // with colnum 4 gives 6.
  if (T >= colnum) {
    colnum = T;
    if (L1 == 0 && T < 256) colnum = T + 1;
  }
  for (int i = 0; i < 256; ++i)
    palette[i] = WithFlags(fixPalette[i], oldFlags[i] ? oldFlags[i] : PAL_OFF);
  int n = colnum - T;
  const int nFix = std::clamp(fixColnum, 0, 256);
  // Best rank first; a locked entry is already on and uses up none of n.
  for (int k = 0; k < nFix && n > 0; ++k) {
    const int e = fixOrder[k];
    if (e < 0 || e > 255) continue;
    if (oldFlags[e] == 0) {
      palette[e] = PalRgb(palette[e]);
      --n;
    }
  }
  // Entries keep their positions here, so frozen pixels must map to their own index.
  FlagArray identity;
  for (int i = 0; i < 256; ++i) identity[i] = static_cast<uint8_t>(i);
  mapImage(true, oldFlags, &identity, false, sel);  // ends with the usage recount
}

void CColorReducer::beginFixedPalette() {
  fixPalette = palette;
  maxColnum = fixColnum = usedColnum = colnum;
  searchCount = std::clamp(fixColnum, 0, 256);
  rankFixedPalette();
  corrMargin = 0;
}

int CColorReducer::endFixedPalette(Reporter& rep) {
  const int removed = dropOffEntries(rep);
  maxColnum = genColnum;
  return removed;
}

int CColorReducer::nearestFixedEntry(uint32_t rgb) const {
  int best = -1;
  uint32_t bestQ = UINT32_MAX;
  const int nFix = std::clamp(fixColnum, 0, 256);
  for (int e = 0; e < nFix; ++e) {
    const uint32_t q = EntryQ(rgb, fixPalette[e]);
    // Here the later entry wins ties; the result is -1 when fixColnum is zero or less.
    if (q <= bestQ) {
      best = e;
      bestQ = q;
    }
  }
  return best;
}

}  // namespace pava
