// A document with a small picture, a headless user interface and a frame
// that records what the command handlers asked of it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc/commands.h"
#include "doc/headless_ui.h"
#include "doc/pava_doc.h"

namespace pava {

// Stands in for the main window and the application around it, so that commands can be run and
// queried without a display. The frame only writes down what it is asked, as names in call order
// plus a few arguments, and changes no view state. The fixture owns the document, the scripted
// user interface, this recorder and the view state, and hands them to the command table. A test
// that depends on a frame action having taken effect must therefore set the state or the selection
// itself.
class RecordingFrame : public FrameUi {
 public:
  std::vector<std::string> calls;
  std::vector<int> zooms;
  SelRect selection;
  bool ditherWasShown = false;
  // Starts at -1 so that a sheet never opened differs from one opened with scroll 0 or 1.
  int savedScroll = -1;

  void SetZoom(int zoom) override {
    zooms.push_back(zoom);
    calls.push_back("SetZoom");
  }
  void SetSelection(const SelRect& sel) override {
    selection = sel;
    calls.push_back("SetSelection");
  }
  void FocusRightView() override { calls.push_back("FocusRightView"); }
  void ToggleLeftActualSize() override { calls.push_back("ToggleLeftActualSize"); }
  void StopLeftShowingReduced() override { calls.push_back("StopLeftShowingReduced"); }
  void AlignLeftScrollToRight() override { calls.push_back("AlignLeftScrollToRight"); }
  void SplitAtCentre() override { calls.push_back("SplitAtCentre"); }
  void ShowDitherDialog(bool show) override {
    // The flag is folded into the name, so one list comparison checks both order and direction.
    calls.push_back(show ? "ShowDitherDialog" : "HideDitherDialog");
  }
  void ShowCorrectionBar(bool show) override {
    calls.push_back(show ? "ShowCorrectionBar" : "HideCorrectionBar");
  }
  void ReductionSettingsDialog() override { calls.push_back("ReductionSettingsDialog"); }
  void SaveSettingsDialog() override { calls.push_back("SaveSettingsDialog"); }
  void DisplaySettingsDialog() override { calls.push_back("DisplaySettingsDialog"); }
  void OpenModifyOriginalSheet(bool dither, int scroll) override {
    ditherWasShown = dither;
    savedScroll = scroll;
    calls.push_back("OpenModifyOriginalSheet");
  }
  void OpenAntiAliasDialog() override { calls.push_back("OpenAntiAliasDialog"); }
  void OpenHomePage() override { calls.push_back("OpenHomePage"); }
  void Help(int command) override { calls.push_back("Help " + std::to_string(command)); }
  void Exit() override { calls.push_back("Exit"); }
};

class CommandTest : public ::testing::Test {
 protected:
  CommandTest() : doc(ui) {}

  // A 4 x 2 reduced picture of two colours, as a conversion leaves it.
  void LoadPicture() {
    doc.imgWidth = 4;
    doc.imgHeight = 2;
    doc.orgBitCount = 24;
    doc.orgImage.assign(DibPitch(4, 24) * 2, 0x80);
    // The bottom row comes first: 0 1 0 1 is y = 1 and 1 0 1 0 is y = 0. Each index occurs four
    // times, and the use counts set below must agree with that.
    doc.idxImage = {0, 1, 0, 1, 1, 0, 1, 0};
    doc.reducer.editState().colnum = 2;
    doc.reducer.editState().maxColnum = 16;
    doc.reducer.editState().palette[0] = MakePal(0, 0, 0);
    doc.reducer.editState().palette[1] = MakePal(255, 255, 255);
    doc.reducer.editState().useCount[0] = 4;
    doc.reducer.editState().useCount[1] = 4;
    doc.palRebuild = 0;
    doc.baseName = "in";
    doc.extName = "bmp";
  }

  bool Enabled(int id) const { return IsCommandEnabled(id, doc, state); }
  bool Checked(int id) const { return IsCommandChecked(id, doc, state); }

  bool Run(int id, Modifiers keys = {}) {
    // The context is built anew for each call, so modifier keys never carry over to the next Run.
    CommandContext ctx{doc, frame, state, keys};
    return ExecuteCommand(id, ctx);
  }

  // Ids of every enabled command.
  std::vector<int> EnabledIds() const {
    std::vector<int> ids;
    // Ids keep the table's order. The rule tests compare them with a sorted list, so the table has
    // to be in ascending id order.
    for (const Command& c : AllCommands())
      if (Enabled(c.id)) ids.push_back(c.id);
    return ids;
  }

  // Declared before doc because doc is constructed from it; members are built in declaration order
  // and destroyed in reverse.
  HeadlessUi ui;
  CPavaDoc doc;
  RecordingFrame frame;
  FrameState state;
};

}  // namespace pava
