
// The three settings dialogs "減色の設定", "保存の設定" and "表示の設定".
// Each one fills its controls from the Qt-free dialog data of
// doc/settings_dialogs.h, hands the controls' state back to it on OK and
// writes the settings only then; Cancel or closing the window drops it.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/shell_parts.h"
#include "doc/settings_dialogs.h"
#include "res/strings.h"
#include "views/dialog_frame.h"

namespace pava {

namespace {

// Passes the length explicitly, since a string view need not end in a zero byte.
QString Text(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// A check box whose accessible name is its visible text; `help` is what
// Shift+F1 shows for it.
QCheckBox* NewCheck(const char* text, bool checked, QWidget* parent, const char* help) {
  auto* box = new QCheckBox(QString::fromUtf8(text), parent);
  box->setAccessibleName(box->text());
  box->setWhatsThis(QString::fromUtf8(help));
  // Set before any signal is connected to the box, so the initial state triggers no handler.
  box->setChecked(checked);
  return box;
}

// OK and キャンセル, as every dialog of the program shows them.
QDialogButtonBox* NewButtons(QDialog* dialog) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
  QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
  ok->setText(QStringLiteral("OK"));
  cancel->setText(QString::fromUtf8("キャンセル"));
  ok->setAccessibleName(ok->text());
  cancel->setAccessibleName(cancel->text());
  // Makes Enter press OK.
  ok->setDefault(true);
  // Only Cancel is wired here. Each dialog connects accepted itself, because it must collect its
  // controls before it may close.
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}

// Call this before the dialog is shown. The caption doubles as the accessible name, so the two
// cannot drift apart.
void PrepareDialog(QDialog* dialog, const char* caption) {
  dialog->setWindowTitle(QString::fromUtf8(caption));
  dialog->setAccessibleName(dialog->windowTitle());
  UseFixedDialogFrame(dialog, true);
  dialog->setSizeGripEnabled(false);
}

}  // namespace

// True means that OK was accepted and settings was replaced. Until then all edits live in data and
// in the controls, so Cancel needs no undo.
bool RunReductionSettingsDialog(QWidget* parent, PavaSettings& settings) {
  ReductionDialogData data = ReductionDialogData::Open(settings);

  // The dialog lives on the stack and owns the widgets created below through their parents; none
  // of them needs a delete. The reference captures in the handlers are valid because exec() does
  // not return before the dialog closes.
  QDialog dialog(parent);
  PrepareDialog(&dialog, "減色の設定");
  auto* layout = new QVBoxLayout(&dialog);

  auto* group = new QGroupBox(QString::fromUtf8("色数の初期値"), &dialog);
  auto* row = new QHBoxLayout(group);
  auto* count = new QLineEdit(Text(data.countText), group);
  count->setObjectName(QStringLiteral("countEdit"));
  // This limits only the length; whether the text is a usable count is decided by data.Ok when OK
  // is pressed.
  count->setMaxLength(8);
  // Measured from the font, with room for five digits and 12 pixels for the frame, so the field
  // follows the user's font size.
  count->setFixedWidth(count->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
  count->setAlignment(Qt::AlignRight);
  count->setEnabled(data.countEnabled);
  auto* unit = new QLabel(QString::fromUtf8("色に指定"), group);
  // Ties the label to the field for keyboard access; its text also serves as the field's
  // accessible name.
  unit->setBuddy(count);
  count->setAccessibleName(unit->text());
  count->setWhatsThis(QString::fromUtf8("新しく画像を開いたときの色数（2～256）です。"));
  auto* slash = new QLabel(QString::fromUtf8("／"), group);
  QCheckBox* automatic =
      NewCheck("自動的に決定", data.automatic, group,
               "画像に合わせて色数を自動的に決めます。オフにすると 256 が入ります。");
  row->addWidget(count);
  row->addWidget(unit);
  row->addWidget(slash);
  row->addWidget(automatic);
  row->addStretch(1);
  layout->addWidget(group);

  // Unlike the automatic box above, these check boxes affect no other control while the dialog is
  // open and are simply read on OK.
  QCheckBox* autoLock =
      NewCheck("追加／修正した色を自動的にロックする", data.autoLock, &dialog,
               "色変更・色追加・描画などで使った色に、自動的に色ロック２を付けます。");
  QCheckBox* loadOnly =
      NewCheck("パレット付き画像（インデックスカラー）は減色しない", data.loadOnly, &dialog,
               "パレット付きの画像（8 ビット以下）を、そのパレットのまま読み込みます。");
  QCheckBox* autoPalpack =
      NewCheck("使用されていない色を自動的に削除する", data.autoPalpack, &dialog,
               "編集によって使われなくなった色を、パレットから自動的に削除します。");
  QCheckBox* useOrgPalet =
      NewCheck("既存パレットのRGB値を変更しない", data.useOrgPalet, &dialog,
               "パレット付きの画像を減色するとき、元のパレットの色の値を変えずに使います。");
  layout->addWidget(autoLock);
  layout->addWidget(loadOnly);
  layout->addWidget(autoPalpack);
  layout->addWidget(useOrgPalet);
  QCheckBox* refine = NewCheck("パレットを最適化する", data.refinePalette, &dialog,
                               "減色したあと、パレットの色を画像に合わせてさらに調整します。");
  layout->addWidget(refine);
  layout->addSpacing(6);
  QDialogButtonBox* buttons = NewButtons(&dialog);
  layout->addWidget(buttons);
  // Keeps the dialog at the size its contents ask for, so the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // Uses clicked, which only the user's action sends, not a state set from code. The typed text
  // goes into data first so that SetAutomatic works from what is on screen; the text and enabled
  // state it leaves are then shown again.
  QObject::connect(automatic, &QCheckBox::clicked, &dialog, [&](bool on) {
    data.countText = count->text().toStdString();
    data.SetAutomatic(on);
    count->setText(Text(data.countText));
    count->setEnabled(data.countEnabled);
  });
  // Reads every control anew on each press, so a second attempt after a refused count starts from
  // what is shown then.
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
    data.countText = count->text().toStdString();
    data.automatic = automatic->isChecked();
    data.autoLock = autoLock->isChecked();
    data.loadOnly = loadOnly->isChecked();
    data.autoPalpack = autoPalpack->isChecked();
    data.useOrgPalet = useOrgPalet->isChecked();
    data.refinePalette = refine->isChecked();
    // Validate on a copy: a refused count must leave the settings untouched.
    PavaSettings changed = settings;
    // A returned text is the reason for refusal; no value means that the count was accepted.
    if (std::optional<std::string> error = data.Ok(changed)) {
      QMessageBox::warning(&dialog, Text(LoadString(IDS_APP_TITLE)), Text(*error));
      // Selects the refused text so that the next key typed replaces it. The return then leaves
      // the dialog open with the other choices intact.
      count->setFocus();
      count->selectAll();
      return;
    }
    // The copy is taken over in one step, before accept() ends exec(), so the caller sees the new
    // values as soon as this function returns true.
    settings = changed;
    dialog.accept();
  });

