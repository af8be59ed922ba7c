// The settings dialogs and the file dialogs, driven as a user drives them:
// clicks on the check boxes and buttons, keys in the edits and lists, and
// the settings they leave behind.
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <array>
#include <functional>

#include "app/shell_parts.h"
#include "doc/settings_dialogs.h"

using namespace pava;

namespace {

// Runs `step` on the next modal dialog other than `below` once it is shown.
// The step runs inside the dialog's own event loop.
void OnNextModal(std::function<void(QWidget*)> step, QWidget* below = nullptr) {
  // The dialogs under test block their caller while they run, so a step must be armed before the
  // call that opens its dialog. This function returns at once and the timer polls from whichever
  // event loop is running by then.
  auto* timer = new QTimer(qApp);  // freed with the application at the latest
  timer->setInterval(5);
  // The step is copied into the lambda because it runs long after this call has returned. Whatever
  // the step itself captures by reference must still be alive then, which holds while the test
  // function sits in the blocking dialog call.
  QObject::connect(timer, &QTimer::timeout, [timer, step, below] {
    QWidget* top = QApplication::activeModalWidget();
    // The timer keeps polling until a visible modal widget turns up. When a step waits for a
    // message box over its own dialog, that dialog is still the active modal one at first; passing
    // it as `below` keeps the step from running on it.
    if (!top || top == below || !top->isVisible()) return;
    // Stopped before the step runs, because the step may open a nested event loop in which the
    // timer would fire again and repeat it. Deletion is deferred since this lambda is still
    // running as the timer's slot.
    timer->stop();
    timer->deleteLater();
    // A failed QVERIFY or QCOMPARE returns from the step only, so the click that would have ended
    // the dialog is skipped and the blocked call below it would never return.
    step(top);
    // A failed check must not leave a dialog waiting for input.
    if (QTest::currentTestFailed())
      while (QWidget* open = QApplication::activeModalWidget()) open->close();
  });
  // Starting the timer is all that happens here; nothing fires until an event loop runs.
  timer->start();
}

// Compares the whole text exactly and returns the first match, or null when the dialog has no such
// box. CheckRefinePaletteBox relies on that null to tell that an option is absent.
QCheckBox* CheckBox(QWidget* dialog, const QString& text) {
  for (QCheckBox* b : dialog->findChildren<QCheckBox*>())
    if (b->text() == text) return b;
  return nullptr;
}

// The text is compared with its mnemonic mark, so a message box's button has to be asked for as
// "はい(&Y)", not "はい(Y)".
QPushButton* Button(QWidget* dialog, const QString& text) {
  for (QPushButton* b : dialog->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

// A widget without an accessible interface yields an empty name, so a comparison against its text
// fails instead of dereferencing null.
QString AccessibleName(QWidget* w) {
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
  return iface ? iface->text(QAccessible::Name) : QString();
}

// Every check box and button announces its own text; every list and edit
// that a label names is announced with that label (its buddy relation).
void CheckAccessibleNames(QWidget* dialog) {
  // Hidden buttons and those without text are passed over, since there is no shown text to compare
  // the name with. The expected name is the text with every "&" taken out.
  for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>()) {
    if (!b->isVisible() || b->text().isEmpty()) continue;
    QCOMPARE(AccessibleName(b), QString(b->text()).remove(QLatin1Char('&')));
  }
  for (QLabel* label : dialog->findChildren<QLabel*>()) {
    if (!label->buddy() || !label->isVisible()) continue;
    // The relation is read from the control's side, as a screen reader does on reaching it: the
    // buddy is asked which interfaces label it, and the label's own text must be among their
    // names.
    QAccessibleInterface* buddy = QAccessible::queryAccessibleInterface(label->buddy());
    QVERIFY(buddy);
    QStringList labels;
    for (const auto& [iface, relation] : buddy->relations(QAccessible::Label))
      labels << iface->text(QAccessible::Name);
    QVERIFY2(labels.contains(QString(label->text()).remove(QLatin1Char('&'))),
             qPrintable(label->text()));
  }
}

// Every option of ours says what it does when the user asks with Shift+F1;
// `inputs` adds the lists and edits (the file dialog's own have none).
void CheckWhatsThis(QWidget* dialog, bool inputs) {
  // Check boxes are collected whatever `inputs` says. The file dialog tests pass false and so
  // check these alone.
  QList<QWidget*> controls;
  for (QCheckBox* b : dialog->findChildren<QCheckBox*>()) controls << b;
  if (inputs) {
    for (QComboBox* c : dialog->findChildren<QComboBox*>()) controls << c;
    // An edit whose parent is a combo box is that box's inner field; the box itself is already in
    // the list and carries the explanation.
    for (QLineEdit* e : dialog->findChildren<QLineEdit*>())
      if (!qobject_cast<QComboBox*>(e->parentWidget())) controls << e;
  }
  // With no controls found the loop below would pass without checking anything.
  QVERIFY(!controls.isEmpty());
  for (QWidget* w : controls) QVERIFY2(!w->whatsThis().isEmpty(), qPrintable(AccessibleName(w)));
}

// Clicks a check box on its box, where a user clicks it (a click beyond its
// text does not toggle it).
void Click(QCheckBox* box) {
  // A null box, from a text that was not found, is recorded as a failure here, but only this
  // helper returns; the calling step goes on to its next line.
  QVERIFY(box);
  // Six pixels from the left edge at half height falls on the indicator, however long the text is.
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

// Satisfied when the type has a member `refinePalette` that can be assigned a bool. The expression
// is only checked for validity at compile time and is not run.
template <typename Data>
concept HasRefinePalette = requires(Data d) {
  d.refinePalette = true;
};

// "パレットを最適化する" is offered exactly when the dialog data has the
// option; a click on it is what OK stores.
template <typename Data>
void CheckRefinePaletteBox() {
  const QString text = QString::fromUtf8("パレットを最適化する");
  PavaSettings s;
  bool seen = false;
  OnNextModal([&](QWidget* d) {
    // Whether the box exists is noted in `seen` and judged after the dialog has closed, because
    // the two branches below expect opposite answers from the same step.
    QCheckBox* box = CheckBox(d, text);
    seen = box != nullptr;
    if (box) Click(box);
    QTest::mouseClick(Button(d, QStringLiteral("OK")), Qt::LeftButton);
  });
  // The branch is picked at compile time and the other one is discarded, so the mention of
  // `refinePalette` does not stop this template from compiling for a type that lacks it.
  if constexpr (HasRefinePalette<Data>) {
    // The stored value is read through Data::Open before and after the run, so the test needs no
    // knowledge of how the settings hold it. One click must invert it, whatever the default is.
    const bool before = Data::Open(s).refinePalette;
    QVERIFY(RunReductionSettingsDialog(nullptr, s));
    QVERIFY(seen);
    QCOMPARE(Data::Open(s).refinePalette, !before);
  } else {
    QVERIFY(RunReductionSettingsDialog(nullptr, s));
    QVERIFY(!seen);
  }
}

const QString kOk = QStringLiteral("OK");
const QString kCancel = QString::fromUtf8("キャンセル");

}  // namespace

// Each test arms a step with OnNextModal and then calls a Run function, which blocks until the
// step has ended the dialog; its result tells OK from Cancel. Slots ending in _data supply the
// rows for the slot of the same name without the suffix.
class DialogsTest : public QObject {
  Q_OBJECT

 private slots:
  void reductionAutomaticSwitchesTheCountEdit();
  void reductionRefusesCountsOutsideTheRange();
  void reductionOkWritesCountAndOptions();
  void reductionCancelWritesNothing();
  void reductionRefinePaletteOption() { CheckRefinePaletteBox<ReductionDialogData>(); }
  void saveSettingsWriteTheirSwitches_data();
  void saveSettingsWriteTheirSwitches();
  void displayListsHoldTheirItemsAndWriteIndices();
  void saveDialogInterlaceFollowsTheFilter();
  void saveDialogAddsTheFilterExtension_data();
  void saveDialogAddsTheFilterExtension();
  void saveDialogAsksBeforeReplacing();
  void openDialogReturnsOptionAndFilter();
  void openDialogCancelReturnsNothing();
  void paletteDialogsChooseActFiles();
};

void DialogsTest::reductionAutomaticSwitchesTheCountEdit() {
  PavaSettings s;
  s.InitColnum = 40;
  // Set near the end of the step, so that a call which returned without ever showing the dialog
  // cannot pass.
  bool checked = false;
  OnNextModal([&](QWidget* d) {
    QCOMPARE(d->windowTitle(), QString::fromUtf8("減色の設定"));
    auto* edit = d->findChild<QLineEdit*>(QStringLiteral("countEdit"));
    QCheckBox* automatic = CheckBox(d, QString::fromUtf8("自動的に決定"));
    QVERIFY(edit && automatic);
    QCOMPARE(edit->text(), QStringLiteral("40"));
    QVERIFY(edit->isEnabled());
    QVERIFY(!automatic->isChecked());

    // First click: the automatic choice goes on and the edit is disabled with its 40 untouched.
    Click(automatic);
    QVERIFY(automatic->isChecked());
    QVERIFY(!edit->isEnabled());
    QCOMPARE(edit->text(), QStringLiteral("40"));  // the text stays

    // Second click: the edit is enabled again but now shows 256, not the 40 it held before.
    Click(automatic);
    QVERIFY(edit->isEnabled());
    QCOMPARE(edit->text(), QStringLiteral("256"));
    CheckAccessibleNames(d);
    CheckWhatsThis(d, true);

    // Shift+F1 on the focused box pops its explanation up.
    automatic->setFocus();
    QTest::keyClick(automatic, Qt::Key_F1, Qt::ShiftModifier);
    QWidget* popup = nullptr;
    // The popup's class is private to Qt, so it can only be recognised by its class name among the
    // visible top-level widgets.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && QByteArray(w->metaObject()->className()) == "QWhatsThat") popup = w;
    QVERIFY(popup);
    popup->close();
    checked = true;
    QTest::mouseClick(Button(d, kCancel), Qt::LeftButton);
  });
  QVERIFY(!RunReductionSettingsDialog(nullptr, s));
  QVERIFY(checked);
  // The edit showed 256 when Cancel was clicked, yet the setting keeps its 40.
  QCOMPARE(s.InitColnum, 40);

  // "InitColnum" 0 opens with "自動的に決定" on and 256 in a disabled edit.
  s.InitColnum = 0;
  // Reset so that it proves the second step ran, not the first.
  checked = false;
  OnNextModal([&](QWidget* d) {
    auto* edit = d->findChild<QLineEdit*>(QStringLiteral("countEdit"));
    QVERIFY(CheckBox(d, QString::fromUtf8("自動的に決定"))->isChecked());
    QVERIFY(!edit->isEnabled());
    QCOMPARE(edit->text(), QStringLiteral("256"));
    checked = true;
    QTest::mouseClick(Button(d, kOk), Qt::LeftButton);
  });
  QVERIFY(RunReductionSettingsDialog(nullptr, s));
  QVERIFY(checked);
  // With the automatic choice on, OK stores 0 and ignores the 256 in the disabled edit.
  QCOMPARE(s.InitColnum, 0);
}

void DialogsTest::reductionRefusesCountsOutsideTheRange() {
  PavaSettings s;
  s.InitColnum = 16;
  s.AutoLock = 1;
  const PavaSettings before = s;
  // One entry for each kind of bad input: below the minimum of 2, above the maximum of 256, not a
  // number, empty, and negative.
  const QStringList refused = {QStringLiteral("1"), QStringLiteral("300"), QStringLiteral("abc"),
                               QString(), QStringLiteral("-5")};
  QStringList messages;
  bool stayedOpen = true;
  // A std::function declared ahead of its body, so that the lambda can pass itself on for the next
  // entry. It runs once for each refused text and one last time to cancel.
  std::function<void(QWidget*)> tryNext;
  int next = 0;
  tryNext = [&](QWidget* d) {
    auto* edit = d->findChild<QLineEdit*>(QStringLiteral("countEdit"));
    if (next == refused.size()) {
      QTest::mouseClick(Button(d, kCancel), Qt::LeftButton);
      return;
    }
    // Toggled on the first pass only, so it stays changed through all the refusals. A refused OK
    // that stored the options anyway would then show up in the comparison with `before`.
    if (next == 0) Click(CheckBox(d, QString::fromUtf8("追加／修正した色を自動的にロックする")));
    edit->selectAll();
    // Typing an empty string sends no keys and would leave the selected text in place, so the
    // field is cleared explicitly for the empty entry.
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, refused[next]);
    // Advanced before OK is clicked, because the message box step that leads to the next round is
    // set off by that click.
    ++next;
    // Armed before the click on OK, since a message box that runs modally keeps that click from
    // returning until it is closed.
    OnNextModal(
        [&, d](QWidget* box) {
          auto* message = qobject_cast<QMessageBox*>(box);
          QVERIFY(message);
          messages << message->text();
          message->accept();
          // The next round waits for the event loop, so the message box is gone before the dialog
          // is used again. With `d` as context, the call is dropped if the dialog is destroyed
          // first.
          QTimer::singleShot(0, d, [&, d] {
            stayedOpen = stayedOpen && d->isVisible();
            tryNext(d);
          });
        },
        d);
    QTest::mouseClick(Button(d, kOk), Qt::LeftButton);
  };
  OnNextModal(tryNext);
  QVERIFY(!RunReductionSettingsDialog(nullptr, s));
  QVERIFY(stayedOpen);
  // Five refused texts must give exactly five messages, one each.
  QCOMPARE(messages.size(), refused.size());
  for (const QString& m : messages)
    QCOMPARE(m, QString::fromUtf8("2 から 256 までの整数を入力してください。"));
  // Neither the refused OKs nor the Cancel changed a setting.
  QVERIFY(s == before);
}

void DialogsTest::reductionOkWritesCountAndOptions() {
  PavaSettings s;
  s.InitColnum = 0;
  s.AutoLock = 1;
  s.LoadOnly = 0;
  s.AutoPalpack = 1;
  s.UseOrgPalet = 0;
  bool sawMessage = false;
  OnNextModal([&](QWidget* d) {
    auto* edit = d->findChild<QLineEdit*>(QStringLiteral("countEdit"));
    // A count of 0 opens the dialog in automatic mode with the edit disabled, so this click has to
    // come before any typing.
    Click(CheckBox(d, QString::fromUtf8("自動的に決定")));
    edit->selectAll();
    // The selection is replaced by what is typed, so the edit holds "1" and not "2561".
    QTest::keyClicks(edit, QStringLiteral("1"));
    // "1" is refused first; the dialog stays and then takes 64.
    OnNextModal(
        [&, d, edit](QWidget* box) {
          sawMessage = true;
          box->close();
          // Deferred until the message box has closed. The pointers are captured by value because
          // the enclosing step may have returned by the time this runs.
          QTimer::singleShot(0, d, [d, edit] {
            edit->selectAll();
            QTest::keyClicks(edit, QStringLiteral("64"));
            Click(CheckBox(d, QString::fromUtf8("追加／修正した色を自動的にロックする")));
            Click(CheckBox(
                d, QString::fromUtf8("パレット付き画像（インデックスカラー）は減色しない")));
            Click(CheckBox(d, QString::fromUtf8("使用されていない色を自動的に削除する")));
            Click(CheckBox(d, QString::fromUtf8("既存パレットのRGB値を変更しない")));
            QTest::mouseClick(Button(d, kOk), Qt::LeftButton);
          });
        },
        d);
    QTest::mouseClick(Button(d, kOk), Qt::LeftButton);
  });
  QVERIFY(RunReductionSettingsDialog(nullptr, s));
  QVERIFY(sawMessage);
  // Every setting ends up opposite to where it started: the count goes from automatic to 64, and
  // the four options flip from 1, 0, 1, 0 to 0, 1, 0, 1.
  QCOMPARE(s.InitColnum, 64);
  QCOMPARE(s.AutoLock, 0);
  QCOMPARE(s.LoadOnly, 1);
  QCOMPARE(s.AutoPalpack, 0);
  QCOMPARE(s.UseOrgPalet, 1);
}

void DialogsTest::reductionCancelWritesNothing() {
  PavaSettings s;
  s.InitColnum = 100;
  const PavaSettings before = s;
  OnNextModal([&](QWidget* d) {
    auto* edit = d->findChild<QLineEdit*>(QStringLiteral("countEdit"));
    // The count is typed before the boxes are clicked, because one of those clicks switches to
    // automatic and disables the edit.
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("32"));
    for (QCheckBox* b : d->findChildren<QCheckBox*>()) Click(b);
    QTest::mouseClick(Button(d, kCancel), Qt::LeftButton);
  });
  QVERIFY(!RunReductionSettingsDialog(nullptr, s));
  QVERIFY(s == before);

