// Colour conversion of full-size component rows to blue, green, red: grey,
// RGB, YCbCr (JFIF factors in 16-bit fixed point), CMYK and YCCK.
#include "formats/jpeg/jpeg_decoder.h"
#include "formats/jpeg/jpeg_simd.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace pava::jpeg {

namespace {

#if defined(__x86_64__) || defined(__i386__)
#define PAVA_AVX2 __attribute__((target("avx2"), always_inline)) inline

// Sixteen 16-bit lanes from sixteen bytes.
PAVA_AVX2 __m256i Widen16(const uint8_t* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
PAVA_AVX2 __m128i Mix(__m128i b, __m128i g, __m128i r, __m128i mb, __m128i mg, __m128i mr) {
  return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(b, mb), _mm_shuffle_epi8(g, mg)),
                      _mm_shuffle_epi8(r, mr));
}

// Sixteen pixels of YCbCr at a time in 16-bit lanes, giving exactly the
// tables' values: with u = Cb - 128 and v = Cr - 128 (-128 .. 127),
//   (116130 u + 32768) >> 16 = 2u + ((-7471 u + 16384) >> 15)   (116130 = 2^17 - 2 x 7471)
//   (91881 v + 32768) >> 16 = v + ((13173 v + 16384) >> 15)     (checked for every v)
//   (-22554 u - 46802 v + 32768) >> 16 = ((-22554 u + 18734 v + 32768) >> 16) - v
// the first two by _mm256_mulhrs_epi16, the third as 32-bit multiply-adds;
// the saturating pack clamps like the range limit. Returns how many pixels
// were converted (a multiple of 16).
__attribute__((target("avx2"))) int ConvertYccAvx2(const uint8_t* y, const uint8_t* cb,
                                                   const uint8_t* cr, int width, uint8_t* bgr) {
  const __m256i k128 = _mm256_set1_epi16(128);
  const __m256i kCbB = _mm256_set1_epi16(-7471);
  const __m256i kCrR = _mm256_set1_epi16(13173);
  const __m256i kG = _mm256_set1_epi32(
      static_cast<int32_t>((uint32_t(uint16_t(-22554))) | (uint32_t(18734) << 16)));
  const __m256i kRound = _mm256_set1_epi32(32768);
  // Blue, green, red planes of 16 pixels into 48 interleaved bytes.
  const __m128i b0 = _mm_setr_epi8(0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1, 5);
  const __m128i g0 = _mm_setr_epi8(-1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1);
  const __m128i r0 = _mm_setr_epi8(-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1);
  const __m128i b1 = _mm_setr_epi8(-1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10, -1);
  const __m128i g1 = _mm_setr_epi8(5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10);
  const __m128i r1 = _mm_setr_epi8(-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1);
  const __m128i b2 = _mm_setr_epi8(-1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1, -1);
  const __m128i g2 = _mm_setr_epi8(-1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1);
  const __m128i r2 = _mm_setr_epi8(10, -1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15);
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    const __m256i yy = Widen16(y + x);
    const __m256i u = _mm256_sub_epi16(Widen16(cb + x), k128);
    const __m256i v = _mm256_sub_epi16(Widen16(cr + x), k128);
    const __m256i bv = _mm256_add_epi16(_mm256_add_epi16(yy, _mm256_add_epi16(u, u)),
                                        _mm256_mulhrs_epi16(u, kCbB));
    const __m256i rv = _mm256_add_epi16(_mm256_add_epi16(yy, v), _mm256_mulhrs_epi16(v, kCrR));
    const __m256i glo = _mm256_srai_epi32(
        _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(u, v), kG), kRound), 16);
    const __m256i ghi = _mm256_srai_epi32(
        _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(u, v), kG), kRound), 16);
    const __m256i gv = _mm256_sub_epi16(_mm256_add_epi16(yy, _mm256_packs_epi32(glo, ghi)), v);
    // Blue and red to bytes in one pack: [b 0-7, r 0-7 | b 8-15, r 8-15].
    const __m256i br = _mm256_permute4x64_epi64(_mm256_packus_epi16(bv, rv), 0xD8);
    const __m256i gg = _mm256_permute4x64_epi64(_mm256_packus_epi16(gv, gv), 0xD8);
    const __m128i b = _mm256_castsi256_si128(br), r = _mm256_extracti128_si256(br, 1);
    const __m128i g = _mm256_castsi256_si128(gg);
    __m128i* o = reinterpret_cast<__m128i*>(bgr + 3 * x);
    _mm_storeu_si128(o, Mix(b, g, r, b0, g0, r0));
    _mm_storeu_si128(o + 1, Mix(b, g, r, b1, g1, r1));
    _mm_storeu_si128(o + 2, Mix(b, g, r, b2, g2, r2));
  }
  return x;
}

