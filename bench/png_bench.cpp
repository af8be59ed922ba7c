// Times the PNG code inside the process, its own paths against libpng alone
// (PngOptions::libpngOnly), alternately:
//   - reading `picture.png` from memory;
//   - writing the indexed picture made of its pixels (the low byte of each
//     pixel's sum, so the file is as hard to compress as a photograph's
//     reduction) to memory, at `threads` compression workers (0: the CPUs
//     this process may use).
//
//   png_bench picture.png [repeats] [threads]
//
// Prints
//   PNG_READ_MS <ours median> <libpng median>
//   PNG_WRITE_MS <ours median> <libpng median> <our bytes> <libpng bytes>
// and fails when the two readers disagree on a pixel or the two files do not
// read back to the same picture.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/bench_common.h"
#include "formats/png_file.h"
#include "res/reporter.h"

using pava::bench::Median;
using pava::bench::Ms;
using Clock = std::chrono::steady_clock;

namespace {

pava::DecodedPicture Read(const std::vector<uint8_t>& file, bool libpngOnly,
                          pava::FilePalette& pal) {
  pava::MemorySource src(file);
  pava::PngOptions o;
  o.libpngOnly = libpngOnly;
  return pava::ReadPngFile(src, pal, 0, o).picture;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s picture.png [repeats] [threads]\n", argv[0]);
    return 2;
  }
  const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const int threads = argc > 3 ? std::max(0, std::atoi(argv[3])) : 0;
  std::vector<uint8_t> file;
  if (!pava::ReadFileBytes(argv[1], file)) {
    std::fprintf(stderr, "%s: cannot be read\n", argv[1]);
    return 1;
  }

  std::vector<double> ours, theirs;
  pava::DecodedPicture a, b;
  for (int i = 0; i < repeats; ++i) {
    pava::FilePalette pa, pb;
    auto t0 = Clock::now();
    a = Read(file, false, pa);
    auto t1 = Clock::now();
    b = Read(file, true, pb);
    auto t2 = Clock::now();
    ours.push_back(Ms(t0, t1));
    theirs.push_back(Ms(t1, t2));
    if (!a.HasPicture() || a.pixels != b.pixels || a.bitDepth != b.bitDepth || pa != pb) {
      std::fprintf(stderr, "the readers disagree\n");
      return 1;
    }
  }
  std::printf("PNG_READ_MS %.1f %.1f\n", Median(ours), Median(theirs));

  // An indexed picture from the pixels.
  const int w = a.width, h = a.height;
  const size_t pitch8 = static_cast<size_t>(pava::DibPitch(w, 8));
  const size_t stride = a.pixels.size() / static_cast<size_t>(h);
  std::vector<uint8_t> image(pitch8 * static_cast<size_t>(h), 0);
  const int bpp = a.bitDepth <= 8 ? 1 : 3;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = a.pixels.data() + static_cast<size_t>(y) * stride + bpp * x;
      image[y * pitch8 + x] = static_cast<uint8_t>(bpp == 1 ? p[0] : p[0] + p[1] + p[2]);
    }
  std::array<pava::PalEntry, 256> pal;
  for (int i = 0; i < 256; ++i) pal[i] = pava::MakePal(i, 255 - i, i / 2, 0);
  ours.clear();
  theirs.clear();
  pava::MemorySink so, st;
  for (int i = 0; i < repeats; ++i) {
    so.bytes.clear();
    st.bytes.clear();
    pava::PngOptions mine;
    mine.threads = threads;
    pava::PngOptions lib;
    lib.libpngOnly = true;
    auto t0 = Clock::now();
    const pava::WriteOutcome c1 =
        pava::WritePngFile(so, w, h, pal, image, 256, -1, "PAVATINTO 3.40", false, false, mine);
    auto t1 = Clock::now();
    const pava::WriteOutcome c2 =
        pava::WritePngFile(st, w, h, pal, image, 256, -1, "PAVATINTO 3.40", false, false, lib);
    auto t2 = Clock::now();
    if (!c1.written || !c2.written) {
      std::fprintf(stderr, "a write failed: %s\n", (c1.libpngText + c2.libpngText).c_str());
      return 1;
    }
    ours.push_back(Ms(t0, t1));
    theirs.push_back(Ms(t1, t2));
  }
  pava::FilePalette p1, p2;
  if (Read(so.bytes, true, p1).pixels != Read(st.bytes, true, p2).pixels) {
    std::fprintf(stderr, "the written files differ in their pixels\n");
    return 1;
  }
  std::printf("PNG_WRITE_MS %.1f %.1f %zu %zu\n", Median(ours), Median(theirs), so.bytes.size(),
              st.bytes.size());
  return 0;
}
