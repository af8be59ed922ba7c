// Written BMP files read by ImageMagick: 1-, 4- and 8-bit files of widths
// that need row padding must decode to the same pixels with a colour map of
// 2^depth entries. Skipped when ImageMagick is missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "formats/bmp_file.h"
#include "tests/common/tool_runner.h"

namespace pava {
namespace {

using test::NumberAfter;
using test::RunTool;

using Bytes = std::vector<uint8_t>;

// Each case is written to memory, saved to disk, and checked twice: identify reports the colour
// map size, then convert decodes the pixels for comparison with the source image and palette.
TEST(BmpWriteImageMagick, DecodesOurFilesWithTheirColourMaps) {
  if (access("/usr/bin/convert", X_OK) != 0 || access("/usr/bin/identify", X_OK) != 0)
    GTEST_SKIP() << "no ImageMagick";
  struct Case {
    int colnum;
    bool always8;
    int entries;  // colour map size the file must have
  };
  // 3 and 17 are the smallest counts that no longer fit 1 and 4 bits, so their maps jump to 16 and
  // 256 entries; the last case forces 256 entries for two colours.
  const Case cases[] = {{2, false, 2},    {3, false, 16},    {16, false, 16},
                        {17, false, 256}, {256, false, 256}, {2, true, 256}};
  for (const Case& c : cases) {
    // At 1 bit per pixel all three widths end in a partly used byte; at 4 bits, 1 and 33 leave
    // half a byte over.
    for (int width : {1, 10, 33}) {
      const int height = 5;
      SCOPED_TRACE(testing::Message()
                   << c.colnum << " colours, always8 " << c.always8 << ", width " << width);
      const size_t pitch = static_cast<size_t>(DibPitch(width, 8));
      Bytes image(pitch * height, 0);
      std::mt19937 rng(static_cast<unsigned>(c.colnum * 100 + width));
      // Rows are stored bottom-up: with height 5, the top row y = 0 goes to row 4 of the buffer.
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
          image[(height - 1 - y) * pitch + x] = static_cast<uint8_t>(rng() % c.colnum);
      std::array<PalEntry, 256> pal;
      // The first component equals the index, so no two entries match and a wrongly decoded index
      // shows as a wrong colour.
      for (int i = 0; i < 256; ++i)
        pal[i] = MakePal(i, (i * 37 + 11) & 255, (i * 91 + 200) & 255, i % 2 ? PAL_LOCK : 0);
      MemorySink sink;
      ASSERT_TRUE(
          WriteBmpFile(sink, width, height, 3780, 2835, image, pal, c.colnum, c.always8).written);

      const std::string path = std::string(PAVA_BUILD_DIR) + "/bmp_interop.bmp";
      const std::string rgb = path + ".rgb";
      // The temporary stream is destroyed at the end of this statement, which flushes and closes
      // the file before identify opens it.
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(sink.bytes.data()),
                 static_cast<std::streamsize>(sink.bytes.size()));
      std::string out;
      ASSERT_EQ(RunTool("/usr/bin/identify -verbose " + path, &out), 0) << out;
      EXPECT_EQ(NumberAfter(out, "Colormap entries: "), c.entries);
      ASSERT_EQ(RunTool("/usr/bin/convert " + path + " -depth 8 rgb:" + rgb, &out), 0) << out;
      EXPECT_EQ(out, "");
      std::ifstream f(rgb, std::ios::binary);
      const Bytes decoded{std::istreambuf_iterator<char>(f), {}};
      std::remove(path.c_str());
      std::remove(rgb.c_str());
      // Raw RGB has no header or row padding, so width 33 gives 3 * 33 * 5 = 495 bytes; a short
      // file must stop here, before the indexing below.
      ASSERT_EQ(decoded.size(), size_t{3} * width * height);
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          const PalEntry e = pal[image[(height - 1 - y) * pitch + x]];
          const uint8_t* q = &decoded[3 * (static_cast<size_t>(y) * width + x)];
          ASSERT_EQ((q[0] << 16) | (q[1] << 8) | q[2], static_cast<int>(PalRgb(e)))
              << "at " << x << "," << y;
        }
    }
  }
}

}  // namespace
}  // namespace pava
