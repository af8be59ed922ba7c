// Fitting the main window into the work area, the rectangle stored when it
// closes, and PlaceWindow for the dialogs that remember their position.
#include <gtest/gtest.h>

#include <climits>

#include "doc/window_place.h"

namespace pava {
namespace {

const Rect kWork{0, 0, 1280, 1000};  // shrunk by 4: 4, 4, 1276, 996

TEST(FitWindowRect, Cases) {
  struct Case {
    const char* what;
    Rect stored;
    Rect expected;
  };
  const Case cases[] = {
      {"inside stays", {100, 50, 740, 510}, {100, 50, 740, 510}},
      {"at the corner moves 4 in", {0, 0, 640, 460}, {4, 4, 644, 464}},
      {"entirely left of the screen keeps its width", {-2000, 100, -1360, 560}, {4, 100, 644, 560}},
      {"wider than the area is cut on the right", {-100, 100, 1500, 500}, {4, 100, 1276, 500}},
      {"beyond the right edge moves left", {1000, 100, 1640, 560}, {636, 100, 1276, 560}},
      {"beyond the bottom moves up", {10, 900, 650, 1360}, {10, 536, 650, 996}},
      {"higher than the area from below", {10, 500, 650, 2000}, {10, 4, 650, 996}},
      {"above the top moves down", {10, -300, 650, 160}, {10, 4, 650, 464}},
      // A work area that does not start at 0 (a panel on the left).
  };
  for (const Case& c : cases) EXPECT_EQ(FitWindowRect(c.stored, kWork), c.expected) << c.what;

  EXPECT_EQ(FitWindowRect({0, 0, 640, 460}, Rect{64, 32, 1280, 1000}), (Rect{68, 36, 708, 496}));
}

TEST(FitWindowRect, DamagedProfileValuesStayInsideTheArea) {
  // A rectangle without area would give the window a negative size.
  EXPECT_EQ(FitWindowRect({500, 400, 100, 100}, kWork), (Rect{4, 4, 644, 464}));
  // Extreme stored values must not overflow.
  Rect r = FitWindowRect({INT_MIN, INT_MIN, INT_MAX, INT_MAX}, kWork);
  EXPECT_EQ(r, (Rect{4, 4, 1276, 996}));
  r = FitWindowRect({INT_MAX - 10, INT_MAX - 10, INT_MAX, INT_MAX}, kWork);
  EXPECT_EQ(r, (Rect{1266, 986, 1276, 996}));
}

TEST(WindowRectOnClose, MinimisedMaximisedNormal) {
  const Rect win{-8, -8, 1288, 1008};
  EXPECT_EQ(WindowRectOnClose(win, true, false), (ClosedWindow{Rect{0, 0, 640, 460}, 0}));
  EXPECT_EQ(WindowRectOnClose(win, false, true), (ClosedWindow{Rect{0, 0, 1280, 1000}, 1}));
  EXPECT_EQ(WindowRectOnClose({5, 6, 700, 500}, false, false),
            (ClosedWindow{Rect{5, 6, 700, 500}, 0}));
}

TEST(PlaceWindow, KeepsTheDialogInsideTheWorkArea) {
  struct Case {
    const char* what;
    Point remembered;
    Point expected;
  };
  // A dialog of 300 x 200.
  const Case cases[] = {
      {"inside stays", {320, 230}, {320, 230}},
      {"left of the area", {-50, 230}, {0, 230}},
      {"above the area", {320, -10}, {320, 0}},
      {"below the bottom: bottom edge on the area's bottom", {320, 5000}, {320, 800}},
      {"beyond the right", {1200, 230}, {980, 230}},
      {"exactly touching the corner", {980, 800}, {980, 800}},
      {"huge values", {INT_MAX, INT_MAX}, {980, 800}},
      {"tiny values", {INT_MIN, INT_MIN}, {0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PlaceWindow(300, 200, c.remembered, kWork), c.expected) << c.what;
  // A work area offset by a panel at the top.
  EXPECT_EQ(PlaceWindow(300, 200, {10, 10}, Rect{0, 40, 1280, 1000}), (Point{10, 40}));
}

}  // namespace
}  // namespace pava
