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

void SetFixed(CColorReducer& e, std::initializer_list<PalEntry> colours) {
  e.fixPalette.fill(kUnusedEntry);
  int n = 0;
  for (PalEntry c : colours) e.fixPalette[n++] = c;
  e.fixColnum = n;
}

void SetGenerated(CColorReducer& e, std::initializer_list<PalEntry> colours) {
  e.genPalette.fill(0);
  int n = 0;
  for (PalEntry c : colours) e.genPalette[n++] = c;
  e.genColnum = e.maxColnum = n;
}

TEST(FixedPalette, RankFollowsTheGeneratedOrder) {
  CColorReducer e;
  SetGenerated(e, {0xFFFFFF, 0x000000, 0xFF0000});
  SetFixed(e, {WithFlags(0x101010, PAL_LOCK), 0xE01010, 0xF0F0F0, 0x0000FF});
  e.rankFixedPalette();
  EXPECT_EQ(e.fixRank[0], 1);  // nearest to black
  EXPECT_EQ(e.fixRank[1], 2);  // to red
  EXPECT_EQ(e.fixRank[2], 0);  // to white
  EXPECT_EQ(e.fixRank[3], 3);  // left over: ranked after the generated count
  EXPECT_EQ(e.fixRank[4], 255);
  EXPECT_EQ(e.fixOrder[0], 2);
  EXPECT_EQ(e.fixOrder[1], 0);
  EXPECT_EQ(e.fixOrder[2], 1);
  EXPECT_EQ(e.fixOrder[3], 3);
  EXPECT_EQ(e.maxColnum, 4);
  EXPECT_EQ(e.fixPalette[0], 0x101010u);  // the marks are cleared
}

TEST(FixedPalette, FewerFixedThanGeneratedAndTiesGoFirst) {
  CColorReducer e;
  // Grey is at equal distance from two identical fixed colours: the first
  // one takes it.
  SetGenerated(e, {0x808080, 0x000000, 0xFFFFFF});
  SetFixed(e, {0x7A7A7A, 0x7A7A7A});
  e.rankFixedPalette();
  EXPECT_EQ(e.fixRank[0], 0);
  EXPECT_EQ(e.fixRank[1], 1);  // black takes the other one: every entry has a rank
  EXPECT_EQ(e.maxColnum, 2);
}

TEST(FixedPalette, ColourCount) {
  CColorReducer e;
  e.maxColnum = 40;
  e.fixColnum = 30;
  e.fixedColourCount(0);
  EXPECT_EQ(e.colnum, 30);
  e.fixedColourCount(8);
  EXPECT_EQ(e.colnum, 8);
  e.fixedColourCount(100);
  EXPECT_EQ(e.colnum, 30);
}

TEST(FixedPalette, ApplySwitchesOnLocksAndBestRanked) {
  // Fixed palette red, green, blue, white, black; generated white, red, black.
  Picture p(4, 1, {0xFF0000, 0xF0F0F0, 0x0000FF, 0x101010});
  CColorReducer e;
  p.Attach(e);
  SetGenerated(e, {0xFFFFFF, 0xFF0000, 0x000000});
  SetFixed(e, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000});
  e.rankFixedPalette();
  e.palette = e.fixPalette;
  e.palette[2] = WithFlags(0x0000FF, PAL_LOCK);  // blue locked
  e.colnum = 3;
  e.applyFixedPalette(SelRect{});
  EXPECT_EQ(e.colnum, 3);
  EXPECT_EQ(PalFlags(e.palette[0]), 0);  // red: rank 1
  EXPECT_EQ(PalFlags(e.palette[1]), PAL_OFF);
  EXPECT_EQ(PalFlags(e.palette[2]), PAL_LOCK);
  EXPECT_EQ(PalFlags(e.palette[3]), 0);  // white: rank 0
  EXPECT_EQ(PalFlags(e.palette[4]), PAL_OFF);
  EXPECT_EQ(p.Index(0, 0), 0);
  EXPECT_EQ(p.Index(1, 0), 3);
  EXPECT_EQ(p.Index(2, 0), 2);
  EXPECT_NE(p.Index(3, 0), 4);  // black is off
  EXPECT_EQ(e.usedColnum, 3);
  EXPECT_EQ(std::accumulate(e.useCount.begin(), e.useCount.end(), 0), 4);
}

TEST(FixedPalette, LockedEntriesRaiseTheColourCount) {
  for (bool withLock : {false, true}) {
    Picture p(2, 1, {0xFF0000, 0x00FF00});
    CColorReducer e;
    p.Attach(e);
    SetGenerated(e, {0xFF0000, 0x00FF00});
    SetFixed(e, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF});
    e.rankFixedPalette();
    e.palette = e.fixPalette;
    e.palette[2] = WithFlags(0x0000FF, PAL_LOCK2);
    e.palette[3] = WithFlags(0xFFFFFF, withLock ? PAL_LOCK : PAL_LOCK2);
    e.colnum = 1;
    e.applyFixedPalette(SelRect{});
    EXPECT_EQ(e.colnum, withLock ? 2 : 3);
    EXPECT_EQ(PalFlags(e.palette[0]), withLock ? PAL_OFF : 0);
  }
}