  // Closing the window is a Cancel too.
  OnNextModal([&](QWidget* d) {
    for (QCheckBox* b : d->findChildren<QCheckBox*>()) Click(b);
    // QDialog turns Escape into a reject, so the call returns false just as for the button.
    QTest::keyClick(d, Qt::Key_Escape);
  });
  QVERIFY(!RunReductionSettingsDialog(nullptr, s));
  QVERIFY(s == before);
}

void DialogsTest::saveSettingsWriteTheirSwitches_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("which");  // index into the switch pointers below
  QTest::newRow("paste") << QString::fromUtf8("クリップボードから貼り付ける時") << 0;
  QTest::newRow("reload") << QString::fromUtf8("再読み込みする時") << 1;
  QTest::newRow("open") << QString::fromUtf8("画像を開く時") << 2;
  QTest::newRow("exit") << QString::fromUtf8("アプリケーションを終了する時") << 3;
  QTest::newRow("8bit") << QString::fromUtf8("16色以下のデータも 8ビットで保存する") << 4;
  QTest::newRow("interlace") << QString::fromUtf8("PNG、GIFはインターレースで保存する") << 5;
}

void DialogsTest::saveSettingsWriteTheirSwitches() {
  QFETCH(QString, text);
  QFETCH(int, which);
  // Returns pointers into the given settings, valid only as long as that object lives. Their order
  // must match the `which` numbers of the data rows: 3, for example, is the exit alert.
  auto switches = [](PavaSettings& s) {
    return std::array<int*, 6>{&s.Alert.Paste, &s.Alert.Reload, &s.Alert.Open,
                               &s.Alert.Exit,  &s.Output8bit,   &s.Interlace};
  };
  // From all off, one click turns exactly that switch on; from all on, off.
  for (int start : {0, 1}) {
    PavaSettings s;
    for (int* v : switches(s)) *v = start;
    OnNextModal([&](QWidget* d) {
      QCOMPARE(d->windowTitle(), QString::fromUtf8("保存の設定"));
      QCheckBox* box = CheckBox(d, text);
      QVERIFY(box);
      QCOMPARE(box->isChecked(), start == 1);
      Click(box);
      CheckAccessibleNames(d);
      CheckWhatsThis(d, true);
      QTest::mouseClick(Button(d, kOk), Qt::LeftButton);
    });
    QVERIFY(RunSaveSettingsDialog(nullptr, s));
    const auto values = switches(s);
    // For the "exit" row starting from 0, only the entry at index 3 must be 1; starting from 1,
    // only that entry must be 0. A box wired to the wrong switch fails on two entries.
    for (int i = 0; i < 6; ++i) QCOMPARE(*values[i], i == which ? 1 - start : start);

    // Cancel after the same click leaves them as they are.
    const PavaSettings before = s;
    OnNextModal([&](QWidget* d) {
      Click(CheckBox(d, text));
      QTest::mouseClick(Button(d, kCancel), Qt::LeftButton);
    });
    QVERIFY(!RunSaveSettingsDialog(nullptr, s));
    QVERIFY(s == before);
  }
}

