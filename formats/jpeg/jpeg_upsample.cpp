// Upsampling of subsampled components to full size: smooth ("fancy")
// horizontal doubling and two-by-two doubling with triangle weights, and
// plain replication for the other integral factors.
#include "formats/jpeg/jpeg_decoder.h"
#include "formats/jpeg/jpeg_simd.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace pava::jpeg {

namespace {

#if defined(__SSE2__)
// The inner pixels 1 .. n - 2 of the smooth doublings, sixteen input
// samples at a time in 16-bit lanes with the scalar loops' arithmetic.
// Returns the first pixel left to the scalar loop.
__m128i Lo16(__m128i v) {
  // Interleaving with zero bytes widens eight samples to unsigned 16-bit lanes, which leaves ample
  // room: the largest sum, in the two-by-two case, is 16 × 255 + 8 = 4088.
  return _mm_unpacklo_epi8(v, _mm_setzero_si128());
}
__m128i Hi16(__m128i v) {
  return _mm_unpackhi_epi8(v, _mm_setzero_si128());
}
__m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
__m128i Times3(__m128i v) {
  return _mm_add_epi16(_mm_add_epi16(v, v), v);
}
// Even and odd outputs (16-bit) → 32 interleaved bytes at `out`.
void StorePairs(__m128i evenLo, __m128i evenHi, __m128i oddLo, __m128i oddHi, uint8_t* out) {
  // After the shifts each lane is at most 255, so the saturating pack only narrows and never
  // clips.
  const __m128i e = _mm_packus_epi16(evenLo, evenHi);
  const __m128i o = _mm_packus_epi16(oddLo, oddHi);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(e, o));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi8(e, o));
}

int H2V1Inner(const uint8_t* row, int n, uint8_t* out) {
  const __m128i one = _mm_set1_epi16(1), two = _mm_set1_epi16(2);
  int i = 1;
  // The bound is set by the load at i + 1, whose last byte is row[i + 16] and must not pass row[n
  // - 1]. With n = 18 one step runs, fills out[2] to out[33] and returns 17; with n = 17 none runs
  // and 1 is returned.
  for (; i + 16 <= n - 1; i += 16) {
    const __m128i c = Load(row + i), l = Load(row + i - 1), r = Load(row + i + 1);
    const __m128i c3l = Times3(Lo16(c)), c3h = Times3(Hi16(c));
    // The biases 1 and 2 send exact halves down in even outputs and up in odd ones, so rounding
    // does not shift the whole row. A sample of 10 between two 12s sums to 42 on each side and
    // gives 10, then 11.
    StorePairs(_mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(c3l, Lo16(l)), one), 2),
               _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(c3h, Hi16(l)), one), 2),
               _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(c3l, Lo16(r)), two), 2),
               _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(c3h, Hi16(r)), two), 2), out + 2 * i);
  }
  return i;
}

int H2V2Inner(const uint8_t* row, const uint8_t* nb, int n, uint8_t* out) {
  const __m128i seven = _mm_set1_epi16(7), eight = _mm_set1_epi16(8);
  int i = 1;
  for (; i + 16 <= n - 1; i += 16) {
    // Column sums 3 × row + neighbour at i - 1, i, i + 1.
    __m128i s[3][2];
    for (int k = 0; k < 3; ++k) {
      const __m128i a = Load(row + i - 1 + k), b = Load(nb + i - 1 + k);
      s[k][0] = _mm_add_epi16(Times3(Lo16(a)), Lo16(b));
      s[k][1] = _mm_add_epi16(Times3(Hi16(a)), Hi16(b));
    }
    __m128i even[2], odd[2];
    // h picks the low or high eight columns. Weighting the column sums 3 to 1 again gives the four
    // samples weights of 9, 3, 3 and 1 sixteenths.
    for (int h = 0; h < 2; ++h) {
      const __m128i c3 = Times3(s[1][h]);
      even[h] = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(c3, s[0][h]), eight), 4);
      odd[h] = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(c3, s[2][h]), seven), 4);
    }
    StorePairs(even[0], even[1], odd[0], odd[1], out + 2 * i);
  }
  return i;
}
#endif

