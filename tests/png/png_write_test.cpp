// Writing the reduced picture as an indexed PNG: bit depth and chunk set,
// round trips through the reader, Adam7, transparency, write failures, and
// independent checks of the files by pngcheck and ImageMagick.
#include <gtest/gtest.h>

#include <unistd.h>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "formats/png_file.h"
#include "png_test_util.h"

namespace pava {
namespace {

using namespace pngtest;

// Handed to the writer by these tests and expected back, after inflating, as the text of the zTXt
// chunk.
constexpr const char* kSignatureText = "PAVATINTO 3.40";

// Green falls by one per index, so no two entries are equal and a mixed-up index shows as a wrong
// colour. Index 1, for example, gets 37, 254, 11 and the lock flag. The flags alternate, yet the
// comparisons below look at colour alone, so a lock must not change what is written.
std::array<PalEntry, 256> TestPalette() {
  std::array<PalEntry, 256> pal;
  for (int i = 0; i < 256; ++i)
    pal[i] = MakePal((i * 37) & 0xFF, 255 - i, (i * 11) & 0xFF, i % 2 ? PAL_LOCK : PAL_OFF);
  return pal;
}

// A reduced picture of `colnum` colours: every index used, bottom-up rows at
// the 8-bit pitch.
struct Reduced {
  int width, height;
  Bytes image;
};

Reduced MakeReduced(int width, int height, int colnum) {
  Reduced r{width, height, {}};
  const size_t pitch = static_cast<size_t>(DibPitch(width, 8));
  // Zero-filling first leaves the padding at the end of a row at 0; a 13-pixel row has a pitch of
  // 16 and so three such bytes. The loops then set the pixels: with 16 colours, x = 2 and y = 1
  // give 17 % 16 = 1.
  r.image.assign(pitch * height, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) r.image[y * pitch + x] = (x * 7 + y * 3) % colnum;
  return r;
}

// What one write left behind: the result code, libpng's text and the bytes the sink received.
struct Written {
  int code;
  std::string message;
  Bytes file;
};

// Runs the writer into memory with the test palette and signature text. The two checks apply to
// each call made through here: `written` must agree with the code, and no messages may appear.
// They are EXPECTs because gtest's ASSERT macros can't be used in a function that returns a value.
Written Write(const Reduced& r, int colnum, int trans, bool interlace, bool always8) {
  MemorySink sink;
  Written w;
  const WriteOutcome out = WritePngFile(sink, r.width, r.height, TestPalette(), r.image, colnum,
                                        trans, kSignatureText, interlace, always8);
  EXPECT_EQ(out.written, out.pngCode == kPngWriteOk);
  EXPECT_TRUE(out.messages.empty());
  w.code = out.pngCode;
  w.message = out.libpngText;
  w.file = sink.bytes;
  return w;
}

// Returns the first chunk of that type as a pointer into the caller's vector, which therefore has
// to outlive it. Null means there is no such chunk.
const Chunk* Find(const std::vector<Chunk>& chunks, const std::string& type) {
  for (const Chunk& c : chunks)
    if (c.type == type) return &c;
  return nullptr;
}

struct WriteCase {
  int colnum;
  bool always8;
  int depth;
};

// The counts sit on both sides of the depth limits: 2 colours fit in 1 bit, 3 and 4 in 2 bits, 5
// to 16 in 4 bits, and 17 needs 8. The last two cases show always8 overriding a count that would
// fit in less.
const WriteCase kDepthCases[] = {{2, false, 1},   {3, false, 2},  {4, false, 2},
                                 {5, false, 4},   {16, false, 4}, {17, false, 8},
                                 {256, false, 8}, {2, true, 8},   {5, true, 8}};

TEST(PngWrite, ChunksFollowTheColourCount) {
  const auto pal = TestPalette();
  for (const WriteCase& c : kDepthCases) {
    for (bool interlace : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << c.colnum << " colours, always8 " << c.always8 << ", interlace " << interlace);
      Written w = Write(MakeReduced(13, 9, c.colnum), c.colnum, -1, interlace, c.always8);
      ASSERT_EQ(w.code, kPngWriteOk) << w.message;
      std::vector<Chunk> chunks = Chunks(w.file);
      ASSERT_FALSE(chunks.empty());
      std::string order;
      // A picture's data may be split over several IDAT chunks, so a run of them counts as one
      // entry in the order string.
      for (const Chunk& ch : chunks)
        if (ch.type != "IDAT" || order.find("IDAT") == std::string::npos) order += ch.type + " ";
      // No tRNS here, as the transparent index passed above is -1.
      EXPECT_EQ(order, "IHDR PLTE pHYs tIME zTXt IDAT IEND ");

      const Chunk& ihdr = chunks[0];
      // IHDR data holds width at 0, height at 4, depth at 8, colour type at 9 and the interlace
      // method at 12.
      EXPECT_EQ(Be32(&ihdr.data[0]), 13u);
      EXPECT_EQ(Be32(&ihdr.data[4]), 9u);
      EXPECT_EQ(ihdr.data[8], c.depth);
      EXPECT_EQ(ihdr.data[9], 3);  // palette
      EXPECT_EQ(ihdr.data[12], interlace ? 1 : 0);

      const Chunk* plte = Find(chunks, "PLTE");
      // Three bytes per entry and no padding up to a power of two: 17 colours make 51 bytes
      // although the depth of 8 has room for 256.
      ASSERT_EQ(plte->data.size(), size_t(3) * c.colnum);  // as many as colours
      for (int i = 0; i < c.colnum; ++i) {
        EXPECT_EQ(plte->data[3 * i], PalRed(pal[i]));
        EXPECT_EQ(plte->data[3 * i + 1], PalGreen(pal[i]));
        EXPECT_EQ(plte->data[3 * i + 2], PalBlue(pal[i]));
      }
      // 1 pixel per unit each way, unit unknown: square pixels.
      EXPECT_EQ(Find(chunks, "pHYs")->data, (Bytes{0, 0, 0, 1, 0, 0, 0, 1, 0}));
    }
  }
}

TEST(PngWrite, SignatureIsACompressedComment) {
  Written w = Write(MakeReduced(3, 2, 2), 2, -1, false, false);
  const std::vector<Chunk> chunks = Chunks(w.file);
  const Chunk* z = Find(chunks, "zTXt");
  ASSERT_NE(z, nullptr);
  const std::string key = "Comment";
  // Keyword, its zero byte and the method byte take 9 bytes together. More than that must be there
  // before the reads below, and the zlib stream starts at offset 9.
  ASSERT_GT(z->data.size(), key.size() + 2);
  EXPECT_EQ(std::string(z->data.begin(), z->data.begin() + key.size()), key);
  EXPECT_EQ(z->data[key.size()], 0);      // end of the keyword
  EXPECT_EQ(z->data[key.size() + 1], 0);  // deflate
  Bytes text = Inflate(z->data.data() + key.size() + 2, z->data.size() - key.size() - 2);
  EXPECT_EQ(std::string(text.begin(), text.end()), kSignatureText);
  EXPECT_EQ(Find(chunks, "tEXt"), nullptr);
}

// The clock is read before and after the write, and the stamp has to lie between the two, so the
// test needs no fixed time and no tolerance.
TEST(PngWrite, TimeIsNowInUtc) {
  const std::time_t before = std::time(nullptr);
  Written w = Write(MakeReduced(3, 2, 2), 2, -1, false, false);
  const std::time_t after = std::time(nullptr);
  const std::vector<Chunk> chunks = Chunks(w.file);
  const Chunk* t = Find(chunks, "tIME");
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->data.size(), 7u);
  std::tm tm{};
  // tIME stores the full year in two big-endian bytes and months from 1, while std::tm counts
  // years from 1900 and months from 0.
  tm.tm_year = ((t->data[0] << 8) | t->data[1]) - 1900;
  tm.tm_mon = t->data[2] - 1;
  tm.tm_mday = t->data[3];
  tm.tm_hour = t->data[4];
  tm.tm_min = t->data[5];
  tm.tm_sec = t->data[6];
  // timegm takes the fields as UTC. mktime would apply the local time zone and fail on machines
  // away from UTC.
  const std::time_t stamped = timegm(&tm);
  EXPECT_GE(stamped, before);
  EXPECT_LE(stamped, after);
}

