// The settings dialogs without windows: what they show, what a click does,
// what OK checks and stores, and that Cancel (dropping the data) stores nothing.
#include <gtest/gtest.h>

#include "doc/settings_dialogs.h"

namespace pava {
namespace {

// An InitColnum of 0 stands for automatic. The dialog then shows 256 in a disabled field, and any
// other count as editable text.
TEST(ReductionDialog, AutomaticCountShowsADisabled256) {
  PavaSettings s;
  s.InitColnum = 0;
  ReductionDialogData d = ReductionDialogData::Open(s);
  EXPECT_TRUE(d.automatic);
  EXPECT_FALSE(d.countEnabled);
  EXPECT_EQ(d.countText, "256");
  EXPECT_TRUE(d.autoLock);
  EXPECT_TRUE(d.autoPalpack);
  EXPECT_FALSE(d.loadOnly);
  EXPECT_FALSE(d.refinePalette) << "the refined palette is off by default";

  s.InitColnum = 48;
  d = ReductionDialogData::Open(s);
  EXPECT_FALSE(d.automatic);
  EXPECT_TRUE(d.countEnabled);
  EXPECT_EQ(d.countText, "48");
}

// Switching automatic on keeps the text, while switching it off replaces it by 256, so the typed
// 100 doesn't come back.
TEST(ReductionDialog, ClickingAutomatic) {
  PavaSettings s;
  s.InitColnum = 48;
  ReductionDialogData d = ReductionDialogData::Open(s);
  d.countText = std::string("100");
  d.SetAutomatic(true);
  EXPECT_FALSE(d.countEnabled);
  EXPECT_EQ(d.countText, "100") << "the text is left as it was";
  d.SetAutomatic(false);
  EXPECT_TRUE(d.countEnabled);
  EXPECT_EQ(d.countText, "256");

  d.SetAutomatic(true);
  // An empty result means OK went through. The stored count is 0, not the 256 still in the text
  // field.
  ASSERT_FALSE(d.Ok(s).has_value());
  EXPECT_EQ(s.InitColnum, 0);
}

// Ok either stores all fields or returns a message and stores none, so the check boxes set here
// must not reach the settings while the count is bad.
TEST(ReductionDialog, OkChecksTheRangeAndStoresTheCheckBoxes) {
  PavaSettings s;
  s.InitColnum = 48;
  ReductionDialogData d = ReductionDialogData::Open(s);
  d.loadOnly = true;
  d.autoLock = false;
  d.useOrgPalet = true;
  d.refinePalette = true;
  // Above and below the range, empty, no number, a number with a trailing letter, and a negative
  // one.
  for (const char* bad : {"300", "1", "", "abc", "12x", "-5"}) {
    d.countText = std::string(bad);
    std::optional<std::string> msg = d.Ok(s);
    ASSERT_TRUE(msg.has_value()) << bad;
    EXPECT_EQ(*msg, "2 から 256 までの整数を入力してください。");
    EXPECT_EQ(s.InitColnum, 48) << "nothing stored while the dialog stays open";
    EXPECT_EQ(s.LoadOnly, 0);
    EXPECT_EQ(s.RefinePalette, 0);
  }
  d.countText = std::string("2");
  ASSERT_FALSE(d.Ok(s).has_value());
  EXPECT_EQ(s.InitColnum, 2);
  EXPECT_EQ(s.LoadOnly, 1);
  EXPECT_EQ(s.AutoLock, 0);
  EXPECT_EQ(s.UseOrgPalet, 1);
  EXPECT_EQ(s.AutoPalpack, 1);
  EXPECT_EQ(s.RefinePalette, 1);
  EXPECT_TRUE(ReductionDialogData::Open(s).refinePalette);
  // Blanks around the number are accepted, and 256 itself is still in range.
  d.countText = std::string(" 256 ");
  ASSERT_FALSE(d.Ok(s).has_value());
  EXPECT_EQ(s.InitColnum, 256);
}

TEST(SaveDialog, SixSwitchesBothWays) {
  PavaSettings s;
  s.Alert.Reload = 1;
  s.Interlace = 1;
  SaveDialogData d = SaveDialogData::Open(s);
  EXPECT_TRUE(d.askOnReload);
  EXPECT_TRUE(d.interlace);
  EXPECT_FALSE(d.askOnExit);
  // One switch goes on, one goes off, one more goes on and the rest stay, so a mix-up between
  // fields would show in the values below.
  d.askOnExit = true;
  d.askOnReload = false;
  d.output8bit = true;
  d.Ok(s);
  EXPECT_EQ(s.Alert.Exit, 1);
  EXPECT_EQ(s.Alert.Reload, 0);
  EXPECT_EQ(s.Alert.Open, 0);
  EXPECT_EQ(s.Alert.Paste, 0);
  EXPECT_EQ(s.Output8bit, 1);
  EXPECT_EQ(s.Interlace, 1);
}

// Position and zoom pass through unchanged in both directions, without an offset between list
// index and stored value. InitPost isn't touched in the dialog and must survive Ok.
TEST(DisplayDialog, ListIndicesAreTheValues) {
  PavaSettings s;
  s.InitPost = 4;
  s.InitZoom = 7;
  DisplayDialogData d = DisplayDialogData::Open(s);
  EXPECT_EQ(d.position, 4);
  EXPECT_EQ(d.zoom, 7);
  EXPECT_FALSE(d.autoLayout);
  d.autoLayout = true;
  d.zoom = 5;
  d.Ok(s);
  EXPECT_EQ(s.AutoLayout, 1);
  EXPECT_EQ(s.InitZoom, 5);
  EXPECT_EQ(s.InitPost, 4);
}

TEST(FileDialog, InterlaceOnlyForPngAndGif) {
  EXPECT_TRUE(InterlaceEnabledForFilter(1));
  EXPECT_FALSE(InterlaceEnabledForFilter(2));
  EXPECT_TRUE(InterlaceEnabledForFilter(3));
}

TEST(FormatPlaceholders, FillsPercentDigits) {
  EXPECT_EQ(FormatPlaceholders("%1 から %2 まで", "2", "256"), "2 から 256 まで");
  // The arguments are placed by number, not by position, so %2 gives b first. %3 has no argument
  // and stays, as does the lone percent sign at the end.
  EXPECT_EQ(FormatPlaceholders("%2-%1-%3-%", "a", "b"), "b-a-%3-%");
}

}  // namespace
}  // namespace pava
