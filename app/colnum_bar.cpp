#include "app/colnum_bar.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSlider>

#include "app/command_actions.h"
#include "app/main_frame.h"
#include "doc/colnum_request.h"

namespace pava {

CColnumBar::CColnumBar(CMainFrame& frame, const QString& title) : QToolBar(title), frame_(frame) {
  setObjectName(QStringLiteral("ColnumToolBar"));
  box_ = new QComboBox(this);
  box_->setEditable(true);
  box_->setInsertPolicy(QComboBox::NoInsert);
  box_->lineEdit()->setMaxLength(5);
  // On Linux a combo box's accessible name is its text: its edit field
  // carries the box's name, so that a screen reader can say what it is.
  box_->lineEdit()->setAccessibleName(CommandName(ID_COLNUM_BOX));
  for (const ColnumItem& item : ColnumItems())
    box_->addItem(QString::fromLatin1(item.text.data(), static_cast<qsizetype>(item.text.size())),
                  item.count);
  box_->setCurrentIndex(-1);
  box_->setEditText(QString());
  // A fixed-pitch face that holds the digits of "%3d" in line; the
  // original's 24-pixel box font, fitted to a toolbar of ordinary height.
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setFamilies({QStringLiteral("IPAGothic"), font.family()});
  font.setPixelSize(18);
  box_->setFont(font);
  box_->setFixedWidth(box_->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 36);
  box_->setMaxVisibleItems(8);
  // Only a count chosen from the list is applied at once (an editable box
  // also reports a text that equals an item when it loses the focus).
  box_->view()->window()->installEventFilter(this);
  box_->installEventFilter(this);
  box_->lineEdit()->installEventFilter(this);

  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setTickPosition(QSlider::TicksBelow);
  slider_->setRange(2, 256);
  slider_->setTickInterval(16);
  slider_->setPageStep(16);
  slider_->setSingleStep(1);
  slider_->setValue(16);
  slider_->setFixedWidth(200);
  slider_->installEventFilter(this);

  typingDelay_.setSingleShot(true);
  typingDelay_.setInterval(kTypingDelayMs);
  connect(&typingDelay_, &QTimer::timeout, this, [this] { Apply(); });
  connect(box_->lineEdit(), &QLineEdit::textEdited, this, &CColnumBar::TextEdited);
  connect(box_, qOverload<int>(&QComboBox::activated), this, &CColnumBar::ListChosen);
  connect(slider_, &QSlider::valueChanged, this, &CColnumBar::SliderMoved);
  connect(slider_, &QSlider::sliderReleased, this, [this] {
    requested_ = slider_->value();
    Apply();
  });
}

void CColnumBar::ShowColnum(int count, bool moveSlider) {
  showing_ = true;
  box_->setEditText(QString::fromStdString(ColnumText(count)));
  if (moveSlider) slider_->setValue(count);
  showing_ = false;
}

void CColnumBar::SetRange(int minimum, int maximum) {
  showing_ = true;
  slider_->setRange(minimum, maximum);
  const int step = maximum / 16 > 0 ? maximum / 16 : 1;
  slider_->setTickInterval(step);
  slider_->setPageStep(step);
  slider_->setSingleStep(1);
  showing_ = false;
}

void CColnumBar::SetSliderWidth(int width) {
  slider_->setFixedWidth(width);
}

void CColnumBar::SetControlsEnabled(bool enabled) {
  if (box_->isEnabled() != enabled) box_->setEnabled(enabled);
  if (slider_->isEnabled() != enabled) slider_->setEnabled(enabled);
  if (!enabled) typingDelay_.stop();
}

void CColnumBar::TextEdited(const QString& text) {
  requested_ = ColnumFromText(text.toStdString());
  typingDelay_.start();  // a later keystroke starts the delay again
}

void CColnumBar::ListChosen(int index) {
  if (index < 0 || !listShown_) return;
  typingDelay_.stop();
  requested_ = box_->itemData(index).toInt();
  showing_ = true;
  slider_->setValue(requested_);
  showing_ = false;
  Apply();
}

void CColnumBar::SliderMoved(int value) {
  if (showing_) return;
  ShowColnum(value, false);
}

bool CColnumBar::eventFilter(QObject* watched, QEvent* event) {
  // The box keeps the keys of text editing; the window's other Ctrl
  // accelerators (Ctrl+E, Ctrl+Home...) reach their commands from it too, as
  // from anywhere else.
  if ((watched == box_ || watched == box_->lineEdit()) &&
      event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() == Qt::ControlModifier) {
      switch (key->key()) {
        case Qt::Key_B:
        case Qt::Key_D:
        case Qt::Key_E:
        case Qt::Key_F:
        case Qt::Key_G:
        case Qt::Key_O:
        case Qt::Key_R:
        case Qt::Key_S:
        case Qt::Key_W:
        case Qt::Key_Home:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
          event->ignore();
          return true;
        default:
          break;
      }
    }
  }
  if (watched == box_->view()->window()) {
    if (event->type() == QEvent::Show) {
      listShown_ = true;
    } else if (event->type() == QEvent::Hide) {
      // The choice is reported right after the list closes.
      QTimer::singleShot(0, this, [this] { listShown_ = false; });
    }
  }
  // The pointer coming over a slider with no button held gives it the
  // keyboard focus (so that the arrow keys and the wheel move it).
  if (watched == slider_ && event->type() == QEvent::Enter &&
      QGuiApplication::mouseButtons() == Qt::NoButton && window()->isActiveWindow())
    slider_->setFocus(Qt::MouseFocusReason);
  // Keys and clicks on the groove move the slider without a drag: the value
  // is applied when the key or the button is let go.
  if (watched == slider_ && !slider_->isSliderDown()) {
    if (event->type() == QEvent::KeyRelease) {
      auto* key = static_cast<QKeyEvent*>(event);
      switch (key->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
          if (!key->isAutoRepeat()) {
            requested_ = slider_->value();
            Apply();
          }
          break;
        default:
          break;
      }
    } else if (event->type() == QEvent::MouseButtonRelease) {
      requested_ = slider_->value();
      QTimer::singleShot(0, this, [this] {
        if (!slider_->isSliderDown() && slider_->value() == requested_) Apply();
      });
    }
  }
  return QToolBar::eventFilter(watched, event);
}

void CColnumBar::Apply() {
  if (frame_.LongWorkRunning()) {
    // The document is busy: the request waits until it is done.
    typingDelay_.start();
    return;
  }
  CPavaDoc& doc = frame_.Doc();
  if (!IsCommandEnabled(ID_COLNUM_BOX, doc, frame_.GatherState())) return;
  requested_ = ApplyColnumRequest(doc, requested_);
  frame_.UpdateCommandStates();
}

}  // namespace pava