  return dialog.exec() == QDialog::Accepted;
}

// Works on a local copy like the reduction dialog, but writes the settings after exec() has
// returned, not inside the OK handler.
bool RunSaveSettingsDialog(QWidget* parent, PavaSettings& settings) {
  // The four confirmation boxes share this help text, since they differ only in the operation that
  // they guard.
  static constexpr char kAsk[] = "この操作の前に、編集中の画像を保存するかどうか確認します。";
  SaveDialogData data = SaveDialogData::Open(settings);

  QDialog dialog(parent);
  PrepareDialog(&dialog, "保存の設定");
  auto* layout = new QVBoxLayout(&dialog);

  auto* group =
      new QGroupBox(QString::fromUtf8("↓　チェックすると、保存するかどうか確認します。"), &dialog);
  auto* asks = new QVBoxLayout(group);
  // These four are parented to the group box and laid out inside it, so they are shown under its
  // common heading. Each is independent of the others.
  QCheckBox* askOnPaste = NewCheck("クリップボードから貼り付ける時", data.askOnPaste, group, kAsk);
  QCheckBox* askOnReload = NewCheck("再読み込みする時", data.askOnReload, group, kAsk);
  QCheckBox* askOnOpen = NewCheck("画像を開く時", data.askOnOpen, group, kAsk);
  QCheckBox* askOnExit = NewCheck("アプリケーションを終了する時", data.askOnExit, group, kAsk);
  asks->addWidget(askOnPaste);
  asks->addWidget(askOnReload);
  asks->addWidget(askOnOpen);
  asks->addWidget(askOnExit);
  layout->addWidget(group);

  QCheckBox* output8bit =
      NewCheck("16色以下のデータも 8ビットで保存する", data.output8bit, &dialog,
               "色数が少なくても 1 画素 8 ビットで保存します。オフのときは色数に合わせて 1、4 "
               "ビットなどで保存します。");
  QCheckBox* interlace = NewCheck("PNG、GIFはインターレースで保存する", data.interlace, &dialog,
                                  "PNG と GIF をインターレース形式で保存します。");
  layout->addWidget(output8bit);
  layout->addWidget(interlace);
  layout->addSpacing(6);
  QDialogButtonBox* buttons = NewButtons(&dialog);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // Check boxes hold no text that could be refused, so this handler has no path that keeps the
  // dialog open.
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
    data.askOnPaste = askOnPaste->isChecked();
    data.askOnReload = askOnReload->isChecked();
    data.askOnOpen = askOnOpen->isChecked();
    data.askOnExit = askOnExit->isChecked();
    data.output8bit = output8bit->isChecked();
    data.interlace = interlace->isChecked();
    dialog.accept();
  });

  // Leaving here on Cancel, Esc or a closed window skips data.Ok, the one place where this
  // function writes to settings.
  if (dialog.exec() != QDialog::Accepted) return false;
  data.Ok(settings);
  return true;
}

