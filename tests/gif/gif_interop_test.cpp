// Written GIF files read by independent decoders (gifsicle, ImageMagick):
// pictures large and noisy enough that the encoder fills its 4096-entry
// string table several times, for colour counts at the edges of the table
// sizes (2, 3, 5, 129, 256). Each file must decode without a warning to
// the same pixels, with the colour table size the colour count calls for.
// Skipped when the tools are missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "formats/gif_file.h"
#include "tests/common/tool_runner.h"

namespace pava {
namespace {

using test::NumberAfter;
using test::RunTool;

using Bytes = std::vector<uint8_t>;

Bytes Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

// Bytes of LZW data in the file's data sub-blocks (the file is the writer's:
// header, table, optional graphic control, comment, descriptor, data).
size_t LzwDataBytes(const Bytes& f) {
  size_t p = 13 + 3 * (size_t{2} << (f[10] & 7));
  while (p < f.size() && f[p] == 0x21) {
    p += 2;
    while (p < f.size() && f[p]) p += f[p] + 1;
    ++p;
  }
  p += 10 + 1;  // image descriptor, minimum code size
  size_t n = 0;
  while (p < f.size() && f[p]) {
    n += f[p];
    p += f[p] + 1;
  }
  return n;
}

TEST(GifWriterIndependentDecoders, PicturesThatFillTheCodeTableManyTimes) {
  if (access("/usr/bin/convert", X_OK) != 0 || access("/usr/bin/identify", X_OK) != 0)
    GTEST_SKIP() << "no ImageMagick";
  std::string out;
  if (RunTool("command -v gifsicle", &out) != 0) GTEST_SKIP() << "no gifsicle";

  struct Case {
    int colnum;
    int width, height;
    int tableEntries;
    bool interlace;
    int trans;
  };
  const Case cases[] = {
      {2, 640, 480, 2, false, -1},    {3, 401, 333, 4, true, 2},        {5, 333, 257, 8, false, 0},
      {129, 257, 199, 256, true, -1}, {256, 300, 211, 256, false, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.colnum << " colours, " << c.width << " x " << c.height);
    // Noise over a slow pattern: long strings in places, short ones elsewhere.
    const size_t pitch = static_cast<size_t>(DibPitch(c.width, 8));
    Bytes image(pitch * c.height, 0);
    std::mt19937 rng(static_cast<unsigned>(c.colnum));
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        image[(c.height - 1 - y) * pitch + x] =
            static_cast<uint8_t>((rng() % 4 ? (x / 5 + y / 3) : rng()) % c.colnum);
    std::array<PalEntry, 256> pal;
    for (int i = 0; i < 256; ++i)
      pal[i] = i < c.colnum ? MakePal(i, (i * 37 + 11) & 255, (i * 91 + 200) & 255, PAL_LOCK)
                            : kUnusedEntry;
    MemorySink sink;
    ASSERT_TRUE(
        WriteGifFile(sink, c.width, c.height, image, pal, c.colnum, c.trans, c.interlace).written);

    // At most 4096 - clear codes go out between two clear codes, each at
    // most 12 bits wide: this many bytes mean at least three full tables.
    const int clear = c.tableEntries < 4 ? 4 : c.tableEntries;
    ASSERT_GT(LzwDataBytes(sink.bytes) * 8 / 12, size_t{3} * (4096 - clear + 1));

    const std::string path =
        std::string(PAVA_BUILD_DIR) + "/gif_interop_" + std::to_string(c.colnum) + ".gif";
    const std::string rgb = path + ".rgb";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(sink.bytes.data()),
               static_cast<std::streamsize>(sink.bytes.size()));

    // gifsicle: no warning, the table size and (for a transparent index) the index.
    ASSERT_EQ(RunTool("gifsicle --info " + path + " 2>/dev/null", &out), 0);
    EXPECT_EQ(NumberAfter(out, "global color table ["), c.tableEntries) << out;
    if (c.trans >= 0) {
      EXPECT_EQ(NumberAfter(out, "transparent "), c.trans) << out;
    }
    if (c.interlace) {
      EXPECT_NE(out.find("interlaced"), std::string::npos) << out;
    }
    ASSERT_EQ(RunTool("gifsicle --info " + path + " >/dev/null", &out), 0);
    EXPECT_EQ(out, "");

    // ImageMagick: the colour map size and every pixel.
    ASSERT_EQ(RunTool("/usr/bin/identify -verbose " + path, &out), 0);
    EXPECT_EQ(NumberAfter(out, "Colormap entries: "), c.tableEntries);
    ASSERT_EQ(RunTool("/usr/bin/convert " + path + " -depth 8 rgb:" + rgb, &out), 0) << out;
    EXPECT_EQ(out, "");
    const Bytes decoded = Slurp(rgb);
    std::remove(path.c_str());
    std::remove(rgb.c_str());
    ASSERT_EQ(decoded.size(), size_t{3} * c.width * c.height);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        const PalEntry e = pal[image[(c.height - 1 - y) * pitch + x]];
        const uint8_t* q = &decoded[3 * (static_cast<size_t>(y) * c.width + x)];
        ASSERT_EQ((q[0] << 16) | (q[1] << 8) | q[2], static_cast<int>(PalRgb(e)))
            << "at " << x << "," << y;
      }
  }
}

}  // namespace
}  // namespace pava
