// The palette view (see palette_view.h).
#include "views/palette_view.h"

#include <QApplication>
#include <QBitmap>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSplitter>
#include <cstdio>

#include "doc/edit_tools.h"
#include "views/tool_cursors.h"
#include "views/view_set.h"

namespace pava {

namespace {

// Indices into doc_.palSel, whose slots hold an entry number or -1 for none. The hover slot is
// also the source of a merge drag: while dragging is set, Hover leaves it alone and moves only the
// drop slot.
constexpr int kHoverSlot = 0, kDropSlot = 1, kPickSlot = 2;
// The value has no alpha byte; QColor built from a QRgb ignores alpha and is opaque, which
// EntryColor relies on too.
constexpr QRgb kUnusedGrey = 0xD0D0D0;

QColor EntryColor(PalEntry e) {
  return QColor(static_cast<QRgb>(PalRgb(e)));
}

QRect ToQRect(const CellRect& r) {
  return {r.x, r.y, r.width, r.height};
}

// Builds the 8 by 8 pattern brush once, at the first call. Bit 7 of a row is its leftmost pixel
// and a set bit is white, so a row of 0x80 would be white at x = 0 only.
const QBrush& TransparentBrush() {
  static const QBrush brush = [] {
    QImage img(8, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        img.setPixel(x, y,
                     (kTransparentPattern[static_cast<size_t>(y)] >> (7 - x) & 1) ? 0xFFFFFFFFu
                                                                                  : 0xFF000000u);
    return QBrush(img);
  }();
  return brush;
}

}  // namespace

CPalView::CPalView(CPavaDoc& doc, ViewHost& host, QWidget* parent)
    : QWidget(parent), doc_(doc), host_(host) {
  setObjectName("paletteView");
  setAccessibleName("パレット");
  // Without tracking Qt reports moves only while a button is down, and Hover would not see the
  // plain pointer.
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
  // Qt does not erase the background for this view, so Paint has to fill its whole area itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(64, 16);
  Layout();
}

CPalView::~CPalView() = default;

bool CPalView::Available() const {
  return !frozen_ && doc_.HasPicture();
}

// Whether the split window that holds the view stacks its panes: a pane
// above this one says so, a pane to its left says they stand side by side;
// alone, a pane wider than high is taken for a strip.
bool CPalView::Stacked() const {
  if (auto* split = qobject_cast<QSplitter*>(parentWidget()))
    return split->orientation() == Qt::Vertical;
  if (parentWidget()) {
    const QRect mine = geometry();
    for (QObject* o : parentWidget()->children()) {
      auto* w = qobject_cast<QWidget*>(o);
      if (!w || w == this || w->isHidden() || w->isWindow()) continue;
      const QRect r = w->geometry();
      // A sibling counts as above only if it ends before this view starts and shares a column with
      // it; one placed diagonally decides nothing. The first sibling to pass this test or the next
      // settles the answer.
      if (r.bottom() < mine.top() && r.right() >= mine.left() && r.left() <= mine.right())
        return true;
      if (r.right() < mine.left() && r.bottom() >= mine.top() && r.top() <= mine.bottom())
        return false;
    }
  }
  return width() >= height();
}

// The grid is computed again only when the size or the orientation changed. Orientation is part of
// the key because the panes can be rearranged without this view changing size.
void CPalView::Layout() const {
  const bool strip = Stacked();
  if (gridFor_ == size() && gridStrip_ == strip) return;
  grid_ = PaletteGrid::For(width(), height(), strip);
  gridFor_ = size();
  gridStrip_ = strip;
}

const PaletteGrid& CPalView::Grid() const {
  Layout();
  return grid_;
}

void CPalView::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  Layout();
  update();
}

// ---------------------------------------------------------------------------
// Drawing

void CPalView::UpdateCell(int k) {
  // The slots can hold -1 or an index past the table, and neither has a cell to repaint.
  if (k >= 0 && k < 256) update(ToQRect(Grid().Cell(k)));
}

// Asks for a repaint of the slot's cell and, with frame 0, empties the slot through the reference.
// The repaint comes first because it needs the old number. As update() only queues the paint,
// Paint already finds -1 there and draws the cell without its frame.
void CPalView::DrawCell(int& index, int frame) {
  if (index < 0 || index > 255) {
    if (frame == 0) index = -1;
    return;
  }
  UpdateCell(index);
  if (frame == 0) index = -1;
}

// Frames a cell in black like the hover slot, but through pointed_, so the document's slots and a
// running drag are untouched.
void CPalView::PointAt(int index) {
  UpdateCell(pointed_);
  pointed_ = index;
  UpdateCell(pointed_);
}

// Ends a merge drag without merging. pickPending is kept, so a carried colour can still be dropped
// after the pointer comes back.
void CPalView::ClearPointerHighlights() {
  DrawCell(doc_.palSel[kHoverSlot], 0);
  DrawCell(doc_.palSel[kDropSlot], 0);
  // A picked colour carried back out loses its target too (it is set again
  // when the pointer returns).
  DrawCell(doc_.palSel[kPickSlot], 0);
  dragging = false;
}

void CPalView::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  if (frozen_ && !frozenImage_.isNull()) {
    p.drawPixmap(0, 0, frozenImage_);
    return;
  }
  Paint(p, e->rect());
}

