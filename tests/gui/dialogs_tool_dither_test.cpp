// The dithering window "擬似階調": its values reach every mapping, 変換 over
// the whole picture dithers it exactly as the engine does for those values,
// a spread that is not an integer is refused, 閉じる hides the window, and
// the area and position are kept in the settings.
#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QtTest>

#include "app/dither_dialog.h"
#include "dialogs_tool_fixture.h"
#include "views/color_dialog.h"

using namespace pava;
using namespace pava::test;

namespace {

// A smooth ramp that four colours can only approximate.
uint32_t Ramp(int x, int y) {
  const uint32_t v = static_cast<uint32_t>(x * 255 / 47);
  return v << 16 | static_cast<uint32_t>(y * 8) << 8 | (255 - v);
}

QPushButton* Button(QWidget* dlg, const char* text) {
  return FindNamed<QPushButton>(dlg, QString::fromUtf8(text));
}
QRadioButton* Area(QWidget* dlg, const char* text) {
  return FindNamed<QRadioButton>(dlg, QString::fromUtf8(text));
}

void TypeSpread(CDitherDialog& dlg, const QString& text) {
  IntegerSpin* spread = FindNamed<IntegerSpin>(&dlg, QStringLiteral("分散度"));
  QVERIFY(spread);
  spread->setFocus();
  QTest::keyClick(spread, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(spread, text);
}

// The document's values come from the window, as the frame answers them.
void Connect(DocWithView& d, CDitherDialog& dlg) {
  d.ui.readDither = [&dlg] { return dlg.Values(); };
  d.ui.storeSpread = [&dlg](int spread) { dlg.StoreSpread(spread); };
  QObject::connect(&dlg, &CDitherDialog::convertRequested, [&d] { d.doc.DitherNow(); });
}

}  // namespace

class DitherDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void convertOverTheWholePictureDithersIt();
  void spreadThatIsNotAnIntegerIsRefused();
  void spreadBeyondTheRangeIsClampedByTheMapping();
  void closeHidesAndTheSettingsKeepAreaAndPosition();
};

void DitherDialogTest::convertOverTheWholePictureDithersIt() {
  // The same picture dithered by the engine with the values given directly.
  DocWithView expected;
  QVERIFY(expected.Open(48, 16, Ramp, 4));
  expected.ui.dither = DitherValues{0, 60};
  expected.doc.DitherNow();

  DocWithView d;
  QVERIFY(d.Open(48, 16, Ramp, 4));
  const std::vector<uint8_t> plain = d.doc.idxImage;
  d.doc.settings.DitherArea = 0;  // "使用しない"
  CDitherDialog dlg(d.doc.settings);
  Connect(d, dlg);
  dlg.ShowDialog();
  QVERIFY(QTest::qWaitForWindowExposed(&dlg));
  QVERIFY(Area(&dlg, "使用しない")->isChecked());
  QCOMPARE(FindNamed<IntegerSpin>(&dlg, QStringLiteral("分散度"))->value(), 75);
  QTest::mouseClick(Area(&dlg, "画像全体"), Qt::LeftButton);
  TypeSpread(dlg, QStringLiteral("60"));
  QCOMPARE(dlg.Values().area, 0);
  QCOMPARE(dlg.Values().spread, 60);
  QTest::mouseClick(Button(&dlg, "変換"), Qt::LeftButton);
  QVERIFY(d.doc.idxImage != plain);
  QVERIFY(d.doc.idxImage == expected.doc.idxImage);
  QCOMPARE(d.doc.IsModified(), 1);
  QCOMPARE(d.doc.undoValid, 1);
  QCOMPARE(d.doc.settings.DitherArea, 3);
  // The views were repainted from the dithered picture.
  QCOMPARE(d.view.ShownAt(20, 5), PalRgb(d.doc.reducer.state().palette[d.IndexAt(20, 5)]));
}

