// splitan: frame files, folders, the page, the messages, and the canvas
// (transparency and disposal) against ImageMagick's -coalesce frames.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "formats/byte_io.h"
#include "formats/gif_file.h"
#include "formats/gif_lzw.h"
#include "splitter/splitan.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes Slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

std::string SlurpText(const fs::path& p) {
  Bytes b = Slurp(p);
  return std::string(b.begin(), b.end());
}

void Spit(const fs::path& p, const Bytes& b) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
}

fs::path FreshDir(const std::string& name) {
  fs::path d = fs::path(PAVA_BUILD_DIR) / "splitan_test" / name;
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

// ---- hand-assembled animations ----

struct Frame {
  int left = 0, top = 0, width = 0, height = 0;
  Bytes pixels;              // top-down, file order when interlaced is false
  std::optional<int> trans;  // graphic control extension with this index
  int disposal = 0;
  bool gce = false;  // a graphic control extension even without transparency
  int delay = 0;
  bool interlaced = false;
  int minCodeSize = 2;
  uint8_t packedBits = 0;  // more bits of the extension's packed byte (user input, reserved)
};

struct Anim {
  int width, height;
  int background = 0;
  int tableBits = 2;  // 2^bits entries of grey levels
  std::vector<Frame> frames;
};

void Word(Bytes& b, int v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

Bytes Build(const Anim& a, bool trailer = true) {
  Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
  Word(b, a.width);
  Word(b, a.height);
  b.push_back(static_cast<uint8_t>(0x80 | 0x70 | (a.tableBits - 1)));
  b.push_back(static_cast<uint8_t>(a.background));
  b.push_back(0);
  for (int i = 0; i < (1 << a.tableBits); ++i) {
    const uint8_t v = static_cast<uint8_t>(i * 40);
    b.insert(b.end(), {v, v, static_cast<uint8_t>(255 - v)});
  }
  for (const Frame& f : a.frames) {
    if (f.trans || f.gce || f.disposal || f.delay || f.packedBits) {
      b.insert(b.end(),
               {0x21, 0xF9, 4,
                static_cast<uint8_t>(f.packedBits | (f.disposal << 2) | (f.trans ? 1 : 0))});
      Word(b, f.delay);
      b.insert(b.end(), {static_cast<uint8_t>(f.trans.value_or(0)), 0});
    }
    b.push_back(0x2C);
    Word(b, f.left);
    Word(b, f.top);
    Word(b, f.width);
    Word(b, f.height);
    b.push_back(f.interlaced ? 0x40 : 0);
    b.push_back(static_cast<uint8_t>(f.minCodeSize));
    pava::GifLzwEncoder enc;
    enc.Encode(f.minCodeSize + 1, f.pixels,
               [&](std::span<const uint8_t> s) { b.insert(b.end(), s.begin(), s.end()); });
    b.push_back(0);
  }
  if (trailer) b.push_back(0x3B);
  return b;
}

Frame Solid(int left, int top, int w, int h, uint8_t v) {
  Frame f;
  f.left = left;
  f.top = top;
  f.width = w;
  f.height = h;
  f.pixels.assign(static_cast<size_t>(w) * h, v);
  return f;
}

// A frame file read back: indices top-down, the transparent index, the palette.
struct FrameImage {
  int width = 0, height = 0;
  Bytes idx;
  int trans = -1;
  pava::FilePalette pal{};
  std::vector<std::string> messages;
  int At(int x, int y) const { return idx[static_cast<size_t>(y) * width + x]; }
  bool Clear(int x, int y) const { return At(x, y) == trans; }
};

FrameImage ReadFrame(const fs::path& p) {
  FrameImage fi;
  Bytes bytes = Slurp(p);
  pava::MemorySource src(bytes);
  pava::ReadOutcome out = pava::ReadGifFile(src, fi.pal);
  const pava::DecodedPicture& pic = out.picture;
  if (out.transIndex) fi.trans = *out.transIndex;
  fi.messages = out.messages.Texts();
  fi.width = pic.width;
  fi.height = pic.height;
  const int64_t pitch = pava::DibPitch(pic.width, 24);
  for (int y = 0; y < pic.height; ++y)
    for (int x = 0; x < pic.width; ++x)
      fi.idx.push_back(pic.pixels[static_cast<size_t>(pic.height - 1 - y) * pitch + x]);
  return fi;
}

struct Split {
  splitan::SplitResult result;
  fs::path dir;
};

Split SplitBytes(const std::string& test, const Bytes& gif, const std::string& base = "anim",
                 const std::string& ext = ".gif") {
  Split s;
  s.dir = FreshDir(test);
  const fs::path in = s.dir / ("in" + ext);
  Spit(in, gif);
  fs::create_directories(s.dir / "out");
  std::FILE* f = std::fopen(in.c_str(), "rb");
  EXPECT_NE(f, nullptr);
  s.result = splitan::SplitGif(f, (s.dir / "out").string(), base, ext);
  std::fclose(f);
  return s;
}

fs::path FrameFile(const Split& s, int n, const std::string& base = "anim",
                   const std::string& ext = ".gif") {
  char num[16];
  std::snprintf(num, sizeof num, "_%03d", n);
  return s.dir / "out" / (base + num + ext);
}

// Rows of indices as the test reads them, e.g. {"1122", "1122", ...}.
std::vector<std::string> Rows(const FrameImage& f) {
  std::vector<std::string> rows;
  for (int y = 0; y < f.height; ++y) {
    std::string r;
    for (int x = 0; x < f.width; ++x)
      r += f.Clear(x, y) ? '.' : static_cast<char>('0' + f.At(x, y));
    rows.push_back(r);
  }
  return rows;
}

using R = std::vector<std::string>;

TEST(Splitan, PartialFrameIsDrawnOverTheEarlierCanvas) {
  Anim a{4, 4, 0, 2, {Solid(0, 0, 4, 4, 1), Solid(2, 2, 2, 2, 2)}};
  Split s = SplitBytes("partial", Build(a));
  ASSERT_EQ(s.result.message, 0);
  EXPECT_EQ(s.result.frames, 2);
  EXPECT_EQ(Rows(ReadFrame(FrameFile(s, 1))), (R{"1111", "1111", "1111", "1111"}));
  EXPECT_EQ(Rows(ReadFrame(FrameFile(s, 2))), (R{"1111", "1111", "1122", "1122"}));
}

TEST(Splitan, CanvasStartsWithTheBackgroundOrTheFirstTransparentIndex) {
  Anim a{4, 2, 3, 2, {Solid(0, 0, 2, 1, 1)}};
  Split s = SplitBytes("start_bg", Build(a));
  ASSERT_EQ(s.result.message, 0);
  EXPECT_EQ(Rows(ReadFrame(FrameFile(s, 1))), (R{"1133", "3333"}));
  a.frames[0].trans = 2;
  s = SplitBytes("start_trans", Build(a));
  ASSERT_EQ(s.result.message, 0);
  EXPECT_EQ(Rows(ReadFrame(FrameFile(s, 1))), (R{"11..", "...."}));
}

TEST(Splitan, TransparentPixelsLeaveTheCanvasAndDisposalsRestoreIt) {
  Frame f1 = Solid(0, 0, 4, 2, 1);
  Frame f2 = Solid(1, 0, 2, 2, 2);
  f2.pixels[0] = 0;  // index 0 is transparent in frame 2
  f2.trans = 0;
  f2.disposal = 3;  // back to the canvas before frame 2
  Frame f3 = Solid(0, 1, 2, 1, 3);
  f3.trans = 0;
  f3.disposal = 2;  // back to transparent
  Frame f4 = Solid(3, 0, 1, 2, 2);
  f4.disposal = 2;  // no transparent index: the background index 3
  f4.gce = true;
  Frame f5 = Solid(0, 0, 1, 2, 1);
  Anim a{4, 2, 3, 2, {f1, f2, f3, f4, f5}};
  Split s = SplitBytes("disposal", Build(a));
  ASSERT_EQ(s.result.message, 0);
  ASSERT_EQ(s.result.frames, 5);
  EXPECT_EQ(Rows(ReadFrame(FrameFile(s, 1))), (R{"1111", "1111"}));
  EXPECT_EQ(Rows(ReadFrame(FrameFile(s, 2))), (R{"1121", "1221"}));
  EXPECT_EQ(Rows(ReadFrame(FrameFile(s, 3))), (R{"1111", "3311"}));
  EXPECT_EQ(Rows(ReadFrame(FrameFile(s, 4))), (R{"1112", "..12"}));
  EXPECT_EQ(Rows(ReadFrame(FrameFile(s, 5))), (R{"1113", "1.13"}));
}

// Each disposal method, with and without a transparent index, as the next
// frame file shows the disposed rectangle: frame 2 draws "20" over the
// middle of "1111" (its 0 transparent or not), frame 3 fills the second row.
TEST(Splitan, EachDisposalMethodWithAndWithoutTransparency) {
  struct Case {
    int disposal;
    bool trans;
    std::string frame2;    // the first row of frame file 2
    std::string frame3;    // the first row of frame file 3, after the disposal
    uint8_t frame3Packed;  // the packed byte of frame file 3's graphic control copy
  } cases[] = {
      {0, false, "1201", "1201", 0x00},  // unspecified: the pixels stay
      {0, true, "1211", "1211", 0x00},
      {1, false, "1201", "1201", 0x04},  // keep
      {1, true, "1211", "1211", 0x04},
      {2, false, "1201", "1331", 0x08},  // restore to background: its index 3
      {2, true, "1211", "1..1", 0x09},   // ... or transparent, with the flag set
      {3, false, "1201", "1111", 0x0C},  // restore to previous
      {3, true, "1211", "1111", 0x0C},
      {5, false, "1201", "1201", 0x14},  // undefined: as unspecified, the value copied
      {7, true, "1211", "1211", 0x1C},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "disposal " << c.disposal << (c.trans ? " trans" : ""));
    Frame f2 = Solid(1, 0, 2, 1, 2);
    f2.pixels[1] = 0;
    if (c.trans) f2.trans = 0;
    f2.disposal = c.disposal;
    f2.gce = true;
    Split s = SplitBytes("disposal_each",
                         Build(Anim{4, 2, 3, 2, {Solid(0, 0, 4, 1, 1), f2, Solid(0, 1, 4, 1, 2)}}));
    ASSERT_EQ(s.result.message, 0);
    ASSERT_EQ(s.result.frames, 3);
    EXPECT_EQ(Rows(ReadFrame(FrameFile(s, 2))), (R{c.frame2, "3333"}));
    const FrameImage f3 = ReadFrame(FrameFile(s, 3));
    EXPECT_TRUE(f3.messages.empty());
    EXPECT_EQ(Rows(f3), (R{c.frame3, "2222"}));
    // Frame 3 has no extension of its own and carries frame 2's, with the
    // transparency flag saying whether the canvas has holes.
    const Bytes b = Slurp(FrameFile(s, 3));
    EXPECT_EQ(Bytes(b.begin() + 25, b.begin() + 33),
              (Bytes{0x21, 0xF9, 4, c.frame3Packed, 0, 0, 0, 0}));
    ASSERT_EQ(s.result.timing.size(), 3u);
    EXPECT_EQ(s.result.timing[1].disposal, c.disposal);
    EXPECT_EQ(s.result.timing[2].disposal, 0);  // not its own extension
  }
}

// The graphic control copy keeps the user input flag, the reserved bits,
// the disposal and the delay as the file had them.
TEST(Splitan, GraphicControlCopyKeepsTheBitsItDoesNotUse) {
  Frame f = Solid(0, 0, 2, 1, 1);
  f.packedBits = 0xE2;  // reserved bits 5..7 and the user input flag
  f.disposal = 1;
  f.delay = 0x1234;
  Split s = SplitBytes("gce_bits", Build(Anim{2, 1, 0, 2, {f}}));
  ASSERT_EQ(s.result.message, 0);
  const Bytes b = Slurp(FrameFile(s, 1));
  EXPECT_EQ(Bytes(b.begin() + 25, b.begin() + 33), (Bytes{0x21, 0xF9, 4, 0xE6, 0x34, 0x12, 0, 0}));
  ASSERT_EQ(s.result.timing.size(), 1u);
  EXPECT_EQ(s.result.timing[0].delay, 0x1234);
  EXPECT_EQ(s.result.timing[0].disposal, 1);
}

TEST(Splitan, TransparentIndexThatIsAlsoACanvasColourStaysOpaque) {
  // Frame 2 declares index 1 transparent while frame 1 left colour 1 on the
  // canvas: the frame file must not turn those pixels into holes.
  Frame f2 = Solid(0, 0, 2, 1, 1);
  f2.pixels[1] = 2;
  f2.trans = 1;
  Anim a{3, 1, 0, 2, {Solid(0, 0, 3, 1, 1), f2}};
  Split s = SplitBytes("trans_reuse", Build(a));
  ASSERT_EQ(s.result.message, 0);
  FrameImage f = ReadFrame(FrameFile(s, 2));
  EXPECT_EQ(Rows(f), (R{"121"}));
}

// The index that marks the transparent pixels of a frame file must lie in
// the file's colour table: ImageMagick refuses a file with a pixel beyond
// it ("invalid colormap index").
TEST(Splitan, TransparentIndexOfAFrameFileLiesInItsColourTable) {
  // Frame 1 (trans 3, disposal 2) leaves holes; frame 2 has an extension
  // without transparency whose index byte is 0xFF, as gifsicle writes it.
  Frame f1 = Solid(0, 0, 4, 1, 1);
  f1.trans = 3;
  f1.disposal = 2;
  Frame f2 = Solid(0, 0, 2, 1, 2);
  f2.gce = true;
  Bytes gif = Build(Anim{4, 1, 0, 2, {f1, f2}});
  // header 13 + table 12, frame 1: extension 8 + descriptor 10 + data.
  const size_t second = std::string(gif.begin(), gif.end()).find("\x21\xF9", 13 + 12 + 8);
  ASSERT_NE(second, std::string::npos);
  gif[second + 6] = 0xFF;  // transparent index byte of the second extension
  Split s = SplitBytes("trans_in_table", gif);
  ASSERT_EQ(s.result.message, 0);
  FrameImage f = ReadFrame(FrameFile(s, 2));
  EXPECT_EQ(Rows(f), (R{"22.."}));
  EXPECT_LT(f.trans, 4);

  // Both entries of a two-colour table are opaque on the canvas and there
  // are holes: the frame file gets a larger table so that a third index exists.
  Frame g1 = Solid(0, 0, 4, 1, 1);
  g1.pixels[0] = 0;
  g1.trans = 1;  // the canvas starts transparent; only pixel 0 is drawn
  Frame g2 = Solid(1, 0, 2, 1, 1);
  g2.gce = true;  // no transparency
  s = SplitBytes("trans_table_full", Build(Anim{4, 1, 0, 1, {g1, g2}}));
  ASSERT_EQ(s.result.message, 0);
  f = ReadFrame(FrameFile(s, 2));
  EXPECT_EQ(Rows(f), (R{"011."}));
  ASSERT_GE(f.trans, 2);
  EXPECT_LT(f.trans, 1 << 2);
  const Bytes b = Slurp(FrameFile(s, 2));
  EXPECT_EQ(b[10], 0xF1);  // a table of 4 entries
  // Entries 0 and 1 are the file's own, the added ones follow.
  EXPECT_EQ(Bytes(b.begin() + 13, b.begin() + 19), (Bytes{0, 0, 255, 40, 40, 215}));
  for (int x = 0; x < 4; ++x) EXPECT_LT(f.At(x, 0), 4) << x;
}

TEST(Splitan, CanvasIndicesBeyondASmallLocalTableStayInsideTheFileTable) {
  // Frame 1 leaves index 3 of the 4-entry global table on the canvas;
  // frame 2 brings a local table of 2 entries and covers half the screen.
  Frame f2 = Solid(0, 0, 2, 1, 1);
  Bytes gif = Build(Anim{4, 1, 0, 2, {Solid(0, 0, 4, 1, 3), f2}});
  // header 13 + table 12, frame 1: descriptor 10, minimum code size 1 and
  // its data; then frame 2's descriptor.
  size_t desc = 13 + 12 + 10 + 1;
  while (gif[desc] != 0) desc += gif[desc] + 1;  // frame 1's data sub-blocks
  desc += 1;
  ASSERT_EQ(gif[desc], 0x2C);
  gif[desc + 9] = 0x80;  // local table present, size code 0: 2 entries
  const Bytes local = {9, 8, 7, 6, 5, 4};
  gif.insert(gif.begin() + static_cast<long>(desc) + 10, local.begin(), local.end());
  Split s = SplitBytes("local_small", gif);
  ASSERT_EQ(s.result.message, 0);
  FrameImage f = ReadFrame(FrameFile(s, 2));
  // The right half still shows global colour 3, which the local table does
  // not hold: it is added after the local entries.
  EXPECT_EQ(Rows(f), (R{"1122"}));
  const Bytes b = Slurp(FrameFile(s, 2));
  EXPECT_EQ(b[10], 0xF1);  // 4 entries: the local two, global colour 3, one black
  EXPECT_EQ(Bytes(b.begin() + 13, b.begin() + 25),
            (Bytes{9, 8, 7, 6, 5, 4, 120, 120, 135, 0, 0, 0}));
}

// A graphic control extension governs only the image that follows it: a
// later frame without one has no transparent index and no disposal.
TEST(Splitan, AFrameWithoutAGraphicControlExtensionHasNoTransparency) {
  Frame f1 = Solid(0, 0, 4, 1, 1);
  f1.trans = 2;
  Frame f2 = Solid(0, 0, 2, 1, 2);  // index 2 is an ordinary colour here
  Frame f3 = Solid(2, 0, 2, 1, 3);
  f3.trans = 0;
  f3.disposal = 2;                  // its own: after frame 3, back to transparent
  Frame f4 = Solid(2, 0, 2, 1, 0);  // index 0: transparent only in frame 3
  Frame f5 = Solid(0, 0, 2, 1, 1);
  Split s = SplitBytes("gce_once", Build(Anim{4, 1, 0, 2, {f1, f2, f3, f4, f5}}));
  ASSERT_EQ(s.result.message, 0);
  ASSERT_EQ(s.result.frames, 5);
  EXPECT_EQ(Rows(ReadFrame(FrameFile(s, 2))), (R{"2211"}));
  EXPECT_EQ(Rows(ReadFrame(FrameFile(s, 3))), (R{"2233"}));
  EXPECT_EQ(Rows(ReadFrame(FrameFile(s, 4))), (R{"2200"}));
  // Frame 4 has no disposal of its own: its pixels stay.
  EXPECT_EQ(Rows(ReadFrame(FrameFile(s, 5))), (R{"1100"}));
}

// Puts a local colour table of 2^(code + 1) entries into image `n` (from 1)
// of a file made by Build.
Bytes WithLocalTable(Bytes gif, int n, int code, const Bytes& table) {
  size_t at = 13 + (size_t{3} << ((gif[10] & 7) + 1));
  for (int image = 1;; ++image) {
    while (gif[at] == 0x21) at += 8;  // graphic control extensions
    EXPECT_EQ(gif[at], 0x2C);
    if (image == n) {
      gif[at + 9] = static_cast<uint8_t>(gif[at + 9] | 0x80 | code);
      gif.insert(gif.begin() + static_cast<long>(at) + 10, table.begin(), table.end());
      return gif;
    }
    at += 10 + 1;
    while (gif[at] != 0) at += gif[at] + 1;
    at += 1;
  }
}

// A canvas that shows more than 256 colours: the frame's own table comes
// first and whole, and the colours left by the earlier table take the
// nearest of its entries.
TEST(Splitan, ACanvasOfMoreThan256ColoursTakesTheNearestEntries) {
  // 32 x 16 pixels of indices 0..255 twice; global colour i is (i, 128, 0).
  Frame f1 = Solid(0, 0, 32, 16, 0);
  for (size_t i = 0; i < f1.pixels.size(); ++i) f1.pixels[i] = static_cast<uint8_t>(i % 256);
  f1.minCodeSize = 8;
  // Frame 2 covers the left half with a local table of 256 new colours,
  // (255 - i, 129, 0): entry 255 - i is one step from global colour i.
  Frame f2 = Solid(0, 0, 16, 16, 0);
  for (size_t i = 0; i < f2.pixels.size(); ++i) f2.pixels[i] = static_cast<uint8_t>(255 - i);
  f2.minCodeSize = 8;
  Anim a{32, 16, 0, 8, {f1, f2}};
  Bytes gif = Build(a);
  for (int i = 0; i < 256; ++i) {
    gif[13 + 3 * i] = static_cast<uint8_t>(i);
    gif[13 + 3 * i + 1] = 128;
    gif[13 + 3 * i + 2] = 0;
  }
  Bytes local;
  for (int i = 0; i < 256; ++i) local.insert(local.end(), {static_cast<uint8_t>(255 - i), 129, 0});
  Split s = SplitBytes("over_256", WithLocalTable(gif, 2, 7, local));
  ASSERT_EQ(s.result.message, 0);
  FrameImage f = ReadFrame(FrameFile(s, 2));
  ASSERT_TRUE(f.messages.empty());
  ASSERT_EQ(f.width, 32);
  for (int i = 0; i < 256; ++i)
    ASSERT_EQ(f.pal[i] & 0xFFFFFF, (static_cast<uint32_t>(255 - i) << 16) | 0x8100) << i;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) {
      const int want = x < 16 ? 255 - (y * 16 + x) % 256 : 255 - (y * 32 + x) % 256;
      ASSERT_EQ(f.At(x, y), want) << x << "," << y;
    }
}

