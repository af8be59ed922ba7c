// Helpers shared by the fuzz targets: bounded little/big-endian reads of the
// raw input (for the size checks a target makes before it calls a reader),
// the pixel cap, and the checks every decoded picture must pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "formats/decoded_picture.h"
#include "res/outcome.h"
#include "res/reporter.h"

namespace pava::fuzz {

// Inputs whose declared picture is larger than this are not handed to the
// reader: a few megapixels keep one run fast and its allocations far below
// the fuzzer's memory limit, and size arithmetic of larger pictures is
// exercised by the unit tests.
constexpr uint64_t kMaxPixels = 4u << 20;
// Pictures up to this size are also written and read back; larger ones would
// slow every run down for little new coverage.
constexpr int64_t kRoundTripPixels = 256 << 10;

inline uint32_t Le16(std::span<const uint8_t> d, size_t at) {
  return at + 2 <= d.size() ? d[at] | d[at + 1] << 8 : 0;
}
inline uint32_t Le32(std::span<const uint8_t> d, size_t at) {
  return at + 4 <= d.size() ? Le16(d, at) | Le16(d, at + 2) << 16 : 0;
}
inline uint32_t Be16(std::span<const uint8_t> d, size_t at) {
  return at + 2 <= d.size() ? d[at] << 8 | d[at + 1] : 0;
}
inline uint32_t Be32(std::span<const uint8_t> d, size_t at) {
  return at + 4 <= d.size() ? Be16(d, at) << 16 | Be16(d, at + 2) : 0;
}

// |w| × |h| within the cap (either may be negative in a DIB header).
inline bool SizeAllowed(int64_t w, int64_t h) {
  if (w < 0) w = -w;
  if (h < 0) h = -h;
  return w <= 0xFFFFFFFF && h <= 0xFFFFFFFF && static_cast<uint64_t>(w) * h <= kMaxPixels;
}

// A broken contract of a reader: let the fuzzer report it as a crash.
[[noreturn]] inline void Fail() {
  __builtin_trap();
}

// Reads every byte of buffer through a volatile sink so that an
// out-of-bounds or uninitialised size shows under the sanitizers.
inline void TouchBytes(const uint8_t* p, size_t n) {
  uint8_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum = static_cast<uint8_t>(sum + p[i]);
  volatile uint8_t sink = sum;
  (void)sink;
}

// The decoded picture's own invariants: a picture has a positive size, a
// depth, and a buffer of at least height rows of the 24-bit pitch. Every
// byte of it is read.
inline void CheckPicture(const DecodedPicture& pic) {
  if (!pic.HasPicture()) return;
  if (pic.width <= 0 || pic.height <= 0 || pic.bitDepth <= 0 || pic.bitDepth > 32) Fail();
  int64_t pitch = DibPitch(pic.width, 24);
  if (pitch < 0) Fail();
  if (pic.pixels.size() < static_cast<uint64_t>(pitch) * static_cast<uint64_t>(pic.height)) Fail();
  TouchBytes(pic.pixels.data(), pic.pixels.size());
}

// The bit depths a DIB or BMP may declare.
inline bool DibDepth(int bits) {
  switch (bits) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
      return true;
    default:
      return false;
  }
}

// Walks the blocks of a GIF as its readers do and calls onImage(pos) at every
// image descriptor, pos being the offset just after its 0x2C; the walk stops
// when onImage returns false, or at the trailer or any other byte. The
// graphic control extension is read as six fixed bytes, whatever its
// terminator holds; the other extensions as sub-blocks. Returns false when
// onImage stopped the walk.
template <class OnImage>
bool WalkGifImages(std::span<const uint8_t> d, OnImage onImage) {
  if (d.size() < 13) return true;
  size_t pos = 13;
  if (d[10] & 0x80) pos += 3u << ((d[10] & 7) + 1);
  auto skipSubBlocks = [&] {
    while (pos < d.size()) {
      const size_t n = d[pos++];
      if (n == 0) return;
      pos += n;
    }
  };
  while (pos < d.size()) {
    const uint8_t b = d[pos++];
    if (b == 0x2C) {
      if (!onImage(pos)) return false;
      const uint8_t packed = pos + 8 < d.size() ? d[pos + 8] : 0;
      pos += 9;
      if (packed & 0x80) pos += 3u << ((packed & 7) + 1);
      pos += 1;  // minimum code size
      skipSubBlocks();
    } else if (b == 0x21) {
      const uint8_t label = pos < d.size() ? d[pos] : 0;
      pos += 1;
      if (label == 0xF9)
        pos += 6;
      else
        skipSubBlocks();
    } else {
      return true;
    }
  }
  return true;
}

// Every message a reader shows must be a non-empty text of the program.
inline void CheckMessages(const CollectingReporter& rep) {
  for (const std::string& m : rep.messages) {
    if (m.empty()) Fail();
    TouchBytes(reinterpret_cast<const uint8_t*>(m.data()), m.size());
  }
}

// The same for the messages a reader hands back; a numbered one must name a
// string of the table.
inline void CheckMessages(const Messages& said) {
  for (const pava::Message& m : said) {
    if (m.text.empty() || (m.id != 0 && LoadString(m.id).empty())) Fail();
    TouchBytes(reinterpret_cast<const uint8_t*>(m.text.data()), m.text.size());
  }
}

}  // namespace pava::fuzz
