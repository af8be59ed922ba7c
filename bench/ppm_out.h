// Writes a bottom-up 24-bit picture (blue, green, red at the 24-bit row
// pitch) as a binary PPM, for the decode tools timed beside djpeg: the same
// writing for each, so that their times differ by the decoding only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/dib_pitch.h"
#include "formats/dib_rows.h"

namespace pava::bench {

// Writes and closes `path`; false when it cannot be written.
inline bool WriteDibAsPpm(const char* path, const uint8_t* pixels, int width, int height) {
  std::FILE* o = std::fopen(path, "wb");
  if (!o) return false;
  std::fprintf(o, "P6\n%d %d\n255\n", width, height);
  const size_t pitch = static_cast<size_t>(DibPitch(width, 24));
  // Rows go out a few hundred kilobytes at a time: one write per row would
  // make the system calls cost more than the swapping.
  const size_t rowBytes = static_cast<size_t>(width) * 3;
  const size_t rowsPerWrite = std::max<size_t>(1, (size_t{256} << 10) / rowBytes);
  std::vector<uint8_t> rows(rowsPerWrite * rowBytes);
  bool ok = true;
  for (int y = 0; y < height && ok;) {
    size_t n = 0;
    for (; n < rowsPerWrite && y < height; ++n, ++y)
      SwapRedBlue(pixels + size_t(height - 1 - y) * pitch, rows.data() + n * rowBytes,
                  size_t(width));
    ok = std::fwrite(rows.data(), 1, n * rowBytes, o) == n * rowBytes;
  }
  if (std::fclose(o) != 0) ok = false;
  return ok;
}

}  // namespace pava::bench