void CPalView::Paint(QPainter& p, const QRect& area) {
  Layout();
  const QColor windowColour = palette().color(QPalette::Base);
  p.fillRect(area, windowColour);
  if (Grid().cellWidth <= 0 || Grid().cellHeight <= 0) return;
  const Palette256& pal = doc_.reducer.state().palette;
  const int n = ActiveCount(doc_);
  for (int k = 0; k < 256; ++k) {
    const QRect cell = ToQRect(Grid().Cell(k));
    if (!cell.intersects(area)) continue;
    // The frame: red for the drop and pick targets, black for the pointer.
    QColor frame = windowColour;
    if (k == doc_.palSel[kDropSlot] || k == doc_.palSel[kPickSlot])
      frame = Qt::red;
    else if (k == doc_.palSel[kHoverSlot] || k == pointed_)
      frame = Qt::black;
    p.fillRect(cell, frame);
    const PalEntry e = pal[static_cast<size_t>(k)];
    const int flags = PalFlags(e);
    const QRect inner = ToQRect(Grid().Inner(k));
    // Entries switched off are grey in any mode. Entries past the active count are grey only with
    // a fixed palette: with 16 active, entry 20 is then grey, while otherwise it shows its stored
    // colour.
    const bool grey = (flags & PAL_OFF) || (doc_.fixedPalMode && k >= n);
    p.fillRect(inner, grey ? QColor(kUnusedGrey) : EntryColor(e));
    if (k == doc_.transIndex) {
      // A pattern is aligned to the widget's origin by default; moving the origin to the cell
      // makes it look the same in every cell.
      p.setBrushOrigin(inner.topLeft());
      p.fillRect(inner, TransparentBrush());
    }
    // The lock mark is three nested fills: white, a dark square, then white again, which leaves a
    // ring. The ring is black for PAL_LOCK, also when both flags are set, and red for PAL_LOCK2
    // alone. A mark of size 2 or less has no room for it and stays a white square.
    if (k < n && (flags & (PAL_LOCK | PAL_LOCK2))) {
      p.fillRect(ToQRect(Grid().MarkOuter(k)), Qt::white);
      if (Grid().markSize > 2) {
        p.fillRect(ToQRect(Grid().MarkDark(k)), (flags & PAL_LOCK) ? Qt::black : Qt::red);
        p.fillRect(ToQRect(Grid().MarkInner(k)), Qt::white);
      }
    }
    if (k == doc_.curColor) {
      const CellRect m = Grid().CurrentMark(k);
      if (m.width > 1 && m.height > 1) {
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::white);
        // A one pixel outline reaches one pixel past the rectangle given, so a mark 8 pixels wide
        // is drawn with a width of 7.
        p.drawEllipse(QRect(m.x, m.y, m.width - 1, m.height - 1));
      }
    }
  }
}

void CPalView::SetFrozen(bool frozen) {
  if (frozen == frozen_) return;
  if (frozen) {
    // The image is taken before the state changes, by calling Paint directly. From then on
    // paintEvent copies it and does not read the document until the view is released.
    frozenImage_ = QPixmap(size());
    QPainter p(&frozenImage_);
    Paint(p, rect());
  } else {
    frozenImage_ = QPixmap();
  }
  frozen_ = frozen;
  update();
}

// ---------------------------------------------------------------------------
// Pointer

void CPalView::TakeFocusFromPointer() {
  // The tool keys Shift and Alt arrive only with the focus, so the pointer brings it along, but
  // not while another window is active.
  if (window()->isActiveWindow() && !hasFocus()) setFocus(Qt::MouseFocusReason);
}

void CPalView::enterEvent(QEnterEvent* e) {
  QWidget::enterEvent(e);
  TakeFocusFromPointer();
}

