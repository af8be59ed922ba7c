// The colour dialog's round trip on the document: live preview, 適用, 追加,
// 元に戻す, switching entries, OK as one undo step and Cancel restoring the
// palette and the colour count exactly.
#include <gtest/gtest.h>

#include <string>

#include "doc/edit_color.h"
#include "doc_fixture.h"

namespace pava::test {
namespace {

// The tests play the user of the colour dialog without a window, either by building an
// EditColorSession directly or by passing EditColor a lambda whose result stands for OK (true) or
// Cancel (false). A session edits its own workPalette, and AutoApply1 decides whether a field
// change reaches the document's palette at once or only when applied. Results are compared with
// the palette and count saved when the fixture opened its picture. A session built directly is
// closed with Finish(false), which puts the document back.
constexpr uint32_t kRed = 0xFF0000;

class EditColorTest : public DocTest {
 protected:
  // The base SetUp comes first because it makes the folder OpenGradient writes to. The tests use
  // entries up to 3, hence the minimum of four. The palette and count are copied after the
  // opening, as the state Cancel and Undo must return to.
  void SetUp() override {
    DocTest::SetUp();
    doc.settings.InitColnum = 16;
    OpenGradient();
    ASSERT_GE(doc.reducer.state().colnum, 4);
    palette = doc.reducer.state().palette;
    colnum = doc.reducer.state().colnum;
  }
  Palette256 palette{};
  int colnum = 0;
};

TEST_F(EditColorTest, PreviewOnShowsEveryFieldChangeAtOnce) {
  doc.settings.AutoApply1 = 1;
  EditColorSession s(doc, 2, 0);
  ASSERT_TRUE(s.Preview());
  // Opening the session may refresh the views too, so the counters are read after it.
  const int invalidated = ui.invalidated, realized = ui.paletteChanged;
  s.FieldsChanged(kRed);
  EXPECT_EQ(PalRgb(doc.reducer.state().palette[2]), kRed);
  EXPECT_GT(ui.invalidated, invalidated);
  EXPECT_GT(ui.paletteChanged, realized);
  s.Finish(false);
}

TEST_F(EditColorTest, PreviewOffKeepsTheDocumentUntilApplied) {
  doc.settings.AutoApply1 = 0;
  EditColorSession s(doc, 2, 0);
  ASSERT_FALSE(s.Preview());
  s.FieldsChanged(kRed);
  EXPECT_EQ(doc.reducer.state().palette, palette);
  s.ApplyEditedColor(kRed);
  EXPECT_EQ(PalRgb(doc.reducer.state().palette[2]), kRed);
  // Only entry 2 changed (its colour, and the lock "AutoLock" gives it).
  for (size_t i = 0; i < 256; ++i) {
    // The other entries are compared whole, flags included, and so are the unused ones beyond the
    // count.
    if (i == 2) continue;
    EXPECT_EQ(doc.reducer.state().palette[i], palette[i]) << i;
  }
  s.Finish(false);
}

TEST_F(EditColorTest, CancelAfterAddAndEditsRestoresPaletteAndCount) {
  doc.settings.AutoApply1 = 1;
  const int undoValid = doc.undoValid;
  // Entry 1 turns red, then the added colour takes index colnum and becomes the edited entry, so
  // the blue goes there and not to entry 1. With 16 entries the new one is index 16 and the count
  // 17. Cancel has to drop it and also give entry 1 its colour back.
  ASSERT_TRUE(EditColor(doc, 1, 1, [&](EditColorSession& s) {
                s.FieldsChanged(kRed);
                EXPECT_TRUE(s.AddEditedColor(0x00FF00));
                EXPECT_EQ(s.EditIndex(), colnum);
                EXPECT_EQ(doc.reducer.state().colnum, colnum + 1);
                EXPECT_EQ(PalRgb(doc.reducer.state().palette[static_cast<size_t>(colnum)]),
                          0x00FF00u);
                s.FieldsChanged(0x0000FF);
                return false;
              }) == false);
  EXPECT_EQ(doc.reducer.state().palette, palette);
  EXPECT_EQ(doc.reducer.state().colnum, colnum);
  EXPECT_EQ(doc.undoValid, undoValid);
  EXPECT_EQ(doc.IsModified(), 0);
  // The Lock2Filled of the edit from an image view is the one lasting effect.
  EXPECT_EQ(doc.palRebuild, 1);
}

TEST_F(EditColorTest, OkKeepsTheEditsAndUndoTakesThemBackInOneStep) {
  doc.settings.AutoApply1 = 0;
  // Cleared first, so that the 1 checked after OK can only come from this edit.
  doc.palRebuild = 0;
  Palette256 work{};
  ASSERT_TRUE(EditColor(doc, 0, 0, [&](EditColorSession& s) {
    s.StoreEditedColor(kRed);
    // 追加 copies the fields' colour into a new entry, which is edited next.
    s.AddEditedColor(kRed);
    s.StoreEditedColor(0x123456);
    // The session belongs to EditColor and is out of reach once it returns, so its palette is
    // copied out here.
    work = s.workPalette;
    return true;
  }));
  EXPECT_EQ(doc.reducer.state().colnum, colnum + 1);
  // The bound includes colnum itself, the index of the added entry.
  for (int i = 0; i <= colnum; ++i) {
    EXPECT_EQ(doc.reducer.state().palette[static_cast<size_t>(i)], work[static_cast<size_t>(i)])
        << i;
  }
  EXPECT_EQ(PalRgb(doc.reducer.state().palette[0]), kRed);
  EXPECT_EQ(PalRgb(doc.reducer.state().palette[static_cast<size_t>(colnum)]), 0x123456u);
  EXPECT_EQ(doc.IsModified(), 1);
  EXPECT_EQ(doc.palEdited, 1);
  EXPECT_EQ(doc.palRebuild, 1);
  ASSERT_EQ(doc.undoValid, 1);
  doc.Undo();
  EXPECT_EQ(doc.reducer.state().palette, palette);
  EXPECT_EQ(doc.reducer.state().colnum, colnum);
  ExpectConsistent();
}

TEST_F(EditColorTest, AddStopsAt255Entries) {
  // Setting the count directly avoids a picture of 254 colours. One addition gives 255 entries,
  // the last at index 254; the next is refused although the palette has a slot 255, which must
  // stay untouched.
  doc.reducer.editState().colnum = 254;
  EditColorSession s(doc, 0, 0);
  EXPECT_TRUE(s.AddEditedColor(kRed));
  EXPECT_EQ(s.EditCount(), 255);
  EXPECT_EQ(doc.reducer.state().colnum, 255);
  EXPECT_FALSE(s.AddEditedColor(0x00FF00));
  EXPECT_EQ(s.EditCount(), 255);
  EXPECT_EQ(s.EditIndex(), 254);
  EXPECT_EQ(doc.reducer.state().palette[255], palette[255]);
  s.Finish(false);
  EXPECT_EQ(doc.reducer.state().colnum, 254);
}

TEST_F(EditColorTest, SwitchingEntriesAppliesTheFieldsToTheEntryLeft) {
  doc.settings.AutoApply1 = 0;
  EditColorSession s(doc, 1, 0);
  // The colour passed belongs to entry 1, which is being left, not to entry 3. It reaches the
  // document even though the preview is off.
  s.SelectEditedIndex(3, kRed);
  EXPECT_EQ(s.EditIndex(), 3);
  EXPECT_EQ(PalRgb(s.workPalette[1]), kRed);
  EXPECT_EQ(PalRgb(doc.reducer.state().palette[1]), kRed);
  EXPECT_EQ(s.CurrentRgb(), PalRgb(palette[3]));
  EXPECT_EQ(doc.palSel[0], 3);
  // Numbers beyond the entries are clamped.
  s.SelectEditedIndex(999, s.CurrentRgb());
  EXPECT_EQ(s.EditIndex(), colnum - 1);
  s.SelectEditedIndex(-5, s.CurrentRgb());
  EXPECT_EQ(s.EditIndex(), 0);
  s.Finish(false);
  EXPECT_EQ(doc.palSel[0], -1);
}

TEST_F(EditColorTest, UndoEditedColorGivesTheEntryItsOpeningColour) {
  doc.settings.AutoApply1 = 1;
  EditColorSession s(doc, 2, 0);
  s.FieldsChanged(kRed);
  ASSERT_EQ(PalRgb(doc.reducer.state().palette[2]), kRed);
  // The whole entry must match, so a lock gained through the edit goes as well as the red.
  s.UndoEditedColor();
  EXPECT_EQ(doc.reducer.state().palette[2], palette[2]);
  EXPECT_EQ(s.workPalette[2], palette[2]);
  EXPECT_EQ(s.CurrentRgb(), PalRgb(palette[2]));
  s.Finish(false);
}

TEST_F(EditColorTest, PreviewSwitchIsRememberedForTheNextOpening) {
  doc.settings.AutoApply1 = 0;
  // The lambda cancels, yet the switch stays on: it is a setting and not part of the edit that
  // Cancel takes back.
  EditColor(doc, 0, 0, [](EditColorSession& s) {
    s.SetPreview(true);
    return false;
  });
  EXPECT_EQ(doc.settings.AutoApply1, 1);
  EditColorSession next(doc, 0, 0);
  EXPECT_TRUE(next.Preview());
  next.Finish(false);
}

TEST_F(EditColorTest, OpeningMovesThePaletteHighlightsToTheEditedEntry) {
  doc.palSel = {5, 6, -1};
  EditColorSession s(doc, 2, 0);
  EXPECT_EQ(doc.palSel[0], 2);
  EXPECT_EQ(doc.palSel[1], -1);
  s.Finish(false);
  EXPECT_EQ(doc.palSel[0], -1);
}

TEST_F(EditColorTest, RefusedWithoutRunningTheDialog) {
  struct Case {
    std::string name;
    int index;
    int fixedPalMode;
    int busyMode;
  };
  // Each row breaks one condition and leaves the others acceptable, so a refusal can only come
  // from that one.
  const Case cases[] = {
      {"negative index", -1, 0, 0},
      {"index at colnum", colnum, 0, 0},
      {"fixed-palette mode", 0, 1, 0},
      {"anti-alias preview open", 0, 0, 2},
  };
  for (const Case& c : cases) {
    doc.fixedPalMode = c.fixedPalMode;
    doc.busyMode = c.busyMode;
    bool ran = false;
    // The assignment both records that the dialog ran and answers OK.
    EXPECT_FALSE(EditColor(doc, c.index, 0, [&](EditColorSession&) { return ran = true; }))
        << c.name;
    EXPECT_FALSE(ran) << c.name;
    EXPECT_EQ(doc.reducer.state().palette, palette) << c.name;
  }
  doc.fixedPalMode = 0;
  doc.busyMode = 0;
}

// "AutoLock": the flags an edited entry ends with after OK.
struct LockCase {
  const char* name;
  int autoLock;
  // 1 for an edit begun in an image view, where "AutoLock" gives PAL_LOCK2; from the palette view
  // it gives PAL_LOCK.
  int fromImage;
  uint8_t flagsBefore;
  bool backToOriginal;  // changed, then set back to its own colour before OK
  uint8_t flagsAfter;
};

class EditColorLocks : public EditColorTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(EditColorLocks, OkLeavesTheFlagsAutoLockAsksFor) {
  const LockCase& c = GetParam();
  doc.settings.AutoLock = c.autoLock;
  doc.reducer.editState().palette[1] = WithFlags(doc.reducer.editState().palette[1], c.flagsBefore);
  const uint32_t own = PalRgb(doc.reducer.state().palette[1]);
  // Flipping the top bit of each channel gives a colour that differs from any starting colour, for
  // example 0x20 becomes 0xA0.
  const uint32_t other = own ^ 0x808080;
  ASSERT_TRUE(EditColor(doc, 1, c.fromImage, [&](EditColorSession& s) {
    s.ApplyEditedColor(other);
    if (c.backToOriginal) s.ApplyEditedColor(own);
    // The colour stored before OK must be the one applied last, or the way back to the original
    // would count as another change.
    s.StoreEditedColor(c.backToOriginal ? own : other);
    return true;
  }));
  EXPECT_EQ(PalFlags(doc.reducer.state().palette[1]), c.flagsAfter);
  EXPECT_EQ(PalRgb(doc.reducer.state().palette[1]), c.backToOriginal ? own : other);
}

// An edit from the palette view does not weaken PAL_LOCK2 to PAL_LOCK, while one from an image
// turns PAL_LOCK into PAL_LOCK2. The row names become test names, so they must be unique and free
// of spaces.
INSTANTIATE_TEST_SUITE_P(
    Flags, EditColorLocks,
    ::testing::Values(LockCase{"FromPaletteViewLocks", 1, 0, 0, false, PAL_LOCK},
                      LockCase{"FromImageFreezes", 1, 1, 0, false, PAL_LOCK2},
                      LockCase{"FromPaletteViewKeepsAFreeze", 1, 0, PAL_LOCK2, false, PAL_LOCK2},
                      LockCase{"FromImageReplacesALock", 1, 1, PAL_LOCK, false, PAL_LOCK2},
                      LockCase{"BackToOriginalUnlocked", 1, 1, 0, true, 0},
                      LockCase{"BackToOriginalLocked", 1, 0, PAL_LOCK, true, PAL_LOCK},
                      LockCase{"AutoLockOffKeepsFlags", 0, 1, 0, false, 0},
                      LockCase{"AutoLockOffKeepsALock", 0, 0, PAL_LOCK, false, PAL_LOCK}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pava::test
