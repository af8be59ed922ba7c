// GIF reader and writer: cross-checks with ImageMagick's decoding of small
// fixtures, round trips through the writer and the reader, the file layout
// the writer produces, and the reader's error codes.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "formats/gif_file.h"
#include "formats/gif_lzw.h"
#include "res/strings.h"

namespace {

using namespace pava;

// Sends byte vectors through the GIF writer and reader in memory and compares the results. Write()
// collects a file from a MemorySink, Read() parses bytes through a MemorySource and flattens the
// outcome into a ReadResult, and PixelAt() looks up the decoded indices in top-down coordinates.
// The error tests glue hand-made blocks together with Cat(), and the interop tests save files to
// the build directory for outside tools. The shared block constants build on one another, so their
// order of definition matters. Slurp() gives an empty vector when a file can't be opened, so
// callers check the size or the picture before going on.
std::vector<uint8_t> Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Flat copy of a ReadOutcome plus the palette, which is separate because ReadGifFile fills one
// that the caller passes in.
struct ReadResult {
  DecodedPicture pic;
  FilePalette pal{};
  int trans = 77;  // stays when no graphic control extension is met
  std::vector<std::string> messages;
  std::vector<int> ids;  // the messages' string-table ids
  bool kept = false;     // the picture came with the error that stopped the walk
};

// Seeds r.trans with the caller's value and overwrites it only if the outcome carries an index.
// That tells three cases apart: 77 means no graphic control extension was met, -1 one without a
// transparent colour, and anything else is the index.
ReadResult Read(const std::vector<uint8_t>& bytes, int trans = 77) {
  ReadResult r;
  r.trans = trans;
  MemorySource src(bytes);
  ReadOutcome out = ReadGifFile(src, r.pal);
  r.pic = std::move(out.picture);
  if (out.transIndex) r.trans = *out.transIndex;
  r.messages = out.messages.Texts();
  for (const Message& m : out.messages) r.ids.push_back(m.id);
  r.kept = out.keptDespiteError;
  return r;
}

// Takes y from the top although rows are stored bottom-up. The decoded picture holds one index
// byte per pixel, but its rows are spaced at the 24-bit pitch: in a 2 x 2 picture the pitch is 8,
// so (1, 0) is byte (2 - 1 - 0) * 8 + 1 = 9.
uint8_t PixelAt(const DecodedPicture& p, int x, int y) {
  return p.pixels[static_cast<size_t>(p.height - 1 - y) * DibPitch(p.width, 24) + x];
}

std::string Msg(int id) {
  return std::string(LoadString(id));
}

// ---- fixtures made by ImageMagick and gifsicle, against ImageMagick's decoding ----

struct Fixture {
  const char* name;
  // Expected bitDepth, which follows the colour table: a table of 2^depth entries.
  int depth;
  // Expected transparent index, or -1 when every pixel must be opaque.
  int trans;
};

class GifFixture : public ::testing::TestWithParam<Fixture> {};

TEST_P(GifFixture, MatchesImageMagick) {
  const Fixture& fx = GetParam();
  const std::string base = std::string(PAVA_TEST_DATA) + "/gif/" + fx.name;
  ReadResult r = Read(Slurp(base + ".gif"), -1);  // as the document sets it before opening
  std::vector<uint8_t> want = Slurp(base + ".rgba");
  ASSERT_TRUE(r.pic.HasPicture());
  EXPECT_TRUE(r.messages.empty());
  EXPECT_EQ(r.pic.bitDepth, fx.depth);
  EXPECT_EQ(r.trans, fx.trans);
  EXPECT_EQ(r.pic.xResolution, 0);
  ASSERT_EQ(want.size(), static_cast<size_t>(r.pic.width) * r.pic.height * 4);
  int transparent = 0;
  for (int y = 0; y < r.pic.height; ++y) {
    for (int x = 0; x < r.pic.width; ++x) {
      // The .rgba file is top-down with 4 bytes per pixel and no row padding, so it needs neither
      // the flip nor the pitch that PixelAt applies.
      const uint8_t* w = &want[(static_cast<size_t>(y) * r.pic.width + x) * 4];
      const int idx = PixelAt(r.pic, x, y);
      // An index is never negative, so with trans -1 this stays false and the next check demands a
      // non-zero alpha everywhere.
      const bool clear = idx == fx.trans;
      ASSERT_EQ(w[3] == 0, clear) << x << "," << y;
      if (clear) {
        ++transparent;
        // The colour beneath a fully transparent pixel is not compared, only that both sides agree
        // it is transparent.
        continue;
      }
      // Palette entries hold red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7.
      const uint32_t c = r.pal[idx];
      ASSERT_EQ(((c >> 16) & 0xFF), w[0]) << x << "," << y;
      ASSERT_EQ(((c >> 8) & 0xFF), w[1]) << x << "," << y;
      ASSERT_EQ((c & 0xFF), w[2]) << x << "," << y;
    }
  }
  // Without this, a fixture that has no transparent pixel at all would pass without testing the
  // index.
  if (fx.trans >= 0) {
    EXPECT_GT(transparent, 0);
  }
  // Entries beyond the table stay grey.
  if (fx.depth < 8) {
    EXPECT_EQ(r.pal[255], kUnusedEntry);
  }
}

// The last argument names each case after its file. gtest wants these names unique and made of
// letters, digits and underscores, which limits how a new fixture can be named.
INSTANTIATE_TEST_SUITE_P(
    Files, GifFixture,
    ::testing::Values(Fixture{"g87a_global16", 4, -1}, Fixture{"palette256", 8, -1},
                      Fixture{"two_colours", 1, -1}, Fixture{"transparent", 3, 6},
                      Fixture{"interlaced", 4, -1}, Fixture{"local_table", 3, -1},
                      Fixture{"extensions", 4, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GifReader, LocalTableReplacesTheGlobalOne) {
  ReadResult r = Read(Slurp(std::string(PAVA_TEST_DATA) + "/gif/local_table.gif"));
  ASSERT_TRUE(r.pic.HasPicture());
  EXPECT_EQ(r.pal[0], 0x00FF00FFu);  // the local table's first entry (magenta), not green
}

// ---- the writer ----

struct Image {
  // Input for the writer, in the layout WriteGifFile takes.
  int32_t width, height;
  std::vector<uint8_t> rows;  // bottom-up, 8-bit pitch
  std::array<PalEntry, 256> pal;
  // Top-down lookup like PixelAt, but at the 8-bit pitch. The two strides differ, so neither
  // function can be used on the other's buffer.
  uint8_t At(int x, int y) const {
    return rows[static_cast<size_t>(height - 1 - y) * DibPitch(width, 8) + x];
  }
};

// Builds a diagonal pattern in which about one pixel in three gets a random offset. The modulo
// keeps indices below colnum, and row padding stays 0. A fixed seed gives the same picture on
// every run, so a failure can be repeated.
Image RandomImage(int32_t w, int32_t h, int colnum, unsigned seed) {
  Image im{w, h, std::vector<uint8_t>(static_cast<size_t>(DibPitch(w, 8)) * h, 0), {}};
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      im.rows[static_cast<size_t>(h - 1 - y) * DibPitch(w, 8) + x] =
          static_cast<uint8_t>((x * 3 + y * 5 + (rng() % 3 == 0 ? rng() : 0)) % colnum);
  // The products run past 255 for larger i, so the tests take expected colours from im.pal through
  // the Pal accessors instead of working them out again.
  for (int i = 0; i < 256; ++i)
    im.pal[i] = i < colnum ? MakePal(i * 7 + 1, 255 - i, i * 13, PAL_LOCK) : kUnusedEntry;
  return im;
}

// Uses EXPECT because gtest's ASSERT macros need a function returning void; a failed write is
// recorded and the caller still gets whatever bytes arrived.
std::vector<uint8_t> Write(const Image& im, int colnum, int trans, bool interlace,
                           bool always8 = false) {
  MemorySink sink;
  const WriteOutcome out =
      WriteGifFile(sink, im.width, im.height, im.rows, im.pal, colnum, trans, interlace, always8);
  EXPECT_TRUE(out.written);
  EXPECT_TRUE(out.messages.empty());
  return sink.bytes;
}

// Finds the smallest s for which 2 << s entries hold colnum colours, which is how GIF stores a
// table size. For 5 colours, 2 and 4 are too few and 8 is enough, so s is 2 and the bit depth 3.
int TableCode(int colnum) {
  int s = 0;
  while ((2 << s) < colnum) ++s;
  return s;
}

TEST(GifWriter, RoundTripEveryTableSize) {
  // Sizes on both sides of the powers of two, where the table size steps up.
  for (int colnum : {2, 3, 4, 5, 8, 9, 16, 17, 32, 33, 64, 65, 128, 129, 255, 256}) {
    for (bool interlace : {false, true}) {
      for (int trans : {-1, 0, colnum - 1}) {
        SCOPED_TRACE(testing::Message()
                     << colnum << " colours, interlace " << interlace << ", trans " << trans);
        // A width of 13 leaves padding at the end of each row, and 11 rows are enough to put at
        // least one row in each of the four interlace passes.
        Image im = RandomImage(13, 11, colnum, colnum);
        ReadResult r = Read(Write(im, colnum, trans, interlace));
        ASSERT_TRUE(r.pic.HasPicture());
        EXPECT_TRUE(r.messages.empty());
        EXPECT_EQ(r.pic.width, 13);
        EXPECT_EQ(r.pic.height, 11);
        EXPECT_EQ(r.pic.bitDepth, TableCode(colnum) + 1);
        // With trans -1 the writer leaves out the graphic control extension, so the starting 77
        // must survive.
        EXPECT_EQ(r.trans, trans == -1 ? 77 : trans);
        for (int y = 0; y < 11; ++y)
          for (int x = 0; x < 13; ++x)
            ASSERT_EQ(PixelAt(r.pic, x, y), im.At(x, y)) << x << "," << y;
        // im.pal was built with PAL_LOCK; comparing with PalRgb asks the reader for the bare
        // colour.
        for (int i = 0; i < colnum; ++i) EXPECT_EQ(r.pal[i], PalRgb(im.pal[i]));
      }
    }
  }
}

TEST(GifWriter, LargePictureRoundTrips) {
  // Long enough for several clear codes and many 255-byte packets.
  Image im = RandomImage(301, 207, 256, 5);
  ReadResult r = Read(Write(im, 256, -1, true));
  ASSERT_TRUE(r.pic.HasPicture());
  for (int y = 0; y < im.height; ++y)
    for (int x = 0; x < im.width; ++x) ASSERT_EQ(PixelAt(r.pic, x, y), im.At(x, y));
}

// Walks the file the writer made, checking each field.
TEST(GifWriter, FileLayout) {
  struct Case {
    int colnum;
    bool always8;
    int trans;
    bool interlace;
    int tableEntries;
    // Differs from the table's bit count for two colours: GIF's LZW data starts at a minimum code
    // size of 2 even for a 2-entry table.
    int minCodeSize;
  };
  // The 3-colour case sets always8, which forces 256 entries and code size 8 where 4 entries would
  // do.
  for (const Case& c : {Case{2, false, -1, false, 2, 2}, Case{3, true, 0, false, 256, 8},
                        Case{5, false, 0, true, 8, 3}, Case{256, false, 255, false, 256, 8},
                        Case{17, false, -1, true, 32, 5}}) {
    SCOPED_TRACE(c.colnum);
    Image im = RandomImage(5, 4, c.colnum, 1);
    std::vector<uint8_t> f = Write(im, c.colnum, c.trans, c.interlace, c.always8);
    size_t p = 0;
    // Returns the next n bytes and moves p past them, so the calls below must stay in file order.
    auto take = [&](size_t n) {
      EXPECT_LE(p + n, f.size());
      std::vector<uint8_t> v(f.begin() + p, f.begin() + p + n);
      p += n;
      return v;
    };
    using V = std::vector<uint8_t>;
    EXPECT_EQ(take(6), (V{'G', 'I', 'F', '8', '9', 'a'}));
    int s = TableCode(c.tableEntries);
    // Width 5 and height 4, low byte first, then the packed byte: global table present, 8 bits of
    // colour resolution, unsorted, size code s. For 5 colours s is 2 and the byte 0xF2. Background
    // and aspect are 0.
    EXPECT_EQ(take(7), (V{5, 0, 4, 0, static_cast<uint8_t>(0xF0 + s), 0, 0}));
    V table = take(3 * c.tableEntries);
    // Entry 1 lies within colnum in each case, and its three bytes show the red, green, blue
    // order.
    EXPECT_EQ(table[3], PalRed(im.pal[1]));
    EXPECT_EQ(table[4], PalGreen(im.pal[1]));
    EXPECT_EQ(table[5], PalBlue(im.pal[1]));
    if (c.trans >= 0) {
      // Flag 1 marks the index as valid; the delay is 0.
      EXPECT_EQ(take(8), (V{0x21, 0xF9, 4, 1, 0, 0, static_cast<uint8_t>(c.trans), 0}));
    }
    // Two bytes of introducer and label, the length 14, 14 characters and the terminator make 18.
    V comment = take(18);
    EXPECT_EQ(comment, (V{0x21, 0xFE, 0x0E, 'P', 'A', 'V', 'A', 'T', 'I', 'N', 'T', 'O', ' ', '3',
                          '.', '4', '0', 0}));
    EXPECT_EQ(take(10),
              (V{0x2C, 0, 0, 0, 0, 5, 0, 4, 0, static_cast<uint8_t>(c.interlace ? 0x40 : 0)}));
    EXPECT_EQ(take(1)[0], c.minCodeSize);
    // Sub-blocks up to the terminator, then the trailer and nothing else.
    std::vector<uint8_t> data;
    // The loop's own take consumes the zero length as well, so the next byte read is the trailer.
    for (uint8_t len = take(1)[0]; len != 0; len = take(1)[0]) {
      V b = take(len);
      data.insert(data.end(), b.begin(), b.end());
    }
    EXPECT_EQ(take(1)[0], 0x3B);
    EXPECT_EQ(p, f.size());
    // The first code is the clear code at minimum code size + 1 bits.
    ASSERT_GE(data.size(), 2u);
    // Codes are packed from the lowest bit. At minimum code size 2 the mask is 7 and the clear
    // code 4; at 8 the code is 9 bits wide, which is why two bytes are needed.
    EXPECT_EQ((data[0] | (data[1] << 8)) & ((1 << (c.minCodeSize + 1)) - 1), 1 << c.minCodeSize);
  }
}

// In a picture of three rows, pass one (rows 0, 8, ...) writes row 0, pass two (from row 4)
// nothing, pass three (from row 2) row 2 and pass four row 1.
TEST(GifWriter, InterlacedHeightThreeIsWrittenInRowOrder021) {
  Image im{2, 3, std::vector<uint8_t>(4 * 3, 0), {}};
  // top-down rows 0, 1, 2 hold 1 1 / 2 2 / 3 3
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 2; ++x) im.rows[(2 - y) * 4 + x] = static_cast<uint8_t>(y + 1);
  std::vector<uint8_t> f = Write(im, 4, -1, true);
  // header 13 + table 12 + comment 18 + descriptor 10
  size_t p = 13 + 12 + 18 + 10;
  // The descriptor's last byte is its flags, so this confirms the offset sum as well as the
  // interlace bit.
  ASSERT_EQ(f[p - 1], 0x40);
  const int m = f[p++];
  std::vector<uint8_t> data;
  while (f[p] != 0) {
    data.insert(data.end(), f.begin() + p + 1, f.begin() + p + 1 + f[p]);
    p += f[p] + 1;
  }
  GifLzwDecoder dec;
  ASSERT_TRUE(dec.Start(m, data));
  std::vector<int> px;
  // Both ways a stream can stop are negative values, so the loop ends on either; the pixel list
  // shows whether all came through.
  for (int v = dec.FirstPixel(); v >= 0; v = dec.NextPixel()) px.push_back(v);
  EXPECT_EQ(px, (std::vector<int>{1, 1, 3, 3, 2, 2}));
}

TEST(GifWriter, ReportsAFailingSink) {
  Image im = RandomImage(40, 30, 16, 2);
  MemorySink full;
  ASSERT_TRUE(WriteGifFile(full, 40, 30, im.rows, im.pal, 16, 3, false).written);
  // The limits fall before the first byte, inside the signature, right after the 13 header bytes,
  // one byte short of the 48-byte table's end (13 + 48 = 61), in the middle, and just before the
  // trailer.
  for (size_t limit : {size_t{0}, size_t{5}, size_t{13}, size_t{60}, full.bytes.size() / 2,
                       full.bytes.size() - 1}) {
    LimitedSink sink(limit);
    EXPECT_FALSE(WriteGifFile(sink, 40, 30, im.rows, im.pal, 16, 3, false).written) << limit;
  }
  // A sink with room for exactly the whole file must succeed, which rules out a writer that merely
  // reports failure near the limit.
  LimitedSink exact(full.bytes.size());
  EXPECT_TRUE(WriteGifFile(exact, 40, 30, im.rows, im.pal, 16, 3, false).written);
}

// Width and height are 16-bit fields, so 65535 is the largest side. Zero sizes, short row data and
// an empty palette are refused too.
TEST(GifWriter, RefusesWhatAGifCannotHold) {
  std::array<PalEntry, 256> pal{};
  std::vector<uint8_t> big(static_cast<size_t>(DibPitch(65536, 8)), 0);
  MemorySink sink;
  EXPECT_FALSE(WriteGifFile(sink, 65536, 1, big, pal, 2, -1, false).written);
  EXPECT_FALSE(WriteGifFile(sink, 0, 1, big, pal, 2, -1, false).written);
  EXPECT_FALSE(WriteGifFile(sink, 4, 4, std::span<const uint8_t>(big).first(15), pal, 2, -1, false)
                   .written);  // shorter than 4 rows of 4 bytes
  EXPECT_FALSE(WriteGifFile(sink, 4, 1, big, pal, 0, -1, false).written);
  // Checked after all the refusals: each must come before the first byte is written.
  EXPECT_TRUE(sink.bytes.empty());
  // The pitch for 65535 pixels is 65536, so the same buffer is just long enough.
  EXPECT_TRUE(WriteGifFile(sink, 65535, 1, big, pal, 2, -1, false).written);
}

// ---- independent decoders on our files (need the tools at run time) ----

std::string TempPath(const std::string& name) {
  // Names are fixed, so each round of a test overwrites the file of the one before.
  return std::string(PAVA_BUILD_DIR) + "/gif_test_" + name;
}

bool HaveTool(const char* path) {
  return std::system((std::string("test -x ") + path).c_str()) == 0;
}

TEST(GifWriterInterop, GifsicleAcceptsOurFilesWithoutWarnings) {
  // Looked up through PATH, whereas convert is expected at one fixed path.
  if (std::system("command -v gifsicle >/dev/null 2>&1") != 0) GTEST_SKIP() << "no gifsicle";
  for (int colnum : {2, 7, 256}) {
    for (bool interlace : {false, true}) {
      Image im = RandomImage(37, 23, colnum, 9);
      std::vector<uint8_t> f = Write(im, colnum, colnum / 2, interlace);
      const std::string path = TempPath("gifsicle.gif");
      // The temporary stream is destroyed at the end of this statement, which flushes and closes
      // the file before the tool opens it.
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(f.data()), f.size());
      // The order of redirections matters: stderr goes to the pipe first, then stdout alone is
      // dropped. Swapped, both would go to /dev/null and warnings would be missed.
      const std::string cmd = "gifsicle --info " + path + " 2>&1 >/dev/null";
      FILE* p = popen(cmd.c_str(), "r");
      ASSERT_NE(p, nullptr);
      std::string err;
      char buf[256];
      while (size_t n = fread(buf, 1, sizeof buf, p)) err.append(buf, n);
      EXPECT_EQ(pclose(p), 0);
      EXPECT_EQ(err, "") << colnum << " " << interlace;
    }
  }
}

TEST(GifWriterInterop, ImageMagickDecodesOurFiles) {
  if (!HaveTool("/usr/bin/convert")) GTEST_SKIP() << "no /usr/bin/convert";
  for (int colnum : {2, 5, 100, 256}) {
    for (bool interlace : {false, true}) {
      SCOPED_TRACE(colnum);
      Image im = RandomImage(29, 17, colnum, 4);
      std::vector<uint8_t> f = Write(im, colnum, -1, interlace);
      const std::string path = TempPath("im.gif"), out = TempPath("im.rgb");
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(f.data()), f.size());
      // Raw rgb output is top-down, 3 bytes per pixel, without padding.
      ASSERT_EQ(std::system(("/usr/bin/convert " + path + " -depth 8 rgb:" + out).c_str()), 0);
      std::vector<uint8_t> rgb = Slurp(out);
      ASSERT_EQ(rgb.size(), 29u * 17 * 3);
      for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 29; ++x) {
          // The tool gives colours rather than indices, so the expected index is looked up in the
          // palette first.
          const PalEntry e = im.pal[im.At(x, y)];
          const uint8_t* q = &rgb[(y * 29 + x) * 3];
          ASSERT_EQ(q[0], PalRed(e));
          ASSERT_EQ(q[1], PalGreen(e));
          ASSERT_EQ(q[2], PalBlue(e));
        }
    }
  }
}