TEST(Splitan, OneByOneFramesAreSkipped) {
  Anim a{3, 2, 0, 2, {Solid(0, 0, 3, 2, 1), Solid(0, 0, 1, 1, 2), Solid(1, 1, 2, 1, 3)}};
  Split s = SplitBytes("one_by_one", Build(a));
  ASSERT_EQ(s.result.message, 0);
  EXPECT_EQ(s.result.frames, 2);
  EXPECT_EQ(Rows(ReadFrame(FrameFile(s, 2))), (R{"111", "133"}));
  EXPECT_FALSE(fs::exists(FrameFile(s, 3)));
  EXPECT_NE(SlurpText(s.dir / "out" / "kakunin.htm").find("002<img src=\"anim_002.gif\">"),
            std::string::npos);
}

TEST(Splitan, FramesOutsideTheScreenAreClipped) {
  Frame wide = Solid(2, 1, 4, 4, 2);
  Frame far = Solid(65000, 65000, 500, 3, 3);
  Anim a{4, 3, 0, 2, {Solid(0, 0, 4, 3, 1), wide, far}};
  Split s = SplitBytes("clip", Build(a));
  ASSERT_EQ(s.result.message, 0);
  EXPECT_EQ(Rows(ReadFrame(FrameFile(s, 2))), (R{"1111", "1122", "1122"}));
  EXPECT_EQ(Rows(ReadFrame(FrameFile(s, 3))), (R{"1111", "1122", "1122"}));
}

