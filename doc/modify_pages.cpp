// Page arithmetic of the modify-original sheet (see modify_pages.h).
#include "doc/modify_pages.h"

#include <algorithm>
#include <limits>

namespace pava {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Digits with an optional sign between optional blanks; nullopt when the
// text holds anything else or the value leaves [lowest, highest].
std::optional<int64_t> ParseField(std::string_view text, bool allowSign, int64_t lowest,
                                  int64_t highest) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  // An unsigned field leaves the sign unread, finds no digit there and so refuses even "+5".
  if (allowSign && i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  const size_t firstDigit = i;
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Cannot overflow: value is at most 2^33 before each step, since the check below returns once
    // it is larger. 4294967296 still passes that check and is refused by the range test at the
    // end.
    value = value * 10 + (text[i] - '0');
    // Past every field's range already: stop before the product overflows.
    if (value > (int64_t{1} << 33)) return std::nullopt;
  }
  // Refuses an empty field, blanks alone and a sign without digits.
  if (i == firstDigit) return std::nullopt;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i != text.size()) return std::nullopt;
  if (negative) value = -value;
  if (value < lowest || value > highest) return std::nullopt;
  return value;
}

// The resize limit: no side above 4000 pixels and none below 1.
void LimitResize(ResizeFields& f, int64_t w, int64_t h) {
  // Sides are recomputed from the picture's own size, not from the already truncated fields. For a
  // 3000 x 2000 picture with the aspect kept, 6000 x 4000 becomes width 4000 (133 %) and height
  // 2000 * 4000 / 3000 = 2666 (133 %). Equal sides take the height branch.
  if (f.newWidth > kResizeMaxSide || f.newHeight > kResizeMaxSide) {
    if (f.newWidth > f.newHeight) {
      f.newWidth = kResizeMaxSide;
      f.widthPercent = kResizeMaxSide * 100 / w;
      if (f.keepAspect) {
        f.newHeight = h * kResizeMaxSide / w;
        f.heightPercent = f.newHeight * 100 / h;
      }
    } else {
      f.newHeight = kResizeMaxSide;
      f.heightPercent = kResizeMaxSide * 100 / h;
      if (f.keepAspect) {
        f.newWidth = w * kResizeMaxSide / h;
        f.widthPercent = f.newWidth * 100 / w;
      }
    }
  }
  // Without the aspect kept both sides may be too large; neither may stay so.
  if (f.newWidth > kResizeMaxSide) {
    // Reached for instance by 5000 x 6000 without the aspect kept: the block above cut only the
    // height.
    f.newWidth = kResizeMaxSide;
    f.widthPercent = kResizeMaxSide * 100 / w;
  }
  if (f.newHeight > kResizeMaxSide) {
    f.newHeight = kResizeMaxSide;
    f.heightPercent = kResizeMaxSide * 100 / h;
  }
  // Truncation can give 0: width 1 on a 300 x 100 picture makes the height 1 * 100 / 300 = 0,
  // raised here to 1 while its percentage stays 0.
  if (f.newWidth < 1) f.newWidth = 1;
  if (f.newHeight < 1) f.newHeight = 1;
}

// One axis of a crop edit: the start kept so that the rectangle ends inside.
int64_t PullStart(int64_t start, int64_t size, int64_t extent) {
  // With extent 100 and size 30, a start of 90 becomes 70. The size must not exceed the extent, or
  // the limit itself would be negative.
  if (start > extent - size) return extent - size;
  if (start < 0) return 0;
  return start;
}

// One axis of a crop edit: the size cut at the edge, at least 1.
int64_t CutSize(int64_t start, int64_t size, int64_t extent) {
  // With extent 100 and start 80, a size of 50 becomes 20. The start must lie below the extent for
  // the result to be at least 1.
  if (size > extent - start) return extent - start;
  if (size <= 0) return 1;
  return size;
}

}  // namespace

std::optional<int64_t> ParseSignedField(std::string_view text) {
  return ParseField(text, true, std::numeric_limits<int32_t>::min(),
                    std::numeric_limits<int32_t>::max());
}

std::optional<int64_t> ParseUnsignedField(std::string_view text) {
  return ParseField(text, false, 0, std::numeric_limits<uint32_t>::max());
}

ResizeFields ResizeStart(int imgWidth, int imgHeight) {
  ResizeFields f;
  f.newWidth = imgWidth;
  f.newHeight = imgHeight;
  return f;
}