void DialogsTest::displayListsHoldTheirItemsAndWriteIndices() {
  PavaSettings s;
  // These are row numbers in the lists below: 3 is 右下 and 7 is 自動拡大. Neither is 0, so a list that
  // ignored its setting would be noticed.
  s.InitPost = 3;
  s.InitZoom = 7;
  s.AutoLayout = 0;
  const QStringList positions = QString::fromUtf8("左上 左下 右上 右下 中央").split(' ');
  const QStringList zooms = QString::fromUtf8("全体 1倍 2倍 4倍 8倍 1/2 1/4 自動拡大").split(' ');
  OnNextModal([&](QWidget* d) {
    QCOMPARE(d->windowTitle(), QString::fromUtf8("表示の設定"));
    QComboBox* position = nullptr;
    QComboBox* zoom = nullptr;
    // The lists are found through the labels that name them, so a label tied to the wrong list
    // makes the test fail as well.
    for (QLabel* l : d->findChildren<QLabel*>()) {
      if (l->text() == QString::fromUtf8("位置")) position = qobject_cast<QComboBox*>(l->buddy());
      if (l->text() == QString::fromUtf8("倍率")) zoom = qobject_cast<QComboBox*>(l->buddy());
    }
    QVERIFY(position && zoom);
    QStringList items;
    for (int i = 0; i < position->count(); ++i) items << position->itemText(i);
    QCOMPARE(items, positions);
    items.clear();
    for (int i = 0; i < zoom->count(); ++i) items << zoom->itemText(i);
    QCOMPARE(items, zooms);
    QCOMPARE(position->currentIndex(), 3);
    QCOMPARE(zoom->currentIndex(), 7);
    CheckAccessibleNames(d);
    CheckWhatsThis(d, true);

    position->setFocus();
    QTest::keyClick(position, Qt::Key_Down);  // 右下 -> 中央
    zoom->setFocus();
    // Two steps up lead from row 7 over 6 (1/4) to 5.
    for (int i = 0; i < 2; ++i) QTest::keyClick(zoom, Qt::Key_Up);  // 自動拡大 -> 1/2
    Click(CheckBox(d, QString::fromUtf8("画像サイズに応じて配置を変える")));
    QTest::mouseClick(Button(d, kOk), Qt::LeftButton);
  });
  QVERIFY(RunDisplaySettingsDialog(nullptr, s));
  QCOMPARE(s.InitPost, 4);
  QCOMPARE(s.InitZoom, 5);
  QCOMPARE(s.AutoLayout, 1);

  const PavaSettings before = s;
  OnNextModal([&](QWidget* d) {
    // Home moves both lists to their first row, away from the stored 4 and 5, so Cancel has real
    // changes to discard.
    for (QComboBox* c : d->findChildren<QComboBox*>()) {
      c->setFocus();
      QTest::keyClick(c, Qt::Key_Home);
    }
    QTest::mouseClick(Button(d, kCancel), Qt::LeftButton);
  });
  QVERIFY(!RunDisplaySettingsDialog(nullptr, s));
  QVERIFY(s == before);
}

