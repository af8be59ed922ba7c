// The PNG code's own reader and its piecewise compressor, held to libpng:
// every file the reader takes on must give libpng's pixels, palette and
// depth, every file it hands back must come out as libpng alone reads it;
// the pieces must make one valid stream whose bytes do not depend on the
// number of workers, of about libpng's size, read back to the same indices.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "formats/png_fast.h"
#include "formats/png_file.h"
#include "png_test_util.h"

namespace pava {
namespace {

using namespace pngtest;

struct Result {
  DecodedPicture pic;
  FilePalette palette{};
  std::vector<std::string> messages;
  std::string pngMessage;
};

Result Read(const Bytes& file, bool libpngOnly) {
  Result r;
  MemorySource src(file);
  r.palette.fill(0x12345678);
  PngOptions o;
  o.libpngOnly = libpngOnly;
  ReadOutcome out = ReadPngFile(src, r.palette, 0, o);
  r.pic = std::move(out.picture);
  r.messages = out.messages.Texts();
  r.pngMessage = out.libpngText;
  return r;
}

bool FastTakes(const Bytes& file) {
  MemorySource src(file);
  png_fast::FastImage img;
  return png_fast::ReadPng(src, img) == png_fast::FastRead::kDone;
}

// Both readers give the same outcome: picture, palette, depth and texts.
void ExpectSameAsLibpng(const Bytes& file, const std::string& what) {
  const Result ours = Read(file, false);
  const Result lib = Read(file, true);
  EXPECT_EQ(ours.pic.HasPicture(), lib.pic.HasPicture()) << what;
  EXPECT_EQ(ours.pic.width, lib.pic.width) << what;
  EXPECT_EQ(ours.pic.height, lib.pic.height) << what;
  EXPECT_EQ(ours.pic.bitDepth, lib.pic.bitDepth) << what;
  EXPECT_TRUE(ours.pic.pixels == lib.pic.pixels) << what;
  EXPECT_EQ(ours.palette, lib.palette) << what;
  EXPECT_EQ(ours.messages, lib.messages) << what;
  EXPECT_EQ(ours.pngMessage, lib.pngMessage) << what;
}

// A PNG of random samples whose rows use the filter types in `filters` in
// turn (the filter bytes are set, the data left as random: any byte string
// is a valid filtered row, drawn from `alphabet` when one is given). Extra
// chunks go after IHDR (`before`) or between the image data and IEND
// (`after`).
struct Made {
  Bytes file;
  Bytes raw;  // filtered rows
};

Made MakePng(uint32_t w, uint32_t h, int depth, int colorType, const Bytes& filters, unsigned seed,
             const std::vector<Bytes>& before = {}, const std::vector<Bytes>& after = {},
             int plteEntries = -1, const Bytes* alphabet = nullptr) {
  const int channels = colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1;
  const size_t rowBytes = (size_t{w} * channels * depth + 7) / 8;
  std::mt19937 rng(seed);
  Made m;
  m.raw.resize(h * (rowBytes + 1));
  for (uint32_t y = 0; y < h; ++y) {
    m.raw[y * (rowBytes + 1)] = filters[y % filters.size()];
    for (size_t i = 0; i < rowBytes; ++i)
      m.raw[y * (rowBytes + 1) + 1 + i] =
          alphabet ? (*alphabet)[rng() % alphabet->size()] : static_cast<uint8_t>(rng() & 0xFF);
  }
  m.file = kSignature;
  auto add = [&m](const Bytes& c) { m.file.insert(m.file.end(), c.begin(), c.end()); };
  add(Ihdr(w, h, depth, colorType));
  for (const Bytes& c : before) add(c);
  if (colorType == 3) {
    const int n = plteEntries >= 0 ? plteEntries : 1 << depth;
    Bytes plte;
    for (int i = 0; i < 3 * n; ++i) plte.push_back(static_cast<uint8_t>(rng()));
    if (n > 0) add(MakeChunk("PLTE", plte));
  }
  // The image data in two chunks.
  const Bytes z = Deflate(m.raw);
  add(MakeChunk("IDAT", Bytes(z.begin(), z.begin() + z.size() / 2)));
  add(MakeChunk("IDAT", Bytes(z.begin() + z.size() / 2, z.end())));
  for (const Bytes& c : after) add(c);
  add(MakeChunk("IEND", {}));
  return m;
}

TEST(PngFastRead, EveryFilterColourTypeAndDepthGivesLibpngsPicture) {
  struct Case {
    int depth, colorType;
  };
  const Case cases[] = {{8, 2}, {8, 6}, {8, 4}, {8, 0}, {1, 0}, {2, 0},
                        {4, 0}, {8, 3}, {4, 3}, {2, 3}, {1, 3}};
  // Widths that leave partial bytes and single pixels; every filter type
  // after every other (the first row's "above" is zero).
  const Bytes filters = {4, 0, 1, 2, 3, 4, 4, 3, 3, 2, 2, 1, 1, 0, 4, 1, 3, 0, 2, 4};
  for (const Case& c : cases) {
    for (uint32_t w : {1u, 2u, 3u, 7u, 33u}) {
      const Made m = MakePng(w, 23, c.depth, c.colorType, filters, w * 31 + c.depth);
      const std::string what = "depth " + std::to_string(c.depth) + " type " +
                               std::to_string(c.colorType) + " width " + std::to_string(w);
      EXPECT_TRUE(FastTakes(m.file)) << what;
      ExpectSameAsLibpng(m.file, what);
      EXPECT_TRUE(Read(m.file, false).pic.HasPicture()) << what;
    }
  }
}

TEST(PngFastRead, PaethOnEveryKernelGivesLibpngsPicture) {
  // Bytes from a small set: many ties between the three distances of the
  // rule and many sums past 255, on the SSE4.1 kernel and on the SSE2 one.
  const Bytes alphabet = {0, 1, 2, 127, 128, 129, 253, 254, 255};
  for (const bool sse41 : {true, false}) {
    png_fast::AllowSse41(sse41);
    for (const int colorType : {2, 6}) {
      for (const uint32_t w : {1u, 5u, 64u, 257u}) {
        const Made m = MakePng(w, 40, 8, colorType, {1, 4, 4, 4, 4, 4, 4, 4}, w + colorType, {}, {},
                               -1, &alphabet);
        const std::string what = std::string(sse41 ? "SSE4.1" : "SSE2") + " type " +
                                 std::to_string(colorType) + " width " + std::to_string(w);
        EXPECT_TRUE(FastTakes(m.file)) << what;
        ExpectSameAsLibpng(m.file, what);
      }
    }
  }
  png_fast::AllowSse41(true);
}

TEST(PngFastRead, LargePictureMadeBesideTheUnfilteringGivesLibpngsPicture) {
  // Over 4 MiB of rows and of picture: the buffers are faulted in ahead by a
  // thread of their own and the picture is made on another.
  const Made m = MakePng(1280, 1200, 8, 2, {4, 1, 2, 3, 0}, 99);
  EXPECT_TRUE(FastTakes(m.file));
  ExpectSameAsLibpng(m.file, "1280x1200 RGB");
  // A filter type 5 near the end: found while unfiltering, after the
  // picture's thread has started; libpng reads the file and says why.
  Bytes filters(1200, 4);
  filters[1100] = 5;
  const Made bad = MakePng(1280, 1200, 8, 2, filters, 99);
  EXPECT_FALSE(FastTakes(bad.file));
  ExpectSameAsLibpng(bad.file, "1280x1200 RGB, filter type 5 in row 1100");
  EXPECT_FALSE(Read(bad.file, false).pngMessage.empty());
}

TEST(PngFastRead, FixturesReadAsLibpngReadsThem) {
  for (const char* name :
       {"grey1.png", "grey2.png", "grey4.png", "grey8.png", "grey16.png", "greyalpha8.png",
        "greyalpha16.png", "pal1.png", "pal2.png", "pal4.png", "pal8.png", "paltrns.png",
        "rgb8.png", "rgb16.png", "rgba8.png", "rgba16.png", "adam7rgb.png", "adam7pal4.png"}) {
    const Bytes f = Fixture(name);
    ASSERT_FALSE(f.empty()) << name;
    ExpectSameAsLibpng(f, name);
  }
  // The 8-bit non-interlaced ones are the fast reader's.
  for (const char* name : {"grey8.png", "pal4.png", "pal8.png", "rgb8.png", "rgba8.png"})
    EXPECT_TRUE(FastTakes(Fixture(name))) << name;
  for (const char* name : {"rgb16.png", "adam7rgb.png"}) EXPECT_FALSE(FastTakes(Fixture(name)));
}

// Files the fast reader must hand back, because libpng refuses them, warns
// about them or reads them in a way of its own: both paths then agree.
TEST(PngFastRead, UnusualAndDamagedFilesAreLibpngs) {
  const Bytes filters = {4, 1, 2, 3, 0};
  const Made good = MakePng(9, 6, 8, 2, filters, 7);
  ASSERT_TRUE(FastTakes(good.file));
  auto withIdat = [&](const Bytes& z) {
    Bytes f = kSignature;
    for (const Bytes& c : {Ihdr(9, 6, 8, 2), MakeChunk("IDAT", z), MakeChunk("IEND", {})})
      f.insert(f.end(), c.begin(), c.end());
    return f;
  };
  const Bytes z = Deflate(good.raw);
  Bytes badFilter = good.raw;
  badFilter[0] = 5;
  Bytes longer = good.raw;
  longer.push_back(0);
  // A zlib header declaring a smaller window (CINFO 0: 256 bytes) over an
  // image longer than it: zlib judges the distances, so libpng reads it.
  const Made wide = MakePng(20, 6, 8, 2, filters, 8);
  Bytes smallWindow = Deflate(wide.raw);
  smallWindow[0] = 0x08;
  smallWindow[1] = static_cast<uint8_t>(31 - (0x0800 % 31));
  Bytes wideFile = kSignature;
  for (const Bytes& c : {Ihdr(20, 6, 8, 2), MakeChunk("IDAT", smallWindow), MakeChunk("IEND", {})})
    wideFile.insert(wideFile.end(), c.begin(), c.end());
  Bytes badCrc = good.file;
  badCrc[33 + 8] ^= 1;  // first byte of the first IDAT's data
  Bytes noIend = good.file;
  noIend.resize(noIend.size() - 12);
  Bytes crcAncillary = MakeChunk("tEXt", {'a', 0, 'b'});
  crcAncillary.back() ^= 1;

  struct Case {
    const char* what;
    Bytes file;
  };
  const Case cases[] = {
      {"filter type 5", withIdat(Deflate(badFilter))},
      {"a byte more than the image", withIdat(Deflate(longer))},
      {"a byte less than the image", withIdat(Deflate(Bytes(good.raw.begin(), good.raw.end() - 1)))},
      {"bytes after the zlib stream", [&] {
         Bytes t = z;
         t.push_back(0);
         return withIdat(t);
       }()},
      {"a window smaller than the image", wideFile},
      {"damaged image data", badCrc},
      {"no IEND", noIend},
      {"CRC error in an ancillary chunk", MakePng(9, 6, 8, 2, filters, 7, {crcAncillary}).file},
      {"unknown critical chunk", MakePng(9, 6, 8, 2, filters, 7, {MakeChunk("ABCD", {1})}).file},
      {"chunk name with a digit", MakePng(9, 6, 8, 2, filters, 7, {MakeChunk("ab1d", {1})}).file},
      {"image data after another chunk",
       MakePng(9, 6, 8, 2, filters, 7, {}, {MakeChunk("tEXt", {'a', 0}), MakeChunk("IDAT", {})})
           .file},
      {"PLTE after the image data",
       MakePng(9, 6, 8, 2, filters, 7, {}, {MakeChunk("PLTE", {1, 2, 3})}).file},
      {"PLTE in a grey picture",
       MakePng(9, 6, 8, 0, filters, 7, {MakeChunk("PLTE", {1, 2, 3})}).file},
      {"palette picture without PLTE", MakePng(9, 6, 8, 3, filters, 7, {}, {}, 0).file},
      {"more PLTE entries than 2 bits reach", MakePng(9, 6, 2, 3, filters, 7, {}, {}, 5).file},
      {"16-bit samples", MakePng(9, 6, 16, 2, filters, 7).file},
      {"a text chunk claiming 2 GB", [&] {
         Bytes f(good.file.begin(), good.file.begin() + 33);  // signature and IHDR
         const Bytes z = MakeChunk("zTXt", {'k', 0, 0, 1, 2, 3});
         f.insert(f.end(), z.begin(), z.end());
         f[33] = 0x74;  // its length, far beyond the file
         return f;
       }()},
      {"interlaced", [&] {
         Bytes f = good.file;
         const Bytes fixed = Ihdr(9, 6, 8, 2, 1);
         std::copy(fixed.begin(), fixed.end(), f.begin() + 8);
         return f;
       }()},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(FastTakes(c.file)) << c.what;
    ExpectSameAsLibpng(c.file, c.what);
  }
  // A small window over an image that fits in it is the fast reader's.
  Bytes fits = z;
  fits[0] = 0x08;
  fits[1] = static_cast<uint8_t>(31 - (0x0800 % 31));
  EXPECT_TRUE(FastTakes(withIdat(fits)));
  ExpectSameAsLibpng(withIdat(fits), "a window the image fits in");
  // Ancillary chunks anywhere are skipped: the fast reader keeps the file.
  const Made withText = MakePng(9, 6, 8, 2, filters, 7, {MakeChunk("gAMA", {0, 0, 177, 143})},
                                {MakeChunk("tEXt", {'k', 0, 'v'})});
  EXPECT_TRUE(FastTakes(withText.file));
  ExpectSameAsLibpng(withText.file, "ancillary chunks");
}

TEST(PngFastRead, EveryTruncationAndEveryFlippedBitAgreesWithLibpng) {
  const Made m = MakePng(5, 4, 8, 3, {4, 1, 2, 3}, 3, {MakeChunk("tEXt", {'k', 0, 'v'})}, {}, 200);
  for (size_t n = 0; n < m.file.size(); ++n)
    ExpectSameAsLibpng(Bytes(m.file.begin(), m.file.begin() + n), "cut at " + std::to_string(n));
  for (size_t at = 0; at < m.file.size(); ++at) {
    Bytes f = m.file;
    f[at] ^= static_cast<uint8_t>(1u << (at % 8));
    ExpectSameAsLibpng(f, "bit flipped at " + std::to_string(at));
  }
}

// ---------------------------------------------------------------------------
// Writing

std::array<PalEntry, 256> Palette() {
  std::array<PalEntry, 256> pal;
  for (int i = 0; i < 256; ++i) pal[i] = MakePal(i, (i * 7) & 0xFF, 255 - i, 0);
  return pal;
}

// A reduced picture with smooth areas and noise, like a photograph's.
Bytes Picture(int w, int h, int colnum, unsigned seed) {
  const size_t pitch = static_cast<size_t>(DibPitch(w, 8));
  Bytes img(pitch * h, 0);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img[y * pitch + x] = static_cast<uint8_t>(((x / 9 + y / 5) + (rng() % 3)) % colnum);
  return img;
}

Bytes Write(int w, int h, const Bytes& img, int colnum, bool always8, const PngOptions& o) {
  MemorySink sink;
  const WriteOutcome out =
      WritePngFile(sink, w, h, Palette(), img, colnum, 3, "PAVATINTO 3.40", false, always8, o);
  EXPECT_EQ(out.pngCode, kPngWriteOk) << out.libpngText;
  return sink.bytes;
}

// The file without its tIME chunk, which holds the second of writing.
std::vector<Chunk> Timeless(const Bytes& f) {
  std::vector<Chunk> c = Chunks(f);
  std::erase_if(c, [](const Chunk& k) { return k.type == "tIME"; });
  return c;
}

bool SameChunks(const std::vector<Chunk>& a, const std::vector<Chunk>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].type != b[i].type || a[i].data != b[i].data) return false;
  return true;
}

