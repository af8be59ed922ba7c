// The clean-up commands and the modification of the original, driven through
// the document with a headless UI: noise removal and bump correction with
// their status texts and undo, the anti-alias preview with OK and Cancel, and
// crop, rotate and resize applied through the preview and converted again.
#include <numeric>

#include "doc_fixture.h"
#include "modify/modify_image.h"

namespace pava::test {
namespace {

constexpr uint32_t kBack = 0x204080;   // background
constexpr uint32_t kBlock = 0xE0E0E0;  // block on the right
constexpr uint32_t kSpeck = 0xFF0000;

// 12 x 10: background, a block at x >= 8, a lone speck at (2, 2) and a
// two-pixel speck at (3, 6)-(4, 6).
uint32_t Specks(int x, int y) {
  if ((x == 2 && y == 2) || (y == 6 && (x == 3 || x == 4))) return kSpeck;
  return x >= 8 ? kBlock : kBack;
}

class CleanUpTest : public DocTest {
 protected:
  void OpenSpecks() {
    doc.settings.InitColnum = 3;  // three pixels of the speck colour would not be proposed
    doc.OpenPicture(Bmp24("specks.bmp", 12, 10, Specks));
    ASSERT_TRUE(doc.HasPicture());
    ASSERT_EQ(doc.reducer.state().colnum, 3);
    ASSERT_EQ(ReducedAt(2, 2), kSpeck);
  }
  const std::string& Status() const { return ui.status[0]; }
};

TEST_F(CleanUpTest, NoiseRemovalCountsPerRunAndInTotalAndUndoes) {
  OpenSpecks();
  doc.curColor = 1;
  doc.toolId = ID_TOOL_PEN;

  // Plain: only the lone pixel; the pair keeps each other.
  doc.RemoveNoise(false);
  EXPECT_EQ(Status(), " 1 画素消去しました。（計 1 画素）");
  EXPECT_EQ(ReducedAt(2, 2), kBack);
  EXPECT_EQ(ReducedAt(3, 6), kSpeck);
  EXPECT_EQ(doc.toolId, ID_TOOL_POINT);
  EXPECT_EQ(doc.curColor, NO_COLOR);
  EXPECT_EQ(doc.IsModified(), 1);
  ExpectConsistent();
  EXPECT_EQ(doc.reducer.state().colnum, 3);  // the speck colour is still used

  // Pattern variant: the pair goes too; the total grows, and the colour
  // nobody uses any more is packed away ("AutoPalpack").
  doc.RemoveNoise(true);
  EXPECT_EQ(Status(), " 2 画素消去しました。（計 3 画素）");
  EXPECT_EQ(ReducedAt(3, 6), kBack);
  EXPECT_EQ(ReducedAt(4, 6), kBack);
  EXPECT_EQ(doc.reducer.state().erasedTotal, 3);
  EXPECT_EQ(doc.reducer.state().colnum, 2);
  ExpectConsistent();

  // Undo puts back the picture before the second run, with its palette and total.
  doc.Undo();
  EXPECT_EQ(doc.reducer.state().colnum, 3);
  EXPECT_EQ(doc.reducer.state().erasedTotal, 1);
  EXPECT_EQ(ReducedAt(3, 6), kSpeck);
  EXPECT_EQ(ReducedAt(2, 2), kBack);
  ExpectConsistent();
  doc.RemoveNoise(true);
  EXPECT_EQ(Status(), " 2 画素消去しました。（計 3 画素）");
}

TEST_F(CleanUpTest, NoiseRemovalKeepsToTheSelectionAndDoesNotPackAKeptPalette) {
  OpenSpecks();
  ui.selection = SelRect{5, 0, 12, 10};  // no speck inside
  const std::vector<uint8_t> before = doc.idxImage;
  doc.RemoveNoise(false);
  EXPECT_EQ(Status(), " 0 画素消去しました。（計 0 画素）");
  doc.RemoveNoise(true);
  EXPECT_EQ(doc.idxImage, before);

  // No packing while the palette is kept: the speck colour stays an entry.
  ui.selection = SelRect{};
  doc.settings.LoadOnly = 0;
  doc.keepIndexed = 1;
  doc.RemoveNoise(true);
  EXPECT_EQ(Status(), " 3 画素消去しました。（計 3 画素）");
  EXPECT_EQ(doc.reducer.state().colnum, 3);
  ExpectConsistent();
}

// 16 x 10: kBack above y = 5, kBlock from y = 5 on, and one kBack pixel at
// (8, 5) sticking out of the upper area on a long straight edge.
uint32_t Bump(int x, int y) {
  if (x == 8 && y == 5) return kBack;
  return y < 5 ? kBack : kBlock;
}

TEST_F(CleanUpTest, BumpCorrectionStraightensTheEdgeAndAddsToTheTotal) {
  doc.OpenPicture(Bmp24("bump.bmp", 16, 10, Bump));
  ASSERT_TRUE(doc.HasPicture());
  doc.RemoveNoise(false);  // the bump touches its area: not noise
  EXPECT_EQ(Status(), " 0 画素消去しました。（計 0 画素）");
  doc.curColor = 0;
  doc.CorrectBumps();
  EXPECT_EQ(Status(), " 1 画素消去しました。（計 1 画素）");
  EXPECT_EQ(ReducedAt(8, 5), kBlock);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(ReducedAt(x, y), y < 5 ? kBack : kBlock) << x << y;
  EXPECT_EQ(doc.curColor, NO_COLOR);
  EXPECT_EQ(doc.undoValid, 1);
  ExpectConsistent();
  doc.Undo();
  EXPECT_EQ(ReducedAt(8, 5), kBack);
  EXPECT_EQ(doc.reducer.state().erasedTotal, 0);
  ExpectConsistent();
}

// ---- Anti-aliasing ----

// 24 x 12: black below a staircase of steps four pixels long, white above.
uint32_t Stairs(int x, int y) {
  return x >= 4 * (y - 3) ? 0xFFFFFF : 0x000000;
}

class AntiAliasDocTest : public DocTest {
 protected:
  void OpenStairs() {
    doc.OpenPicture(Bmp24("stairs.bmp", 24, 12, Stairs));
    ASSERT_TRUE(doc.HasPicture());
    ASSERT_EQ(doc.reducer.state().colnum, 2);
    palette = doc.reducer.state().palette;
    useCount = doc.reducer.state().useCount;
    picture = doc.idxImage;
  }
  int PreviewSum() const {
    return std::accumulate(doc.reducer.state().useCount.begin(), doc.reducer.state().useCount.end(),
                           0);
  }
  Palette256 palette{};
  std::array<int, 256> useCount{};
  std::vector<uint8_t> picture;
};

TEST_F(AntiAliasDocTest, LevelsPreviewAndCancelRestoresEverythingExactly) {
  OpenStairs();
  ASSERT_TRUE(doc.BeginAntiAliasPreview());
  EXPECT_EQ(doc.busyMode, 2);
  EXPECT_EQ(doc.undoValid, 1);
  EXPECT_EQ(doc.previewImage, doc.idxImage);

  EXPECT_EQ(doc.AntiAliasPreview(3, 0), AntiAliasResult::Done);
  EXPECT_GT(doc.reducer.state().colnum, 2);  // blend colours appended
  EXPECT_NE(doc.previewImage, picture);
  EXPECT_EQ(doc.idxImage, picture);  // the picture itself waits for OK
  EXPECT_EQ(PreviewSum(), 24 * 12);

  // Level 0 shows the picture unchanged; the blend colours go again.
  EXPECT_EQ(doc.AntiAliasPreview(0, 0), AntiAliasResult::Done);
  EXPECT_EQ(doc.previewImage, picture);
  EXPECT_EQ(doc.reducer.state().colnum, 2);

  doc.AntiAliasPreview(2, 0);
  doc.AntiAliasPreview(3, 0);
  doc.AntiAliasCancel();
  EXPECT_EQ(doc.busyMode, 0);
  EXPECT_TRUE(doc.previewImage.empty());
  EXPECT_EQ(doc.reducer.state().colnum, 2);
  EXPECT_EQ(doc.reducer.state().palette, palette);
  EXPECT_EQ(doc.reducer.state().useCount, useCount);
  EXPECT_EQ(doc.idxImage, picture);
  EXPECT_EQ(doc.undoValid, 0);
  ExpectConsistent();
}

TEST_F(AntiAliasDocTest, OkKeepsThePreviewAndUndoGoesBack) {
  OpenStairs();
  doc.transIndex = 1;
  doc.curColor = 0;
  ASSERT_TRUE(doc.BeginAntiAliasPreview());
  doc.AntiAliasPreview(3, 0);
  const PixelBuffer preview = doc.previewImage;
  const int colnum = doc.reducer.state().colnum;
  doc.AntiAliasOk();
  EXPECT_EQ(doc.busyMode, 0);
  EXPECT_EQ(doc.idxImage, preview);
  EXPECT_TRUE(doc.previewImage.empty());
  EXPECT_EQ(doc.reducer.state().colnum, colnum);
  EXPECT_EQ(doc.curColor, NO_COLOR);
  EXPECT_EQ(doc.transIndex, -1);
  EXPECT_EQ(doc.IsModified(), 1);
  ExpectConsistent();
  // The blend colours are added beyond the generated count.
  EXPECT_GT(doc.reducer.state().colnum, doc.reducer.state().maxColnum);

  doc.Undo();
  EXPECT_EQ(doc.idxImage, picture);
  EXPECT_EQ(doc.reducer.state().colnum, 2);
  EXPECT_EQ(doc.reducer.state().palette, palette);
  EXPECT_EQ(doc.transIndex, 1);
  ExpectConsistent();
}

TEST_F(AntiAliasDocTest, AtTwoHundredFiftySixColoursThePreviewStaysPlain) {
  OpenStairs();
  // Fill the palette with colours far from every grey a blend could need.
  for (int i = 2; i < 256; ++i) doc.reducer.editState().palette[i] = MakePal(255, i, 0);
  doc.reducer.editState().colnum = 256;
  const Palette256 full = doc.reducer.state().palette;
  ASSERT_TRUE(doc.BeginAntiAliasPreview());
  EXPECT_EQ(doc.AntiAliasPreview(1, 0), AntiAliasResult::TooManyColours);
  EXPECT_EQ(ui.Messages().back(), "色数が多すぎて処理できません");
  EXPECT_EQ(doc.previewImage, picture);
  EXPECT_EQ(doc.reducer.state().colnum, 256);
  EXPECT_EQ(doc.reducer.state().palette, full);
  doc.AntiAliasCancel();
  EXPECT_EQ(doc.reducer.state().colnum, 256);
  EXPECT_EQ(doc.busyMode, 0);
}

TEST_F(AntiAliasDocTest, RefusedWhileBusyOrWithAFixedOrKeptPalette) {
  OpenStairs();
  doc.keepIndexed = 1;
  EXPECT_FALSE(doc.BeginAntiAliasPreview());
  doc.keepIndexed = 0;
  doc.busyMode = 1;
  EXPECT_FALSE(doc.BeginAntiAliasPreview());
  EXPECT_TRUE(doc.previewImage.empty());
  doc.busyMode = 0;
  // Without the preview open the dialog's buttons change nothing.
  EXPECT_EQ(doc.AntiAliasPreview(3, 0), AntiAliasResult::Done);
  doc.AntiAliasOk();
  EXPECT_EQ(doc.idxImage, picture);
  EXPECT_EQ(doc.reducer.state().colnum, 2);
}

// ---- Modify the original ----

class ModifyDocTest : public DocTest {
 protected:
  void SetUp() override {
    DocTest::SetUp();
    doc.settings.Scroll = 1;
    ui.onModifySheetDestroyed = [this] { doc.EndModifyOriginal(savedScroll); };
  }
  void OpenSheet() {
    savedScroll = doc.BeginModifyOriginal();
    ASSERT_EQ(savedScroll, 1);
    ASSERT_EQ(doc.busyMode, 1);
    ASSERT_EQ(doc.settings.Scroll, 0);
  }
  // 0x00RRGGBB of the original at picture (x, y).
  uint32_t OrgAt(int x, int y) const {
    const uint8_t* p =
        &doc.orgImage[static_cast<size_t>(doc.imgHeight - 1 - y) * DibPitch(doc.imgWidth, 24) +
                      static_cast<size_t>(x) * 3];
    return static_cast<uint32_t>(p[2]) << 16 | p[1] << 8 | p[0];
  }
  int savedScroll = -1;
};

struct ModifyCase {
  const char* name;
  int kind;
  int angle;     // rotate
  SelRect crop;  // crop
  int width, height;
  // Expected: the new size and a pixel of the new original that must equal
  // Gradient(srcX, srcY).
  int newW, newH, x, y, srcX, srcY;
};

class ModifyKinds : public ModifyDocTest, public ::testing::WithParamInterface<ModifyCase> {};

TEST_P(ModifyKinds, AppliedPreviewIsConvertedAsANewPicture) {
  const ModifyCase& c = GetParam();
  OpenGradient();
  doc.RemoveNoise(false);  // an undo snapshot to lose
  doc.reducer.editState().palette[0] = WithFlags(doc.reducer.editState().palette[0], PAL_LOCK);
  doc.curColor = 0;
  OpenSheet();
  if (c.kind == kModifyRotate) {
    doc.rotAngle = c.angle;
    const RotSize s = RotatedSize(doc.imgWidth, doc.imgHeight, c.angle);
    doc.previewWidth = s.width;
    doc.previewHeight = s.height;
  } else {
    ui.leftSelection = c.crop;
    doc.previewWidth = c.width;
    doc.previewHeight = c.height;
  }
  doc.MakePreview(c.kind);
  ASSERT_FALSE(doc.previewImage.empty());
  EXPECT_EQ(ui.leftWidth, c.newW);
  EXPECT_EQ(ui.leftHeight, c.newH);
  EXPECT_EQ(doc.imgWidth, 40);  // nothing applied yet

  doc.ApplyPreview(c.kind);
  EXPECT_EQ(ui.modifySheetDestroyed, 1);
  EXPECT_EQ(doc.busyMode, 0);
  EXPECT_EQ(doc.settings.Scroll, 1);
  EXPECT_TRUE(doc.previewImage.empty());
  EXPECT_EQ(doc.imgWidth, c.newW);
  EXPECT_EQ(doc.imgHeight, c.newH);
  EXPECT_EQ(doc.idxImage.size(), DibPitch(c.newW, 8) * static_cast<size_t>(c.newH));
  EXPECT_EQ(OrgAt(c.x, c.y), Gradient(c.srcX, c.srcY));
  EXPECT_EQ(ui.title, "Pavatinto　　in.bmp　(" + std::to_string(c.newW) + "x" +
                          std::to_string(c.newH) + "x24)");
  EXPECT_EQ(doc.IsModified(), 1);
  EXPECT_EQ(doc.undoValid, 0);
  EXPECT_EQ(doc.curColor, NO_COLOR);
  for (const PalEntry e : doc.reducer.state().palette) ASSERT_EQ(PalFlags(e), 0);
  EXPECT_EQ(doc.reducer.state().erasedTotal, 0);
  ExpectConsistent();
  // A fresh palette generated from the new original.
  EXPECT_GT(doc.reducer.state().maxColnum, 100);
  EXPECT_LE(doc.reducer.state().colnum, doc.reducer.state().maxColnum);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ModifyKinds,
    ::testing::Values(
        // Clockwise: the top-left pixel ends at the top-right.
        ModifyCase{"Rotate90", kModifyRotate, 90, {}, 0, 0, 30, 40, 29, 0, 0, 0},
        ModifyCase{"RotateMinus90", kModifyRotate, -90, {}, 0, 0, 30, 40, 0, 39, 0, 0},
        ModifyCase{"Crop", kModifyCrop, 0, SelRect{5, 4, 25, 14}, 20, 10, 20, 10, 0, 0, 5, 4},
        // Halving a flat block keeps its colour.
        ModifyCase{"Resize", kModifyResize, 0, {}, 20, 15, 20, 15, 1, 1, 2, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModifyDocTest, ClosingTheSheetLeavesEverythingAsItWas) {
  OpenGradient();
  doc.RemoveNoise(false);
  const PixelBuffer org = doc.orgImage;
  const std::vector<uint8_t> idx = doc.idxImage;
  const Palette256 pal = doc.reducer.state().palette;
  OpenSheet();
  doc.rotAngle = 30;
  const RotSize s = RotatedSize(40, 30, 30);
  doc.previewWidth = s.width;
  doc.previewHeight = s.height;
  doc.MakePreview(kModifyRotate);
  ASSERT_FALSE(doc.previewImage.empty());
  EXPECT_EQ(ui.leftWidth, s.width);

  doc.EndModifyOriginal(savedScroll);  // the close box
  EXPECT_TRUE(doc.previewImage.empty());
  EXPECT_EQ(ui.leftWidth, 40);
  EXPECT_EQ(ui.leftHeight, 30);
  EXPECT_EQ(doc.busyMode, 0);
  EXPECT_EQ(doc.settings.Scroll, 1);
  EXPECT_EQ(doc.orgImage, org);
  EXPECT_EQ(doc.idxImage, idx);
  EXPECT_EQ(doc.reducer.state().palette, pal);
  EXPECT_EQ(doc.imgWidth, 40);
  EXPECT_EQ(doc.undoValid, 1);
}

// A free rotation fills the corners with the rotation background of
// "RotBGcol", red, green and blue in their places.
TEST_F(ModifyDocTest, FreeRotationFillsTheCornersWithTheSavedBackground) {
  OpenGradient();
  doc.settings.RotBGcol.r = 10;
  doc.settings.RotBGcol.g = 20;
  doc.settings.RotBGcol.b = 30;
  OpenSheet();
  doc.rotAngle = 45;
  const RotSize s = RotatedSize(40, 30, 45);
  doc.previewWidth = s.width;
  doc.previewHeight = s.height;
  doc.MakePreview(kModifyRotate);
  ASSERT_EQ(doc.previewImage.size(), DibPitch(s.width, 24) * static_cast<size_t>(s.height));
  const size_t pitch = DibPitch(s.width, 24);
  for (const size_t at : {size_t{0}, static_cast<size_t>(s.width - 1) * 3, (s.height - 1) * pitch,
                          (s.height - 1) * pitch + (s.width - 1) * 3}) {
    EXPECT_EQ(doc.previewImage[at], 30) << at;  // blue
    EXPECT_EQ(doc.previewImage[at + 1], 20) << at;
    EXPECT_EQ(doc.previewImage[at + 2], 10) << at;  // red
  }
  doc.settings.RotBGcol.r = 0;
  doc.EndModifyOriginal(savedScroll);
  EXPECT_EQ(doc.settings.RotBGcol.r, 10) << "the page's colour is saved again";
}

TEST_F(ModifyDocTest, WithoutAPreviewApplyOnlyClosesTheSheet) {
  OpenGradient();
  const PixelBuffer org = doc.orgImage;
  OpenSheet();
  doc.previewWidth = 0;  // cannot be allocated
  doc.previewHeight = 10;
  doc.MakePreview(kModifyResize);
  EXPECT_EQ(ui.Messages().back(), "メモリが足りません");
  EXPECT_TRUE(doc.previewImage.empty());
  // A crop rectangle that does not fit the preview size makes no preview either.
  ui.leftSelection = SelRect{0, 0, 50, 10};
  doc.previewWidth = 50;
  doc.MakePreview(kModifyCrop);
  EXPECT_TRUE(doc.previewImage.empty());
  doc.ApplyPreview(kModifyCrop);
  EXPECT_EQ(ui.modifySheetDestroyed, 1);
  EXPECT_EQ(doc.busyMode, 0);
  EXPECT_EQ(doc.orgImage, org);
  EXPECT_EQ(doc.imgWidth, 40);
}

TEST_F(ModifyDocTest, AKeptIndexedPictureIsReducedAfterItsOriginalChanged) {
  // 8-bit indexed 6 x 4: columns of four colours.
  const std::vector<uint32_t> table = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};
  WriteFile(Path("ix.bmp"),
            DibToBmp(MakeDibIndexed(6, 4, 8, table, [](int x, int) { return x % 4; })));
  doc.settings.LoadOnly = 1;
  doc.OpenPicture(Path("ix.bmp"));
  ASSERT_EQ(doc.keepIndexed, 1);
  OpenSheet();
  doc.rotAngle = 90;
  doc.previewWidth = 4;
  doc.previewHeight = 6;
  doc.MakePreview(kModifyRotate);
  doc.ApplyPreview(kModifyRotate);
  EXPECT_EQ(doc.keepIndexed, 0);
  ASSERT_EQ(doc.imgWidth, 4);
  // Picture column x became line x: line 0 red, line 1 green, ...
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 4; ++x) ASSERT_EQ(ReducedAt(x, y), table[y % 4]) << x << "," << y;
  ExpectConsistent();
}

}  // namespace
}  // namespace pava::test
