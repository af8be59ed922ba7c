// Hostile input for every reader: each file of tests/data/malformed/<reader>/
// must end in the program's own message and no picture, or in the partial
// picture the format allows, never in a crash. The files are the fault
// classes of fuzz/make_corpus.py and every input the fuzzers found something
// with. A second group cuts valid files at every byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <unistd.h>

#include "doc/headless_ui.h"
#include "doc/pava_doc.h"
#include "formats/bmp_file.h"
#include "formats/byte_io.h"
#include "formats/gif_file.h"
#include "formats/gif_lzw.h"
#include "formats/jpeg/jpeg_file.h"
#include "formats/png_file.h"
#include "res/strings.h"
#include "splitter/splitan.h"

namespace pava {
namespace {

namespace fs = std::filesystem;

// A temporary path of this process and test: ctest runs the cases as
// separate processes at once, so a shared name would be written by several.
fs::path TempPath(const std::string& what) {
  const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = "pava-malformed-" + std::to_string(::getpid());
  if (t) name += std::string("-") + t->test_suite_name() + "-" + t->name();
  for (char& c : name)
    if (c == '/') c = '_';  // parameterised test names
  return fs::temp_directory_path() / (name + what);
}

const fs::path kDir = fs::path(PAVA_TEST_DATA) / "malformed";

std::vector<uint8_t> Load(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

std::string S(int id) {
  return std::string(LoadString(id));
}

// What a reader left behind: its messages and its result.
struct Outcome {
  std::vector<std::string> messages;
  bool result = false;  // a picture came back (a palette was loaded)
  int width = 0;        // picture width (fixColnum for palettes)
  int height = 0;
  int depth = 0;
  PixelBuffer pixels;
  FilePalette palette{};
};

Outcome FromPicture(DecodedPicture pic, std::vector<std::string> messages,
                    const FilePalette& palette) {
  Outcome o;
  o.messages = std::move(messages);
  o.result = pic.HasPicture();
  o.width = pic.width;
  o.height = pic.height;
  o.depth = pic.bitDepth;
  o.palette = palette;
  if (o.result) {
    // The decoded picture's own promise: height rows of the 24-bit pitch.
    EXPECT_GE(pic.pixels.size(), static_cast<size_t>(DibPitch(pic.width, 24)) * pic.height);
  }
  o.pixels = std::move(pic.pixels);
  return o;
}

Outcome ReadBmp(const std::vector<uint8_t>& bytes) {
  MemorySource src(bytes);
  FilePalette pal;
  ReadOutcome out = ReadBmpFile(src, pal);
  return FromPicture(std::move(out.picture), out.messages.Texts(), pal);
}

Outcome ReadGif(const std::vector<uint8_t>& bytes) {
  MemorySource src(bytes);
  FilePalette pal;
  ReadOutcome out = ReadGifFile(src, pal);
  return FromPicture(std::move(out.picture), out.messages.Texts(), pal);
}

Outcome ReadClipboard(const std::vector<uint8_t>& bytes) {
  HeadlessUi ui;
  CPavaDoc doc(ui);
  FilePalette pal;
  pal.fill(kUnusedEntry);
  PixelBuffer img = doc.ReadClipboardDib(bytes, pal);
  Outcome o;
  o.messages = ui.Messages();
  o.result = !img.empty();
  if (o.result) {
    o.width = doc.imgWidth;
    o.height = doc.imgHeight;
    o.depth = doc.orgBitCount;
    EXPECT_GE(img.size(), DibPitch(doc.imgWidth, 24) * doc.imgHeight);
  }
  o.pixels = std::move(img);
  o.palette = pal;
  return o;
}

// The document's palette-file loader with a small picture open, so that a
// loaded palette also re-reduces the picture; a refused file must leave the
// picture as it was.
Outcome LoadPalette(const std::vector<uint8_t>& bytes) {
  const fs::path path = TempPath(".act");
  {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  }
  HeadlessUi ui;
  // 4 x 2 pixels, 24 bits: eight colours.
  std::vector<uint8_t> dib(40 + 2 * 12, 0);
  dib[0] = 40, dib[4] = 4, dib[8] = 2, dib[12] = 1, dib[14] = 24;
  for (int i = 0; i < 24; ++i) dib[40 + i] = static_cast<uint8_t>(i * 37);
  ui.clipboard = dib;
  CPavaDoc doc(ui);
  doc.PasteFromClipboard();
  EXPECT_TRUE(doc.HasPicture());
  const std::vector<uint8_t> idxBefore = doc.idxImage;
  const auto paletteBefore = doc.reducer.state().palette;
  const int colnumBefore = doc.reducer.state().colnum;
  ui.asked.clear();
  doc.LoadPaletteFile(path.string());
  fs::remove(path);
  Outcome o;
  o.messages = ui.Messages();
  o.result = doc.fixedPalMode != 0;
  o.width = doc.reducer.state().fixColnum;
  if (o.result && o.width > 0) {
    // Every pixel is mapped onto a switched-on entry of the loaded colours.
    for (int y = 0; y < doc.imgHeight; ++y)
      for (int x = 0; x < doc.imgWidth; ++x) {
        const int idx = doc.idxImage[y * DibPitch(doc.imgWidth, 8) + x];
        EXPECT_LT(idx, doc.reducer.state().fixColnum);
        EXPECT_FALSE(PalFlags(doc.reducer.state().palette[idx]) & PAL_OFF);
      }
  }
  if (!o.result) {
    EXPECT_EQ(doc.idxImage, idxBefore);
    EXPECT_EQ(doc.reducer.state().palette, paletteBefore);
    EXPECT_EQ(doc.reducer.state().colnum, colnumBefore);
  }
  return o;
}

Outcome ReadJpeg(const std::vector<uint8_t>& bytes) {
  MemorySource src(bytes);
  ReadOutcome out = ReadJpegFile(src);
  if (out.picture.HasPicture()) {
    EXPECT_EQ(out.picture.bitDepth, 24);
  }
  return FromPicture(std::move(out.picture), out.messages.Texts(), FilePalette{});
}

Outcome ReadPng(const std::vector<uint8_t>& bytes) {
  MemorySource src(bytes);
  FilePalette pal;
  ReadOutcome out = ReadPngFile(src, pal);
  return FromPicture(std::move(out.picture), out.messages.Texts(), pal);
}

// splitan on one file, into a fresh folder: the message shown (if any), the
// number of frame files as the width; every frame file is a GIF of the
// screen that pava's reader takes without a message.
Outcome Split(const std::vector<uint8_t>& bytes) {
  const fs::path folder = TempPath("-split");
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::vector<uint8_t> copy = bytes;
  copy.push_back(0);  // fmemopen needs a non-empty buffer
  std::FILE* f = fmemopen(copy.data(), bytes.size(), "rb");
  EXPECT_NE(f, nullptr);
  splitan::SplitResult r = splitan::SplitGif(f, folder.string(), "a", ".gif");
  std::fclose(f);
  Outcome o;
  if (r.message) o.messages.emplace_back(splitan::MessageText(r.message));
  o.result = r.message == 0;
  o.width = r.frames;
  int files = 0;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name == "kakunin.htm") {
      EXPECT_TRUE(r.message == 0 && r.frames > 0) << "page after a failed split";
      continue;
    }
    ++files;
    Outcome frame = ReadGif(Load(e.path()));
    EXPECT_TRUE(frame.messages.empty()) << name;
  }
  EXPECT_EQ(files, r.frames);
  if (r.message == 0 && r.frames > 0) {
    EXPECT_TRUE(fs::exists(folder / "kakunin.htm"));
  }
  fs::remove_all(folder);
  return o;
}

using Reader = Outcome (*)(const std::vector<uint8_t>&);

const std::map<std::string, Reader>& Readers() {
  static const std::map<std::string, Reader> readers = {
      {"bmp", ReadBmp},   {"gif", ReadGif}, {"clipboard", ReadClipboard}, {"palette", LoadPalette},
      {"jpeg", ReadJpeg}, {"png", ReadPng}, {"splitter", Split},
  };
  return readers;
}

// ---- one table of every hostile file ----

constexpr int kAny = -1;

struct Case {
  const char* reader;
  const char* file;
  std::vector<std::string> messages;  // exactly these, in this order
  bool result;
  int width = kAny;  // checked when not kAny
  int height = kAny;
};

std::string Name(const Case& c) {
  std::string n = std::string(c.reader) + "_" + c.file;
  for (char& ch : n)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
}

const std::string kNoMemory = "メモリが足りません";
const std::string kBmpUnsupported = "この形式には対応していません";
const std::string kCompression = "圧縮には対応していません";
const std::string kClipHeader = "クリップボードヘッダサイズエラー";
const std::string kNoPaletteData = "パレットファイルにデータがありません";
const std::string kNoImage = "このＪＰＥＧファイルには画像がありません";

std::string Msg(int splitanMessage) {
  return std::string(splitan::MessageText(splitanMessage));
}

std::vector<Case> Cases() {
  return {
      // BMP: sizes whose products overflow, zero sizes and every header fault.
      {"bmp", "zero-width.bmp", {kNoMemory}, false},
      {"bmp", "zero-height.bmp", {kNoMemory}, false},
      {"bmp", "negative-width.bmp", {kNoMemory}, false},
      {"bmp", "row-overflow-32.bmp", {kNoMemory}, false},
      {"bmp", "size-overflow.bmp", {kNoMemory}, false},
      {"bmp", "width-max.bmp", {kNoMemory}, false},
      {"bmp", "core-header-12.bmp", {kBmpUnsupported}, false},
      {"bmp", "header-size-0.bmp", {kBmpUnsupported}, false},
      {"bmp", "header-size-16.bmp", {}, true, 5, 3},
      {"bmp", "header-size-huge.bmp", {"情報ヘッダが読めません"}, false},
      {"bmp", "header-only.bmp", {"情報ヘッダが読めません"}, false},
      {"bmp", "not-bm.bmp", {"ＢＭＰではありません"}, false},
      {"bmp", "depth-0.bmp", {kBmpUnsupported}, false},
      {"bmp", "depth-2.bmp", {kBmpUnsupported}, false},
      {"bmp", "rle8.bmp", {kCompression}, false},
      {"bmp", "short-map.bmp", {"カラーマップが読めません"}, false},
      {"bmp", "short-rows.bmp", {"データが読めません"}, false},
      {"bmp", "offset-past-end.bmp", {"データが読めません"}, false},
      {"bmp", "offset-inside-header.bmp", {}, true, 5, 3},
      {"bmp", "gap-2000.bmp", {}, true, 5, 3},
      // An 8-bit picture whose 16-entry map does not cover its pixel 255.
      {"bmp", "short-map-pixel-255.bmp", {}, true, 5, 3},
      // Bit-field masks that are zero, all ones, overlap or pass the depth.
      {"bmp", "masks-zero.bmp", {}, true, 5, 3},
      {"bmp", "masks-all-ones.bmp", {}, true, 5, 3},
      {"bmp", "masks-overlapping.bmp", {}, true, 5, 3},
      {"bmp", "masks-wider-than-16.bmp", {}, true, 5, 3},
      {"bmp", "masks-zero-32.bmp", {}, true, 5, 3},
      {"bmp", "masks-all-ones-32.bmp", {}, true, 5, 3},
      {"bmp", "masks-high-bit.bmp", {}, true, 5, 3},
      {"bmp", "bitfields-8.bmp", {}, true, 5, 3},

      // GIF: block faults, sizes, code streams.
      {"gif", "version-90a.gif", {S(IDS_GIF_BAD_VERSION)}, false},
      {"gif", "gct-cut.gif", {S(IDS_GIF_TRUNCATED)}, false},
      {"gif", "sub-block-past-end.gif", {S(IDS_GIF_TRUNCATED)}, false},
      {"gif", "two-images.gif", {S(IDS_GIF_MULTI_IMAGE)}, false},
      {"gif", "no-trailer.gif", {S(IDS_GIF_BAD_BLOCK)}, true, 6, 5},
      {"gif", "bad-block.gif", {S(IDS_GIF_BAD_BLOCK)}, false},
      {"gif", "gce-size-5.gif", {S(IDS_GIF_BAD_EXTENSION)}, false},
      {"gif", "app-length-10.gif", {S(IDS_GIF_BAD_EXTENSION)}, false},
      {"gif", "bad-label.gif", {S(IDS_GIF_BAD_EXTENSION)}, false},
      {"gif", "plain-text.gif", {}, true, 6, 5},
      {"gif", "screen-65535.gif", {}, true, 6, 5},
      // A 65535 x 65535 frame cannot be held: refused, no picture.
      {"gif", "frame-65535.gif", {kNoMemory}, false},
      {"gif", "frame-zero.gif", {}, false},
      {"gif", "frame-zero-width.gif", {}, false},
      // Pixels and background past the 4-entry table are kept as indices.
      {"gif", "pixels-past-table.gif", {}, true, 6, 5},
      {"gif", "background-past-table.gif", {}, true, 6, 5},
      // Minimum code sizes the tables cannot take are refused.
      {"gif", "min-code-12.gif", {S(IDS_GIF_TABLE_ERROR)}, false},
      {"gif", "min-code-255.gif", {S(IDS_GIF_TABLE_ERROR)}, false},
      {"gif", "min-code-0.gif", {}, true, 6, 5},
      {"gif", "min-code-1.gif", {}, true, 6, 5},
      {"gif", "lzw-first-not-clear.gif", {}, true, 6, 5},
      {"gif", "lzw-clear-clear-clear.gif", {}, true, 6, 5},
      {"gif", "lzw-code-above-next.gif", {}, true, 6, 5},
      {"gif", "lzw-code-equal-next.gif", {}, true, 6, 5},
      {"gif", "lzw-end-right-after-clear.gif", {}, true, 6, 5},
      {"gif", "lzw-clear-then-end-as-pixel.gif", {}, true, 6, 5},
      {"gif", "lzw-no-end-code.gif", {}, true, 6, 5},
      {"gif", "lzw-empty.gif", {}, true, 6, 5},
      // Far more pixels than the frame holds, and a full table never cleared.
      {"gif", "lzw-many-pixels.gif", {}, true, 6, 5},
      {"gif", "lzw-deferred-clear.gif", {}, true, 6, 5},

      // Clipboard DIBs whose header disagrees with the data.
      {"clipboard", "empty.dib", {kClipHeader}, false},
      {"clipboard", "header-short.dib", {kClipHeader}, false},
      {"clipboard", "header-only.dib", {kClipHeader}, false},
      {"clipboard", "header-108.dib", {kClipHeader}, false},
      {"clipboard", "height-larger-than-data.dib", {kClipHeader}, false},
      {"clipboard", "width-larger-than-data.dib", {kClipHeader}, false},
      {"clipboard", "clrused-1000.dib", {kClipHeader}, false},
      {"clipboard", "bitfields-8.dib", {kBmpUnsupported}, false},
      {"clipboard", "bitfields-24.dib", {kBmpUnsupported}, false},
      {"clipboard", "negative-height.dib", {kNoMemory}, false},
      {"clipboard", "size-overflow.dib", {kNoMemory}, false},
      {"clipboard", "zero-size.dib", {kNoMemory}, false},

      // Palette files of 0, 767 and 769 bytes, and odd colour counts.
      {"palette", "empty.act", {kNoPaletteData}, false},
      {"palette", "767.act", {kNoPaletteData}, false},
      {"palette", "769.act", {}, true, 256},
      {"palette", "all-black.act", {kNoPaletteData}, false, 0},
      {"palette", "16-colours.act", {}, true, 16},
      {"palette", "last-black-001.act", {}, true, 16},
      {"palette", "black-in-middle.act", {}, true, 16},

      // JPEG: the reader's own message first, then the decoder's first problem.
      {"jpeg", "not-jpeg.jpg", {kNoImage, S(IDS_JPEG_NO_SOI)}, false},
      {"jpeg", "arithmetic.jpg", {kNoImage}, false},
      {"jpeg", "two-soi.jpg", {kNoImage, S(IDS_JPEG_DUPLICATE_SOI)}, false},
      {"jpeg", "jfif-v2.jpg", {kNoImage, S(IDS_JPEG_JFIF_VERSION)}, false},
      {"jpeg", "dri-length-5.jpg", {kNoImage, S(IDS_JPEG_DRI_LENGTH)}, false},
      {"jpeg", "com-past-end.jpg", {"Empty input file", kNoImage}, false},
      {"jpeg", "sof-height-0.jpg", {kNoImage, S(IDS_JPEG_NO_IMAGE_SIZE)}, false},
      {"jpeg", "sof-65535.jpg", {kNoImage, S(IDS_JPEG_TOO_LARGE)}, false},
      {"jpeg", "sof-65500.jpg", {kNoMemory}, false},
      {"jpeg", "sof-precision-12.jpg", {kNoImage, S(IDS_JPEG_PRECISION)}, false},
      // Sampling factors 0 and 5, and 4 x 4 making an MCU of 18 blocks.
      {"jpeg", "sof-sampling-0.jpg", {kNoImage, S(IDS_JPEG_BAD_SAMPLING)}, false},
      {"jpeg", "sof-sampling-5.jpg", {kNoImage, S(IDS_JPEG_BAD_SAMPLING)}, false},
      {"jpeg", "sof-sampling-44.jpg", {S(IDS_JPEG_BAD_SAMPLING)}, false},
      {"jpeg", "sof-qtable-4.jpg", {S(IDS_JPEG_QUANT_TABLE)}, false},
      // Two components with one id: the scan names an id the frame lacks.
      {"jpeg", "sof-duplicate-ids.jpg", {kNoImage, S(IDS_JPEG_SOS_COMPONENT)}, false},
      {"jpeg", "sos-unknown-component.jpg", {kNoImage, S(IDS_JPEG_SOS_COMPONENT)}, false},
      // Zero quantisation entries: every block is flat, the picture still comes.
      {"jpeg", "dqt-zero.jpg", {}, true, 19, 13},
      // Over-subscribed code lengths, counts past 256, table index 5.
      {"jpeg", "dht-oversubscribed.jpg", {kNoImage, S(IDS_JPEG_DHT_VALUES)}, false},
      {"jpeg", "dht-counts-300.jpg", {kNoImage, S(IDS_JPEG_DHT_VALUES)}, false},
      {"jpeg", "dht-index-5.jpg", {kNoImage, S(IDS_JPEG_DHT_INDEX)}, false},
      // A scan naming a table no DHT of the file defined is refused.
      {"jpeg", "sos-undefined-table.jpg", {S(IDS_JPEG_HUFF_TABLE_NUMBER)}, false},
      {"jpeg", "sos-table-7.jpg", {S(IDS_JPEG_HUFF_TABLE_NUMBER)}, false},
      // Progressive parameters out of range stop; an order that does not fit goes on.
      {"jpeg", "prog-se-before-ss.jpg", {S(IDS_JPEG_BAD_PARAMETERS)}, false},
      {"jpeg", "prog-se-64.jpg", {S(IDS_JPEG_BAD_PARAMETERS)}, false},
      {"jpeg", "prog-al-14.jpg", {S(IDS_JPEG_BAD_PARAMETERS)}, false},
      {"jpeg", "prog-ah-wrong.jpg", {S(IDS_JPEG_BAD_PARAMETERS)}, false},
      {"jpeg", "prog-refinement-first.jpg", {S(IDS_JPEG_SCAN_ORDER)}, true, 19, 13},
      {"jpeg", "prog-1000-scans.jpg", {S(IDS_JPEG_SCAN_ORDER)}, true, 19, 13},
      // Scans that would visit every coefficient far more often than any real
      // progression: decoding stops (bounded time), no picture.
      {"jpeg", "prog-200-tiny-scans.jpg", {S(IDS_JPEG_SCAN_ORDER)}, false},
      // Restart markers swapped, of the wrong number, missing, unexpected.
      {"jpeg", "restart-swapped.jpg", {S(IDS_JPEG_RESTART_MARKER)}, true, 64, 16},
      {"jpeg", "restart-wrong-number.jpg", {S(IDS_JPEG_RESTART_MARKER)}, true, 64, 16},
      {"jpeg", "restart-missing.jpg", {S(IDS_JPEG_EXTRANEOUS_DATA)}, true, 64, 16},
      {"jpeg", "restart-unexpected.jpg", {S(IDS_JPEG_DATA_INTERRUPTED)}, true, 19, 13},
      {"jpeg", "trailing-garbage.jpg", {S(IDS_JPEG_EXTRANEOUS_DATA)}, true, 19, 13},
      // Cut before its end: no picture, and the user is told why.
      {"jpeg", "no-eoi.jpg", {S(IDS_GIF_TRUNCATED)}, false},

      // PNG: libpng's errors show nothing; a picture too large to hold, 223.
      {"png", "cut.png", {}, false},
      {"png", "ihdr-65535.png", {kNoMemory}, false},

      // splitan: the width is the number of frame files written.
      {"splitter", "not-gif.gif", {Msg(6)}, false, 0},
      {"splitter", "gce-size-9.gif", {Msg(8)}, false, 0},
      {"splitter", "bad-label.gif", {Msg(11)}, false, 1},
      {"splitter", "no-frames.gif", {}, true, 0},
      {"splitter", "one-by-one-skipped.gif", {}, true, 2},
      // Frames outside the screen are clipped away; the canvas is still written.
      {"splitter", "frame-outside-screen.gif", {}, true, 1},
      {"splitter", "frame-at-65535.gif", {}, true, 1},
      {"splitter", "screen-zero.gif", {}, true, 1},
      {"splitter", "thousand-frames.gif", {}, true, 1000},
  };
}

class Malformed : public ::testing::TestWithParam<Case> {};

TEST_P(Malformed, EndsInTheProgramsOwnMessage) {
  const Case& c = GetParam();
  const fs::path path = kDir / c.reader / c.file;
  ASSERT_TRUE(fs::exists(path)) << path;
  Outcome o = Readers().at(c.reader)(Load(path));
  EXPECT_EQ(o.messages, c.messages);
  EXPECT_EQ(o.result, c.result);
  if (c.width != kAny) {
    EXPECT_EQ(o.width, c.width);
  }
  if (c.height != kAny && c.result) {
    EXPECT_EQ(o.height, c.height);
  }
}

INSTANTIATE_TEST_SUITE_P(AllReaders, Malformed, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return Name(info.param); });