Bytes ImageData(const std::vector<Chunk>& chunks) {
  Bytes z;
  for (const Chunk& c : chunks)
    if (c.type == "IDAT") z.insert(z.end(), c.data.begin(), c.data.end());
  return z;
}

TEST(PngFastWrite, PiecesMakeTheSameFileWhateverTheWorkersAndReadBackExactly) {
  // 1000 x 700 at 8 bits: several pieces; 4 bits and 2 bits with odd widths.
  struct Case {
    int w, h, colnum;
    bool always8;
  };
  for (const Case& c :
       {Case{1000, 700, 200, false}, Case{999, 1301, 16, false}, Case{4001, 300, 4, false},
        Case{77, 3000, 2, false}, Case{513, 800, 9, true}}) {
    const Bytes img = Picture(c.w, c.h, c.colnum, c.w);
    PngOptions one;
    one.threads = 1;
    const Bytes f1 = Write(c.w, c.h, img, c.colnum, c.always8, one);
    const std::vector<Chunk> reference = Timeless(f1);
    ASSERT_FALSE(reference.empty());
    for (int threads : {2, 3, 8}) {
      PngOptions o;
      o.threads = threads;
      EXPECT_TRUE(SameChunks(Timeless(Write(c.w, c.h, img, c.colnum, c.always8, o)), reference))
          << c.w << "x" << c.h << " on " << threads << " workers";
    }
    // One zlib stream (zlib checks the Adler-32) of the filtered rows.
    const int depth = c.always8        ? 8
                      : c.colnum <= 2  ? 1
                      : c.colnum <= 4  ? 2
                      : c.colnum <= 16 ? 4
                                       : 8;
    const size_t rowBytes = 1 + (static_cast<size_t>(c.w) * depth + 7) / 8;
    const Bytes z = ImageData(reference);
    const Bytes raw = Inflate(z.data(), z.size(), rowBytes * c.h + 1);
    EXPECT_EQ(raw.size(), rowBytes * c.h);
    // The same chunks but for the image data, and the same picture, as
    // libpng's own file.
    PngOptions lib;
    lib.libpngOnly = true;
    const Bytes fl = Write(c.w, c.h, img, c.colnum, c.always8, lib);
    std::vector<Chunk> a = reference, b = Timeless(fl);
    std::erase_if(a, [](const Chunk& k) { return k.type == "IDAT"; });
    std::erase_if(b, [](const Chunk& k) { return k.type == "IDAT"; });
    EXPECT_TRUE(SameChunks(a, b));
    const Bytes zl = ImageData(Timeless(fl));
    EXPECT_EQ(Inflate(zl.data(), zl.size(), rowBytes * c.h + 1), raw);
    // No more than 1% larger than libpng's.
    EXPECT_LE(f1.size() * 100, fl.size() * 101) << c.w << "x" << c.h;
    const Result back = Read(f1, true);
    ASSERT_TRUE(back.pic.HasPicture());
    const size_t pitch8 = static_cast<size_t>(DibPitch(c.w, 8));
    const size_t pitch24 = static_cast<size_t>(DibPitch(c.w, 24));
    bool same = true;
    for (int y = 0; y < c.h && same; ++y)
      same = std::equal(img.begin() + y * pitch8, img.begin() + y * pitch8 + c.w,
                        back.pic.pixels.begin() + y * pitch24);
    EXPECT_TRUE(same) << c.w << "x" << c.h;
  }
}

