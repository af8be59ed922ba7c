// The accurate integer inverse DCT (separable, after Loeffler, Ligtenberg
// and Moschytz, with 13-bit constants and two extra bits between the
// passes) and the range-limit tables that turn its output into samples.
#include <cstring>

#include "formats/jpeg/jpeg_decoder.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace pava::jpeg {

namespace {

// The arithmetic runs in unsigned 32 bits so that corrupt coefficients wrap
// instead of overflowing; for any coefficient a real 8-bit image can hold
// no intermediate comes near 2^31, so the results are exact there.
using U = uint32_t;

constexpr U Fix(double x) {
  return static_cast<U>(static_cast<int32_t>(x * 8192 + 0.5));
}
constexpr U kFix0298631336 = Fix(0.298631336);
constexpr U kFix0390180644 = Fix(0.390180644);
constexpr U kFix0541196100 = Fix(0.541196100);
constexpr U kFix0765366865 = Fix(0.765366865);
constexpr U kFix0899976223 = Fix(0.899976223);
constexpr U kFix1175875602 = Fix(1.175875602);
constexpr U kFix1501321110 = Fix(1.501321110);
constexpr U kFix1847759065 = Fix(1.847759065);
constexpr U kFix1961570560 = Fix(1.961570560);
constexpr U kFix2053119869 = Fix(2.053119869);
constexpr U kFix2562915447 = Fix(2.562915447);
constexpr U kFix3072711026 = Fix(3.072711026);

// Eight 32-bit lanes: one lane per column in the first pass, one per row
// in the second, the same arithmetic as the scalar transform in each lane.
using V8 = uint32_t __attribute__((vector_size(32)));
using S8 = int32_t __attribute__((vector_size(32)));
using S16 = int16_t __attribute__((vector_size(16)));

// 8 x 8 transpose of 32-bit lanes in three rounds of interleaving.
__attribute__((always_inline)) inline void Transpose(V8* r) {
  V8 t[8], u[8];
  for (int i = 0; i < 8; i += 2) {
    t[i] = __builtin_shufflevector(r[i], r[i + 1], 0, 8, 1, 9, 4, 12, 5, 13);
    t[i + 1] = __builtin_shufflevector(r[i], r[i + 1], 2, 10, 3, 11, 6, 14, 7, 15);
  }
  for (int i = 0; i < 8; i = (i == 1 ? 4 : i + 1)) {
    u[i] = __builtin_shufflevector(t[i], t[i + 2], 0, 1, 8, 9, 4, 5, 12, 13);
    u[i + 2] = __builtin_shufflevector(t[i], t[i + 2], 2, 3, 10, 11, 6, 7, 14, 15);
    if (i == 5) break;
  }
  static constexpr int kRow[4] = {0, 2, 1, 3};
  for (int i = 0; i < 4; ++i) {
    r[kRow[i]] = __builtin_shufflevector(u[i], u[i + 4], 0, 1, 2, 3, 8, 9, 10, 11);
    r[kRow[i] + 4] = __builtin_shufflevector(u[i], u[i + 4], 4, 5, 6, 7, 12, 13, 14, 15);
  }
}

// One 8-point transform in each lane; c[0..7] in, the eight sums out (not
// descaled). Vectors go by pointer: passing them by value would depend on
// the instruction set of the caller.
template <typename T>
__attribute__((always_inline)) inline void Transform(const T* c, T* out) {
  const T c0 = c[0], c1 = c[1], c2 = c[2], c3 = c[3], c4 = c[4], c5 = c[5], c6 = c[6], c7 = c[7];
  // Even part.
  T z1 = (c2 + c6) * kFix0541196100;
  const T t2 = z1 - c6 * kFix1847759065;
  const T t3 = z1 + c2 * kFix0765366865;
  const T t0 = (c0 + c4) << 13;
  const T t1 = (c0 - c4) << 13;
  const T t10 = t0 + t3, t13 = t0 - t3, t11 = t1 + t2, t12 = t1 - t2;
  // Odd part.
  T o0 = c7, o1 = c5, o2 = c3, o3 = c1;
  z1 = o0 + o3;
  T z2 = o1 + o2;
  T z3 = o0 + o2;
  T z4 = o1 + o3;
  const T z5 = (z3 + z4) * kFix1175875602;
  o0 *= kFix0298631336;
  o1 *= kFix2053119869;
  o2 *= kFix3072711026;
  o3 *= kFix1501321110;
  z1 *= U(0) - kFix0899976223;
  z2 *= U(0) - kFix2562915447;
  z3 = z3 * (U(0) - kFix1961570560) + z5;
  z4 = z4 * (U(0) - kFix0390180644) + z5;
  o0 += z1 + z3;
  o1 += z2 + z4;
  o2 += z2 + z3;
  o3 += z1 + z4;
  out[0] = t10 + o3;
  out[7] = t10 - o3;
  out[1] = t11 + o2;
  out[6] = t11 - o2;
  out[2] = t12 + o1;
  out[5] = t12 - o1;
  out[3] = t13 + o0;
  out[4] = t13 - o0;
}

}  // namespace