// Every fixture is in the table (valid-* files are for the cuts below), and
// every reader folder has a reader.
TEST(MalformedFixtures, EveryFileIsChecked) {
  std::set<std::string> listed;
  for (const Case& c : Cases()) listed.insert(std::string(c.reader) + "/" + c.file);
  for (const auto& [reader, fn] : Readers()) {
    for (const auto& e : fs::directory_iterator(kDir / reader)) {
      const std::string name = e.path().filename().string();
      if (name.rfind("valid-", 0) == 0) continue;
      EXPECT_TRUE(listed.count(reader + "/" + name)) << reader << "/" << name << " is not checked";
    }
  }
}

// ---- specific promises beyond the message ----

TEST(MalformedBmp, ShortMapLeavesUnsetEntriesAndKeepsPixel255) {
  Outcome o = ReadBmp(Load(kDir / "bmp" / "short-map-pixel-255.bmp"));
  ASSERT_TRUE(o.result);
  EXPECT_EQ(o.depth, 8);
  EXPECT_EQ(o.pixels[0], 255);
  EXPECT_EQ(o.palette[15], 0x00FFFFFFu);
  EXPECT_EQ(o.palette[16], kUnusedEntry);
  EXPECT_EQ(o.palette[255], kUnusedEntry);
}

TEST(MalformedBmp, ZeroMasksGiveBlackAndAllOnesMasksStayInTheirBytes) {
  Outcome zero = ReadBmp(Load(kDir / "bmp" / "masks-zero.bmp"));
  ASSERT_TRUE(zero.result);
  for (int x = 0; x < 15; ++x) EXPECT_EQ(zero.pixels[x], 0) << x;
  // 0xFFFFFFFF on 16 bits: a 16-bit run from bit 0, shift 8. Red and green
  // take the high byte of the pixel, blue the low byte shifted out of its byte.
  Outcome ones = ReadBmp(Load(kDir / "bmp" / "masks-all-ones.bmp"));
  ASSERT_TRUE(ones.result);
  // Pixel 0 of the bottom row is bytes 0x00, 0x25 (make_corpus.py: x * 37 + y * 11).
  EXPECT_EQ(ones.pixels[0], 0);     // blue: 0x00 << 8, truncated
  EXPECT_EQ(ones.pixels[1], 0x25);  // green: 0x2500 >> 8
  EXPECT_EQ(ones.pixels[2], 0x25);  // red
}