TEST(PngFastWrite, ASinkThatFailsAnywhereGivesCodeThreeWithWriteError) {
  const int w = 300, h = 1000;  // two pieces
  const Bytes img = Picture(w, h, 256, 5);
  PngOptions o;
  o.threads = 4;
  auto write = [&](ByteSink& sink, std::string& text) {
    const WriteOutcome out =
        WritePngFile(sink, w, h, Palette(), img, 256, -1, "PAVATINTO 3.40", false, false, o);
    EXPECT_EQ(out.written, out.pngCode == kPngWriteOk);
    text = out.libpngText;
    return out.pngCode;
  };
  MemorySink whole;
  std::string note;
  ASSERT_EQ(write(whole, note), kPngWriteOk);
  const size_t total = whole.bytes.size();
  // The first bytes, every chunk boundary and its neighbours, the last
  // bytes, and a few dozen places in between.
  std::vector<size_t> limits;
  for (size_t n = 0; n < 200; n += 13) limits.push_back(n);
  for (size_t at = 8; at + 12 <= total;) {
    for (size_t d : {at - 1, at, at + 1, at + 5, at + 9}) limits.push_back(d);
    at += 12 + Be32(&whole.bytes[at]);
  }
  for (size_t n = 200; n < total; n += total / 11 + 1) limits.push_back(n);
  for (size_t n = total - 8; n < total; ++n) limits.push_back(n);
  std::erase_if(limits, [total](size_t n) { return n >= total; });
  for (size_t limit : limits) {
    LimitedSink sink(limit);
    std::string text;
    EXPECT_EQ(write(sink, text), kPngWriteError) << limit;
    EXPECT_EQ(text, "Write Error") << limit;
  }
  LimitedSink enough(total);
  EXPECT_EQ(write(enough, note), kPngWriteOk);
}

