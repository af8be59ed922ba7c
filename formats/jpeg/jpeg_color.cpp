// Colour conversion of full-size component rows to blue, green, red: grey,
// RGB, YCbCr (JFIF factors in 16-bit fixed point), CMYK and YCCK.
#include "formats/jpeg/jpeg_decoder.h"

namespace pava::jpeg {

void BuildColorTables(ColorTables& t) {
  for (int c = 0; c < 256; ++c) {
    const int32_t x = c - 128;
    t.crToR[c] = (91881 * x + 32768) >> 16;   // 1.402
    t.cbToB[c] = (116130 * x + 32768) >> 16;  // 1.772
    t.crToG[c] = -46802 * x;                  // 0.71414
    t.cbToG[c] = -22554 * x + 32768;          // 0.34414, with the rounding
  }
}

void ConvertRow(ColorSpace cs, const uint8_t* const* rows, int width, const ColorTables& t,
                const RangeLimit& r, uint8_t* bgr) {
  const uint8_t* limit = r.Limit();
  const uint8_t* c0 = rows[0];
  switch (cs) {
    case ColorSpace::kGrey:
      for (int x = 0; x < width; ++x) bgr[3 * x] = bgr[3 * x + 1] = bgr[3 * x + 2] = c0[x];
      break;
    case ColorSpace::kRgb:
    case ColorSpace::kCmyk:  // the fourth component is not used
      for (int x = 0; x < width; ++x) {
        bgr[3 * x] = rows[2][x];
        bgr[3 * x + 1] = rows[1][x];
        bgr[3 * x + 2] = c0[x];
      }
      break;
    case ColorSpace::kYCbCr: {
      const uint8_t* cb = rows[1];
      const uint8_t* cr = rows[2];
      for (int x = 0; x < width; ++x) {
        const int y = c0[x];
        bgr[3 * x] = limit[y + t.cbToB[cb[x]]];
        bgr[3 * x + 1] = limit[y + ((t.cbToG[cb[x]] + t.crToG[cr[x]]) >> 16)];
        bgr[3 * x + 2] = limit[y + t.crToR[cr[x]]];
      }
      break;
    }
    case ColorSpace::kYcck: {
      const uint8_t* cb = rows[1];
      const uint8_t* cr = rows[2];
      const uint8_t* kk = rows[3];
      for (int x = 0; x < width; ++x) {
        const int y = c0[x];
        // limit(255 - v) with v = y + term; 255 - v stays inside -256 .. 639.
        const int b = limit[255 - (y + t.cbToB[cb[x]])];
        const int g = limit[255 - (y + ((t.cbToG[cb[x]] + t.crToG[cr[x]]) >> 16))];
        const int rr = limit[255 - (y + t.crToR[cr[x]])];
        const int k = (255 - kk[x]) / 3;
        bgr[3 * x] = static_cast<uint8_t>(b > k ? b - k : 0);
        bgr[3 * x + 1] = static_cast<uint8_t>(g > k ? g - k : 0);
        bgr[3 * x + 2] = static_cast<uint8_t>(rr > k ? rr - k : 0);
      }
      break;
    }
    case ColorSpace::kNone:
      break;
  }
}

}  // namespace pava::jpeg
