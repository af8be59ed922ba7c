// The palettes that palette files load and save: the file format itself is
// formats/act_file.h, the document joins the two.
#include <algorithm>

#include "engine/color_reducer.h"

namespace pava {

void CColorReducer::loadFixedPalette(std::span<const PalEntry> colours) {
  palette.fill(kUnusedEntry);
  fixColnum = static_cast<int>(std::min<size_t>(colours.size(), fixPalette.size()));
  fixPalette.fill(kUnusedEntry);
  for (int i = 0; i < fixColnum; ++i) fixPalette[i] = PalRgb(colours[i]);
  searchCount = fixColnum;
  corrMargin = 0;
}

std::span<const PalEntry> CColorReducer::paletteToSave(bool fixedMode) const {
  const int n = std::clamp(fixedMode ? fixColnum : colnum, 0, 256);
  return {palette.data(), static_cast<size_t>(n)};
}

}  // namespace pava
