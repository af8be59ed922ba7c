// Commands whose work is a document operation: fill, pack, the anti-alias
// preview, run through the command table.
#include <numeric>

#include "command_fixture.h"

namespace pava {
namespace {

class FillTest : public CommandTest {
 protected:
  void SetUp() override {
    LoadPicture();
    doc.settings.AutoPalpack = 0;
    doc.settings.AutoLock = 0;
    doc.curColor = 1;
  }
};

TEST_F(FillTest, FillsInsideTheSelection) {
  // Picture rows top to bottom: y=0 is buffer row 1.
  //   y=0: 1 0 1 0
  //   y=1: 0 1 0 1
  ui.selection = SelRect{0, 0, 2, 1};  // (0,0) and (1,0)
  ASSERT_TRUE(Run(ID_SELECT_FILL));
  EXPECT_EQ(doc.idxImage, (std::vector<uint8_t>{0, 1, 0, 1, 1, 1, 1, 0}));
  EXPECT_EQ(doc.reducer.state().useCount[0], 3);
  EXPECT_EQ(doc.reducer.state().useCount[1], 5);
  EXPECT_EQ(doc.undoValid, 1);
  EXPECT_EQ(doc.IsModified(), 1);
}

TEST_F(FillTest, AltFillsOutsideAndAWholePictureSelectionChangesNothing) {
  const std::vector<uint8_t> before = doc.idxImage;
  ui.selection = SelRect{0, 0, 4, 2};
  ASSERT_TRUE(Run(ID_SELECT_FILL, Modifiers{.alt = true}));
  EXPECT_EQ(doc.idxImage, before);
  EXPECT_EQ(doc.reducer.state().useCount[0], 4);
  EXPECT_EQ(doc.reducer.state().useCount[1], 4);

  ui.selection = SelRect{0, 0, 3, 2};  // outside: the column x = 3
  ASSERT_TRUE(Run(ID_SELECT_FILL, Modifiers{.alt = true}));
  EXPECT_EQ(doc.idxImage, (std::vector<uint8_t>{0, 1, 0, 1, 1, 0, 1, 1}));
  EXPECT_EQ(doc.reducer.state().useCount[1], 5);
}

TEST_F(CommandTest, PackLeavesTheSettingAlone) {
  LoadPicture();
  doc.reducer.editState().colnum = 3;  // entry 2 is used by no pixel
  doc.reducer.editState().palette[2] = MakePal(10, 20, 30);
  doc.settings.AutoPalpack = 0;
  ASSERT_TRUE(Run(ID_PALETTE_PACK));
  EXPECT_EQ(doc.reducer.state().colnum, 2);
  EXPECT_EQ(doc.settings.AutoPalpack, 0);
  EXPECT_EQ(doc.IsModified(), 1);
}

TEST_F(CommandTest, AntiAliasPreviewMakesTheDocumentBusy) {
  LoadPicture();
  doc.toolId = ID_TOOL_LOCK;
  state.ditherDialogShown = true;
  ASSERT_TRUE(Run(ID_ANTIALIAS));
  EXPECT_EQ(doc.busyMode, 2);
  EXPECT_EQ(doc.toolId, ID_TOOL_POINT);
  EXPECT_EQ(doc.previewImage, doc.idxImage);
  EXPECT_EQ(doc.aaBackup.SavedColnum(), 2);
  EXPECT_EQ(frame.calls.back(), "OpenAntiAliasDialog");
  EXPECT_NE(std::find(frame.calls.begin(), frame.calls.end(), "HideDitherDialog"),
            frame.calls.end());
  // During the preview the selection can still be cleared, nothing else edits.
  ui.selection = SelRect{0, 0, 1, 1};
  EXPECT_TRUE(Enabled(ID_SELECT_CLEAR));
  EXPECT_FALSE(Enabled(ID_NOISE_REMOVAL));
}

TEST_F(CommandTest, NoiseRemovalWithShiftRunsThePatternVariant) {
  // 6 x 5 of index 0 with a two-pixel speck of index 1 at (2, 2)-(3, 2):
  // the plain variant keeps it (each pixel has its partner), the pattern
  // variant removes both.
  doc.imgWidth = 6;
  doc.imgHeight = 5;
  doc.orgBitCount = 24;
  doc.orgImage.assign(DibPitch(6, 24) * 5, 0x80);
  doc.idxImage.assign(DibPitch(6, 8) * 5, 0);
  doc.idxImage[2 * DibPitch(6, 8) + 2] = doc.idxImage[2 * DibPitch(6, 8) + 3] = 1;
  doc.reducer.setPicture({nullptr, doc.idxImage.data(), 6, 5, 0});
  doc.reducer.editState().colnum = 2;
  doc.reducer.editState().maxColnum = 2;
  doc.reducer.editState().palette[0] = MakePal(0, 0, 0);
  doc.reducer.editState().palette[1] = MakePal(255, 255, 255);
  doc.reducer.countUsage();
  doc.settings.AutoPalpack = 0;
  const std::vector<uint8_t> before = doc.idxImage;

  ASSERT_TRUE(Run(ID_NOISE_REMOVAL));
  EXPECT_EQ(doc.idxImage, before);
  EXPECT_EQ(ui.status[0], " 0 画素消去しました。（計 0 画素）");
  ASSERT_TRUE(Run(ID_NOISE_REMOVAL, Modifiers{.shift = true}));
  EXPECT_EQ(ui.status[0], " 2 画素消去しました。（計 2 画素）");
  EXPECT_EQ(doc.reducer.state().useCount[1], 0);
  EXPECT_EQ(doc.reducer.state().useCount[0], 30);
  ASSERT_TRUE(Run(ID_EDIT_UNDO));
  EXPECT_EQ(doc.idxImage, before);
  EXPECT_EQ(doc.reducer.state().erasedTotal, 0);
  doc.busyMode = 1;
  EXPECT_FALSE(Run(ID_BUMP_CORRECTION));
}

}  // namespace
}  // namespace pava
