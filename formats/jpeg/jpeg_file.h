// JPEG files (ITU-T T.81 with the JFIF and Adobe APP14 conventions): the
// reader into the decoded picture. Huffman-coded baseline, extended
// sequential and progressive images of 8-bit precision with 1, 3 or 4
// components are decoded; the program writes no JPEG files.
#pragma once

#include "formats/byte_io.h"
#include "formats/decoded_picture.h"
#include "res/reporter.h"

namespace pava {

// Reads the JPEG file at the current position of `src` (the whole rest is
// loaded at once). The result holds three bytes per pixel (blue, green,
// red), bottom-up at the 24-bit pitch, bitDepth 24. With a JFIF density
// unit of 2 (dots per centimetre) the densities × 100 are returned as
// xResolution and yResolution and *densitySet (when given) becomes true;
// otherwise the resolutions are 0 and *densitySet false, and the caller
// keeps the resolution it had. Problems are shown through `rep`: the
// reader's own messages at once, then the first problem the decoder
// recorded; a picture can come back together with a message. Data that
// end before the end-of-image marker give no picture and, when nothing else
// was reported, "ファイルが中断しています". A frame above `limit` (when given)
// is refused with "メモリが足りません" before the decoder allocates for it.
DecodedPicture ReadJpegFile(ByteSource& src, Reporter& rep, bool* densitySet = nullptr,
                            PixelLimit* limit = nullptr);

}  // namespace pava
