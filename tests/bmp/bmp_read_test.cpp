// Reading BMP files: ImageMagick-made fixtures of every depth and header
// form compared with ImageMagick's own decoding (tests/data/bmp/*.ppm, made
// by make-fixtures.sh), variants derived from them, and hand-built headers
// for every failure message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "formats/bmp_file.h"
#include "formats/byte_io.h"
#include "res/strings.h"

namespace pava {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Fixture(const std::string& name) {
  Bytes b;
  EXPECT_TRUE(ReadFileBytes(std::string(PAVA_TEST_DATA) + "/bmp/" + name, b)) << name;
  return b;
}

// A binary PPM (P6, maxval 255) as ImageMagick writes it.
struct Ppm {
  int width = 0, height = 0;
  Bytes rgb;  // top row first
};

Ppm LoadPpm(const std::string& name) {
  Bytes b = Fixture(name);
  Ppm p;
  int maxval = 0, used = 0;
  std::string head(b.begin(), b.begin() + std::min<size_t>(b.size(), 64));
  if (std::sscanf(head.c_str(), "P6 %d %d %d%n", &p.width, &p.height, &maxval, &used) != 3 ||
      maxval != 255) {
    ADD_FAILURE() << name << " is not an 8-bit P6 file";
    return p;
  }
  p.rgb.assign(b.begin() + used + 1, b.end());
  EXPECT_EQ(p.rgb.size(), size_t(3) * p.width * p.height) << name;
  return p;
}

uint32_t Get32(const Bytes& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}
void Set32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

struct Result {
  DecodedPicture pic;
  FilePalette palette{};
  std::vector<std::string> messages;
};

Result Read(const Bytes& file) {
  Result r;
  MemorySource src(file);
  r.palette.fill(0x12345678);  // the reader must reset every entry
  ReadOutcome out = ReadBmpFile(src, r.palette);
  r.pic = std::move(out.picture);
  r.messages = out.messages.Texts();
  return r;
}

// The colour of picture pixel (x, y), y from the top, as 0xRRGGBB.
uint32_t ColourAt(const Result& r, int x, int y) {
  const size_t pitch = static_cast<size_t>(DibPitch(r.pic.width, 24));
  const uint8_t* row = r.pic.pixels.data() + (r.pic.height - 1 - y) * pitch;
  if (r.pic.bitDepth <= 8) return r.palette[row[x]] & 0xFFFFFF;
  return (row[3 * x + 2] << 16) | (row[3 * x + 1] << 8) | row[3 * x];
}

void ExpectPaddingZero(const Result& r) {
  const size_t pitch = static_cast<size_t>(DibPitch(r.pic.width, 24));
  const size_t used = r.pic.bitDepth <= 8 ? r.pic.width : 3 * size_t(r.pic.width);
  ASSERT_EQ(r.pic.pixels.size(), pitch * r.pic.height);
  for (int y = 0; y < r.pic.height; ++y)
    for (size_t i = used; i < pitch; ++i)
      EXPECT_EQ(r.pic.pixels[y * pitch + i], 0) << "row " << y << " byte " << i;
}

// ImageMagick scales 5- and 6-bit fields to 8 bits; the reader shifts them
// into the high bits without filling the low ones. Recover the field value
// from ImageMagick's 8 bits and place it as the reader does.
uint8_t ShiftedField(uint8_t scaled, int fieldBits) {
  int maxv = (1 << fieldBits) - 1;
  int v = static_cast<int>(std::lround(scaled * maxv / 255.0));
  return static_cast<uint8_t>(v << (8 - fieldBits));
}

struct FixtureCase {
  const char* bmp;
  int bits;
  int greenBits;  // 16-bit files: 5 or 6; else 0 (exact colours)
};

class BmpFixture : public testing::TestWithParam<FixtureCase> {};

TEST_P(BmpFixture, MatchesImageMagick) {
  const FixtureCase& c = GetParam();
  std::string base(c.bmp);
  base.resize(base.size() - 4);
  Ppm want = LoadPpm(base + ".ppm");
  Result r = Read(Fixture(c.bmp));
  ASSERT_TRUE(r.messages.empty()) << r.messages.front();
  ASSERT_TRUE(r.pic.HasPicture());
  EXPECT_EQ(r.pic.width, want.width);
  EXPECT_EQ(r.pic.height, want.height);
  EXPECT_EQ(r.pic.bitDepth, c.bits);
  ExpectPaddingZero(r);
  for (int y = 0; y < want.height; ++y) {
    for (int x = 0; x < want.width; ++x) {
      const uint8_t* p = &want.rgb[3 * (y * want.width + x)];
      uint32_t expect = (p[0] << 16) | (p[1] << 8) | p[2];
      if (c.greenBits) {
        expect = (ShiftedField(p[0], 5) << 16) | (ShiftedField(p[1], c.greenBits) << 8) |
                 ShiftedField(p[2], 5);
      }
      EXPECT_EQ(ColourAt(r, x, y), expect) << c.bmp << " at " << x << "," << y;
    }
  }
  if (c.bits <= 8) {
    // Entries beyond the file's colour map keep the unset grey.
    for (int i = 1 << c.bits; i < 256; ++i) ASSERT_EQ(r.palette[i], kUnusedEntry) << i;
    for (int i = 0; i < (1 << c.bits); ++i) EXPECT_EQ(r.palette[i] >> 24, 0u) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    AllDepths, BmpFixture,
    testing::Values(FixtureCase{"pal1.bmp", 1, 0},        // 11 pixels wide: a partial byte
                    FixtureCase{"pal4.bmp", 4, 0},        // 7 wide: odd, high nibble last
                    FixtureCase{"pal8.bmp", 8, 0},        // 256-entry map
                    FixtureCase{"rgb24.bmp", 24, 0},      // 40-byte header
                    FixtureCase{"rgb24v4.bmp", 24, 0},    // 108-byte header
                    FixtureCase{"rgb555v4.bmp", 16, 5},   // 108-byte header, 5-5-5 bit fields
                    FixtureCase{"rgb565v5.bmp", 16, 6},   // 124-byte header, 5-6-5 bit fields
                    FixtureCase{"rgba32.bmp", 32, 0},     // no masks, alpha dropped
                    FixtureCase{"rgba32v5.bmp", 32, 0}),  // 124-byte header with masks
    [](const testing::TestParamInfo<FixtureCase>& info) {
      std::string n(info.param.bmp);
      return n.substr(0, n.size() - 4);
    });

TEST(BmpRead, ResolutionComesBackUnchanged) {
  Bytes f = Fixture("rgb24.bmp");
  Set32(f, 38, 2835);
  Set32(f, 42, static_cast<uint32_t>(-5));
  Result r = Read(f);
  ASSERT_TRUE(r.pic.HasPicture());
  EXPECT_EQ(r.pic.xResolution, 2835);
  EXPECT_EQ(r.pic.yResolution, -5);
}

// pal8.bmp with its 256-entry colour map cut to `entries`.
Bytes ShortMap(int entries) {
  Bytes f = Fixture("pal8.bmp");
  const size_t mapStart = 54, pixels = Get32(f, 10);
  Bytes out(f.begin(), f.begin() + mapStart + 4 * entries);
  out.insert(out.end(), f.begin() + pixels, f.end());
  Set32(out, 10, static_cast<uint32_t>(mapStart + 4 * entries));
  Set32(out, 2, static_cast<uint32_t>(out.size()));
  return out;
}

TEST(BmpRead, ShortColourMapLeavesTheRestGrey) {
  Result full = Read(Fixture("pal8.bmp"));
  Result r = Read(ShortMap(16));
  ASSERT_TRUE(r.pic.HasPicture());
  EXPECT_EQ(r.pic.pixels, full.pic.pixels);  // indices are unchanged
  for (int i = 0; i < 16; ++i) EXPECT_EQ(r.palette[i], full.palette[i]) << i;
  for (int i = 16; i < 256; ++i) ASSERT_EQ(r.palette[i], kUnusedEntry) << i;
  // The picture has 21 colours: those with index 16 and above are now grey.
  bool sawGrey = false;
  for (int y = 0; y < r.pic.height; ++y)
    for (int x = 0; x < r.pic.width; ++x) sawGrey |= ColourAt(r, x, y) == (kUnusedEntry & 0xFFFFFF);
  EXPECT_TRUE(sawGrey);
}

TEST(BmpRead, APartialLastColourMapEntryIsIgnored) {
  Bytes f = ShortMap(3);
  // Two more bytes of a fourth entry before the pixels.
  f.insert(f.begin() + 54 + 12, {0x11, 0x22});
  Set32(f, 10, Get32(f, 10) + 2);
  Result r = Read(f);
  ASSERT_TRUE(r.pic.HasPicture());
  EXPECT_EQ(r.palette[2], Read(Fixture("pal8.bmp")).palette[2]);
  EXPECT_EQ(r.palette[3], kUnusedEntry);
}

TEST(BmpRead, ColourMapEntriesHaveAZeroFourthByte) {
  Bytes f = Fixture("pal4.bmp");
  f[54 + 3] = 0x80;  // reserved byte of entry 0
  Result r = Read(f);
  ASSERT_TRUE(r.pic.HasPicture());
  EXPECT_EQ(r.palette[0] >> 24, 0u);
}

// The pixel rows of `f` in file order, `rowSize` bytes each.
Bytes PixelRows(const Bytes& f) {
  return Bytes(f.begin() + Get32(f, 10), f.end());
}

// A 40-byte-header file with the given depth, compression and gap bytes.
Bytes MakeFile(int width, int height, int bits, uint32_t compression, const Bytes& gap,
               const Bytes& rows) {
  Bytes f(54 + gap.size() + rows.size(), 0);
  f[0] = 'B';
  f[1] = 'M';
  Set32(f, 10, static_cast<uint32_t>(54 + gap.size()));
  Set32(f, 14, 40);
  Set32(f, 18, static_cast<uint32_t>(width));
  Set32(f, 22, static_cast<uint32_t>(height));
  f[26] = 1;
  f[28] = static_cast<uint8_t>(bits);
  Set32(f, 30, compression);
  std::copy(gap.begin(), gap.end(), f.begin() + 54);
  std::copy(rows.begin(), rows.end(), f.begin() + 54 + gap.size());
  Set32(f, 2, static_cast<uint32_t>(f.size()));
  return f;
}

TEST(BmpRead, SixteenBitsWithoutCompressionAreFiveFiveFive) {
  Result want = Read(Fixture("rgb555v4.bmp"));
  Result r = Read(MakeFile(7, 3, 16, 0, {}, PixelRows(Fixture("rgb555v4.bmp"))));
  ASSERT_TRUE(r.pic.HasPicture());
  EXPECT_EQ(r.pic.bitDepth, 16);
  EXPECT_EQ(r.pic.pixels, want.pic.pixels);
}

TEST(BmpRead, MasksAfterAFortyByteHeaderComeFromTheGap) {
  Result want = Read(Fixture("rgb565v5.bmp"));
  const Bytes masks = {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0};
  Result r = Read(MakeFile(7, 3, 16, 3, masks, PixelRows(Fixture("rgb565v5.bmp"))));
  ASSERT_TRUE(r.pic.HasPicture());
  EXPECT_EQ(r.pic.pixels, want.pic.pixels);
  // The gap is read as a colour map too: the masks land in entries 0 to 2.
  EXPECT_EQ(r.palette[0], 0x0000F800u);
  EXPECT_EQ(r.palette[3], kUnusedEntry);
}

TEST(BmpRead, BitFieldsOnlyMatterForSixteenAndThirtyTwoBits) {
  Bytes f = Fixture("rgb24.bmp");
  Set32(f, 30, 3);  // compression 3 on a 24-bit file without any masks
  Result r = Read(f);
  ASSERT_TRUE(r.pic.HasPicture());
  EXPECT_EQ(r.pic.pixels, Read(Fixture("rgb24.bmp")).pic.pixels);
}

// The same file stored top-down: rows reversed, height negated.
Bytes TopDown(const Bytes& f) {
  const int width = static_cast<int>(Get32(f, 18)), height = static_cast<int>(Get32(f, 22));
  const int bits = f[28];
  const size_t row = bits == 32 ? 4 * size_t(width) : size_t(DibPitch(width, bits));
  const size_t off = Get32(f, 10);
  Bytes out(f.begin(), f.begin() + off);
  for (int i = height - 1; i >= 0; --i)
    out.insert(out.end(), f.begin() + off + i * row, f.begin() + off + (i + 1) * row);
  Set32(out, 22, static_cast<uint32_t>(-height));
  return out;
}

TEST(BmpRead, TopDownFilesComeBackBottomUp) {
  for (const char* name : {"pal1.bmp", "pal4.bmp", "rgb24.bmp", "rgba32.bmp", "rgb565v5.bmp"}) {
    Result want = Read(Fixture(name));
    Result r = Read(TopDown(Fixture(name)));
    ASSERT_TRUE(r.pic.HasPicture()) << name;
    EXPECT_EQ(r.pic.height, want.pic.height) << name;
    EXPECT_EQ(r.pic.pixels, want.pic.pixels) << name;
  }
}

TEST(BmpRead, HeadersOfOtherLengths) {
  Result want = Read(Fixture("rgb24.bmp"));
  Bytes rows = PixelRows(Fixture("rgb24.bmp"));
  for (uint32_t size : {16u, 24u, 64u, 140u}) {
    // Header fields as in the 40-byte header, cut or zero-extended to `size`.
    Bytes f = MakeFile(7, 3, 24, 0, {}, {});
    f.resize(14 + std::min<uint32_t>(size, 40));
    f.resize(14 + size, 0);
    Set32(f, 14, size);
    f.insert(f.end(), rows.begin(), rows.end());
    Set32(f, 10, 14 + size);
    Result r = Read(f);
    ASSERT_TRUE(r.pic.HasPicture()) << size << ": " << r.messages.front();
    EXPECT_EQ(r.pic.pixels, want.pic.pixels) << size;
  }
}

TEST(BmpRead, GapLongerThanAFullColourMap) {
  Bytes f = Fixture("pal8.bmp");
  const size_t pixels = Get32(f, 10);
  Bytes extra(100, 0xAB);
  f.insert(f.begin() + pixels, extra.begin(), extra.end());
  Set32(f, 10, static_cast<uint32_t>(pixels + extra.size()));
  Result r = Read(f);
  ASSERT_TRUE(r.pic.HasPicture());
  EXPECT_EQ(r.pic.pixels, Read(Fixture("pal8.bmp")).pic.pixels);
  EXPECT_EQ(r.palette, Read(Fixture("pal8.bmp")).palette);
}

struct ErrorCase {
  const char* what;
  Bytes file;
  std::string message;
};

std::vector<ErrorCase> ErrorCases() {
  const std::string noMemory(LoadString(IDS_NO_MEMORY));
  std::vector<ErrorCase> v;
  Bytes good = MakeFile(2, 2, 24, 0, {}, Bytes(16, 0x55));
  auto with = [&](auto edit) {
    Bytes f = good;
    edit(f);
    return f;
  };
  v.push_back({"13 bytes", Bytes(good.begin(), good.begin() + 13), "ファイルヘッダが読めません"});
  v.push_back({"type BA", with([](Bytes& f) { f[1] = 'A'; }), "ＢＭＰではありません"});
  v.push_back({"no header size", Bytes(good.begin(), good.begin() + 16), "情報ヘッダが読めません"});
  v.push_back({"header cut", Bytes(good.begin(), good.begin() + 40), "情報ヘッダが読めません"});
  v.push_back({"header past the end", with([](Bytes& f) { Set32(f, 14, 5000); }),
               "情報ヘッダが読めません"});
  v.push_back({"header size 2^32-1", with([](Bytes& f) { Set32(f, 14, 0xFFFFFFFF); }),
               "情報ヘッダが読めません"});
  v.push_back({"core header", Fixture("core12.bmp"), "この形式には対応していません"});
  v.push_back(
      {"header size 8", with([](Bytes& f) { Set32(f, 14, 8); }), "この形式には対応していません"});
  v.push_back(
      {"header size 0", with([](Bytes& f) { Set32(f, 14, 0); }), "この形式には対応していません"});
  v.push_back({"2 bits", with([](Bytes& f) { f[28] = 2; }), "この形式には対応していません"});
  v.push_back({"0 bits", with([](Bytes& f) { f[28] = 0; }), "この形式には対応していません"});
  Bytes mapped = MakeFile(2, 2, 8, 0, Bytes(64, 1), {});
  v.push_back({"colour map cut", Bytes(mapped.begin(), mapped.begin() + 54 + 63),
               "カラーマップが読めません"});
  // The gap reaches past the end of the file: the colour map is short.
  v.push_back({"pixel offset past the end", with([](Bytes& f) { Set32(f, 10, 0xFFFFFFF0); }),
               "カラーマップが読めません"});
  v.push_back({"RLE8 by ImageMagick", Fixture("rle8.bmp"), "圧縮には対応していません"});
  v.push_back({"RLE4", with([](Bytes& f) { Set32(f, 30, 2); }), "圧縮には対応していません"});
  v.push_back({"JPEG", with([](Bytes& f) { Set32(f, 30, 4); }), "圧縮には対応していません"});
  v.push_back({"PNG", with([](Bytes& f) { Set32(f, 30, 5); }), "圧縮には対応していません"});
  v.push_back(
      {"alpha bit fields", with([](Bytes& f) { Set32(f, 30, 6); }), "圧縮には対応していません"});
  // ImageMagick's BMP3:-format 5-6-5 files declare bit fields without any masks.
  v.push_back({"bit fields without masks", MakeFile(2, 2, 16, 3, {}, Bytes(16, 0)),
               "カラーマップが読めません"});
  v.push_back({"width 0", with([](Bytes& f) { Set32(f, 18, 0); }), noMemory});
  v.push_back(
      {"width -2", with([](Bytes& f) { Set32(f, 18, static_cast<uint32_t>(-2)); }), noMemory});
  v.push_back({"height 0", with([](Bytes& f) { Set32(f, 22, 0); }), noMemory});
  v.push_back({"height INT32_MIN", with([](Bytes& f) { Set32(f, 22, 0x80000000u); }), noMemory});
  v.push_back({"width x height overflows", with([](Bytes& f) {
                 Set32(f, 18, 0x7FFFFFFF);
                 Set32(f, 22, 0x7FFFFFFF);
               }),
               noMemory});
  v.push_back({"32 bits, row overflows 32 bits", with([](Bytes& f) {
                 f[28] = 32;
                 Set32(f, 18, 0x40000000);
                 Set32(f, 22, 1);
               }),
               noMemory});
  // 20000 x 20000 at 24 bits fits our size bound but not in a 70-byte file:
  // refused before 1.2 GB are allocated.
  v.push_back({"far more pixels than the file holds", with([](Bytes& f) {
                 Set32(f, 18, 20000);
                 Set32(f, 22, 20000);
               }),
               "データが読めません"});
  v.push_back({"last row short", Bytes(good.begin(), good.end() - 1), "データが読めません"});
  return v;
}

TEST(BmpRead, EveryFailureShowsItsMessage) {
  for (const ErrorCase& c : ErrorCases()) {
    Result r = Read(c.file);
    EXPECT_FALSE(r.pic.HasPicture()) << c.what;
    ASSERT_EQ(r.messages.size(), 1u) << c.what;
    EXPECT_EQ(r.messages[0], c.message) << c.what;
  }
}

TEST(BmpRead, EveryTruncationFailsCleanly) {
  for (const char* name : {"pal1.bmp", "pal4.bmp", "rgb565v5.bmp", "rgba32.bmp"}) {
    Bytes f = Fixture(name);
    for (size_t n = 0; n < f.size(); ++n) {
      Result r = Read(Bytes(f.begin(), f.begin() + n));
      EXPECT_FALSE(r.pic.HasPicture()) << name << " cut at " << n;
      EXPECT_EQ(r.messages.size(), 1u) << name << " cut at " << n;
    }
  }
}

TEST(BmpRead, ReadsFromAnOpenFileAtItsPosition) {
  const std::string path = std::string(PAVA_TEST_DATA) + "/bmp/rgb24v4.bmp";
  std::FILE* fp = std::fopen(path.c_str(), "rb");
  ASSERT_NE(fp, nullptr);
  FileSource src(fp);
  FilePalette pal;
  DecodedPicture pic = ReadBmpFile(src, pal).picture;
  std::fclose(fp);
  ASSERT_TRUE(pic.HasPicture());
  EXPECT_EQ(pic.pixels, Read(Fixture("rgb24v4.bmp")).pic.pixels);

  // A BMP inside a larger block: offsets count from where the source starts.
  Bytes block(5, 0xEE);
  Bytes f = Fixture("pal4.bmp");
  block.insert(block.end(), f.begin(), f.end());
  MemorySource inner(block);
  uint8_t skip[5];
  ASSERT_EQ(inner.Read(skip, 5), 5u);
  DecodedPicture pic2 = ReadBmpFile(inner, pal).picture;
  ASSERT_TRUE(pic2.HasPicture());
  EXPECT_EQ(pic2.pixels, Read(f).pic.pixels);
}

}  // namespace
}  // namespace pava
