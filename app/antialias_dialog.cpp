// CAntiAliasDialog, the anti-alias window "ギザギザ補正".
#include "app/antialias_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "views/color_dialog.h"
#include "views/dialog_frame.h"

namespace pava {

CAntiAliasDialog::CAntiAliasDialog(CPavaDoc& doc, QWidget* parent) : QDialog(parent), doc_(doc) {
  setWindowTitle(QStringLiteral("ギザギザ補正"));
  setModal(false);
  setAttribute(Qt::WA_DeleteOnClose);

  levels_ = new QButtonGroup(this);
  auto* levelRow = new QHBoxLayout;
  for (int level = 0; level < 4; ++level) {
    auto* b = new QRadioButton(QStringLiteral("&%1").arg(level), this);
    b->setAccessibleName(QString::number(level));
    levels_->addButton(b, level);
    levelRow->addWidget(b);
  }
  levelRow->addStretch(1);
  flatOnly_ = new QCheckBox(QStringLiteral("ベタ塗りのみ処理"), this);
  flatOnly_->setChecked(doc_.aaFlatOnly != 0);

  okButton_ = new QPushButton(QStringLiteral("OK"), this);
  okButton_->setDefault(true);
  okButton_->setEnabled(false);
  cancelButton_ = new QPushButton(QStringLiteral("キャンセル"), this);
  cancelButton_->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(okButton_);
  buttons->addWidget(cancelButton_);

  auto* all = new QVBoxLayout(this);
  all->addLayout(levelRow);
  all->addWidget(flatOnly_);
  all->addLayout(buttons);
  all->setSizeConstraint(QLayout::SetFixedSize);
  UseFixedDialogFrame(this);

  // A level counts when its button becomes checked, however that happens: a
  // click, the arrow keys, or the toggle action of a screen reader or a GUI
  // robot (which checks the button without a click).
  connect(levels_, &QButtonGroup::idToggled, this, [this](int level, bool on) {
    if (on) LevelClicked(level);
  });
  connect(okButton_, &QPushButton::clicked, this, &CAntiAliasDialog::accept);
  connect(cancelButton_, &QPushButton::clicked, this, &CAntiAliasDialog::reject);
}

CAntiAliasDialog::~CAntiAliasDialog() {
  // Destroyed without OK or Cancel (the frame closing): the picture is
  // given back as Cancel gives it.
  if (!ended_) doc_.AntiAliasCancel();
  doc_.settings.AdlgPos = DialogPosOf(this);
}

void CAntiAliasDialog::LevelClicked(int level) {
  doc_.AntiAliasPreview(level, flatOnly_->isChecked() ? 1 : 0);
  okButton_->setEnabled(true);
}

void CAntiAliasDialog::accept() {
  if (ended_ || !okButton_->isEnabled()) return;
  ended_ = true;
  doc_.aaFlatOnly = flatOnly_->isChecked() ? 1 : 0;
  doc_.AntiAliasOk();
  QDialog::accept();
  emit ended(true);
}

void CAntiAliasDialog::reject() {
  if (ended_) return;
  ended_ = true;
  doc_.aaFlatOnly = flatOnly_->isChecked() ? 1 : 0;
  doc_.AntiAliasCancel();
  QDialog::reject();
  emit ended(false);
}

void CAntiAliasDialog::setVisible(bool visible) {
  if (visible && !placed_) {
    placed_ = true;
    adjustSize();
    PlaceDialog(this, doc_.settings.AdlgPos);
  }
  QDialog::setVisible(visible);
}

}  // namespace pava
