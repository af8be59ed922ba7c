// The accurate integer inverse DCT (separable, after Loeffler, Ligtenberg
// and Moschytz, with 13-bit constants and two extra bits between the
// passes) and the range-limit tables that turn its output into samples.
// Three kernels compute the very same sums: a scalar one, one in eight
// 32-bit lanes, and one in 16-bit multiply-adds for the blocks that fit.
#include <cstring>

#include "formats/jpeg/jpeg_decoder.h"
#include "formats/jpeg/jpeg_idct.h"
#include "formats/jpeg/jpeg_simd.h"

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

// ---- the narrow kernel ----
// The transform's sums regrouped so that each is a sum of products of two
// inputs with one constant each: _mm256_madd_epi16 then forms them exactly
// in 32 bits, and the 32-bit additions that follow wrap like the wide
// kernels' (the same polynomial modulo 2^32). The inputs of each pass must
// themselves fit in 16 bits, which the kernel checks.
#define PAVA_AVX2 __attribute__((target("avx2"), always_inline)) inline

// A constant pair for _mm256_madd_epi16: `a` times the even 16-bit lanes
// plus `b` times the odd ones.
constexpr int32_t PairOf(U a, U b) {
  return static_cast<int32_t>((a & 0xFFFF) | (b << 16));
}
constexpr U kE0 = U(8192);  // t0, t1: (c0 ± c4) << 13
// Even part: t2 = c2 F0541 + c6 (F0541 - F1847), t3 = c2 (F0541 + F0765) + c6 F0541.
constexpr int32_t kT2 = PairOf(kFix0541196100, kFix0541196100 - kFix1847759065);
constexpr int32_t kT3 = PairOf(kFix0541196100 + kFix0765366865, kFix0541196100);
// Odd part: each of o0 .. o3 as c1, c5 and c3, c7 pairs, from
// z1 = c7 + c1, z2 = c5 + c3, z3 = c7 + c3, z4 = c5 + c1 and
// z5 = (z3 + z4) F1175 of the wide kernels.
constexpr U kZ3 = kFix1175875602 - kFix1961570560;  // z3 × -F1961 + z5, by c3 and c7
constexpr U kZ4 = kFix1175875602 - kFix0390180644;  // z4 × -F0390 + z5, by c5 and c1
constexpr U kZ1 = U(0) - kFix0899976223;
constexpr U kZ2 = U(0) - kFix2562915447;
constexpr int32_t kO0a = PairOf(kZ1 + kFix1175875602, kFix1175875602);  // c1, c5
constexpr int32_t kO0b = PairOf(kZ3, kFix0298631336 + kZ1 + kZ3);       // c3, c7
constexpr int32_t kO1a = PairOf(kZ4, kFix2053119869 + kZ2 + kZ4);       // c1, c5
constexpr int32_t kO1b = PairOf(kZ2 + kFix1175875602, kFix1175875602);  // c3, c7
constexpr int32_t kO2a = PairOf(kFix1175875602, kZ2 + kFix1175875602);  // c1, c5
constexpr int32_t kO2b = PairOf(kFix3072711026 + kZ2 + kZ3, kZ3);       // c3, c7
constexpr int32_t kO3a = PairOf(kFix1501321110 + kZ1 + kZ4, kZ4);       // c1, c5
constexpr int32_t kO3b = PairOf(kFix1175875602, kZ1 + kFix1175875602);  // c3, c7

constexpr bool HalvesFit(int32_t pair, U a, U b) {
  // Each half, read back as a signed 16-bit number, is the constant itself.
  return U(int32_t(int16_t(pair & 0xFFFF))) == a && U(int32_t(int16_t(pair >> 16))) == b;
}
static_assert(HalvesFit(kT2, kFix0541196100, kFix0541196100 - kFix1847759065) &&
                  HalvesFit(kT3, kFix0541196100 + kFix0765366865, kFix0541196100) &&
                  HalvesFit(kO0a, kZ1 + kFix1175875602, kFix1175875602) &&
                  HalvesFit(kO0b, kZ3, kFix0298631336 + kZ1 + kZ3) &&
                  HalvesFit(kO1a, kZ4, kFix2053119869 + kZ2 + kZ4) &&
                  HalvesFit(kO1b, kZ2 + kFix1175875602, kFix1175875602) &&
                  HalvesFit(kO2a, kFix1175875602, kZ2 + kFix1175875602) &&
                  HalvesFit(kO2b, kFix3072711026 + kZ2 + kZ3, kZ3) &&
                  HalvesFit(kO3a, kFix1501321110 + kZ1 + kZ4, kZ4) &&
                  HalvesFit(kO3b, kFix1175875602, kZ1 + kFix1175875602),
              "every constant of the narrow kernel fits in 16 bits");