void BuildRangeLimit(RangeLimit& r) {
  for (int i = 0; i < 1024; ++i) {
    int v;
    if (i < 128)
      v = i + 128;
    else if (i < 512)
      v = 255;
    else if (i < 896)
      v = 0;
    else
      v = i - 896;
    r.idct[i] = static_cast<uint8_t>(v);
  }
  for (int x = -256; x < 640; ++x)
    r.simple[x + 256] = static_cast<uint8_t>(x < 0 ? 0 : x > 255 ? 255 : x);
}

namespace {

#if defined(__x86_64__) || defined(__i386__)
// The transform of one block, eight lanes at a time, for AVX2 (below).
__attribute__((target("avx2"), always_inline)) inline void InverseDctBody(const int16_t* coef,
                                                                          const int32_t* dequant,
                                                                          const uint8_t* range,
                                                                          uint8_t* out,
                                                                          ptrdiff_t stride) {
  // A block without AC coefficients is flat: its columns and then its rows
  // take the shortcuts, (DC × q × 4 + 16) >> 5 through the range limit.
  uint64_t ac = 0;
  for (int i = 0; i < 16; ++i) {
    uint64_t w;
    std::memcpy(&w, coef + 4 * i, 8);
    ac |= i == 0 ? (w & ~uint64_t{0xFFFF}) : w;
  }
  if (ac == 0) {
    const uint8_t v = range[(((U(coef[0]) * U(dequant[0])) << 2) + 16) >> 5 & 1023];
    for (int r = 0; r < 8; ++r) std::memset(out + r * stride, v, 8);
    return;
  }
  // Pass 1: columns (one per lane), with dequantisation; results scaled up
  // by 2 bits. A column whose AC entries are zero comes out as DC × q × 4
  // from the full computation too, so every column takes the same path.
  V8 c[8];
  for (int r = 0; r < 8; ++r) {
    S16 in;
    std::memcpy(&in, coef + r * 8, sizeof in);
    V8 q;
    std::memcpy(&q, dequant + r * 8, sizeof q);
    c[r] = reinterpret_cast<V8>(__builtin_convertvector(in, S8)) * q;
  }
  V8 o[8];
  Transform(c, o);
  for (int r = 0; r < 8; ++r) o[r] = reinterpret_cast<V8>(reinterpret_cast<S8>(o[r] + 1024) >> 11);
  // Pass 2: rows (one per lane); descale by 18 bits and map through the
  // range limit. Only bits 18..27 of each sum matter, which wrapping
  // arithmetic keeps exact; a row whose AC entries are zero gives
  // (DC + 16) >> 5 from the full computation as from the shortcut.
  Transpose(o);
  V8 p[8];
  Transform(o, p);
  // The range limit (BuildRangeLimit) computed in the lanes: bits 18..27
  // as a signed 10-bit number plus 128, clamped to 0 .. 255 by the
  // saturating packs below.
  (void)range;
  for (int col = 0; col < 8; ++col)
    p[col] = reinterpret_cast<V8>((reinterpret_cast<S8>((p[col] + 131072) << 4) >> 22) + 128);
  Transpose(p);
  // Rows r .. r + 3 → bytes; the packs leave them interleaved by halves.
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  for (int r = 0; r < 8; r += 4) {
    const __m256i a = _mm256_packs_epi32(__m256i(p[r]), __m256i(p[r + 1]));
    const __m256i b = _mm256_packs_epi32(__m256i(p[r + 2]), __m256i(p[r + 3]));
    const __m256i v = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(a, b), order);
    const __m128i lo = _mm256_castsi256_si128(v), hi = _mm256_extracti128_si256(v, 1);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + r * stride), lo);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + (r + 1) * stride),
                     _mm_unpackhi_epi64(lo, lo));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + (r + 2) * stride), hi);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + (r + 3) * stride),
                     _mm_unpackhi_epi64(hi, hi));
  }
}
#endif

