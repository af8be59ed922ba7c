// Enable and check rules of the command table, evaluated headlessly.
#include <algorithm>
#include <set>

#include "command_fixture.h"

namespace pava {
namespace {

using Ids = std::vector<int>;

// Sets document, selection and view fields directly, then asks the table which commands are
// enabled or checked; no command is executed. Whole-state tests compare the full list of enabled
// ids, so a command enabled by mistake fails as surely as a missing one. Single-rule tests change
// one condition at a time and often put it back, so later checks in the same test depend on those
// resets. Expected lists are written in reading order and sorted here before comparison.
Ids Sorted(Ids v) {
  std::sort(v.begin(), v.end());
  return v;
}

// These stay enabled while the document is busy but not without a picture.
const Ids kZoomIds = {ID_ZOOM_FIT,  ID_ZOOM_1,       ID_ZOOM_2,  ID_ZOOM_4,  ID_ZOOM_8,
                      ID_ZOOM_HALF, ID_ZOOM_QUARTER, ID_ZOOM_IN, ID_ZOOM_OUT};
// Enabled in the busy state and without a picture alike, so both expected lists include them.
const Ids kAlwaysIds = {ID_APP_EXIT,     ID_HELP_FINDER,  ID_HELP,
                        ID_CONTEXT_HELP, ID_DEFAULT_HELP, ID_HOMEPAGE};

// Everything a command could want: picture, selection, colour, undo, clipboard.
class RichState : public CommandTest {
 protected:
  RichState() {
    LoadPicture();
    // Columns 1 and 2 over both rows: right and bottom are exclusive, so this is a 2 x 2 area.
    ui.selection = SelRect{1, 0, 3, 2};
    doc.curColor = 1;
    doc.undoValid = 1;
    state.clipboardHasDib = true;
  }
};

TEST_F(RichState, IdleEnablesEveryCommand) {
  // The enabled ids are a filtered copy of the table, so equal sizes mean that nothing was
  // filtered out.
  EXPECT_EQ(EnabledIds().size(), AllCommands().size());
}

TEST_F(RichState, ModifyOriginalSheetLeavesOnlyZoomHelpHomePageAndExit) {
  doc.busyMode = 1;
  Ids expected = kZoomIds;
  expected.insert(expected.end(), kAlwaysIds.begin(), kAlwaysIds.end());
  EXPECT_EQ(EnabledIds(), Sorted(expected));
  // A selection exists here, so it is the busy mode that blocks clearing; mode 2 allows it.
  EXPECT_FALSE(Enabled(ID_SELECT_CLEAR));
}

TEST_F(RichState, AntiAliasPreviewKeepsClearingTheSelection) {
  doc.busyMode = 2;
  EXPECT_TRUE(Enabled(ID_SELECT_CLEAR));
  EXPECT_FALSE(Enabled(ID_SELECT_FILL));
  EXPECT_FALSE(Enabled(ID_EDIT_UNDO));
  // Even in the preview, clearing needs something selected.
  ui.selection = SelRect{};
  EXPECT_FALSE(Enabled(ID_SELECT_CLEAR));
}

TEST_F(CommandTest, WithoutAPictureOnlyFileAndSettingsCommandsRemain) {
  Ids expected = {ID_FILE_OPEN, ID_FILE_PALETTE_READ, ID_OPT_REDUCTION,
                  ID_OPT_SAVE,  ID_OPT_DISPLAY,       ID_CORR_TOOLBAR};
  expected.insert(expected.end(), kAlwaysIds.begin(), kAlwaysIds.end());
  // Paste is absent from the list because the clipboard is empty; a picture there is enough to
  // enable it.
  EXPECT_EQ(EnabledIds(), Sorted(expected));
  state.clipboardHasDib = true;
  EXPECT_TRUE(Enabled(ID_EDIT_PASTE));
}

TEST_F(CommandTest, KeptIndexedPictureReconvertsOnlyInFixedPaletteMode) {
  LoadPicture();
  doc.keepIndexed = 1;
  doc.sliderLock = 1;
  EXPECT_FALSE(Enabled(ID_RECONVERT));
  EXPECT_FALSE(Enabled(ID_FIXED_PALETTE));
  EXPECT_FALSE(Enabled(ID_PALETTE_PACK));
  EXPECT_FALSE(Enabled(ID_ANTIALIAS));
  EXPECT_FALSE(Enabled(ID_COLNUM_SLIDER));
  // Fixed palette mode brings reconversion back while the picture is still kept indexed.
  doc.fixedPalMode = 1;
  EXPECT_TRUE(Enabled(ID_RECONVERT));
  // With both flags off, reconversion is enabled again, so either condition alone suffices.
  doc.keepIndexed = 0;
  doc.fixedPalMode = 0;
  EXPECT_TRUE(Enabled(ID_RECONVERT));
}

TEST_F(CommandTest, PictureRulesFollowTheDocument) {
  LoadPicture();
  // Reload needs a file: a pasted picture cannot be read again.
  EXPECT_TRUE(Enabled(ID_FILE_RELOAD));
  doc.fromClipboard = 1;
  EXPECT_FALSE(Enabled(ID_FILE_RELOAD));

  // Adding colours needs room and a free palette.
  EXPECT_TRUE(Enabled(ID_TOOL_ADD));
  // 256 entries fill the palette, as pixels are 8-bit indices.
  doc.reducer.editState().colnum = 256;
  EXPECT_FALSE(Enabled(ID_TOOL_ADD));
  doc.reducer.editState().colnum = 2;
  doc.fixedPalMode = 1;
  EXPECT_FALSE(Enabled(ID_TOOL_ADD));
  EXPECT_FALSE(Enabled(ID_TOOL_ADJUST));
  EXPECT_FALSE(Enabled(ID_PALETTE_PACK));
  EXPECT_TRUE(Enabled(ID_TOOL_LOCK));
  // Reset so that the refusals below come from the missing colour and not from the fixed palette.
  doc.fixedPalMode = 0;

  // Colour tools and fill need a current colour; fill also a selection.
  EXPECT_FALSE(Enabled(ID_TOOL_CHANGE));
  EXPECT_FALSE(Enabled(ID_TOOL_PEN));
  // Index 0 is a real colour and enables the pen, so a test for "no current colour" must not treat
  // 0 as none.
  doc.curColor = 0;
  EXPECT_TRUE(Enabled(ID_TOOL_PEN));
  EXPECT_FALSE(Enabled(ID_SELECT_FILL));
  ui.selection = SelRect{0, 0, 1, 1};
  EXPECT_TRUE(Enabled(ID_SELECT_FILL));

  EXPECT_FALSE(Enabled(ID_EDIT_UNDO));
  doc.undoValid = 1;
  EXPECT_TRUE(Enabled(ID_EDIT_UNDO));
}

TEST_F(CommandTest, ColourCountControls) {
  LoadPicture();
  const int controls[] = {ID_COLNUM_BOX, ID_COLNUM_SLIDER, ID_CORR_SLIDER};
  for (int id : controls) EXPECT_TRUE(Enabled(id)) << id;
  doc.sliderLock = 1;
  for (int id : controls) EXPECT_FALSE(Enabled(id)) << id;
  doc.sliderLock = 0;
  // A picture of one colour: nothing to choose unless the palette is to be rebuilt.
  doc.reducer.editState().maxColnum = 1;
  for (int id : controls) EXPECT_FALSE(Enabled(id)) << id;
  // A pending rebuild outweighs the limit of one colour and enables all three controls again.
  doc.palRebuild = 1;
  for (int id : controls) EXPECT_TRUE(Enabled(id)) << id;
}

TEST_F(CommandTest, CheckRules) {
  LoadPicture();
  // Zoom: the right view's zoom is checked, not the left one's.
  const std::pair<int, int> zooms[] = {{ID_ZOOM_FIT, 0},     {ID_ZOOM_1, 1}, {ID_ZOOM_2, 2},
                                       {ID_ZOOM_4, 4},       {ID_ZOOM_8, 8}, {ID_ZOOM_HALF, -2},
                                       {ID_ZOOM_QUARTER, -4}};
  for (auto [id, z] : zooms) {
    state.rightZoom = z;
    // The left zoom stays at 1 throughout. If the rule read it, ID_ZOOM_1 would be checked in
    // every round, and the count of exactly one would fail or fall on the wrong command.
    state.leftZoom = 1;
    int checked = 0;
    for (auto [other, unused] : zooms) {
      (void)unused;
      if (Checked(other)) ++checked;
    }
    EXPECT_TRUE(Checked(id)) << id;
    EXPECT_EQ(checked, 1) << "zoom " << z;
  }
  // The stepping commands name no particular zoom, so they carry no check mark.
  EXPECT_FALSE(Checked(ID_ZOOM_IN));

  // Exactly the current tool is checked.
  const int tools[] = {ID_TOOL_POINT,  ID_TOOL_PICK, ID_TOOL_CHANGE, ID_TOOL_ADD,
                       ID_TOOL_ADJUST, ID_TOOL_LOCK, ID_TOOL_HIFI,   ID_TOOL_PEN};
  for (int t : tools) {
    doc.toolId = t;
    // Every pair of tools is tried, which also catches two tools being checked at once.
    for (int other : tools) EXPECT_EQ(Checked(other), other == t) << t << " " << other;
  }

  EXPECT_FALSE(Checked(ID_SLIDER_LOCK));
  doc.sliderLock = 1;
  EXPECT_TRUE(Checked(ID_SLIDER_LOCK));
  EXPECT_FALSE(Checked(ID_FIXED_PALETTE));
  doc.fixedPalMode = 1;
  EXPECT_TRUE(Checked(ID_FIXED_PALETTE));
  doc.settings.Scroll = 0;
  EXPECT_FALSE(Checked(ID_VIEW_LINK_SCROLL));
  doc.settings.Scroll = 1;
  EXPECT_TRUE(Checked(ID_VIEW_LINK_SCROLL));
  state.leftShowsReduced = true;
  state.ditherDialogShown = true;
  state.correctionBarShown = true;
  EXPECT_TRUE(Checked(ID_VIEW_LEFT_ACTUAL));
  EXPECT_TRUE(Checked(ID_DITHER_DIALOG));
  EXPECT_TRUE(Checked(ID_CORR_TOOLBAR));
  // Commands without a check rule are never checked.
  EXPECT_FALSE(Checked(ID_FILE_OPEN));
  // An unknown id answers false to both questions.
  EXPECT_FALSE(Checked(12345));
  EXPECT_FALSE(Enabled(12345));
}

}  // namespace
}  // namespace pava
