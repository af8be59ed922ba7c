// Reading PNG files: ImageMagick-made fixtures of every colour type and bit
// depth compared with ImageMagick's own decoding (tests/data/png/*.rgba, 16
// bits per sample, made by make-fixtures.sh), flattened over white as the
// reader does; hand-assembled files for the failure paths.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "formats/png_file.h"
#include "png_test_util.h"
#include "res/strings.h"

namespace pava {
namespace {

using namespace pngtest;

struct Result {
  DecodedPicture pic;
  FilePalette palette{};
  std::vector<std::string> messages;
  std::string pngMessage;
};

Result Read(const Bytes& file) {
  Result r;
  MemorySource src(file);
  r.palette.fill(0x12345678);
  ReadOutcome out = ReadPngFile(src, r.palette);
  r.pic = std::move(out.picture);
  r.messages = out.messages.Texts();
  r.pngMessage = out.libpngText;
  return r;
}

uint8_t OverWhite(int c, int a) {
  return static_cast<uint8_t>(c * a / 255 + 255 - a);
}

struct FixtureCase {
  const char* png;
  int width, height;
  int depth;     // reported bit depth
  int plteSize;  // palette images: PLTE entries; grey below 8 bits: 2^depth; else 0
};

class PngFixture : public testing::TestWithParam<FixtureCase> {};

TEST_P(PngFixture, MatchesImageMagickFlattenedOverWhite) {
  const FixtureCase& c = GetParam();
  std::string base(c.png);
  base.resize(base.size() - 4);
  const Bytes want = Fixture(base + ".rgba");
  Bytes file = Fixture(c.png);
  ASSERT_FALSE(file.empty());
  ASSERT_EQ(want.size(), size_t(8) * c.width * c.height);

  Result r = Read(file);
  ASSERT_TRUE(r.pic.HasPicture()) << r.pngMessage;
  EXPECT_TRUE(r.messages.empty());
  EXPECT_EQ(r.pngMessage, "");
  EXPECT_EQ(r.pic.width, c.width);
  EXPECT_EQ(r.pic.height, c.height);
  EXPECT_EQ(r.pic.bitDepth, c.depth);
  EXPECT_EQ(r.pic.xResolution, 72);
  EXPECT_EQ(r.pic.yResolution, 72);
  const size_t pitch = static_cast<size_t>(DibPitch(c.width, 24));
  ASSERT_EQ(r.pic.pixels.size(), pitch * c.height);

  const bool indexed = c.depth <= 8;
  for (int y = 0; y < c.height; ++y) {
    const uint8_t* row = r.pic.pixels.data() + (c.height - 1 - y) * pitch;
    for (int x = 0; x < c.width; ++x) {
      // ImageMagick's 16-bit samples; the reader keeps the high byte.
      const uint8_t* p = &want[8 * (y * c.width + x)];
      const int red = p[0], green = p[2], blue = p[4], alpha = p[6];
      uint32_t got, expect;
      if (indexed) {
        ASSERT_LT(row[x], c.plteSize) << x << "," << y;
        got = r.palette[row[x]];
        expect = (red << 16) | (green << 8) | blue;  // transparency is not used
      } else {
        got = (row[3 * x + 2] << 16) | (row[3 * x + 1] << 8) | row[3 * x];
        expect =
            (OverWhite(red, alpha) << 16) | (OverWhite(green, alpha) << 8) | OverWhite(blue, alpha);
      }
      EXPECT_EQ(got, expect) << c.png << " at " << x << "," << y;
    }
    for (size_t i = indexed ? c.width : 3 * size_t(c.width); i < pitch; ++i)
      EXPECT_EQ(row[i], 0) << "padding of row " << y;
  }
  for (int i = c.plteSize; i < 256; ++i) ASSERT_EQ(r.palette[i], kUnusedEntry) << i;
}

INSTANTIATE_TEST_SUITE_P(
    EveryColourType, PngFixture,
    testing::Values(
        FixtureCase{"grey1.png", 11, 3, 1, 2}, FixtureCase{"grey2.png", 7, 3, 2, 4},
        FixtureCase{"grey4.png", 7, 3, 4, 16}, FixtureCase{"grey8.png", 7, 3, 16, 0},
        FixtureCase{"grey16.png", 7, 3, 16, 0}, FixtureCase{"greyalpha8.png", 7, 3, 16, 0},
        FixtureCase{"greyalpha16.png", 7, 3, 16, 0}, FixtureCase{"rgb8.png", 7, 3, 32, 0},
        FixtureCase{"rgb16.png", 7, 3, 32, 0}, FixtureCase{"rgba8.png", 7, 3, 32, 0},
        FixtureCase{"rgba16.png", 7, 3, 32, 0}, FixtureCase{"pal1.png", 11, 3, 1, 2},
        FixtureCase{"pal2.png", 7, 3, 2, 4}, FixtureCase{"pal4.png", 7, 3, 4, 16},
        FixtureCase{"pal8.png", 7, 3, 8, 21}, FixtureCase{"paltrns.png", 7, 3, 8, 21},
        FixtureCase{"adam7rgb.png", 10, 9, 32, 0}, FixtureCase{"adam7pal4.png", 10, 9, 4, 16},
        FixtureCase{"adam7greyalpha.png", 10, 9, 16, 0}),
    [](const testing::TestParamInfo<FixtureCase>& info) {
      std::string n(info.param.png);
      return n.substr(0, n.size() - 4);
    });

TEST(PngRead, GreyRampsEndInWhite) {
  Result r1 = Read(Fixture("grey1.png"));
  EXPECT_EQ(r1.palette[0], 0x000000u);
  EXPECT_EQ(r1.palette[1], 0xFFFFFFu);
  Result r2 = Read(Fixture("grey2.png"));
  EXPECT_EQ(r2.palette[1], 0x555555u);  // 85
  EXPECT_EQ(r2.palette[2], 0xAAAAAAu);  // 170
  EXPECT_EQ(r2.palette[3], 0xFFFFFFu);
  Result r4 = Read(Fixture("grey4.png"));
  EXPECT_EQ(r4.palette[1], 0x111111u);
  EXPECT_EQ(r4.palette[15], 0xFFFFFFu);
}

// A tiny PNG of one row, assembled by hand: `raw` holds the filtered
// scanlines (filter byte first).
Bytes TinyPng(uint32_t w, uint32_t h, int depth, int colorType, const Bytes& raw,
              const Bytes& extraChunks = {}) {
  Bytes f = kSignature;
  Bytes ihdr = Ihdr(w, h, depth, colorType);
  f.insert(f.end(), ihdr.begin(), ihdr.end());
  f.insert(f.end(), extraChunks.begin(), extraChunks.end());
  Bytes idat = MakeChunk("IDAT", Deflate(raw));
  f.insert(f.end(), idat.begin(), idat.end());
  Bytes iend = MakeChunk("IEND", {});
  f.insert(f.end(), iend.begin(), iend.end());
  return f;
}

TEST(PngRead, AlphaIsCompositedOverWhiteWithTruncation) {
  // One RGBA pixel (200, 100, 0, 128): floor(c * 128 / 255) + 127.
  Result r = Read(TinyPng(1, 1, 8, 6, {0, 200, 100, 0, 128}));
  ASSERT_TRUE(r.pic.HasPicture()) << r.pngMessage;
  EXPECT_EQ(r.pic.pixels[0], 127);  // blue
  EXPECT_EQ(r.pic.pixels[1], 177);  // green
  EXPECT_EQ(r.pic.pixels[2], 227);  // red
  // Grey 10 with alpha 3: 10 * 3 / 255 = 0, + 252.
  Result g = Read(TinyPng(1, 1, 8, 4, {0, 10, 3}));
  ASSERT_TRUE(g.pic.HasPicture()) << g.pngMessage;
  EXPECT_EQ(g.pic.pixels, (Bytes{252, 252, 252, 0}));
}

TEST(PngRead, SixteenBitSamplesKeepTheirHighByte) {
  // RGB 16: 0x12FF 0x0080 0xFF7F -> 0x12 0x00 0xFF (rounding would give 0x13 0x01 0xFF).
  Result r = Read(TinyPng(1, 1, 16, 2, {0, 0x12, 0xFF, 0x00, 0x80, 0xFF, 0x7F}));
  ASSERT_TRUE(r.pic.HasPicture()) << r.pngMessage;
  EXPECT_EQ(r.pic.bitDepth, 32);
  EXPECT_EQ(r.pic.pixels, (Bytes{0xFF, 0x00, 0x12, 0}));
}

TEST(PngRead, ColourKeyTransparencyIsNotUsed) {
  // Grey 8 with a tRNS colour key on the only grey value present.
  Result r = Read(TinyPng(2, 1, 8, 0, {0, 40, 40}, MakeChunk("tRNS", {0, 40})));
  ASSERT_TRUE(r.pic.HasPicture()) << r.pngMessage;
  EXPECT_EQ(r.pic.pixels, (Bytes{40, 40, 40, 40, 40, 40, 0, 0}));
}

TEST(PngRead, ShortPaletteAndIndicesBeyondIt) {
  // 2-bit palette image with a 3-entry PLTE and a pixel of index 3.
  const Bytes plte = MakeChunk("PLTE", {255, 0, 0, 0, 255, 0, 0, 0, 255});
  Result r = Read(TinyPng(4, 1, 2, 3, {0, 0x1B}, plte));  // 00 01 10 11
  ASSERT_TRUE(r.pic.HasPicture()) << r.pngMessage;
  EXPECT_EQ(r.pic.bitDepth, 2);
  EXPECT_EQ(Bytes(r.pic.pixels.begin(), r.pic.pixels.begin() + 4), (Bytes{0, 1, 2, 3}));
  EXPECT_EQ(r.palette[0], 0xFF0000u);
  EXPECT_EQ(r.palette[2], 0x0000FFu);
  EXPECT_EQ(r.palette[3], kUnusedEntry);
}

TEST(PngRead, LibpngErrorsGiveNoPictureAndNoMessageBox) {
  struct Case {
    const char* what;
    Bytes file;
  };
  Bytes rgb = Fixture("rgb8.png");
  Bytes badCrc = rgb;
  badCrc[badCrc.size() - 20] ^= 0x01;  // inside IDAT or its CRC
  Bytes bmpLike = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0};
  const Case cases[] = {
      {"empty", {}},
      {"not a PNG", bmpLike},
      {"damaged IDAT", badCrc},
      {"IDAT too short", TinyPng(4, 4, 8, 0, {0, 1, 2, 3, 4})},
      {"zero width", TinyPng(0, 1, 8, 0, {0})},
      {"2-bit RGB", TinyPng(1, 1, 2, 2, {0, 0})},
      {"wider than the user limit", TinyPng(2000000, 1, 1, 0, {0})},
  };
  for (const Case& c : cases) {
    Result r = Read(c.file);
    EXPECT_FALSE(r.pic.HasPicture()) << c.what;
    EXPECT_TRUE(r.messages.empty()) << c.what << ": " << r.messages.front();
    EXPECT_NE(r.pngMessage, "") << c.what;
  }
}

TEST(PngRead, EveryTruncationFailsWithoutAMessageBox) {
  for (const char* name : {"pal4.png", "rgba16.png", "adam7pal4.png"}) {
    Bytes f = Fixture(name);
    for (size_t n = 0; n < f.size(); ++n) {
      Result r = Read(Bytes(f.begin(), f.begin() + n));
      EXPECT_FALSE(r.pic.HasPicture()) << name << " cut at " << n;
      EXPECT_TRUE(r.messages.empty()) << name << " cut at " << n;
    }
  }
}

TEST(PngRead, OversizedPicturesAreRefusedBeforeAllocating) {
  // 100000 x 100000 RGB: beyond any buffer we make -> IDS_NO_MEMORY.
  Result big = Read(TinyPng(100000, 100000, 8, 2, {0, 1, 2, 3}));
  EXPECT_FALSE(big.pic.HasPicture());
  EXPECT_EQ(big.messages, std::vector<std::string>{std::string(LoadString(IDS_NO_MEMORY))});

  // 20000 x 20000 grey fits our bound (1.2 GB at 24 bits), but a file of a
  // few dozen bytes cannot inflate to 400 MB of samples: refused as libpng
  // would refuse it at the end of the data, without a message box.
  Result thin = Read(TinyPng(20000, 20000, 8, 0, {0, 1, 2, 3}));
  EXPECT_FALSE(thin.pic.HasPicture());
  EXPECT_TRUE(thin.messages.empty());
  EXPECT_EQ(thin.pngMessage, "Not enough image data");
}

TEST(PngRead, ReadsFromAnOpenFile) {
  const std::string path = std::string(PAVA_TEST_DATA) + "/png/adam7rgb.png";
  std::FILE* fp = std::fopen(path.c_str(), "rb");
  ASSERT_NE(fp, nullptr);
  FileSource src(fp);
  FilePalette pal;
  ReadOutcome out = ReadPngFile(src, pal);
  std::fclose(fp);
  const DecodedPicture& pic = out.picture;
  ASSERT_TRUE(pic.HasPicture()) << out.libpngText;
  EXPECT_EQ(pic.pixels, Read(Fixture("adam7rgb.png")).pic.pixels);
}

}  // namespace
}  // namespace pava
