// The left image view (see left_view.h).
#include "views/left_view.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "doc/edit_tools.h"
#include "views/view_set.h"

namespace pava {

CLView::CLView(CPavaDoc& doc, ViewHost& host, QWidget* parent) : CImageView(doc, host, parent) {
  setObjectName("leftView");
  setAccessibleName("原画");
}

CLView::~CLView() = default;

// RenderPicture reads the flag at the next paint, so a real change has to invalidate the display
// image; setting the same value again costs no render.
void CLView::SetShowsReduced(bool on) {
  if (showReduced_ == on) return;
  showReduced_ = on;
  Invalidate();
}

void CLView::SetCropRect(const SelRect& sel, bool shown) {
  cropShown_ = shown;
  if (!shown) {
    ClearSelectionRect();
    return;
  }
  // A rectangle given by the caller is not reported back; only one computed below is news to the
  // host.
  if (!sel.IsEmpty()) {
    SetSelectionRect(sel);
    return;
  }
  // The crop page starts with the drawn picture inset on every side.
  if (doc_.imgWidth > 0 && doc_.imgHeight > 0) EnsureImageSize(doc_.imgWidth, doc_.imgHeight);
  // InitialCropRect works from the geometry alone, so the picture size and the draw extent must be
  // current before it is called.
  g_.CalcDrawExtent();
  const CropStart start = InitialCropRect(g_);
  SetSelectionRect(start.image);
  if (!selRect_.IsEmpty()) {
    // SetSelectionRect has just derived a screen form from the picture form. The start's own
    // screen rectangle replaces it, so the frame sits exactly where it was laid out.
    selScreen_ = start.screen;
    ReportCrop();
  }
}

void CLView::ReportCrop() {
  host_.LeftSelectionEdited(selRect_);
}

// Without an indexed picture nothing is drawn, not even the original. The reduced picture goes
// before the previews, and a shown or active crop rules the previews out, so the crop frame lies
// over the original. Each branch sets its picture size first, because a preview can differ in size
// from the picture shown before.
bool CLView::RenderPicture() {
  if (doc_.idxImage.empty()) return false;
  if (showReduced_) {
    EnsureImageSize(doc_.imgWidth, doc_.imgHeight);
    return RenderIndexedPicture(doc_.idxImage);
  }
  if (!doc_.previewImage.empty() && !cropShown_ && !doc_.cropActive) {
    if (doc_.busyMode == 1) {
      EnsureImageSize(doc_.previewWidth, doc_.previewHeight);
      return RenderTrueColourPicture(doc_.previewImage);
    }
    if (doc_.busyMode == 2) {
      // The anti-alias preview is in the right view; here the picture before it.
      EnsureImageSize(doc_.imgWidth, doc_.imgHeight);
      return RenderIndexedPicture(doc_.idxImage);
    }
  }
  EnsureImageSize(doc_.imgWidth, doc_.imgHeight);
  return RenderTrueColourPicture(doc_.orgImage);
}

void CLView::UpdateCursor(QPoint client) {
  if (!mouseOverImage_) {
    viewport()->unsetCursor();
    return;
  }
  if (cropShown_) {
    // During a drag the shape of the grabbed handle stays, whatever the pointer passes over.
    if (!dragging_)
      viewport()->setCursor(HandleCursor(HitTestSelection(selScreen_, ClientPoint(client))));
    return;
  }
  viewport()->setCursor(doc_.toolId == ID_TOOL_PICK ? Qt::CrossCursor : Qt::ArrowCursor);
}

void CLView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || Frozen()) return;
  doc_.pickPending = 0;
  if (doc_.orgImage.empty()) return;
  const QPoint client = event->position().toPoint();
  if (!g_.InsideImage(ClientPoint(client))) return;
  const Point p = g_.ScreenToImage(ClientPoint(client));
  if (cropShown_) {
    // Zoom or scroll may have moved the picture since the screen form was computed, and the hit
    // test compares client pixels.
    SelectionToScreen();
    const int handle = HitTestSelection(selScreen_, ClientPoint(client));
    if (handle != 0) BeginSelectionDrag(client, handle);
    return;
  }
  if (doc_.toolId == ID_TOOL_PICK)
    PickColorAt(doc_, p.x, p.y, false);
  else if (doc_.toolId == ID_TOOL_HIFI && doc_.busyMode == 0)
    doc_.HiFiAt(p.x, p.y);
}

void CLView::mouseMoveEvent(QMouseEvent* event) {
  if (Frozen()) return;
  const QPoint client = event->position().toPoint();
  TakeFocusOnHover();
  if (dragging_) {
    StepSelectionDrag(client);
    ReportCrop();
    return;
  }
  mouseOverImage_ = false;
  if (!doc_.orgImage.empty() && g_.InsideImage(ClientPoint(client))) {
    mouseOverImage_ = true;
    const Point p = g_.ScreenToImage(ClientPoint(client));
    host_.SetStatusText(PixelInfoText(doc_, p.x, p.y));
  } else {
    host_.SetStatusText("");
  }
  UpdateCursor(client);
}

void CLView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint client = event->position().toPoint();
  // Released over another window, a picked colour stays for the palette view.
  if (Frozen()) {
    // A drag caught by freezing still has to end, but its rectangle is neither converted nor
    // reported.
    EndSelectionDrag();
    return;
  }
  if (viewport()->rect().contains(client)) doc_.pickPending = 0;
  if (!dragging_) return;
  EndSelectionDrag();
  // The dragged frame is converted to picture coordinates, widened if it came out empty, and
  // converted back. That can move its edges, so the area is repainted both before and after.
  UpdateFrameArea(selScreen_);
  selRect_ = WidenEmptySelection(g_.SelectionToImage(selScreen_));
  SelectionToScreen();
  UpdateFrameArea(selScreen_);
  StartMarchingAnts();
  // The right and bottom edges are exclusive: left 20 and right 120 give a preview width of 100.
  doc_.previewWidth = selRect_.right - selRect_.left;
  doc_.previewHeight = selRect_.bottom - selRect_.top;
  ReportCrop();
}

void CLView::keyPressEvent(QKeyEvent* event) {
  if (Frozen() || doc_.busyMode != 0) return;
  const QPoint client = viewport()->mapFromGlobal(QCursor::pos());
  // A repeated Shift must not get in here: it would store the pick tool in prevToolId, and the
  // release could no longer bring back the earlier tool.
  if (mouseOverImage_ && !event->isAutoRepeat()) {
    if (event->key() == Qt::Key_Shift) {
      doc_.prevToolId = doc_.toolId;
      doc_.toolId = ID_TOOL_PICK;
      UpdateCursor(client);
    }
    return;
  }
  if (event->key() == Qt::Key_Escape) {
    // Both ids are set because the release of this same key copies prevToolId into toolId.
    doc_.toolId = doc_.prevToolId = ID_TOOL_POINT;
    UpdateCursor(client);
    return;
  }
  CImageView::keyPressEvent(event);
}

void CLView::keyReleaseEvent(QKeyEvent* event) {
  if (Frozen() || doc_.busyMode != 0 || event->isAutoRepeat()) return;
  doc_.toolId = doc_.prevToolId;
  UpdateCursor(viewport()->mapFromGlobal(QCursor::pos()));
}

void CLView::leaveEvent(QEvent* event) {
  mouseOverImage_ = false;
  CImageView::leaveEvent(event);
}

}  // namespace pava
