// The views of the main window: the left view (original), the right view
// (reduced picture) and the palette view, and what the frame asks of them.
#include "views/view_set.h"

#include <QPointer>
#include <QWidget>
#include <array>

#include "views/left_view.h"
#include "views/palette_view.h"
#include "views/right_tools.h"
#include "views/right_view.h"

namespace pava {

namespace {

// Creates the three panes, links them to each other and turns each request of the frame or
// document into an ordered series of calls on them. Requests that change a picture, zoom or
// selection read the document, update the widgets and then mostly tell the host that command
// states may have changed. The left view has two modes, its own picture or the reduced one, and
// the mode decides its zoom and whether palette changes reach it. The panes are held through
// guarded pointers because Qt parents may destroy them before the set goes.
class ImageViewSet : public ViewSet {
 public:
  ImageViewSet(CPavaDoc& doc, ViewHost& host)
      : doc_(doc),
        host_(host),
        left_(new CLView(doc, host)),
        right_(new CRView(doc, host)),
        palette_(new CPalView(doc, host)) {
    left_->SetPartner(right_);
    right_->SetPartner(left_);
    right_->SetToolHandler(MakeRightTools(*right_, palette_, left_));
    // The routing is installed on the viewports, since a scroll area's mouse and wheel events
    // arrive there and not at the outer widget.
    InstallPaletteRouting(left_->viewport(), palette_);
    InstallPaletteRouting(right_->viewport(), palette_);
  }
  // A pane already destroyed by its parent reads as null here, and one that still has a parent is
  // left to it, so nothing is deleted twice.
  ~ImageViewSet() override {
    // Widgets never placed in the frame's windows are ours to delete.
    for (QWidget* w : {static_cast<QWidget*>(left_), static_cast<QWidget*>(right_),
                       static_cast<QWidget*>(palette_)})
      if (w && !w->parent()) delete w;
  }

  QWidget* LeftView() override { return left_; }
  QWidget* RightView() override { return right_; }
  QWidget* PaletteView() override { return palette_; }

  // ---- DocUi's view calls ----

  void PictureChanged() override {
    if (!Ready()) return;
    const int w = doc_.imgWidth, h = doc_.imgHeight;
    left_->SetSizes(w, h);
    right_->SetSizes(w, h);
    const int initZoom = doc_.settings.InitZoom;
    // Setting 7 computes one zoom from the picture size and the right pane's viewport, and both
    // views get it, even if the left pane has another size.
    if (initZoom == 7) {
      const QSize pane = right_->viewport()->size();
      const int z = AutoZoom(w, h, pane.width(), pane.height());
      left_->SetZoomValue(z);
      right_->SetZoomValue(z);
    } else if (const auto z = ZoomOfInitZoom(initZoom)) {
      left_->SetZoomValue(*z);
      right_->SetZoomValue(*z);
    } else {
      // Reached when the setting maps to no zoom; here each view chooses for itself, so the two
      // may differ.
      left_->ChooseFitOrActual();
      right_->ChooseFitOrActual();
    }
    for (CImageView* v : Views()) {
      // Runs after sizes and zoom are set for both views, so scroll ranges, start position and
      // selection are worked out from the final values.
      v->UpdateScrollBars();
      v->SetStartPosition(doc_.settings.InitPost);
      v->SelectionToScreen();
    }
    right_->ForgetPenPoint();
    palette_->Refresh();
    host_.CommandStatesChanged();
  }

  void StopLeftShowingReduced() override {
    if (!Ready()) return;
    left_->SetShowsReduced(false);
    host_.CommandStatesChanged();
  }

  void PaletteChanged() override {
    if (!Ready()) return;
    right_->Recolour();
    // A left view showing its own picture doesn't depend on the working palette, so it is skipped.
    if (LeftShowsIndexed()) left_->Recolour();
    palette_->Refresh();
  }

  void InvalidateViews() override {
    if (!Ready()) return;
    right_->Invalidate();
    if (LeftShowsIndexed()) left_->Invalidate();
    palette_->Refresh();
  }

  void UpdateAllViews() override {
    if (!Ready()) return;
    // The sheet has closed: its crop rectangle goes with it.
    if (left_->CropShown() && !doc_.cropActive && doc_.busyMode == 0) left_->SetCropRect({}, false);
    left_->Invalidate();
    right_->Invalidate();
    palette_->Refresh();
  }

  void ForgetPenPoint() override {
    if (right_) right_->ForgetPenPoint();
  }
  // The index is ignored: the whole palette view is refreshed.
  void RedrawPaletteCell(int) override {
    if (palette_) palette_->Refresh();
  }

