// CDitherDialog: the modeless dithering window "擬似階調" of the main frame.
// It holds the area error diffusion applies to (the four buttons of the
// group "適用範囲") and the spread "分散度" (0 .. 100). Every mapping of the
// engine reads these values (DocUi::ReadDither, from any thread) and hands
// the clamped spread back (DocUi::StoreDitherSpread); "変換" asks the frame
// to re-dither at once, "閉じる" hides the window.
#pragma once

#include <QDialog>
#include <atomic>

#include "doc/settings.h"
#include "doc/ui.h"

class QButtonGroup;
class QPushButton;

namespace pava {

class IntegerSpin;

class CDitherDialog : public QDialog {
  Q_OBJECT
 public:
  // Placed at the remembered position, inside the screen, when first shown.
  void setVisible(bool visible) override;
  // Created hidden with the frame: the area from "DitherArea", spread 75.
  CDitherDialog(PavaSettings& settings, QWidget* parent = nullptr);
  // Saves the position in "DithPos" and the area in "DitherArea".
  ~CDitherDialog() override;

  // The current values as the controls hold them (a spread typed that is
  // not an integer leaves the last valid one). Safe from any thread.
  DitherValues Values() const { return DitherValues{area_.load(), spread_.load()}; }
  // The spread after the engine clamped it, written back into the field.
  // Safe from any thread (the field is updated on the window's thread).
  void StoreSpread(int spread);

  // The frame's command "擬似階調...": shown with the values written into
  // the controls, or hidden after reading them back.
  void ShowDialog();
  void HideDialog();
  // Reads the controls back; a spread that is not an integer is refused with
  // "整数を入力してください。" and the previous value stays. False then.
  bool ReadBack();

 signals:
  // "変換" after the values were read back: the frame re-dithers the
  // chosen area (CPavaDoc::DitherNow).
  void convertRequested();
  // The window was hidden by "閉じる", Esc or its close box.
  void closedByUser();

 protected:
  void reject() override;

 private:
  void WriteControls();
  void CloseByUser();

  PavaSettings& settings_;
  std::atomic<int> area_{3};
  std::atomic<int> spread_{75};
  bool placed_ = false;
  QButtonGroup* areaGroup_ = nullptr;
  IntegerSpin* spreadEdit_ = nullptr;
  QPushButton* convertButton_ = nullptr;
  QPushButton* closeButton_ = nullptr;
};

}  // namespace pava
