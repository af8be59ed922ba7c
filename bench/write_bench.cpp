// Times the writers on a reduced picture inside the process: the picture is
// opened, converted and set to `count` colours once, then the document saves
// it as GIF, PNG and BMP (SavePicture: the writer chosen by extension, the
// file opened and closed), alternately, `repeats` times each.
//
//   write_bench picture out-stem [count] [repeats]
//
// Writes out-stem.gif, out-stem.png and out-stem.bmp and prints a line per
// format
//   WRITE_MS <ext> <median ms> <bytes>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "doc/headless_ui.h"
#include "doc/pava_doc.h"

using pava::bench::Median;
using pava::bench::Ms;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s picture out-stem [count] [repeats]\n", argv[0]);
    return 2;
  }
  const std::string stem = argv[2];
  const int count = argc > 3 ? std::clamp(std::atoi(argv[3]), 2, 256) : 256;
  const int repeats = argc > 4 ? std::max(1, std::atoi(argv[4])) : 5;
  pava::HeadlessUi ui;
  ui.echo = stderr;
  pava::CPavaDoc doc(ui);
  if (!pava::bench::OpenPicture(doc, argv[1])) return 1;
  doc.changeColnum(count);
  std::printf("picture %dx%d, %d colours\n", doc.imgWidth, doc.imgHeight,
              doc.reducer.state().colnum);

  const char* exts[] = {"gif", "png", "bmp"};
  std::vector<double> times[3];
  for (int r = 0; r < repeats; ++r) {
    for (int k = 0; k < 3; ++k) {
      const std::string path = stem + "." + exts[k];
      const auto a = std::chrono::steady_clock::now();
      const bool ok = doc.SavePicture(path, exts[k]);
      const auto b = std::chrono::steady_clock::now();
      if (!ok) {
        std::fprintf(stderr, "%s: not written\n", path.c_str());
        return 1;
      }
      times[k].push_back(Ms(a, b));
    }
  }
  for (int k = 0; k < 3; ++k) {
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(stem + "." + exts[k], ec);
    std::printf("WRITE_MS %s %.1f %llu\n", exts[k], Median(times[k]),
                static_cast<unsigned long long>(ec ? 0 : bytes));
  }
  return 0;
}
