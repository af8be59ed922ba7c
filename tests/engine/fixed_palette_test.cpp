// Fixed-palette mode and palette files.
#include <gtest/gtest.h>

#include <numeric>
#include <span>
#include <vector>

#include "engine/color_reducer.h"
#include "engine_fixture.h"

namespace pava {
namespace {

using test::Picture;

// Checks the engine when the working palette comes from a given list of colours, and the loading
// and saving of such lists. The tests write palettes straight into the engine's state, run an
// operation and read the result from the state or from the picture's index bytes. Order matters
// when ranked colours are mapped: both palettes are filled first, rankFixedPalette orders the
// fixed colours by the generated ones, the result is copied into the working palette and marked,
// and applyFixedPalette picks the entries that stay on and maps the pixels.
void SetFixed(CColorReducer& e, std::initializer_list<PalEntry> colours) {
  // Slots after the given colours must read as unused, so nothing from an earlier list remains.
  // The list must fit the 256 slots.
  e.editState().fixPalette.fill(kUnusedEntry);
  int n = 0;
  for (PalEntry c : colours) e.editState().fixPalette[n++] = c;
  e.editState().fixColnum = n;
}

void SetGenerated(CColorReducer& e, std::initializer_list<PalEntry> colours) {
  e.editState().genPalette.fill(0);
  int n = 0;
  for (PalEntry c : colours) e.editState().genPalette[n++] = c;
  e.editState().genColnum = e.editState().maxColnum = n;
}

TEST(FixedPalette, RankFollowsTheGeneratedOrder) {
  CColorReducer e;
  SetGenerated(e, {0xFFFFFF, 0x000000, 0xFF0000});
  SetFixed(e, {WithFlags(0x101010, PAL_LOCK), 0xE01010, 0xF0F0F0, 0x0000FF});
  // Each generated colour, in order, claims the nearest fixed entry still free: white takes entry
  // 2, black entry 0, red entry 1. Blue is claimed by none and gets the next rank, 3. fixOrder is
  // the inverse table: fixOrder[0] is 2 because fixRank[2] is 0.
  e.rankFixedPalette();
  EXPECT_EQ(e.state().fixRank[0], 1);  // nearest to black
  EXPECT_EQ(e.state().fixRank[1], 2);  // to red
  EXPECT_EQ(e.state().fixRank[2], 0);  // to white
  EXPECT_EQ(e.state().fixRank[3], 3);  // left over: ranked after the generated count
  EXPECT_EQ(e.state().fixRank[4], 255);
  EXPECT_EQ(e.state().fixOrder[0], 2);
  EXPECT_EQ(e.state().fixOrder[1], 0);
  EXPECT_EQ(e.state().fixOrder[2], 1);
  EXPECT_EQ(e.state().fixOrder[3], 3);
  EXPECT_EQ(e.state().maxColnum, 4);
  EXPECT_EQ(e.state().fixPalette[0], 0x101010u);  // the marks are cleared
}

TEST(FixedPalette, FewerFixedThanGeneratedAndTiesGoFirst) {
  CColorReducer e;
  // Grey is at equal distance from two identical fixed colours: the first
  // one takes it.
  SetGenerated(e, {0x808080, 0x000000, 0xFFFFFF});
  // On this tie the earlier entry wins, the reverse of nearestFixedEntry and of pixel mapping,
  // where the later one does. White finds no free entry and adds no rank.
  SetFixed(e, {0x7A7A7A, 0x7A7A7A});
  e.rankFixedPalette();
  EXPECT_EQ(e.state().fixRank[0], 0);
  EXPECT_EQ(e.state().fixRank[1], 1);  // black takes the other one: every entry has a rank
  EXPECT_EQ(e.state().maxColnum, 2);
}

TEST(FixedPalette, ColourCount) {
  CColorReducer e;
  // maxColnum is larger than fixColnum so the two limits can be told apart: a request of 100 is
  // cut to 30, not 40, and 0 gives the full fixed count.
  e.editState().maxColnum = 40;
  e.editState().fixColnum = 30;
  e.fixedColourCount(0);
  EXPECT_EQ(e.state().colnum, 30);
  e.fixedColourCount(8);
  EXPECT_EQ(e.state().colnum, 8);
  e.fixedColourCount(100);
  EXPECT_EQ(e.state().colnum, 30);
}

TEST(FixedPalette, ApplySwitchesOnLocksAndBestRanked) {
  // Fixed palette red, green, blue, white, black; generated white, red, black.
  Picture p(4, 1, {0xFF0000, 0xF0F0F0, 0x0000FF, 0x101010});
  CColorReducer e;
  p.Attach(e);
  SetGenerated(e, {0xFFFFFF, 0xFF0000, 0x000000});
  SetFixed(e, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000});
  e.rankFixedPalette();
  e.editState().palette = e.editState().fixPalette;
  // The lock goes on the working copy, after ranking, because rankFixedPalette clears the marks in
  // fixPalette.
  e.editState().palette[2] = WithFlags(0x0000FF, PAL_LOCK);  // blue locked
  e.editState().colnum = 3;
  // Of the 3 places the locked blue takes one whatever its rank. The other two go to ranks 0 and
  // 1, white and red, so black with rank 2 is switched off along with green.
  e.applyFixedPalette(SelRect{});
  EXPECT_EQ(e.state().colnum, 3);
  EXPECT_EQ(PalFlags(e.state().palette[0]), 0);  // red: rank 1
  EXPECT_EQ(PalFlags(e.state().palette[1]), PAL_OFF);
  EXPECT_EQ(PalFlags(e.state().palette[2]), PAL_LOCK);
  EXPECT_EQ(PalFlags(e.state().palette[3]), 0);  // white: rank 0
  EXPECT_EQ(PalFlags(e.state().palette[4]), PAL_OFF);
  EXPECT_EQ(p.Index(0, 0), 0);
  EXPECT_EQ(p.Index(1, 0), 3);
  EXPECT_EQ(p.Index(2, 0), 2);
  EXPECT_NE(p.Index(3, 0), 4);  // black is off
  EXPECT_EQ(e.state().usedColnum, 3);
  EXPECT_EQ(std::accumulate(e.state().useCount.begin(), e.state().useCount.end(), 0), 4);
}

TEST(FixedPalette, LockedEntriesRaiseTheColourCount) {
  for (bool withLock : {false, true}) {
    Picture p(2, 1, {0xFF0000, 0x00FF00});
    CColorReducer e;
    p.Attach(e);
    SetGenerated(e, {0xFF0000, 0x00FF00});
    SetFixed(e, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF});
    e.rankFixedPalette();
    e.editState().palette = e.editState().fixPalette;
    e.editState().palette[2] = WithFlags(0x0000FF, PAL_LOCK2);
    // Lock-2 entries take no new pixels. With one ordinary lock the two locked entries suffice and
    // the count rises from 1 to 2; with two lock-2 entries a third, free entry is needed, and red
    // gets it as rank 0.
    e.editState().palette[3] = WithFlags(0xFFFFFF, withLock ? PAL_LOCK : PAL_LOCK2);
    e.editState().colnum = 1;
    e.applyFixedPalette(SelRect{});
    EXPECT_EQ(e.state().colnum, withLock ? 2 : 3);
    EXPECT_EQ(PalFlags(e.state().palette[0]), withLock ? PAL_OFF : 0);
  }
}

