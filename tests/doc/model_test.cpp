// The image model: construction, pitches, ColorAt, HiFiAt and the locks.
#include "doc_fixture.h"
#include "res/strings.h"

namespace pava::test {
namespace {

using Model = DocTest;

TEST_F(Model, ConstructionState) {
  EXPECT_FALSE(doc.HasPicture());
  EXPECT_EQ(doc.curColor, NO_COLOR);
  EXPECT_EQ(doc.transIndex, -1);
  EXPECT_EQ(doc.palSel, (std::array<int, 3>{-1, -1, -1}));
  EXPECT_EQ(doc.toolId, ID_TOOL_POINT);
  EXPECT_EQ(doc.prevToolId, ID_TOOL_POINT);
  EXPECT_EQ(doc.penMode, 1);
  EXPECT_EQ(doc.palRebuild, 1);
  EXPECT_EQ(doc.IsModified(), 0);
  for (PalEntry e : doc.reducer.state().palette) EXPECT_EQ(e, 0x00D0D0D0u);
}

// A 5 x 4 picture whose red channel is 10 * x + 50 * y, green 7 * x, blue y.
uint32_t Ramp(int x, int y) {
  // In a 5 x 4 picture red reaches at most 40 + 150 = 190 and green 28, so no channel spills into
  // the next one.
  return static_cast<uint32_t>((10 * x + 50 * y) << 16 | (7 * x) << 8 | y);
}

// The block is 3 x 3 and is shifted to fit at the edges rather than cut, so the mean is taken over
// nine pixels even in a corner.
TEST_F(Model, ColorAtAveragesTheBlockInsideThePicture) {
  doc.OpenPicture(Bmp24("ramp.bmp", 5, 4, Ramp));
  ASSERT_TRUE(doc.HasPicture());
  // Corner (0, 0): the block whose top-left pixel is (0, 0): x 0..2, y 0..2.
  // Red mean 10 * 1 + 50 * 1 = 60, green 7, blue 1.
  EXPECT_EQ(doc.ColorAt(0, 0), 0x3C0701u);
  // Bottom-right corner (4, 3): block x 2..4, y 1..3: red 30 + 100 = 130, green 21, blue 2.
  EXPECT_EQ(doc.ColorAt(4, 3), 0x821502u);
  // With the left view at 8x the exact pixel is taken.
  ui.leftZoom = 8;
  // The exact pixel is red 190, green 28, blue 3, clearly apart from the block mean of 130, 21, 2
  // expected at the lower zoom.
  EXPECT_EQ(doc.ColorAt(4, 3), Ramp(4, 3));
}

TEST_F(Model, ColorAtRoundsToNearest) {
  // Red 1 in one pixel of nine: (2 * 1 + 9) / 18 = 0; in five: (10 + 9) / 18 = 1.
  doc.OpenPicture(Bmp24("r.bmp", 3, 3, [](int x, int y) { return x + 3 * y < 5 ? 0x010000u : 0; }));
  EXPECT_EQ(doc.ColorAt(1, 1), 0x010000u);
  doc.OpenPicture(Bmp24("s.bmp", 3, 3, [](int x, int y) { return x + 3 * y < 4 ? 0x010000u : 0; }));
  // Four pixels of nine are just short of a half: (2 * 4 + 9) / 18 = 17 / 18, which truncates to
  // 0.
  EXPECT_EQ(doc.ColorAt(1, 1), 0u);
}

// Where a side is shorter than three pixels, the block shrinks to what exists and the divisor
// shrinks with it, so pixels outside the picture do not darken the mean.
TEST_F(Model, ColorAtOnTinyPicturesClipsTheBlock) {
  // 1 x 1: the pixel itself.
  doc.OpenPicture(Bmp24("one.bmp", 1, 1, [](int, int) { return 0x123456u; }));
  ASSERT_TRUE(doc.HasPicture());
  EXPECT_EQ(doc.ColorAt(0, 0), 0x123456u);
  // 2 x 1: the mean of both pixels, rounded to nearest.
  doc.OpenPicture(Bmp24("two.bmp", 2, 1, [](int x, int) { return x ? 0x0A0B03u : 0x000001u; }));
  // Red is 10 / 2 = 5, green 11 / 2 = 5.5 rounded up to 6, and blue (1 + 3) / 2 = 2. Both
  // positions give the same result because the block covers the whole picture.
  EXPECT_EQ(doc.ColorAt(1, 0), 0x050602u);
  EXPECT_EQ(doc.ColorAt(0, 0), 0x050602u);
  // 2 x 2 of four values.
  doc.OpenPicture(Bmp24("four.bmp", 2, 2, [](int x, int y) { return (x + 2 * y) * 0x040404u; }));
  // The four values are 0, 4, 8 and 12 in each channel, with a mean of 24 / 4 = 6.
  EXPECT_EQ(doc.ColorAt(0, 1), 0x060606u);
}

TEST_F(Model, ColorAtUsesExactPixelForIndexedSourceWithUseOrgPalet) {
  std::vector<uint32_t> table = {0x000000, 0xFFFFFF};
  std::string p = Path("bw.bmp");
  WriteFile(p, DibToBmp(MakeDibIndexed(4, 4, 1, table, [](int x, int) { return x & 1; })));
  doc.settings.UseOrgPalet = 1;
  doc.OpenPicture(p);
  ASSERT_TRUE(doc.HasPicture());
  EXPECT_EQ(doc.ColorAt(1, 1), 0xFFFFFFu);
  doc.settings.UseOrgPalet = 0;
  // The setting is read on each call, so the picture need not be reopened. Black and white columns
  // alternate, so a block three pixels wide always holds both and its mean cannot be pure white.
  EXPECT_NE(doc.ColorAt(1, 1), 0xFFFFFFu);
}

// With colnum 2, entry 0 is found despite its lock flag, while the matching colour in entry 2 lies
// outside the used range and is not.
TEST_F(Model, HasColorLooksOnlyBelowColnumAndIgnoresFlags) {
  doc.reducer.editState().colnum = 2;
  doc.reducer.editState().palette[0] = MakePal(1, 2, 3, PAL_LOCK);
  doc.reducer.editState().palette[2] = MakePal(9, 9, 9);
  EXPECT_EQ(doc.HasColor(0x010203), 1);
  EXPECT_EQ(doc.HasColor(0x090909), 0);
}

TEST_F(Model, HiFiAtAddsTheOriginalColourLockedAndRemaps) {
  OpenGradient();
  doc.changeColnum(4);
  // Cleared so that the modified flag checked below can only have been set by HiFiAt.
  doc.SetModifiedFlag(0);
  // At this zoom ColorAt returns the exact pixel, which is what lets the test demand that very
  // colour at the spot after the remap.
  ui.leftZoom = 8;
  const uint32_t c = doc.ColorAt(20, 15);
  // A precondition: if the colour were already in the palette, HiFiAt would take the refusing path
  // tested further down.
  ASSERT_EQ(doc.HasColor(c), 0);
  doc.HiFiAt(20, 15);
  EXPECT_EQ(doc.reducer.state().colnum, 5);
  EXPECT_EQ(doc.palEdited, 1);
  EXPECT_EQ(doc.undoValid, 1);
  EXPECT_EQ(doc.IsModified(), 1);
  ExpectConsistent();
  EXPECT_EQ(ReducedAt(20, 15), c);  // the spot now has its own colour
  // The new colour goes into the slot at the old colnum, here 4, and is locked there.
  EXPECT_EQ(PalFlags(doc.reducer.state().palette[4]), PAL_LOCK);
  EXPECT_EQ(doc.HasColor(c), 1);

  // The same spot again: the colour exists, only the status bar says so.
  const auto pal = doc.reducer.state().palette;
  doc.HiFiAt(20, 15);
  EXPECT_EQ(doc.reducer.state().palette, pal);
  EXPECT_EQ(ui.status[0], "同じRGB値の色がすでに存在します");

  // Undo puts the four colours back and clears palEdited.
  doc.Undo();
  // Going straight back to four colours also shows that the refused second call did not replace
  // the undo step of the first.
  EXPECT_EQ(doc.reducer.state().colnum, 4);
  EXPECT_EQ(doc.palEdited, 0);
  ExpectConsistent();
}

TEST_F(Model, HiFiAtIgnoresEqualColourBeyondColnumAndStopsAt256) {
  OpenGradient();
  doc.changeColnum(3);
  ui.leftZoom = 8;
  const uint32_t c = doc.ColorAt(5, 20);
  doc.reducer.editState().palette[3] = c;  // beyond colnum: does not count
  // With AutoLock off the added entry carries no lock, unlike in the test above, where it got
  // PAL_LOCK.
  doc.settings.AutoLock = 0;
  doc.HiFiAt(5, 20);
  EXPECT_EQ(doc.reducer.state().colnum, 4);
  EXPECT_EQ(PalFlags(doc.reducer.state().palette[3]), 0);

  const auto idx = doc.idxImage;
  // Raising colnum by hand leaves the index image valid, since its indices are all below 4. With
  // no free slot left, the call must change neither the count nor the pixels.
  doc.reducer.editState().colnum = 256;
  doc.HiFiAt(1, 1);
  EXPECT_EQ(doc.reducer.state().colnum, 256);
  EXPECT_EQ(doc.idxImage, idx);
}

// In fixed mode the palette is not extended: an existing entry that is off gets switched on, which
// takes colnum from 3 to 4.
TEST_F(Model, HiFiAtInFixedModeSwitchesTheNearestEntryOn) {
  OpenGradient();
  doc.changeColnum(std::min(10, doc.reducer.state().maxColnum));
  doc.ToggleFixedPalette();
  // Reducing the count in fixed mode leaves the remaining entries in the palette marked PAL_OFF,
  // and those are what the search below looks for.
  doc.changeColnum(3);
  ui.leftZoom = 8;
  // Find a spot whose nearest fixed entry is off.
  int fx = -1, fy = -1, entry = -1;
  for (int y = 0; y < doc.imgHeight && entry < 0; ++y)
    for (int x = 0; x < doc.imgWidth && entry < 0; ++x) {
      const int b = doc.reducer.nearestFixedEntry(doc.ColorAt(x, y));
      if (b >= 0 && (PalFlags(doc.reducer.state().palette[b]) & PAL_OFF)) fx = x, fy = y, entry = b;
    }
  // Stops the test if no such spot was found, because entry would still be -1 and is used as a
  // palette index next.
  ASSERT_GE(entry, 0);
  doc.HiFiAt(fx, fy);
  // An exact comparison: the entry must have lost PAL_OFF as well as gained the lock.
  EXPECT_EQ(PalFlags(doc.reducer.state().palette[entry]), PAL_LOCK);
  EXPECT_EQ(doc.reducer.state().colnum, 4);
  ExpectConsistent();
}

TEST_F(Model, AutomaticLocks) {
  // A reference into the document's palette, so each check below sees what the call has just done
  // to the entry.
  PalEntry& e = doc.reducer.editState().palette[7];
  e = MakePal(1, 2, 3, PAL_LOCK2 | PAL_OFF);
  doc.LockAdded(7);
  // An entry that was off is treated as newly added: both old flags go and a plain lock takes
  // their place. The next case shows that an entry which is on keeps its PAL_LOCK2.
  EXPECT_EQ(e, MakePal(1, 2, 3, PAL_LOCK));
  e = MakePal(1, 2, 3, PAL_LOCK2);
  doc.LockAdded(7);
  EXPECT_EQ(e, MakePal(1, 2, 3, PAL_LOCK2));
  e = MakePal(1, 2, 3, PAL_LOCK);
  doc.palRebuild = 0;
  doc.Lock2Filled(7);
  EXPECT_EQ(e, MakePal(1, 2, 3, PAL_LOCK2));
  // Turning PAL_LOCK into PAL_LOCK2 must request a palette rebuild; the flag was zeroed just
  // before so that the request can be seen.
  EXPECT_EQ(doc.palRebuild, 1);
}

TEST_F(Model, ToggleLocksNeverLeaveBothBitsAndSkipOffEntries) {
  Palette256& p = doc.reducer.editState().palette;
  p[0] = MakePal(0, 0, 0, PAL_LOCK2);
  doc.palRebuild = 0;
  doc.ToggleLock(0);
  EXPECT_EQ(PalFlags(p[0]), PAL_LOCK);
  // Replacing PAL_LOCK2 by PAL_LOCK asks for a rebuild, whereas taking away a plain PAL_LOCK, as
  // the second toggle does, leaves palRebuild at 0.
  EXPECT_EQ(doc.palRebuild, 1);
  doc.palRebuild = 0;
  doc.ToggleLock(0);
  EXPECT_EQ(PalFlags(p[0]), 0);
  EXPECT_EQ(doc.palRebuild, 0);
  doc.ToggleLock2(0);
  EXPECT_EQ(PalFlags(p[0]), PAL_LOCK2);
  doc.ToggleLock2(0);
  EXPECT_EQ(PalFlags(p[0]), 0);
  p[1] = MakePal(0, 0, 0, PAL_OFF);
  doc.ToggleLock(1);
  doc.ToggleLock2(1);
  EXPECT_EQ(PalFlags(p[1]), PAL_OFF);
  p[2] = MakePal(0, 0, 0, PAL_OFF | PAL_LOCK);
  p[3] = MakePal(0, 0, 0, PAL_LOCK2);
  doc.UnlockAll();
  // UnlockAll strips the lock bits only; PAL_OFF has to survive, or unlocking would switch entries
  // on.
  EXPECT_EQ(PalFlags(p[2]), PAL_OFF);
  EXPECT_EQ(PalFlags(p[3]), 0);
}

// Inverting is not its own inverse for PAL_LOCK: entry 1 goes from PAL_LOCK to PAL_LOCK2 and then
// to no flag. Entries that are off, like entry 3, are passed over.
TEST_F(Model, InvertLock2TwiceRestoresLock2AndClearsLock) {
  doc.reducer.editState().colnum = 4;
  Palette256& p = doc.reducer.editState().palette;
  // One entry for each flag state within colnum 4, and a fifth just past it that must stay
  // untouched.
  const uint8_t flags[5] = {0, PAL_LOCK, PAL_LOCK2, PAL_OFF, PAL_LOCK};
  for (int i = 0; i < 5; ++i) p[i] = MakePal(i, i, i, flags[i]);
  doc.InvertLock2();
  EXPECT_EQ(PalFlags(p[0]), PAL_LOCK2);
  EXPECT_EQ(PalFlags(p[1]), PAL_LOCK2);
  EXPECT_EQ(PalFlags(p[2]), 0);
  doc.InvertLock2();
  const uint8_t want[5] = {0, 0, PAL_LOCK2, PAL_OFF, PAL_LOCK};  // entry 4 is beyond colnum
  for (int i = 0; i < 5; ++i) EXPECT_EQ(PalFlags(p[i]), want[i]) << i;
}

}  // namespace
}  // namespace pava::test
