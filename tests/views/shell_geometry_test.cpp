// The main window's layout arithmetic: split-window panes, bar hits,
// tracking with collapse and limits, the double-click flip, the pane
// arrangement for a picture's shape, kept proportions and slider widths.
#include "views/geometry/shell_geometry.h"

#include <gtest/gtest.h>

namespace pava {
namespace {

SplitGeometry Split(int orientation, int position, int w, int h, int minimum = kSplitMinimum) {
  SplitGeometry g;
  g.orientation = orientation;
  g.position = position;
  g.minimum = minimum;
  g.clientW = w;
  g.clientH = h;
  return g;
}

TEST(SplitGeometryTest, PanesLieInTheInsetClientAroundASevenPixelBar) {
  const SplitGeometry side = Split(kSplitSideBySide, 100, 400, 300);
  EXPECT_EQ(side.FirstPane(), (PaneRect{2, 2, 100, 296}));
  EXPECT_EQ(side.Bar(), (PaneRect{102, 2, 7, 296}));
  EXPECT_EQ(side.SecondPane(), (PaneRect{109, 2, 289, 296}));
  EXPECT_EQ(side.SecondSize(), 289);

  const SplitGeometry stacked = Split(kSplitStacked, 60, 400, 300);
  EXPECT_EQ(stacked.FirstPane(), (PaneRect{2, 2, 396, 60}));
  EXPECT_EQ(stacked.SecondPane(), (PaneRect{2, 69, 396, 229}));

  // A collapsed first pane leaves the whole extent to the second but the bar.
  const SplitGeometry collapsed = Split(kSplitSideBySide, 0, 400, 300);
  EXPECT_EQ(collapsed.FirstPane().w, 0);
  EXPECT_EQ(collapsed.SecondPane(), (PaneRect{9, 2, 389, 296}));
  // A bar pushed past the end leaves the second pane empty, never negative.
  EXPECT_EQ(Split(kSplitSideBySide, 500, 400, 300).SecondSize(), 0);
}

TEST(SplitGeometryTest, OnlyTheBarOfTheCurrentOrientationIsHit) {
  const SplitGeometry side = Split(kSplitSideBySide, 100, 400, 300);
  EXPECT_EQ(side.HitBar(102, 150), kHitVerticalBar);
  EXPECT_EQ(side.HitBar(108, 150), kHitVerticalBar);
  EXPECT_EQ(side.HitBar(101, 150), kHitNone);
  EXPECT_EQ(side.HitBar(109, 150), kHitNone);
  EXPECT_EQ(side.HitBar(105, 0), kHitNone);  // the inset border
  const SplitGeometry stacked = Split(kSplitStacked, 60, 400, 300);
  EXPECT_EQ(stacked.HitBar(200, 64), kHitHorizontalBar);
  EXPECT_EQ(stacked.HitBar(64, 200), kHitNone);
}

TEST(SplitTrackTest, DropKeepsThePositionOrCollapsesBelowTheMinimum) {
  struct Case {
    const char* name;
    int orientation;
    int pointer;  // along the tracked axis; -1: not moved
    int dropped;
  };
  const Case cases[] = {
      {"click without a move", kSplitSideBySide, -1, 150},
      {"drag right", kSplitSideBySide, 200, 195},
      {"drag to just above the minimum", kSplitSideBySide, 55, 50},
      {"drag below the minimum collapses", kSplitSideBySide, 54, 0},
      {"drag to the near edge", kSplitSideBySide, 0, 0},
      // The far limit is the inset edge pulled in by 4.
      {"drag beyond the far edge", kSplitSideBySide, 5000, 391},
      {"stacked drag down", kSplitStacked, 120, 115},
      {"stacked drag to the top collapses", kSplitStacked, 30, 0},
      {"stacked drag beyond the bottom", kSplitStacked, 5000, 291},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SplitGeometry g = Split(c.orientation, 150, 400, 300);
    const int hit = c.orientation == kSplitStacked ? kHitHorizontalBar : kHitVerticalBar;
    SplitTrack t(g, hit);
    ASSERT_TRUE(t.Active());
    EXPECT_EQ(t.Tracker().w, c.orientation == kSplitStacked ? 396 : kSplitTracker);
    if (c.pointer >= 0) t.MoveTo(c.pointer, c.pointer);
    EXPECT_EQ(t.DropPosition(), c.dropped);
  }
  EXPECT_FALSE(SplitTrack(Split(kSplitSideBySide, 150, 400, 300), kHitNone).Active());
}

TEST(SplitTrackTest, TrackerFollowsOnlyItsOwnAxis) {
  SplitTrack t(Split(kSplitSideBySide, 150, 400, 300), kHitVerticalBar);
  EXPECT_EQ(t.Tracker(), (PaneRect{153, 2, 4, 296}));
  EXPECT_FALSE(t.MoveTo(155, 10));  // same edge: nothing to redraw
  EXPECT_TRUE(t.MoveTo(180, 250));
  EXPECT_EQ(t.Tracker(), (PaneRect{178, 2, 4, 296}));
}

TEST(SplitTrackTest, ArrowKeysStepWithinTheLimits) {
  SplitTrack t(Split(kSplitSideBySide, 150, 400, 300), kHitVerticalBar);
  EXPECT_EQ(t.KeyStep(155, 16), 171);
  EXPECT_EQ(t.KeyStep(155, -1), 154);
  EXPECT_EQ(t.KeyStep(390, 16), 394);  // the far limit: inset right minus 4
  EXPECT_EQ(t.KeyStep(10, -16), 2);    // the near limit: the inset left
}

TEST(SplitGeometryTest, DoubleClickFlipsTheOrientationAtTheClick) {
  SplitGeometry g = Split(kSplitSideBySide, 296, 600, 400);
  g.FlipAt(300, 120);
  EXPECT_EQ(g.orientation, kSplitStacked);
  EXPECT_EQ(g.position, 116);
  g.FlipAt(250, 118);
  EXPECT_EQ(g.orientation, kSplitSideBySide);
  EXPECT_EQ(g.position, 246);
  g.FlipAt(2, 2);
  EXPECT_EQ(g.position, 0);  // never negative
}

TEST(ArrangementTest, PictureShapeChoosesThePaneArrangement) {
  // A square outer window, panes stacked with the palette below (150 high),
  // image views side by side: W = H = 589, p = q = 150.
  struct Case {
    const char* name;
    int w, h;
    Arrangement expected;
  };
  const Case cases[] = {
      // Wide: the image views one above the other, palette below.
      {"1000 x 100", 1000, 100, {1, -1, -1, kSplitStacked, 215}},
      // Tall: palette beside, views side by side.
      {"100 x 1000", 100, 1000, {2, kSplitSideBySide, 435, -1, -1}},
      // Landscape 4:3 fits palette beside, views stacked.
      {"400 x 300", 400, 300, {3, kSplitSideBySide, 435, kSplitStacked, 290}},
      // Near the first arrangement's shape: nothing to switch.
      {"294 x 439", 294, 439, {0, -1, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Arrangement a =
        ChooseArrangement(600, 600, kSplitStacked, 150, kSplitSideBySide, c.w, c.h);
    EXPECT_EQ(a.number, c.expected.number);
    EXPECT_EQ(a.outerOrientation, c.expected.outerOrientation);
    EXPECT_EQ(a.outerPosition, c.expected.outerPosition);
    EXPECT_EQ(a.innerOrientation, c.expected.innerOrientation);
    EXPECT_EQ(a.innerPosition, c.expected.innerPosition);
  }
}

TEST(ArrangementTest, PaletteBesideAndPanesBackToTheDefault) {
  // Palette beside (outer side by side, palette 100 wide), views stacked: a
  // wide picture brings the palette back below and keeps the views stacked.
  const Arrangement a =
      ChooseArrangement(611, 411, kSplitSideBySide, 100, kSplitStacked, 1000, 100);
  EXPECT_EQ(a.number, 1);
  EXPECT_EQ(a.outerOrientation, kSplitStacked);
  // q = 100 * 400 / 600 = 66: the first pane is H - q - 4.
  EXPECT_EQ(a.outerPosition, 400 - 66 - 4);
  EXPECT_EQ(a.innerOrientation, -1);
  // A palette wider than half the window is taken as half of it.
  const Arrangement wide =
      ChooseArrangement(611, 411, kSplitSideBySide, 500, kSplitStacked, 100, 1000);
  EXPECT_EQ(wide.number, 2);
  EXPECT_EQ(wide.innerOrientation, kSplitSideBySide);
  EXPECT_EQ(wide.innerPosition, (600 - 300) / 2 - 4);
  // Degenerate sizes change nothing.
  const Arrangement none = ChooseArrangement(5, 5, kSplitStacked, 100, kSplitSideBySide, 10, 10);
  EXPECT_EQ(none.outerOrientation, -1);
  EXPECT_EQ(none.innerOrientation, -1);
}

TEST(LayoutNumbersTest, ProportionsSliderWidthsAndStartPositions) {
  EXPECT_EQ(KeptFirstSize(100, 300, 100, 800), 200);
  EXPECT_EQ(KeptFirstSize(300, 100, 300, 200), 150);
  EXPECT_EQ(KeptFirstSize(0, 0, 77, 800), 77);  // nothing remembered: unchanged
  EXPECT_EQ(KeptFirstSize(0, 400, 0, 800), 0);  // a collapsed pane stays collapsed

  const int widths[][2] = {{700, 200}, {600, 128}, {900, 286}, {628, 128},
                           {629, 129}, {786, 286}, {0, 128}};
  for (const auto& w : widths) EXPECT_EQ(ColnumSliderWidth(w[0]), w[1]) << w[0];

  EXPECT_EQ(InitialOuterPosition(460), 220);
  EXPECT_EQ(InitialOuterPosition(200), 0);
  EXPECT_EQ(InitialInnerPosition(kSplitSideBySide, 640, 460), 314);
  EXPECT_EQ(InitialInnerPosition(kSplitStacked, 640, 460), 110);
}

}  // namespace
}  // namespace pava
