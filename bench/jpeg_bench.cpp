// Decodes JPEG files in memory with ReadJpegFile several times and prints
// the median time of each, without file reading or output writing.
// Usage: jpeg_bench [-n runs] [-t workers] file...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "formats/byte_io.h"
#include "formats/jpeg/jpeg_file.h"
#include "formats/jpeg/jpeg_output.h"

int main(int argc, char** argv) {
  int runs = 7;
  int first = 1;
  while (first + 1 < argc && argv[first][0] == '-') {
    if (std::strcmp(argv[first], "-n") == 0) runs = std::max(1, std::atoi(argv[first + 1]));
    if (std::strcmp(argv[first], "-t") == 0)
      pava::jpeg::SetOutputWorkerLimit(std::atoi(argv[first + 1]));
    first += 2;
  }
  for (int a = first; a < argc; ++a) {
    std::vector<uint8_t> bytes;
    if (!pava::ReadFileBytes(argv[a], bytes)) {
      std::fprintf(stderr, "cannot read %s\n", argv[a]);
      continue;
    }
    std::vector<double> ms;
    int w = 0, h = 0;
    for (int i = 0; i < runs; ++i) {
      pava::MemorySource src(bytes);
      const auto t0 = std::chrono::steady_clock::now();
      pava::DecodedPicture pic = pava::ReadJpegFile(src).picture;
      const auto t1 = std::chrono::steady_clock::now();
      ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
      w = pic.width;
      h = pic.height;
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%s %dx%d median %.1f ms (min %.1f)\n", argv[a], w, h, ms[ms.size() / 2], ms[0]);
  }
  return 0;
}