TEST(Splitan, InterlacedFrameKeepsItsInterlaceFlag) {
  Frame f = Solid(0, 0, 2, 5, 0);
  // rows in file order 0, 4, 2, 1, 3 hold 0, 4, 2, 1, 3
  f.pixels = {0, 0, 4, 4, 2, 2, 1, 1, 3, 3};
  f.interlaced = true;
  f.minCodeSize = 3;
  Anim a{2, 5, 0, 3, {f}};
  Split s = SplitBytes("interlace", Build(a));
  ASSERT_EQ(s.result.message, 0);
  EXPECT_EQ(Rows(ReadFrame(FrameFile(s, 1))), (R{"00", "11", "22", "33", "44"}));
  Bytes file = Slurp(FrameFile(s, 1));
  EXPECT_EQ(file[13 + 24 + 9], 0x40);  // descriptor packed byte
}

TEST(Splitan, GraphicControlCopyIsWrittenWithBlockSizeFour) {
  // The file says block size 2 (the splitter still reads four data bytes and
  // the terminator); the frame file must say 4, or other readers misparse it.
  Bytes gif = Build(Anim{2, 1, 0, 2, {Solid(0, 0, 2, 1, 1)}});
  const Bytes gce = {0x21, 0xF9, 2, 0, 7, 0, 0, 0};
  gif.insert(gif.begin() + 13 + 12, gce.begin(), gce.end());
  Split s = SplitBytes("gce_size", gif);
  ASSERT_EQ(s.result.message, 0);
  Bytes b = Slurp(FrameFile(s, 1));
  EXPECT_EQ(Bytes(b.begin() + 25, b.begin() + 33), (Bytes{0x21, 0xF9, 4, 0, 7, 0, 0, 0}));
}