namespace {

// Found by object name, which the open, save and palette dialogs share. The callers use the result
// directly, so the dialog must have this list.
QComboBox* FileTypeList(QWidget* dialog) {
  return dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
}

// Chooses a file type the way the user does: with the keyboard in the list.
void ChooseFileType(QWidget* dialog, int index) {
  // The index counts from 0 and must be a row of the list, since the loops end only when that row
  // is reached. Going through the keyboard lets the dialog react to every row on the way.
  QComboBox* types = FileTypeList(dialog);
  types->setFocus();
  while (types->currentIndex() < index) QTest::keyClick(types, Qt::Key_Down);
  while (types->currentIndex() > index) QTest::keyClick(types, Qt::Key_Up);
}

// Replaces the proposed name and confirms with Return. If that raises a question, the question is
// answered inside the last key click, so its step must be armed before this is called.
void TypeFileNameAndConfirm(QWidget* dialog, const QString& name) {
  auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  QVERIFY(edit);
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, name);
  QTest::keyClick(edit, Qt::Key_Return);
}

}  // namespace

void DialogsTest::saveDialogInterlaceFollowsTheFilter() {
  QTemporaryDir dir;
  bool checked = false;
  OnNextModal([&](QWidget* d) {
    QCheckBox* interlace = CheckBox(d, QString::fromUtf8("インターレース"));
    QCheckBox* eight = CheckBox(d, QString::fromUtf8("16色以下のデータも 8ビットで保存する"));
    QVERIFY(interlace && eight);
    // The caller's filter number counts from 1 and the list rows from 0, so the 1 passed below
    // selects row 0.
    QCOMPARE(FileTypeList(d)->currentIndex(), 0);  // PNG, as asked
    QVERIFY(interlace->isEnabled());
    QVERIFY(interlace->isChecked());
    QVERIFY(!eight->isChecked());
    Click(eight);

    ChooseFileType(d, 1);  // bitmap files
    QVERIFY(!interlace->isEnabled());
    QVERIFY(interlace->isChecked());  // kept while disabled
    ChooseFileType(d, 2);             // GIF
    QVERIFY(interlace->isEnabled());
    ChooseFileType(d, 0);  // PNG
    QVERIFY(interlace->isEnabled());
    // Turns the box from on to off while it is enabled, so the returned choice has to differ from
    // the value passed in.
    Click(interlace);
    CheckAccessibleNames(d);
    CheckWhatsThis(d, false);
    checked = true;
    TypeFileNameAndConfirm(d, QStringLiteral("picture"));
  });
  // The last two arguments set the starting state of the 8-bit and the interlace box, off and on
  // here. One click on each reverses both in the result.
  SaveChoice c = RunSaveFileDialog(nullptr, dir.path().toStdString(), "sample", 1, false, true);
  QVERIFY(checked);
  QVERIFY(c.ok);
  QCOMPARE(QString::fromStdString(c.path), dir.filePath(QStringLiteral("picture.png")));
  QVERIFY(c.output8bit);
  QVERIFY(!c.interlace);

  // Opened on the bitmap filter the box starts disabled.
  OnNextModal([&](QWidget* d) {
    QCOMPARE(FileTypeList(d)->currentIndex(), 1);
    QVERIFY(!CheckBox(d, QString::fromUtf8("インターレース"))->isEnabled());
    QTest::mouseClick(Button(d, kCancel), Qt::LeftButton);
  });
  c = RunSaveFileDialog(nullptr, dir.path().toStdString(), "sample", 2, true, true);
  QVERIFY(!c.ok);
}

