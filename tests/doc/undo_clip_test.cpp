// Undo after each kind of edit, Copy with and without a selection, Paste of
// every accepted depth and the refused DIBs.
#include <cstring>

#include "doc_fixture.h"
#include "res/strings.h"

namespace pava::test {
namespace {

using Undo = DocTest;
using Clip = DocTest;

// Reads four bytes, lowest first; the caller makes sure that at + 3 is inside the data. The top
// byte is cast before its shift, because a byte of 0x80 or more shifted by 24 as an int would
// reach the sign bit.
uint32_t U32(const std::vector<uint8_t>& d, size_t at) {
  return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | static_cast<uint32_t>(d[at + 3]) << 24;
}

// The part of the document an undo is compared on. The modified flag is not in it, since Undo
// leaves that flag alone, and neither is undoValid, which Undo clears.
struct Snapshot {
  std::vector<uint8_t> idx;
  Palette256 palette;
  std::array<int, 256> counts;
  int colnum;
  int fixedPalMode;
  int curColor;
  int transIndex;
};

// The values are filled in by position, so their order must follow the members of Snapshot;
// swapping two of the int members would still compile. They are copies, so later edits of the
// document do not reach them.
Snapshot Take(const CPavaDoc& d) {
  return {d.idxImage,
          d.reducer.state().palette,
          d.reducer.state().useCount,
          d.reducer.state().colnum,
          d.fixedPalMode,
          d.curColor,
          d.transIndex};
}

// Uses EXPECT rather than ASSERT, so one run reports each part that was not restored.
void ExpectSame(const CPavaDoc& d, const Snapshot& s) {
  EXPECT_EQ(d.idxImage, s.idx);
  EXPECT_EQ(d.reducer.state().palette, s.palette);
  EXPECT_EQ(d.reducer.state().useCount, s.counts);
  EXPECT_EQ(d.reducer.state().colnum, s.colnum);
  EXPECT_EQ(d.fixedPalMode, s.fixedPalMode);
  EXPECT_EQ(d.curColor, s.curColor);
  EXPECT_EQ(d.transIndex, s.transIndex);
}

TEST_F(Undo, RestoresAfterEachKindOfEdit) {
  OpenGradient();
  doc.changeColnum(std::min(8, doc.reducer.state().maxColnum));
  ui.leftZoom = 8;

  // HiFiAt (takes its own snapshot).
  Snapshot s = Take(doc);
  doc.HiFiAt(13, 9);
  // Proves that the edit took place; otherwise an undo after an edit that did nothing would pass
  // as well.
  ASSERT_EQ(doc.reducer.state().colnum, s.colnum + 1);
  doc.Undo();
  ExpectSame(doc, s);

  // A colour-count change after a palette edit (palEdited).
  doc.palEdited = 1;
  s = Take(doc);
  // No snapshot is taken here by the test. The Undo above used up the earlier one, so the next
  // Undo can only succeed if changeColnum took its own, which it does while palEdited is set.
  doc.changeColnum(3);
  doc.Undo();
  ExpectSame(doc, s);

  // Reconvert after a palette edit made by the caller.
  doc.curColor = 2;
  s = Take(doc);
  doc.reducer.editState().palette[0] = 0x00FF00FF;
  doc.Reconvert();
  doc.Undo();
  // Reconvert took its snapshot after the edit: the edited palette comes back
  // with the picture as it was before the re-mapping.
  EXPECT_EQ(doc.idxImage, s.idx);
  EXPECT_EQ(doc.reducer.state().palette[0], 0x00FF00FFu);
  EXPECT_EQ(doc.curColor, 2);
  // The undo brought back the edited entry 0, so the palette is put right by hand before the next
  // part.
  doc.reducer.editState().palette = s.palette;

  // A pixel edit by a tool, with the counts kept current by the caller.
  s = Take(doc);
  doc.TakeUndoSnapshot();
  const int old = doc.idxImage[0];
  // Chooses an entry that differs from the old one, so the pixel really changes: 0 becomes 1, and
  // 5 would become 0. One count goes down and the other up, which keeps their sum equal to the
  // number of pixels.
  const int now = old == 0 ? 1 : 0;
  doc.idxImage[0] = static_cast<uint8_t>(now);
  doc.reducer.editState().useCount[old]--;
  doc.reducer.editState().useCount[now]++;
  // Changed after the snapshot as well, so that ExpectSame also covers the return of the
  // transparent entry.
  doc.transIndex = 1;
  doc.Undo();
  ExpectSame(doc, s);
  EXPECT_EQ(doc.undoValid, 0);
  EXPECT_EQ(doc.IsModified(), 1);  // Undo leaves the modified flag alone
}

TEST_F(Undo, SecondUndoDoesNothing) {
  OpenGradient();
  doc.TakeUndoSnapshot();
  doc.changeColnum(3);
  doc.Undo();
  const Snapshot s = Take(doc);
  doc.changeColnum(2);  // not a snapshot-taking edit (palEdited is 0)
  const Snapshot after = Take(doc);
  // The first Undo spent the only snapshot. If it were still used, the colour count would jump
  // back from 2 to that of the opened picture.
  doc.Undo();
  ExpectSame(doc, after);
  (void)s;
}

TEST_F(Undo, SnapshotOfEmptyDocumentIsHarmless) {
  doc.TakeUndoSnapshot();
  doc.Undo();
  EXPECT_EQ(doc.undoValid, 0);
  // Undo without a picture must not bring up a message either.
  EXPECT_TRUE(ui.asked.empty());
}

TEST_F(Clip, CopyWholePictureIsIdxImageByteForByte) {
  doc.OpenPicture(Bmp24("s.bmp", 7, 2, [](int x, int y) { return x * 0x202020u + y * 0x800000u; }));
  ASSERT_TRUE(doc.HasPicture());
  // Puts a flag into the entry's top byte, so that the copy can be seen to leave it out.
  doc.reducer.editState().palette[0] = WithFlags(doc.reducer.editState().palette[0], PAL_LOCK);
  doc.CopyToClipboard();
  ASSERT_TRUE(ui.clipboard.has_value());
  const auto& d = *ui.clipboard;
  // The header takes 40 bytes and the 256 colours 1024, together 1064. A row of 7 pixels is padded
  // to 8 bytes, and there are 2 rows.
  ASSERT_EQ(d.size(), 1064u + 8u * 2u);
  // The offsets are those of a BITMAPINFOHEADER: 4 width, 8 height, 12 planes, 14 bits per pixel,
  // 16 compression, 20 image size, 32 colours used and 36 important colours.
  EXPECT_EQ(U32(d, 0), 40u);
  EXPECT_EQ(U32(d, 4), 7u);
  EXPECT_EQ(U32(d, 8), 2u);
  EXPECT_EQ(d[12] | d[13] << 8, 1);
  EXPECT_EQ(d[14] | d[15] << 8, 8);
  EXPECT_EQ(U32(d, 16), 0u);
  EXPECT_EQ(U32(d, 20), 16u);
  EXPECT_EQ(U32(d, 32), 256u);
  EXPECT_EQ(U32(d, 36), 0u);
  for (int i = 0; i < 256; ++i)
    EXPECT_EQ(U32(d, 40 + 4 * i), PalRgb(doc.reducer.state().palette[i]));
  EXPECT_EQ(d[43], 0);  // the locked entry's fourth byte
  // The copy has the same row order and padding as idxImage, so the two can be compared as a
  // whole.
  EXPECT_EQ(std::vector<uint8_t>(d.begin() + 1064, d.end()), doc.idxImage);
}

TEST_F(Clip, CopySelectionStartsWithItsBottomLine) {
  OpenGradient();
  ui.selection = SelRect{3, 4, 8, 7};  // 5 x 3
  doc.CopyToClipboard();
  ASSERT_TRUE(ui.clipboard.has_value());
  const auto& d = *ui.clipboard;
  EXPECT_EQ(U32(d, 4), 5u);
  EXPECT_EQ(U32(d, 8), 3u);
  EXPECT_EQ(U32(d, 20), 24u);
  EXPECT_EQ(U32(d, 32), 256u);
  // Rows of 5 pixels are padded to 8 bytes, which also gives the image size of 24 above.
  ASSERT_EQ(d.size(), 1064u + 8u * 3u);
  const size_t pitch = DibPitch(doc.imgWidth, 8);
  for (int r = 0; r < 3; ++r) {
    const int y = 6 - r;  // picture line of DIB row r
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(d[1064 + 8 * r + x],
                doc.idxImage[static_cast<size_t>(doc.imgHeight - 1 - y) * pitch + 3 + x]);
    // The three padding bytes must be zero, not the picture's pixels to the right of the
    // selection.
    for (int x = 5; x < 8; ++x) EXPECT_EQ(d[1064 + 8 * r + x], 0);
  }
}

TEST_F(Clip, CopyFailuresShowTheirMessages) {
  OpenGradient();
  ui.clipboardOpenFails = true;
  doc.CopyToClipboard();
  // Each switch is turned off before the next goes on, so every copy fails at one step only and
  // adds exactly one message.
  ui.clipboardOpenFails = false;
  ui.clipboardEmptyFails = true;
  doc.CopyToClipboard();
  ui.clipboardEmptyFails = false;
  ui.clipboardPutFails = true;
  doc.CopyToClipboard();
  EXPECT_EQ(ui.Messages(),
            (std::vector<std::string>{"クリップボードオープンエラー", "クリップボード消去エラー",
                                      "クリップボード出力エラー"}));
}

// Within the small pictures used here, green differs for each column and blue for each line, so a
// shifted or flipped pixel shows. The masks keep each channel in a byte: for (8, 5) red is 296 +
// 55 = 351, which becomes 95, and the colour is 0x5F2891.
uint32_t Pixel(int x, int y) {
  return static_cast<uint32_t>((x * 37 + y * 11) & 0xFF) << 16 |
         static_cast<uint32_t>((x * 5) & 0xFF) << 8 | static_cast<uint32_t>((y * 29) & 0xFF);
}

TEST_F(Clip, Paste24And32BitGiveTheSamePicture) {
  ui.clipboard = MakeDibTrue(9, 6, 24, Pixel);
  doc.PasteFromClipboard();
  ASSERT_TRUE(doc.HasPicture());
  EXPECT_EQ(doc.orgBitCount, 24);
  EXPECT_EQ(doc.baseName, "クリップボード");
  EXPECT_EQ(doc.extName, "");
  EXPECT_EQ(doc.fromClipboard, 1);
  // The extension is empty, so nothing follows the dot after the base name. The last number is the
  // depth of the pasted DIB.
  EXPECT_EQ(ui.title, "Pavatinto\u3000\u3000クリップボード.\u3000(9x6x24)");
  EXPECT_EQ(doc.xPelsPerMeter, 2835);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 9; ++x) {
      ui.leftZoom = 8;
      ASSERT_EQ(doc.ColorAt(x, y), Pixel(x, y));
    }
  // Copies, because the second paste replaces both buffers.
  const auto org24 = doc.orgImage;
  const auto idx24 = doc.idxImage;
  ui.clipboard = MakeDibTrue(9, 6, 32, Pixel);
  doc.PasteFromClipboard();
  ASSERT_TRUE(doc.HasPicture());
  EXPECT_EQ(doc.orgBitCount, 32);
  // The stored original is the same for both depths; only orgBitCount tells which one was pasted.
  EXPECT_EQ(doc.orgImage, org24);
  EXPECT_EQ(doc.idxImage, idx24);
  // Reload is not for a pasted picture.
  doc.changeColnum(2);
  doc.Reload();
  // The count of 2 set just before marks the present state; its survival shows that Reload did not
  // convert the picture anew.
  EXPECT_EQ(doc.reducer.state().colnum, 2);
}

TEST_F(Clip, Paste16BitDefaultAndBitFieldMasks) {
  // Two pixels of 5-5-5: pure red 0x7C00 and pure blue 0x001F.
  auto make = [](uint32_t compression, std::vector<uint32_t> masks, uint16_t p0, uint16_t p1) {
    std::vector<uint8_t> d;
    Le(d, 40, 4);
    Le(d, 2, 4);
    Le(d, 1, 4);
    Le(d, 1, 2);
    Le(d, 16, 2);
    Le(d, compression, 4);
    // Two pixels of 2 bytes fill a row of 4 bytes exactly, so no padding follows them.
    Le(d, 4, 4);
    Le(d, 0, 4);
    Le(d, 0, 4);
    Le(d, 0, 4);
    Le(d, 0, 4);
    // The masks stand between the 40-byte header and the pixels. With compression 0 there are none
    // and the pixels start at byte 40; compression 3 means bit fields and brings three masks.
    for (uint32_t m : masks) Le(d, m, 4);
    Le(d, p0, 2);
    Le(d, p1, 2);
    return d;
  };
  ui.leftZoom = 8;
  ui.clipboard = make(0, {}, 0x7C00, 0x001F);
  doc.PasteFromClipboard();
  ASSERT_TRUE(doc.HasPicture());
  // A 5-bit channel is shifted up, not stretched to 255: 31 becomes 31 * 8 = 248, or 0xF8.
  EXPECT_EQ(doc.ColorAt(0, 0), 0xF80000u);
  EXPECT_EQ(doc.ColorAt(1, 0), 0x0000F8u);
  // 5-6-5 with bit fields: 0xF800 red, 0x07E0 green.
  ui.clipboard = make(3, {0xF800, 0x07E0, 0x001F}, 0xF800, 0x07E0);
  doc.PasteFromClipboard();
  ASSERT_TRUE(doc.HasPicture());
  EXPECT_EQ(doc.ColorAt(0, 0), 0xF80000u);
  // Green has 6 bits here, so its full value is 63 * 4 = 252, or 0xFC.
  EXPECT_EQ(doc.ColorAt(1, 0), 0x00FC00u);
}

TEST_F(Clip, PasteIndexedDepths) {
  for (int bits : {1, 4, 8}) {
    SCOPED_TRACE(bits);
    const int colours = 1 << bits;
    // Green holds the entry's own number, so no two entries are equal and a wrong index shows as a
    // wrong colour.
    std::vector<uint32_t> table;
    for (int i = 0; i < colours; ++i)
      table.push_back(static_cast<uint32_t>((i * 97) & 0xFF) << 16 | static_cast<uint32_t>(i) << 8 |
                      static_cast<uint32_t>(255 - i));
    auto index = [&](int x, int y) { return (x * 3 + y * 7) % colours; };
    // With 11 pixels a row never ends on a 4-byte boundary: it takes 2, 6 or 11 bytes at 1, 4 and
    // 8 bits. The last byte is also only partly used at 1 and 4 bits.
    ui.clipboard = MakeDibIndexed(11, 5, bits, table, index);
    doc.settings.LoadOnly = 1;
    doc.PasteFromClipboard();
    ASSERT_TRUE(doc.HasPicture());
    EXPECT_EQ(doc.orgBitCount, bits);
    EXPECT_EQ(doc.keepIndexed, 1);
    // The whole table counts, used or not: at 8 bits there are 256 entries but only 55 pixels.
    EXPECT_EQ(doc.reducer.state().colnum, colours);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 11; ++x) {
        ASSERT_EQ(
            doc.idxImage[static_cast<size_t>(4 - y) * DibPitch(11, 8) + static_cast<size_t>(x)],
            index(x, y));
        ui.leftZoom = 8;
        ASSERT_EQ(doc.ColorAt(x, y), table[static_cast<size_t>(index(x, y))]);
      }
    for (int i = 0; i < colours; ++i) EXPECT_EQ(PalRgb(doc.reducer.state().palette[i]), table[i]);
    EXPECT_EQ(ui.title,
              "Pavatinto\u3000\u3000クリップボード.\u3000(11x5x" + std::to_string(bits) + ")");
    ExpectConsistent();
  }
  EXPECT_TRUE(ui.asked.empty());
}