TEST(FixedPalette, FrozenPixelsStayAndCorrectionPullsTowardsTheMiddle) {
  // Fixed black and grey 60; a black pixel and a frozen pixel on entry 2.
  Picture p(2, 1, {0x000000, 0x000000});
  p.SetIndex(1, 0, 2);
  CColorReducer e;
  p.Attach(e);
  SetFixed(e, {0x000000, 0x3C3C3C, 0xFFFFFF});
  e.editState().palette = e.editState().fixPalette;
  e.editState().palette[2] = WithFlags(0xFFFFFF, PAL_LOCK2);
  FlagArray flags = test::FlagsOf(e.state().palette);
  e.editState().corrMargin = 0;
  // Pixel 1 is black like pixel 0, but its index 2 carries PAL_LOCK2 in flags, so it keeps that
  // index although entry 0 matches exactly.
  e.mapImage(true, flags, nullptr, false, SelRect{});
  EXPECT_EQ(p.Index(0, 0), 0);
  EXPECT_EQ(p.Index(1, 0), 2);
  // With 127 both black and grey 60 become 127: the later entry wins.
  e.editState().corrMargin = 127;
  e.mapImage(true, flags, nullptr, false, SelRect{});
  EXPECT_EQ(p.Index(0, 0), 1);
  EXPECT_EQ(p.Index(1, 0), 2);
  EXPECT_EQ(e.state().palette[0], 0x000000u);  // the stored palette is not corrected
  EXPECT_EQ(e.state().searchCount, 3);
}

