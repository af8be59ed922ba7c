// The right view's editing tools (see right_tools.h).
#include "views/right_tools.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

#include "doc/edit_tools.h"
#include "views/left_view.h"
#include "views/palette_view.h"
#include "views/tool_cursors.h"
#include "views/view_set.h"

namespace pava {

namespace {

// Takes the shortcut override of Alt while Alt switches to the lock tool, so
// that the menu bar does not treat the press and release as its own.
class AltKeyKeeper : public QObject {
 public:
  AltKeyKeeper(CRView& view) : QObject(&view), view_(view) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::ShortcutOverride) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    CPavaDoc& doc = view_.Doc();
    if (k->key() == Qt::Key_Alt && view_.MouseOverImage() && !view_.Frozen() && doc.busyMode == 0 &&
        doc.HasPicture()) {
      e->accept();
      return true;
    }
    return false;
  }

 private:
  CRView& view_;
};

class RightTools : public RightToolHandler {
 public:
  RightTools(CRView& view, CPalView* palette, CLView* left)
      : doc_(view.Doc()), host_(view.Host()), palette_(palette), left_(left), pen_(view.Doc()) {}

  void Press(CRView& view, const ToolPoint& at) override {
    if (doc_.highlightOn) return;  // the right button holds a highlight
    // While the anti-alias preview is open the reduced picture is its
    // starting point: edits would be lost on OK and leave the pixel counts
    // wrong after Cancel, so only picking and locking work.
    if (doc_.busyMode != 0 && doc_.toolId != ID_TOOL_PICK && doc_.toolId != ID_TOOL_LOCK) return;
    const int x = at.image.x, y = at.image.y;
    switch (doc_.toolId) {
      case ID_TOOL_PICK:
        if (at.index == NO_COLOR) return;
        PickColorAt(doc_, x, y, true);
        view.viewport()->update();
        RedrawPalette();
        host_.CommandStatesChanged();
        break;
      case ID_TOOL_CHANGE:
        ChangeColorAt(doc_, x, y, view.SelectionRect());
        break;
      case ID_TOOL_ADD:
        AddColorAt(doc_, x, y, view.SelectionRect());
        break;
      case ID_TOOL_ADJUST:
        if (!doc_.fixedPalMode && at.index < doc_.reducer.state().colnum)
          host_.EditImageColor(at.index);
        break;
      case ID_TOOL_LOCK:
        if (ToggleLockOf(doc_, at.index)) RedrawPalette();
        break;
      case ID_TOOL_HIFI:
        doc_.HiFiAt(x, y);
        break;
      case ID_TOOL_PEN:
        StartStroke(view, at);
        break;
      default:
        break;
    }
  }

  void Move(CRView& view, const ToolPoint& at) override {
    if (!pen_.Active()) return;
    const PenStroke::Move m = pen_.MoveTo(at.image.x, at.image.y);
    for (const PixelPoint& p : m.restored) RestoreCell(view, p);
    for (const PixelPoint& p : m.drawn) DrawCell(view, p);
  }

  void Release(CRView& view, const ToolPoint&) override {
    if (!pen_.Active()) return;
    pen_.End();
    // The document's refresh renders the picture again over the preview.
    view.Invalidate();
    if (!view.SelectionRect().IsEmpty()) view.StartMarchingAnts();
    host_.CommandStatesChanged();
  }

  void DoubleClick(CRView&, const ToolPoint& at) override {
    if (doc_.fixedPalMode || doc_.toolId != ID_TOOL_POINT) return;
    if (at.index < doc_.reducer.state().colnum) host_.EditImageColor(at.index);
  }

  void RightPress(CRView& view, const ToolPoint& at) override {
    if (pen_.Active() || at.index >= ActiveCount(doc_)) return;
    view.StopMarchingAnts();
    if (BeginHighlight(doc_, at.index, doc_.toolId == ID_TOOL_LOCK)) {
      view.Invalidate();
      RedrawPalette();
    }
  }

  void RightRelease(CRView& view, const ToolPoint&) override {
    if (pen_.Active()) return;
    // A command chosen while the button was held (a shortcut key) may have
    // ended the highlight already; the ants come back either way.
    if (EndHighlight(doc_)) {
      view.Invalidate();
      RedrawPalette();
    }
    if (!view.SelectionRect().IsEmpty()) view.StartMarchingAnts();
  }

  void RightDoubleClick(CRView&, const ToolPoint& at) override {
    if (ToggleTransparent(doc_, at.index)) RedrawPalette();
  }

  bool KeyPress(CRView& view, int key, bool autoRepeat) override {
    if (!view.MouseOverImage() || autoRepeat) return false;  // Escape: the view's own
    const Qt::KeyboardModifiers mods = QApplication::keyboardModifiers();
    switch (key) {
      case Qt::Key_Shift:
        Switch((mods & Qt::ControlModifier) && !doc_.fixedPalMode ? ID_TOOL_ADD : ID_TOOL_PICK);
        return true;
      case Qt::Key_Control:
        if (doc_.curColor != NO_COLOR || ((mods & Qt::ShiftModifier) && !doc_.fixedPalMode))
          Switch((mods & Qt::ShiftModifier) && !doc_.fixedPalMode ? ID_TOOL_ADD : ID_TOOL_CHANGE);
        return true;
      case Qt::Key_Alt:
        Switch(ID_TOOL_LOCK);
        return true;
      case Qt::Key_Escape:
        return true;  // over the picture Escape acts on release
      default:
        return false;
    }
  }