#if defined(__x86_64__) || defined(__i386__)
// The same sixteen input samples at a time in one vector of 16-bit lanes.
#define PAVA_AVX2 __attribute__((target("avx2"), always_inline)) inline
PAVA_AVX2 __m256i Load16(const uint8_t* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
PAVA_AVX2 __m256i Times3Avx2(__m256i v) {
  return _mm256_add_epi16(_mm256_add_epi16(v, v), v);
}
// Even and odd outputs → 32 interleaved bytes at `out`.
PAVA_AVX2 void StorePairsAvx2(__m256i even, __m256i odd, uint8_t* out) {
  // Both unpack and pack work within 128-bit halves, so interleaving first and packing second
  // leaves the pairs in order across the whole vector, with no permute.
  _mm256_storeu_si256(
      reinterpret_cast<__m256i*>(out),
      _mm256_packus_epi16(_mm256_unpacklo_epi16(even, odd), _mm256_unpackhi_epi16(even, odd)));
}

// The target attribute compiles this function for AVX2 whatever the file's flags, so it may be
// called only after UseAvx2() has said yes.
__attribute__((target("avx2"))) int H2V1InnerAvx2(const uint8_t* row, int n, uint8_t* out) {
  const __m256i one = _mm256_set1_epi16(1), two = _mm256_set1_epi16(2);
  int i = 1;
  for (; i + 16 <= n - 1; i += 16) {
    const __m256i c3 = Times3Avx2(Load16(row + i));
    StorePairsAvx2(
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(c3, Load16(row + i - 1)), one), 2),
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(c3, Load16(row + i + 1)), two), 2),
        out + 2 * i);
  }
  return i;
}

__attribute__((target("avx2"))) int H2V2InnerAvx2(const uint8_t* row, const uint8_t* nb, int n,
                                                  uint8_t* out) {
  const __m256i seven = _mm256_set1_epi16(7), eight = _mm256_set1_epi16(8);
  int i = 1;
  for (; i + 16 <= n - 1; i += 16) {
    // Column sums 3 × row + neighbour at i - 1, i, i + 1.
    __m256i s[3];
    for (int k = 0; k < 3; ++k)
      s[k] = _mm256_add_epi16(Times3Avx2(Load16(row + i - 1 + k)), Load16(nb + i - 1 + k));
    const __m256i c3 = Times3Avx2(s[1]);
    StorePairsAvx2(_mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(c3, s[0]), eight), 4),
                   _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(c3, s[2]), seven), 4),
                   out + 2 * i);
  }
  return i;
}
#undef PAVA_AVX2

#endif

}  // namespace

// The component's h and v must not be zero, since they divide below. On false, `method` is left as
// it was.
bool ChooseUpsample(const Component& c, int hmax, int vmax, Upsample& method) {
  const int n = c.downWidth;
  if (c.h == hmax && c.v == vmax) {
    method = Upsample::kNone;
  } else if (2 * c.h == hmax && c.v == vmax) {
    // The smooth code reads row[1] and row[n - 2], so it cannot take a single sample; widths of 1
    // and 2 are repeated instead.
    method = n > 2 ? Upsample::kH2V1Smooth : Upsample::kH2V1Repeat;
  } else if (2 * c.h == hmax && 2 * c.v == vmax) {
    method = n > 2 ? Upsample::kH2V2Smooth : Upsample::kH2V2Repeat;
  } else if (hmax % c.h == 0 && vmax % c.v == 0) {
    method = Upsample::kRepeat;
  } else {
    return false;
  }
  return true;
}