void DitherDialogTest::spreadThatIsNotAnIntegerIsRefused() {
  DocWithView d;
  QVERIFY(d.Open(48, 16, Ramp, 4));
  d.doc.settings.DitherArea = 3;
  CDitherDialog dlg(d.doc.settings);
  Connect(d, dlg);
  dlg.ShowDialog();
  QVERIFY(QTest::qWaitForWindowExposed(&dlg));
  const std::vector<uint8_t> before = d.doc.idxImage;
  TypeSpread(dlg, QStringLiteral("x5"));
  QString message;
  WhenModalShown([&](QWidget* box) {
    if (auto* mb = qobject_cast<QMessageBox*>(box)) message = mb->text();
    QTest::keyClick(box, Qt::Key_Return);
  });
  QTest::mouseClick(Button(&dlg, "変換"), Qt::LeftButton);
  QTRY_COMPARE(message, QStringLiteral("整数を入力してください。"));
  QVERIFY(d.doc.idxImage == before);  // nothing was converted
  QCOMPARE(dlg.Values().spread, 75);
  IntegerSpin* spread = FindNamed<IntegerSpin>(&dlg, QStringLiteral("分散度"));
  QCOMPARE(spread->findChild<QLineEdit*>()->text(), QStringLiteral("75"));
}

void DitherDialogTest::spreadBeyondTheRangeIsClampedByTheMapping() {
  DocWithView d;
  QVERIFY(d.Open(48, 16, Ramp, 4));
  d.doc.settings.DitherArea = 3;
  CDitherDialog dlg(d.doc.settings);
  Connect(d, dlg);
  dlg.ShowDialog();
  QVERIFY(QTest::qWaitForWindowExposed(&dlg));
  // A typed number beyond 0 .. 100 is taken as far as the field's range
  // goes when the field is left.
  TypeSpread(dlg, QStringLiteral("150"));
  QTest::mouseClick(Button(&dlg, "変換"), Qt::LeftButton);
  QCOMPARE(dlg.Values().spread, 100);
  IntegerSpin* field = FindNamed<IntegerSpin>(&dlg, QStringLiteral("分散度"));
  QCOMPARE(field->findChild<QLineEdit*>()->text(), QStringLiteral("100"));
  // A spread beyond the range that reaches a mapping is clamped there and
  // the clamped value is written back into the field.
  TypeSpread(dlg, QStringLiteral("20"));
  d.ui.readDither = [] { return DitherValues{0, 150}; };
  QTest::mouseClick(Button(&dlg, "変換"), Qt::LeftButton);
  QCOMPARE(d.ui.storedSpread, 100);
  QCOMPARE(dlg.Values().spread, 100);
  QCOMPARE(field->value(), 100);
  QCOMPARE(field->findChild<QLineEdit*>()->text(), QStringLiteral("100"));
}

void DitherDialogTest::closeHidesAndTheSettingsKeepAreaAndPosition() {
  DocWithView d;
  QVERIFY(d.Open(48, 16, Ramp, 4));
  d.doc.settings.DitherArea = 2;  // inside the selection
  d.doc.settings.DithPos = DialogPos{-5000, 100000};
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  DialogPos lastPos;
  {
    CDitherDialog dlg(d.doc.settings);
    QVERIFY(!dlg.isVisible());  // created hidden
    int closed = 0;
    QObject::connect(&dlg, &CDitherDialog::closedByUser, [&] { ++closed; });
    dlg.ShowDialog();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QVERIFY(Area(&dlg, "選択範囲の内側")->isChecked());
    QVERIFY(area.contains(dlg.frameGeometry().topLeft()));
    QVERIFY(dlg.pos().y() + dlg.height() <= area.bottom() + 1);
    QTest::mouseClick(Area(&dlg, "選択範囲の外側"), Qt::LeftButton);
    QTest::mouseClick(Button(&dlg, "閉じる"), Qt::LeftButton);
    QVERIFY(!dlg.isVisible());
    QCOMPARE(closed, 1);
    QCOMPARE(dlg.Values().area, 2);
    // Shown again: the values are where they were left.
    dlg.ShowDialog();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QVERIFY(Area(&dlg, "選択範囲の外側")->isChecked());
    QTest::keyClick(&dlg, Qt::Key_Escape);
    QVERIFY(!dlg.isVisible());
    QCOMPARE(closed, 2);
    lastPos = DialogPosOf(&dlg);
  }
  QCOMPARE(d.doc.settings.DitherArea, 1);
  QCOMPARE(d.doc.settings.DithPos.x, lastPos.x);
  QCOMPARE(d.doc.settings.DithPos.y, lastPos.y);
}

QTEST_MAIN(DitherDialogTest)
#include "dialogs_tool_dither_test.moc"
