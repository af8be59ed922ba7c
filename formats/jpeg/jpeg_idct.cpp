// The accurate integer inverse DCT (separable, after Loeffler, Ligtenberg
// and Moschytz, with 13-bit constants and two extra bits between the
// passes) and the range-limit tables that turn its output into samples.
#include <cstring>

#include "formats/jpeg/jpeg_decoder.h"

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

// One 8-point transform; c0..c7 in, the eight sums out (not descaled).
inline void Transform(U c0, U c1, U c2, U c3, U c4, U c5, U c6, U c7, U out[8]) {
  // Even part.
  U z1 = (c2 + c6) * kFix0541196100;
  const U t2 = z1 - c6 * kFix1847759065;
  const U t3 = z1 + c2 * kFix0765366865;
  const U t0 = (c0 + c4) << 13;
  const U t1 = (c0 - c4) << 13;
  const U t10 = t0 + t3, t13 = t0 - t3, t11 = t1 + t2, t12 = t1 - t2;
  // Odd part.
  U o0 = c7, o1 = c5, o2 = c3, o3 = c1;
  z1 = o0 + o3;
  U z2 = o1 + o2;
  U z3 = o0 + o2;
  U z4 = o1 + o3;
  const U z5 = (z3 + z4) * kFix1175875602;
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

void InverseDct(const int16_t* coef, const int32_t* dequant, const uint8_t* range, uint8_t* out,
                ptrdiff_t stride) {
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
    U o[8];
    Transform(U(in[0]) * U(q[0]), U(in[8]) * U(q[8]), U(in[16]) * U(q[16]), U(in[24]) * U(q[24]),
              U(in[32]) * U(q[32]), U(in[40]) * U(q[40]), U(in[48]) * U(q[48]),
              U(in[56]) * U(q[56]), o);
    for (int r = 0; r < 8; ++r) ws[r * 8 + col] = static_cast<int32_t>(o[r] + 1024) >> 11;
  }
  // Pass 2: rows; descale by 18 bits and map through the range limit. Only
  // bits 18..27 of each sum matter, which wrapping arithmetic keeps exact.
  for (int row = 0; row < 8; ++row) {
    const int32_t* w = ws + row * 8;
    uint8_t* o8 = out + row * stride;
    if ((w[1] | w[2] | w[3] | w[4] | w[5] | w[6] | w[7]) == 0) {
      const uint8_t v = range[((U(w[0]) + 16) >> 5) & 1023];
      std::memset(o8, v, 8);
      continue;
    }
    U o[8];
    Transform(U(w[0]), U(w[1]), U(w[2]), U(w[3]), U(w[4]), U(w[5]), U(w[6]), U(w[7]), o);
    for (int c = 0; c < 8; ++c) o8[c] = range[((o[c] + 131072) >> 18) & 1023];
  }
}

}  // namespace pava::jpeg