TEST(MalformedGif, PixelsPastTheTableStayAsIndices) {
  Outcome o = ReadGif(Load(kDir / "gif" / "pixels-past-table.gif"));
  ASSERT_TRUE(o.result);
  EXPECT_EQ(o.depth, 2);
  // The top row is buffer row height - 1.
  const size_t pitch = static_cast<size_t>(DibPitch(o.width, 24));
  for (int y = 0; y < o.height; ++y)
    for (int x = 0; x < o.width; ++x) EXPECT_EQ(o.pixels[y * pitch + x], 7) << x << "," << y;
  EXPECT_EQ(o.palette[7], kUnusedEntry);
}

TEST(MalformedGif, ExtraPixelsAreIgnoredAndMissingOnesStayZero) {
  // 3000 pixels for a 6 x 5 frame: the first 30 are taken.
  Outcome many = ReadGif(Load(kDir / "gif" / "lzw-many-pixels.gif"));
  ASSERT_TRUE(many.result);
  const size_t pitch = static_cast<size_t>(DibPitch(6, 24));
  for (int r = 0; r < 5; ++r)
    for (int x = 0; x < 6; ++x)
      EXPECT_EQ(many.pixels[(4 - r) * pitch + x], (r * 6 + x) % 4) << x << "," << r;
  // clear, 1, 2, 3, 1 and no end code: four pixels, the rest zero.
  Outcome few = ReadGif(Load(kDir / "gif" / "lzw-no-end-code.gif"));
  ASSERT_TRUE(few.result);
  const std::vector<uint8_t> top(few.pixels.begin() + 4 * pitch,
                                 few.pixels.begin() + 4 * pitch + 6);
  EXPECT_EQ(top, (std::vector<uint8_t>{1, 2, 3, 1, 0, 0}));
}

