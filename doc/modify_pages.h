// The arithmetic of the three pages of the modify-original sheet "原画加工":
// the resize page (pixels, percentages, the kept aspect ratio, sizes kept
// within 1 .. 4000), the rotate page (angles brought into -180 .. 180) and the
// crop page (the four fields kept inside the picture, and the crop rectangle
// they describe). The sheet's widgets only parse, call these and refill.
//
// Field values are held in 64 bits so that any number a field accepts
// (an unsigned field takes up to 4294967295) is worked with exactly.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/color_reducer.h"

namespace pava {

// ---- Number fields ----
// A field holds optional blanks, an optional sign (signed fields only) and
// decimal digits; signed fields take the int range, unsigned ones 0 ..
// 4294967295. Anything else does not parse, and the sheet shows
// "整数を入力してください。" or "正の整数を入力してください。".
std::optional<int64_t> ParseSignedField(std::string_view text);
std::optional<int64_t> ParseUnsignedField(std::string_view text);

// ---- Resize page "拡大・縮小" ----
constexpr int kResizeMaxSide = 4000;

struct ResizeFields {
  int64_t newWidth = 0;
  int64_t newHeight = 0;
  int64_t widthPercent = 100;
  int64_t heightPercent = 100;
  bool keepAspect = true;
  bool operator==(const ResizeFields&) const = default;
};

enum class ResizeField { Width, Height, WidthPercent, HeightPercent };

// The page as it opens: the picture's size, 100 % both ways, aspect kept.
ResizeFields ResizeStart(int imgWidth, int imgHeight);

// The fields after the user has changed `edited` (its new value is in f):
// the other fields follow, then the limit keeps both sizes within 1 .. 4000
// (with the aspect kept, the larger side becomes 4000 and the other follows
// in proportion). All divisions truncate.
ResizeFields ResizeEdited(ResizeFields f, ResizeField edited, int imgWidth, int imgHeight);

// ---- Rotate page " 回  転 " ----
constexpr int kAngleMin = -180;
constexpr int kAngleMax = 180;
constexpr int kAngleTick = 45;  // slider ticks and page step
constexpr int kAngleLine = 15;  // slider line step (arrow keys)

// An angle in degrees brought into -180 .. 180 by whole turns: 181 becomes
// -179, 200 becomes -160, 540 becomes 180, -180 stays.
int WrapAngle(int64_t angle);

// ---- Crop page "切り抜き" ----
struct CropFields {
  int64_t x = 0;
  int64_t y = 0;
  int64_t width = 0;
  int64_t height = 0;
  bool operator==(const CropFields&) const = default;
};

enum class CropField { X, Y, Width, Height };

// The fields of a crop rectangle (half-open, picture coordinates).
CropFields CropFromRect(const SelRect& r);

// The crop rectangle the fields describe.
SelRect CropToRect(const CropFields& f);

// The fields after the user has changed `edited`: a start beyond the picture
// is pulled back so that the rectangle ends at the picture's edge, a negative
// start becomes 0; a size reaching past the edge is cut there, a size of 0
// or less becomes 1. Only the edited field changes.
CropFields CropEdited(CropFields f, CropField edited, int imgWidth, int imgHeight);

// Every field brought inside the picture at once (a rectangle dragged in the
// left view, or one of unknown origin): sizes 1 .. the picture's, starts so
// that the rectangle ends inside.
CropFields CropInside(CropFields f, int imgWidth, int imgHeight);

// The crop rectangle the crop page starts with when the left view does not
// give its own: the whole picture inset by 20 pixels on each side, or by a
// third of a side of 60 pixels or less (so a 45-pixel side is inset by 15).
SelRect InsetCropRect(int imgWidth, int imgHeight);

}  // namespace pava