// The eight sums of one pass from its input pairs: p04 holds (c0, c4) of
// each lane, p26 (c2, c6), p15 (c1, c5), p37 (c3, c7).
PAVA_AVX2 void NarrowPass(__m256i p04, __m256i p26, __m256i p15, __m256i p37, __m256i* out) {
  const __m256i t0 = _mm256_madd_epi16(p04, _mm256_set1_epi32(PairOf(kE0, kE0)));
  const __m256i t1 = _mm256_madd_epi16(p04, _mm256_set1_epi32(PairOf(kE0, U(0) - kE0)));
  const __m256i t2 = _mm256_madd_epi16(p26, _mm256_set1_epi32(kT2));
  const __m256i t3 = _mm256_madd_epi16(p26, _mm256_set1_epi32(kT3));
  const __m256i t10 = _mm256_add_epi32(t0, t3), t13 = _mm256_sub_epi32(t0, t3);
  const __m256i t11 = _mm256_add_epi32(t1, t2), t12 = _mm256_sub_epi32(t1, t2);
  const __m256i o0 = _mm256_add_epi32(_mm256_madd_epi16(p15, _mm256_set1_epi32(kO0a)),
                                      _mm256_madd_epi16(p37, _mm256_set1_epi32(kO0b)));
  const __m256i o1 = _mm256_add_epi32(_mm256_madd_epi16(p15, _mm256_set1_epi32(kO1a)),
                                      _mm256_madd_epi16(p37, _mm256_set1_epi32(kO1b)));
  const __m256i o2 = _mm256_add_epi32(_mm256_madd_epi16(p15, _mm256_set1_epi32(kO2a)),
                                      _mm256_madd_epi16(p37, _mm256_set1_epi32(kO2b)));
  const __m256i o3 = _mm256_add_epi32(_mm256_madd_epi16(p15, _mm256_set1_epi32(kO3a)),
                                      _mm256_madd_epi16(p37, _mm256_set1_epi32(kO3b)));
  out[0] = _mm256_add_epi32(t10, o3);
  out[7] = _mm256_sub_epi32(t10, o3);
  out[1] = _mm256_add_epi32(t11, o2);
  out[6] = _mm256_sub_epi32(t11, o2);
  out[2] = _mm256_add_epi32(t12, o1);
  out[5] = _mm256_sub_epi32(t12, o1);
  out[3] = _mm256_add_epi32(t13, o0);
  out[4] = _mm256_sub_epi32(t13, o0);
}