// ---- valid files cut at every byte ----

// Each prefix of a valid file: no crash, at most the messages the reader may
// show, and a picture only where the format keeps one.
void CutEverywhere(const char* reader, const char* file,
                   const std::function<void(size_t, const Outcome&)>& check) {
  const std::vector<uint8_t> whole = Load(kDir / reader / file);
  ASSERT_FALSE(whole.empty());
  Outcome full = Readers().at(reader)(whole);
  EXPECT_TRUE(full.messages.empty()) << file;
  EXPECT_TRUE(full.result) << file;
  for (size_t n = 0; n < whole.size(); ++n) {
    std::vector<uint8_t> prefix(whole.begin(), whole.begin() + n);
    Outcome o = Readers().at(reader)(prefix);
    check(n, o);
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << file << " cut at " << n;
      return;
    }
  }
}

TEST(Cut, BmpEveryPrefixFailsWithOneMessage) {
  const std::set<std::string> allowed = {"ファイルヘッダが読めません", "情報ヘッダが読めません",
                                         "カラーマップが読めません", "データが読めません"};
  for (const char* f : {"valid-hand-4-odd-width.bmp", "valid-hand-16-bitfields-565.bmp"})
    CutEverywhere("bmp", f, [&](size_t, const Outcome& o) {
      EXPECT_FALSE(o.result);
      ASSERT_EQ(o.messages.size(), 1u);
      EXPECT_TRUE(allowed.count(o.messages[0])) << o.messages[0];
    });
}