void CPalView::leaveEvent(QEvent* e) {
  QWidget::leaveEvent(e);
  if (!Available() || doc_.busyMode == 1) return;
  // Leaving the grid is a move beyond the last entry.
  Hover(QPoint(-1, -1), QApplication::mouseButtons());
}

// The common path of this view's own moves, of moves routed from the image views and of leaving.
// One slot follows the pointer: the drop slot during a merge drag, the pick slot while a colour is
// carried, otherwise the hover slot. A slot is written only when the entry changes, so moving
// within a cell repaints nothing.
void CPalView::Hover(QPoint pos, Qt::MouseButtons buttons) {
  if (!Available() || doc_.busyMode == 1) return;
  // With the left button up the carry is over, even if its release went elsewhere.
  if (!(buttons & Qt::LeftButton)) doc_.pickPending = 0;
  const int k = EntryAtPoint(pos);
  hoverIndex = k;
  const int n = ActiveCount(doc_);
  auto& sel = doc_.palSel;
  if (k < n) {
    const PalEntry e = doc_.reducer.state().palette[static_cast<size_t>(k)];
    const uint32_t c = PalRgb(e);
    char buf[64];
    // The channels are unpacked from 0xRRGGBB: 0x123456 reads out as 18, 52, 86.
    const int r = static_cast<int>(c >> 16 & 0xFF), g = static_cast<int>(c >> 8 & 0xFF),
              b = static_cast<int>(c & 0xFF);
    if (PalFlags(e) & PAL_OFF)
      std::snprintf(buf, sizeof buf, " #%3d  %3d %3d %3d  [--]", k, r, g, b);
    else
      std::snprintf(buf, sizeof buf, " #%3d  %3d %3d %3d  [%d]", k, r, g, b,
                    doc_.reducer.state().useCount[static_cast<size_t>(k)]);
    host_.SetStatusText(buf);
    if (dragging) {
      if (k == sel[kHoverSlot]) {
        // Back over the dragged entry: no target, so a release here merges nothing.
        DrawCell(sel[kDropSlot], 0);
      } else if (k != sel[kDropSlot]) {
        DrawCell(sel[kDropSlot], 0);
        sel[kDropSlot] = k;
        UpdateCell(k);
      }
    } else if (doc_.pickPending) {
      if (k != sel[kPickSlot]) {
        DrawCell(sel[kPickSlot], 0);
        sel[kPickSlot] = k;
        UpdateCell(k);
      }
    } else if (k != sel[kHoverSlot]) {
      DrawCell(sel[kHoverSlot], 0);
      sel[kHoverSlot] = k;
      UpdateCell(k);
    }
  } else {
    host_.SetStatusText("");
    // A merge drag keeps its source while off the entries, so it can go on when the pointer
    // returns to one.
    if (!dragging) DrawCell(sel[kHoverSlot], 0);
    DrawCell(sel[kDropSlot], 0);
    DrawCell(sel[kPickSlot], 0);
    // A drop beyond the last entry (or beside the grid) appends the colour.
    if (doc_.pickPending) sel[kPickSlot] = k;
  }
  UpdateCursor();
}

void CPalView::mouseMoveEvent(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  // Qt keeps sending the moves of a drag that started here; over another
  // view the merge drag ends, as it does when an image view sees the pointer.
  if ((e->buttons() & Qt::LeftButton) && !rect().contains(pos)) {
    if (dragging && Available()) {
      ClearPointerHighlights();
      UpdateCursor();
    }
    return;
  }
  Hover(pos, e->buttons());
}

void CPalView::ForeignMove(QPoint local, Qt::MouseButtons buttons) {
  Hover(local, buttons);
}

void CPalView::mousePressEvent(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  const int k = EntryAtPoint(pos);
  const int n = ActiveCount(doc_);
  if (e->button() == Qt::LeftButton) {
    // Any new left press gives up a carried colour, even when the checks below refuse the press
    // itself.
    doc_.pickPending = 0;
    // While the right button holds a highlight the palette is not the real one.
    if (!Available() || doc_.busyMode != 0 || doc_.highlightOn) return;
    switch (doc_.toolId) {
      case ID_TOOL_PICK:
        if (k < n) {
          doc_.curColor = k;
          // The whole view is repainted because the mark leaves one cell and appears in another.
          update();
          host_.CommandStatesChanged();
        }
        break;
      case ID_TOOL_ADJUST:
        if (!doc_.fixedPalMode && k < n) host_.EditPaletteColor(k);
        break;
      case ID_TOOL_LOCK:
        if (ToggleLockOf(doc_, k)) update();
        break;
      default:
        // A press without a move before it still names the entry dragged.
        if (k < n && doc_.palSel[kHoverSlot] != k) Hover(pos, e->buttons());
        // This only arms the drag. The drop slot is still empty, so a release on the same entry
        // merges nothing.
        if (!doc_.fixedPalMode && doc_.palSel[kHoverSlot] != -1) dragging = true;
        break;
    }
  } else if (e->button() == Qt::RightButton) {
    // Unlike the left button, the right one is refused only in busy mode 1; it must also hit an
    // active entry.
    if (!Available() || doc_.busyMode == 1 || k >= n) return;
    BeginHighlight(doc_, k, doc_.toolId == ID_TOOL_LOCK);
  }
}

