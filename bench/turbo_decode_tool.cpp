// The peer of jpeg_decode_tool that holds the whole picture too: decodes a
// JPEG file with libjpeg-turbo's TurboJPEG API into the same bottom-up
// blue-green-red picture at the same row pitch that ReadJpegFile gives,
// then writes it as a binary PPM (or with -bmp a 24-bit BMP) the same way.
// Beside djpeg, which keeps a few rows only, it shows what a whole picture
// costs in memory.
// Usage: turbo_decode_tool [-bmp] in.jpg out
#include <turbojpeg.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "bench/dib_out.h"
#include "core/dib_pitch.h"

int main(int argc, char** argv) {
  const pava::bench::DibWriter write = pava::bench::WriterFromArgs(argc, argv);
  if (!write) {
    std::fprintf(stderr, "usage: turbo_decode_tool [-bmp] in.jpg out\n");
    return 2;
  }
  std::FILE* f = std::fopen(argv[1], "rb");
  if (!f) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 2;
  }
  std::vector<unsigned char> file;
  unsigned char chunk[1 << 16];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
    file.insert(file.end(), chunk, chunk + n);
  std::fclose(f);

  tjhandle tj = tjInitDecompress();
  int width = 0, height = 0, subsamp = 0, colorspace = 0;
  if (!tj || tjDecompressHeader3(tj, file.data(), file.size(), &width, &height, &subsamp,
                                 &colorspace) != 0) {
    std::fprintf(stderr, "%s: %s\n", argv[1], tjGetErrorStr2(tj));
    return 1;
  }
  const size_t pitch = static_cast<size_t>(pava::DibPitch(width, 24));
  // Not cleared, as the decoder writes every row.
  std::unique_ptr<unsigned char[]> pic(new unsigned char[pitch * size_t(height)]);
  if (tjDecompress2(tj, file.data(), file.size(), pic.get(), width, int(pitch), height, TJPF_BGR,
                    TJFLAG_BOTTOMUP) != 0) {
    std::fprintf(stderr, "%s: %s\n", argv[1], tjGetErrorStr2(tj));
    return 1;
  }
  tjDestroy(tj);

  return write(argv[2], pic.get(), width, height) ? 0 : 2;
}