TEST(PngWrite, TransparentIndexGivesTrnsOfOneBytePerColour) {
  Written w = Write(MakeReduced(8, 3, 8), 8, 5, false, false);
  ASSERT_EQ(w.code, kPngWriteOk);
  std::vector<Chunk> chunks = Chunks(w.file);
  const Chunk* trns = Find(chunks, "tRNS");
  ASSERT_NE(trns, nullptr);
  // Index 5 of 8 is transparent: five opaque entries, a 0, then two more opaque ones.
  EXPECT_EQ(trns->data, (Bytes{255, 255, 255, 255, 255, 0, 255, 255}));
  std::string order;
  for (const Chunk& ch : chunks) order += ch.type + " ";
  // Four names of four letters, each with a space, make the 20 characters compared.
  EXPECT_EQ(order.substr(0, 20), "IHDR PLTE tRNS pHYs ");

  // The chunk vector is a temporary that dies with this statement, so the result may be compared
  // with null but not kept.
  EXPECT_EQ(Find(Chunks(Write(MakeReduced(8, 3, 8), 8, -1, false, false).file), "tRNS"), nullptr);
}

TEST(PngWrite, RoundTripThroughTheReader) {
  const auto pal = TestPalette();
  for (const WriteCase& c : kDepthCases) {
    for (bool interlace : {false, true}) {
      // Index 1 exists even in the two-colour cases, so it can serve as the transparent index for
      // all of them.
      for (int trans : {-1, 1}) {
        SCOPED_TRACE(testing::Message() << c.colnum << " colours, always8 " << c.always8
                                        << ", interlace " << interlace << ", trans " << trans);
        const Reduced r = MakeReduced(19, 11, c.colnum);
        Written w = Write(r, c.colnum, trans, interlace, c.always8);
        ASSERT_EQ(w.code, kPngWriteOk) << w.message;
        MemorySource src(w.file);
        FilePalette filePal;
        ReadOutcome out = ReadPngFile(src, filePal);
        const DecodedPicture& pic = out.picture;
        ASSERT_TRUE(pic.HasPicture()) << out.libpngText;
        EXPECT_EQ(pic.bitDepth, c.depth);
        ASSERT_EQ(pic.width, 19);
        ASSERT_EQ(pic.height, 11);
        // Both pictures are indexed with the same y, so the reader must give the rows in the
        // writer's bottom-up order. The pitches differ: the source has 19 rounded up to 20, the
        // decoded picture 60, which is 19 * 3 = 57 rounded up to a multiple of 4, with one index
        // per byte at the start of the row.
        for (int y = 0; y < 11; ++y)
          for (int x = 0; x < 19; ++x)
            ASSERT_EQ(pic.pixels[y * 60 + x], r.image[y * 20 + x]) << x << "," << y;
        // Entries past the colour count must read as kUnusedEntry, also in 8-bit files, where the
        // pixels could address them. The transparent index leaves the palette colours as they are.
        for (int i = 0; i < 256; ++i)
          ASSERT_EQ(filePal[i], i < c.colnum ? PalRgb(pal[i]) : kUnusedEntry) << i;
      }
    }
  }
}