__attribute__((target("avx2"), always_inline)) inline bool NarrowBody(
    const int16_t* coef, const IdctQuant& q, const uint8_t* range, uint8_t* out, ptrdiff_t stride) {
  // Rows 2i and 2i + 1 of the block in x[i].
  __m256i x[4];
  const __m256i noDc =
      _mm256_setr_epi16(0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  __m256i ac = _mm256_setzero_si256(), bad = _mm256_setzero_si256();
  for (int i = 0; i < 4; ++i) {
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(coef) + i);
    const __m256i k = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q.narrow) + i);
    ac = _mm256_or_si256(ac, i == 0 ? _mm256_and_si256(c, noDc) : c);
    x[i] = _mm256_mullo_epi16(c, k);
    // The product fits in 16 bits when its high half only repeats the sign.
    bad = _mm256_or_si256(bad,
                          _mm256_xor_si256(_mm256_mulhi_epi16(c, k), _mm256_srai_epi16(x[i], 15)));
  }
  if (!_mm256_testz_si256(bad, bad)) return false;
  // A block without AC coefficients is flat (the wide kernel's shortcut).
  if (_mm256_testz_si256(ac, ac)) {
    const uint8_t v = range[(((U(coef[0]) * U(q.wide[0])) << 2) + 16) >> 5 & 1023];
    for (int r = 0; r < 8; ++r) std::memset(out + r * stride, v, 8);
    return true;
  }
  // Pass 1: columns. Each row's columns are first put in the order
  // 0, 4, 1, 5 | 2, 6, 3, 7, so that the packed results below pair (c0, c4),
  // (c1, c5), (c2, c6) and (c3, c7) of a row within 128-bit halves.
  const __m256i order = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1,
                                         8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
  for (int i = 0; i < 4; ++i) x[i] = _mm256_shuffle_epi8(x[i], order);
  // Pairs of rows 0 and 4, 1 and 5 (from x[0], x[2]), 2 and 6, 3 and 7.
  const __m256i l04 = _mm256_unpacklo_epi16(x[0], x[2]), h04 = _mm256_unpackhi_epi16(x[0], x[2]);
  const __m256i l26 = _mm256_unpacklo_epi16(x[1], x[3]), h26 = _mm256_unpackhi_epi16(x[1], x[3]);
  __m256i w[8];
  NarrowPass(_mm256_permute2x128_si256(l04, h04, 0x20), _mm256_permute2x128_si256(l26, h26, 0x20),
             _mm256_permute2x128_si256(l04, h04, 0x31), _mm256_permute2x128_si256(l26, h26, 0x31),
             w);
  // Descale by 11 bits; the second pass needs every result in 16 bits.
  __m256i range16 = _mm256_setzero_si256();
  for (int r = 0; r < 8; ++r) {
    w[r] = _mm256_srai_epi32(_mm256_add_epi32(w[r], _mm256_set1_epi32(1024)), 11);
    range16 = _mm256_or_si256(range16, _mm256_add_epi32(w[r], _mm256_set1_epi32(32768)));
  }
  if (!_mm256_testz_si256(range16, _mm256_set1_epi32(static_cast<int32_t>(0xFFFF0000u))))
    return false;
  // Transpose: w[r] holds row r's columns 0, 4, 1, 5 | 2, 6, 3, 7; packed
  // two rows at a time their 32-bit elements are the pairs (c0, c4), (c1,
  // c5) | (c2, c6), (c3, c7) of each row, which interleave into one vector
  // per pair, lanes by row 0, 2, 4, 6 | 1, 3, 5, 7.
  const __m256i k01 = _mm256_packs_epi32(w[0], w[1]), k23 = _mm256_packs_epi32(w[2], w[3]);
  const __m256i k45 = _mm256_packs_epi32(w[4], w[5]), k67 = _mm256_packs_epi32(w[6], w[7]);
  const __m256i a = _mm256_unpacklo_epi32(k01, k23), b = _mm256_unpacklo_epi32(k45, k67);
  const __m256i c = _mm256_unpackhi_epi32(k01, k23), d = _mm256_unpackhi_epi32(k45, k67);
  const __m256i e = _mm256_unpacklo_epi64(a, b), f = _mm256_unpacklo_epi64(c, d);
  const __m256i g = _mm256_unpackhi_epi64(a, b), h = _mm256_unpackhi_epi64(c, d);
  // Pass 2: rows; descale by 18 bits and map through the range limit as the
  // wide kernel does (bits 18..27 as a signed 10-bit number plus 128,
  // clamped by the saturating packs).
  __m256i p[8];
  NarrowPass(_mm256_permute2x128_si256(e, f, 0x20), _mm256_permute2x128_si256(e, f, 0x31),
             _mm256_permute2x128_si256(g, h, 0x20), _mm256_permute2x128_si256(g, h, 0x31), p);
  (void)range;
  for (int col = 0; col < 8; ++col)
    p[col] = _mm256_srai_epi32(
        _mm256_slli_epi32(_mm256_add_epi32(p[col], _mm256_set1_epi32(131072)), 4), 22);
  // p[col] has lanes by row 0, 2, 4, 6 | 1, 3, 5, 7. To bytes: columns 0-3
  // and 4-7, each 128-bit half column-major over its four rows.
  const __m256i k128 = _mm256_set1_epi16(128);
  const __m256i s01 = _mm256_add_epi16(_mm256_packs_epi32(p[0], p[1]), k128);
  const __m256i s23 = _mm256_add_epi16(_mm256_packs_epi32(p[2], p[3]), k128);
  const __m256i s45 = _mm256_add_epi16(_mm256_packs_epi32(p[4], p[5]), k128);
  const __m256i s67 = _mm256_add_epi16(_mm256_packs_epi32(p[6], p[7]), k128);
  const __m256i rows = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4,
                                        8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  const __m256i lo = _mm256_shuffle_epi8(_mm256_packus_epi16(s01, s23), rows);
  const __m256i hi = _mm256_shuffle_epi8(_mm256_packus_epi16(s45, s67), rows);
  // Rows 0, 2 | 1, 3 and 4, 6 | 5, 7, eight bytes each.
  const __m256i r0213 = _mm256_unpacklo_epi32(lo, hi), r4657 = _mm256_unpackhi_epi32(lo, hi);
  const __m128i r02 = _mm256_castsi256_si128(r0213), r13 = _mm256_extracti128_si256(r0213, 1);
  const __m128i r46 = _mm256_castsi256_si128(r4657), r57 = _mm256_extracti128_si256(r4657, 1);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), r02);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + stride), r13);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2 * stride), _mm_unpackhi_epi64(r02, r02));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 3 * stride), _mm_unpackhi_epi64(r13, r13));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * stride), r46);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 5 * stride), r57);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 6 * stride), _mm_unpackhi_epi64(r46, r46));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 7 * stride), _mm_unpackhi_epi64(r57, r57));
  return true;
}

