// Decodes a JPEG file with ReadJpegFile and writes it as a binary PPM
// (for comparison with djpeg). Messages go to standard error.
// Usage: jpeg_decode_tool in.jpg out.ppm
#include <cstdio>
#include <iostream>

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
  StderrReporter rep;
  pava::DecodedPicture pic = pava::ReadJpegFile(src, rep);
  std::fclose(f);
  if (!pic.HasPicture()) return 1;
  std::FILE* o = std::fopen(argv[2], "wb");
  if (!o) return 2;
  std::fprintf(o, "P6\n%d %d\n255\n", pic.width, pic.height);
  const size_t pitch = static_cast<size_t>(pava::DibPitch(pic.width, 24));
  std::vector<uint8_t> row(static_cast<size_t>(pic.width) * 3);
  for (int y = 0; y < pic.height; ++y) {
    const uint8_t* src_row = pic.pixels.data() + size_t(pic.height - 1 - y) * pitch;
    for (int x = 0; x < pic.width; ++x) {
      row[3 * x] = src_row[3 * x + 2];
      row[3 * x + 1] = src_row[3 * x + 1];
      row[3 * x + 2] = src_row[3 * x];
    }
    std::fwrite(row.data(), 1, row.size(), o);
  }
  std::fclose(o);
  return 0;
}
