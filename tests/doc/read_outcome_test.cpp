// What a read hands to the document: the picture or none and the messages
// in the order they are to be shown, each with its string-table id. The
// cases are small damaged files of every reader whose messages must arrive
// once, in place: libpng's text after the PNG code's own reader has handed
// the file over, a GIF cut after its image, the pixel limit.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "doc/doc_readers.h"
#include "formats/gif_file.h"
#include "formats/gif_lzw.h"
#include "formats/png_file.h"
#include "res/strings.h"

namespace pava {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Fixture(const std::string& name) {
  std::ifstream f(std::string(PAVA_TEST_DATA) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

uint32_t Be32(const Bytes& b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// The offset of the first chunk of `type` in a PNG file.
size_t ChunkAt(const Bytes& png, const char* type) {
  for (size_t at = 8; at + 8 <= png.size(); at += 12 + Be32(png, at))
    if (std::equal(type, type + 4, png.begin() + at + 4)) return at;
  ADD_FAILURE() << "no " << type;
  return 0;
}

// A PNG whose first IDAT chunk has a wrong CRC: the PNG code's own reader
// refuses it and hands it to libpng, which fails on it too.
Bytes PngWithBadIdatCrc() {
  Bytes png = Fixture("png/pal4.png");
  const size_t at = ChunkAt(png, "IDAT");
  png[at + 8 + Be32(png, at) + 3] ^= 0x5A;
  return png;
}

// A GIF of one 2 x 2 image with its data but no trailer: the walk meets the
// end where the next block should be.
Bytes GifWithoutTrailer() {
  Bytes gif = {'G',  'I', 'F', '8', '9', 'a', 2, 0, 2, 0,  // screen 2 x 2
               0x80, 0,   0,                               // global table of 2 entries
               255,  0,   0,   0,   0,   255,              // red, blue
               0x2C, 0,   0,   0,   0,   2,   0, 2, 0, 0,  // the image descriptor
               2};                                         // minimum code size
  GifLzwEncoder lzw;
  lzw.Encode(3, std::vector<uint8_t>{0, 1, 1, 0},
             [&](std::span<const uint8_t> b) { gif.insert(gif.end(), b.begin(), b.end()); });
  gif.push_back(0);  // block terminator
  return gif;
}

struct Expected {
  int id;  // string-table id, 0: a text without one
  std::string text;
};

struct ReadCase {
  const char* what;
  const char* ext;
  Bytes file;
  uint64_t maxPixels;
  bool picture;
  std::vector<Expected> messages;  // text "" for libpng's own text
  bool overLimit;
};

TEST(ReadOutcome, MessagesArriveOnceInOrderWithTheirIds) {
  const Bytes kGifWithoutTrailer = GifWithoutTrailer();
  Bytes cutHeader = Fixture("png/pal4.png");
  cutHeader.resize(20);
  const std::vector<ReadCase> cases = {
      {"PNG whose header chunk is cut", "png", cutHeader, 0, false, {{0, ""}}, false},
      {"PNG whose image data fail their CRC",
       "png",
       PngWithBadIdatCrc(),
       0,
       false,
       {{0, ""}},
       false},
      {"PNG above the pixel limit",
       "png",
       Fixture("png/pal4.png"),
       1,
       false,
       {{IDS_NO_MEMORY, "メモリが足りません"}},
       true},
      {"GIF cut after its image",
       "gif",
       kGifWithoutTrailer,
       0,
       true,
       {{IDS_GIF_BAD_BLOCK, "ブロック番号が変です"}},
       false},
      {"GIF above the pixel limit",
       "gif",
       kGifWithoutTrailer,
       3,
       false,
       {{IDS_NO_MEMORY, "メモリが足りません"}},
       true},
      {"GIF that is none",
       "gif",
       Bytes{'G', 'I', 'X', '8', '9', 'a'},
       0,
       false,
       {{IDS_GIF_NOT_GIF, "GIFファイルではありません"}},
       false},
      {"BMP that is none", "bmp", Bytes(20, 'x'), 0, false, {{0, "ＢＭＰではありません"}}, false},
      {"JPEG cut before its frame",
       "jpg",
       Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F'},
       0,
       false,
       {{0, "このＪＰＥＧファイルには画像がありません"}},
       false},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    MemorySource src(c.file);
    FilePalette palette{};
    const ReadResult r = ReadPictureByExtension(c.ext, src, palette, c.maxPixels);
    EXPECT_EQ(r.picture.HasPicture(), c.picture);
    EXPECT_EQ(r.overPixelLimit, c.overLimit);
    EXPECT_TRUE(r.statusText.empty());
    ASSERT_EQ(r.messages.size(), c.messages.size());
    for (size_t i = 0; i < c.messages.size(); ++i) {
      const Message& m = r.messages.list()[i];
      EXPECT_EQ(m.id, c.messages[i].id) << i;
      if (c.messages[i].text.empty())
        EXPECT_FALSE(m.text.empty()) << i;
      else
        EXPECT_EQ(m.text, c.messages[i].text) << i;
    }
  }
}

TEST(ReadOutcome, LibpngsTextIsItsOwnFieldNotAMessageOfTheReader) {
  // Through the PNG code's own reader and through libpng alone the same
  // text, once, and no message of the reader beside it.
  for (bool libpngOnly : {false, true}) {
    SCOPED_TRACE(libpngOnly);
    const Bytes png = PngWithBadIdatCrc();
    MemorySource src(png);
    FilePalette palette{};
    PngOptions options;
    options.libpngOnly = libpngOnly;
    const ReadOutcome out = ReadPngFile(src, palette, 0, options);
    EXPECT_FALSE(out.picture.HasPicture());
    EXPECT_TRUE(out.messages.empty());
    EXPECT_NE(out.libpngText.find("CRC"), std::string::npos) << out.libpngText;

    // The document's read shows that text as its one message.
    MemorySource again(png);
    const ReadResult r = ReadPictureByExtension("png", again, palette);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages.list()[0].text, out.libpngText);
  }
}

TEST(ReadOutcome, AGifKeptDespiteAnErrorSaysSo) {
  struct Case {
    const char* what;
    Bytes file;
    bool picture, kept;
  };
  const Bytes kGifWithoutTrailer = GifWithoutTrailer();
  Bytes complete = kGifWithoutTrailer;
  complete.push_back(0x3B);
  Bytes twoImages = kGifWithoutTrailer;
  twoImages.insert(twoImages.end(), kGifWithoutTrailer.begin() + 19, kGifWithoutTrailer.end());
  twoImages.push_back(0x3B);
  const std::vector<Case> cases = {
      {"complete", complete, true, false},
      {"cut after its image", kGifWithoutTrailer, true, true},
      {"two images", twoImages, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemorySource src(c.file);
    FilePalette palette{};
    const ReadOutcome out = ReadGifFile(src, palette);
    EXPECT_EQ(out.picture.HasPicture(), c.picture);
    EXPECT_EQ(out.keptDespiteError, c.kept);
    EXPECT_EQ(out.messages.empty(), c.picture && !c.kept);
  }
}

}  // namespace
}  // namespace pava
