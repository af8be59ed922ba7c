// The command handlers: zoom steps, tools, toggles, the modify-original
// sheet, unlocking, and that a disabled command does not run.
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "command_fixture.h"
#include "res/strings.h"

namespace pava {
namespace {

// Runs commands through the table and checks three things: the return value, the change in the
// document, and the ordered list of requests the frame recorded. Dialog answers are queued before
// the command that asks for them. Because the frame only records, tests update the view state or
// selection by hand between commands when the next one depends on it.
TEST(ZoomSteps, InAndOutFollowTheZoomTable) {
  struct Case {
    int zoom;
    std::optional<int> in, out;
  };
  // Each row is zoom, next step in, next step out. Negative values are fractions, so -2 is one
  // half and -4 one quarter; 0 is fit. From 1 the steps are 2 and -2, and nullopt marks an end of
  // the range.
  const Case cases[] = {
      {-4, -2, std::nullopt}, {-2, 1, -4}, {0, 1, -2}, {1, 2, -2}, {2, 4, 1}, {4, 8, 2},
      {8, std::nullopt, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZoomInStep(c.zoom), c.in) << c.zoom;
    EXPECT_EQ(ZoomOutStep(c.zoom), c.out) << c.zoom;
  }
}

TEST_F(CommandTest, ZoomInAtEightAndZoomOutAtAQuarterChangeNothing) {
  LoadPicture();
  state.leftZoom = state.rightZoom = 8;
  // The command is still enabled and handled at the limit, so Run returns true; only the SetZoom
  // request is left out.
  EXPECT_TRUE(Run(ID_ZOOM_IN));
  state.leftZoom = state.rightZoom = -4;
  EXPECT_TRUE(Run(ID_ZOOM_OUT));
  EXPECT_TRUE(frame.zooms.empty());
  // From fit, zoom in goes to actual size and zoom out to one half.
  state.leftZoom = state.rightZoom = 0;
  Run(ID_ZOOM_IN);
  // The frame did not store the zoom of 1, so this step starts from 0 again.
  Run(ID_ZOOM_OUT);
  EXPECT_EQ(frame.zooms, (std::vector<int>{1, -2}));
}

TEST_F(CommandTest, FixedZoomChangesTheViewsOnlyWhenOneDiffers) {
  LoadPicture();
  state.leftZoom = state.rightZoom = 2;
  Run(ID_ZOOM_2);
  EXPECT_TRUE(frame.zooms.empty());
  // One differing view is enough: SetZoom(2) is requested although the right view is already at 2.
  state.leftZoom = 1;  // the left view shows the reduced picture at 1:1
  Run(ID_ZOOM_2);
  state.leftZoom = state.rightZoom = 1;
  Run(ID_ZOOM_QUARTER);
  EXPECT_EQ(frame.zooms, (std::vector<int>{2, -4}));
}

TEST_F(CommandTest, ToolCommands) {
  LoadPicture();
  doc.curColor = 1;
  // Alt picks pen mode 2; the same command without it goes back to mode 1.
  EXPECT_TRUE(Run(ID_TOOL_PEN, Modifiers{.alt = true}));
  EXPECT_EQ(doc.toolId, ID_TOOL_PEN);
  EXPECT_EQ(doc.penMode, 2);
  Run(ID_TOOL_PEN);
  EXPECT_EQ(doc.penMode, 1);

  Run(ID_TOOL_HIFI);
  EXPECT_EQ(doc.toolId, ID_TOOL_HIFI);
  EXPECT_EQ(doc.prevToolId, ID_TOOL_HIFI);
  Run(ID_TOOL_LOCK);
  EXPECT_EQ(doc.toolId, ID_TOOL_LOCK);
  // The lock tool becomes current without replacing the remembered tool, unlike the tool chosen
  // before it.
  EXPECT_EQ(doc.prevToolId, ID_TOOL_HIFI);
  EXPECT_TRUE(frame.calls.empty());
  Run(ID_TOOL_POINT);
  EXPECT_EQ(doc.toolId, ID_TOOL_POINT);
  EXPECT_EQ(frame.calls, (std::vector<std::string>{"FocusRightView"}));
}

TEST_F(CommandTest, DisabledCommandsDoNotRun) {
  LoadPicture();
  doc.busyMode = 1;
  EXPECT_FALSE(Run(ID_TOOL_PICK));
  EXPECT_EQ(doc.toolId, ID_TOOL_POINT);
  EXPECT_FALSE(Run(ID_SLIDER_LOCK));
  EXPECT_EQ(doc.sliderLock, 0);
  EXPECT_FALSE(Run(ID_OPT_SAVE));
  // An id that is not in the table is refused like a disabled command.
  EXPECT_FALSE(Run(12345));
  // The toolbar controls have no command handler of their own.
  doc.busyMode = 0;
  // With 16 as the largest colour count and no lock this control is enabled, so the refusal comes
  // from the lack of a handler, not from the enable rule.
  EXPECT_FALSE(Run(ID_COLNUM_SLIDER));
  EXPECT_TRUE(frame.calls.empty());
}

TEST_F(CommandTest, SliderLockAndLinkedScrollingToggle) {
  LoadPicture();
  Run(ID_SLIDER_LOCK);
  EXPECT_EQ(doc.sliderLock, 1);
  EXPECT_FALSE(Enabled(ID_COLNUM_SLIDER));
  Run(ID_SLIDER_LOCK);
  EXPECT_EQ(doc.sliderLock, 0);

  doc.settings.Scroll = 1;
  Run(ID_VIEW_LINK_SCROLL);
  EXPECT_EQ(doc.settings.Scroll, 0);
  EXPECT_TRUE(frame.calls.empty()) << "switching off moves nothing";
  Run(ID_VIEW_LINK_SCROLL);
  EXPECT_EQ(doc.settings.Scroll, 1);
  // Only switching on asks the left view to line up with the right one.
  EXPECT_EQ(frame.calls, (std::vector<std::string>{"AlignLeftScrollToRight"}));
}

TEST_F(CommandTest, SelectAllAndClear) {
  LoadPicture();
  Run(ID_EDIT_SELECT_ALL);
  EXPECT_EQ(frame.selection.left, 0);
  EXPECT_EQ(frame.selection.top, 0);
  EXPECT_EQ(frame.selection.right, 4);
  EXPECT_EQ(frame.selection.bottom, 2);
  // The recorder keeps the selection to itself, while the clear command works on the one in ui, so
  // it is copied across.
  ui.selection = frame.selection;
  EXPECT_TRUE(Run(ID_SELECT_CLEAR));
  EXPECT_TRUE(ui.Selection().IsEmpty());
  EXPECT_FALSE(Enabled(ID_SELECT_CLEAR));
}

TEST_F(CommandTest, ModifyOriginalMakesTheDocumentBusy) {
  LoadPicture();
  ui.selection = SelRect{0, 0, 2, 2};
  state.ditherDialogShown = true;
  doc.settings.Scroll = 1;
  EXPECT_TRUE(Run(ID_FILE_MODIFY_ORG));
  EXPECT_EQ(doc.busyMode, 1);
  EXPECT_EQ(doc.settings.Scroll, 0);
  EXPECT_TRUE(ui.Selection().IsEmpty());
  EXPECT_TRUE(frame.ditherWasShown);
  // The sheet receives the scroll setting as it was before the command, 1, although the setting
  // itself is now 0. The same holds for the dither dialog, which is reported as shown after being
  // hidden.
  EXPECT_EQ(frame.savedScroll, 1);
  EXPECT_EQ(frame.calls, (std::vector<std::string>{"HideDitherDialog", "StopLeftShowingReduced",
                                                   "OpenModifyOriginalSheet"}));
  // Now only the zoom commands, help, home page and exit are left.
  EXPECT_FALSE(Enabled(ID_FILE_MODIFY_ORG));
  EXPECT_TRUE(Enabled(ID_ZOOM_IN));
}

TEST_F(CommandTest, UnlockAllAsksFirstAndKeepsSwitchedOffEntries) {
  LoadPicture();
  doc.reducer.editState().palette[0] = WithFlags(doc.reducer.editState().palette[0], PAL_LOCK);
  // This entry carries a lock flag and the switched-off flag together, to show that unlocking
  // removes one and leaves the other.
  doc.reducer.editState().palette[1] =
      WithFlags(doc.reducer.editState().palette[1], PAL_LOCK2 | PAL_OFF);
  const Palette256 before = doc.reducer.state().palette;

  ui.answers.push_back(MsgAnswer::Cancel);
  Run(ID_UNLOCK_ALL);
  ASSERT_EQ(ui.asked.size(), 1u);
  EXPECT_EQ(ui.asked[0].text, LoadString(IDS_ASK_UNLOCK_ALL));
  EXPECT_EQ(ui.asked[0].buttons, MsgButtons::OkCancel);
  // Cancel must leave colours and flags as they were.
  EXPECT_EQ(doc.reducer.state().palette, before);

  ui.answers.push_back(MsgAnswer::Ok);
  Run(ID_UNLOCK_ALL);
  EXPECT_EQ(PalFlags(doc.reducer.state().palette[0]), 0);
  EXPECT_EQ(PalFlags(doc.reducer.state().palette[1]), PAL_OFF);
  EXPECT_EQ(doc.palRebuild, 1);
}

TEST_F(CommandTest, DialogAndFrameToggles) {
  LoadPicture();
  Run(ID_DITHER_DIALOG);
  // Set by hand, since the recorder does not open anything; the same command now hides the dialog.
  state.ditherDialogShown = true;
  Run(ID_DITHER_DIALOG);
  Run(ID_CORR_TOOLBAR);
  Run(ID_OPT_REDUCTION);
  Run(ID_HELP_FINDER);
  Run(ID_CONTEXT_HELP);
  Run(ID_HOMEPAGE);
  Run(ID_APP_EXIT);
  // The help entries carry the id of the command that was run, so both help commands share one
  // frame call.
  EXPECT_EQ(frame.calls,
            (std::vector<std::string>{"ShowDitherDialog", "HideDitherDialog", "ShowCorrectionBar",
                                      "ReductionSettingsDialog", "Help 57667", "Help 57669",
                                      "OpenHomePage", "Exit"}));
}

TEST_F(CommandTest, SaveWithoutAPathOpensSaveAsAndThenUndoIsDisabled) {
  LoadPicture();
  // Undo is made available first; otherwise the check that saving disables it would pass without
  // proving anything.
  doc.undoValid = 1;
  const std::string path =
      (std::filesystem::temp_directory_path() / ("pava_cmd_" + std::to_string(::getpid()) + ".bmp"))
          .string();
  SaveChoice choice;
  choice.ok = true;
  choice.path = path;
  ui.saveChoices.push_back(choice);
  ASSERT_TRUE(doc.savePath.empty());
  EXPECT_TRUE(Run(ID_FILE_SAVE));
  EXPECT_TRUE(ui.saveChoices.empty()) << "the Save As dialog was shown";
  EXPECT_EQ(doc.savePath, path);
  EXPECT_FALSE(Enabled(ID_EDIT_UNDO));
  std::remove(path.c_str());
}

}  // namespace
}  // namespace pava