#undef PAVA_AVX2

#endif

}  // namespace

void BuildColorTables(ColorTables& t) {
  for (int c = 0; c < 256; ++c) {
    const int32_t x = c - 128;
    t.crToR[c] = (91881 * x + 32768) >> 16;   // 1.402
    t.cbToB[c] = (116130 * x + 32768) >> 16;  // 1.772
    t.crToG[c] = -46802 * x;                  // 0.71414
    t.cbToG[c] = -22554 * x + 32768;          // 0.34414, with the rounding
  }
}

void ConvertRow(ColorSpace cs, const uint8_t* const* rows, int width, const ColorTables& t,
                const RangeLimit& r, uint8_t* bgr) {
  const uint8_t* limit = r.Limit();
  const uint8_t* c0 = rows[0];
  switch (cs) {
    case ColorSpace::kGrey:
      for (int x = 0; x < width; ++x) bgr[3 * x] = bgr[3 * x + 1] = bgr[3 * x + 2] = c0[x];
      break;
    case ColorSpace::kRgb:
    case ColorSpace::kCmyk:  // the fourth component is not used
      for (int x = 0; x < width; ++x) {
        bgr[3 * x] = rows[2][x];
        bgr[3 * x + 1] = rows[1][x];
        bgr[3 * x + 2] = c0[x];
      }
      break;
    case ColorSpace::kYCbCr: {
      const uint8_t* cb = rows[1];
      const uint8_t* cr = rows[2];
      int x = 0;
#if defined(__x86_64__) || defined(__i386__)
      if (UseAvx2()) x = ConvertYccAvx2(c0, cb, cr, width, bgr);
#endif
      for (; x < width; ++x) {
        const int y = c0[x];
        bgr[3 * x] = limit[y + t.cbToB[cb[x]]];
        bgr[3 * x + 1] = limit[y + ((t.cbToG[cb[x]] + t.crToG[cr[x]]) >> 16)];
        bgr[3 * x + 2] = limit[y + t.crToR[cr[x]]];
      }
      break;
    }
    case ColorSpace::kYcck: {
      const uint8_t* cb = rows[1];
      const uint8_t* cr = rows[2];
      const uint8_t* kk = rows[3];
      for (int x = 0; x < width; ++x) {
        const int y = c0[x];
        // limit(255 - v) with v = y + term; 255 - v stays inside -256 .. 639.
        const int b = limit[255 - (y + t.cbToB[cb[x]])];
        const int g = limit[255 - (y + ((t.cbToG[cb[x]] + t.crToG[cr[x]]) >> 16))];
        const int rr = limit[255 - (y + t.crToR[cr[x]])];
        const int k = (255 - kk[x]) / 3;
        bgr[3 * x] = static_cast<uint8_t>(b > k ? b - k : 0);
        bgr[3 * x + 1] = static_cast<uint8_t>(g > k ? g - k : 0);
        bgr[3 * x + 2] = static_cast<uint8_t>(rr > k ? rr - k : 0);
      }
      break;
    }
    case ColorSpace::kNone:
      break;
  }
}

}  // namespace pava::jpeg
