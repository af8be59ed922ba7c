// The colour dialog "色の設定" driven through its controls: the red field
// with preview on and off, 適用, 追加 then キャンセル, OK as one undo step,
// the wrapping entry number, a typed number that is not one, the position.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QtTest>

#include "dialogs_tool_fixture.h"
#include "doc/edit_color.h"
#include "views/color_dialog.h"

using namespace pava;
using namespace pava::test;

namespace {

// Left half dark blue, right half light green.
uint32_t TwoBlocks(int x, int) {
  // In a picture 8 wide, columns 0 to 3 are blue and 4 to 7 green, so x = 0 and x = 7 sample the
  // two different entries.
  return x < 4 ? 0x2040C0 : 0xA0E0A0;
}

QSpinBox* Field(QWidget* dlg, const char* name) {
  return FindNamed<QSpinBox>(dlg, QString::fromUtf8(name));
}

QPushButton* Button(QWidget* dlg, const char* text) {
  return FindNamed<QPushButton>(dlg, QString::fromUtf8(text));
}

// Types `text` into a field, replacing what it held.
void TypeInto(QSpinBox* field, const QString& text) {
  // Select-all makes the first typed key replace the old number. The keys then arrive one by one,
  // so "250" passes through 2 and 25 on its way.
  field->setFocus();
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(field, text);
}

}  // namespace

// The tests drive the dialog in two ways. Some build an EditColorSession and a CMyColor on it,
// then close the window and call Finish(false) themselves; the session is declared first, so it
// outlives the dialog that refers to it. The others go through RunColorDialog, which is modal, and
// act from a WhenModalShown callback.
class ColorDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void editingRedShowsInTheViewAtOnceWithPreviewOn();
  void withPreviewOffTheViewWaitsForApply();
  void addThenCancelRestoresCountAndPalette();
  void okIsOneUndoStep();
  void entryNumberWrapsAndCarriesTheFieldsToTheEntryLeft();
  void typedEntryThatIsNotANumberIsReplaced();
  void placedInsideTheScreenAndRemembered();
};

void ColorDialogTest::editingRedShowsInTheViewAtOnceWithPreviewOn() {
  DocWithView d;
  QVERIFY(d.Open(8, 4, TwoBlocks));
  // Set before the dialog is built, because the preview box takes its initial state from this
  // setting.
  d.doc.settings.AutoApply1 = 1;
  const int blue = d.IndexAt(0, 0);
  const uint32_t before = d.view.ShownAt(0, 0);
  const uint32_t right = d.view.ShownAt(7, 0);
  EditColorSession session(d.doc, blue, 1);
  CMyColor dlg(session, d.doc.settings);
  dlg.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dlg));
  QCheckBox* preview = FindNamed<QCheckBox>(&dlg, QStringLiteral("プレビュー"));
  QVERIFY(preview && preview->isChecked());
  QSpinBox* red = Field(&dlg, "赤(R):");
  QVERIFY(red);
  // Colours are packed as 0xRRGGBB, so shifting by 16 leaves red: 0x2040C0 gives 0x20, which is
  // 32.
  QCOMPARE(red->value(), static_cast<int>(before >> 16));
  TypeInto(red, QStringLiteral("250"));
  // The mask keeps green and blue and the shift puts in the new red: 0x2040C0 becomes 0xFA40C0.
  QCOMPARE(d.view.ShownAt(0, 0), (before & 0x00FFFF) | 250u << 16);
  QCOMPARE(d.view.ShownAt(7, 0), right);  // the other entry is untouched
  dlg.reject();
  session.Finish(false);
  QCOMPARE(d.view.ShownAt(0, 0), before);
}

void ColorDialogTest::withPreviewOffTheViewWaitsForApply() {
  DocWithView d;
  QVERIFY(d.Open(8, 4, TwoBlocks));
  d.doc.settings.AutoApply1 = 1;
  const uint32_t before = d.view.ShownAt(0, 0);
  EditColorSession session(d.doc, d.IndexAt(0, 0), 0);
  CMyColor dlg(session, d.doc.settings);
  dlg.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dlg));
  QCheckBox* preview = FindNamed<QCheckBox>(&dlg, QStringLiteral("プレビュー"));
  QTest::mouseClick(preview, Qt::LeftButton);
  QVERIFY(!preview->isChecked());
  TypeInto(Field(&dlg, "赤(R):"), QStringLiteral("250"));
  TypeInto(Field(&dlg, "青(U):"), QStringLiteral("0"));
  QCOMPARE(d.view.ShownAt(0, 0), before);
  QTest::mouseClick(Button(&dlg, "適用"), Qt::LeftButton);
  // Both waiting edits must arrive with one click, so only green survives the mask: 0x2040C0
  // becomes 0xFA4000.
  QCOMPARE(d.view.ShownAt(0, 0), (before & 0x00FF00) | 250u << 16);
  dlg.reject();
  session.Finish(false);
  // The switch is remembered for the next opening.
  QCOMPARE(d.doc.settings.AutoApply1, 0);
}

