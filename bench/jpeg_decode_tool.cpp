// Decodes a JPEG file with ReadJpegFile and writes it as a binary PPM
// (for comparison with djpeg). Messages go to standard error.
// Usage: jpeg_decode_tool in.jpg out.ppm
#include <algorithm>
#include <cstdio>
#include <iostream>

#include "formats/dib_rows.h"
#include "formats/jpeg/jpeg_file.h"

namespace {

class StderrReporter : public pava::Reporter {
 public:
  void Message(std::string_view text) override { std::cerr << text << "\n"; }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: jpeg_decode_tool in.jpg out.ppm\n";
    return 2;
  }
  std::FILE* f = std::fopen(argv[1], "rb");
  if (!f) {
    std::cerr << "cannot open " << argv[1] << "\n";
    return 2;
  }
  pava::FileSource src(f);
  pava::ReadOutcome out = pava::ReadJpegFile(src);
  StderrReporter rep;
  out.messages.ShowThrough(rep);
  const pava::DecodedPicture& pic = out.picture;
  std::fclose(f);
  if (!pic.HasPicture()) return 1;
  std::FILE* o = std::fopen(argv[2], "wb");
  if (!o) return 2;
  std::fprintf(o, "P6\n%d %d\n255\n", pic.width, pic.height);
  const size_t pitch = static_cast<size_t>(pava::DibPitch(pic.width, 24));
  // Rows go out a few hundred kilobytes at a time: one write per row would
  // make the system calls cost more than the swapping.
  const size_t rowBytes = static_cast<size_t>(pic.width) * 3;
  const size_t rowsPerWrite = std::max<size_t>(1, (size_t{256} << 10) / rowBytes);
  std::vector<uint8_t> rows(rowsPerWrite * rowBytes);
  bool ok = true;
  for (int y = 0; y < pic.height && ok;) {
    size_t n = 0;
    for (; n < rowsPerWrite && y < pic.height; ++n, ++y)
      pava::SwapRedBlue(pic.pixels.data() + size_t(pic.height - 1 - y) * pitch,
                        rows.data() + n * rowBytes, size_t(pic.width));
    ok = std::fwrite(rows.data(), 1, n * rowBytes, o) == n * rowBytes;
  }
  if (std::fclose(o) != 0) ok = false;
  return ok ? 0 : 2;
}
