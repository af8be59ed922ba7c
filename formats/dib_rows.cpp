#include "dib_rows.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace pava {

void UnpackIndexRow(uint8_t* row, int width, int bits) {
  if (bits != 1 && bits != 2 && bits != 4) return;
  const int perByte = 8 / bits;
  const unsigned valueMask = (1u << bits) - 1;
  // Backwards: pixel k lands at byte k, its source byte lies at or before k.
  for (int k = width - 1; k >= 0; --k) {
    unsigned byte = row[k / perByte];
    // The first pixel sits in the highest bits: at 4 bits, k = 0 shifts by 4 and k = 1 by 0.
    int shift = 8 - bits * (k % perByte + 1);
    row[k] = static_cast<uint8_t>((byte >> shift) & valueMask);
  }
}

int MaskShift(uint32_t mask, int bits) {
  if (bits < 1) return 8;
  // A shift by 32 would be undefined, so a 32-bit mask is used whole.
  if (bits < 32) mask &= (uint32_t{1} << bits) - 1;
  if (mask == 0) return 8;
  int i = 0;
  while (!((mask >> i) & 1u)) ++i;
  int n = 0;
  while (i + n < bits && ((mask >> (i + n)) & 1u)) ++n;
  // Mask 0x7C00 has i = 10 and n = 5, giving 7; 0x001F has i = 0 and n = 5, giving -3, returned as
  // 3. The sign is lost, so the caller must know the direction.
  int s = i - (8 - n);
  return s < 0 ? -s : s;
}

namespace {

struct Shifts {
  uint32_t red, green, blue;
  int rs, gs, bs;
};

Shifts MakeShifts(const uint32_t* masks, int bits) {
  Shifts s{masks[0], masks[1], masks[2], 0, 0, 0};
  s.rs = MaskShift(s.red, bits);
  s.gs = MaskShift(s.green, bits);
  s.bs = MaskShift(s.blue, bits);
  return s;
}

inline void Split(uint32_t p, const Shifts& s, uint8_t* out) {
  // Aligns each field with the top of its byte, leaving the low bits zero: a full 5-bit value of
  // 31 becomes 248.
  out[0] = static_cast<uint8_t>(((p & s.blue) & 0xFFu) << s.bs);
  out[1] = static_cast<uint8_t>((p & s.green) >> s.gs);
  out[2] = static_cast<uint8_t>((p & s.red) >> s.rs);
}

}  // namespace

void ExpandRowToBgr(uint8_t* row, int width, int kind, const uint32_t* palette,
                    const uint32_t* masks, uint8_t* usedFlags) {
  if (kind == 8) {
    if (!palette) return;
    // Backwards: the three output bytes of pixel k start at 3k >= k.
    for (int k = width - 1; k >= 0; --k) {
      uint8_t index = row[k];
      uint32_t c = palette[index];
      row[3 * k] = static_cast<uint8_t>(c);
      row[3 * k + 1] = static_cast<uint8_t>(c >> 8);
      row[3 * k + 2] = static_cast<uint8_t>(c >> 16);
      if (usedFlags) usedFlags[index] = 1;
    }
  } else if (kind == 16) {
    Shifts s = MakeShifts(masks ? masks : kDefaultMasks16, 16);
    // Backwards, as pixels grow from 2 to 3 bytes; p is loaded before Split overwrites its bytes.
    for (int k = width - 1; k >= 0; --k) {
      uint32_t p = row[2 * k] | (uint32_t{row[2 * k + 1]} << 8);
      Split(p, s, row + 3 * k);
    }
  } else if (kind == 32) {
    Shifts s = MakeShifts(masks ? masks : kDefaultMasks32, 32);
    // Forwards: the output of pixel k ends before the input of pixel k + 1.
    for (int k = 0; k < width; ++k) {
      const uint8_t* q = row + 4 * k;
      uint32_t p = q[0] | (uint32_t{q[1]} << 8) | (uint32_t{q[2]} << 16) | (uint32_t{q[3]} << 24);
      Split(p, s, row + 3 * k);
    }
  }
}

namespace {

#if defined(__x86_64__) || defined(__i386__)
// Five pixels at a time: 16 bytes loaded and stored, 15 of them final (the
// last is the next pixel's first, written again by the next step); returns
// the pixels done.
__attribute__((target("ssse3"))) size_t SwapRedBlueSsse3(const uint8_t* in, uint8_t* out,
                                                         size_t pixels) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
  const size_t bytes = 3 * pixels;
  size_t i = 0;
  for (; i + 16 <= bytes; i += 15)
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(out + i),
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)), order));
  return i / 3;
}
#endif

}  // namespace

void SwapRedBlue(const uint8_t* in, uint8_t* out, size_t pixels) {
  size_t x = 0;
#if defined(__x86_64__) || defined(__i386__)
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  if (ssse3) x = SwapRedBlueSsse3(in, out, pixels);
#endif
  for (; x < pixels; ++x) {
    out[3 * x] = in[3 * x + 2];
    out[3 * x + 1] = in[3 * x + 1];
    out[3 * x + 2] = in[3 * x];
  }
}

}  // namespace pava
