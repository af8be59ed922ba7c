// CMySplitWnd: a two-pane split window with a fixed 7-pixel bar. The bar is
// dragged with the mouse (a band follows the pointer and the drop moves the
// bar; a drop within the minimum of the near edge collapses the first pane),
// moved with the arrow keys while it is dragged (16 pixels, 1 with Ctrl),
// and a double-click on it flips the panes between side by side and one
// above the other.
#pragma once

#include <QWidget>
#include <optional>

#include "views/geometry/shell_geometry.h"

namespace pava {

class CMySplitWnd : public QWidget {
  Q_OBJECT
 public:
  explicit CMySplitWnd(int orientation, QWidget* parent = nullptr);

  // The two panes (children of this window from now on).
  void SetPanes(QWidget* first, QWidget* second);
  QWidget* FirstPane() const { return first_; }
  QWidget* SecondPane() const { return second_; }

  int Orientation() const { return g_.orientation; }
  void SetOrientation(int orientation);
  int Position() const { return g_.position; }
  void SetPosition(int position);  // clamped at 0
  int Minimum() const { return g_.minimum; }
  void SetMinimum(int minimum);  // clamped at 0
  int SecondSize() const { return g_.SecondSize(); }
  // The room the two panes share along the split axis (the inset client
  // extent less the bar), whatever the position.
  int PaneSpace() const;
  bool Tracking() const { return track_.has_value(); }
  // The band drawn while tracking (empty when not tracking).
  PaneRect TrackerRect() const;

  // Places the panes for the current size, orientation and position.
  void LayoutPanes();

 signals:
  // The user moved the bar or flipped the orientation.
  void PanesMoved();

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void focusOutEvent(QFocusEvent*) override;

 private:
  void BeginTrack(int hitType, QPoint at);
  void EndTrack(bool accept);
  void UpdateCursor(QPoint at);
  SplitGeometry Geometry() const;

  SplitGeometry g_;
  QWidget* first_ = nullptr;
  QWidget* second_ = nullptr;
  QWidget* tracker_ = nullptr;  // the band shown while tracking
  std::optional<SplitTrack> track_;
  QPoint pressPoint_;
  QPoint pointer_;  // the tracking pointer (moved by the mouse and the arrow keys)
  QWidget* focusBefore_ = nullptr;
};

}  // namespace pava
