// CColorReducer, the colour engine: 15-bit histogram, palette generation,
// nearest-colour mapping (per pixel and through a lookup table), the palette
// operations behind the colour locks, error-diffusion dithering, the
// fixed-palette mode and the palettes that palette files load and save.
//
// The engine never reads application settings and never opens a window.
// Everything a setting decides is either an argument of the operation
// ("InitColnum", "UseOrgPalet", "AutoPalpack", the selection rectangle) or
// one of the MappingOptions the document sets before it maps (the dithering
// choices, the refined palette, the worker threads). Messages go through the
// Reporter passed in; the status-bar texts of a conversion (IDS_LOADING
// "読み込み中です...", IDS_CONVERTING_ESC "変換中です...（Escキーで中止）")
// are the document's to show, the engine shows none.
//
// Who owns what:
// - PictureView: the document's picture buffers, borrowed (setPicture);
// - MappingOptions: the caller's choices for the next mapping
//   (setMappingOptions);
// - PaletteState: the palette, its flags and counts, written by the engine's
//   operations and, through editState(), by the document's edits (with the
//   anti-alias session's and pavacli's correction), read by all (state());
// - GenerationScratch: the engine's own working state, read-only to others
//   (scratch(), for tests and benchmarks).

#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/dib_pitch.h"
#include "core/pal_entry.h"
#include "core/sel_rect.h"
#include "res/reporter.h"

