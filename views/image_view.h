// CImageView: what the left and the right image view have in common. The
// zoom and the mapping between client and picture coordinates (kept in a
// ViewGeometry), the scroll bars with their steps and the linked scrolling
// of the two views, a client-sized display image filled from the picture at
// the current zoom, and one selection drawn as a marching-ants frame that
// the user draws and resizes with handles.
//
// Painting never reads the document: the display image is rendered from it
// when the view was invalidated, and the frame's animation repaints only the
// frame's pixels from the display image. While frozen the view paints what
// it showed last and takes no input.
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QImage>
#include <QPointer>
#include <array>
#include <span>

#include "doc/pava_doc.h"
#include "views/geometry/view_geometry.h"

namespace pava {

class ViewHost;

class CImageView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  CImageView(CPavaDoc& doc, ViewHost& host, QWidget* parent = nullptr);
  ~CImageView() override;

  // ---- Zoom, size and scroll position ----
  const ViewGeometry& Geometry() const { return g_; }
  int Zoom() const { return g_.zoom; }
  // The zoom value alone; UpdateScrollBars applies it.
  void SetZoomValue(int zoom);
  // The picture size shown; the client size is read again.
  void SetSizes(int width, int height);
  void ChooseFitOrActual();
  // Ranges and pages for the zoom and client size, written to the scroll
  // bars (disabled when there is nothing to scroll); the view is repainted.
  void UpdateScrollBars();
  void SetStartPosition(int initPost);
  // The scroll position, clamped to the view's range, written to the bars.
  void ScrollToPosition(Point pos);
  Point ScrollPosition() const { return g_.scroll; }
  // The scroll position as it is, before UpdateScrollBars clamps it.
  void PresetScroll(Point pos) { g_.scroll = pos; }
  // The partner view of linked scrolling.
  void SetPartner(CImageView* partner) { partner_ = partner; }

  // ---- Selection ----
  const SelRect& SelectionRect() const { return selRect_; }
  const ScreenRect& SelectionScreen() const { return selScreen_; }
  // Takes a picture selection; its screen form follows and the ants start
  // (an empty one clears the selection).
  void SetSelectionRect(const SelRect& sel);
  // Empties both forms and stops the ants.
  void ClearSelectionRect();
  // The screen form recomputed from the picture form (after zoom or scroll).
  void SelectionToScreen();
  void StartMarchingAnts();
  void StopMarchingAnts();
  bool AntsRunning() const { return timer_.isActive(); }
  bool Dragging() const { return dragging_; }

  // ---- Display ----
  // The picture is rendered again at the next paint.
  void Invalidate();
  // The palette changed: an indexed display takes the new colours without
  // rendering the picture again.
  void Recolour();
  // While frozen the view neither reads the document nor takes input.
  void SetFrozen(bool frozen);
  bool Frozen() const { return frozen_; }
  // How many times the picture was rendered into the display image.
  int RenderCount() const { return renderCount_; }
  // The display image (client-sized, 0xFFRRGGBB) and, for an indexed
  // picture, the palette index of every drawn client pixel.
  const QImage& DisplayImage() const { return display_; }
  const QImage& IndexImage() const { return indices_; }
  // A client pixel of the display image set to a colour until the next
  // render (pen previews); outside the drawn extent nothing happens.
  void PaintDisplayPixel(int x, int y, QRgb colour);

  CPavaDoc& Doc() { return doc_; }
  ViewHost& Host() { return host_; }

 protected:
  // Fills the display image for the current geometry; false when there is
  // nothing to draw (the background shows).
  virtual bool RenderPicture() = 0;
  // Whether the selection frame is shown now.
  virtual bool FrameShown() const { return true; }

  // Render helpers for the derived views: an indexed picture through the
  // document's palette, or a 24-bit picture.
  bool RenderIndexedPicture(std::span<const uint8_t> picture);
  bool RenderTrueColourPicture(std::span<const uint8_t> picture);

  // Selection drags: started with a handle at a client point, stepped by
  // mouse moves, ended on release (the derived view decides what follows).
  void BeginSelectionDrag(QPoint pos, int handle);
  void StepSelectionDrag(QPoint pos);
  void EndSelectionDrag();
  // The cursor of a drag handle (arrow for 0).
  static Qt::CursorShape HandleCursor(int handle);
  // Repaint the client pixels under a frame (old or new).
  void UpdateFrameArea(const ScreenRect& sel);
  Point ClientPoint(QPoint p) const { return {p.x(), p.y()}; }

  // The picture to render has this size: a view that still holds another
  // size takes it first (with its scroll ranges).
  void EnsureImageSize(int width, int height);
  // The view under the pointer takes the focus while its window is active,
  // so that keys go to the view under the mouse.
  void TakeFocusOnHover();

  // Linked scrolling is on (setting "Scroll").
  bool Linked() const;

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void timerEvent(QTimerEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

  CPavaDoc& doc_;
  ViewHost& host_;
  ViewGeometry g_;
  SelRect selRect_;
  ScreenRect selScreen_;
  bool dragging_ = false;
  int dragHandle_ = 0;
  Point mousePrev_;

 private:
  void OnBarAction(Qt::Orientation axis, int action);
  // A scroll code on one axis: this view's own position (and the bar).
  void ApplyScroll(Qt::Orientation axis, ScrollCode code, int thumb);
  void WriteScrollBars();
  void EnsureDisplaySize();
  // Colours of the document's palette into the display colour table.
  void TakePalette();
  void ColourIndices();

  QPointer<CImageView> partner_;
  bool forwarded_ = false;  // the scroll message came from the partner
  bool writingBars_ = false;
  bool frozen_ = false;
  bool dirty_ = true;
  bool hasPicture_ = false;  // the last render drew something
  bool indexed_ = false;     // the display shows an indexed picture
  int renderCount_ = 0;
  int phase_ = 0;  // phase of the frame drawn now
  QBasicTimer timer_;
  QImage display_;  // client size, RGB32
  QImage indices_;  // client size, Indexed8 (indexed pictures only)
  std::array<QRgb, 256> colours_{};
};

}  // namespace pava
