// Upsampling of subsampled components to full size: smooth ("fancy")
// horizontal doubling and two-by-two doubling with triangle weights, and
// plain replication for the other integral factors.
#include "formats/jpeg/jpeg_decoder.h"

namespace pava::jpeg {

bool ChooseUpsample(const Component& c, int hmax, int vmax, Upsample& method) {
  const int n = c.downWidth;
  if (c.h == hmax && c.v == vmax) {
    method = Upsample::kNone;
  } else if (2 * c.h == hmax && c.v == vmax) {
    method = n > 2 ? Upsample::kH2V1Smooth : Upsample::kH2V1Repeat;
  } else if (2 * c.h == hmax && 2 * c.v == vmax) {
    method = n > 2 ? Upsample::kH2V2Smooth : Upsample::kH2V2Repeat;
  } else if (hmax % c.h == 0 && vmax % c.v == 0) {
    method = Upsample::kRepeat;
  } else {
    return false;
  }
  return true;
}

void UpsampleRow(Upsample method, const uint8_t* row, const uint8_t* neighbour, int n, int hrep,
                 uint8_t* out, int outWidth) {
  switch (method) {
    case Upsample::kNone:
      for (int i = 0; i < outWidth; ++i) out[i] = row[i];
      break;
    case Upsample::kH2V1Smooth: {
      out[0] = row[0];
      out[1] = static_cast<uint8_t>((3 * row[0] + row[1] + 2) >> 2);
      for (int i = 1; i < n - 1; ++i) {
        const int s3 = 3 * row[i];
        out[2 * i] = static_cast<uint8_t>((s3 + row[i - 1] + 1) >> 2);
        out[2 * i + 1] = static_cast<uint8_t>((s3 + row[i + 1] + 2) >> 2);
      }
      out[2 * n - 2] = static_cast<uint8_t>((3 * row[n - 1] + row[n - 2] + 1) >> 2);
      out[2 * n - 1] = row[n - 1];
      break;
    }
    case Upsample::kH2V2Smooth: {
      // Column sums with the neighbour row, then the same across.
      int last = 3 * row[0] + neighbour[0];
      int cur = last;
      int next = 3 * row[1] + neighbour[1];
      out[0] = static_cast<uint8_t>((4 * cur + 8) >> 4);
      out[1] = static_cast<uint8_t>((3 * cur + next + 7) >> 4);
      for (int i = 1; i < n - 1; ++i) {
        last = cur;
        cur = next;
        next = 3 * row[i + 1] + neighbour[i + 1];
        out[2 * i] = static_cast<uint8_t>((3 * cur + last + 8) >> 4);
        out[2 * i + 1] = static_cast<uint8_t>((3 * cur + next + 7) >> 4);
      }
      last = cur;
      cur = next;
      out[2 * n - 2] = static_cast<uint8_t>((3 * cur + last + 8) >> 4);
      out[2 * n - 1] = static_cast<uint8_t>((4 * cur + 7) >> 4);
      break;
    }
    case Upsample::kH2V1Repeat:
    case Upsample::kH2V2Repeat:
      for (int i = 0; 2 * i < outWidth; ++i) out[2 * i] = out[2 * i + 1] = row[i];
      break;
    case Upsample::kRepeat:
      for (int i = 0; i * hrep < outWidth; ++i)
        for (int j = 0; j < hrep; ++j) out[i * hrep + j] = row[i];
      break;
  }
}

}  // namespace pava::jpeg
