// Crop, rotate and resize of the original picture. Pure functions on 24-bit
// buffers laid out like orgImage: bottom-up rows (row 0 is the bottom line),
// three bytes blue, green, red per pixel, each row padded to 4 bytes. The
// caller owns every buffer; a destination must hold Image24Bytes(dstW, dstH)
// bytes and should be zero-filled (the padding is never written).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/dib_pitch.h"
#include "core/pixel_buffer.h"
#include "res/reporter.h"

namespace pava {

// The three operation kinds of the modify-original sheet (WM_APP + 3 .. + 5).
constexpr int kModifyCrop = 32771;
constexpr int kModifyRotate = 32772;
constexpr int kModifyResize = 32773;

// Bytes of a 24-bit picture of width × height; 0 when either side is below 1
// or the picture would exceed 2^31 bytes (such a picture cannot be
// allocated: the caller shows "メモリが足りません").
uint64_t Image24Bytes(int64_t width, int64_t height);

// Copies the rectangle [x0, x1) × [y0, y1) (picture coordinates, y from the
// top line) of src into dst, which is dstW >= x1 - x0 pixels wide and
// y1 - y0 high. Nothing when y1 <= y0. Returns false, copying nothing, when
// the rectangle does not lie inside the source or dst is too narrow.
bool CropImage(const uint8_t* src, int srcW, int srcH, uint8_t* dst, int dstW, int x0, int y0,
               int x1, int y1);

// Scales src to dstW × dstH: a horizontal pass (srcW -> dstW) into a work
// buffer dstW wide and srcH high, then a vertical pass (srcH -> dstH).
// Enlarging interpolates linearly in hundredths, reducing averages areas in
// thousandths. Returns false when a size is below 1 or the work buffer cannot
// be allocated; dst is then unchanged.
bool ResizeImage(const uint8_t* src, int srcW, int srcH, uint8_t* dst, int dstW, int dstH);

// Turns src about its centre by `angle` degrees (positive = clockwise on
// screen) into dst of dstW × dstH (normally RotatedSize), sampling
// bilinearly in 1/100 pixel; where a neighbour or a whole output pixel lies
// outside the source, the background colour (red, green, blue) stands in.
void RotateImage(const uint8_t* src, int srcW, int srcH, uint8_t* dst, int dstW, int dstH,
                 int angle, int red, int green, int blue);

// Exact turn by a multiple of 90 degrees (any sign). Returns false, writing
// nothing, when angle is not a multiple of 90 or dstW × dstH is not the
// turned size.
bool RotateQuarter(const uint8_t* src, int srcW, int srcH, uint8_t* dst, int dstW, int dstH,
                   int angle);

struct RotSize {
  int width = 0;
  int height = 0;
};

// Size of the picture turned by angle (−180 .. 180; other angles are taken
// modulo 360). Sides beyond 2^31 − 1 are held at 2^31 − 1, which
// Image24Bytes refuses.
RotSize RotatedSize(int w, int h, int angle);

// round(10000 × sin) and round(10000 × cos) of i − 180 degrees at entry i.
const std::array<int, 360>& RotSinTable();
const std::array<int, 360>& RotCosTable();

// What MakePreview needs for one operation.
struct PreviewRequest {
  int kind = 0;                            // kModifyCrop, kModifyRotate or kModifyResize
  int width = 0;                           // previewWidth
  int height = 0;                          // previewHeight
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;      // crop: the left view's selRect
  int angle = 0;                           // rotate: rotAngle
  int red = 255, green = 255, blue = 255;  // rotate: rotBackground
};

// Allocates the zero-filled preview of width × height and fills it from
// the original (org, orgW × orgH) by the operation of `kind`: CropImage,
// RotateQuarter when the angle is a multiple of 90 else RotateImage, or
// ResizeImage. Shows "メモリが足りません" and returns an empty vector when
// the preview (or the resize work buffer) cannot be allocated; returns an
// empty vector without a message for an unknown kind or a crop rectangle that
// does not fit the picture and the preview size.
PixelBuffer MakePreviewImage(const uint8_t* org, int orgW, int orgH, const PreviewRequest& req,
                             Reporter& rep);

}  // namespace pava