namespace pava {

// Where the dithering applies, as the "DitherArea" setting stores it. The
// dithering dialog lists the same choices top to bottom the other way round
// (画像全体, 選択範囲の内側, 選択範囲の外側, 使用しない): DitherChoice.
enum class DitherArea : int {
  kNone = 0,     // no dithering
  kOutside = 1,  // outside the selection
  kInside = 2,   // inside the selection
  kWhole = 3,    // the whole picture
};
// The dialog's choice (0 whole picture ... 3 not used) of an area, and back.
constexpr int DitherChoice(DitherArea area) {
  return 3 - static_cast<int>(area);
}
constexpr DitherArea DitherAreaOfChoice(int choice) {
  return static_cast<DitherArea>(3 - choice);
}

namespace engine_detail {
struct Region;
}

using Palette256 = std::array<PalEntry, 256>;
using FlagArray = std::array<uint8_t, 256>;

// One histogram cell per 15-bit colour key (R>>3)<<10 | (G>>3)<<5 | (B>>3).
struct HistCell {
  int32_t count;           // pixels with this key
  int32_t sameNeighbours;  // 4-neighbours with the same coarse key (interior pixels)
  int32_t lowRed;          // sum of (value & 7) while counting, then the mean 0..7
  int32_t lowGreen;
  int32_t lowBlue;
};

// One record per populated histogram cell during makePalette.
struct Candidate {
  int32_t weight;      // share of the picture in units of 1/40,000
  int32_t smoothness;  // sameNeighbours * 1000 / count
  int32_t score;       // selection score (farthest-first walk)
  int32_t norm;        // Q of the colour: its distance from black
  int8_t level;        // dominance 0..26 | 0x20 weak peak | 0x40 strong peak; 27..29, -1
  uint8_t red, green, blue;
};

// The document's two pictures as the engine sees them: borrowed buffers,
// never owned. The document hands over a new view (CColorReducer::setPicture)
// whenever it replaces or resizes either buffer; an empty picture is all null
// and zero.
struct PictureView {
  const uint8_t* orgImage = nullptr;  // 24 bits per pixel (blue, green, red)
  uint8_t* idxImage = nullptr;        // one palette index per pixel
  int width = 0;
  int height = 0;
  int bitCount = 0;  // bits per pixel of the file the picture came from (1..32)
};

// What a mapping is asked to do: the caller's choices, set in one go
// (CColorReducer::setMappingOptions) before it maps or applies a palette.
struct MappingOptions {
  // Where mapImage dithers (a value outside the enum: nowhere).
  DitherArea ditherArea = DitherArea::kNone;
  // Per cent of each pixel's error passed on; mapImage clamps it to 0..100 and
  // keeps the clamped value, which the caller reads back through
  // mappingOptions().
  int ditherSpread = 75;
  // Set only while the dithering dialog's "変換" runs: no plain mapping of the
  // parts outside the dithered area.
  bool ditherOnly = false;
  // Worker threads for histogram counting and mapping: 1 = strictly
  // sequential, 0 = one per hardware thread. Results are identical either way.
  int threads = 0;
  // Our own addition (setting "RefinePalette", off by default): applyPalette
  // moves the generated colours of the working palette to the weighted means
  // of the picture's colours nearest to them (palette_refine.cpp): at most
  // kRefinePasses passes, then at most kRefineRounds rounds that each move up
  // to kMovesAtOnce colours and run up to kPassesAfterMove passes, then at
  // most kRgbPasses passes by plain RGB and kFinalPasses by Q over the
  // picture's own colours (or the cells' mean colours). Locked
  // colours, the fixed-palette mode and colours taken from the file's
  // palette ("UseOrgPalet") stay as they are.
  bool refinePalette = false;
};

// The palette and its counts: the engine's results, which the document also
// edits where the user changes them (CColorReducer::editState).
struct PaletteState {
  int maxColnum = 0;        // colours available (generated count, or fixColnum in fixed mode)
  int genColnum = 0;        // generated count (kept while fixed-palette mode is on)
  int colnum = 0;           // current colour count N, <= maxColnum
  int fixColnum = 0;        // entries of fixPalette
  int usedColnum = 0;       // entries whose useCount is not 0
  int corrMargin = 0;       // fixed-palette correction 0..127
  int erasedTotal = 0;      // running total of pixels removed by the clean-up filters
  Palette256 genPalette{};  // generated colours in order of choice, 0 beyond genColnum
  Palette256 palette{};     // working palette with flags; 0x00D0D0D0 when unused
  Palette256 fixPalette{};  // fixed colours 0..fixColnum-1, 0x00D0D0D0 beyond
  std::array<int, 256> useCount{};      // pixels of idxImage holding each index
  int searchCount = 0;                  // entries 0..searchCount-1 considered by the last mapping
  std::array<int16_t, 256> fixRank{};   // rank of each fixed entry (255 = unranked)
  std::array<int16_t, 256> fixOrder{};  // fixOrder[r] = entry of rank r
};

// The engine's own working state of the last generation, mapping and
// refinement: nobody else writes it; tests and benchmarks read it through
// CColorReducer::scratch().
struct GenerationScratch {
  std::vector<HistCell> histogram;      // 32,768 cells, allocated on first use
  std::vector<Candidate> candidates;    // one per populated cell after makePalette
  std::vector<uint8_t> presenceBitmap;  // 2 MiB: bit per 24-bit colour present in orgImage
  int meanSmooth = 0;
  int smoothFloor = 0;
  bool hasSmoothFloor = false;  // false: fewer than two weighted candidates, no floor
  int minSeparation = 0;
  int darkLimit = 0;
  // Total distance (sum of pixels × Q in half steps) of each refinement
  // pass's assignment in the last applyPalette (of a round of moves tried
  // with a few passes, only the total it ended with); empty when nothing was
  // refined.
  std::vector<int64_t> refineCosts;
  // The same for the last passes, over the picture's own colours or the
  // cells' mean colours: by plain RGB (sum of pixels × squared RGB difference
  // in half steps), then by Q; empty when those passes did not run.
  std::vector<int64_t> refineRgbCosts;
  std::vector<int64_t> refineFinalCosts;
};

// The engine keeps the borrowed picture, the mapping options, the palette
// state and its scratch as private bases, so that its own code names their
// fields directly while everyone else goes through setPicture,
// setMappingOptions, state() / editState() and scratch().
class CColorReducer : private PictureView,
                      private MappingOptions,
                      private PaletteState,
                      private GenerationScratch {
 public:
  CColorReducer();
  CColorReducer(const CColorReducer&) = delete;
  CColorReducer& operator=(const CColorReducer&) = delete;

  // ---- The picture and the mapping options ----
  void setPicture(const PictureView& picture) { static_cast<PictureView&>(*this) = picture; }
  const PictureView& picture() const { return *this; }
  void setMappingOptions(const MappingOptions& options) {
    static_cast<MappingOptions&>(*this) = options;
  }
  const MappingOptions& mappingOptions() const { return *this; }
  static constexpr int kRefinePasses = 24;
  static constexpr int kRefineRounds = 8;
  static constexpr int kMovesAtOnce = 8;
  static constexpr int kPassesAfterMove = 2;
  static constexpr int kRgbPasses = 4;
  static constexpr int kFinalPasses = 8;

  // ---- The palette state ----
  // Everyone reads it; the engine's operations write it, and so does the
  // document where the user edits it (colours, locks, the colour count, the
  // correction, undo) through editState().
  const PaletteState& state() const { return *this; }
  PaletteState& editState() { return *this; }

  // ---- Cancelling a mapping ----
  std::atomic<int> abortFlag{0};  // set to 1 by the Esc watcher; mapImage reads it once per row

  // ---- The engine's working state, read by tests and benchmarks ----
  const GenerationScratch& scratch() const { return *this; }

  // ---- Colour distance ----
  // Q(dR, dG, dB) = 575dR² + 971dG² + 425dB² + 45dRdG − 292dRdB − 214dGdB
  // for signed differences; compare results as unsigned 32-bit numbers.
  static uint32_t colourDistance(int dR, int dG, int dB);

  // ---- Histogram and palette generation ----
  // Reads orgImage; clears and fills histogram and presenceBitmap. A failed
  // allocation shows "メモリが足りません" and leaves the histogram empty.
  void makeHistogram(Reporter& rep);
  // Reads orgImage, idxImage and the PAL_LOCK2 flags of palette; fills the
  // histogram without the frozen pixels. presenceBitmap is not touched.
  void makeHistogramUnlocked(Reporter& rep);
  // The document calls this whenever orgImage is replaced or rewritten (every
  // conversion of a new picture): presenceBitmap no longer describes it, and
  // a table mapping before the next makeHistogram rebuilds it first.
  void pictureChanged() {
    presenceValid_ = false;
    forgetFineHistogram();
  }
  // Reads histogram (and width, height); sets candidates, genPalette,
  // genColnum, maxColnum and the proposed colnum. initColnum is the setting
  // "InitColnum" (0 = decide automatically).
  void makePalette(int initColnum);
  // Setting "UseOrgPalet": when useOrgPalet and bitCount <= 8, replaces each of
  // the first maxColnum genPalette colours by a distinct colour of the file's
  // palette that occurs in the picture (filePalette entries are 0x00RRGGBB;
  // filePalUsed[i] != 0 where index i occurs). Otherwise does nothing.
  void snapToSourcePalette(const Palette256& filePalette,
                           const std::array<uint8_t, 256>& filePalUsed, bool useOrgPalet);

  // ---- Mapping and palette operations ----
  // Rebuilds palette for colnum colours from the locked entries and
  // genPalette (sorted by 0xRRGGBB descending), maps the picture over sel
  // (dithering per the MappingOptions), carries transIndex along when its entry
  // is frozen. Changes palette, colnum, idxImage, useCount, usedColnum, transIndex.
  void applyPalette(int& transIndex, const SelRect& sel);
  // Maps (or dithers) orgImage onto palette (or its copy corrected by
  // corrMargin when useFixed) into idxImage. oldFlags: flag byte each index had
  // before; newIndex (may be null): where each frozen entry moved. Returns false
  // when cancellable and abortFlag was seen set (idxImage then partly mapped).
  // Ends with countUsage and erasedTotal = 0; clamps ditherSpread; sets
  // searchCount. The table mapping remakes presenceBitmap first when orgImage
  // is not the picture of the last makeHistogram.
  bool mapImage(bool useFixed, const FlagArray& oldFlags, const FlagArray* newIndex,
                bool cancellable, const SelRect& sel);
  // Reads idxImage; recounts useCount and usedColnum.
  void countUsage();
  // usedColnum = number of entries with useCount > 0 (no pixel pass).
  void countUsedEntries();
  // Setting "AutoPalpack": when autoPalpack is false returns 0 and changes
  // nothing. Otherwise removes entries firstRemovable..colnum-1 whose useCount
  // is 0, re-indexes idxImage, translates curColor (NO_COLOR when its entry
  // goes). Returns the number removed, or -1 with "内部エラー (パレット再編)".
  int packPalette(int& curColor, int firstRemovable, bool autoPalpack, Reporter& rep);
  // Removes every entry with PAL_OFF among the first searchCount entries,
  // re-indexes idxImage; colnum = searchCount = entries left. Returns the
  // number removed, or -1 with "内部エラー (パレット再編)".
  int dropOffEntries(Reporter& rep);

  // ---- Fixed-palette mode ----
  // Reads genPalette (first maxColnum) and fixPalette; fills fixRank/fixOrder;
  // maxColnum = fixColnum.
  void rankFixedPalette();
  // colnum = min(maxColnum, fixColnum), then min(colnum, initColnum) when
  // initColnum ("InitColnum") != 0.
  void fixedColourCount(int initColnum);
  // Switches on the locked entries and the best-ranked others up to colnum
  // (palette = fixPalette with flags), maps the picture over sel, recounts
  // usedColnum. Changes palette, colnum, idxImage, useCount.
  void applyFixedPalette(const SelRect& sel);
  // Entering the mode from the current palette (command パレット固定):
  // fixPalette = palette; maxColnum = fixColnum = usedColnum = colnum;
  // searchCount = fixColnum; rankFixedPalette; corrMargin = 0. The picture is
  // not re-mapped.
  void beginFixedPalette();
  // Leaving the mode: dropOffEntries, then maxColnum = genColnum. Returns what
  // dropOffEntries returned.
  int endFixedPalette(Reporter& rep);
  // The fixed entry 0..fixColnum-1 nearest to rgb (0x00RRGGBB) by Q, flags
  // ignored, the later entry on equal distance; -1 when fixColnum is 0.
  int nearestFixedEntry(uint32_t rgb) const;

  // ---- Palette files ----
  // Makes `colours` (at most 256, flags dropped) the fixed palette: palette
  // all 0x00D0D0D0, fixPalette/fixColnum from the colours, searchCount =
  // fixColnum, corrMargin = 0. The document then regenerates and calls
  // applyFixedPalette (or copies fixPalette when no picture is open).
  void loadFixedPalette(std::span<const PalEntry> colours);
  // The entries a palette file keeps: the first fixColnum of the working
  // palette when fixedMode, else the first colnum.
  std::span<const PalEntry> paletteToSave(bool fixedMode) const;

 private:
  struct MapJob;
  bool buildHistogram(bool unlocked, Reporter& rep);
  void analyseCandidates();
  void suppressPeaks();
  int selectColours();
  bool separationPasses(const Candidate& c, int chosen) const;
  int runPlainMapping(const MapJob& job);
  int mapPerPixel(const MapJob& job);
  int mapTable(const MapJob& job);  // -1 when the table cannot be allocated
  int ditherRegion(const Palette256& pal, const FlagArray& oldFlags, const FlagArray* newIndex,
                   bool cancellable, bool insideOnly, bool writeOutsideOnly,
                   const engine_detail::Region& sel);
  int removeEntries(const std::array<bool, 256>& remove, int limit, int* curColor, Reporter& rep);
  int threadCount() const;
  // Refines entries firstMovable .. endMovable-1 of pal among its first count
  // entries over the histogram (palette_refine.cpp).
  void refineEntries(Palette256& pal, int firstMovable, int endMovable, int count);
  void refineWithin(Palette256& pal, int firstMovable, int endMovable, int count);
  bool sourceSnapped_ = false;  // genPalette holds colours of the file's palette
  // The refinement's own histogram of 18-bit colours (6 bits a channel), made
  // from orgImage on the first refinement after a histogram, without the
  // pixels that histogram left out (fineFrozen_: entries frozen then).
  struct FineCell {
    int32_t r, g, b;  // mean colour in half steps (2 × value)
    int32_t weight;   // pixels
  };
  bool makeFineHistogram();
  bool makeFineColours();
  void forgetFineHistogram() {
    fineCells_.clear();
    std::vector<uint64_t>().swap(fineColours_);
    std::vector<uint32_t>().swap(fineCellStart_);
    fineValid_ = fineColoursValid_ = false;
    fineFrozen_.fill(false);
  }
  std::vector<FineCell> fineCells_;
  // The picture's colours with their pixels (pixels << 32 | 0xRRGGBB), cell
  // by cell: those of fineCells_[k] are fineColours_[fineCellStart_[k] ..
  // fineCellStart_[k + 1]). Counted on first need (makeFineColours), without
  // the pixels fineCells_ leaves out; both empty without memory for them.
  std::vector<uint64_t> fineColours_;
  std::vector<uint32_t> fineCellStart_;
  bool fineColoursValid_ = false;
  bool fineValid_ = false;
  std::array<bool, 256> fineFrozen_{};
  bool rebuildPresence();       // presenceBitmap from orgImage; false when out of memory
  bool presenceValid_ = false;  // presenceBitmap describes the current orgImage
};

}  // namespace pava
