// ViewSet: what the main frame asks of its three views (left, right,
// palette), and ViewHost: what the views ask of the frame. The frame holds
// one ViewSet and forwards the view calls of DocUi and FrameUi to it; the
// views never reach the frame's widgets directly.
#pragma once

#include <memory>

#include "doc/commands.h"
#include "doc/pava_doc.h"

class QWidget;

namespace pava {

class ViewHost {
 public:
  virtual ~ViewHost() = default;
  // The text of status pane 0 (pointer read-outs, tool prompts).
  virtual void SetStatusText(std::string_view text) = 0;
  // The right view was resized: the frame keeps its pane proportions.
  virtual void KeepPaneProportions() = 0;
  // Whether the frame's last activation came from a mouse click.
  virtual bool ActivatedByClick() const = 0;
  // A palette cell was double-clicked (or the adjust tool asks for it):
  // open the colour dialog "色の設定" on that entry.
  virtual void EditPaletteColor(int index) = 0;
  // The same asked from an image view (a double-click with the pointing
  // tool, or the adjust tool): the dialog freezes what it changes
  // (PAL_LOCK2) instead of locking it when "AutoLock" is on.
  virtual void EditImageColor(int index) { EditPaletteColor(index); }
  // The left view's crop rectangle was dragged by the user (modify-original
  // sheet): the sheet's crop fields follow it.
  virtual void LeftSelectionEdited(const SelRect& sel) = 0;
  // The command states may have changed (selection made or cleared, zoom).
  virtual void CommandStatesChanged() = 0;
};

class ViewSet {
 public:
  virtual ~ViewSet() = default;

  // The three pane widgets, created with the set and owned by the frame's
  // split windows once they are placed.
  virtual QWidget* LeftView() = 0;
  virtual QWidget* RightView() = 0;
  virtual QWidget* PaletteView() = 0;

  // ---- DocUi's view calls ----
  virtual void PictureChanged() = 0;
  virtual void StopLeftShowingReduced() = 0;
  virtual void PaletteChanged() = 0;
  virtual void InvalidateViews() = 0;
  virtual void UpdateAllViews() = 0;
  virtual void ForgetPenPoint() = 0;
  virtual void RedrawPaletteCell(int index) = 0;
  virtual SelRect Selection() const = 0;
  virtual void ClearSelection() = 0;
  virtual int LeftViewZoom() const = 0;
  virtual SelRect LeftSelection() const = 0;
  virtual void ClearLeftSelection() = 0;
  virtual void SetLeftPictureSize(int width, int height) = 0;

  // ---- FrameUi's view calls ----
  virtual void SetZoom(int zoom) = 0;
  virtual void SetSelection(const SelRect& sel) = 0;
  virtual void FocusRightView() = 0;
  virtual void ToggleLeftActualSize() = 0;
  virtual void AlignLeftScrollToRight() = 0;

  // ---- The modify-original sheet's crop rectangle in the left view ----
  // Shown (and draggable) while `shown`; the rectangle follows the fields.
  virtual void SetLeftSelection(const SelRect& sel, bool shown) = 0;

  // ---- Long work ----
  // While frozen (the document works on another thread) the views neither
  // read the document nor take input: they paint what they showed last.
  virtual void FreezeDisplay(bool frozen) = 0;

  // ---- Facts for the command rules (FrameState) ----
  virtual int LeftZoom() const = 0;
  virtual int RightZoom() const = 0;
  virtual bool LeftShowsReduced() const = 0;
};

// The real views (views/view_set.cpp).
std::unique_ptr<ViewSet> CreateViewSet(CPavaDoc& doc, ViewHost& host);

}  // namespace pava