TEST(Cut, GifEveryPrefixShowsOneErrorAndKeepsOnlyAFinishedImage) {
  const std::set<std::string> allowed = {S(IDS_GIF_NOT_GIF), S(IDS_GIF_BAD_VERSION),
                                         S(IDS_GIF_TRUNCATED), S(IDS_GIF_BAD_EXTENSION),
                                         S(IDS_GIF_BAD_BLOCK)};
  for (const char* f : {"valid-hand-comment-app.gif", "valid-hand-local-table.gif"})
    CutEverywhere("gif", f, [&](size_t, const Outcome& o) {
      ASSERT_EQ(o.messages.size(), 1u);
      EXPECT_TRUE(allowed.count(o.messages[0])) << o.messages[0];
      // Only a file cut after the image's terminator keeps the picture.
      if (o.result) {
        EXPECT_EQ(o.messages[0], S(IDS_GIF_BAD_BLOCK));
      }
    });
}

TEST(Cut, ClipboardEveryPrefixIsRefused) {
  for (const char* f : {"valid-hand-8-clrused-16.dib", "valid-hand-32.dib"})
    CutEverywhere("clipboard", f, [&](size_t, const Outcome& o) {
      EXPECT_FALSE(o.result);
      EXPECT_EQ(o.messages, std::vector<std::string>{kClipHeader});
    });
}

