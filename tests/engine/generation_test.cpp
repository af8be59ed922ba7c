// Histogram and palette generation.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "engine/color_reducer.h"
#include "engine_fixture.h"

namespace pava {
namespace {

using test::Picture;

int Key(int r, int g, int b) {
  return (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
}

bool Present(const CColorReducer& e, int r, int g, int b) {
  return (e.scratch().presenceBitmap[b * 8192 + g * 32 + r / 8] >> (r & 7)) & 1;
}

TEST(Histogram, LowBitsOfOneCellAreAveragedAndTruncated) {
  // Both colours fall into cell (1, 2, 3); the low bits are (1,2,3) and (4,7,0).
  Picture p(2, 1, {0x09121B, 0x0C1718});
  CColorReducer e;
  p.Attach(e);
  NullReporter rep;
  e.makeHistogram(rep);
  const HistCell& c = e.scratch().histogram[Key(8, 16, 24)];
  EXPECT_EQ(c.count, 2);
  EXPECT_EQ(c.lowRed, 2);    // (1 + 4) / 2
  EXPECT_EQ(c.lowGreen, 4);  // (2 + 7) / 2
  EXPECT_EQ(c.lowBlue, 1);   // (3 + 0) / 2
  EXPECT_TRUE(Present(e, 0x09, 0x12, 0x1B));
  EXPECT_TRUE(Present(e, 0x0C, 0x17, 0x18));
  EXPECT_FALSE(Present(e, 0x0C, 0x17, 0x19));
  // The two colours make one candidate with the truncated average.
  e.makePalette(0);
  ASSERT_EQ(e.state().genColnum, 1);
  EXPECT_EQ(e.state().genPalette[0], MakePal(10, 20, 25));
}

TEST(Histogram, NeighboursCountByCoarseKeyForInteriorPixelsOnly) {
  // Centre pixel (1,1) is black. Its right neighbour differs in red bit 4 only
  // (same coarse key); its lower neighbour differs in red bit 5 (other coarse key).
  Picture p(3, 3,
            {0x000000, 0x000000, 0x000000,  //
             0x000000, 0x000000, 0x100000,  //
             0x000000, 0x200000, 0x000000});
  CColorReducer e;
  p.Attach(e);
  NullReporter rep;
  e.makeHistogram(rep);
  EXPECT_EQ(e.scratch().histogram[Key(0, 0, 0)].count, 7);
  EXPECT_EQ(e.scratch().histogram[Key(0, 0, 0)].sameNeighbours, 3);  // left, right, up
  EXPECT_EQ(e.scratch().histogram[Key(0x10, 0, 0)].sameNeighbours, 0);
  EXPECT_EQ(e.scratch().histogram[Key(0x20, 0, 0)].sameNeighbours, 0);
}

TEST(Histogram, UnlockedLeavesFrozenPixelsOutAndKeepsPresence) {
  Picture p(3, 3);
  p.Fill(0x808080);
  p.Set(2, 1, 0xFF0000);  // right neighbour of the centre: frozen below
  p.SetIndex(2, 1, 5);
  CColorReducer e;
  p.Attach(e);
  NullReporter rep;
  e.makeHistogram(rep);
  EXPECT_EQ(e.scratch().histogram[Key(0x80, 0x80, 0x80)].sameNeighbours, 3);
  e.editState().palette[5] = MakePal(255, 0, 0, PAL_LOCK2);
  p.Set(0, 0, 0x00FF00);  // the bitmap must stay as makeHistogram left it
  e.makeHistogramUnlocked(rep);
  EXPECT_EQ(e.scratch().histogram[Key(255, 0, 0)].count, 0);
  EXPECT_EQ(e.scratch().histogram[Key(0, 255, 0)].count, 1);
  EXPECT_EQ(e.scratch().histogram[Key(0x80, 0x80, 0x80)].count, 7);
  EXPECT_EQ(e.scratch().histogram[Key(0x80, 0x80, 0x80)].sameNeighbours, 3);
  EXPECT_TRUE(Present(e, 255, 0, 0));
  EXPECT_FALSE(Present(e, 0, 255, 0));
}

TEST(Histogram, BandsGiveTheSameResultAsOneSequentialPass) {
  Picture p = test::SyntheticPhoto(700, 530);
  CColorReducer seq, par;
  p.Attach(seq);
  p.Attach(par);
  ChangeOptions(seq, [&](MappingOptions& o) { o.threads = 1; });
  ChangeOptions(par, [&](MappingOptions& o) { o.threads = 7; });
  NullReporter rep;
  seq.makeHistogram(rep);
  par.makeHistogram(rep);
  for (int k = 0; k < 32768; ++k) {
    ASSERT_EQ(seq.scratch().histogram[k].count, par.scratch().histogram[k].count) << k;
    ASSERT_EQ(seq.scratch().histogram[k].sameNeighbours, par.scratch().histogram[k].sameNeighbours)
        << k;
    ASSERT_EQ(seq.scratch().histogram[k].lowRed, par.scratch().histogram[k].lowRed) << k;
    ASSERT_EQ(seq.scratch().histogram[k].lowGreen, par.scratch().histogram[k].lowGreen) << k;
    ASSERT_EQ(seq.scratch().histogram[k].lowBlue, par.scratch().histogram[k].lowBlue) << k;
  }
  EXPECT_EQ(seq.scratch().presenceBitmap, par.scratch().presenceBitmap);
  seq.makePalette(0);
  par.makePalette(0);
  EXPECT_EQ(seq.state().genPalette, par.state().genPalette);
  EXPECT_EQ(seq.state().colnum, par.state().colnum);
}

TEST(Generation, OneColourPictureGivesOnePaletteColour) {
  for (uint32_t colour : {0xFFFFFFu, 0x000000u}) {
    for (int initColnum : {0, 16, 256}) {
      for (int size : {1, 200}) {
        Picture p(size, size);
        p.Fill(colour);
        CColorReducer e;
        p.Attach(e);
        NullReporter rep;
        e.makeHistogram(rep);
        e.makePalette(initColnum);
        EXPECT_EQ(e.state().maxColnum, 1);
        EXPECT_EQ(e.state().genColnum, 1);
        EXPECT_EQ(e.state().colnum, 1);
        EXPECT_EQ(e.state().genPalette[0], colour);
        EXPECT_EQ(e.state().genPalette[1], 0u);
      }
    }
  }
}

TEST(Generation, PictureOnePixelWideChoosesAtLevelZero) {
  // 1 x 10: white 4, red 3, near-white 2, black 1 pixels. No interior pixel,
  // so every candidate has level 0 and no smoothness.
  Picture p(1, 10,
            {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFF0000, 0xFF0000, 0xFF0000, 0xF7FFFF,
             0xF7FFFF, 0x000000});
  CColorReducer e;
  p.Attach(e);
  NullReporter rep;
  e.makeHistogram(rep);
  e.makePalette(0);
  EXPECT_EQ(e.scratch().meanSmooth, 0);
  EXPECT_EQ(e.scratch().smoothFloor, 0);
  EXPECT_EQ(e.scratch().minSeparation, 0);
  ASSERT_EQ(e.state().genColnum, 4);
  // White (heaviest), then red (farthest); near-white fails the separation
  // test and black is held back as dark: both come last, from the leftovers.
  EXPECT_EQ(e.state().genPalette[0], 0xFFFFFFu);
  EXPECT_EQ(e.state().genPalette[1], 0xFF0000u);
  std::set<PalEntry> rest{e.state().genPalette[2], e.state().genPalette[3]};
  EXPECT_EQ(rest, (std::set<PalEntry>{0xF7FFFFu, 0x000000u}));
  EXPECT_EQ(e.state().colnum, 4);  // no strong peaks: all chosen colours
}

TEST(Generation, TwoPixelWidePictureHasNoSmoothnessEither) {
  Picture p(2, 3, {0x102030, 0x807060, 0xF0E0D0, 0x102030, 0x807060, 0x2080F0});
  CColorReducer e;
  p.Attach(e);
  NullReporter rep;
  e.makeHistogram(rep);
  for (const HistCell& c : e.scratch().histogram) EXPECT_EQ(c.sameNeighbours, 0);
  e.makePalette(0);
  EXPECT_EQ(e.state().genColnum, 4);
  EXPECT_EQ(e.scratch().smoothFloor, 0);
}

TEST(Generation, StrongPeaksSetTheProposedCount) {
  // Two flat areas and a sprinkle of a third colour.
  Picture p(100, 100);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) p.Set(x, y, x < 50 ? 0xE02020 : 0x2040E0);
  for (int i = 0; i < 10; ++i) p.Set(i * 9 + 3, i * 7 + 5, 0x20E040);
  for (auto [init, expected] : {std::pair{0, 2}, std::pair{1, 1}, std::pair{300, 3}}) {
    CColorReducer e;
    p.Attach(e);
    NullReporter rep;
    e.makeHistogram(rep);
    e.makePalette(init);
    EXPECT_EQ(e.state().genColnum, 3);
    EXPECT_EQ(e.state().colnum, expected) << init;
    std::set<PalEntry> firstTwo{e.state().genPalette[0], e.state().genPalette[1]};
    EXPECT_EQ(firstTwo, (std::set<PalEntry>{0xE02020u, 0x2040E0u}));
    EXPECT_EQ(e.state().genPalette[2], 0x20E040u);
  }
}

TEST(Generation, OnlyTheHeaviestDarkPeakStaysStrong) {
  // Two dark flat areas (60% and 40%): both are peaks, only the heavier one
  // survives as a strong peak. The other is deferred as dark at its level,
  // which is the last run of the list, so the generation stops without it.
  Picture p(100, 100);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) p.Set(x, y, x < 60 ? 0x281010 : 0x0A0A0A);
  CColorReducer e;
  p.Attach(e);
  NullReporter rep;
  e.makeHistogram(rep);
  e.makePalette(0);
  EXPECT_EQ(e.state().genColnum, 1);
  EXPECT_EQ(e.state().colnum, 1);
  EXPECT_EQ(e.state().genPalette[0], 0x281010u);
  // A bright third area changes that: the dark one is then no longer last.
  for (int y = 0; y < 100; ++y)
    for (int x = 90; x < 100; ++x) p.Set(x, y, 0xE0E0E0);
  e.makeHistogram(rep);
  e.makePalette(0);
  EXPECT_EQ(e.state().colnum, 2);  // the heavier dark peak and the bright one
  EXPECT_EQ(e.state().genPalette[0], 0x281010u);
}

TEST(Generation, AtMost256ColoursAndNoMoreThanCells) {
  Picture p = test::SyntheticPhoto(300, 200);
  CColorReducer e;
  p.Attach(e);
  NullReporter rep;
  e.makeHistogram(rep);
  e.makePalette(0);
  int cells = 0;
  for (const HistCell& c : e.scratch().histogram) cells += c.count > 0;
  EXPECT_GT(cells, 256);
  EXPECT_EQ(e.state().genColnum, 256);
  EXPECT_EQ(e.state().maxColnum, 256);
  std::set<PalEntry> distinct(e.state().genPalette.begin(), e.state().genPalette.end());
  EXPECT_EQ(distinct.size(), 256u);
  EXPECT_GE(e.state().colnum, 1);
  EXPECT_LE(e.state().colnum, 256);
}

TEST(Generation, EmptyHistogramGivesNoColours) {
  CColorReducer e;
  e.makePalette(0);
  EXPECT_EQ(e.state().genColnum, 0);
  EXPECT_EQ(e.state().maxColnum, 0);
  EXPECT_EQ(e.state().colnum, 0);
}

TEST(Distance, FormulaAndSymmetry) {
  EXPECT_EQ(CColorReducer::colourDistance(0, 0, 0), 0u);
  EXPECT_EQ(CColorReducer::colourDistance(1, 0, 0), 575u);
  EXPECT_EQ(CColorReducer::colourDistance(1, 1, 0), 575u + 971u + 45u);
  EXPECT_EQ(CColorReducer::colourDistance(1, 0, 1), 575u + 425u - 292u);
  EXPECT_EQ(CColorReducer::colourDistance(0, -1, 1), 971u + 425u + 214u);
  EXPECT_EQ(CColorReducer::colourDistance(255, 255, 255), 98187750u);
  EXPECT_EQ(CColorReducer::colourDistance(-255, -255, -255), 98187750u);
  // Outside the table range the value is computed directly.
  EXPECT_EQ(CColorReducer::colourDistance(300, 0, 0), 575u * 90000u);
}

}  // namespace
}  // namespace pava
