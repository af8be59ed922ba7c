// In-place row helpers for device-independent bitmap rows: shared by the BMP
// and PNG readers, the clipboard import and the document's conversion of an
// indexed picture to true colour. Each works on one row at the start of
// `row` and writes its result over the input.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pava {

// Default bit-field masks (red, green, blue) of 16-bit (5-5-5) and 32-bit
// (8-8-8) rows without a compression of BI_BITFIELDS.
inline constexpr uint32_t kDefaultMasks16[3] = {0x7C00, 0x03E0, 0x001F};
inline constexpr uint32_t kDefaultMasks32[3] = {0xFF0000, 0x00FF00, 0x0000FF};

// Turns a packed row of `width` pixels of `bits` bits (1, 2 or 4; most
// significant bits first) into `width` bytes, one index per pixel. The row's
// storage must hold at least `width` bytes. Other bit counts do nothing.
void UnpackIndexRow(uint8_t* row, int width, int bits);

// Shift count for a bit-field mask: i is the lowest set bit among the low
// `bits` bits, n the run of set bits from there; the result is |i - (8 - n)|,
// 8 for a mask without set bits.
int MaskShift(uint32_t mask, int bits);

// Turns the row into `width` pixels of three bytes (blue, green, red).
//  kind 8: each byte indexes `palette` (256 words 0x00RRGGBB, the flag byte
//          is ignored); usedFlags[index] is set to 1 when usedFlags is given.
//  kind 16, 32: pixels of 2 or 4 little-endian bytes split by `masks` (red,
//          green, blue), or by the default masks of the kind when masks is
//          null. Red and green are shifted right, blue left (see MaskShift),
//          which fits 5-5-5, 5-6-5 and 8-8-8 layouts.
// The row's storage must hold at least 3 x width bytes. Other kinds do nothing.
void ExpandRowToBgr(uint8_t* row, int width, int kind, const uint32_t* palette,
                    const uint32_t* masks, uint8_t* usedFlags);

// Copies `pixels` pixels of three bytes from `in` to `out` (not in place),
// swapping the first and the third byte of each: red, green, blue to blue,
// green, red and back.
void SwapRedBlue(const uint8_t* in, uint8_t* out, size_t pixels);

}  // namespace pava
