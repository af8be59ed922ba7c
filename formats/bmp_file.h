// Windows bitmap files: the reader of every uncompressed and bit-field BMP of
// 1, 4, 8, 16, 24 and 32 bits into the decoded picture, and the writer of the
// reduced picture as a 1-, 4- or 8-bit BMP with a 40-byte information header.
#pragma once

#include <cstdint>
#include <span>

#include "core/pal_entry.h"
#include "formats/byte_io.h"
#include "formats/decoded_picture.h"
#include "res/reporter.h"

namespace pava {

// Reads a BMP file from `src` (positioned at the start of the file). Sets all
// of `palette` to kUnsetPaletteColor, then fills the entries the file's colour
// map supplies. Returns the picture (bottom-up rows at the 24-bit pitch;
// indices for depths up to 8, blue-green-red otherwise) with width, height,
// the file's pixels-per-metre values and its bit depth; on failure the
// message has been shown through `rep` and the pixels are empty. A picture
// above `limit` (when given) is refused before it is allocated.
DecodedPicture ReadBmpFile(ByteSource& src, FilePalette& palette, Reporter& rep,
                           PixelLimit* limit = nullptr);

// Writes the reduced picture `image` (one index per byte, bottom-up rows at
// the 8-bit pitch, at least height x DibPitch(width, 8) bytes) as a BMP:
// 8 bits when `always8bit` is set, else 1 bit for at most 2 colours, 4 for at
// most 16, 8 above. The colour map holds 2^depth entries of `palette` (the
// flag byte written as 0). Every index must be below `colnum` when 1 or 4
// bits are chosen. Returns false after showing the message of the failed
// write through `rep`.
bool WriteBmpFile(ByteSink& sink, int32_t width, int32_t height, int32_t xPelsPerMeter,
                  int32_t yPelsPerMeter, std::span<const uint8_t> image,
                  std::span<const PalEntry, 256> palette, int colnum, bool always8bit,
                  Reporter& rep);

}  // namespace pava
