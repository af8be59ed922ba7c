// The whole engine on a real photograph: worker threads must give exactly
// what the sequential passes give. The photograph is a system wallpaper
// decoded by ImageMagick; the test is skipped where neither is installed.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>

#include "engine/color_reducer.h"
#include "engine_fixture.h"

namespace pava {
namespace {

constexpr int kW = 1280, kH = 800;

// Fills pic with a wallpaper scaled to kW x kH, or returns false so that the caller can skip. The
// pixels go through a raw file in the temporary directory, and pic is written only once that file
// has proved complete.
bool LoadWallpaper(test::Picture& pic) {
  const char* candidates[] = {"/usr/share/backgrounds/mate/nature/LadyBird.jpg",
                              "/usr/share/backgrounds/mate/nature/Garden.jpg",
                              "/usr/share/backgrounds/mate/nature/Storm.jpg"};
  const char* photo = nullptr;
  // There is no break, so the last candidate that exists wins.
  for (const char* c : candidates)
    if (std::filesystem::exists(c)) photo = c;
  if (photo == nullptr || !std::filesystem::exists("/usr/bin/convert")) return false;
  // The process id keeps test processes running at the same time from sharing a file.
  const std::string raw = (std::filesystem::temp_directory_path() /
                           ("pava_engine_real_" + std::to_string(getpid()) + ".rgb"))
                              .string();
  // The "!" forces the exact size whatever the photograph's proportions, and rgb: output is bare
  // samples without a header.
  const std::string cmd = std::string("/usr/bin/convert '") + photo + "' -resize " +
                          std::to_string(kW) + "x" + std::to_string(kH) + "! -depth 8 rgb:'" + raw +
                          "'";
  if (std::system(cmd.c_str()) != 0) return false;
  std::ifstream f(raw, std::ios::binary);
  std::vector<uint8_t> rgb((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::filesystem::remove(raw);
  // Three bytes a pixel, 1280 * 800 * 3 = 3,072,000; a shorter file would make the loop below read
  // past the end.
  if (rgb.size() != static_cast<size_t>(kW) * kH * 3) return false;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint8_t* p = &rgb[(static_cast<size_t>(y) * kW + x) * 3];
      // Red goes in the high byte: bytes 1, 2, 3 become 0x010203.
      pic.Set(x, y, static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]));
    }
  return true;
}

struct Result {
  Palette256 genPalette, palette;
  int colnum;
  std::vector<uint8_t> idx;
  std::array<int, 256> useCount;
};

// Runs one full conversion on a fresh engine, so the only thing carried between runs is pic, whose
// indices are copied into the result before the next run.
Result Reduce(test::Picture& pic, int threads, int colnum) {
  CColorReducer e;
  pic.Attach(e);
  ChangeOptions(e, [&](MappingOptions& o) { o.threads = threads; });
  NullReporter rep;
  e.makeHistogram(rep);
  e.makePalette(0);
  // Read before the requested count replaces it, so comparing colnum checks what makePalette
  // proposed.
  const int proposed = e.state().colnum;
  e.editState().colnum = colnum;
  int trans = -1;
  e.applyPalette(trans, SelRect{});
  // Every pixel must be counted under exactly one entry.
  EXPECT_EQ(std::accumulate(e.state().useCount.begin(), e.state().useCount.end(), 0), kW * kH);
  return {e.state().genPalette, e.state().palette, proposed, pic.idx, e.state().useCount};
}

TEST(RealPicture, ThreadsGiveTheSequentialResult) {
  test::Picture pic(kW, kH);
  if (!LoadWallpaper(pic)) GTEST_SKIP() << "no wallpaper or no ImageMagick";
  for (int colnum : {8, 64, 256}) {  // per-pixel and table mapping
    Result seq = Reduce(pic, 1, colnum);
    Result par = Reduce(pic, 0, colnum);
    EXPECT_EQ(seq.genPalette, par.genPalette);
    EXPECT_EQ(seq.colnum, par.colnum);
    EXPECT_EQ(seq.palette, par.palette);
    EXPECT_EQ(seq.useCount, par.useCount);
    EXPECT_TRUE(seq.idx == par.idx) << colnum;
  }
}

}  // namespace
}  // namespace pava
