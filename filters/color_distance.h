// The colour distance the clean-up filters compare colours with: the
// engine's Q(dR, dG, dB) = 575dR² + 971dG² + 425dB² + 45dRdG − 292dRdB −
// 214dGdB on signed channel differences, compared as unsigned numbers.
#pragma once

#include <cstdint>

#include "core/pal_entry.h"
#include "engine/color_reducer.h"

namespace pava {

// Q between the colours of two palette entries (flags ignored).
inline uint32_t PaletteQ(PalEntry a, PalEntry b) {
  return CColorReducer::colourDistance(int(PalRed(a)) - int(PalRed(b)),
                                       int(PalGreen(a)) - int(PalGreen(b)),
                                       int(PalBlue(a)) - int(PalBlue(b)));
}

}  // namespace pava