void CPalView::LeftUp(QPoint pos) {
  (void)pos;
  auto& sel = doc_.palSel;
  if (Available() && !doc_.fixedPalMode && !doc_.highlightOn && doc_.busyMode == 0) {
    // Pressing entry 5 and moving to entry 9 leaves s = 5 and t = 9, and 5 is merged with 9. With
    // either slot empty, or both equal, no merge takes place.
    const int s = sel[kHoverSlot], t = sel[kDropSlot];
    if (dragging && s != -1 && t != -1 && s != t) {
      MergePaletteEntries(doc_, s, t);
      host_.CommandStatesChanged();
    } else if (doc_.pickPending && sel[kPickSlot] != -1) {
      DropPickedColor(doc_, sel[kPickSlot]);
    }
  }
  // The slots are emptied after the action, which reads them, and also when it was refused, so no
  // frame or armed drag outlives the button.
  DrawCell(sel[kHoverSlot], 0);
  DrawCell(sel[kDropSlot], 0);
  DrawCell(sel[kPickSlot], 0);
  dragging = false;
  doc_.pickPending = 0;
  UpdateCursor();
}

void CPalView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    LeftUp(e->position().toPoint());
  } else if (e->button() == Qt::RightButton) {
    if (!Available() || doc_.busyMode == 1) return;
    // The entry under the pointer does not matter here: Qt sends the release to the view that got
    // the press, wherever the pointer went.
    EndHighlight(doc_);
  }
}

void CPalView::ForeignRelease(QPoint local, Qt::MouseButton button) {
  // For a carried colour Hover is then told that the left button is still down. With the true
  // state it would clear pickPending, and LeftUp would have nothing to drop.
  if (button != Qt::LeftButton) return;
  // The release comes from the view that got the press: the pick slot is
  // where the pointer is now.
  if (doc_.pickPending) Hover(local, Qt::LeftButton);
  LeftUp(local);
}

// Qt sends the second press of a double click here instead of to mousePressEvent, so it arms no
// merge drag.
void CPalView::mouseDoubleClickEvent(QMouseEvent* e) {
  if (!Available() || doc_.busyMode != 0) return;
  const int k = EntryAtPoint(e->position().toPoint());
  if (e->button() == Qt::LeftButton) {
    doc_.pickPending = 0;
    if (!doc_.fixedPalMode && k < doc_.reducer.state().colnum) host_.EditPaletteColor(k);
  } else if (e->button() == Qt::RightButton) {
    if (ToggleTransparent(doc_, k)) update();
  }
}

// ---------------------------------------------------------------------------
// Cursor and keys

void CPalView::UpdateCursor() {
  if (!Available()) {
    unsetCursor();
    return;
  }
  // A carried colour takes precedence over the tool, since a release would drop it whichever tool
  // is set.
  if (doc_.pickPending) {
    setCursor(CursorFor(ToolCursor::Change));
    return;
  }
  const int n = ActiveCount(doc_);
  if (hoverIndex < n) {
    switch (doc_.toolId) {
      case ID_TOOL_PICK:
        setCursor(CursorFor(ToolCursor::Pick));
        return;
      case ID_TOOL_ADJUST:
        setCursor(CursorFor(ToolCursor::Adjust));
        return;
      case ID_TOOL_LOCK:
        // An entry that is switched off gets the plain cursor instead of the lock.
        if (!(PalFlags(doc_.reducer.state().palette[static_cast<size_t>(hoverIndex)]) & PAL_OFF)) {
          setCursor(CursorFor(ToolCursor::Lock));
          return;
        }
        break;
      default:
        break;
    }
  }
  unsetCursor();
}

bool CPalView::event(QEvent* e) {
  // Alt is the lock tool's key here: taking its shortcut override keeps the
  // menu bar from treating the press and release as its own.
  if (e->type() == QEvent::ShortcutOverride) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Alt && Available() && doc_.busyMode == 0) {
      // Once the override is accepted, Qt delivers Alt as an ordinary key press, which
      // keyPressEvent turns into the lock tool.
      e->accept();
      return true;
    }
  }
  return QWidget::event(e);
}

