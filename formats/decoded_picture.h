// The decoded picture: the one result form every reader hands to the
// document. Rows are bottom-up at the 24-bit row pitch whatever the depth;
// a depth of 8 or less means one palette index per byte, otherwise three
// bytes per pixel in the order blue, green, red. Bytes of a row beyond its
// pixels are zero.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/dib_pitch.h"
#include "core/pal_entry.h"
#include "core/pixel_buffer.h"

namespace pava {

// Palette entries as little-endian words 0x00RRGGBB (bytes blue, green, red,
// 0); entries the file does not define hold kUnusedEntry.
using FilePalette = std::array<uint32_t, 256>;

struct DecodedPicture {
  PixelBuffer pixels;  // empty = no picture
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