// One way to make a valid DIB unacceptable: spoil changes the bytes in place, and message is the
// text the paste must then show.
struct BadDib {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> spoil;
  const char* message;
};

class PasteRefused : public DocTest, public ::testing::WithParamInterface<BadDib> {};

// Overwrites four bytes that are already there, lowest first, where Le appends; at + 3 must be
// inside the data.
void Set32(std::vector<uint8_t>& d, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) d[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

TEST_P(PasteRefused, WithItsMessageAndNoPicture) {
  // A picture is open beforehand, so the check below shows that a refused DIB leaves the document
  // empty instead of keeping the old picture.
  OpenGradient();
  std::vector<uint8_t> dib = MakeDibTrue(4, 3, 24, Pixel);
  GetParam().spoil(dib);
  ui.clipboard = dib;
  doc.PasteFromClipboard();
  EXPECT_FALSE(doc.HasPicture());
  EXPECT_EQ(ui.Messages(), std::vector<std::string>{GetParam().message});
}

// Besides a wrong header size, this text also answers data that ends too early: cut pixels, too
// many rows for the data or an oversized colour table.
const char kHeaderSize[] = "クリップボードヘッダサイズエラー";
const char kCompression[] = "圧縮には対応していません";
const char kFormat[] = "この形式には対応していません";
// Sizes that are zero, negative or too large to multiply end in this text, whereas 1000 rows, a
// possible size that the data cannot fill, gets the header text.
const char kMemory[] = "メモリが足りません";

// The base DIB is 4 x 3 at 24 bits, with rows of 12 bytes and 36 bytes of pixels, so one byte less
// already makes it too short. Each name becomes part of a test name and must be unique, with
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(
    Dibs, PasteRefused,
    ::testing::Values(
        BadDib{"CoreHeader", [](auto& d) { Set32(d, 0, 12); }, kHeaderSize},
        BadDib{"TooShortForHeader", [](auto& d) { d.resize(20); }, kHeaderSize},
        BadDib{"RunLength", [](auto& d) { Set32(d, 16, 1); }, kCompression},
        BadDib{"TwoBits", [](auto& d) { d[14] = 2; }, kFormat},
        BadDib{"BitFieldsOn24Bits", [](auto& d) { Set32(d, 16, 3); }, kFormat},
        BadDib{"TopDown", [](auto& d) { Set32(d, 8, static_cast<uint32_t>(-3)); }, kMemory},
        BadDib{"ZeroWidth", [](auto& d) { Set32(d, 4, 0); }, kMemory},
        BadDib{"HugeSize", [](auto& d) { Set32(d, 4, 0x7FFFFFFF), Set32(d, 8, 0x7FFFFFFF); },
               kMemory},
        // The header promises more rows than the data holds.
        BadDib{"PixelsCut", [](auto& d) { d.resize(d.size() - 1); }, kHeaderSize},
        BadDib{"TallerThanData", [](auto& d) { Set32(d, 8, 1000); }, kHeaderSize},
        // A colour table of four billion entries.
        BadDib{"HugeColourTable", [](auto& d) { Set32(d, 32, 0xFFFFFFFF); }, kHeaderSize}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Clip, PasteOfShortIndexedTableKeepsUnsetColours) {
  // An 8-bit DIB whose header says 2 colours: only those two are taken.
  ui.clipboard = MakeDibIndexed(3, 2, 8, {0x112233, 0x445566}, [](int x, int) { return x & 1; });
  doc.settings.LoadOnly = 1;
  doc.PasteFromClipboard();
  ASSERT_TRUE(doc.HasPicture());
  EXPECT_EQ(doc.filePalette[1], 0x445566u);
  // The pixels follow the two-entry table directly, so entry 2 must stay unset rather than be read
  // from them.
  EXPECT_EQ(doc.filePalette[2], kUnusedEntry);
}

TEST_F(Clip, PasteWithoutDibAndPasteRefusedByQuestion) {
  OpenGradient();
  doc.PasteFromClipboard();
  EXPECT_EQ(ui.Messages(), std::vector<std::string>{"クリップボードに画像データがありません"});
  // With no DIB on the clipboard the open picture stays, unlike after a DIB that is refused.
  EXPECT_TRUE(doc.HasPicture());

  doc.settings.Alert.Paste = 1;
  doc.changeColnum(3);
  const auto idx = doc.idxImage;
  const auto dib = MakeDibTrue(4, 4, 24, Pixel);
  ui.clipboard = dib;
  ui.answers.push_back(MsgAnswer::Cancel);
  doc.PasteFromClipboard();
  EXPECT_EQ(doc.idxImage, idx);
  EXPECT_EQ(*ui.clipboard, dib);
  // The gradient picture is 40 wide and the DIB 4, so the width alone tells whether the paste went
  // through.
  EXPECT_EQ(doc.imgWidth, 40);

  // In this mode the paste does nothing, though a valid DIB is still on the clipboard.
  doc.busyMode = 1;
  doc.PasteFromClipboard();
  EXPECT_EQ(doc.imgWidth, 40);
}

}  // namespace
}  // namespace pava::test