TEST(PngWrite, InterlacedAndProgressiveFilesHoldTheSamePicture) {
  const Reduced r = MakeReduced(10, 9, 16);
  Written plain = Write(r, 16, -1, false, false);
  Written adam7 = Write(r, 16, -1, true, false);
  ASSERT_EQ(adam7.code, kPngWriteOk);
  // The files have to differ, or the comparison of the decoded pixels would prove nothing about
  // interlacing.
  EXPECT_NE(plain.file, adam7.file);
  auto decode = [](const Bytes& f) {
    MemorySource src(f);
    FilePalette pal;
    return ReadPngFile(src, pal).picture.pixels;
  };
  EXPECT_EQ(decode(plain.file), decode(adam7.file));
}

// Cuts the output off at each possible length, from no byte at all to one short of the full file,
// so a failure is seen in the signature, in the chunks and in the last byte of IEND. The full size
// comes from a first write; the time stamp may change between writes, but a tIME chunk keeps its
// length.
TEST(PngWrite, ShortWritesGiveCodeThreeWithLibpngsText) {
  const Reduced r = MakeReduced(9, 5, 16);
  const size_t total = Write(r, 16, 2, true, false).file.size();
  for (size_t limit = 0; limit < total; ++limit) {
    LimitedSink sink(limit);
    const WriteOutcome out = WritePngFile(sink, r.width, r.height, TestPalette(), r.image, 16, 2,
                                          kSignatureText, true, false);
    EXPECT_FALSE(out.written) << limit;
    EXPECT_EQ(out.pngCode, kPngWriteError) << limit;
    EXPECT_EQ(out.libpngText, "Write Error") << limit;
  }
  // Exactly the full size must succeed, which shows that the loop stopped right at the limit.
  LimitedSink enough(total);
  const WriteOutcome out = WritePngFile(enough, r.width, r.height, TestPalette(), r.image, 16, 2,
                                        kSignatureText, true, false);
  EXPECT_TRUE(out.written);
  EXPECT_EQ(out.pngCode, kPngWriteOk);
}