// Without AVX2: column by column and row by row, each pass skipping the
// columns and rows whose AC entries are zero.
void InverseDctPlain(const int16_t* coef, const int32_t* dequant, const uint8_t* range,
                     uint8_t* out, ptrdiff_t stride) {
  int32_t ws[64];
  // Pass 1: columns, with dequantisation; results scaled up by 2 bits.
  for (int col = 0; col < 8; ++col) {
    const int16_t* in = coef + col;
    const int32_t* q = dequant + col;
    if ((in[8] | in[16] | in[24] | in[32] | in[40] | in[48] | in[56]) == 0) {
      const int32_t dc = static_cast<int32_t>((U(in[0]) * U(q[0])) << 2);
      for (int r = 0; r < 8; ++r) ws[r * 8 + col] = dc;
      continue;
    }
    U c[8], o[8];
    for (int r = 0; r < 8; ++r) c[r] = U(in[8 * r]) * U(q[8 * r]);
    Transform(c, o);
    for (int r = 0; r < 8; ++r) ws[r * 8 + col] = static_cast<int32_t>(o[r] + 1024) >> 11;
  }
  // Pass 2: rows; descale by 18 bits and map through the range limit.
  for (int row = 0; row < 8; ++row) {
    const int32_t* w = ws + row * 8;
    uint8_t* o8 = out + row * stride;
    if ((w[1] | w[2] | w[3] | w[4] | w[5] | w[6] | w[7]) == 0) {
      std::memset(o8, range[((U(w[0]) + 16) >> 5) & 1023], 8);
      continue;
    }
    U c[8], o[8];
    for (int k = 0; k < 8; ++k) c[k] = U(w[k]);
    Transform(c, o);
    for (int k = 0; k < 8; ++k) o8[k] = range[((o[k] + 131072) >> 18) & 1023];
  }
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) void InverseDctAvx2(const int16_t* coef, const int32_t* dequant,
                                                    const uint8_t* range, uint8_t* out,
                                                    ptrdiff_t stride) {
  InverseDctBody(coef, dequant, range, out, stride);
}
#endif

}  // namespace

void InverseDct(const int16_t* coef, const int32_t* dequant, const uint8_t* range, uint8_t* out,
                ptrdiff_t stride) {
#if defined(__x86_64__) || defined(__i386__)
  // Chosen once; a plain branch rather than an ifunc, which the thread
  // sanitizer cannot run.
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) {
    InverseDctAvx2(coef, dequant, range, out, stride);
    return;
  }
#endif
  InverseDctPlain(coef, dequant, range, out, stride);
}

}  // namespace pava::jpeg
