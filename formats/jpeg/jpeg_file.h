// JPEG files (ITU-T T.81 with the JFIF and Adobe APP14 conventions): the
// reader into the decoded picture. Huffman-coded baseline, extended
// sequential and progressive images of 8-bit precision with 1, 3 or 4
// components are decoded; the program writes no JPEG files.
#pragma once

#include "formats/byte_io.h"
#include "formats/outcome.h"

namespace pava {

// Reads the JPEG file at the current position of `src` (the whole rest is
// loaded at once). The result holds three bytes per pixel (blue, green,
// red), bottom-up at the 24-bit pitch, bitDepth 24. With a JFIF density
// unit of 2 (dots per centimetre) the densities × 100 are returned as
// xResolution and yResolution and the outcome's densitySet is true;
// otherwise the resolutions are 0 and densitySet false, and the caller
// keeps the resolution it had. The messages: the reader's own, in the order
// met, then the first problem the decoder recorded; a picture can come back
// together with a message (keptDespiteError). Data that end before the
// end-of-image marker give no picture and, when nothing else was said,
// "ファイルが中断しています". A frame of more than `maxPixels` pixels (when
// not 0) is refused with "メモリが足りません" before the decoder allocates
// for it.
ReadOutcome ReadJpegFile(ByteSource& src, uint64_t maxPixels = 0);

}  // namespace pava