TEST(PngWrite, ImpossibleInputsGiveCodeThree) {
  // 4 rows of pitch 4 make 16 bytes, while the height of 5 passed below needs 20.
  const Reduced r = MakeReduced(4, 4, 4);
  MemorySink sink;
  // The image is shorter than 4 rows of 4 bytes.
  WriteOutcome out =
      WritePngFile(sink, 4, 5, TestPalette(), r.image, 4, -1, kSignatureText, false, false);
  EXPECT_EQ(out.pngCode, kPngWriteError);
  EXPECT_FALSE(out.written);
  EXPECT_NE(out.libpngText, "");
  // No colour at all: libpng refuses an empty PLTE.
  out = WritePngFile(sink, 4, 4, TestPalette(), r.image, 0, -1, kSignatureText, false, false);
  EXPECT_EQ(out.pngCode, kPngWriteError);
  EXPECT_FALSE(out.written);
  EXPECT_NE(out.libpngText, "");
}

// Writes `f` to a temporary file and returns its path.
std::string TempFile(const Bytes& f, const std::string& name) {
  // The process id keeps test runs that share the build directory from overwriting each other's
  // files. An empty path tells the caller that the file couldn't be opened.
  std::string path = std::string(PAVA_BUILD_DIR) + "/png_write_test_" + name + "_" +
                     std::to_string(getpid()) + ".png";
  std::FILE* fp = std::fopen(path.c_str(), "wb");
  if (!fp) return {};
  std::fwrite(f.data(), 1, f.size(), fp);
  std::fclose(fp);
  return path;
}

bool HaveTool(const char* path) {
  return access(path, X_OK) == 0;
}

TEST(PngWrite, PngcheckAcceptsOurFiles) {
  if (!HaveTool("/usr/bin/pngcheck")) GTEST_SKIP() << "pngcheck is not installed";
  for (const WriteCase& c : kDepthCases) {
    for (bool interlace : {false, true}) {
      // Half the colour count is a valid transparent index in each case, from 1 of 2 up to 128 of
      // 256, so these files carry a tRNS chunk too.
      Written w = Write(MakeReduced(17, 6, c.colnum), c.colnum, c.colnum / 2, interlace, c.always8);
      std::string path = TempFile(w.file, std::to_string(c.colnum));
      ASSERT_FALSE(path.empty());
      int rc = std::system(("/usr/bin/pngcheck -q " + path + " >/dev/null").c_str());
      // Deleted before the result is checked, so a rejected file doesn't stay behind.
      std::remove(path.c_str());
      EXPECT_EQ(rc, 0) << c.colnum << " colours, interlace " << interlace;
    }
  }
}

TEST(PngWrite, ImageMagickDecodesOurFilesToTheSameColours) {
  if (!HaveTool("/usr/bin/convert")) GTEST_SKIP() << "ImageMagick is not installed";
  const auto pal = TestPalette();
  for (const WriteCase& c : kDepthCases) {
    const Reduced r = MakeReduced(11, 4, c.colnum);
    // Even counts are written interlaced and odd ones not, which covers both layouts without a
    // second loop.
    Written w = Write(r, c.colnum, -1, c.colnum % 2 == 0, c.always8);
    std::string path = TempFile(w.file, "im" + std::to_string(c.colnum));
    ASSERT_FALSE(path.empty());
    std::string rgbPath = path + ".rgb";
    // The rgb: output is bare samples, three bytes per pixel, without header or row padding: 3 *
    // 11 * 4 = 132 bytes.
    int rc = std::system(
        ("/usr/bin/convert " + path + " -depth 8 rgb:" + rgbPath + " 2>/dev/null").c_str());
    Bytes rgb;
    bool read = ReadFileBytes(rgbPath, rgb);
    // Both files go before the first ASSERT, since a failing one leaves the test at once.
    std::remove(path.c_str());
    std::remove(rgbPath.c_str());
    ASSERT_EQ(rc, 0);
    ASSERT_TRUE(read);
    ASSERT_EQ(rgb.size(), size_t(3) * 11 * 4);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 11; ++x) {
        // Output row 0 is stored row 3, which starts at 3 * 12 = 36 because 11 pixels are padded
        // to a pitch of 12.
        const PalEntry e = pal[r.image[(3 - y) * 12 + x]];  // ImageMagick rows run top-down
        const uint8_t* p = &rgb[3 * (y * 11 + x)];
        ASSERT_EQ((p[0] << 16) | (p[1] << 8) | p[2], static_cast<int>(PalRgb(e)))
            << c.colnum << " colours at " << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace pava
