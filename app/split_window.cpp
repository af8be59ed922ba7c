/*
 * Places two child widgets side by side or stacked and lets the user move the bar between them.
 * The lasting layout is in g_, while a drag lives in track_, which is set only as long as the drag
 * runs and which the event handlers test first. A press on the bar starts the drag, mouse moves
 * and arrow keys then shift only the band, and EndTrack either stores the drop position and lays
 * the panes out or discards it. The setters for orientation, position and minimum only store their
 * value, so LayoutPanes must be called after them. PanesMoved follows user actions, not the
 * setters.
 */
#include "app/split_window.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace pava {
namespace {

// The band drawn while the bar is dragged: a half-tone pattern over whatever
// lies below it.
class TrackerBand : public QWidget {
 public:
  explicit TrackerBand(QWidget* parent) : QWidget(parent) {
    // The band lies under the pointer during a drag, so it lets mouse events through to the split
    // window.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QBrush(palette().color(QPalette::WindowText), Qt::Dense4Pattern));
  }
};

QRect ToQRect(const PaneRect& r) {
  return QRect(r.x, r.y, r.w, r.h);
}

}  // namespace

CMySplitWnd::CMySplitWnd(int orientation, QWidget* parent) : QWidget(parent) {
  // Any value other than kSplitStacked counts as side by side.
  g_.orientation = orientation == kSplitStacked ? kSplitStacked : kSplitSideBySide;
  tracker_ = new TrackerBand(this);
  // Without tracking, moves would arrive only with a button down and the cursor could not change
  // over the bar.
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
}

// Either pane may be null. setParent hides a widget, hence the show calls, and new children are
// stacked on top, hence the raise of the band.
void CMySplitWnd::SetPanes(QWidget* first, QWidget* second) {
  first_ = first;
  second_ = second;
  if (first_) first_->setParent(this);
  if (second_) second_->setParent(this);
  if (first_) first_->show();
  if (second_) second_->show();
  tracker_->raise();
  LayoutPanes();
}

void CMySplitWnd::SetOrientation(int orientation) {
  g_.orientation = orientation == kSplitStacked ? kSplitStacked : kSplitSideBySide;
}

void CMySplitWnd::SetPosition(int position) {
  g_.position = position < 0 ? 0 : position;
}

void CMySplitWnd::SetMinimum(int minimum) {
  g_.minimum = minimum < 0 ? 0 : minimum;
}

// The client size in g_ is refreshed only by LayoutPanes, so hit tests and painting take this copy
// with the current size.
SplitGeometry CMySplitWnd::Geometry() const {
  SplitGeometry g = g_;
  g.clientW = width();
  g.clientH = height();
  return g;
}

int CMySplitWnd::PaneSpace() const {
  return std::max(0, Geometry().Extent() - kSplitBar);
}

PaneRect CMySplitWnd::TrackerRect() const {
  return track_ ? track_->Tracker() : PaneRect{};
}

void CMySplitWnd::LayoutPanes() {
  g_.clientW = width();
  g_.clientH = height();
  const QRect r1 = ToQRect(g_.FirstPane()), r2 = ToQRect(g_.SecondPane());
  if (first_ && first_->geometry() != r1) first_->setGeometry(r1);
  if (second_ && second_->geometry() != r2) second_->setGeometry(r2);
  // A pane left without any area is hidden, and it is shown again once it has some.
  if (first_) first_->setVisible(r1.width() > 0 && r1.height() > 0);
  if (second_) second_->setVisible(r2.width() > 0 && r2.height() > 0);
  update();
}

void CMySplitWnd::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPalette& pal = palette();
  p.fillRect(rect(), pal.color(QPalette::Button));
  // A sunken border around each pane: shadow and light outside, the frame
  // colour and the face one pixel inside.
  auto border = [&](QRect r) {
    if (r.width() <= 0 || r.height() <= 0) return;
    // QRect's right edge is inclusive: a pane at x 10 with width 100 ends at 109, so the outer
    // lines fall on 8 and 110.
    r.adjust(-2, -2, 1, 1);
    p.setPen(pal.color(QPalette::Dark));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(pal.color(QPalette::Light));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    r.adjust(1, 1, -1, -1);
    p.setPen(pal.color(QPalette::Shadow));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(pal.color(QPalette::Button));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
  };
  const SplitGeometry g = Geometry();
  border(ToQRect(g.FirstPane()));
  border(ToQRect(g.SecondPane()));
}

void CMySplitWnd::resizeEvent(QResizeEvent*) {
  // With no width or no height the panes keep their last layout.
  if (width() > 0 && height() > 0) LayoutPanes();
}

