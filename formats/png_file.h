// PNG files through libpng: the reader of every colour type and bit depth
// into the decoded picture, and the writer of the reduced picture as an
// indexed PNG of 1, 2, 4 or 8 bits.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/pal_entry.h"
#include "formats/byte_io.h"
#include "formats/outcome.h"

namespace pava {

// Resolution given to every PNG picture read, whatever its pHYs chunk says.
constexpr int32_t kPngResolution = 72;

// How the PNG code goes about its work; the defaults are the program's.
struct PngOptions {
  // Read and write through libpng alone (the reference the faster paths are
  // held to).
  bool libpngOnly = false;
  // Compression workers of the writer; 0: as many as this process has CPUs.
  // The file does not depend on it.
  int threads = 0;
};

// Reads a PNG file from `src` (positioned at the start of the file).
//  palette (colour type 3): the PLTE entries, the rest kUnusedEntry;
//  grey of 1, 2 or 4 bits: indices into a grey ramp whose last entry is white;
//  grey and grey with alpha (8, 16 bits): reported as 16 bits, blue-green-red;
//  RGB and RGB with alpha: reported as 32 bits, blue-green-red.
// 16-bit samples keep their high byte; alpha is composited over white
// (floor(c * a / 255) + 255 - a); tRNS is not used. Both resolutions are
// kPngResolution. A libpng error gives no picture and no message: libpng's
// error text (not its warnings) is the outcome's libpngText, for the caller to
// show. Memory failures give IDS_NO_MEMORY, and so does a file declaring more
// than `maxPixels` pixels (when not 0), before anything is read of it
// (overPixelLimit). Non-interlaced files of at most 8 bits per
// sample are read by the PNG code's own reader when nothing in them needs
// libpng (same pixels, same palette); every other file, and every file that
// reader finds anything wrong with, is read by libpng from the start.
ReadOutcome ReadPngFile(ByteSource& src, FilePalette& palette, uint64_t maxPixels = 0,
                        const PngOptions& options = {});

// Result codes of WritePngFile.
enum PngWriteCode : int {
  kPngWriteOk = 0,
  kPngNoWriteStruct = 1,  // libpng's write structure cannot be created
  kPngNoInfoStruct = 2,   // its information structure cannot be created
  kPngWriteError = 3,     // libpng reported an error (a failed write included)
};

// Writes the reduced picture `image` (one index per byte, bottom-up rows at
// the 8-bit pitch, at least height x DibPitch(width, 8) bytes) as an indexed
// PNG: 8 bits when `always8bit` is set, else 1 bit for at most 2 colours, 2
// for at most 4, 4 for at most 16, 8 above. Chunks: IHDR (Adam7 when
// `interlace`), PLTE with `colnum` entries of `palette` (flags ignored), tRNS
// when `transIndex` is not -1 (alpha 0 there, 255 elsewhere, `colnum`
// bytes), pHYs 1:1 without unit, tIME now in UTC, zTXt "Comment" =
// `signature`, IDAT, IEND. The outcome's pngCode is a PngWriteCode and its
// libpngText libpng's error text (no messages: the caller words the failed
// save). libpng writes the chunks before the image data;
// a non-interlaced picture's image data is deflated in pieces side by side
// (see png_fast.h), an interlaced one's by libpng.
WriteOutcome WritePngFile(ByteSink& sink, int32_t width, int32_t height,
                          std::span<const PalEntry, 256> palette, std::span<const uint8_t> image,
                          int colnum, int transIndex, std::string_view signature, bool interlace,
                          bool always8bit, const PngOptions& options = {});

}  // namespace pava