namespace pava::test {
namespace {

using CleanUp = DocTest;

TEST_F(CleanUp, NoiseRemovalCountsPacksAndUndoes) {
  doc.OpenPicture(Bmp24("w.bmp", 7, 7, [](int, int) { return 0xFFFFFFu; }));
  ASSERT_TRUE(doc.HasPicture());
  // Two colours, one isolated pixel of the second in the middle.
  doc.reducer.editState().colnum = 2;
  doc.reducer.editState().palette[0] = 0x00FFFFFF;
  doc.reducer.editState().palette[1] = 0x00000000;
  // The opened picture only provides the buffers; its colours and indexes are replaced by hand.
  // The counts must be taken again after these direct writes, or they would not match the pixels.
  std::fill(doc.idxImage.begin(), doc.idxImage.end(), 0);
  doc.idxImage[3 * DibPitch(7, 8) + 3] = 1;
  doc.reducer.countUsage();
  // Starts the running total at 5, so that the message can be seen to add to it: 1 pixel now, 6 in
  // all.
  doc.reducer.editState().erasedTotal = 5;
  // Selects the very entry that the removal leaves without pixels, with a drawing tool active, so
  // both have to be reset.
  doc.curColor = 1;
  doc.toolId = ID_TOOL_PEN;
  const auto idx = doc.idxImage;

  doc.RemoveNoise(false);
  EXPECT_EQ(doc.idxImage[3 * DibPitch(7, 8) + 3], 0);
  EXPECT_EQ(doc.reducer.state().erasedTotal, 6);
  EXPECT_EQ(ui.status[0], " 1 画素消去しました。（計 6 画素）");
  EXPECT_EQ(doc.reducer.state().colnum, 1);  // the unused entry was packed away
  EXPECT_EQ(doc.curColor, NO_COLOR);
  EXPECT_EQ(doc.toolId, ID_TOOL_POINT);
  EXPECT_EQ(doc.IsModified(), 1);
  ExpectConsistent();

  doc.Undo();
  EXPECT_EQ(doc.idxImage, idx);
  EXPECT_EQ(doc.reducer.state().colnum, 2);
  EXPECT_EQ(doc.reducer.state().erasedTotal, 5);
  EXPECT_EQ(doc.curColor, NO_COLOR);  // the snapshot was taken after the tool reset
  ExpectConsistent();

  // Bump correction on a clean picture changes nothing and says so.
  doc.CorrectBumps();
  // The undo brought the isolated pixel back, and the bump correction leaves it where it is.
  EXPECT_EQ(doc.idxImage, idx);
  // The total is the restored 5, not the 6 reached before the undo.
  EXPECT_EQ(ui.status[0], " 0 画素消去しました。（計 5 画素）");
}

TEST_F(CleanUp, FillWithAutoLockFreezesTheColour) {
  OpenGradient();
  doc.changeColnum(std::min(4, doc.reducer.state().maxColnum));
  doc.curColor = 1;
  // Cleared first, so that the 1 checked at the end can only come from the fill.
  doc.palRebuild = 0;
  ui.selection = SelRect{2, 3, 6, 5};
  doc.FillSelection(false);
  for (int y = 3; y < 5; ++y)
    for (int x = 2; x < 6; ++x) EXPECT_EQ(ReducedAt(x, y), PalRgb(doc.reducer.state().palette[1]));
  // The test does not touch AutoLock itself, so the lock depends on the settings the fixture
  // starts with.
  EXPECT_EQ(PalFlags(doc.reducer.state().palette[1]), PAL_LOCK2);
  EXPECT_EQ(doc.palRebuild, 1);
  ExpectConsistent();
}

}  // namespace
}  // namespace pava::test
