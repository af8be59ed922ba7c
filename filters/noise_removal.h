// ごみ取り (noise removal): replaces specks that colour reduction leaves in
// the reduced picture. Both variants decide every pixel from the picture as
// it was before the run, so no change of a run influences another decision
// of the same run. Colour locks are not looked at.
#pragma once

#include <array>
#include <cstdint>

#include "engine/color_reducer.h"
#include "filters/filter_image.h"
#include "res/reporter.h"

namespace pava {

// Shape classes of a same-colour pattern byte.
enum class PatternClass {
  Isolated,        // 0: the colour occurs in no neighbour
  Single,          // one bit
  PairAdjacent,    // an edge neighbour and a corner next to it
  PairApart,       // the other 20 two-bit patterns
  LinePlusCorner,  // left-right or above-below plus one corner
  Other,           // everything else, 0xFF (the protection mark) included
};

PatternClass ClassifyPattern(uint8_t pattern);
// Single, pair-adjacent, pair-apart or line-plus-corner.
bool IsSpeckLike(uint8_t pattern);

// The plain variant: a pixel whose colour occurs in none of its eight
// neighbours takes the lowest index that at least four neighbours share.
// Works on the selection (whole picture when empty) without the picture's
// outermost lines, keeps useCount current. Returns the number of pixels
// changed, or -1 after "メモリが足りません" (the picture is then unchanged).
int RemoveNoise(const IndexImage& img, const SelRect& sel, std::array<int, 256>& useCount,
                Reporter& rep);

// The pattern variant (Shift held): removes isolated pixels and two- and
// three-pixel specks by the shape their colour forms with the neighbours,
// protecting stripes, checkerboards and staircases. Colours are compared
// with the palette's entries. useCount is not touched: the caller recounts.
// Returns the number of pixels changed, or -1 after "メモリが足りません".
int RemoveNoisePattern(const IndexImage& img, const Palette256& palette, const SelRect& sel,
                       Reporter& rep);

}  // namespace pava
