// CColnumBar: the colour-count toolbar. Its box takes a count typed (applied
// 800 ms after the last keystroke) or chosen from the list (applied at
// once); its slider shows every value in the box while it is dragged and
// applies the value where it is let go. The buttons after them come from
// the command table.
#pragma once

#include <QTimer>
#include <QToolBar>

class QComboBox;
class QSlider;

namespace pava {

class CMainFrame;

class CColnumBar : public QToolBar {
  Q_OBJECT
 public:
  // The delay between the last keystroke in the box and the request.
  static constexpr int kTypingDelayMs = 800;

  CColnumBar(CMainFrame& frame, const QString& title);

  QComboBox* Box() const { return box_; }
  QSlider* Slider() const { return slider_; }
  int RequestedCount() const { return requested_; }

  // The count in the box as "%3d"; with moveSlider the slider goes there too.
  void ShowColnum(int count, bool moveSlider);
  // Slider range minimum..maximum, ticks and page every maximum / 16.
  void SetRange(int minimum, int maximum);
  void SetSliderWidth(int width);
  // The box and the slider follow the enable rule of the toolbar controls.
  void SetControlsEnabled(bool enabled);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Apply();
  void TextEdited(const QString& text);
  void ListChosen(int index);
  void SliderMoved(int value);

  CMainFrame& frame_;
  QComboBox* box_ = nullptr;
  QSlider* slider_ = nullptr;
  QTimer typingDelay_;
  int requested_ = 0;
  bool showing_ = false;    // the box or slider is set by the program, not the user
  bool listShown_ = false;  // the box's list is open (or closing with a choice)
};

}  // namespace pava