TEST(Splitan, FrameFileLayoutAndTheGraphicControlCopy) {
  Frame f1 = Solid(0, 0, 2, 2, 1);
  f1.delay = 25;
  Anim a{2, 2, 1, 3, {f1, Solid(1, 1, 1, 2, 2)}};  // the second frame has no extension of its own
  Split s = SplitBytes("layout", Build(a));
  ASSERT_EQ(s.result.message, 0);
  for (int n : {1, 2}) {
    Bytes b = Slurp(FrameFile(s, n));
    ASSERT_GT(b.size(), 13u + 24 + 8 + 10);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 13),
              (Bytes{'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0xF2, 1, 0}));
    EXPECT_EQ(Bytes(b.begin() + 37, b.begin() + 45), (Bytes{0x21, 0xF9, 4, 0, 25, 0, 0, 0}));
    EXPECT_EQ(Bytes(b.begin() + 45, b.begin() + 55), (Bytes{0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0}));
    EXPECT_EQ(b[55], 2);  // minimum code size copied
    EXPECT_EQ(Bytes(b.end() - 2, b.end()), (Bytes{0, 0x3B}));
  }
}

// ---- animations made by gifsicle and ImageMagick, against ImageMagick's -coalesce ----

class CoalesceFixture : public ::testing::TestWithParam<const char*> {};

TEST_P(CoalesceFixture, FlattenedFramesMatchImageMagick) {
  const fs::path data = fs::path(PAVA_TEST_DATA) / "splitter";
  const Bytes gif = Slurp(data / (std::string(GetParam()) + ".gif"));
  const Bytes want = Slurp(data / (std::string(GetParam()) + ".rgb"));
  ASSERT_GT(gif.size(), 13u);
  const int sw = gif[6] | (gif[7] << 8), sh = gif[8] | (gif[9] << 8);
  const uint8_t* bg = &gif[13 + 3 * gif[11]];
  const size_t frameBytes = static_cast<size_t>(sw) * sh * 3;
  ASSERT_EQ(want.size() % frameBytes, 0u);
  Split s = SplitBytes(std::string("coalesce_") + GetParam(), gif);
  ASSERT_EQ(s.result.message, 0);
  ASSERT_EQ(static_cast<size_t>(s.result.frames), want.size() / frameBytes);
  for (int n = 1; n <= s.result.frames; ++n) {
    SCOPED_TRACE(n);
    FrameImage f = ReadFrame(FrameFile(s, n));
    ASSERT_TRUE(f.messages.empty());
    ASSERT_EQ(f.width, sw);
    ASSERT_EQ(f.height, sh);
    const uint8_t* w = &want[(n - 1) * frameBytes];
    int mismatches = 0;
    for (int y = 0; y < sh; ++y) {
      for (int x = 0; x < sw; ++x, w += 3) {
        uint8_t rgb[3] = {bg[0], bg[1], bg[2]};
        if (!f.Clear(x, y)) {
          const uint32_t c = f.pal[f.At(x, y)];
          rgb[0] = static_cast<uint8_t>(c >> 16);
          rgb[1] = static_cast<uint8_t>(c >> 8);
          rgb[2] = static_cast<uint8_t>(c);
        }
        if (rgb[0] != w[0] || rgb[1] != w[1] || rgb[2] != w[2]) {
          if (++mismatches <= 3) ADD_FAILURE() << "pixel " << x << "," << y;
        }
      }
    }
    EXPECT_EQ(mismatches, 0);
    // Another reader takes the frame file without a word.
    if (std::system("command -v gifsicle >/dev/null 2>&1") == 0) {
      const std::string cmd = "gifsicle --info " + FrameFile(s, n).string() + " 2>&1 >/dev/null";
      FILE* p = popen(cmd.c_str(), "r");
      ASSERT_NE(p, nullptr);
      std::string err;
      char buf[256];
      while (size_t k = fread(buf, 1, sizeof buf, p)) err.append(buf, k);
      EXPECT_EQ(pclose(p), 0);
      EXPECT_EQ(err, "");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Animations, CoalesceFixture,
                         ::testing::Values("gifsicle_o3", "im_optimize", "sprite_dispose2",
                                           "full_dispose3", "local_tables"));

// ---- names, folders, the page ----

TEST(SplitanFiles, UpperCaseExtensionNamesAndTheNextFreeFolder) {
  fs::path dir = FreshDir("names");
  fs::path base = dir / "docs";
  fs::create_directories(base / "Anim");
  Anim a{2, 2, 0, 2, {Solid(0, 0, 2, 2, 1), Solid(0, 0, 2, 1, 2)}};
  Spit(dir / "Anim.GIF", Build(a));
  splitan::FileResult r = splitan::SplitFile((dir / "Anim.GIF").string(), base.string() + "/");
  ASSERT_EQ(r.message, 0);
  EXPECT_EQ(r.folder, (base / "Anim_2").string());
  EXPECT_TRUE(fs::exists(base / "Anim_2" / "Anim_001.GIF"));
  EXPECT_TRUE(fs::exists(base / "Anim_2" / "Anim_002.GIF"));
  EXPECT_EQ(SlurpText(base / "Anim_2" / "kakunin.htm"),
            "<html>\r\n<head><meta charset=\"utf-8\"><title>画像の確認 (Anim)</title></head>\r\n"
            "<body bgcolor=\"#cccccc\">\r\n"
            "001<img src=\"Anim_001.GIF\"><br>\r\n"
            "002<img src=\"Anim_002.GIF\"><br>\r\n"
            "</body>\r\n</html>\r\n");
  r = splitan::SplitFile((dir / "Anim.GIF").string(), base.string() + "/");
  EXPECT_EQ(r.folder, (base / "Anim_3").string());
}

TEST(SplitanFiles, PageEscapesTheBaseName) {
  const std::string page = splitan::KakuninPage("a&<b> \"c\" #50%", ".gif", 1);
  EXPECT_NE(page.find("<title>画像の確認 (a&amp;&lt;b&gt; &quot;c&quot; #50%)</title>"),
            std::string::npos);
  EXPECT_NE(page.find("001<img src=\"a%26%3Cb%3E%20%22c%22%20%2350%25_001.gif\"><br>\r\n"),
            std::string::npos);
  const std::string jp = splitan::KakuninPage("アニメ", ".gif", 1);
  EXPECT_NE(jp.find("(アニメ)"), std::string::npos);
  EXPECT_NE(jp.find("src=\"%E3%82%A2%E3%83%8B%E3%83%A1_001.gif\""), std::string::npos);
}

TEST(SplitanFiles, NameChecks) {
  fs::path dir = FreshDir("name_checks");
  struct Case {
    std::string name;
    int message;
  } cases[] = {{"gif", splitan::kMsgExtensionHidden},
               {".gif", splitan::kMsgExtensionHidden},
               {"anim.png", splitan::kMsgNotGifName},
               {"a.gi", splitan::kMsgNotGifName},
               {"missing.gif", splitan::kMsgCannotOpen}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(splitan::SplitFile((dir / c.name).string(), dir.string() + "/").message, c.message);
  }
  EXPECT_EQ(splitan::SplitFile(dir.string() + "/", dir.string() + "/").message,
            splitan::kMsgBadName);
  // No folder is made for a name that is refused.
  EXPECT_FALSE(fs::exists(dir / "anim"));
  EXPECT_FALSE(fs::exists(dir / "gif"));
}

// ---- errors in the stream ----

TEST(SplitanErrors, MessageNumbersAndWhatStays) {
  Anim a{2, 2, 0, 2, {Solid(0, 0, 2, 2, 1), Solid(0, 0, 2, 2, 2)}};
  const Bytes good = Build(a);
  const Bytes noTrailer = Build(a, false);
  Bytes hugeScreen = good;
  hugeScreen[6] = hugeScreen[7] = hugeScreen[8] = hugeScreen[9] = 0xFF;
  Bytes badLabel = good;
  badLabel.insert(badLabel.end() - 1, {0x21, 0x02, 0});
  Bytes badBlock = good;
  badBlock.insert(badBlock.end() - 1, {0x00});
  Bytes cutData(good.begin(), good.end() - 4);  // inside the second frame's data
  Bytes bigCode = Build(Anim{2, 2, 0, 2, {Solid(0, 0, 2, 2, 1)}});
  bigCode[13 + 12 + 10] = 12;  // minimum code size of the frame
  struct Case {
    const char* what;
    Bytes file;
    int message;
    int frames;
  } cases[] = {
      {"good", good, 0, 2},
      {"not GIF", Bytes{'P', 'N', 'G', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0}, 6, 0},
      {"version", Bytes{'G', 'I', 'F', '9', '0', 'a', 0, 0, 0, 0, 0, 0, 0}, 7, 0},
      {"short header", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0}, 8, 0},
      {"no trailer", noTrailer, 8, 2},
      {"65535 x 65535 screen", hugeScreen, 13, 0},
      {"unknown extension", badLabel, 11, 2},
      {"unknown block", badBlock, 12, 2},
      {"frame data cut", cutData, 10, 1},
      {"minimum code size 12", bigCode, 12, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Split s = SplitBytes("errors", c.file);
    EXPECT_EQ(s.result.message, c.message);
    EXPECT_EQ(s.result.frames, c.frames);
    EXPECT_EQ(fs::exists(s.dir / "out" / "kakunin.htm"), c.message == 0);
    EXPECT_EQ(fs::exists(FrameFile(s, 1)), c.frames >= 1);
  }
}

// A frame file that cannot be written whole (here: a file-size limit, as
// a full disk) leaves the file of that name as it was, and nothing else.
TEST(SplitanErrors, AFrameFileThatCannotBeWrittenKeepsTheOldFile) {
  const fs::path d = FreshDir("atomic");
  Spit(d / "in.gif", Build(Anim{8, 8, 0, 2, {Solid(0, 0, 8, 8, 1), Solid(0, 0, 4, 4, 2)}}));
  fs::create_directories(d / "out");
  const Bytes old = {'o', 'l', 'd'};
  Spit(d / "out" / "anim_001.gif", old);
  splitan::SplitResult r;
  {
    void (*handler)(int) = ::signal(SIGXFSZ, SIG_IGN);
    rlimit was{};
    ::getrlimit(RLIMIT_FSIZE, &was);
    rlimit lim = was;
    lim.rlim_cur = 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lim), 0);
    std::FILE* f = std::fopen((d / "in.gif").c_str(), "rb");
    r = splitan::SplitGif(f, (d / "out").string(), "anim", ".gif");
    std::fclose(f);
    ::setrlimit(RLIMIT_FSIZE, &was);
    ::signal(SIGXFSZ, handler);
  }
  EXPECT_EQ(r.message, splitan::kMsgCannotWrite);
  EXPECT_EQ(Slurp(d / "out" / "anim_001.gif"), old);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(d / "out")) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"anim_001.gif"});
}

