// CPalView: the palette view, a grid of the 256 palette entries. It shows
// each entry's colour, its lock marks, the transparent colour, the current
// colour and the pointer highlights, reads out the entry under the mouse,
// and lets the user pick, adjust, lock and highlight colours, merge one
// entry into another by dragging it there, and drop a colour picked in an
// image view.
//
// Qt grabs the mouse for the widget that got the press, so a pick that
// starts in an image view never sends its moves and release here by itself:
// the image views hand them over with RouteMoveToPaletteView and
// RouteReleaseToPaletteView.
#pragma once

#include <QPixmap>
#include <QWidget>

#include "doc/pava_doc.h"
#include "views/geometry/palette_geometry.h"

class QMouseEvent;

namespace pava {

class ViewHost;

class CPalView : public QWidget {
  Q_OBJECT

 public:
  CPalView(CPavaDoc& doc, ViewHost& host, QWidget* parent = nullptr);
  ~CPalView() override;

  // ---- Operations used by the other views and the colour dialog ----
  // Top-left corner of entry k's cell.
  QPoint CellOrigin(int k) const { return {Grid().CellX(k), Grid().CellY(k)}; }
  // The entry under a client point, NO_COLOR (500) outside the grid.
  int EntryAtPoint(QPoint p) const { return Grid().EntryAtPoint(p.x(), p.y()); }
  // Repaints entry `index`'s cell; with frame 0 its highlight goes and
  // `index` (a slot of the document's palSel) becomes -1.
  void DrawCell(int& index, int frame);
  // The mouse moved over an image view: the hover, drop and pick-target
  // highlights go and a merge drag is cancelled.
  void ClearPointerHighlights();
  // The colour dialog's entry, framed in black while it is edited (-1: none).
  void PointAt(int index);
  // The grid for the pane's present size and orientation.
  const PaletteGrid& Grid() const;
  bool dragging = false;  // a merge drag started here
  int hoverIndex = NO_COLOR;

  // ---- Pointer events that began in another view ----
  void ForeignMove(QPoint local, Qt::MouseButtons buttons);
  void ForeignRelease(QPoint local, Qt::MouseButton button);

  // While frozen the view shows what it showed last and takes no input.
  void SetFrozen(bool frozen);
  // The palette or the document's palette state changed: paint again.
  void Refresh() { update(); }
  CPavaDoc& Doc() const { return doc_; }
  QSize sizeHint() const override { return {32 * 16, 8 * 12}; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  bool event(QEvent* e) override;

 private:
  void Hover(QPoint p, Qt::MouseButtons buttons);
  void LeftUp(QPoint p);
  void UpdateCursor();
  void UpdateCell(int k);
  void TakeFocusFromPointer();
  // The grid follows the pane: 32 x 8 when the split window stacks its
  // panes, 8 x 32 when they stand side by side.
  void Layout() const;
  bool Stacked() const;
  void Paint(QPainter& p, const QRect& area);
  bool Available() const;

  CPavaDoc& doc_;
  ViewHost& host_;
  mutable PaletteGrid grid_;
  mutable QSize gridFor_;
  mutable bool gridStrip_ = true;
  int pointed_ = -1;
  bool frozen_ = false;
  QPixmap frozenImage_;
};

// The palette view among `from`'s sibling widgets under the global point, or
// nullptr (also when it is `from` itself).
CPalView* PaletteViewUnder(QWidget* from, QPointF global);
// An image view's move or release handed to the palette view under the
// pointer; false when the pointer is not over it.
bool RouteMoveToPaletteView(QWidget* from, const QMouseEvent& e);
bool RouteReleaseToPaletteView(QWidget* from, const QMouseEvent& e);
// Watches an image view's mouse input (its viewport): a hover without
// buttons removes the palette view's pointer highlights and ends a merge
// drag; while a picked colour is pending, the moves and the release of the
// held button go to the palette view under the pointer.
void InstallPaletteRouting(QWidget* imageViewport, CPalView* palette);

}  // namespace pava