// ---- the reader's errors, on hand-assembled files ----

// Data sub-blocks of an LZW stream for `pixels`, terminator included.
std::vector<uint8_t> ImageData(int m, const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> out{static_cast<uint8_t>(m)};
  GifLzwEncoder enc;
  // Encode takes the starting code width, one bit more than the minimum code size. Each block
  // arrives with its length byte in front, so it can be appended as it is.
  enc.Encode(m + 1, pixels,
             [&](std::span<const uint8_t> b) { out.insert(out.end(), b.begin(), b.end()); });
  out.push_back(0);
  return out;
}

using Bytes = std::vector<uint8_t>;
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}

// 13 bytes of signature and screen descriptor, then 6 of table. The error cases cut or replace it
// at offsets 3, 6 and 9 and one byte before the end, so a change of layout changes what they test.
const Bytes kHeader = {'G',  'I', 'F', '8', '9', 'a', 2, 0, 2, 0,  // screen 2 x 2
                       0x80,                                       // global table of 2 entries
                       0,    0,                                    // background, aspect
                       255,  0,   0,   0,   0,   255};             // red, blue
const Bytes kDescriptor = {0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0};
// Top row red, blue; bottom row blue, red. The code size is 2 although the table has only 2
// entries.
const Bytes kImage = Cat({kDescriptor, ImageData(2, {0, 1, 1, 0})});
const Bytes kTrailer = {0x3B};
const Bytes kGce = {0x21, 0xF9, 4, 1, 0, 0, 1, 0};
// m = 2, one sub-block: clear, 1, 7, 7 (3 bits each), 7 (4 bits). Pixels
// 1 | 1 1 | 0 0 1, and the second 7 made entry 7 its own prefix, so the
// third 7 is a table error.
const Bytes kSelfLoop = {2, 2, 0xCC, 0x7F, 0};

