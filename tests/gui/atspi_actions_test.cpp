// The tool windows driven as a screen reader or a GUI robot drives them:
// through the actions of their accessible interfaces (what the AT-SPI bridge
// calls), not through mouse clicks. A radio button's toggle action checks it
// without a click, so a window that only listens for clicks misses it.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "app/antialias_dialog.h"
#include "dialogs_tool_fixture.h"

using namespace pava;
using namespace pava::test;

namespace {

uint32_t Staircase(int x, int y) {
  return x < 4 + y / 2 ? 0x202020 : 0xFFFFFF;
}

// Runs the named action of w's accessible interface; false when w offers none
// such.
bool DoAccessibleAction(QWidget* w, const QString& action) {
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
  if (!iface || !iface->actionInterface()) return false;
  if (!iface->actionInterface()->actionNames().contains(action)) return false;
  iface->actionInterface()->doAction(action);
  return true;
}

bool AccessibleEnabled(QWidget* w) {
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
  return iface && !iface->state().disabled;
}

}  // namespace

class AtspiActionsTest : public QObject {
  Q_OBJECT

 private slots:
  void antiAliasLevelChosenByToggleActionPreviewsAndEnablesOk();
};

void AtspiActionsTest::antiAliasLevelChosenByToggleActionPreviewsAndEnablesOk() {
  DocWithView d;
  QVERIFY(d.Open(16, 16, Staircase));
  const int startColnum = d.doc.reducer.state().colnum;
  const std::vector<uint8_t> startPixels = d.doc.idxImage;
  QVERIFY(d.doc.BeginAntiAliasPreview());
  QPointer<CAntiAliasDialog> dlg = new CAntiAliasDialog(d.doc);
  dlg->show();
  QVERIFY(QTest::qWaitForWindowExposed(dlg));
  auto* ok = FindNamed<QPushButton>(dlg, QStringLiteral("OK"));
  auto* cancel = FindNamed<QPushButton>(dlg, QStringLiteral("キャンセル"));
  QVERIFY(ok && cancel);
  QVERIFY(!AccessibleEnabled(ok));

  for (int level : {3, 1}) {
    auto* radio = FindNamed<QRadioButton>(dlg, QString::number(level));
    QVERIFY(radio);
    QVERIFY(DoAccessibleAction(radio, QAccessibleActionInterface::toggleAction()));
    QVERIFY(radio->isChecked());
    QVERIFY2(AccessibleEnabled(ok), "OK stays disabled after a level's toggle action");
    QVERIFY(d.doc.reducer.state().colnum > startColnum);  // the blend colours of the preview
    QVERIFY(d.doc.previewImage != startPixels);
  }
  const std::vector<uint8_t> levelOne(d.doc.previewImage.begin(), d.doc.previewImage.end());

  // Cancel by its press action gives the picture back.
  QVERIFY(DoAccessibleAction(cancel, QAccessibleActionInterface::pressAction()));
  QTRY_VERIFY(dlg.isNull());
  QCOMPARE(d.doc.reducer.state().colnum, startColnum);
  QVERIFY(d.doc.idxImage == startPixels);
  QVERIFY(levelOne != startPixels);
}

QTEST_MAIN(AtspiActionsTest)
#include "atspi_actions_test.moc"
