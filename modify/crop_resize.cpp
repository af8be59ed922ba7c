// Crop and resize of 24-bit pictures, the preview buffer's size check and the
// preview dispatcher.
#include <algorithm>
#include <cstring>
#include <new>

#include "modify/modify_image.h"
#include "res/strings.h"

namespace pava {

// Turns a bottom-up 24-bit original into a new preview buffer by cropping, resizing or handing
// over to the rotation functions. The dispatcher checks the request, sizes and zero-fills the
// buffer, then runs one operation on it; an empty buffer is the sign of failure. Resizing runs the
// same one-line resampler twice, over rows into a work buffer and then over that buffer's columns,
// with the stride choosing the direction. No state is kept between calls.
uint64_t Image24Bytes(int64_t width, int64_t height) {
  if (width < 1 || height < 1) return 0;
  // 2^31 bytes is far beyond any picture the program handles; the readers
  // refuse the same.
  constexpr uint64_t kLimit = uint64_t{1} << 31;
  if (width > int64_t{INT32_MAX} || height > int64_t{INT32_MAX}) return 0;
  const int64_t pitch = DibPitch(width, 24);
  // Dividing the limit avoids overflowing the product. Width 30000 has pitch 90000: height 23860
  // passes (limit / height = 90003), 23861 is refused (89999).
  if (pitch < 0 || static_cast<uint64_t>(pitch) > kLimit / static_cast<uint64_t>(height)) return 0;
  return static_cast<uint64_t>(pitch) * static_cast<uint64_t>(height);
}

bool CropImage(const uint8_t* src, int srcW, int srcH, uint8_t* dst, int dstW, int x0, int y0,
               int x1, int y1) {
  // Tested before the pointers, so an empty crop succeeds even with null buffers.
  if (y1 <= y0) return true;
  if (src == nullptr || dst == nullptr || x0 < 0 || y0 < 0 || x1 <= x0 || x1 > srcW || y1 > srcH ||
      dstW < x1 - x0)
    return false;
  const size_t srcPitch = DibPitch(srcW, 24), dstPitch = DibPitch(dstW, 24);
  const size_t bytes = static_cast<size_t>(x1 - x0) * 3;
  // Picture line y1 - 1 is the destination's bottom row.
  size_t out = 0;
  for (int y = y1 - 1; y >= y0; --y, ++out) {
    const size_t row = static_cast<size_t>(srcH - 1 - y);
    std::memcpy(dst + out * dstPitch, src + row * srcPitch + static_cast<size_t>(x0) * 3, bytes);
  }
  return true;
}

namespace {

// One line of n pixels (stride between pixels in bytes) resampled to m.
void ResampleLine(const uint8_t* src, size_t srcStride, int64_t n, uint8_t* dst, size_t dstStride,
                  int64_t m) {
  if (m == n) {
    for (int64_t i = 0; i < n; ++i) std::memcpy(dst + i * dstStride, src + i * srcStride, 3);
    return;
  }
  if (m > n) {
    // Linear interpolation; position i maps to i·(n − 1)/(m − 1) in hundredths.
    for (int64_t i = 0; i < m; ++i) {
      // For n = 2, m = 4 the positions are 0, 33, 66 and 100. m is at least 2 here, so the divisor
      // is never 0.
      const int64_t p = i * (n - 1) * 100 / (m - 1);
      const int64_t k = p / 100, f = p % 100;
      const uint8_t* a = src + k * srcStride;
      uint8_t* d = dst + i * dstStride;
      // The last position always lands here with k = n - 1; blending it would read a pixel past
      // the line's end.
      if (f == 0) {
        std::memcpy(d, a, 3);
        continue;
      }
      const uint8_t* b = a + srcStride;
      for (int ch = 0; ch < 3; ++ch)
        d[ch] = static_cast<uint8_t>((a[ch] * (100 - f) + b[ch] * f) / 100);
    }
    return;
  }
  // Area average: source pixel i covers [i·m/n, (i + 1)·m/n) in target units.
  for (int64_t i = 0; i < m; ++i) std::memset(dst + i * dstStride, 0, 3);
  // Sums build up in the destination bytes themselves, each share rounded on its own; the clamp
  // stops accumulated rounding from wrapping a bright channel to dark.
  auto add = [&](int64_t target, const uint8_t* v, int64_t weight) {
    uint8_t* d = dst + target * dstStride;
    for (int ch = 0; ch < 3; ++ch)
      d[ch] = static_cast<uint8_t>(std::min<int64_t>(255, d[ch] + (v[ch] * weight + 500) / 1000));
  };
  const int64_t inside = m * 1000 / n;
  for (int64_t i = 0; i < n; ++i) {
    const uint8_t* v = src + i * srcStride;
    const int64_t c = i * m, e = c + m, k = c / n;
    if (e / n == k) {
      add(k, v, inside);
      continue;
    }
    // A source pixel crossing a target boundary is split. For n = 3, m = 2, pixel 1 covers [2, 4)
    // in thirds and gives 333 to each target, while pixel 0 gives its 666 to target 0.
    const int64_t wA = (n / 2 + (n * (e / n) - c) * 1000) / n;
    const int64_t wB = (n / 2 + (e % n) * 1000) / n;
    add(k, v, wA);
    if (wB != 0 && k + 1 < m) add(k + 1, v, wB);
  }
}

}  // namespace

bool ResizeImage(const uint8_t* src, int srcW, int srcH, uint8_t* dst, int dstW, int dstH) {
  if (src == nullptr || dst == nullptr || srcW < 1 || srcH < 1 || dstW < 1 || dstH < 1)
    return false;
  // The work buffer can be too large although both pictures fit: 100 × 30000 to 30000 × 100 needs
  // 30000 × 30000 and is refused.
  const uint64_t workBytes = Image24Bytes(dstW, srcH);
  if (workBytes == 0) return false;
  std::vector<uint8_t> work;
  try {
    work.assign(workBytes, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  const size_t srcPitch = DibPitch(srcW, 24), workPitch = DibPitch(dstW, 24),
               dstPitch = DibPitch(dstW, 24);
  for (int64_t y = 0; y < srcH; ++y)
    ResampleLine(src + y * srcPitch, 3, srcW, work.data() + y * workPitch, 3, dstW);
  // Vertical pass: buffer rows from the bottom, so position 0 is the bottom line.
  for (int64_t x = 0; x < dstW; ++x)
    ResampleLine(work.data() + x * 3, workPitch, srcH, dst + x * 3, dstPitch, dstH);
  return true;
}

PixelBuffer MakePreviewImage(const uint8_t* org, int orgW, int orgH, const PreviewRequest& req,
                             Reporter& rep) {
  PixelBuffer out;
  if (org == nullptr || orgW < 1 || orgH < 1) return out;
  if (req.kind != kModifyCrop && req.kind != kModifyRotate && req.kind != kModifyResize) return out;
  // The 64-bit differences cannot overflow, whatever the request holds.
  if (req.kind == kModifyCrop &&
      (req.x1 - int64_t{req.x0} != req.width || req.y1 - int64_t{req.y0} != req.height ||
       req.x0 < 0 || req.y0 < 0 || req.x1 > orgW || req.y1 > orgH))
    return out;
  const uint64_t bytes = Image24Bytes(req.width, req.height);
  if (bytes == 0) {
    rep.Message(LoadString(IDS_NO_MEMORY));
    return out;
  }
  try {
    out.assign(bytes, 0);
  } catch (const std::bad_alloc&) {
    rep.Message(LoadString(IDS_NO_MEMORY));
    return out;
  }
  bool ok = true;
  switch (req.kind) {
    case kModifyCrop:
      ok = CropImage(org, orgW, orgH, out.data(), req.width, req.x0, req.y0, req.x1, req.y1);
      break;
    case kModifyRotate:
      if (req.angle % 90 == 0)
        ok = RotateQuarter(org, orgW, orgH, out.data(), req.width, req.height, req.angle);
      else
        RotateImage(org, orgW, orgH, out.data(), req.width, req.height, req.angle, req.red,
                    req.green, req.blue);
      break;
    case kModifyResize:
      ok = ResizeImage(org, orgW, orgH, out.data(), req.width, req.height);
      // Sizes and pointers were checked above, so only the work buffer can have failed.
      if (!ok) rep.Message(LoadString(IDS_NO_MEMORY));
      break;
  }
  if (!ok) out.clear();
  return out;
}

}  // namespace pava
