// ギザギザ補正 (anti-aliasing): smooths the staircase outlines between two
// colour areas of the reduced picture by giving the pixels along each step
// intermediate colours, mixed gamma-correctly from the two colours that meet
// there. Blend colours reuse a palette colour closer than Q 100,000 or are
// appended to the working palette.
#pragma once

#include <array>
#include <cstdint>

#include "engine/color_reducer.h"
#include "filters/filter_image.h"
#include "res/reporter.h"

namespace pava {

// Share of the other colour in blend levels 0, 1, 2, for each strength 1..3
// (row = strength - 1).
constexpr double kBlendWeights[3][3] = {
    {0.5, 0.5, 0.5},
    {0.33333333, 0.33333333, 0.33333333},
    {0.4, 0.33333333, 0.2},
};

enum class AntiAliasResult {
  Done,            // the outlines were blended (possibly none were found)
  NoMemory,        // no memory for the work map or the tables: nothing changed
  TooManyColours,  // "色数が多すぎて処理できません" was shown; the pixels are
                   // unchanged, but colours appended so far stay in the palette
};

// Gamma-correct mix of two channel values with weight w of `other`:
// ((x + (y - x)·w)^0.45)·255 truncated, x and y the values linearised with
// the exponent 1/0.45.
int BlendChannel(int own, int other, double w);
// (59 G + 30 R + 11 B) / 100.
int Luminance(PalEntry e);

// Anti-aliasing of the region of sel (whole picture when empty) of img at
// strength levelIndex + 1 (levelIndex 0..2). Appends blend colours to
// palette at colnum (which grows) and shows "色数が多すぎて処理できません"
// when a 257th colour would be needed.
AntiAliasResult AntiAlias(const IndexImage& img, const SelRect& sel, int levelIndex, bool flatOnly,
                          Palette256& palette, int& colnum, Reporter& rep);

// The state of the anti-alias preview while its dialog is open: the
// working palette, colour count and usage saved when the command starts,
// restored exactly by Cancel.
class AntiAliasSession {
 public:
  // The command: saves palette, colnum and useCount of the engine.
  void Begin(const CColorReducer& eng);
  bool Active() const { return active_; }
  int SavedColnum() const { return savedColnum_; }
  const Palette256& SavedPalette() const { return savedPalette_; }
  const std::array<int, 256>& SavedUseCount() const { return savedUseCount_; }

  // A level button (level 0..3): copies idxImage into preview over the
  // selection (whole picture when empty; the rest of the preview keeps what
  // it has), anti-aliases the preview for level > 0, recounts useCount over
  // the preview and removes the entries from the saved colour count on that
  // the preview does not use (packPalette with AutoPalpack forced on, which
  // re-indexes the preview and translates curColor). Both buffers are
  // width × height at the 8-bit pitch. The engine's index pointer, width and
  // height are restored before returning.
  AntiAliasResult Preview(CColorReducer& eng, const uint8_t* idxImage, uint8_t* preview, int width,
                          int height, const SelRect& sel, int level, bool flatOnly, int& curColor,
                          Reporter& rep);

  // OK: the document copies the preview into idxImage; palette, colnum and
  // useCount already belong to the preview. Ends the session.
  void Commit() { active_ = false; }
  // Cancel: palette, colnum and useCount as they were at Begin (usedColnum
  // recounted from them). Ends the session.
  void Cancel(CColorReducer& eng);

 private:
  bool active_ = false;
  Palette256 savedPalette_{};
  int savedColnum_ = 0;
  std::array<int, 256> savedUseCount_{};
};

}  // namespace pava
