// CRView: the right (or lower) image view. It shows the reduced picture
// through the working palette (the anti-alias preview while that dialog is
// open), keeps the range selection of the editing commands, drawn and
// resized with the point tool, and hands every other tool to a
// RightToolHandler.
#pragma once

#include <QCursor>
#include <memory>
#include <optional>

#include "views/image_view.h"

namespace pava {

class CRView;

// A mouse point of the right view: the client point (clamped onto the
// picture for a button press), its picture point and the palette index there
// (NO_COLOR outside the reduced picture).
struct ToolPoint {
  QPoint client;
  Point image;
  int index = NO_COLOR;
};

// The editing tools other than the point tool, the right-button highlight,
// the double-click and the keys that switch tools for a while. The view
// calls these with the document ready (a reduced picture, not frozen).
class RightToolHandler {
 public:
  virtual ~RightToolHandler() = default;
  // Left button pressed with doc.toolId other than ID_TOOL_POINT.
  virtual void Press(CRView& view, const ToolPoint& at) = 0;
  // Every mouse move that is not a selection drag.
  virtual void Move(CRView& view, const ToolPoint& at) = 0;
  // Left button released (not ending a selection drag).
  virtual void Release(CRView& view, const ToolPoint& at) = 0;
  virtual void DoubleClick(CRView& view, const ToolPoint& at) = 0;
  virtual void RightPress(CRView& view, const ToolPoint& at) = 0;
  virtual void RightRelease(CRView& view, const ToolPoint& at) = 0;
  virtual void RightDoubleClick(CRView& view, const ToolPoint& at) = 0;
  // Keys while the view has the focus; true when the handler used the key.
  virtual bool KeyPress(CRView& view, int key, bool autoRepeat) = 0;
  virtual bool KeyRelease(CRView& view, int key, bool autoRepeat) = 0;
  // A stroke or highlight holds the mouse: the pointer read-out pauses.
  virtual bool Busy() const = 0;
  // The cursor of the current tool over the picture (none: the view's own).
  virtual std::optional<QCursor> Cursor(const CRView& view) const = 0;
  // The right view forgets the last point of a pen stroke.
  virtual void ForgetPenPoint() = 0;
};

class CRView : public CImageView {
  Q_OBJECT

 public:
  CRView(CPavaDoc& doc, ViewHost& host, QWidget* parent = nullptr);
  ~CRView() override;

  // The tools helper's handler; without one, tools other than the point
  // tool do nothing in this view.
  void SetToolHandler(std::unique_ptr<RightToolHandler> tools);
  RightToolHandler* ToolHandler() const { return tools_.get(); }
  void ForgetPenPoint();
  // The mouse is over the picture (set by the pointer read-out).
  bool MouseOverImage() const { return mouseOverImage_; }
  // The cursor for the current tool and pointer position, set again.
  void UpdateCursor() { UpdateCursorAt(viewport()->mapFromGlobal(QCursor::pos())); }
  // Mouse moves to ignore (after the view moved the pointer itself).
  void SkipMoves(int count) { skipMoves_ = count; }

 protected:
  bool RenderPicture() override;
  bool FrameShown() const override;

  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  bool TakesInput() const;
  ToolPoint PointAt(QPoint client) const;
  void ShowPointerInfo(QPoint client);
  void UpdateCursorAt(QPoint client);
  void PressPointTool(QPoint client);
  void ReleasePointTool();

  std::unique_ptr<RightToolHandler> tools_;
  bool mouseOverImage_ = false;
  bool newSelection_ = false;
  ScreenRect savedSelScreen_;
  SelRect savedSelRect_;
  int skipMoves_ = 0;
};

}  // namespace pava
