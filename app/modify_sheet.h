// CModorg: the modeless sheet "原画加工" that crops, rotates and resizes the
// original picture with a live preview in the left view. Its three pages
// "拡大・縮小", " 回  転 " and "切り抜き" each recompute their preview 800 ms
// after the last edit and apply it with their own "Ｏ　Ｋ"; closing the
// sheet any other way drops the preview. The document is in busyMode 1
// while the sheet is open (CPavaDoc::BeginModifyOriginal ran before it was
// made, CPavaDoc::EndModifyOriginal runs when it ends).
#pragma once

#include <QColor>
#include <QDialog>
#include <array>
#include <functional>
#include <optional>

#include "engine/color_reducer.h"

class QTabWidget;

namespace pava {

class CPavaDoc;
class ModifyPage;

// What the sheet needs of the frame and the views.
struct ModifySheetLinks {
  // The left view's crop rectangle (ViewSet::SetLeftSelection): shown and
  // draggable while `shown`. The document reads it back through
  // DocUi::LeftSelection when the crop is made.
  std::function<void(const SelRect& sel, bool shown)> showCropRect;
  // The rectangle the crop page starts with, as the left view proposes it
  // for what it shows; unset or empty: the picture inset from its edges.
  std::function<SelRect()> initialCropRect;
  // The colour dialog of the background button, starting at `initial`;
  // nullopt when it was cancelled. Unset: the standard colour dialog.
  std::function<std::optional<QColor>(const QColor& initial, QWidget* parent)> chooseColour;
  // The sheet has ended: the document is out of busyMode 1, "Scroll",
  // "RotBGcol" and "MorgPos" hold their new values. The frame shows the
  // dithering dialog again when it was shown at opening and forgets the
  // sheet, which deletes itself once control returns to the event loop.
  std::function<void(bool ditherWasShown)> closed;
};

class CModorg : public QDialog {
  Q_OBJECT

 public:
  // Delay between the last edit of a page and its recompute.
  static constexpr int kRecomputeDelayMs = 800;

  // Made by the frame's OpenModifyOriginalSheet after
  // CPavaDoc::BeginModifyOriginal; shown by the caller. Moves itself to
  // "MorgPos" inside the desktop work area; the resize page is active.
  CModorg(CPavaDoc& doc, ModifySheetLinks links, bool ditherWasShown, int savedScroll,
          QWidget* parent);
  // Does not touch the document (it may be gone when the frame is torn
  // down): the frame ends an open sheet with End() first.
  ~CModorg() override;

  // Ends the sheet once: the active page drops its preview, "MorgPos" is
  // taken, CPavaDoc::EndModifyOriginal runs, links.closed is called, and the
  // sheet hides and deletes itself later (after the page's document operation
  // that ended it has returned). DocUi::DestroyModifySheet, the
  // close box and Esc all come here; later calls do nothing.
  void End();
  bool Ended() const { return ended_; }

  // ViewHost::LeftSelectionEdited: the user dragged the crop rectangle in the
  // left view; the crop page's fields follow it.
  void CropRectDragged(const SelRect& sel);

  QTabWidget* Tabs() const { return tabs_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void done(int result) override;

 private:
  void PageChanged(int index);

  CPavaDoc& doc_;
  ModifySheetLinks links_;
  const bool ditherWasShown_;
  const int savedScroll_;
  QTabWidget* tabs_ = nullptr;
  std::array<ModifyPage*, 3> pages_{};
  int active_ = -1;
  bool ended_ = false;
  int docCalls_ = 0;  // document operations of the pages under way

  friend class ModifyPage;
};

}  // namespace pava