// Files of many pieces at every depth, checked by tools that share no code
// with us: pngcheck finds no fault, ImageMagick decodes the palette colours
// of the picture's indices.
TEST(PngFastWrite, PngcheckAndImageMagickAcceptFilesOfManyPieces) {
  const bool pngcheck = access("/usr/bin/pngcheck", X_OK) == 0;
  const bool convert = access("/usr/bin/convert", X_OK) == 0;
  if (!pngcheck && !convert) GTEST_SKIP() << "neither pngcheck nor ImageMagick is installed";
  const auto pal = Palette();
  for (int colnum : {2, 4, 16, 100}) {
    const int w = 1501, h = colnum <= 4 ? 3000 : 1200;
    const Bytes img = Picture(w, h, colnum, 9);
    const Bytes f = Write(w, h, img, colnum, false, {});
    const std::vector<Chunk> chunks = Chunks(f);
    ASSERT_GT(std::count_if(chunks.begin(), chunks.end(),
                            [](const Chunk& c) { return c.type == "IDAT"; }),
              2)
        << colnum;
    char name[] = "/tmp/pava-png-fast-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, f.data(), f.size()), static_cast<ssize_t>(f.size()));
    close(fd);
    const std::string path = name;
    if (pngcheck) {
      const std::string cmd = "/usr/bin/pngcheck -q " + path + " >/dev/null 2>&1";
      EXPECT_EQ(std::system(cmd.c_str()), 0) << colnum;
    }
    if (convert) {
      const std::string rgbPath = path + ".rgb";
      const std::string cmd =
          "/usr/bin/convert " + path + " -depth 8 rgb:" + rgbPath + " 2>/dev/null";
      EXPECT_EQ(std::system(cmd.c_str()), 0) << colnum;
      Bytes rgb;
      EXPECT_TRUE(ReadFileBytes(rgbPath, rgb));
      std::remove(rgbPath.c_str());
      ASSERT_EQ(rgb.size(), size_t{3} * w * h) << colnum;
      const size_t pitch = static_cast<size_t>(DibPitch(w, 8));
      int wrong = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const PalEntry e = pal[img[(h - 1 - y) * pitch + x]];  // ImageMagick: top-down
          const uint8_t* p = &rgb[3 * (static_cast<size_t>(y) * w + x)];
          wrong += ((p[0] << 16) | (p[1] << 8) | p[2]) != static_cast<int>(PalRgb(e));
        }
      EXPECT_EQ(wrong, 0) << colnum;
    }
    unlink(name);
  }
}

}  // namespace
}  // namespace pava