TEST(SplitanErrors, Texts) {
  EXPECT_EQ(splitan::MessageText(1),
            "使い方：\nアニメーションＧＩＦファイルをSplitanのアイコンに重ねるか、\n"
            "コマンドラインで「splitan ファイル名.gif」と入力して下さい。");
  EXPECT_EQ(splitan::MessageText(13), "メモリーが足りません");
  EXPECT_EQ(splitan::MessageText(15), "拡張子が非表示になっていませんか？");
  EXPECT_EQ(splitan::MessageText(16), "");
  EXPECT_EQ(std::string(splitan::kCaption), "Pavatintoのおまけソフト：Splitan　Ver.1.00");
}

TEST(Splitan, ThousandsOfFrames) {
  Anim a{3, 2, 0, 2, {}};
  for (int i = 0; i < 3000; ++i) a.frames.push_back(Solid(i % 3, i % 2, 1, 2, uint8_t(i % 4)));
  a.frames[0] = Solid(0, 0, 3, 2, 0);
  Split s = SplitBytes("thousands", Build(a));
  ASSERT_EQ(s.result.message, 0);
  EXPECT_EQ(s.result.frames, 3000);
  EXPECT_TRUE(fs::exists(FrameFile(s, 1000)));
  EXPECT_EQ(s.dir / "out" / "anim_3000.gif", FrameFile(s, 3000));
  EXPECT_TRUE(fs::exists(FrameFile(s, 3000)));
  const std::string page = SlurpText(s.dir / "out" / "kakunin.htm");
  EXPECT_NE(page.find("3000<img src=\"anim_3000.gif\"><br>\r\n</body>"), std::string::npos);
}

