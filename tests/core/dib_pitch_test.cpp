// The one row-pitch helper every layer uses for its picture buffers.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/dib_pitch.h"

namespace pava {
namespace {

TEST(DibPitch, PadsRowsToFourBytes) {
  struct Case {
    int64_t width;
    int bits;
    int64_t pitch;
  };
  const Case cases[] = {
      {0, 24, 0}, {1, 1, 4},  {32, 1, 4}, {33, 1, 8},  {7, 4, 4},         {9, 4, 8},
      {1, 8, 4},  {5, 8, 8},  {8, 8, 8},  {1, 24, 4},  {5, 24, 16},       {4, 24, 12},
      {1, 16, 4}, {3, 16, 8}, {1, 32, 4}, {3, 32, 12}, {65535, 8, 65536}, {65535, 24, 196608},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DibPitch(c.width, c.bits), c.pitch) << c.width << " x " << c.bits << " bits";
}

TEST(DibPitch, RefusesRowsBeyondThirtyTwoBitsSigned) {
  // 24-bit rows: 715,827,881 pixels still fit, one more needs 2^31 bytes.
  EXPECT_EQ(DibPitch(715827881, 24), 2147483644);
  EXPECT_EQ(DibPitch(715827882, 24), -1);
  EXPECT_EQ(DibPitch(int64_t{INT32_MAX}, 8), -1);
  EXPECT_EQ(DibPitch(int64_t{INT32_MAX}, 1), 268435456);
  // Negative and absurd widths give -1 without overflowing the arithmetic.
  EXPECT_EQ(DibPitch(-1, 8), -1);
  EXPECT_EQ(DibPitch(INT64_MAX, 32), -1);
  EXPECT_EQ(DibPitch(INT64_MAX / 8, 24), -1);
  static_assert(DibPitch(5, 24) == 16, "usable in constant expressions");
}

}  // namespace
}  // namespace pava