TEST(Cut, PaletteEveryPrefixHasNoData) {
  CutEverywhere("palette", "valid-ramp-768.act", [&](size_t, const Outcome& o) {
    EXPECT_FALSE(o.result);
    EXPECT_EQ(o.messages, std::vector<std::string>{kNoPaletteData});
  });
}

TEST(Cut, JpegNoPrefixGivesAPicture) {
  // Without EOI there is no picture, whatever else was read.
  for (const char* f : {"valid-progressive-grey.jpg", "valid-baseline-411-restart.jpg"})
    CutEverywhere("jpeg", f, [&](size_t, const Outcome& o) {
      EXPECT_FALSE(o.result);
      EXPECT_LE(o.messages.size(), 3u);
    });
}

TEST(Cut, PngEveryPrefixIsALibpngErrorWithoutMessage) {
  for (const char* f : {"valid-pal4.png", "valid-rgba8.png"})
    CutEverywhere("png", f, [&](size_t, const Outcome& o) {
      EXPECT_FALSE(o.result);
      EXPECT_TRUE(o.messages.empty());
    });
}

TEST(Cut, SplitterEveryPrefixEndsInAReadMessage) {
  // Cut in the headers or between blocks: 8; inside a frame's data: 10.
  const std::set<std::string> allowed = {Msg(8), Msg(10)};
  CutEverywhere("splitter", "valid-two-frames.gif", [&](size_t, const Outcome& o) {
    EXPECT_FALSE(o.result);
    ASSERT_EQ(o.messages.size(), 1u);
    EXPECT_TRUE(allowed.count(o.messages[0])) << o.messages[0];
    EXPECT_LE(o.width, 2);
  });
}