  SelRect Selection() const override { return right_ ? right_->SelectionRect() : SelRect{}; }
  void ClearSelection() override {
    if (!Ready()) return;
    right_->ClearSelectionRect();
    host_.CommandStatesChanged();
  }
  // Falls back to 1 when the pane is gone, whereas LeftZoom reports 0.
  int LeftViewZoom() const override { return left_ ? left_->Zoom() : 1; }
  SelRect LeftSelection() const override { return left_ ? left_->SelectionRect() : SelRect{}; }
  void ClearLeftSelection() override {
    if (left_) left_->ClearSelectionRect();
  }
  void SetLeftPictureSize(int width, int height) override {
    if (!left_) return;
    left_->SetSizes(width, height);
    left_->UpdateScrollBars();
    left_->SelectionToScreen();
  }

  // ---- FrameUi's view calls ----

  void SetZoom(int zoom) override {
    if (!Ready() || !IsZoomValue(zoom)) return;
    right_->SetZoomValue(zoom);
    // While it shows the reduced picture the left view stays at actual size: SetZoom(4) gives
    // right 4 and left 1.
    left_->SetZoomValue(left_->ShowsReduced() ? 1 : zoom);
    // A selection or the crop rectangle comes into view at its corner.
    const SelRect sel = right_->SelectionRect();
    if (!sel.IsEmpty()) {
      // The scroll target is preset before UpdateScrollBars below; keep that order, which
      // ToggleLeftActualSize follows too.
      right_->PresetScroll({sel.left, sel.top});
      if (doc_.settings.Scroll) left_->PresetScroll({sel.left, sel.top});
    }
    const SelRect crop = left_->SelectionRect();
    // Comes after the selection's preset, so a shown crop rectangle has the last word on where the
    // left view scrolls.
    if (left_->CropShown() && !crop.IsEmpty()) left_->PresetScroll({crop.left, crop.top});
    left_->UpdateScrollBars();
    right_->UpdateScrollBars();
    right_->SelectionToScreen();
    left_->SelectionToScreen();
    palette_->Refresh();
    host_.CommandStatesChanged();
  }

  void SetSelection(const SelRect& sel) override {
    if (!Ready()) return;
    right_->SetSelectionRect(sel);
    host_.CommandStatesChanged();
  }

  void FocusRightView() override {
    if (right_) right_->setFocus(Qt::OtherFocusReason);
  }

  void ToggleLeftActualSize() override {
    if (!Ready()) return;
    if (!left_->ShowsReduced()) {
      left_->SetShowsReduced(true);
      if (left_->Zoom() != 1) {
        left_->SetZoomValue(1);
        left_->UpdateScrollBars();
      }
      // A right zoom of zero or below is raised to 1 when the reduced picture appears on the left;
      // a right zoom of 3 stays 3.
      if (right_->Zoom() <= 0) {
        right_->SetZoomValue(1);
        right_->UpdateScrollBars();
        right_->SelectionToScreen();
      }
    } else {
      left_->SetShowsReduced(false);
      // On the way back the left view takes over the right one's zoom and scroll position; if the
      // zooms already agree, its scroll position is left alone.
      if (left_->Zoom() != right_->Zoom()) {
        left_->SetZoomValue(right_->Zoom());
        left_->PresetScroll(right_->ScrollPosition());
        left_->UpdateScrollBars();
      }
    }
    left_->SelectionToScreen();
    left_->Invalidate();
    host_.CommandStatesChanged();
  }

  void AlignLeftScrollToRight() override {
    if (Ready()) left_->ScrollToPosition(right_->ScrollPosition());
  }

  void SetLeftSelection(const SelRect& sel, bool shown) override {
    if (left_) left_->SetCropRect(sel, shown);
  }

  void FreezeDisplay(bool frozen) override {
    // Checks each pane by itself instead of using Ready(), so the remaining panes are still frozen
    // or released when one is gone.
    for (CImageView* v : Views())
      if (v) v->SetFrozen(frozen);
    if (palette_) palette_->SetFrozen(frozen);
  }

  int LeftZoom() const override { return left_ ? left_->Zoom() : 0; }
  int RightZoom() const override { return right_ ? right_->Zoom() : 0; }
  bool LeftShowsReduced() const override { return left_ && left_->ShowsReduced(); }

 private:
  bool Ready() const { return left_ && right_ && palette_; }
  std::array<CImageView*, 2> Views() const { return {left_.data(), right_.data()}; }
  // The left view shows an indexed picture through the working palette.
  bool LeftShowsIndexed() const {
    // True in two cases: the left view shows the reduced picture, or busyMode is 2 and a preview
    // image exists.
    return left_->ShowsReduced() || (doc_.busyMode == 2 && !doc_.previewImage.empty());
  }

  // Both are kept as references, so the document and the host must outlive the set.
  CPavaDoc& doc_;
  ViewHost& host_;
  // QPointer turns null when its widget is destroyed, which is what Ready() and the single null
  // checks rely on.
  QPointer<CLView> left_;
  QPointer<CRView> right_;
  QPointer<CPalView> palette_;
};

}  // namespace

std::unique_ptr<ViewSet> CreateViewSet(CPavaDoc& doc, ViewHost& host) {
  return std::make_unique<ImageViewSet>(doc, host);
}

}  // namespace pava
