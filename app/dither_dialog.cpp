// CDitherDialog, the dithering window "擬似階調".
#include "app/dither_dialog.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QVBoxLayout>

#include "res/strings.h"
#include "views/color_dialog.h"
#include "views/dialog_frame.h"

namespace pava {

// Lets the user choose where dithering applies and how strongly it spreads, and keeps both choices
// readable while the window is hidden. The controls belong to the window's thread, while area_ and
// spread_ are atomic copies that other threads read through Values() and write through
// StoreSpread(). Edits flow from the controls into the copies at once, WriteControls() carries the
// copies back, and ReadBack() checks the field before a conversion or a hide. Closing only hides
// the window, so the values last until it is destroyed.
CDitherDialog::CDitherDialog(PavaSettings& settings, QWidget* parent)
    : QDialog(parent), settings_(settings) {
  setWindowTitle(QStringLiteral("擬似階調"));
  setModal(false);
  area_ = DitherChoice(static_cast<DitherArea>(ClampDitherArea(settings_.DitherArea)));

  auto* group = new QGroupBox(QStringLiteral("適用範囲"), this);
  auto* groupLayout = new QVBoxLayout(group);
  areaGroup_ = new QButtonGroup(this);
  const char* areas[] = {"画像全体", "選択範囲の内側", "選択範囲の外側", "使用しない"};
  // The button's index is its group id and the number held in area_, so the order of the captions
  // must match the choices DitherChoice() returns: 0 is the whole picture, 3 is no dithering.
  for (int i = 0; i < 4; ++i) {
    auto* b = new QRadioButton(QString::fromUtf8(areas[i]), group);
    areaGroup_->addButton(b, i);
    groupLayout->addWidget(b);
  }

  spreadEdit_ = new IntegerSpin(this);
  spreadEdit_->setRange(0, 100);
  spreadEdit_->setAlignment(Qt::AlignRight);
  spreadEdit_->setMinimumWidth(64);
  auto* spreadLabel = new QLabel(QStringLiteral("分散度"), this);
  spreadLabel->setBuddy(spreadEdit_);
  spreadEdit_->setAccessibleName(QStringLiteral("分散度"));
  auto* spreadRow = new QHBoxLayout;
  spreadRow->addWidget(spreadLabel);
  spreadRow->addWidget(spreadEdit_);
  spreadRow->addStretch(1);

  convertButton_ = new QPushButton(QStringLiteral("変換"), this);
  convertButton_->setDefault(true);
  closeButton_ = new QPushButton(QStringLiteral("閉じる"), this);
  closeButton_->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(convertButton_);
  buttons->addWidget(closeButton_);

  auto* all = new QVBoxLayout(this);
  all->addWidget(group);
  all->addLayout(spreadRow);
  all->addLayout(buttons);
  all->setSizeConstraint(QLayout::SetFixedSize);
  UseFixedDialogFrame(this);
  // Runs before the connections below, so filling the controls does not call their handlers.
  WriteControls();

  // The values follow the controls at once, so that a mapping made while
  // the window is open (a colour-count change) reads what it shows.
  connect(areaGroup_, &QButtonGroup::idToggled, this, [this](int id, bool on) {
    // A change of choice reports two toggles, the old button going off and the new one on; only
    // the latter carries the new area.
    if (on) area_ = id;
  });
  connect(spreadEdit_, &IntegerSpin::typed, this, [this] {
    int v = 0;
    if (spreadEdit_->ReadInteger(v)) spread_ = v;
  });
  connect(spreadEdit_, &IntegerSpin::stepped, this, [this](int v) { spread_ = v; });
  connect(convertButton_, &QPushButton::clicked, this, [this] {
    if (ReadBack()) emit convertRequested();
  });
  connect(closeButton_, &QPushButton::clicked, this, &CDitherDialog::CloseByUser);
}

CDitherDialog::~CDitherDialog() {
  // A window never shown has no position of its own: the one read stays.
  if (placed_) settings_.DithPos = DialogPosOf(this);
  // Only the area goes back to the settings here; the spread is not stored.
  settings_.DitherArea = static_cast<int>(DitherAreaOfChoice(area_.load()));
}

void CDitherDialog::WriteControls() {
  if (QAbstractButton* b = areaGroup_->button(area_.load())) b->setChecked(true);
  spreadEdit_->setValue(spread_.load());
  spreadEdit_->SetFieldText(QString::number(spread_.load()));
}

bool CDitherDialog::ReadBack() {
  // The area is taken first, so it is kept even when the spread is refused below.
  if (QAbstractButton* b = areaGroup_->checkedButton()) area_ = areaGroup_->id(b);
  int v = 0;
  if (!spreadEdit_->ReadInteger(v)) {
    QMessageBox::warning(this, QString::fromUtf8(LoadString(IDS_APP_TITLE)),
                         QString::fromUtf8(LoadString(IDS_PARSE_INT)));
    spreadEdit_->setFocus();
    spreadEdit_->SetFieldText(QString::number(spread_.load()), true);
    return false;
  }
  spread_ = v;
  return true;
}

void CDitherDialog::StoreSpread(int spread) {
  spread_ = spread;
  if (QThread::currentThread() != thread()) {
    // Widgets may only be touched on their own thread. The queued call reads spread_ when it runs,
    // so after several stores the field shows the latest one.
    QMetaObject::invokeMethod(
        this, [this] { WriteControls(); }, Qt::QueuedConnection);
    return;
  }
  // The user may be typing in the field: only a differing number is put back.
  int shown = 0;
  if (!spreadEdit_->ReadInteger(shown) || shown != spread) {
    spreadEdit_->setValue(spread);
    spreadEdit_->SetFieldText(QString::number(spread));
  }
}

void CDitherDialog::ShowDialog() {
  WriteControls();
  show();
  raise();
  activateWindow();
}

void CDitherDialog::HideDialog() {
  // The result is ignored: a bad spread brings up the warning and the old number, then the window
  // hides anyway.
  ReadBack();
  hide();
}

void CDitherDialog::CloseByUser() {
  HideDialog();
  emit closedByUser();
}

void CDitherDialog::reject() {
  // Esc and the close box arrive here and take the same path as the button, so closedByUser() is
  // emitted for them too.
  CloseByUser();
}

void CDitherDialog::setVisible(bool visible) {
  if (visible && !placed_) {
    // Set once, so later shows keep the place the user moved the window to; the destructor also
    // relies on it.
    placed_ = true;
    adjustSize();
    PlaceDialog(this, settings_.DithPos);
  }
  QDialog::setVisible(visible);
}

}  // namespace pava