// A cut code stream decodes to a prefix of the whole stream's pixels.
TEST(Cut, LzwEveryPrefixDecodesToAPrefix) {
  // The image data of valid-hand-local-table.gif: minimum code size at 10 +
  // 24 (the 8-entry local table), then one sub-block.
  const std::vector<uint8_t> gif = Load(kDir / "gif" / "valid-hand-local-table.gif");
  const size_t at = 13 + 10 + 24;
  ASSERT_GT(gif.size(), at + 2);
  const int m = gif[at];
  const std::vector<uint8_t> codes(gif.begin() + at + 2, gif.begin() + at + 2 + gif[at + 1]);
  auto decode = [&](std::span<const uint8_t> data) {
    GifLzwDecoder dec;
    std::vector<int> out;
    EXPECT_TRUE(dec.Start(m, data));
    for (int p = dec.FirstPixel(); p >= 0; p = dec.NextPixel()) out.push_back(p);
    return out;
  };
  const std::vector<int> whole = decode(codes);
  ASSERT_EQ(whole.size(), 30u);
  for (size_t n = 0; n < codes.size(); ++n) {
    std::vector<int> part = decode(std::span<const uint8_t>(codes.data(), n));
    ASSERT_LE(part.size(), whole.size());
    EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.begin())) << "cut at " << n;
  }
}

}  // namespace
}  // namespace pava