void DialogsTest::saveDialogAddsTheFilterExtension_data() {
  QTest::addColumn<int>("filter");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("saved");
  // The filter column counts from 1, as RunSaveFileDialog does: 1 is PNG, 2 bitmap and 3 GIF.
  QTest::newRow("png") << 1 << "a"
                       << "a.png";
  QTest::newRow("bmp") << 2 << "a"
                       << "a.bmp";
  QTest::newRow("gif") << 3 << "a"
                       << "a.gif";
  // A name that already has an extension keeps it even when the PNG filter is chosen: "b.bmp" does
  // not become "b.bmp.png".
  QTest::newRow("typed extension kept") << 1 << "b.bmp"
                                        << "b.bmp";
}

void DialogsTest::saveDialogAddsTheFilterExtension() {
  QFETCH(int, filter);
  QFETCH(QString, typed);
  QFETCH(QString, saved);
  QTemporaryDir dir;
  // The proposed name is the picture's base name; a filter chosen in the
  // dialog decides the extension.
  OnNextModal([&](QWidget* d) {
    auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QCOMPARE(edit->text(), QStringLiteral("sample"));
    ChooseFileType(d, filter - 1);
    TypeFileNameAndConfirm(d, typed);
  });
  // The dialog opens on filter 1 in every row, so for the bmp and gif rows the extension can only
  // come from the choice made inside it.
  SaveChoice c = RunSaveFileDialog(nullptr, dir.path().toStdString(), "sample", 1, false, false);
  QVERIFY(c.ok);
  QCOMPARE(QString::fromStdString(c.path), dir.filePath(saved));
}

