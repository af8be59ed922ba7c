// The arithmetic of the main window's layout, without widgets: the two-pane
// split window (its bar, tracking, collapse and keyboard moves), the choice
// of pane arrangement for a picture's shape, the colour-count slider's width
// and the pane proportions kept across a resize.
#pragma once

namespace pava {

// A rectangle in a widget's coordinates: x, y and a size.
struct PaneRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool Contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
  bool operator==(const PaneRect&) const = default;
};

// ---- The split window ----
// Orientation 0: panes side by side (vertical bar, horizontal tracking);
// 1: one above the other (horizontal bar, vertical tracking).
constexpr int kSplitSideBySide = 0;
constexpr int kSplitStacked = 1;
constexpr int kSplitInset = 2;     // the client rectangle is inset by this on every side
constexpr int kSplitBar = 7;       // the bar between the panes
constexpr int kSplitTracker = 4;   // the band drawn while the bar is dragged
constexpr int kSplitMinimum = 50;  // below it a dropped first pane collapses to 0

// Hit types of the bar.
constexpr int kHitNone = 0;
constexpr int kHitHorizontalBar = 1;  // stacked panes: the bar moves up and down
constexpr int kHitVerticalBar = 2;    // side by side: the bar moves left and right

struct SplitGeometry {
  int orientation = kSplitSideBySide;
  int position = 0;  // size of the first pane along the split axis, never negative
  int minimum = 0;   // never negative
  int clientW = 0, clientH = 0;

  // The inset client rectangle.
  PaneRect Inset() const;
  // Extent of the inset rectangle along the split axis.
  int Extent() const;
  // The second pane's size along the split axis (what the bar leaves).
  int SecondSize() const;
  PaneRect FirstPane() const;
  PaneRect SecondPane() const;
  // The bar rectangle (7 pixels across the whole inset extent).
  PaneRect Bar() const;
  // The hit type of a point: the bar of this orientation, or none.
  int HitBar(int px, int py) const;
  // Double-click on the bar: the orientation flips and the bar goes to the
  // click (x - 4 becoming side by side, y - 4 becoming stacked).
  void FlipAt(int px, int py);
};

// A drag (or keyboard move) of the bar, from its start to the drop.
class SplitTrack {
 public:
  // Starts on a bar of `hitType` (kHitNone: no tracking).
  SplitTrack(const SplitGeometry& g, int hitType);
  bool Active() const { return hitType_ != kHitNone; }
  // The pointer moved to (px, py): the tracker follows along its axis,
  // held inside the limits. Returns whether the tracker moved.
  bool MoveTo(int px, int py);
  // Arrow-key moves: the pointer position `pointer` moved by `step` along
  // the tracked axis (16 pixels, or 1 with Ctrl), within the limits; the
  // result is the new pointer position along that axis.
  int KeyStep(int pointer, int step) const;
  // The band drawn while tracking.
  PaneRect Tracker() const { return tracker_; }
  // The first pane's size if the bar is dropped now: 0 below the minimum.
  int DropPosition() const;

 private:
  SplitGeometry g_;
  int hitType_ = kHitNone;
  PaneRect tracker_;
  int lo_ = 0, hi_ = 0;  // limits of the tracker's start along the axis
};

// ---- Pane arrangement by the picture's shape ----
struct Arrangement {
  int number = 0;  // 0..3: palette below/beside x image views side by side/stacked
  // The switches to make (orientation, first pane size), or -1 to keep.
  int outerOrientation = -1, outerPosition = -1;
  int innerOrientation = -1, innerPosition = -1;
};
// outerW, outerH: the outer split window's client size; paletteSize: its
// second pane's size; picture: w x h (both positive).
Arrangement ChooseArrangement(int outerW, int outerH, int outerOrientation, int paletteSize,
                              int innerOrientation, int pictureW, int pictureH);

// ---- Pane proportions ----
// The first pane's new size when the two panes, remembered as first and
// second, now add up to `total`; unchanged when both remembered sizes are 0.
int KeptFirstSize(int rememberedFirst, int rememberedSecond, int currentFirst, int total);

// ---- Colour-count toolbar ----
// The slider width for the toolbar's client width: width - 500 within 128..286.
int ColnumSliderWidth(int toolbarWidth);

// ---- Start layout ----
// The outer split window's first pane at start: client height - 240, not negative.
int InitialOuterPosition(int clientH);
// The inner one's: (width - 11) / 2 side by side, (height - 240) / 2 stacked.
int InitialInnerPosition(int orientation, int clientW, int clientH);

}  // namespace pava
