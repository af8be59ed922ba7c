// Windows bitmap files: the reader of every uncompressed and bit-field BMP of
// 1, 4, 8, 16, 24 and 32 bits into the decoded picture, and the writer of the
// reduced picture as a 1-, 4- or 8-bit BMP with a 40-byte information header.
#pragma once

#include <cstdint>
#include <span>

#include "core/pal_entry.h"
#include "formats/byte_io.h"
#include "formats/outcome.h"

namespace pava {

// Reads a BMP file from `src` (positioned at the start of the file). Sets all
// of `palette` to kUnusedEntry, then fills the entries the file's colour
// map supplies. The picture has bottom-up rows at the 24-bit pitch (indices
// for depths up to 8, blue-green-red otherwise), width, height, the file's
// pixels-per-metre values and its bit depth; on failure there is no picture
// and one message says why. A picture of more than `maxPixels` pixels (when
// not 0) is refused before it is allocated.
ReadOutcome ReadBmpFile(ByteSource& src, FilePalette& palette, uint64_t maxPixels = 0);

// Writes the reduced picture `image` (one index per byte, bottom-up rows at
// the 8-bit pitch, at least height x DibPitch(width, 8) bytes) as a BMP:
// 8 bits when `always8bit` is set, else 1 bit for at most 2 colours, 4 for at
// most 16, 8 above. The colour map holds 2^depth entries of `palette` (the
// flag byte written as 0). Every index must be below `colnum` when 1 or 4
// bits are chosen. A failed write is not `written` and has its one message.
WriteOutcome WriteBmpFile(ByteSink& sink, int32_t width, int32_t height, int32_t xPelsPerMeter,
                          int32_t yPelsPerMeter, std::span<const uint8_t> image,
                          std::span<const PalEntry, 256> palette, int colnum, bool always8bit);

}  // namespace pava
