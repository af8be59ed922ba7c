// The row pitch of the pictures every layer handles: bottom-up DIB rows,
// each padded to a multiple of 4 bytes.
#pragma once

#include <cstdint>

namespace pava {

// Row pitch in bytes of a row of `width` pixels of `bits` bits (1 .. 32),
// padded to 4 bytes; -1 when the width is negative or the pitch does not fit
// in 32 bits signed. Widths up to INT32_MAX cannot overflow the arithmetic.
constexpr int64_t DibPitch(int64_t width, int bits) {
  if (width < 0 || width > INT32_MAX) return -1;
  const int64_t p = ((width * bits + 31) / 32) * 4;
  return p > INT32_MAX ? -1 : p;
}

}  // namespace pava