void DialogsTest::saveDialogAsksBeforeReplacing() {
  QTemporaryDir dir;
  {
    // An empty file is enough to raise the question. The inner block closes it before the dialog
    // opens.
    QFile f(dir.filePath(QStringLiteral("old.png")));
    QVERIFY(f.open(QIODevice::WriteOnly));
  }
  QStringList questions;
  bool stayedOpen = false;
  auto answer = [&](const QString& button) {
    // The button text is copied because the returned step outlives the argument; the list of
    // questions is shared by reference so that both answers add to it.
    return [&, button](QWidget* box) {
      auto* message = qobject_cast<QMessageBox*>(box);
      QVERIFY(message);
      questions << message->text();
      QTest::mouseClick(Button(message, button), Qt::LeftButton);
    };
  };
  OnNextModal([&](QWidget* d) {
    // No: the dialog stays for another name.
    OnNextModal(answer(QString::fromUtf8("いいえ(&N)")), d);
    TypeFileNameAndConfirm(d, QStringLiteral("old"));
    // The question has already been answered with No when the call above returns, so this shows
    // whether the save dialog survived it.
    stayedOpen = d->isVisible();
    // Yes: the file is chosen.
    OnNextModal(answer(QString::fromUtf8("はい(&Y)")), d);
    TypeFileNameAndConfirm(d, QStringLiteral("old"));
  });
  SaveChoice c = RunSaveFileDialog(nullptr, dir.path().toStdString(), "", 1, false, false);
  QVERIFY(stayedOpen);
  QVERIFY(c.ok);
  QCOMPARE(QString::fromStdString(c.path), dir.filePath(QStringLiteral("old.png")));
  const QString asked = QString::fromUtf8("old.png は既に存在します。\n上書きしますか？");
  // The question must appear both times: a No does not make the dialog accept the same name
  // silently on the second try.
  QCOMPARE(questions, QStringList({asked, asked}));

  // A new name is taken without a question.
  questions.clear();
  OnNextModal([&](QWidget* d) { TypeFileNameAndConfirm(d, QStringLiteral("new")); });
  c = RunSaveFileDialog(nullptr, dir.path().toStdString(), "", 1, false, false);
  QVERIFY(c.ok);
  QVERIFY(questions.isEmpty());
}