ResizeFields ResizeEdited(ResizeFields f, ResizeField edited, int imgWidth, int imgHeight) {
  // Without a picture the fields come back unchanged; this also guards the divisions by w and h
  // below.
  if (imgWidth < 1 || imgHeight < 1) return f;
  const int64_t w = imgWidth, h = imgHeight;
  switch (edited) {
    case ResizeField::Width:
      // The typed width stays and the percentage is only its truncated image: 335 of 1000 pixels
      // shows 33 %.
      f.widthPercent = f.newWidth * 100 / w;
      if (f.keepAspect) {
        f.newHeight = f.newWidth * h / w;
        f.heightPercent = f.newHeight * 100 / h;
      }
      break;
    case ResizeField::Height:
      f.heightPercent = f.newHeight * 100 / h;
      if (f.keepAspect) {
        f.newWidth = f.newHeight * w / h;
        f.widthPercent = f.newWidth * 100 / w;
      }
      break;
    case ResizeField::WidthPercent:
      // The largest number an unsigned field accepts times any int side still fits in 64 bits.
      f.newWidth = f.widthPercent * w / 100;
      if (f.keepAspect) {
        f.heightPercent = f.widthPercent;
        f.newHeight = std::max<int64_t>(1, f.heightPercent * h / 100);
      }
      break;
    case ResizeField::HeightPercent:
      f.newHeight = f.heightPercent * h / 100;
      if (f.keepAspect) {
        f.widthPercent = f.heightPercent;
        f.newWidth = std::max<int64_t>(1, f.widthPercent * w / 100);
      }
      break;
  }
  // Runs last, so it may replace the edited value too: 500 % of a 1000-pixel width gives 5000, cut
  // to 4000 and 400 %.
  LimitResize(f, w, h);
  return f;
}

int WrapAngle(int64_t angle) {
  // Division truncates toward zero, so each sign needs its own offset. 200 gives 379 / 360 = 1
  // turn and -160; -200 gives -1 turn and 160; 180 gives 359 / 360 = 0 and stays.
  const int64_t turns = angle >= 0 ? (angle + 179) / 360 : (angle - 179) / 360;
  return static_cast<int>(angle - 360 * turns);
}

CropFields CropFromRect(const SelRect& r) {
  // Widened before subtracting, so the difference cannot overflow an int.
  return CropFields{r.left, r.top, int64_t{r.right} - r.left, int64_t{r.bottom} - r.top};
}

SelRect CropToRect(const CropFields& f) {
  return SelRect{static_cast<int>(f.x), static_cast<int>(f.y), static_cast<int>(f.x + f.width),
                 static_cast<int>(f.y + f.height)};
}

CropFields CropEdited(CropFields f, CropField edited, int imgWidth, int imgHeight) {
  // The edited field is fitted against its partner on the same axis as it stands, so that partner
  // should already lie inside the picture.
  switch (edited) {
    case CropField::X:
      f.x = PullStart(f.x, f.width, imgWidth);
      break;
    case CropField::Y:
      f.y = PullStart(f.y, f.height, imgHeight);
      break;
    case CropField::Width:
      f.width = CutSize(f.x, f.width, imgWidth);
      break;
    case CropField::Height:
      f.height = CutSize(f.y, f.height, imgHeight);
      break;
  }
  return f;
}

CropFields CropInside(CropFields f, int imgWidth, int imgHeight) {
  // At least 1, because std::clamp needs its lower bound not above its upper one.
  const int64_t w = std::max(imgWidth, 1), h = std::max(imgHeight, 1);
  // Sizes go first, since the limits for the starts depend on them. In a picture 100 wide, x 90
  // with width 150 becomes width 100, then x 0.
  f.width = std::clamp<int64_t>(f.width, 1, w);
  f.height = std::clamp<int64_t>(f.height, 1, h);
  f.x = std::clamp<int64_t>(f.x, 0, w - f.width);
  f.y = std::clamp<int64_t>(f.y, 0, h - f.height);
  return f;
}

SelRect InsetCropRect(int imgWidth, int imgHeight) {
  // Both rules give 20 at a side of 60. A side of 1 or 2 pixels gets no inset, so the rectangle
  // never becomes empty for a real picture.
  const int m = imgWidth <= 60 ? imgWidth / 3 : 20;
  const int n = imgHeight <= 60 ? imgHeight / 3 : 20;
  return SelRect{m, n, imgWidth - m, imgHeight - n};
}

}  // namespace pava