void CMySplitWnd::BeginTrack(int hitType, QPoint at) {
  if (hitType == kHitNone) return;
  track_.emplace(Geometry(), hitType);
  pointer_ = at;
  // The focus must be noted before setFocus below moves it here, where the arrow keys, Enter and
  // Escape are handled.
  focusBefore_ = focusWidget();
  if (QWidget* f = window()->focusWidget()) focusBefore_ = f;
  // The press that starts a drag holds the mouse for this window until release.
  setFocus(Qt::OtherFocusReason);
  tracker_->setGeometry(ToQRect(track_->Tracker()));
  tracker_->raise();
  tracker_->show();
  UpdateCursor(at);
}

// Does nothing without a drag, so callers need not check first.
void CMySplitWnd::EndTrack(bool accept) {
  if (!track_) return;
  tracker_->hide();
  // The drop position has to be read before the reset destroys the tracker.
  const int position = track_->DropPosition();
  // Cleared before the focus moves on: that change calls focusOutEvent, which would otherwise
  // enter EndTrack a second time.
  track_.reset();
  if (accept) {
    g_.position = position;
    LayoutPanes();
    emit PanesMoved();
  }
  // The layout above may just have hidden the widget that had the focus, and a hidden one must not
  // get it back.
  if (focusBefore_ && focusBefore_ != this && focusBefore_->isVisible())
    focusBefore_->setFocus(Qt::OtherFocusReason);
  focusBefore_ = nullptr;
  // The drag may have ended by a key or a focus loss, with no mouse event to give the position, so
  // the pointer is asked.
  UpdateCursor(mapFromGlobal(QCursor::pos()));
}

void CMySplitWnd::UpdateCursor(QPoint at) {
  // During a drag the shape depends on the orientation alone, since the pointer may be well off
  // the bar.
  int type = track_ ? (g_.orientation == kSplitStacked ? kHitHorizontalBar : kHitVerticalBar)
                    : Geometry().HitBar(at.x(), at.y());
  if (type == kHitHorizontalBar)
    setCursor(Qt::SplitVCursor);
  else if (type == kHitVerticalBar)
    setCursor(Qt::SplitHCursor);
  else
    unsetCursor();
}

void CMySplitWnd::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
  const QPoint at = e->position().toPoint();
  pressPoint_ = at;
  if (!track_) BeginTrack(Geometry().HitBar(at.x(), at.y()), at);
}

void CMySplitWnd::mouseMoveEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  if (track_) {
    pointer_ = at;
    if (track_->MoveTo(at.x(), at.y())) tracker_->setGeometry(ToQRect(track_->Tracker()));
    return;
  }
  UpdateCursor(at);
}

void CMySplitWnd::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(e);
  if (!track_) return;
  const QPoint at = e->position().toPoint();
  // The release point counts as the last move (moves may have been merged).
  if (at != pressPoint_) track_->MoveTo(at.x(), at.y());
  // A release at the press point is a plain click and leaves the bar where it was.
  EndTrack(at != pressPoint_);
}

// Qt sends this in place of the second press, so no drag starts and the release that follows finds
// track_ empty.
void CMySplitWnd::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(e);
  EndTrack(false);
  const QPoint at = e->position().toPoint();
  SplitGeometry g = Geometry();
  if (g.HitBar(at.x(), at.y()) == kHitNone) return;
  g.FlipAt(at.x(), at.y());
  g_.orientation = g.orientation;
  g_.position = g.position;
  LayoutPanes();
  emit PanesMoved();
}

// Keys count only during a drag. Arrows across the bar's direction of travel are swallowed without
// effect.
void CMySplitWnd::keyPressEvent(QKeyEvent* e) {
  if (!track_) return QWidget::keyPressEvent(e);
  const bool vertical = g_.orientation == kSplitStacked;
  const int step = (e->modifiers() & Qt::ControlModifier) ? 1 : 16;
  int delta = 0;
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      EndTrack(true);
      return;
    case Qt::Key_Escape:
      EndTrack(false);
      return;
    case Qt::Key_Left:
      if (!vertical) delta = -step;
      break;
    case Qt::Key_Right:
      if (!vertical) delta = step;
      break;
    case Qt::Key_Up:
      if (vertical) delta = -step;
      break;
    case Qt::Key_Down:
      if (vertical) delta = step;
      break;
    default:
      return QWidget::keyPressEvent(e);
  }
  if (delta == 0) return;
  if (vertical)
    pointer_.setY(track_->KeyStep(pointer_.y(), delta));
  else
    pointer_.setX(track_->KeyStep(pointer_.x(), delta));
  // The stepped pointer takes the same path as a mouse move, and the next real mouse move
  // overwrites it.
  if (track_->MoveTo(pointer_.x(), pointer_.y())) tracker_->setGeometry(ToQRect(track_->Tracker()));
}

void CMySplitWnd::focusOutEvent(QFocusEvent* e) {
  // Losing the focus cancels a drag (the framework's cancel mode).
  if (track_ && e->reason() != Qt::PopupFocusReason) EndTrack(false);
  QWidget::focusOutEvent(e);
}

}  // namespace pava