void ColorDialogTest::addThenCancelRestoresCountAndPalette() {
  DocWithView d;
  QVERIFY(d.Open(8, 4, TwoBlocks));
  const Palette256 palette = d.doc.reducer.state().palette;
  const int colnum = d.doc.reducer.state().colnum;
  int countInDialog = 0;
  // Has to be registered before RunColorDialog, which does not return until the dialog is closed;
  // the callback's last click is what closes it.
  WhenModalShown([&](QWidget* dlg) {
    QCOMPARE(dlg->windowTitle(), QStringLiteral("色の設定"));
    TypeInto(Field(dlg, "緑(G):"), QStringLiteral("10"));
    QTest::mouseClick(Button(dlg, "追加"), Qt::LeftButton);
    // Read while the dialog is open, since Cancel takes the added entry away again.
    countInDialog = d.doc.reducer.state().colnum;
    // Entries are numbered from 0, so the old count is the number of the new entry, and the dialog
    // has moved on to it.
    QCOMPARE(FindNamed<IntegerSpin>(dlg, QStringLiteral("色番号"))->value(), colnum);
    QTest::mouseClick(Button(dlg, "キャンセル"), Qt::LeftButton);
  });
  QVERIFY(!RunColorDialog(nullptr, d.doc, d.IndexAt(7, 0), 0));
  QCOMPARE(countInDialog, colnum + 1);
  QCOMPARE(d.doc.reducer.state().colnum, colnum);
  QVERIFY(d.doc.reducer.state().palette == palette);
  QCOMPARE(d.doc.undoValid, 0);
}

// Changes two entries in one session. Adding stores the red edit in the entry being left and in
// the new one; the blue edit made afterwards belongs to the new entry alone.
void ColorDialogTest::okIsOneUndoStep() {
  DocWithView d;
  QVERIFY(d.Open(8, 4, TwoBlocks));
  const Palette256 palette = d.doc.reducer.state().palette;
  const uint32_t before = d.view.ShownAt(0, 0);
  d.doc.settings.AutoApply1 = 0;
  WhenModalShown([&](QWidget* dlg) {
    TypeInto(Field(dlg, "赤(R):"), QStringLiteral("255"));
    QTest::mouseClick(Button(dlg, "追加"), Qt::LeftButton);
    TypeInto(Field(dlg, "青(U):"), QStringLiteral("7"));
    QTest::mouseClick(Button(dlg, "OK"), Qt::LeftButton);
  });
  QVERIFY(RunColorDialog(nullptr, d.doc, d.IndexAt(0, 0), 0));
  // The entry left keeps its blue: 0x2040C0 becomes 0xFF40C0. The added last entry also has the
  // later blue and reads 0xFF4007.
  QCOMPARE(d.view.ShownAt(0, 0), (before & 0x00FFFF) | 0xFF0000u);
  QCOMPARE(
      PalRgb(d.doc.reducer.state().palette[static_cast<size_t>(d.doc.reducer.state().colnum - 1)]),
      (before & 0x00FF00) | 0xFF0007u);
  QCOMPARE(d.doc.IsModified(), 1);
  QCOMPARE(d.doc.undoValid, 1);
  d.doc.Undo();
  QVERIFY(d.doc.reducer.state().palette == palette);
  QCOMPARE(d.view.ShownAt(0, 0), before);
  // No step remains after one Undo, so adding and editing were not recorded separately.
  QCOMPARE(d.doc.undoValid, 0);
}