// Returns true only after OK, like the other two dialogs, so the caller can tell whether the
// display settings were written.
bool RunDisplaySettingsDialog(QWidget* parent, PavaSettings& settings) {
  DisplayDialogData data = DisplayDialogData::Open(settings);

  QDialog dialog(parent);
  PrepareDialog(&dialog, "表示の設定");
  auto* layout = new QVBoxLayout(&dialog);

  auto* heading = new QLabel(QString::fromUtf8("ファイルを開いた時の表示"), &dialog);
  layout->addWidget(heading);

  // Created without a parent; addLayout below hands it to the dialog's main layout, which then
  // owns it.
  auto* form = new QFormLayout;
  form->setContentsMargins(16, 0, 0, 0);
  // Builds one labelled list and adds it as a row of the form, so the order of the calls is the
  // order on screen. The list belongs to the dialog, and the returned pointer stays valid while
  // the dialog exists.
  auto newList = [&](const char* label, std::initializer_list<const char*> items, int index,
                     const char* help) {
    auto* list = new QComboBox(&dialog);
    list->setWhatsThis(QString::fromUtf8(help));
    for (const char* item : items) list->addItem(QString::fromUtf8(item));
    // An index outside the list shows an empty selection: with the eight zoom entries, 7 selects
    // the last one while 8 or -3 becomes -1.
    list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
    auto* caption = new QLabel(QString::fromUtf8(label), &dialog);
    caption->setBuddy(list);
    list->setAccessibleName(caption->text());
    form->addRow(caption, list);
    return list;
  };
  // The place of an entry in the list is the value exchanged with data: 0 is top left and 4 is the
  // centre. Reordering or inserting entries would change what an already stored number means.
  QComboBox* position = newList("位置", {"左上", "左下", "右上", "右下", "中央"}, data.position,
                                "画像を開いたときに表示する位置です。");
  // The same holds here: 0 shows the whole picture, 1 is actual size, 5 is one half and 7 is
  // automatic enlargement.
  QComboBox* zoom =
      newList("倍率", {"全体", "1倍", "2倍", "4倍", "8倍", "1/2", "1/4", "自動拡大"}, data.zoom,
              "画像を開いたときの倍率です。自動拡大は小さな画像を拡大して表示します。");
  layout->addLayout(form);

  QCheckBox* autoLayout =
      NewCheck("画像サイズに応じて配置を変える", data.autoLayout, &dialog,
               "画像の縦横の形に合わせて、二つの画像表示を左右または上下に並べます。");
  layout->addWidget(autoLayout);
  layout->addSpacing(6);
  QDialogButtonBox* buttons = NewButtons(&dialog);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // Only gathers the state into data. An empty selection is passed on as -1, because that is what
  // currentIndex() returns for it.
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
    data.autoLayout = autoLayout->isChecked();
    data.position = position->currentIndex();
    data.zoom = zoom->currentIndex();
    dialog.accept();
  });

  // As in the save dialog, settings is not touched unless the dialog was accepted.
  if (dialog.exec() != QDialog::Accepted) return false;
  data.Ok(settings);
  return true;
}

}  // namespace pava