void DialogsTest::openDialogReturnsOptionAndFilter() {
  QTemporaryDir dir;
  for (const char* name : {"a.bmp", "b.png", "c.txt"}) {
    QFile f(dir.filePath(QString::fromLatin1(name)));
    QVERIFY(f.open(QIODevice::WriteOnly));
  }
  OnNextModal([&](QWidget* d) {
    QStringList types;
    for (int i = 0; i < FileTypeList(d)->count(); ++i) types << FileTypeList(d)->itemText(i);
    QCOMPARE(types.size(), 5);
    QVERIFY(types[2].startsWith(QString::fromUtf8("JPEGファイル(")));
    // The 2 passed below selects row 1.
    QCOMPARE(FileTypeList(d)->currentIndex(), 1);  // PNG, as asked
    QCheckBox* keep =
        CheckBox(d, QString::fromUtf8("パレット付き画像（インデックスカラー）は減色しない"));
    QVERIFY(keep);
    QVERIFY(!keep->isChecked());
    Click(keep);
    ChooseFileType(d, 4);  // all picture files
    CheckAccessibleNames(d);
    CheckWhatsThis(d, false);
    TypeFileNameAndConfirm(d, QStringLiteral("a.bmp"));
  });
  OpenChoice c = RunOpenFileDialog(nullptr, dir.path().toStdString(), false, 2);
  QVERIFY(c.ok);
  QCOMPARE(QString::fromStdString(c.path), dir.filePath(QStringLiteral("a.bmp")));
  QVERIFY(c.loadOnly);
  // Row 4, chosen inside the dialog, comes back as 5, so the result follows the last choice and
  // not the 2 that was passed in.
  QCOMPARE(c.filterIndex, 5);
}