TEST(FixedPalette, FrozenPixelsStayAndCorrectionPullsTowardsTheMiddle) {
  // Fixed black and grey 60; a black pixel and a frozen pixel on entry 2.
  Picture p(2, 1, {0x000000, 0x000000});
  p.SetIndex(1, 0, 2);
  CColorReducer e;
  p.Attach(e);
  SetFixed(e, {0x000000, 0x3C3C3C, 0xFFFFFF});
  e.palette = e.fixPalette;
  e.palette[2] = WithFlags(0xFFFFFF, PAL_LOCK2);
  FlagArray flags = test::FlagsOf(e.palette);
  e.corrMargin = 0;
  e.mapImage(true, flags, nullptr, false, SelRect{});
  EXPECT_EQ(p.Index(0, 0), 0);
  EXPECT_EQ(p.Index(1, 0), 2);
  // With 127 both black and grey 60 become 127: the later entry wins.
  e.corrMargin = 127;
  e.mapImage(true, flags, nullptr, false, SelRect{});
  EXPECT_EQ(p.Index(0, 0), 1);
  EXPECT_EQ(p.Index(1, 0), 2);
  EXPECT_EQ(e.palette[0], 0x000000u);  // the stored palette is not corrected
  EXPECT_EQ(e.searchCount, 3);
}

TEST(FixedPalette, NearestFixedEntryTakesTheLaterOnTies) {
  CColorReducer e;
  SetFixed(e, {MakePal(90, 100, 100), MakePal(110, 100, 100), WithFlags(0x646464, PAL_OFF)});
  EXPECT_EQ(e.nearestFixedEntry(0x646464), 2);  // flags ignored
  e.fixColnum = 2;
  EXPECT_EQ(e.nearestFixedEntry(0x646464), 1);
  e.fixColnum = 0;
  EXPECT_EQ(e.nearestFixedEntry(0x646464), -1);
}

TEST(FixedPalette, EnterAndLeaveKeepThePicture) {
  Picture p = test::SyntheticPhoto(60, 40);
  CColorReducer e;
  p.Attach(e);
  NullReporter rep;
  e.makeHistogram(rep);
  e.makePalette(0);
  e.colnum = 12;
  int trans = -1;
  e.applyPalette(trans, SelRect{});
  const Palette256 before = e.palette;
  e.beginFixedPalette();
  EXPECT_EQ(e.fixColnum, 12);
  EXPECT_EQ(e.maxColnum, 12);
  // Switch on the best 8 and map.
  e.colnum = 8;
  e.applyFixedPalette(SelRect{});
  int off = 0;
  for (int i = 0; i < 12; ++i) off += (PalFlags(e.palette[i]) & PAL_OFF) != 0;
  EXPECT_EQ(off, 4);
  const std::vector<uint8_t> mapped = p.idx;
  std::vector<PalEntry> onColours;
  for (int i = 0; i < 12; ++i)
    if (!(PalFlags(e.palette[i]) & PAL_OFF)) onColours.push_back(PalRgb(e.palette[i]));
  EXPECT_EQ(e.endFixedPalette(rep), 4);
  EXPECT_EQ(e.colnum, 8);
  EXPECT_EQ(e.maxColnum, e.genColnum);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(PalRgb(e.palette[i]), onColours[i]);  // fixed order kept
  // Every pixel still shows the same colour.
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 60; ++x) {
      const size_t at = DibPitch(60, 8) * y + x;
      ASSERT_EQ(PalRgb(e.palette[p.idx[at]]), PalRgb(before[mapped[at]]));
    }
  }
}

// ---- The palettes of palette files ----

TEST(PaletteFile, LoadedColoursBecomeTheFixedPalette) {
  CColorReducer e;
  e.palette[0] = WithFlags(0x111111, PAL_LOCK);
  e.corrMargin = 50;
  const PalEntry colours[] = {0x102030, 0x000000, WithFlags(0x405060, PAL_LOCK)};
  e.loadFixedPalette(colours);
  EXPECT_EQ(e.fixColnum, 3);
  EXPECT_EQ(e.searchCount, 3);
  EXPECT_EQ(e.fixPalette[0], 0x102030u);
  EXPECT_EQ(e.fixPalette[1], 0x000000u);  // black in the middle is kept
  EXPECT_EQ(e.fixPalette[2], 0x405060u);  // flags dropped
  EXPECT_EQ(e.fixPalette[3], kUnusedEntry);
  for (PalEntry p : e.palette) ASSERT_EQ(p, kUnusedEntry);
  EXPECT_EQ(e.corrMargin, 0);

  // More than 256 colours: the first 256 are taken.
  std::vector<PalEntry> many(300, 0x010203);
  e.loadFixedPalette(many);
  EXPECT_EQ(e.fixColnum, 256);
}

TEST(PaletteFile, SavedEntriesFollowTheMode) {
  CColorReducer e;
  e.palette.fill(kUnusedEntry);
  for (int i = 0; i < 5; ++i) e.palette[i] = WithFlags(MakePal(i + 1, 0, 0), i % 2 ? PAL_OFF : 0);
  e.colnum = 2;
  e.fixColnum = 5;
  const std::span<const PalEntry> fixed = e.paletteToSave(true);
  ASSERT_EQ(fixed.size(), 5u);
  EXPECT_EQ(fixed.data(), e.palette.data());
  EXPECT_EQ(e.paletteToSave(false).size(), 2u);
  e.colnum = 0;
  EXPECT_TRUE(e.paletteToSave(false).empty());
  e.fixColnum = 300;  // out of range: never past the palette
  EXPECT_EQ(e.paletteToSave(true).size(), 256u);
}

}  // namespace
}  // namespace pava
