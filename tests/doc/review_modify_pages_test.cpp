// The modify-original sheet's page rules on long random runs of edits: the
// resize sizes stay within 1 .. 4000 with the kept aspect ratio followed, the
// crop rectangle never leaves the picture, and every angle typed lands in
// -180 .. 180 on the same direction.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "doc/modify_pages.h"

namespace pava {
namespace {

TEST(ReviewModifyPages, ResizeEditsKeepBothSidesWithinTheLimit) {
  std::mt19937 rng(12);
  // The values sit at and beside the edges 1, 100 % and 4000. The last one, 4294967295, needs the
  // 64-bit fields, as it does not fit an int.
  const int64_t values[] = {0, 1, 2, 50, 99, 100, 101, 399, 4000, 4001, 65535, 4294967295LL};
  for (int round = 0; round < 4000; ++round) {
    // Sides run up to 5000, so some pictures are themselves larger than the 4000 an edited side
    // may reach.
    const int w = 1 + static_cast<int>(rng() % 5000), h = 1 + static_cast<int>(rng() % 5000);
    ResizeFields f = ResizeStart(w, h);
    f.keepAspect = rng() % 2 != 0;
    // The edits build on each other: each one starts from the fields the previous one gave back,
    // limited sides included.
    for (int step = 0; step < 6; ++step) {
      const auto field = static_cast<ResizeField>(rng() % 4);
      const int64_t v = rng() % 2 ? values[rng() % 12] : static_cast<int64_t>(rng() % 9000);
      switch (field) {
        case ResizeField::Width:
          f.newWidth = v;
          break;
        case ResizeField::Height:
          f.newHeight = v;
          break;
        case ResizeField::WidthPercent:
          f.widthPercent = v;
          break;
        case ResizeField::HeightPercent:
          f.heightPercent = v;
          break;
      }
      f = ResizeEdited(f, field, w, h);
      ASSERT_GE(f.newWidth, 1) << w << "x" << h << " round " << round;
      ASSERT_LE(f.newWidth, kResizeMaxSide) << w << "x" << h << " round " << round;
      ASSERT_GE(f.newHeight, 1) << w << "x" << h << " round " << round;
      ASSERT_LE(f.newHeight, kResizeMaxSide) << w << "x" << h << " round " << round;
      // The percentages have only a lower bound. A side of 1 pixel out of 5000 is 0.02 %, which
      // has no whole number above 0 to stand for it when truncated.
      ASSERT_GE(f.widthPercent, 0);
      ASSERT_GE(f.heightPercent, 0);
      // With the aspect kept and no side at a limit, the sides keep the
      // picture's proportion (within the truncation of one division).
      if (f.keepAspect && f.newWidth > 1 && f.newHeight > 1 && f.newWidth < kResizeMaxSide &&
          f.newHeight < kResizeMaxSide) {
        // Either side may be the one computed and truncated, so the true proportion lies between
        // newWidth / (newHeight + 1) and (newWidth + 1) / newHeight. For 300x200 with the width
        // set to 100 the height is 66: 100 / 67 = 1.493 and 101 / 66 = 1.530 enclose 1.5.
        const double shape = static_cast<double>(w) / h;
        const double lo = static_cast<double>(f.newWidth) / (f.newHeight + 1);
        const double hi = static_cast<double>(f.newWidth + 1) / f.newHeight;
        ASSERT_TRUE(shape >= lo * (1 - 1e-9) && shape <= hi * (1 + 1e-9))
            << w << "x" << h << " became " << f.newWidth << "x" << f.newHeight;
      }
    }
  }
}

TEST(ReviewModifyPages, CropEditsNeverLeaveThePicture) {
  std::mt19937 rng(3);
  for (int round = 0; round < 4000; ++round) {
    const int w = 1 + static_cast<int>(rng() % 300), h = 1 + static_cast<int>(rng() % 300);
    CropFields f = CropInside(CropFromRect(InsetCropRect(w, h)), w, h);
    for (int step = 0; step < 8; ++step) {
      const auto field = static_cast<CropField>(rng() % 4);
      // Gives -300 .. 499, so negative, zero and too large values all occur for sides of at most
      // 300. The cast comes before the subtraction because the generator's value is unsigned: 100
      // - 300 would wrap instead of giving -200.
      const int64_t v = static_cast<int64_t>(rng() % 800) - 300;
      switch (field) {
        case CropField::X:
          f.x = v;
          break;
        case CropField::Y:
          f.y = v;
          break;
        case CropField::Width:
          f.width = v;
          break;
        case CropField::Height:
          f.height = v;
          break;
      }
      f = CropEdited(f, field, w, h);
      // Right and bottom are exclusive, so they may equal w and h, while left < right and top <
      // bottom demand at least one pixel.
      const SelRect r = CropToRect(f);
      ASSERT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= w && r.bottom <= h && r.left < r.right &&
                  r.top < r.bottom)
          << w << "x" << h << ": " << r.left << "," << r.top << "," << r.right << "," << r.bottom
          << " after field " << static_cast<int>(field) << " = " << v;
    }
  }
}

TEST(ReviewModifyPages, AnglesLandInHalfATurnOnTheSameDirection) {
  std::mt19937 rng(9);
  for (int round = 0; round < 20000; ++round) {
    // The cast to int32_t makes half of the angles negative. Widening to 64 bits afterwards keeps
    // a - wrapped from overflowing near the ends of the int range.
    const int64_t a = static_cast<int64_t>(static_cast<int32_t>(rng()));
    const int wrapped = WrapAngle(a);
    ASSERT_GE(wrapped, -180) << a;
    ASSERT_LE(wrapped, 180) << a;
    // The difference must be a whole number of turns: 190 may become -170, since 190 + 170 = 360.
    // A half turn may come out as -180 or 180.
    ASSERT_EQ(((a - wrapped) % 360 + 360) % 360, 0) << a;
  }
}

}  // namespace
}  // namespace pava