void DialogsTest::openDialogCancelReturnsNothing() {
  QTemporaryDir dir;
  OnNextModal([&](QWidget* d) {
    // Both the option and the file type are changed before Cancel, so the values checked below can
    // only be the ones passed in.
    Click(CheckBox(d, QString::fromUtf8("パレット付き画像（インデックスカラー）は減色しない")));
    ChooseFileType(d, 0);
    QTest::mouseClick(Button(d, kCancel), Qt::LeftButton);
  });
  OpenChoice c = RunOpenFileDialog(nullptr, dir.path().toStdString(), true, 5);
  QVERIFY(!c.ok);
  QVERIFY(c.path.empty());
  QVERIFY(c.loadOnly);         // as it was handed in
  QCOMPARE(c.filterIndex, 5);  // likewise
}

void DialogsTest::paletteDialogsChooseActFiles() {
  QTemporaryDir dir;
  {
    // Needed by the reading half of the test.
    QFile f(dir.filePath(QStringLiteral("web.act")));
    QVERIFY(f.open(QIODevice::WriteOnly));
  }
  // Writing: the picture's name is proposed and ".act" goes on it.
  OnNextModal([&](QWidget* d) {
    QStringList types;
    for (int i = 0; i < FileTypeList(d)->count(); ++i) types << FileTypeList(d)->itemText(i);
    QCOMPARE(types, QStringList{QString::fromUtf8("パレットファイル(*.act)")});
    auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QCOMPARE(edit->text(), QStringLiteral("photo"));
    // Return without typing accepts the proposed name, which shows that the extension is added to
    // "photo" even when the user leaves it as it is.
    QTest::keyClick(edit, Qt::Key_Return);
  });
  // The third argument selects writing when true and reading when false.
  FileChoice c = RunPaletteFileDialog(nullptr, dir.path().toStdString(), true, "photo");
  QVERIFY(c.ok);
  QCOMPARE(QString::fromStdString(c.path), dir.filePath(QStringLiteral("photo.act")));

  // Reading: an existing file is chosen; Cancel chooses nothing.
  OnNextModal([&](QWidget* d) { TypeFileNameAndConfirm(d, QStringLiteral("web.act")); });
  c = RunPaletteFileDialog(nullptr, dir.path().toStdString(), false, "");
  QVERIFY(c.ok);
  QCOMPARE(QString::fromStdString(c.path), dir.filePath(QStringLiteral("web.act")));
  OnNextModal([&](QWidget* d) { QTest::mouseClick(Button(d, kCancel), Qt::LeftButton); });
  c = RunPaletteFileDialog(nullptr, dir.path().toStdString(), false, "");
  QVERIFY(!c.ok);
  QVERIFY(c.path.empty());
}

// Supplies main with the application object that OnNextModal uses as parent for its timers. The
// generated moc code is included after it because the Q_OBJECT class is defined in a source file
// and not in a header.
QTEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
