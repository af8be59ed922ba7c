// Decodes a JPEG file with ReadJpegFile and writes it as a binary PPM, or
// with -bmp as a 24-bit BMP (for comparison with djpeg and its -bmp).
// Messages go to standard error.
// Usage: jpeg_decode_tool [-bmp] in.jpg out
#include <cstdio>
#include <iostream>

#include "bench/dib_out.h"
#include "formats/jpeg/jpeg_file.h"

namespace {

class StderrReporter : public pava::Reporter {
 public:
  void Message(std::string_view text) override { std::cerr << text << "\n"; }
};

}  // namespace

int main(int argc, char** argv) {
  const pava::bench::DibWriter write = pava::bench::WriterFromArgs(argc, argv);
  if (!write) {
    std::cerr << "usage: jpeg_decode_tool [-bmp] in.jpg out\n";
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
  return write(argv[2], pic.pixels.data(), pic.width, pic.height) ? 0 : 2;
}
