// Window placement on the desktop, as plain arithmetic on rectangles: the
// main window's remembered rectangle is fitted into the work area when the
// window is created and taken back when it is destroyed; the four dialogs
// that remember their position are moved back inside the work area.
#pragma once

namespace pava {

// Screen rectangle: left and top inclusive, right and bottom exclusive.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const Rect&) const = default;
};

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

// The rectangle the main window is given for the stored one: fitted into the
// work area shrunk by 4 pixels on every side, moved rather than resized, and
// cut only where it is larger than that area. A stored rectangle without
// area (right <= left or bottom <= top, as a damaged profile may hold) is
// taken as the default 0, 0, 640, 460 first.
Rect FitWindowRect(const Rect& stored, const Rect& workArea);

// The rectangle and "maxim" value stored when the main window is destroyed.
struct ClosedWindow {
  Rect rect;
  int maxim = 0;
  bool operator==(const ClosedWindow&) const = default;
};
// windowRect is the window's screen rectangle. Minimised: 0, 0, 640, 460 and
// maxim 0. Maximised: the rectangle shrunk by 8 pixels on every side (the
// frame that a maximised window pushes off the screen), maxim 1.
ClosedWindow WindowRectOnClose(const Rect& windowRect, bool minimised, bool maximised);

// PlaceWindow: the top-left corner for a window of the given size opened at
// the remembered point, kept inside the work area (the window's size and Z
// order are not changed by the caller's move).
Point PlaceWindow(int width, int height, Point remembered, const Rect& workArea);

}  // namespace pava
