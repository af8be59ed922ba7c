/*
 * Turns client sizes and bar positions into pane rectangles, and the user's bar moves back into
 * positions, without drawing anything. SplitGeometry derives its rectangles from orientation,
 * position and client size at each call. SplitTrack works on a copy of it: MoveTo shifts the
 * tracker and DropPosition converts that into a first-pane size, which the caller has to store.
 * The free functions likewise only return sizes and positions to apply.
 */
#include "views/geometry/shell_geometry.h"

#include <algorithm>

namespace pava {

PaneRect SplitGeometry::Inset() const {
  return PaneRect{kSplitInset, kSplitInset, std::max(0, clientW - 2 * kSplitInset),
                  std::max(0, clientH - 2 * kSplitInset)};
}

int SplitGeometry::Extent() const {
  const PaneRect r = Inset();
  return orientation == kSplitStacked ? r.h : r.w;
}

int SplitGeometry::SecondSize() const {
  return std::max(0, Extent() - position - kSplitBar);
}

PaneRect SplitGeometry::FirstPane() const {
  const PaneRect r = Inset();
  const int first = std::min(position, Extent());
  if (orientation == kSplitStacked) return PaneRect{r.x, r.y, r.w, first};
  return PaneRect{r.x, r.y, first, r.h};
}

PaneRect SplitGeometry::SecondPane() const {
  const PaneRect r = Inset();
  if (orientation == kSplitStacked)
    return PaneRect{r.x, r.y + position + kSplitBar, r.w, SecondSize()};
  return PaneRect{r.x + position + kSplitBar, r.y, SecondSize(), r.h};
}

PaneRect SplitGeometry::Bar() const {
  const PaneRect r = Inset();
  if (orientation == kSplitStacked) return PaneRect{r.x, r.y + position, r.w, kSplitBar};
  return PaneRect{r.x + position, r.y, kSplitBar, r.h};
}

int SplitGeometry::HitBar(int px, int py) const {
  if (!Bar().Contains(px, py)) return kHitNone;
  return orientation == kSplitStacked ? kHitHorizontalBar : kHitVerticalBar;
}

// The inset adds 2, so the bar starts 2 pixels before the click: a click at 100 gives position 96
// and a bar over 98 to 104.
void SplitGeometry::FlipAt(int px, int py) {
  if (orientation == kSplitStacked) {
    orientation = kSplitSideBySide;
    position = std::max(0, px - 4);
  } else {
    orientation = kSplitStacked;
    position = std::max(0, py - 4);
  }
}

// The tracker starts one pixel inside the bar; the pointer drives it with an
// offset of -2 on the tracked axis, and its far limit is pulled in by 4.
SplitTrack::SplitTrack(const SplitGeometry& g, int hitType) : g_(g), hitType_(hitType) {
  const PaneRect r = g.Inset();
  if (hitType == kHitHorizontalBar) {
    tracker_ = PaneRect{r.x, r.y + g.position + 1, r.w, kSplitTracker};
    lo_ = r.y;
    hi_ = r.y + r.h - 4;
  } else if (hitType == kHitVerticalBar) {
    tracker_ = PaneRect{r.x + g.position + 1, r.y, kSplitTracker, r.h};
    lo_ = r.x;
    hi_ = r.x + r.w - 4;
  } else {
    hitType_ = kHitNone;
  }
}

bool SplitTrack::MoveTo(int px, int py) {
  if (!Active()) return false;
  const bool vertical = hitType_ == kHitHorizontalBar;
  // An extent under 4 puts hi_ below lo_, and std::clamp is undefined for reversed limits, hence
  // the max.
  const int start = std::clamp((vertical ? py : px) - 2, lo_, std::max(lo_, hi_));
  int& edge = vertical ? tracker_.y : tracker_.x;
  if (edge == start) return false;
  edge = start;
  return true;
}

int SplitTrack::KeyStep(int pointer, int step) const {
  return std::clamp(pointer + step, lo_, std::max(lo_, hi_));
}

// Undoes the constructor's offsets, so a bar that never moved keeps its position unless that is
// below the minimum. With minimum 50, a tracker at 53 gives 50, but one at 52 gives 49 and so 0.
int SplitTrack::DropPosition() const {
  // The tracker, moved one pixel up and left, lies 2 beyond the bar's start
  // (which is the inset edge plus the position).
  const int edge = (hitType_ == kHitHorizontalBar ? tracker_.y : tracker_.x) - 1;
  const int position = std::max(0, edge - kSplitInset);
  return position < g_.minimum ? 0 : position;
}

Arrangement ChooseArrangement(int outerW, int outerH, int outerOrientation, int paletteSize,
                              int innerOrientation, int pictureW, int pictureH) {
  Arrangement a;
  const int W = outerW - 11, H = outerH - 11;
  if (W <= 0 || H <= 0 || pictureW <= 0 || pictureH <= 0) return a;
  const int s = paletteSize;
  int p, q;
  if (outerOrientation == kSplitStacked) {
    q = s;
    // Carries the palette's share of one axis over to the other: p is its width beside the images,
    // q its height below them.
    p = s * W / H;
  } else {
    p = s;
    q = s * H / W;
  }
  if (2 * p > W) p = W / 2;
  if (2 * q > H) q = H / 2;
  // Room for one image in arrangements 0 to 3. With W 400, H 300, p 80 and q 60: 200 x 240, 400 x
  // 120, 160 x 300 and 320 x 150.
  const int xs[4] = {W / 2, W, (W - p) / 2, W - p};
  const int ys[4] = {H - q, (H - q) / 2, H, H / 2};
  double best = 1234567890.0;
  for (int i = 0; i < 4; ++i) {
    if (ys[i] <= 0) continue;
    // num / den equals the picture's width-to-height ratio minus the room's. The smallest square
    // wins, and a tie keeps the lower number.
    const double num =
        static_cast<double>(pictureW) * ys[i] - static_cast<double>(pictureH) * xs[i];
    const double den = static_cast<double>(pictureH) * ys[i];
    const double d = (num / den) * (num / den);
    if (d < best) {
      best = d;
      a.number = i;
    }
  }
  if (a.number <= 1) {
    if (outerOrientation != kSplitStacked) {
      a.outerOrientation = kSplitStacked;
      a.outerPosition = std::max(0, H - q - 4);
    }
  } else if (outerOrientation == kSplitStacked) {
    a.outerOrientation = kSplitSideBySide;
    a.outerPosition = std::max(0, W - p - 4);
  }
  if (a.number == 1 || a.number == 3) {
    if (innerOrientation != kSplitStacked) {
      a.innerOrientation = kSplitStacked;
      a.innerPosition = std::max(0, ys[a.number] - 4);
    }
  } else if (innerOrientation == kSplitStacked) {
    a.innerOrientation = kSplitSideBySide;
    a.innerPosition = std::max(0, xs[a.number] - 4);
  }
  return a;
}

int KeptFirstSize(int rememberedFirst, int rememberedSecond, int currentFirst, int total) {
  const long long sum = static_cast<long long>(rememberedFirst) + rememberedSecond;
  if (sum <= 0) return currentFirst;
  // Rounds down, leaving the odd pixel to the second pane: 100 and 200 with total 451 give 150.
  return static_cast<int>(static_cast<long long>(rememberedFirst) * total / sum);
}

int ColnumSliderWidth(int toolbarWidth) {
  return std::clamp(toolbarWidth - 500, 128, 286);
}

int InitialOuterPosition(int clientH) {
  return std::max(0, clientH - 240);
}

// The 11 is both insets plus the bar, so side-by-side panes start equal: width 411 gives 200 each.
int InitialInnerPosition(int orientation, int clientW, int clientH) {
  const int v = orientation == kSplitStacked ? (clientH - 240) / 2 : (clientW - 11) / 2;
  return std::max(0, v);
}

}  // namespace pava
