// Times the colour engine on one picture: histogram, palette generation and
// mapping to 256 colours (what a conversion does), sequentially and with
// worker threads.
//
//   engine_bench picture.bmp [repeats]     24-bit uncompressed BMP
//   engine_bench --synthetic 4000x3000 [repeats]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "engine/color_reducer.h"

using pava::bench::Ms;

namespace {

// org holds 24-bit rows and idx 8-bit palette indices, both bottom-up and with rows padded to
// DibPitch.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> org, idx;
};

// Reads a little-endian value: 36 00 00 00 in hex gives 54. The top byte is cast first because
// shifting 128 or more by 24 would overflow an int.
uint32_t U32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Just enough BMP: BITMAPFILEHEADER + BITMAPINFOHEADER, 24 bits, no compression.
bool LoadBmp24(const char* path, Picture& pic) {
  std::ifstream f(path, std::ios::binary);
  std::vector<uint8_t> d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // The two headers take 14 + 40 = 54 bytes, which covers every field read below. A file that
  // cannot be opened gives an empty vector and fails here too.
  if (d.size() < 54 || d[0] != 'B' || d[1] != 'M') return false;
  const uint32_t offset = U32(&d[10]);
  const int32_t w = static_cast<int32_t>(U32(&d[18])), h = static_cast<int32_t>(U32(&d[22]));
  const int bits = d[28] | d[29] << 8;
  const uint32_t compression = U32(&d[30]);
  // The lower bound on h also keeps the negation below from overflowing.
  if (bits != 24 || compression != 0 || w <= 0 || h == 0 || w > 65535 || h > 65535 || h < -65535)
    return false;
  const int rows = h < 0 ? -h : h;
  const size_t pitch = pava::DibPitch(w, 24);
  // The offset is tested first, since the unsigned subtraction would wrap if it were past the end.
  if (offset > d.size() || d.size() - offset < pitch * rows) return false;
  pic.width = w;
  pic.height = rows;
  pic.org.resize(pitch * rows);
  for (int y = 0; y < rows; ++y) {
    // A negative height means the rows are stored top-down: with 3 rows, row 0 is then taken from
    // file row 2.
    const int from = h < 0 ? rows - 1 - y : y;  // keep bottom-up
    std::memcpy(&pic.org[pitch * y], &d[offset + pitch * from], pitch);
  }
  pic.idx.assign(pava::DibPitch(w, 8) * rows, 0);
  return true;
}

// Fills the picture with colour gradients plus noise. The fixed seed makes the same size give the
// same pixels in each run.
void Synthetic(int w, int h, Picture& pic) {
  pic.width = w;
  pic.height = h;
  const size_t pitch = pava::DibPitch(w, 24);
  pic.org.assign(pitch * h, 0);
  uint32_t s = 1;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      s = s * 1664525u + 1013904223u;
      // The top five bits give 0 to 31, so the noise runs from -16 to 15. At x 2000, y 1500 of
      // 4000x3000 each gradient is 127 before noise.
      const int n = static_cast<int>(s >> 27) - 16;
      uint8_t* p = &pic.org[pitch * y + 3 * x];
      p[0] = static_cast<uint8_t>(std::clamp((x + y) * 255 / (w + h) + n, 0, 255));
      p[1] = static_cast<uint8_t>(std::clamp(y * 255 / h + n / 2, 0, 255));
      p[2] = static_cast<uint8_t>(std::clamp(x * 255 / w - n, 0, 255));
    }
  }
  pic.idx.assign(pava::DibPitch(w, 8) * h, 0);
}

// Hands the picture's buffers to the engine, which maps with `threads`.
void Attach(pava::CColorReducer& e, Picture& pic, int threads) {
  // The engine gets raw pointers and the result is read back from pic.idx, so pic must outlive the
  // engine and its vectors must not be resized meanwhile.
  e.setPicture({pic.org.data(), pic.idx.data(), pic.width, pic.height, 24});
  e.setMappingOptions({.threads = threads});
}

struct Timing {
  double histogram, palette, mapping, total;
};

