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
  EXPECT_EQ(doc.reducer.useCount[0], 3);
  EXPECT_EQ(doc.reducer.useCount[1], 5);
  EXPECT_EQ(doc.undoValid, 1);
  EXPECT_EQ(doc.IsModified(), 1);
}

TEST_F(FillTest, AltFillsOutsideAndAWholePictureSelectionChangesNothing) {
  const std::vector<uint8_t> before = doc.idxImage;
  ui.selection = SelRect{0, 0, 4, 2};
  ASSERT_TRUE(Run(ID_SELECT_FILL, Modifiers{.alt = true}));
  EXPECT_EQ(doc.idxImage, before);
  EXPECT_EQ(doc.reducer.useCount[0], 4);
  EXPECT_EQ(doc.reducer.useCount[1], 4);

  ui.selection = SelRect{0, 0, 3, 2};  // outside: the column x = 3
  ASSERT_TRUE(Run(ID_SELECT_FILL, Modifiers{.alt = true}));
  EXPECT_EQ(doc.idxImage, (std::vector<uint8_t>{0, 1, 0, 1, 1, 0, 1, 1}));
  EXPECT_EQ(doc.reducer.useCount[1], 5);
}

TEST_F(CommandTest, PackLeavesTheSettingAlone) {
  LoadPicture();
  doc.reducer.colnum = 3;  // entry 2 is used by no pixel
  doc.reducer.palette[2] = MakePal(10, 20, 30);
  doc.settings.AutoPalpack = 0;
  ASSERT_TRUE(Run(ID_PALETTE_PACK));
  EXPECT_EQ(doc.reducer.colnum, 2);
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

}  // namespace
}  // namespace pava
