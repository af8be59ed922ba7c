// Times the colour-count slider's work inside the process: the picture is
// opened and converted once as the document does it, then changeColnum
// runs through a sequence of counts (the generated palette is reused, only
// the prefix changes, the picture is mapped again), each change timed.
//
//   colnum_bench picture [changes] [--refine]
//
// --refine switches "RefinePalette" on, so that every change refines the
// palette for its count (the first one also counts the refinement's
// histogram).
//
// Prints the open-and-convert time, every change's time and a final line
//   COLNUM_MS <median> <min> <max>
// for bench/run.sh. Peak memory is the caller's to measure.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "doc/headless_ui.h"
#include "doc/pava_doc.h"

using pava::bench::Median;
using pava::bench::Ms;

int main(int argc, char** argv) {
  bool refine = false;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::string(argv[i]) == "--refine")
      refine = true;
    else
      args.push_back(argv[i]);
  }
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: %s picture [changes] [--refine]\n", argv[0]);
    return 2;
  }
  const int changes = args.size() > 2 ? std::max(1, std::atoi(args[2])) : 12;
  pava::HeadlessUi ui;
  ui.echo = stderr;
  pava::CPavaDoc doc(ui);
  doc.settings.RefinePalette = refine ? 1 : 0;

  const auto t0 = std::chrono::steady_clock::now();
  const bool opened = pava::bench::OpenPicture(doc, args[1]);
  const auto t1 = std::chrono::steady_clock::now();
  if (!opened) return 1;
  std::printf("picture %dx%d (%.1f MP), %d generated colours, proposed %d\n", doc.imgWidth,
              doc.imgHeight, doc.imgWidth * static_cast<double>(doc.imgHeight) / 1e6,
              doc.reducer.state().maxColnum, doc.reducer.state().colnum);
  std::printf("open and convert: %.1f ms\n", Ms(t0, t1));

  // The slider dragged up and down across the range, never the same count twice in a row.
  const int counts[] = {256, 128, 64, 200, 16, 255, 100, 32, 180, 8, 240, 48};
  std::vector<double> times;
  for (int i = 0; i < changes; ++i) {
    const int n = std::min(counts[i % 12], std::max(doc.reducer.state().maxColnum, 2));
    const auto a = std::chrono::steady_clock::now();
    doc.changeColnum(n);
    const auto b = std::chrono::steady_clock::now();
    times.push_back(Ms(a, b));
    std::printf("changeColnum(%3d) -> %3d colours: %7.1f ms\n", n, doc.reducer.state().colnum,
                Ms(a, b));
  }
  std::printf("COLNUM_MS %.2f %.2f %.2f\n", Median(times),
              *std::min_element(times.begin(), times.end()),
              *std::max_element(times.begin(), times.end()));
  return 0;
}