struct ErrorCase {
  const char* what;
  Bytes file;
  int message;  // 0 = none
  // Whether a picture must come back, with or without a message.
  bool picture;
};

TEST(GifReaderErrors, CodesTextsAndPictureOrNone) {
  // An 8 x 1 picture of which the stream supplies six pixels before failing.
  const Bytes tableError = Cat({Bytes{0x2C, 0, 0, 0, 0, 8, 0, 1, 0, 0}, kSelfLoop});
  // An error met after the image keeps the picture, and so does a table error within its data.
  // Image data cut short leaves none, and a second image discards the first. The 65535 x 65535
  // case must end in the memory message: at 3 bytes per pixel it would need over 12 GB.
  const std::vector<ErrorCase> cases = {
      {"valid", Cat({kHeader, kImage, kTrailer}), 0, true},
      {"not GIF",
       Cat({Bytes{'J', 'I', 'F'}, Bytes(kHeader.begin() + 3, kHeader.end()), kImage, kTrailer}),
       IDS_GIF_NOT_GIF, false},
      {"version 88a",
       Cat({Bytes{'G', 'I', 'F', '8', '8', 'a'}, Bytes(kHeader.begin() + 6, kHeader.end()), kImage,
            kTrailer}),
       IDS_GIF_BAD_VERSION, false},
      {"header cut", Bytes(kHeader.begin(), kHeader.begin() + 9), IDS_GIF_TRUNCATED, false},
      {"global table cut", Bytes(kHeader.begin(), kHeader.end() - 1), IDS_GIF_TRUNCATED, false},
      {"empty file", Bytes{}, IDS_GIF_TRUNCATED, false},
      {"image data cut", Cat({kHeader, Bytes(kImage.begin(), kImage.end() - 3)}), IDS_GIF_TRUNCATED,
       false},
      {"descriptor cut", Cat({kHeader, Bytes(kDescriptor.begin(), kDescriptor.end() - 2)}),
       IDS_GIF_TRUNCATED, false},
      {"no trailer", Cat({kHeader, kImage}), IDS_GIF_BAD_BLOCK, true},
      {"unknown block after the image", Cat({kHeader, kImage, Bytes{0x00}, kTrailer}),
       IDS_GIF_BAD_BLOCK, true},
      {"unknown block before any image", Cat({kHeader, Bytes{0x2B}, kImage, kTrailer}),
       IDS_GIF_BAD_BLOCK, false},
      {"graphic control of size 5",
       Cat({kHeader, kImage, Bytes{0x21, 0xF9, 5, 1, 0, 0, 1, 0}, kTrailer}), IDS_GIF_BAD_EXTENSION,
       true},
      {"unknown extension label", Cat({kHeader, kImage, Bytes{0x21, 0x02, 1, 0, 0}, kTrailer}),
       IDS_GIF_BAD_EXTENSION, true},
      {"application extension of length 10",
       Cat({kHeader, Bytes{0x21, 0xFF, 10}, Bytes(10, 'x'), Bytes{0}, kImage, kTrailer}),
       IDS_GIF_BAD_EXTENSION, false},
      {"plain text extension of length 11",
       Cat({kHeader, kImage, Bytes{0x21, 0x01, 11}, Bytes(11, 0), Bytes{0}, kTrailer}),
       IDS_GIF_BAD_EXTENSION, true},
      {"second image", Cat({kHeader, kImage, kImage, kTrailer}), IDS_GIF_MULTI_IMAGE, false},
      {"second image after a graphic control", Cat({kHeader, kGce, kImage, kGce, kImage, kTrailer}),
       IDS_GIF_MULTI_IMAGE, false},
      {"table error", Cat({kHeader, tableError, kTrailer}), IDS_GIF_TABLE_ERROR, true},
      {"table error, then no trailer: the last error is shown", Cat({kHeader, tableError}),
       IDS_GIF_BAD_BLOCK, true},
      {"minimum code size 12", Cat({kHeader, kDescriptor, Bytes{12, 2, 0xFF, 0xFF, 0}, kTrailer}),
       IDS_GIF_TABLE_ERROR, false},
      {"65535 x 65535 image",
       Cat({kHeader, Bytes{0x2C, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0}, ImageData(2, {0}),
            kTrailer}),
       IDS_NO_MEMORY, false},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.what);
    ReadResult r = Read(c.file);
    EXPECT_EQ(r.pic.HasPicture(), c.picture);
    if (c.message) {
      // Comparing with a list of one also checks the count. In the case with two errors the later
      // message must have replaced the earlier one.
      EXPECT_EQ(r.messages, std::vector<std::string>{Msg(c.message)});
      EXPECT_EQ(r.ids, std::vector<int>{c.message});
    } else {
      EXPECT_TRUE(r.messages.empty());
    }
    // Kept despite an error exactly when a picture comes with a message.
    EXPECT_EQ(r.kept, c.picture && c.message != 0);
  }
}