// ---- the program ----

struct Env {
  std::string name;
  std::optional<std::string> old;
  Env(const char* n, const std::optional<std::string>& v) : name(n) {
    if (const char* o = std::getenv(n)) old = o;
    if (v) {
      setenv(n, v->c_str(), 1);
    } else {
      unsetenv(n);
    }
  }
  ~Env() {
    if (old) {
      setenv(name.c_str(), old->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
};

TEST(SplitanProgram, DocumentsFolderFollowsUserDirs) {
  fs::path dir = FreshDir("xdg");
  fs::create_directories(dir / "home" / "Documents");
  fs::create_directories(dir / "config");
  Env home("HOME", (dir / "home").string());
  Env cfg("XDG_CONFIG_HOME", (dir / "config").string());
  EXPECT_EQ(splitan::DocumentsFolder(), (dir / "home" / "Documents").string() + "/");
  std::ofstream(dir / "config" / "user-dirs.dirs")
      << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
         "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente mit \\\"Q\\\"\"\n";
  EXPECT_EQ(splitan::DocumentsFolder(), (dir / "home").string() + "/Dokumente mit \"Q\"/");
  std::ofstream(dir / "config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n";
  EXPECT_EQ(splitan::DocumentsFolder(), "/srv/docs/");
  fs::remove(dir / "config" / "user-dirs.dirs");
  fs::remove(dir / "home" / "Documents");
  EXPECT_EQ(splitan::DocumentsFolder(), (dir / "home").string() + "/");
}

TEST(SplitanProgram, ExitStatusAndOutDir) {
  fs::path dir = FreshDir("program");
  fs::create_directories(dir / "out");
  Spit(dir / "a.gif", Build(Anim{2, 2, 0, 2, {Solid(0, 0, 2, 2, 1)}}));
  Spit(dir / "bad.gif", Bytes{'G', 'I', 'F'});
  Env noDisplay("DISPLAY", std::nullopt);
  Env noWayland("WAYLAND_DISPLAY", std::nullopt);
  EXPECT_EQ(splitan::RunSplitan({"--no-open"}), 2);
  EXPECT_EQ(splitan::RunSplitan(
                {"--no-open", "--out-dir", (dir / "out").string(), (dir / "a.gif").string()}),
            0);
  EXPECT_TRUE(fs::exists(dir / "out" / "a" / "a_001.gif"));
  EXPECT_EQ(splitan::RunSplitan({"--no-open", "--out-dir=" + (dir / "out").string(),
                                 (dir / "bad.gif").string(), (dir / "a.gif").string()}),
            1);
  EXPECT_TRUE(fs::exists(dir / "out" / "a_2" / "a_001.gif"));  // the next file still runs
  EXPECT_EQ(splitan::RunSplitan(
                {"--no-open", "--out-dir", (dir / "nowhere").string(), (dir / "a.gif").string()}),
            1);
  {
    Env out("SPLITAN_OUT_DIR", (dir / "out").string());
    EXPECT_EQ(splitan::RunSplitan({"--no-open", (dir / "a.gif").string()}), 0);
    EXPECT_TRUE(fs::exists(dir / "out" / "a_3"));
  }
  // The executable itself.
  const fs::path exe = fs::path(PAVA_BUILD_DIR) / "splitter" / "splitan";
  if (!fs::exists(exe)) GTEST_SKIP() << "splitan not built";
  const std::string cmd = exe.string() + " --no-open --out-dir " + (dir / "out").string() + " " +
                          (dir / "a.gif").string() + " 2>/dev/null";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_NE(std::system((exe.string() + " --no-open 2>/dev/null").c_str()), 0);
}

}  // namespace