// Makes one output row; only the two-by-two smooth case reads `neighbour`. The smooth cases write
// 2 × n bytes whatever `outWidth` is, so `out` needs room for that.
void UpsampleRow(Upsample method, const uint8_t* row, const uint8_t* neighbour, int n, int hrep,
                 uint8_t* out, int outWidth) {
  switch (method) {
    case Upsample::kNone:
      for (int i = 0; i < outWidth; ++i) out[i] = row[i];
      break;
    case Upsample::kH2V1Smooth: {
      out[0] = row[0];
      out[1] = static_cast<uint8_t>((3 * row[0] + row[1] + 2) >> 2);
      int i = 1;
#if defined(__x86_64__) || defined(__i386__)
      if (UseAvx2()) i = H2V1InnerAvx2(row, n, out);
#endif
#if defined(__SSE2__)
      // i is still 1 when AVX2 is off or the row was too short for a block; in the latter case
      // this returns 1 too, and the scalar loop does it all.
      if (i == 1) i = H2V1Inner(row, n, out);
#endif
      for (; i < n - 1; ++i) {
        const int s3 = 3 * row[i];
        out[2 * i] = static_cast<uint8_t>((s3 + row[i - 1] + 1) >> 2);
        out[2 * i + 1] = static_cast<uint8_t>((s3 + row[i + 1] + 2) >> 2);
      }
      out[2 * n - 2] = static_cast<uint8_t>((3 * row[n - 1] + row[n - 2] + 1) >> 2);
      out[2 * n - 1] = row[n - 1];
      break;
    }
    case Upsample::kH2V2Smooth: {
      // Column sums with the neighbour row, then the same across.
      int last = 3 * row[0] + neighbour[0];
      int cur = last;
      int next = 3 * row[1] + neighbour[1];
      // Beyond the edge the column stands in for its missing neighbour, hence 4 × cur. With row 10
      // and neighbour 20 throughout, a column sum is 50, and 200 / 16 = 12.5 becomes 13 here and
      // 12 in odd outputs.
      out[0] = static_cast<uint8_t>((4 * cur + 8) >> 4);
      out[1] = static_cast<uint8_t>((3 * cur + next + 7) >> 4);
      int i = 1;
#if defined(__x86_64__) || defined(__i386__)
      if (UseAvx2()) i = H2V2InnerAvx2(row, neighbour, n, out);
#endif
#if defined(__SSE2__)
      if (i == 1) i = H2V2Inner(row, neighbour, n, out);
#endif
      // The vector code leaves the running sums at the first columns. They are reloaded one step
      // behind, cur for column i - 1 and next for column i, because both the loop and the tail
      // shift them before use.
      if (i > 1) {
        cur = 3 * row[i - 1] + neighbour[i - 1];
        next = 3 * row[i] + neighbour[i];
      }
      for (; i < n - 1; ++i) {
        last = cur;
        cur = next;
        next = 3 * row[i + 1] + neighbour[i + 1];
        out[2 * i] = static_cast<uint8_t>((3 * cur + last + 8) >> 4);
        out[2 * i + 1] = static_cast<uint8_t>((3 * cur + next + 7) >> 4);
      }
      // Here next holds column n - 1, even if the loop never ran, so one more shift sets up the
      // last pair.
      last = cur;
      cur = next;
      out[2 * n - 2] = static_cast<uint8_t>((3 * cur + last + 8) >> 4);
      out[2 * n - 1] = static_cast<uint8_t>((4 * cur + 7) >> 4);
      break;
    }
    case Upsample::kH2V1Repeat:
    case Upsample::kH2V2Repeat:
      // Writes whole pairs: an odd outWidth of 5 fills six bytes, so `out` needs one to spare.
      for (int i = 0; 2 * i < outWidth; ++i) out[2 * i] = out[2 * i + 1] = row[i];
      break;
    case Upsample::kRepeat:
      // Whole groups again: hrep 3 and outWidth 7 read three samples and write nine bytes.
      for (int i = 0; i * hrep < outWidth; ++i)
        for (int j = 0; j < hrep; ++j) out[i * hrep + j] = row[i];
      break;
  }
}

}  // namespace pava::jpeg
