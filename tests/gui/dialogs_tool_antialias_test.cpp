// The anti-alias window "ギザギザ補正": OK stays disabled until a level is
// chosen, a level shows its preview in the view, the check box alone does
// not recompute, Cancel gives back the palette, colour count and usage byte
// for byte, OK keeps the preview as one undo step, and the position is kept.
#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QtTest>

#include "app/antialias_dialog.h"
#include "dialogs_tool_fixture.h"
#include "views/color_dialog.h"

using namespace pava;
using namespace pava::test;

namespace {

// A dark staircase on white: every step is an outline the filter blends.
uint32_t Staircase(int x, int y) {
  // The dark part widens by one pixel every two rows: x below 4 at y 0, x below 11 at y 15. A 16 x
  // 16 picture therefore has seven steps along its edge.
  return x < 4 + y / 2 ? 0x202020 : 0xFFFFFF;
}

QPushButton* Button(QWidget* dlg, const char* text) {
  return FindNamed<QPushButton>(dlg, QString::fromUtf8(text));
}
QRadioButton* Level(QWidget* dlg, int level) {
  return FindNamed<QRadioButton>(dlg, QString::number(level));
}

// Holds copies, not references, because the preview changes the document's live state. It has to
// be built before BeginAntiAliasPreview() to hold the values that Cancel and Undo must bring back.
struct Backup {
  Palette256 palette;
  std::array<int, 256> useCount;
  int colnum;
  std::vector<uint8_t> pixels;
  explicit Backup(const CPavaDoc& doc)
      : palette(doc.reducer.state().palette),
        useCount(doc.reducer.state().useCount),
        colnum(doc.reducer.state().colnum),
        pixels(doc.idxImage) {}
};

}  // namespace

// Each test builds its own document and window, so no level, flag or position passes from one test
// to the next.
class AntiAliasDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void cancelRestoresPaletteCountAndUsageExactly();
  void okKeepsThePreviewAsOneUndoStep();
  void checkBoxAloneDoesNotRecompute();
  void closeBoxCancelsAndThePositionIsKept();
};

void AntiAliasDialogTest::cancelRestoresPaletteCountAndUsageExactly() {
  DocWithView d;
  QVERIFY(d.Open(16, 16, Staircase));
  const Backup start(d.doc);
  QVERIFY(d.doc.BeginAntiAliasPreview());
  // The QPointer turns null when the window is destroyed, so the test can watch for the deletion
  // without touching a freed object.
  QPointer<CAntiAliasDialog> dlg = new CAntiAliasDialog(d.doc);
  bool kept = true;
  int ended = 0;
  QObject::connect(dlg, &CAntiAliasDialog::ended, [&](bool k) {
    kept = k;
    ++ended;
  });
  dlg->show();
  QVERIFY(QTest::qWaitForWindowExposed(dlg));
  QCOMPARE(dlg->windowTitle(), QStringLiteral("ギザギザ補正"));
  QVERIFY(!Button(dlg, "OK")->isEnabled());
  // Three levels in a row, so that anything an earlier preview left behind would show up in the
  // comparisons after Cancel.
  for (int level : {3, 1, 2}) QTest::mouseClick(Level(dlg, level), Qt::LeftButton);
  QVERIFY(Button(dlg, "OK")->isEnabled());
  // The count is read from the document's own reducer: the preview adds to the live palette, not
  // just to a separate image.
  QVERIFY(d.doc.reducer.state().colnum > start.colnum);  // blend colours were added
  QTest::mouseClick(Button(dlg, "キャンセル"), Qt::LeftButton);
  // Checked without waiting, so the signal must arrive during the click, and exactly once.
  QCOMPARE(ended, 1);
  QVERIFY(!kept);
  QTRY_VERIFY(dlg.isNull());  // the window deletes itself
  QCOMPARE(d.doc.reducer.state().colnum, start.colnum);
  QVERIFY(d.doc.reducer.state().palette == start.palette);
  QVERIFY(d.doc.reducer.state().useCount == start.useCount);
  QVERIFY(d.doc.idxImage == start.pixels);
  QCOMPARE(d.doc.busyMode, 0);
  QCOMPARE(d.doc.undoValid, 0);
  // The view's colour table changes only on notifications, so this also shows that the view was
  // told of the restored palette. Point (5, 3) is the first white pixel beside the edge, as 4 + 3
  // / 2 = 5.
  QCOMPARE(d.view.ShownAt(5, 3), PalRgb(start.palette[d.IndexAt(5, 3)]));
}