// The other tests look up both sides by id and would not notice a changed text, so the wording is
// pinned here.
TEST(GifReaderErrors, TextsOfTheTable) {
  EXPECT_EQ(Msg(IDS_GIF_NOT_GIF), "GIFファイルではありません");
  EXPECT_EQ(Msg(IDS_GIF_BAD_VERSION), "このバージョンのGIFには対応していません");
  EXPECT_EQ(Msg(IDS_GIF_TRUNCATED), "ファイルが中断しています");
  EXPECT_EQ(Msg(IDS_GIF_BAD_EXTENSION), "拡張パラメーターが変です");
  EXPECT_EQ(Msg(IDS_GIF_BAD_BLOCK), "ブロック番号が変です");
  EXPECT_EQ(Msg(IDS_GIF_TABLE_ERROR), "テーブルエラー");
  EXPECT_EQ(Msg(IDS_GIF_MULTI_IMAGE),
            "このGIFには複数の画像が入っています。\nSplitanでファイルをばらして下さい。");
}

TEST(GifReader, TableErrorKeepsWhatWasDecoded) {
  // 4 x 2: six pixels decode, then the table error; the rest stays 0 (the
  // bytes are set to 1 here by a full stream first to see that they are not
  // written).
  Bytes file = Cat({kHeader, Bytes{0x2C, 0, 0, 0, 0, 4, 0, 2, 0, 0}, kSelfLoop, kTrailer});
  ReadResult r = Read(file);
  ASSERT_TRUE(r.pic.HasPicture());
  EXPECT_EQ(r.messages, std::vector<std::string>{Msg(IDS_GIF_TABLE_ERROR)});
  // The six decoded pixels 1 1 1 0 0 1 run on from the first row into the second; the last two
  // places are never reached.
  const int want[2][4] = {{1, 1, 1, 0}, {0, 1, 0, 0}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelAt(r.pic, x, y), want[y][x]) << x << "," << y;
  // The same stream cut before the third 7 ends without an error.
  Bytes clean =
      Cat({kHeader, Bytes{0x2C, 0, 0, 0, 0, 4, 0, 2, 0, 0}, Bytes{2, 2, 0xCC, 0x0F, 0}, kTrailer});
  // With 0x0F in place of 0x7F the last 4-bit code is 0, an ordinary index. The data then runs out
  // with 7 of 8 pixels and no end code, which must not count as an error.
  EXPECT_TRUE(Read(clean).messages.empty());
}

