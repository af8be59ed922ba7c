// YCbCr to blue, green, red over every pair of chroma values and a spread
// of luma values, against the JFIF fixed-point definition: the vector path
// takes 16 pixels at a time and the scalar loop the rest, and both must
// give the same bytes as the definition for every input, with the AVX2
// path and without it (as on a processor that lacks it).
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "formats/jpeg/jpeg_decoder.h"
#include "formats/jpeg/jpeg_simd.h"

namespace pava {
namespace {

uint8_t Clamp(int v) {
  return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

TEST(JpegColour, YccMatchesTheFixedPointDefinitionForEveryChromaPair) {
  jpeg::RangeLimit range;
  jpeg::BuildRangeLimit(range);
  jpeg::ColorTables tables;
  jpeg::BuildColorTables(tables);
  struct Restore {
    ~Restore() { jpeg::AllowAvx2(true); }
  } restore;
  for (bool avx2 : {true, false}) {
    jpeg::AllowAvx2(avx2);
    // Widths that leave 0, 1 and 15 pixels to the scalar loop.
    for (int width : {65536, 65537, 65536 + 15}) {
      const size_t n = static_cast<size_t>(width);
      std::vector<uint8_t> y(n), cb(n), cr(n);
      for (int x = 0; x < width; ++x) {
        cb[size_t(x)] = static_cast<uint8_t>(x);
        cr[size_t(x)] = static_cast<uint8_t>(x >> 8);
        // Luma at both ends as well as between, so that clamping shows.
        const int k = x % 5;
        y[size_t(x)] = static_cast<uint8_t>(k == 0 ? 0 : k == 1 ? 255 : (x * 37) >> 3);
      }
      const uint8_t* rows[3] = {y.data(), cb.data(), cr.data()};
      std::vector<uint8_t> bgr(size_t(width) * 3);
      jpeg::ConvertRow(jpeg::ColorSpace::kYCbCr, rows, width, tables, range, bgr.data());
      for (int x = 0; x < width; ++x) {
        const int yy = y[size_t(x)], u = cb[size_t(x)] - 128, v = cr[size_t(x)] - 128;
        // Arithmetic shifts of the 16-bit fixed-point products (JFIF factors
        // 1.772, 0.34414, 0.71414 and 1.402).
        const uint8_t want[3] = {Clamp(yy + ((116130 * u + 32768) >> 16)),
                                 Clamp(yy + ((-22554 * u - 46802 * v + 32768) >> 16)),
                                 Clamp(yy + ((91881 * v + 32768) >> 16))};
        for (int c = 0; c < 3; ++c)
          ASSERT_EQ(bgr[size_t(x) * 3 + c], want[c])
              << "AVX2 " << avx2 << " width " << width << " pixel " << x << " channel " << c
              << " y " << yy << " cb " << u + 128 << " cr " << v + 128;
      }
    }
  }
}

}  // namespace
}  // namespace pava
