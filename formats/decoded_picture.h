// The decoded picture: the one result form every reader hands to the
// document. Rows are bottom-up at the 24-bit row pitch whatever the depth;
// a depth of 8 or less means one palette index per byte, otherwise three
// bytes per pixel in the order blue, green, red. Bytes of a row beyond its
// pixels are zero.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace pava {

// Palette entries as little-endian words 0x00RRGGBB (bytes blue, green, red, 0).
using FilePalette = std::array<uint32_t, 256>;

// Colour of palette entries that a file does not define.
constexpr uint32_t kUnsetPaletteColor = 0x00D0D0D0;

// Row pitch in bytes of a bottom-up DIB row of `width` pixels of `bits`
// bits, padded to 4 bytes; -1 when the size does not fit in 32 bits signed.
constexpr int64_t DibPitch(int64_t width, int bits) {
  if (width < 0) return -1;
  int64_t p = ((width * bits + 31) / 32) * 4;
  return p > INT32_MAX ? -1 : p;
}

struct DecodedPicture {
  std::vector<uint8_t> pixels;  // empty = no picture
  int32_t width = 0;
  int32_t height = 0;
  int32_t xResolution = 0;
  int32_t yResolution = 0;
  int32_t bitDepth = 0;

  bool HasPicture() const { return !pixels.empty(); }
};

// The largest picture a reader takes (the setting "MaxPixels"). A file
// that declares more pixels is refused with "メモリが足りません" before
// anything is allocated for it: a few bytes can declare a picture of
// gigabytes.
struct PixelLimit {
  uint64_t maxPixels = 0;  // 0: no limit
  bool refused = false;    // set when a reader refused a picture for it
  // False, and refused set, when width x height is above the limit.
  bool Admits(int64_t width, int64_t height) {
    if (maxPixels == 0 || width <= 0 || height <= 0) return true;
    if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= maxPixels) return true;
    refused = true;
    return false;
  }
};

// width × height × max(rowBytes, 24-bit pitch) checked for overflow and a
// sane upper bound; returns the buffer size or 0 when it must be refused.
uint64_t CheckedImageBytes(int64_t width, int64_t height, int64_t rowBytes);

}  // namespace pava
