// GIF files (87a and 89a) holding one image: the reader into the decoded
// picture and the writer of the reduced picture as a GIF89a file.
#pragma once

#include <cstdint>
#include <span>

#include "core/pal_entry.h"
#include "formats/byte_io.h"
#include "formats/outcome.h"

namespace pava {

// The text of the comment extension of every GIF file the program writes.
inline constexpr char kGifSignature[] = "PAVATINTO 3.40";

// Reads the GIF file at the current position of `src` (the whole rest is
// loaded at once). The picture holds one palette index per pixel, bottom-up
// at the 24-bit pitch; bitDepth is the size code + 1 of the colour table in
// force (1 .. 8); the resolutions stay 0. `palette` is set to 0x00D0D0D0
// and then receives the global and local colour tables. The outcome's
// transIndex is set when a graphic control extension is met: its
// transparent index, or -1 when its transparency bit is clear.
// One message at most: the last problem met, after decoding.
// IDS_GIF_BAD_EXTENSION, IDS_GIF_BAD_BLOCK and IDS_GIF_TABLE_ERROR keep the
// picture decoded so far (keptDespiteError); the others give none. An image
// of more than `maxPixels` pixels (when not 0), or one whose buffer cannot
// be allocated, is refused with "メモリが足りません".
ReadOutcome ReadGifFile(ByteSource& src, FilePalette& palette, uint64_t maxPixels = 0);

// Writes the reduced image as a GIF89a file with one image: `image` is
// `height` rows of 8-bit indices, bottom-up, at the 8-bit DIB pitch;
// `palette` the 256 entries of which `colnum` (1 .. 256) are written (the
// table is rounded up to a power of two, or 256 entries when `always8bit`);
// `transIndex` -1 or 0 .. 255 (a graphic control extension is written only
// for a transparent index); `interlace` writes the rows in the four passes.
// Not `written` when the arguments cannot make a GIF (size outside 1 ..
// 65535, image too short) or when the sink fails a write; the writer has no
// messages of its own: the caller words the failed save.
WriteOutcome WriteGifFile(ByteSink& out, int32_t width, int32_t height,
                          std::span<const uint8_t> image, std::span<const PalEntry, 256> palette,
                          int colnum, int transIndex, bool interlace, bool always8bit = false);

}  // namespace pava
