// Writes a bottom-up 24-bit picture (blue, green, red at the 24-bit row
// pitch) as a binary PPM or as a 24-bit BMP, for the decode tools timed
// beside djpeg: the same writing for each, so that their times differ by the
// decoding only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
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

// The same picture as a 24-bit BMP (a 54-byte header, then the picture as it
// is, as djpeg -bmp writes it): the file a program holding bottom-up pictures
// writes without reordering anything.
inline bool WriteDibAsBmp(const char* path, const uint8_t* pixels, int width, int height) {
  const uint32_t image = static_cast<uint32_t>(DibPitch(width, 24)) * uint32_t(height);
  uint8_t h[54] = {'B', 'M'};
  const auto put32 = [&h](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) h[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put32(2, 54 + image);         // file size
  put32(10, 54);                // offset of the pixels
  put32(14, 40);                // header size
  put32(18, uint32_t(width));   // width
  put32(22, uint32_t(height));  // height, bottom-up
  put32(26, 1 | (24u << 16));   // one plane, 24 bits a pixel
  put32(34, image);             // size of the pixels
  std::FILE* o = std::fopen(path, "wb");
  if (!o) return false;
  bool ok = std::fwrite(h, 1, sizeof h, o) == sizeof h && std::fwrite(pixels, 1, image, o) == image;
  if (std::fclose(o) != 0) ok = false;
  return ok;
}

// Both tools' command line: [-bmp] in.jpg out. Returns the writer to use and
// moves argv past the flag; nullptr for a wrong command line.
using DibWriter = bool (*)(const char*, const uint8_t*, int, int);
inline DibWriter WriterFromArgs(int& argc, char**& argv) {
  DibWriter w = WriteDibAsPpm;
  if (argc == 4 && std::strcmp(argv[1], "-bmp") == 0) {
    w = WriteDibAsBmp;
    --argc;
    ++argv;
  }
  return argc == 3 ? w : nullptr;
}

}  // namespace pava::bench
