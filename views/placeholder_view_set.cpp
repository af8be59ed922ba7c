// Until the real views are built: three plain panes that satisfy ViewSet, so
// that the frame can be built and tested on its own.
#include <QLabel>
#include <QPointer>

#include "views/view_set.h"

namespace pava {
namespace {

// Gives the frame three labels as its panes and keeps only enough state to answer its questions: a
// zoom, two selections and whether the left pane shows the reduced picture. What the setters
// store, the getters read back, and nothing is passed on to the labels. The refresh and
// notification calls have empty bodies, so they may come in any order.
class PlaceholderViewSet : public ViewSet {
 public:
  PlaceholderViewSet()
      : left_(new QLabel("原画")), right_(new QLabel("減色")), palette_(new QLabel("パレット")) {}
  QWidget* LeftView() override { return left_; }
  QWidget* RightView() override { return right_; }
  QWidget* PaletteView() override { return palette_; }
  void PictureChanged() override {}
  void StopLeftShowingReduced() override { leftReduced_ = false; }
  void PaletteChanged() override {}
  void InvalidateViews() override {}
  void UpdateAllViews() override {}
  void ForgetPenPoint() override {}
  void RedrawPaletteCell(int) override {}
  SelRect Selection() const override { return sel_; }
  void ClearSelection() override { sel_ = {}; }
  // Zoom 0, the starting value, is reported as 1 here, while LeftZoom and RightZoom return it as
  // 0.
  int LeftViewZoom() const override { return zoom_ == 0 ? 1 : zoom_; }
  SelRect LeftSelection() const override { return leftSel_; }
  void ClearLeftSelection() override { leftSel_ = {}; }
  void SetLeftPictureSize(int, int) override {}
  void SetZoom(int zoom) override { zoom_ = zoom; }
  void SetSelection(const SelRect& sel) override { sel_ = sel; }
  void FocusRightView() override {}
  void ToggleLeftActualSize() override { leftReduced_ = !leftReduced_; }
  void AlignLeftScrollToRight() override {}
  // A selection that is not shown is stored as an empty one, so the rectangle passed in is lost.
  void SetLeftSelection(const SelRect& sel, bool shown) override {
    leftSel_ = shown ? sel : SelRect{};
  }
  void FreezeDisplay(bool) override {}
  int LeftZoom() const override { return leftReduced_ ? 1 : zoom_; }
  int RightZoom() const override { return zoom_; }
  bool LeftShowsReduced() const override { return leftReduced_; }

 private:
  // These pointers own nothing: once a label is destroyed, its getter returns null.
  QPointer<QLabel> left_, right_, palette_;
  SelRect sel_, leftSel_;
  int zoom_ = 0;
  bool leftReduced_ = false;
};

}  // namespace

std::unique_ptr<ViewSet> CreateViewSet(CPavaDoc&, ViewHost&) {
  return std::make_unique<PlaceholderViewSet>();
}

}  // namespace pava
