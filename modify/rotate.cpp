// Rotation of 24-bit pictures: exact quarter turns, and any whole angle by
// fixed-point bilinear sampling with the background colour at the borders.
#include <cmath>
#include <cstring>

#include "modify/modify_image.h"

namespace pava {

namespace {

// Entry i belongs to i - 180 degrees, so 0 degrees sits at 180 and 30 degrees at 210, with sine
// 5000 and cosine 8660. There is no entry for +180; RotateImage wraps it to entry 0.
struct TrigTables {
  std::array<int, 360> sine{};
  std::array<int, 360> cosine{};
  TrigTables() {
    for (int i = 0; i < 360; ++i) {
      const double a = (i - 180) * 0.017453292519943278;
      sine[i] = static_cast<int>(std::lround(10000 * std::sin(a)));
      cosine[i] = static_cast<int>(std::lround(10000 * std::cos(a)));
    }
  }
};

const TrigTables& Tables() {
  // Built on the first call and kept until the program ends, so the references handed out stay
  // valid.
  static const TrigTables tables;
  return tables;
}

// The angle brought into −180 .. 180 (−180 stays, 180 stays).
int NormalAngle(int angle) {
  if (angle >= -180 && angle <= 180) return angle;
  // The remainder keeps the sign of the angle and lies within -359 .. 359, so one shift by 360 is
  // enough: 270 becomes -90 and -200 becomes 160.
  int a = angle % 360;
  if (a > 180) a -= 360;
  if (a < -180) a += 360;
  return a;
}

}  // namespace

const std::array<int, 360>& RotSinTable() {
  return Tables().sine;
}
const std::array<int, 360>& RotCosTable() {
  return Tables().cosine;
}

RotSize RotatedSize(int w, int h, int angle) {
  angle = NormalAngle(angle);
  // Quarter and half turns skip the floating-point path, which gives exactly the sides
  // RotateQuarter demands.
  if (angle == 0 || angle == 180 || angle == -180) return {w, h};
  if (angle == 90 || angle == -90) return {h, w};
  const double a = std::abs(angle) * 0.017453292519943278;
  const double s = std::sin(a), c = std::fabs(std::cos(a));
  auto side = [](double v) {
    // Converting a double beyond the int range is undefined, so the value is limited first. The
    // negated comparison also catches NaN.
    if (!(v < 2147483647.0)) return 2147483647;
    return v < 0 ? 0 : static_cast<int>(v);
  };
  // The sides of the upright box around the turned picture, rounded to nearest. 100 × 50 at 30
  // degrees gives 112 × 93.
  return {side(h * s + w * c + 0.5), side(w * s + h * c + 0.5)};
}

bool RotateQuarter(const uint8_t* src, int srcW, int srcH, uint8_t* dst, int dstW, int dstH,
                   int angle) {
  if (src == nullptr || dst == nullptr || srcW < 1 || srcH < 1 || angle % 90 != 0) return false;
  // Negative angles are folded too, so -90 becomes 270.
  const int d = ((angle % 360) + 360) % 360;
  const bool turned = d == 90 || d == 270;
  // The loops below derive source positions from destination ones without a bounds test, so they
  // rely on this exact match.
  if (dstW != (turned ? srcH : srcW) || dstH != (turned ? srcW : srcH)) return false;
  const size_t srcPitch = DibPitch(srcW, 24), dstPitch = DibPitch(dstW, 24);
  if (d == 0) {
    for (size_t r = 0; r < static_cast<size_t>(srcH); ++r)
      std::memcpy(dst + r * dstPitch, src + r * srcPitch, static_cast<size_t>(srcW) * 3);
    return true;
  }
  // In picture coordinates (y from the top line; buffer row = height − 1 − y).
  for (int64_t y = 0; y < dstH; ++y) {
    uint8_t* out = dst + static_cast<size_t>(dstH - 1 - y) * dstPitch;
    for (int64_t x = 0; x < dstW; ++x) {
      int64_t sx, sy;
      if (d == 90) {
        // A clockwise turn puts the source's left column on top. From a 3 × 2 source, output (0,
        // 0) reads (0, 1), the bottom left corner.
        sx = y, sy = srcH - 1 - x;
      } else if (d == 180) {
        sx = srcW - 1 - x, sy = srcH - 1 - y;
      } else {
        sx = srcW - 1 - y, sy = x;
      }
      std::memcpy(out + x * 3, src + static_cast<size_t>(srcH - 1 - sy) * srcPitch + sx * 3, 3);
    }
  }
  return true;
}

void RotateImage(const uint8_t* src, int srcW, int srcH, uint8_t* dst, int dstW, int dstH,
                 int angle, int red, int green, int blue) {
  if (src == nullptr || dst == nullptr || srcW < 1 || srcH < 1 || dstW < 1 || dstH < 1) return;
  const int index = ((angle + 180) % 360 + 360) % 360;
  const int64_t S = RotSinTable()[index], C = RotCosTable()[index];
  // Stored blue, green, red like the pixels, so the blend can read it through the same pointer
  // type.
  const uint8_t bg[3] = {static_cast<uint8_t>(blue), static_cast<uint8_t>(green),
                         static_cast<uint8_t>(red)};
  const size_t srcPitch = DibPitch(srcW, 24), dstPitch = DibPitch(dstW, 24);
  const int64_t W = int64_t{srcW} * 100, H = int64_t{srcH} * 100;

  for (int64_t r = 0; r < dstH; ++r) {
    uint8_t* out = dst + static_cast<size_t>(r) * dstPitch;
    // Twice the distance from the centre, so an even side, whose centre lies between two pixels,
    // still gives whole numbers.
    const int64_t v = 2 * r - (dstH - 1);
    for (int64_t j = 0; j < dstW; ++j) {
      const int64_t u = 2 * j - (dstW - 1);
      // Source position in hundredths of a pixel; sy counts from the bottom row.
      const int64_t sx = (C * u - S * v) / 200 + (int64_t{srcW} - 1) * 50;
      const int64_t sy = (S * u + C * v) / 200 + (int64_t{srcH} - 1) * 50;
      uint8_t* px = out + j * 3;
      // From one whole pixel outside, no source pixel has any weight. Nearer positions go on and
      // fade into the background.
      if (sx <= -100 || sx >= W || sy <= -100 || sy >= H) {
        std::memcpy(px, bg, 3);
        continue;
      }
      int64_t fx = sx % 100, fy = sy % 100;
      // The remainder of a negative position is negative. For sx = -30, fx becomes 70, so the
      // background at column -1 weighs 30 and column 0 weighs 70.
      if (sx < 0) fx += 100;
      if (sy < 0) fy += 100;
      // The two columns and rows around the position; −1 and srcW / srcH
      // stand for the background beyond the picture.
      const int64_t col0 = sx < 0 ? -1 : sx / 100, row0 = sy < 0 ? -1 : sy / 100;
      const int64_t cols[2] = {col0, col0 + 1}, rows[2] = {row0, row0 + 1};
      const int64_t wx[2] = {100 - fx, fx}, wy[2] = {100 - fy, fy};
      int64_t sum[3] = {0, 0, 0};
      for (int b = 0; b < 2; ++b) {
        for (int a = 0; a < 2; ++a) {
          const int64_t w = wx[a] * wy[b];
          if (w == 0) continue;
          const uint8_t* p = bg;
          if (cols[a] >= 0 && cols[a] < srcW && rows[b] >= 0 && rows[b] < srcH)
            p = src + static_cast<size_t>(rows[b]) * srcPitch + cols[a] * 3;
          for (int ch = 0; ch < 3; ++ch) sum[ch] += w * p[ch];
        }
      }
      // The four weights add up to 10000, so the quotient stays within 0 .. 255 and needs no
      // clamp.
      for (int ch = 0; ch < 3; ++ch) px[ch] = static_cast<uint8_t>(sum[ch] / 10000);
    }
  }
}

}  // namespace pava