// Times one conversion with a fresh engine, so no histogram or palette carries over from an
// earlier repeat.
Timing RunOnce(Picture& pic, int threads, std::vector<uint8_t>* out) {
  pava::CColorReducer e;
  Attach(e, pic, threads);
  // This is a new options value with defaults in the fields not named, so the thread count is
  // given again.
  e.setMappingOptions({.ditherArea = pava::DitherArea::kNone, .threads = threads});
  pava::NullReporter rep;
  auto t0 = std::chrono::steady_clock::now();
  e.makeHistogram(rep);
  auto t1 = std::chrono::steady_clock::now();
  e.makePalette(256);
  auto t2 = std::chrono::steady_clock::now();
  int trans = -1;
  e.applyPalette(trans, pava::SelRect{});
  auto t3 = std::chrono::steady_clock::now();
  // Copied after the last clock reading, so the copy is not timed.
  if (out) *out = pic.idx;
  return {Ms(t0, t1), Ms(t1, t2), Ms(t2, t3), Ms(t0, t3)};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s picture.bmp|--synthetic WxH [repeats]\n", argv[0]);
    return 2;
  }
  Picture pic;
  int argi = 2;
  if (std::strcmp(argv[1], "--synthetic") == 0) {
    int w = 4000, h = 3000;
    if (argc > 2 && std::sscanf(argv[2], "%dx%d", &w, &h) != 2) return 2;
    // The repeat count comes after the size, so it can be given only together with one.
    argi = 3;
    Synthetic(w, h, pic);
  } else if (!LoadBmp24(argv[1], pic)) {
    std::fprintf(stderr, "%s: not an uncompressed 24-bit BMP\n", argv[1]);
    return 1;
  }
  // Text that is not a number reads as 0 and is raised to 1.
  const int repeats = argc > argi ? std::max(1, std::atoi(argv[argi])) : 5;
  std::printf("picture %dx%d (%.1f MP), %d repeats, best of each\n", pic.width, pic.height,
              pic.width * static_cast<double>(pic.height) / 1e6, repeats);
  std::vector<uint8_t> reference;
  // One thread goes first because its indices are the reference for the threaded run.
  for (int threads : {1, 0}) {
    Timing best{1e30, 1e30, 1e30, 1e30};
    std::vector<uint8_t> result;
    for (int r = 0; r < repeats; ++r) {
      Timing t = RunOnce(pic, threads, &result);
      // Each stage keeps its own minimum, so the stages need not add up to the total: 10+5+20 and
      // 12+4+18 give 10, 4 and 18, but a total of 34.
      best.histogram = std::min(best.histogram, t.histogram);
      best.palette = std::min(best.palette, t.palette);
      best.mapping = std::min(best.mapping, t.mapping);
      best.total = std::min(best.total, t.total);
    }
    if (threads == 1) reference = result;
    std::printf(
        "%-10s histogram %8.1f ms  palette %7.1f ms  mapping %8.1f ms  total %8.1f ms%s\n",
        threads == 1 ? "sequential" : "threads", best.histogram, best.palette, best.mapping,
        best.total,
        threads == 1 ? "" : (result == reference ? "  (same indices)" : "  (INDICES DIFFER)"));
    if (threads != 1) std::printf("ENGINE_MS %.1f\n", best.total);
  }
  {
    // Error diffusion of the whole picture onto the 256 colours, sequential
    // and as a wavefront over 8 and over the hardware threads.
    std::vector<uint8_t> sequential;
    for (int threads : {1, 8, 0}) {
      // Cleared so that indices left by the previous pass cannot pass for a match.
      std::fill(pic.idx.begin(), pic.idx.end(), 0);
      pava::CColorReducer e;
      Attach(e, pic, threads);
      pava::NullReporter rep;
      e.makeHistogram(rep);
      e.makePalette(256);
      int trans = -1;
      e.applyPalette(trans, pava::SelRect{});
      // Starting from the current options keeps the thread count that Attach set.
      pava::MappingOptions options = e.mappingOptions();
      options.ditherArea = pava::DitherArea::kWhole;
      options.ditherSpread = 75;
      e.setMappingOptions(options);
      pava::FlagArray flags{};
      auto t0 = std::chrono::steady_clock::now();
      // Only this call is timed; the histogram, the palette and the first mapping are preparation.
      e.mapImage(false, flags, nullptr, false, pava::SelRect{});
      auto t1 = std::chrono::steady_clock::now();
      if (threads == 1) sequential = pic.idx;
      std::printf(
          "dithering of the whole picture onto %d colours, threads=%d: %.1f ms%s\n",
          e.state().colnum, threads, Ms(t0, t1),
          threads == 1 ? "" : (pic.idx == sequential ? "  (same indices)" : "  (INDICES DIFFER)"));
    }
  }
  // Differing indices are only printed and do not change the exit code.
  return 0;
}