TEST(FixedPalette, NearestFixedEntryTakesTheLaterOnTies) {
  CColorReducer e;
  SetFixed(e, {MakePal(90, 100, 100), MakePal(110, 100, 100), WithFlags(0x646464, PAL_OFF)});
  EXPECT_EQ(e.nearestFixedEntry(0x646464), 2);  // flags ignored
  // This hides the exact match at entry 2. Red is then 10 away on either side, 90 and 110 against
  // 100, and the later entry wins.
  e.editState().fixColnum = 2;
  EXPECT_EQ(e.nearestFixedEntry(0x646464), 1);
  e.editState().fixColnum = 0;
  EXPECT_EQ(e.nearestFixedEntry(0x646464), -1);
}

TEST(FixedPalette, EnterAndLeaveKeepThePicture) {
  Picture p = test::SyntheticPhoto(60, 40);
  CColorReducer e;
  p.Attach(e);
  NullReporter rep;
  e.makeHistogram(rep);
  e.makePalette(0);
  e.editState().colnum = 12;
  int trans = -1;
  e.applyPalette(trans, SelRect{});
  const Palette256 before = e.state().palette;
  e.beginFixedPalette();
  EXPECT_EQ(e.state().fixColnum, 12);
  EXPECT_EQ(e.state().maxColnum, 12);
  // Switch on the best 8 and map.
  e.editState().colnum = 8;
  e.applyFixedPalette(SelRect{});
  int off = 0;
  for (int i = 0; i < 12; ++i) off += (PalFlags(e.state().palette[i]) & PAL_OFF) != 0;
  EXPECT_EQ(off, 4);
  const std::vector<uint8_t> mapped = p.idx;
  std::vector<PalEntry> onColours;
  for (int i = 0; i < 12; ++i)
    if (!(PalFlags(e.state().palette[i]) & PAL_OFF))
      onColours.push_back(PalRgb(e.state().palette[i]));
  EXPECT_EQ(e.endFixedPalette(rep), 4);
  EXPECT_EQ(e.state().colnum, 8);
  EXPECT_EQ(e.state().maxColnum, e.state().genColnum);
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(PalRgb(e.state().palette[i]), onColours[i]);  // fixed order kept
  // Every pixel still shows the same colour.
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 60; ++x) {
      const size_t at = DibPitch(60, 8) * y + x;
      // The old index is looked up in the old palette, which still fits because fixed mode kept
      // the entry positions; the new index goes through the packed palette.
      ASSERT_EQ(PalRgb(e.state().palette[p.idx[at]]), PalRgb(before[mapped[at]]));
    }
  }
}

// ---- The palettes of palette files ----

TEST(PaletteFile, LoadedColoursBecomeTheFixedPalette) {
  CColorReducer e;
  e.editState().palette[0] = WithFlags(0x111111, PAL_LOCK);
  e.editState().corrMargin = 50;
  const PalEntry colours[] = {0x102030, 0x000000, WithFlags(0x405060, PAL_LOCK)};
  e.loadFixedPalette(colours);
  EXPECT_EQ(e.state().fixColnum, 3);
  EXPECT_EQ(e.state().searchCount, 3);
  EXPECT_EQ(e.state().fixPalette[0], 0x102030u);
  EXPECT_EQ(e.state().fixPalette[1], 0x000000u);  // black in the middle is kept
  EXPECT_EQ(e.state().fixPalette[2], 0x405060u);  // flags dropped
  EXPECT_EQ(e.state().fixPalette[3], kUnusedEntry);
  for (PalEntry p : e.state().palette) ASSERT_EQ(p, kUnusedEntry);
  EXPECT_EQ(e.state().corrMargin, 0);

  // More than 256 colours: the first 256 are taken.
  std::vector<PalEntry> many(300, 0x010203);
  e.loadFixedPalette(many);
  EXPECT_EQ(e.state().fixColnum, 256);
}

TEST(PaletteFile, SavedEntriesFollowTheMode) {
  CColorReducer e;
  e.editState().palette.fill(kUnusedEntry);
  for (int i = 0; i < 5; ++i)
    e.editState().palette[i] = WithFlags(MakePal(i + 1, 0, 0), i % 2 ? PAL_OFF : 0);
  e.editState().colnum = 2;
  e.editState().fixColnum = 5;
  // Fixed mode counts entries 1 and 3 although they are off, hence 5. The span points into the
  // engine's own palette, so it is a view and not a copy.
  const std::span<const PalEntry> fixed = e.paletteToSave(true);
  ASSERT_EQ(fixed.size(), 5u);
  EXPECT_EQ(fixed.data(), e.state().palette.data());
  EXPECT_EQ(e.paletteToSave(false).size(), 2u);
  e.editState().colnum = 0;
  EXPECT_TRUE(e.paletteToSave(false).empty());
  e.editState().fixColnum = 300;  // out of range: never past the palette
  EXPECT_EQ(e.paletteToSave(true).size(), 256u);
}

}  // namespace
}  // namespace pava
