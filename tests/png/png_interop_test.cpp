// Written PNG files as ImageMagick describes them: bit depth, palette size,
// interlace method, the pHYs ratio, the comment text and the tRNS chunk,
// for colour counts at each depth boundary. Skipped without ImageMagick.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "formats/png_file.h"
#include "tests/common/tool_runner.h"

namespace pava {
namespace {

using test::NumberAfter;
using test::RunTool;

// Each case goes through one pass: a small indexed picture is written into a memory sink, saved to
// disk, and described by identify, whose verbose text is then searched for the expected fields.
TEST(PngWriteImageMagick, DescribesDepthPaletteAndChunks) {
  if (access("/usr/bin/identify", X_OK) != 0) GTEST_SKIP() << "no ImageMagick";
  struct Case {
    int colnum;
    bool always8;
    int depth;
    bool interlace;
    int trans;
  };
  // The depth is the smallest of 1, 2, 4 and 8 bits that can index the colours: 3 colours need 2
  // bits, 5 need 4, 17 need 8. The last case has 3 colours too, but always8 forces 8 bits. A trans
  // of -1 means no transparent index.
  const Case cases[] = {{2, false, 1, false, -1},    {3, false, 2, true, 1},
                        {5, false, 4, false, 0},     {17, false, 8, true, -1},
                        {256, false, 8, false, 255}, {3, true, 8, false, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.colnum << " colours, always8 " << c.always8);
    const int width = 13, height = 9;
    const size_t pitch = static_cast<size_t>(DibPitch(width, 8));
    std::vector<uint8_t> image(pitch * height);
    // The remainder keeps every index below colnum, so no pixel points past the palette entries
    // checked for below.
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i % c.colnum);
    std::array<PalEntry, 256> pal;
    for (int i = 0; i < 256; ++i) pal[i] = MakePal(i, 255 - i, (i * 7) & 255, PAL_LOCK);
    MemorySink sink;
    ASSERT_EQ(WritePngFile(sink, width, height, pal, image, c.colnum, c.trans, "PAVATINTO 3.40",
                           c.interlace, c.always8)
                  .pngCode,
              kPngWriteOk);
    const std::string path = std::string(PAVA_BUILD_DIR) + "/png_interop.png";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before identify opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(sink.bytes.data()),
               static_cast<std::streamsize>(sink.bytes.size()));
    std::string out;
    const int rc = RunTool("/usr/bin/identify -verbose " + path, &out);
    // Removed before the assertion, which would leave the test on failure and the file behind.
    std::remove(path.c_str());
    ASSERT_EQ(rc, 0) << out;
    EXPECT_EQ(NumberAfter(out, "png:IHDR.bit_depth: "), c.depth);
    EXPECT_EQ(NumberAfter(out, "png:IHDR.color_type: "), 3);
    EXPECT_EQ(NumberAfter(out, "png:PLTE.number_colors: "), c.colnum);
    EXPECT_EQ(NumberAfter(out, "png:IHDR.interlace_method: "), c.interlace ? 1 : 0);
    EXPECT_NE(out.find("png:pHYs: x_res=1, y_res=1, units=0"), std::string::npos);
    EXPECT_NE(out.find("Comment: PAVATINTO 3.40"), std::string::npos);
    EXPECT_NE(out.find("png:tIME: "), std::string::npos);
    // Index 0 is a valid transparent colour, hence >= 0 and not > 0.
    EXPECT_EQ(out.find("png:tRNS: chunk was found") != std::string::npos, c.trans >= 0);
  }
}

}  // namespace
}  // namespace pava
