// A palette entry: 32 bits, bytes blue, green, red and a flag byte, read as
// the unsigned word 0xFFRRGGBB where FF is the flag byte. The palette always
// has 256 entries; 0 .. colnum-1 are in use, the rest hold grey 0x00D0D0D0.
#pragma once

#include <cstdint>

namespace pava {

using PalEntry = uint32_t;

constexpr uint8_t PAL_LOCK = 0x80;   // 色ロック: kept across a new colour count
constexpr uint8_t PAL_LOCK2 = 0x40;  // 色ロック２: kept, pixels left out of the histogram
constexpr uint8_t PAL_OFF = 0x01;    // fixed-palette mode: entry switched off

// An entry not in use, and an entry a picture file does not define.
constexpr PalEntry kUnusedEntry = 0x00D0D0D0;
constexpr int NO_COLOR = 500;  // no palette entry

constexpr uint8_t PalBlue(PalEntry e) {
  return static_cast<uint8_t>(e);
}
constexpr uint8_t PalGreen(PalEntry e) {
  return static_cast<uint8_t>(e >> 8);
}
constexpr uint8_t PalRed(PalEntry e) {
  return static_cast<uint8_t>(e >> 16);
}
constexpr uint8_t PalFlags(PalEntry e) {
  return static_cast<uint8_t>(e >> 24);
}
constexpr uint32_t PalRgb(PalEntry e) {
  return e & 0x00FFFFFFu;
}
constexpr PalEntry MakePal(int r, int g, int b, int flags = 0) {
  return (static_cast<uint32_t>(flags & 0xFF) << 24) | (static_cast<uint32_t>(r & 0xFF) << 16) |
         (static_cast<uint32_t>(g & 0xFF) << 8) | static_cast<uint32_t>(b & 0xFF);
}
constexpr PalEntry WithFlags(PalEntry e, int flags) {
  return PalRgb(e) | (static_cast<uint32_t>(flags & 0xFF) << 24);
}

}  // namespace pava
