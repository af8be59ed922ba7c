// Reduced pictures written as rows of palette indices (top row first, one
// digit or letter per pixel: 0-9, then a = 10, b = 11 ...), for the tests of
// the editing tools in the document and in the views.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "doc/pava_doc.h"

namespace pava::test {

// Entry k of the test palettes: a colour of its own for every index.
inline uint32_t EntryColour(int k) {
  return static_cast<uint32_t>((k * 37 + 11) % 256) << 16 | static_cast<uint32_t>(k * 5) << 8 |
         static_cast<uint32_t>(255 - k);
}

inline int Digit(char c) {
  return c >= 'a' ? c - 'a' + 10 : c - '0';
}

// The reduced picture of an open document becomes `rows` (indices below
// colnum) over entries 0 .. colnum - 1 of EntryColour, the rest grey.
// AutoLock and AutoPalpack are switched off, no colour is current, there is
// no transparent colour and no undo step, and the document is unmodified.
inline void SetReduced(CPavaDoc& doc, const std::vector<std::string>& rows, int colnum) {
  const int w = doc.imgWidth, h = doc.imgHeight;
  doc.settings.AutoLock = 0;
  doc.settings.AutoPalpack = 0;
  doc.reducer.editState().palette.fill(0x00D0D0D0u);
  for (int k = 0; k < colnum; ++k)
    doc.reducer.editState().palette[static_cast<size_t>(k)] = EntryColour(k);
  doc.reducer.editState().colnum = colnum;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      doc.idxImage[static_cast<size_t>(h - 1 - y) * DibPitch(w, 8) + static_cast<size_t>(x)] =
          static_cast<uint8_t>(Digit(rows[static_cast<size_t>(y)][static_cast<size_t>(x)]));
  doc.reducer.countUsage();
  doc.curColor = NO_COLOR;
  doc.transIndex = -1;
  doc.undoValid = 0;
  doc.SetModifiedFlag(0);
}

}  // namespace pava::test