void AntiAliasDialogTest::okKeepsThePreviewAsOneUndoStep() {
  DocWithView d;
  QVERIFY(d.Open(16, 16, Staircase));
  const Backup start(d.doc);
  QVERIFY(d.doc.BeginAntiAliasPreview());
  auto* dlg = new CAntiAliasDialog(d.doc);
  dlg->show();
  QVERIFY(QTest::qWaitForWindowExposed(dlg));
  QTest::mouseClick(Level(dlg, 3), Qt::LeftButton);
  // Copied while the preview is open, to compare with the picture that OK leaves.
  const std::vector<uint8_t> preview(d.doc.previewImage.begin(), d.doc.previewImage.end());
  QVERIFY(preview != start.pixels);
  // The view shows the preview while the window is open.
  bool blended = false;
  // The source has just two colours, so any third one on screen must be a blend.
  for (int y = 0; y < 16 && !blended; ++y)
    for (int x = 0; x < 16; ++x) {
      const uint32_t c = d.view.ShownAt(x, y);
      if (c != 0x202020 && c != 0xFFFFFF) blended = true;
    }
  QVERIFY(blended);
  QTest::mouseClick(Button(dlg, "OK"), Qt::LeftButton);
  QVERIFY(d.doc.idxImage == preview);
  QCOMPARE(d.doc.busyMode, 0);
  QCOMPARE(d.doc.IsModified(), 1);
  QCOMPARE(d.doc.undoValid, 1);
  // A single Undo must bring back pixels, palette and colour count together.
  d.doc.Undo();
  QVERIFY(d.doc.idxImage == start.pixels);
  QVERIFY(d.doc.reducer.state().palette == start.palette);
  QCOMPARE(d.doc.reducer.state().colnum, start.colnum);
}

void AntiAliasDialogTest::checkBoxAloneDoesNotRecompute() {
  DocWithView d;
  QVERIFY(d.Open(16, 16, Staircase));
  d.doc.aaFlatOnly = 0;
  QVERIFY(d.doc.BeginAntiAliasPreview());
  auto* dlg = new CAntiAliasDialog(d.doc);
  dlg->show();
  QVERIFY(QTest::qWaitForWindowExposed(dlg));
  QCheckBox* flat = FindNamed<QCheckBox>(dlg, QStringLiteral("ベタ塗りのみ処理"));
  QVERIFY(flat && !flat->isChecked());
  QTest::mouseClick(Level(dlg, 0), Qt::LeftButton);
  QCOMPARE(d.doc.aaLevel, 0);
  QVERIFY(d.doc.previewImage == d.doc.idxImage);  // level 0 leaves the picture as it is
  // Taken after level 0 has been applied, so that only the check box's click could raise the
  // count.
  const int invalidated = d.ui.invalidated;
  QTest::mouseClick(flat, Qt::LeftButton);
  QVERIFY(flat->isChecked());
  QCOMPARE(d.ui.invalidated, invalidated);
  // The tick stays in the window until a level is chosen; level 2 below then carries it into the
  // document.
  QCOMPARE(d.doc.aaFlatOnly, 0);
  QTest::mouseClick(Level(dlg, 2), Qt::LeftButton);
  QCOMPARE(d.doc.aaLevel, 2);
  QCOMPARE(d.doc.aaFlatOnly, 1);
  QTest::mouseClick(Button(dlg, "キャンセル"), Qt::LeftButton);
}

void AntiAliasDialogTest::closeBoxCancelsAndThePositionIsKept() {
  DocWithView d;
  QVERIFY(d.Open(16, 16, Staircase));
  const Backup start(d.doc);
  // Far off to the right and above the top, so the window has to be moved on both axes to be seen.
  d.doc.settings.AdlgPos = DialogPos{100000, -100000};
  QVERIFY(d.doc.BeginAntiAliasPreview());
  QPointer<CAntiAliasDialog> dlg = new CAntiAliasDialog(d.doc);
  dlg->show();
  QVERIFY(QTest::qWaitForWindowExposed(dlg));
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QVERIFY(area.contains(dlg->frameGeometry().topLeft()));
  // QRect::right() is the last column inside: an area 1920 wide from 0 gives 1919, and a window
  // may end at 1920.
  QVERIFY(dlg->pos().x() + dlg->width() <= area.right() + 1);
  QTest::mouseClick(Level(dlg, 3), Qt::LeftButton);
  // Read before close(), because the window deletes itself afterwards.
  const DialogPos at = DialogPosOf(dlg);
  dlg->close();
  QTRY_VERIFY(dlg.isNull());
  QCOMPARE(d.doc.busyMode, 0);
  QVERIFY(d.doc.reducer.state().palette == start.palette);
  QCOMPARE(d.doc.settings.AdlgPos.x, at.x);
  QCOMPARE(d.doc.settings.AdlgPos.y, at.y);
}

QTEST_MAIN(AntiAliasDialogTest)
#include "dialogs_tool_antialias_test.moc"