void ColorDialogTest::entryNumberWrapsAndCarriesTheFieldsToTheEntryLeft() {
  DocWithView d;
  QVERIFY(d.Open(8, 4, TwoBlocks, 4));
  const int colnum = d.doc.reducer.state().colnum;
  // With a single entry, the first and the last would be the same and wrapping could not be seen.
  QVERIFY(colnum >= 2);
  d.doc.settings.AutoApply1 = 0;
  const Palette256 palette = d.doc.reducer.state().palette;
  EditColorSession session(d.doc, colnum - 1, 0);
  CMyColor dlg(session, d.doc.settings);
  dlg.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dlg));
  IntegerSpin* entry = FindNamed<IntegerSpin>(&dlg, QStringLiteral("色番号"));
  QVERIFY(entry);
  QCOMPARE(entry->value(), colnum - 1);
  TypeInto(Field(&dlg, "赤(R):"), QStringLiteral("1"));
  entry->setFocus();
  // Up from the last entry leads to 0, and Down from 0 leads back to the last; with 4 entries that
  // is 3, 0, 3.
  QTest::keyClick(entry, Qt::Key_Up);
  QCOMPARE(session.EditIndex(), 0);
  QCOMPARE(entry->value(), 0);
  // The entry left took the fields' colour; the fields now show entry 0.
  QCOMPARE(PalRed(d.doc.reducer.state().palette[static_cast<size_t>(colnum - 1)]), 1);
  // Compared with the palette copied at the start, which also shows that the edit meant for the
  // last entry did not spill into entry 0.
  QCOMPARE(dlg.FieldsRgb(), PalRgb(palette[0]));
  QTest::keyClick(entry, Qt::Key_Down);
  QCOMPARE(session.EditIndex(), colnum - 1);
  // Uses the live palette, not the copy, because this entry now holds the red value 1 stored on
  // leaving it.
  QCOMPARE(dlg.FieldsRgb(), PalRgb(d.doc.reducer.state().palette[static_cast<size_t>(colnum - 1)]));
  dlg.reject();
  session.Finish(false);
  QVERIFY(d.doc.reducer.state().palette == palette);
}

void ColorDialogTest::typedEntryThatIsNotANumberIsReplaced() {
  DocWithView d;
  QVERIFY(d.Open(8, 4, TwoBlocks, 4));
  const int colnum = d.doc.reducer.state().colnum;
  EditColorSession session(d.doc, 1, 0);
  CMyColor dlg(session, d.doc.settings);
  dlg.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dlg));
  IntegerSpin* entry = FindNamed<IntegerSpin>(&dlg, QStringLiteral("色番号"));
  // The inner line edit shows the text as displayed and its selection, which the spin box's value
  // would not reveal.
  QLineEdit* text = entry->findChild<QLineEdit*>();
  QVERIFY(text);
  entry->setFocus();
  QTest::keyClick(entry, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(entry, QStringLiteral("x"));
  QCOMPARE(text->text(), QStringLiteral("1"));
  // The number put back is selected, so the next key typed overwrites it instead of being
  // appended.
  QCOMPARE(text->selectedText(), QStringLiteral("1"));
  QCOMPARE(session.EditIndex(), 1);
  // A number beyond the entries stops at the last one.
  QTest::keyClick(entry, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(entry, QStringLiteral("99"));
  QCOMPARE(session.EditIndex(), colnum - 1);
  QCOMPARE(text->text(), QString::number(colnum - 1));
  dlg.reject();
  session.Finish(false);
}

void ColorDialogTest::placedInsideTheScreenAndRemembered() {
  DocWithView d;
  QVERIFY(d.Open(8, 4, TwoBlocks));
  d.doc.settings.ColdPos = DialogPos{100000, 100000};
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  DialogPos closedAt{-1, -1};
  {
    // The inner block destroys the dialog and the session before the settings are checked.
    EditColorSession session(d.doc, 0, 0);
    CMyColor dlg(session, d.doc.settings);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QVERIFY(area.contains(dlg.frameGeometry().topLeft()));
    QVERIFY(dlg.pos().x() + dlg.width() <= area.right() + 1);
    QVERIFY(dlg.pos().y() + dlg.height() <= area.bottom() + 1);
    // Moves the window away from where it was placed, so the remembered position can be neither
    // the stored 100000 nor merely the corrected opening place.
    dlg.move(area.left() + 20, area.top() + 30);
    closedAt = DialogPos{dlg.pos().x(), dlg.pos().y()};
    QTest::mouseClick(Button(&dlg, "キャンセル"), Qt::LeftButton);
    session.Finish(false);
  }
  QCOMPARE(d.doc.settings.ColdPos.x, closedAt.x);
  QCOMPARE(d.doc.settings.ColdPos.y, closedAt.y);
}

// QTEST_MAIN supplies main() and runs the private slots as tests. The .moc include after it is
// needed because a Q_OBJECT class is defined in a source file.
QTEST_MAIN(ColorDialogTest)
#include "dialogs_tool_color_test.moc"
