// The right image view (see right_view.h).
#include "views/right_view.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "doc/edit_tools.h"
#include "views/view_set.h"

namespace pava {

// Turns mouse and key events of the reduced picture into either a selection drag, handled here, or
// calls to the tool handler. Presses with the point tool start a drag that moves and the release
// then follow through dragging_, while other tools get a ToolPoint worked out from the client
// position. The pointer read-out sets mouseOverImage_, which the cursor choice and the handler's
// keys depend on, so it runs before the cursor is updated.
CRView::CRView(CPavaDoc& doc, ViewHost& host, QWidget* parent) : CImageView(doc, host, parent) {
  setObjectName("rightView");
  setAccessibleName("減色");
}

CRView::~CRView() = default;

// The previous handler is destroyed here, so a pointer got earlier from ToolHandler() no longer
// holds. Null is allowed: each use in this class tests tools_ first.
void CRView::SetToolHandler(std::unique_ptr<RightToolHandler> tools) {
  tools_ = std::move(tools);
}

void CRView::ForgetPenPoint() {
  if (tools_) tools_->ForgetPenPoint();
}

bool CRView::RenderPicture() {
  if (doc_.busyMode == 1 || doc_.idxImage.empty()) return false;
  // In mode 2 an empty preview falls through to the reduced picture.
  if (doc_.busyMode == 2 && !doc_.previewImage.empty())
    return RenderIndexedPicture(doc_.previewImage);
  return RenderIndexedPicture(doc_.idxImage);
}

bool CRView::FrameShown() const {
  return doc_.busyMode != 1;
}

bool CRView::TakesInput() const {
  return !Frozen() && doc_.busyMode != 1 && !doc_.idxImage.empty();
}

ToolPoint CRView::PointAt(QPoint client) const {
  ToolPoint at;
  at.client = client;
  at.image = g_.ScreenToImage(ClientPoint(client));
  at.index = IndexAt(doc_, at.image.x, at.image.y);
  return at;
}

void CRView::ShowPointerInfo(QPoint client) {
  // Cleared first, so that each way out that finds no picture point leaves it false and empties
  // the status text.
  mouseOverImage_ = false;
  if (!doc_.orgImage.empty() && client.x() >= 0 && client.y() >= 0) {
    const Point p = g_.ScreenToImage(ClientPoint(client));
    if (p.x >= 0 && p.y >= 0 && p.x < g_.image.width && p.y < g_.image.height) {
      mouseOverImage_ = true;
      host_.SetStatusText(PixelInfoText(doc_, p.x, p.y));
    }
  }
  if (!mouseOverImage_) host_.SetStatusText("");
}

void CRView::UpdateCursorAt(QPoint client) {
  if (!mouseOverImage_ || doc_.busyMode == 1) {
    viewport()->unsetCursor();
    return;
  }
  if (doc_.toolId == ID_TOOL_POINT) {
    if (dragging_) return;
    viewport()->setCursor(HandleCursor(HitTestSelection(selScreen_, ClientPoint(client))));
    return;
  }
  if (tools_) {
    // With no cursor from the handler, the one set last on the viewport stays.
    if (const auto cursor = tools_->Cursor(*this)) viewport()->setCursor(*cursor);
    return;
  }
  viewport()->setCursor(Qt::ArrowCursor);
}

void CRView::mousePressEvent(QMouseEvent* event) {
  if (Frozen()) return;
  // Done before the input test, so a left press drops the pending pick even when there is no
  // reduced picture.
  if (event->button() == Qt::LeftButton) doc_.pickPending = 0;
  if (!TakesInput()) return;
  QPoint client = event->position().toPoint();
  if (event->button() == Qt::RightButton) {
    if (tools_) tools_->RightPress(*this, PointAt(client));
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  // A press right of or below the picture acts on its last column or row,
  // and the pointer is moved there. A move the warp reports lands on the
  // point the drag starts from, so no move needs to be skipped.
  Point p = g_.ScreenToImage(ClientPoint(client));
  bool moved = false;
  if (p.x >= g_.image.width && g_.draw.width > 0) {
    // With a drawn width of 400, a press at x = 450 becomes x = 399. Only client changes, so the
    // picture point is worked out again from it below.
    client.setX(g_.draw.width - 1);
    moved = true;
  }
  if (p.y >= g_.image.height && g_.draw.height > 0) {
    client.setY(g_.draw.height - 1);
    moved = true;
  }
  if (moved) QCursor::setPos(viewport()->mapToGlobal(client));
  if (doc_.toolId == ID_TOOL_POINT)
    PressPointTool(client);
  else if (tools_)
    tools_->Press(*this, PointAt(client));
}

void CRView::PressPointTool(QPoint client) {
  int handle = HitTestSelection(selScreen_, ClientPoint(client));
  host_.SetStatusText(SelectionStatusText(selRect_));
  BeginSelectionDrag(client, handle);
  newSelection_ = false;
  if (handle == 0) {
    // A new rectangle from the pressed point; the old one comes back when
    // the button is released without dragging.
    newSelection_ = true;
    // Both rectangles are saved before selScreen_ collapses to the pressed point; ReleasePointTool
    // needs the pair to undo a plain click.
    savedSelScreen_ = selScreen_;
    savedSelRect_ = selRect_;
    UpdateFrameArea(selScreen_);
    selScreen_ = {mousePrev_.x, mousePrev_.y, mousePrev_.x, mousePrev_.y};
    // The pressed point stays as the opposite corner while the drag moves this one.
    dragHandle_ = kHandleBottomRight;
  }
}

void CRView::mouseMoveEvent(QMouseEvent* event) {
  // After SkipMoves(2) two moves are dropped; the third finds 0, goes on, and the counter, now -1,
  // is set back to 0.
  if (skipMoves_-- > 0) return;
  skipMoves_ = 0;
  if (!TakesInput()) return;
  const QPoint client = event->position().toPoint();
  TakeFocusOnHover();
  if (dragging_) {
    StepSelectionDrag(client);
    host_.SetStatusText(SelectionStatusText(selRect_));
    return;
  }
  // During a stroke or highlight mouseOverImage_ keeps its last value, but the handler still
  // receives the moves.
  if (!tools_ || !tools_->Busy()) ShowPointerInfo(client);
  if (tools_) tools_->Move(*this, PointAt(client));
  UpdateCursorAt(client);
}

void CRView::ReleasePointTool() {
  EndSelectionDrag();
  // Dragging back to the exact starting point counts as a click too. Without newSelection_, the
  // test would also catch drags of an existing frame.
  if (newSelection_ && selScreen_.left == selScreen_.right && selScreen_.top == selScreen_.bottom) {
    // A click without dragging keeps the old selection.
    UpdateFrameArea(selScreen_);
    selScreen_ = savedSelScreen_;
    selRect_ = savedSelRect_;
  } else {
    UpdateFrameArea(selScreen_);
    // The picture rectangle comes from the dragged frame and may be widened, so the screen frame
    // is worked out again from it. The frame area is updated before and after, since the two can
    // differ.
    selRect_ = WidenEmptySelection(g_.SelectionToImage(selScreen_));
    SelectionToScreen();
  }
  newSelection_ = false;
  UpdateFrameArea(selScreen_);
  if (!selRect_.IsEmpty()) StartMarchingAnts();
  host_.CommandStatesChanged();
}

void CRView::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint client = event->position().toPoint();
  // A picked colour stays pending when the button goes up over another
  // window (the palette view takes it there).
  if (event->button() == Qt::LeftButton && !Frozen() && viewport()->rect().contains(client))
    doc_.pickPending = 0;
  // A drag started before the view stopped taking input still ends with its button.
  if (!TakesInput()) {
    EndSelectionDrag();
    return;
  }
  if (event->button() == Qt::RightButton) {
    if (tools_) tools_->RightRelease(*this, PointAt(client));
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  // Tested before the tool handler, so a drag ends as a drag even if the tool changed meanwhile.
  if (dragging_) {
    ReleasePointTool();
    return;
  }
  if (tools_) tools_->Release(*this, PointAt(client));
}

void CRView::mouseDoubleClickEvent(QMouseEvent* event) {
  // Stricter than TakesInput: mode 2 still lets single presses through, but no double-clicks or
  // keys.
  if (Frozen() || doc_.busyMode != 0 || doc_.idxImage.empty()) return;
  const ToolPoint at = PointAt(event->position().toPoint());
  if (event->button() == Qt::RightButton) {
    if (tools_) tools_->RightDoubleClick(*this, at);
    return;
  }
  if (event->button() == Qt::LeftButton && tools_) tools_->DoubleClick(*this, at);
}

void CRView::keyPressEvent(QKeyEvent* event) {
  if (Frozen() || doc_.busyMode != 0) return;
  if (tools_ && tools_->KeyPress(*this, event->key(), event->isAutoRepeat())) {
    UpdateCursor();
    return;
  }
  // The handler declines repeats, so holding Escape over the picture arrives here at the first
  // repeat.
  if (event->key() == Qt::Key_Escape && (!mouseOverImage_ || event->isAutoRepeat())) {
    // Both are set because the handler's key release copies prevToolId back into toolId, which
    // would otherwise bring the old tool back.
    doc_.toolId = doc_.prevToolId = ID_TOOL_POINT;
    UpdateCursor();
    return;
  }
  CImageView::keyPressEvent(event);
}

void CRView::keyReleaseEvent(QKeyEvent* event) {
  if (Frozen() || doc_.busyMode != 0) return;
  if (tools_ && tools_->KeyRelease(*this, event->key(), event->isAutoRepeat())) {
    UpdateCursor();
    return;
  }
  CImageView::keyReleaseEvent(event);
}

void CRView::resizeEvent(QResizeEvent* event) {
  CImageView::resizeEvent(event);
  host_.KeepPaneProportions();
}

void CRView::leaveEvent(QEvent* event) {
  // Off the picture the handler refuses key presses, so no temporary tool starts there; key
  // releases do not check this flag and can still end one.
  mouseOverImage_ = false;
  CImageView::leaveEvent(event);
}

}  // namespace pava
