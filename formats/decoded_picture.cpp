#include "decoded_picture.h"

namespace pava {

uint64_t CheckedImageBytes(int64_t width, int64_t height, int64_t rowBytes) {
  if (width <= 0 || height <= 0 || rowBytes < 0) return 0;
  int64_t pitch24 = DibPitch(width, 24);
  if (pitch24 < 0) return 0;
  int64_t row = rowBytes > pitch24 ? rowBytes : pitch24;
  // 2^31 bytes is far beyond any picture the program handles and keeps every
  // later int32 offset computation safe.
  constexpr int64_t kLimit = int64_t{1} << 31;
  if (row > kLimit / height) return 0;
  return static_cast<uint64_t>(row * height);
}

}  // namespace pava