__attribute__((target("avx2"))) bool InverseDctNarrowAvx2(const int16_t* coef, const IdctQuant& q,
                                                          const uint8_t* range, uint8_t* out,
                                                          ptrdiff_t stride) {
  return NarrowBody(coef, q, range, out, stride);
}

__attribute__((target("avx2"))) void InverseDctRowAvx2(int16_t* coef, int count, const IdctQuant& q,
                                                       const uint8_t* range, uint8_t* out,
                                                       ptrdiff_t stride, bool clear) {
  for (int b = 0; b < count; ++b, coef += kBlockSize, out += 8) {
    if (!q.fitsNarrow || !NarrowBody(coef, q, range, out, stride))
      InverseDctBody(coef, q.wide, range, out, stride);
    if (clear)
      for (int i = 0; i < 4; ++i)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(coef) + i, _mm256_setzero_si256());
  }
}

#undef PAVA_AVX2
#endif

}  // namespace

void InverseDct(const int16_t* coef, const int32_t* dequant, const uint8_t* range, uint8_t* out,
                ptrdiff_t stride) {
#if defined(__x86_64__) || defined(__i386__)
  if (UseAvx2()) {
    InverseDctAvx2(coef, dequant, range, out, stride);
    return;
  }
#endif
  InverseDctPlain(coef, dequant, range, out, stride);
}

void PrepareIdctQuant(const int32_t* dequant, IdctQuant& q) {
  q.fitsNarrow = true;
  for (int k = 0; k < kBlockSize; ++k) {
    q.wide[k] = dequant[k];
    q.fitsNarrow = q.fitsNarrow && dequant[k] >= 0 && dequant[k] <= 32767;
    q.narrow[k] = static_cast<int16_t>(q.fitsNarrow ? dequant[k] : 0);
  }
}

void InverseDct(const int16_t* coef, const IdctQuant& q, const uint8_t* range, uint8_t* out,
                ptrdiff_t stride) {
#if defined(__x86_64__) || defined(__i386__)
  if (UseAvx2()) {
    if (!q.fitsNarrow || !InverseDctNarrowAvx2(coef, q, range, out, stride))
      InverseDctAvx2(coef, q.wide, range, out, stride);
    return;
  }
#endif
  InverseDctPlain(coef, q.wide, range, out, stride);
}

void InverseDctRow(int16_t* coef, int count, const IdctQuant& q, const uint8_t* range, uint8_t* out,
                   ptrdiff_t stride, bool clear) {
#if defined(__x86_64__) || defined(__i386__)
  if (UseAvx2()) {
    InverseDctRowAvx2(coef, count, q, range, out, stride, clear);
    return;
  }
#endif
  for (int b = 0; b < count; ++b, coef += kBlockSize, out += 8) {
    InverseDctPlain(coef, q.wide, range, out, stride);
    if (clear) std::memset(coef, 0, kBlockSize * sizeof(int16_t));
  }
}

bool HasIdctKernel(IdctKernel k) {
  return k == IdctKernel::kPlain || ProcessorHasAvx2();
}

bool InverseDctWith(IdctKernel k, const int16_t* coef, const IdctQuant& q, const uint8_t* range,
                    uint8_t* out, ptrdiff_t stride) {
  switch (k) {
    case IdctKernel::kPlain:
      InverseDctPlain(coef, q.wide, range, out, stride);
      return true;
#if defined(__x86_64__) || defined(__i386__)
    case IdctKernel::kWideAvx2:
      InverseDctAvx2(coef, q.wide, range, out, stride);
      return true;
    case IdctKernel::kNarrowAvx2:
      return q.fitsNarrow && InverseDctNarrowAvx2(coef, q, range, out, stride);
#else
    default:
      return false;
#endif
  }
  return false;
}

}  // namespace pava::jpeg