void CPalView::keyPressEvent(QKeyEvent* e) {
  if (!Available() || doc_.busyMode != 0) return;
  // Repeats are skipped: a second pass would save the temporary tool as the previous one, and the
  // release would restore the wrong tool.
  if ((e->key() == Qt::Key_Shift || e->key() == Qt::Key_Alt) && !e->isAutoRepeat()) {
    doc_.prevToolId = doc_.toolId;
    doc_.toolId = e->key() == Qt::Key_Shift ? ID_TOOL_PICK : ID_TOOL_LOCK;
    UpdateCursor();
    host_.CommandStatesChanged();
  }
}

void CPalView::keyReleaseEvent(QKeyEvent* e) {
  if (!Available() || doc_.busyMode != 0) return;
  if ((e->key() == Qt::Key_Shift || e->key() == Qt::Key_Alt) && !e->isAutoRepeat()) {
    doc_.toolId = doc_.prevToolId;
    UpdateCursor();
    host_.CommandStatesChanged();
  }
}

// ---------------------------------------------------------------------------
// Routing from the image views

CPalView* PaletteViewUnder(QWidget* from, QPointF global) {
  // Finds the palette view at a global position in the same window as the asking widget. It yields
  // null if there is none, or if the asking widget is that view itself.
  if (!from) return nullptr;
  QWidget* top = from->window();
  // childAt gives the deepest child at the point, so the search then climbs through its parents;
  // off the window it gives null and the loop ends at once.
  QWidget* w = top->childAt(top->mapFromGlobal(global.toPoint()));
  while (w && !qobject_cast<CPalView*>(w)) w = w->parentWidget();
  auto* pal = qobject_cast<CPalView*>(w);
  return pal == from ? nullptr : pal;
}

// True means that the palette view took the move, and the caller should not handle it again.
bool RouteMoveToPaletteView(QWidget* from, const QMouseEvent& e) {
  CPalView* pal = PaletteViewUnder(from, e.globalPosition());
  if (!pal) return false;
  pal->ForeignMove(pal->mapFromGlobal(e.globalPosition().toPoint()), e.buttons());
  return true;
}

bool RouteReleaseToPaletteView(QWidget* from, const QMouseEvent& e) {
  CPalView* pal = PaletteViewUnder(from, e.globalPosition());
  if (!pal) return false;
  pal->ForeignRelease(pal->mapFromGlobal(e.globalPosition().toPoint()), e.button());
  return true;
}

namespace {

// Filters the events of one image viewport. After a press there Qt keeps sending the moves and the
// release to that viewport, so a colour carried over the palette must be passed on by hand.
class PaletteRouting : public QObject {
 public:
  // The viewport is the parent and owns the filter, so the plain pointer to it stays valid; the
  // palette view may go first, which the QPointer notices.
  PaletteRouting(QWidget* viewport, CPalView* palette)
      : QObject(viewport), viewport_(viewport), palette_(palette) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (!palette_) return false;
    // A move or release handed to the palette view is its alone: the image
    // view under the grab neither reads out nor sets its cursor for it.
    if (e->type() == QEvent::MouseMove) {
      const auto* me = static_cast<QMouseEvent*>(e);
      // A move with no button over an image view means the pointer is not on the palette, so its
      // frames go. The event still reaches the image view.
      if (me->buttons() == Qt::NoButton) {
        palette_->ClearPointerHighlights();
      } else if (palette_->Doc().pickPending && (me->buttons() & Qt::LeftButton) &&
                 RouteMoveToPaletteView(viewport_, *me)) {
        // The grab keeps the cursor of this view: show the drop there.
        viewport_->setCursor(CursorFor(ToolCursor::Change));
        return true;
      }
    } else if (e->type() == QEvent::MouseButtonRelease) {
      const auto* me = static_cast<QMouseEvent*>(e);
      // Only a release that ends a carry over the palette is kept from the image view; any other
      // falls through to it.
      if (me->button() == Qt::LeftButton && palette_->Doc().pickPending &&
          RouteReleaseToPaletteView(viewport_, *me))
        return true;
    }
    return false;
  }

 private:
  QWidget* viewport_;
  QPointer<CPalView> palette_;
};

}  // namespace

// Call this once for each viewport, as every call adds another filter.
void InstallPaletteRouting(QWidget* imageViewport, CPalView* palette) {
  if (!imageViewport || !palette) return;
  imageViewport->installEventFilter(new PaletteRouting(imageViewport, palette));
}

}  // namespace pava