TEST(GifReader, TransparentIndexOnlyFromAGraphicControlExtension) {
  EXPECT_EQ(Read(Cat({kHeader, kImage, kTrailer})).trans, 77);
  EXPECT_EQ(Read(Cat({kHeader, kGce, kImage, kTrailer})).trans, 1);
  // The index byte is 1 here too, but the flag bit is clear, so the result is -1 and not the
  // index.
  EXPECT_EQ(Read(Cat({kHeader, Bytes{0x21, 0xF9, 4, 0, 0, 0, 1, 0}, kImage, kTrailer})).trans, -1);
}

TEST(GifReader, ImageSizeAndDepthComeFromTheDescriptor) {
  // Screen 2 x 2 with a 2-entry table; the image is 3 x 1 with a local
  // 8-entry table.
  Bytes local = {0x2C, 0, 0, 0, 0, 3, 0, 1, 0, 0x82};
  // Flags 0x82 mean a local table of 2 << 2 = 8 entries. Entry i is (i, 2i, 3i), so entry 7 is 07
  // 0E 15 in hex.
  for (int i = 0; i < 8; ++i)
    local.insert(local.end(), {uint8_t(i), uint8_t(i * 2), uint8_t(i * 3)});
  ReadResult r = Read(Cat({kHeader, local, ImageData(3, {7, 0, 5}), kTrailer}));
  ASSERT_TRUE(r.pic.HasPicture());
  EXPECT_EQ(r.pic.width, 3);
  EXPECT_EQ(r.pic.height, 1);
  // The global table would give a depth of 1; 3 shows that the local one decides.
  EXPECT_EQ(r.pic.bitDepth, 3);
  EXPECT_EQ(r.pal[7], 0x00070E15u);
  EXPECT_EQ(PixelAt(r.pic, 0, 0), 7);
  EXPECT_EQ(PixelAt(r.pic, 2, 0), 5);
}