  bool KeyRelease(CRView&, int key, bool autoRepeat) override {
    if (autoRepeat) return true;
    if (key == Qt::Key_Alt) {
      if (doc_.toolId == ID_TOOL_LOCK) Return();
      return true;
    }
    // The tool keys and Escape bring the tool back also when another view
    // made the switch; other keys only end a switch made here.
    const bool toolKey = key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Escape;
    if (!toolKey && !switched_) return false;
    // With Ctrl+Shift held, letting one go leaves the other's tool.
    const Qt::KeyboardModifiers mods = QApplication::keyboardModifiers();
    if (switched_ && key == Qt::Key_Control && (mods & Qt::ShiftModifier))
      doc_.toolId = ID_TOOL_PICK;
    else if (switched_ && key == Qt::Key_Shift && (mods & Qt::ControlModifier) &&
             doc_.curColor != NO_COLOR)
      doc_.toolId = ID_TOOL_CHANGE;
    else
      Return();
    return true;
  }

  bool Busy() const override { return pen_.Active() || doc_.highlightOn; }

  std::optional<QCursor> Cursor(const CRView& view) const override {
    const bool sel = !view.SelectionRect().IsEmpty();
    switch (doc_.toolId) {
      case ID_TOOL_PICK:
        return CursorFor(ToolCursor::Pick);
      case ID_TOOL_CHANGE:
        if (doc_.curColor == NO_COLOR) return std::nullopt;
        return CursorFor(sel ? ToolCursor::ChangeInSel : ToolCursor::Change);
      case ID_TOOL_ADD:
        if (doc_.reducer.state().colnum >= 256) return std::nullopt;
        return CursorFor(sel ? ToolCursor::AddInSel : ToolCursor::Add);
      case ID_TOOL_ADJUST:
        return CursorFor(ToolCursor::Adjust);
      case ID_TOOL_PEN:
        return CursorFor(ToolCursor::Pen);
      case ID_TOOL_LOCK:
        return CursorFor(ToolCursor::Lock);
      default:
        return QCursor(Qt::ArrowCursor);
    }
  }

  // A stroke keeps its own points until it ends; nothing else holds one.
  void ForgetPenPoint() override {}

 private:
  void RedrawPalette() {
    if (palette_) palette_->update();
  }

  // A temporary tool: the tool chosen before it comes back on release.
  void Switch(int tool) {
    if (!switched_) doc_.prevToolId = doc_.toolId;
    switched_ = true;
    doc_.toolId = tool;
  }
  void Return() {
    doc_.toolId = doc_.prevToolId;
    switched_ = false;
  }

  void StartStroke(CRView& view, const ToolPoint& at) {
    if (!pen_.Begin(at.image.x, at.image.y)) return;
    view.StopMarchingAnts();
    const int zoom = view.Zoom();
    cell_ = zoom > 0 ? zoom : 1;
    colour_ =
        0xFF000000u | PalRgb(doc_.reducer.state().palette[static_cast<size_t>(doc_.curColor)]);
    DrawCell(view, {at.image.x, at.image.y});
  }

  // The client cell of a picture point: penCell pixels square at its place.
  QRect CellOf(const CRView& view, PixelPoint p) const {
    const ViewGeometry& g = view.Geometry();
    return {g.ImageToScreenX(p.x), g.ImageToScreenY(p.y), cell_, cell_};
  }

  void DrawCell(CRView& view, PixelPoint p) {
    const QRect r = CellOf(view, p);
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) view.PaintDisplayPixel(x, y, colour_);
    PaintLeft(p, colour_);
  }

  // The left view's pixel of a picture point, while it shows the reduced
  // picture at actual size.
  void PaintLeft(PixelPoint p, QRgb colour) {
    if (!left_ || !left_->ShowsReduced() || left_->Frozen()) return;
    const ViewGeometry& g = left_->Geometry();
    left_->PaintDisplayPixel(g.ImageToScreenX(p.x), g.ImageToScreenY(p.y), colour);
  }

  // A cell back to the colour of the picture's index shown there.
  void RestoreCell(CRView& view, PixelPoint p) {
    const QRect r = CellOf(view, p);
    const QImage& indices = view.IndexImage();
    for (int y = r.top(); y <= r.bottom(); ++y) {
      if (y < 0 || y >= indices.height()) continue;
      const uchar* row = indices.constScanLine(y);
      for (int x = r.left(); x <= r.right(); ++x) {
        if (x < 0 || x >= indices.width()) continue;
        view.PaintDisplayPixel(x, y, 0xFF000000u | PalRgb(doc_.reducer.state().palette[row[x]]));
      }
    }
    // The left view's pixel from the picture as it was before the stroke
    // (the undo snapshot holds its indices first).
    const size_t n = doc_.idxImage.size();
    if (p.x < 0 || p.y < 0 || p.x >= doc_.imgWidth || p.y >= doc_.imgHeight ||
        doc_.undoBlock.size() < n)
      return;
    const uint8_t before =
        doc_.undoBlock[static_cast<size_t>(doc_.imgHeight - 1 - p.y) * DibPitch(doc_.imgWidth, 8) +
                       static_cast<size_t>(p.x)];
    PaintLeft(p, 0xFF000000u | PalRgb(doc_.reducer.state().palette[before]));
  }

  CPavaDoc& doc_;
  ViewHost& host_;
  QPointer<CPalView> palette_;
  QPointer<CLView> left_;
  PenStroke pen_;
  int cell_ = 1;
  QRgb colour_ = 0;
  bool switched_ = false;
};

}  // namespace

std::unique_ptr<RightToolHandler> MakeRightTools(CRView& view, CPalView* palette, CLView* left) {
  auto* keeper = new AltKeyKeeper(view);
  view.installEventFilter(keeper);
  view.viewport()->installEventFilter(keeper);
  return std::make_unique<RightTools>(view, palette, left);
}

}  // namespace pava