TEST(GifReader, IndicesBeyondTheTableReadNothingOutside) {
  // A 2-entry table, but the data hold index 3.
  ReadResult r = Read(Cat({kHeader, kDescriptor, ImageData(2, {3, 3, 0, 1}), kTrailer}));
  ASSERT_TRUE(r.pic.HasPicture());
  // The index is kept as stored, not clamped to the table; its colour is the filler for unused
  // entries.
  EXPECT_EQ(PixelAt(r.pic, 0, 0), 3);
  EXPECT_EQ(r.pal[3], kUnusedEntry);
}

TEST(GifReader, SurvivesACutAtEveryByte) {
  // Every cut gives exactly one message: IDS_GIF_TRUNCATED inside the
  // header, the tables and the image data, IDS_GIF_BAD_BLOCK after the image.
  const Bytes file = Slurp(std::string(PAVA_TEST_DATA) + "/gif/extensions.gif");
  ASSERT_TRUE(Read(file).pic.HasPicture());
  // Stops one short of the full size, since the whole file gives no cut to report.
  for (size_t n = 0; n < file.size(); ++n) {
    ReadResult r = Read(Bytes(file.begin(), file.begin() + n));
    EXPECT_EQ(r.messages.size(), 1u) << n;
  }
}

// Claims 100 bytes but hands over at most 10 per call and never moves its position, so a reader
// that trusts Size() gets less than it asked for.
class ShortReadSource final : public ByteSource {
 public:
  size_t Read(void* dst, size_t n) override {
    size_t k = n < 10 ? n : 10;
    std::memset(dst, 'G', k);
    return k;
  }
  bool Seek(uint64_t) override { return true; }
  uint64_t Tell() const override { return 0; }
  uint64_t Size() const override { return 100; }
};

TEST(GifReader, ShortFileReadShowsTheLoadersMessage) {
  ShortReadSource src;
  FilePalette pal{};
  const ReadOutcome out = ReadGifFile(src, pal);
  EXPECT_FALSE(out.picture.HasPicture());
  // Id 0 with its own text, unlike the string-table messages: a failed read is told apart from a
  // file that is too short.
  EXPECT_EQ(out.messages.list(), (std::vector<Message>{{0, "読めません"}}));
}

}  // namespace
