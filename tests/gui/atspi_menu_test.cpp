// Menu items driven through their accessible interfaces, as a screen reader
// or GUI robot drives them over AT-SPI: an item whose command runs a modal
// dialog answers at once (the bridge sends its reply only when the action
// returns) and the dialog then opens from the event loop.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QDialog>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "app/main_frame.h"
#include "app/pava_app.h"

using namespace pava;

namespace {

// The accessible menu item under iface whose name, up to a tab, is text.
QAccessibleInterface* FindMenuItem(QAccessibleInterface* iface, const QString& text,
                                   int depth = 0) {
  if (!iface || depth > 8) return nullptr;
  if (iface->role() == QAccessible::MenuItem &&
      iface->text(QAccessible::Name).section(QLatin1Char('\t'), 0, 0) == text)
    return iface;
  for (int i = 0; i < iface->childCount(); ++i)
    if (QAccessibleInterface* found = FindMenuItem(iface->child(i), text, depth + 1)) return found;
  return nullptr;
}

}  // namespace

class AtspiMenuTest : public QObject {
  Q_OBJECT

 private slots:
  void modalDialogItemAnswersBeforeItsDialogRuns_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("caption");
    QTest::newRow("reduction") << QStringLiteral("減色の設定...") << QStringLiteral("減色の設定");
    QTest::newRow("saving") << QStringLiteral("保存の設定...") << QStringLiteral("保存の設定");
    QTest::newRow("display") << QStringLiteral("表示の設定...") << QStringLiteral("表示の設定");
  }

  void modalDialogItemAnswersBeforeItsDialogRuns() {
    QFETCH(QString, item);
    QFETCH(QString, caption);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    CPavaApp app(dir.filePath("Pavatinto.conf").toStdString());
    app.Start();
    CMainFrame frame(app);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    frame.UpdateCommandStates();

    QAccessibleInterface* entry =
        FindMenuItem(QAccessible::queryAccessibleInterface(frame.menuBar()), item);
    QVERIFY2(entry, qPrintable(item));
    QVERIFY(entry->actionInterface());

    // The dialog, when it runs, is seen and cancelled; whether the action had
    // returned by then is noted.
    bool returned = false, returnedFirst = false;
    QString seen;
    QTimer watch;
    watch.setInterval(20);
    connect(&watch, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      watch.stop();
      seen = dialog->windowTitle();
      returnedFirst = returned;
      dialog->reject();
    });
    watch.start();
    entry->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    returned = true;
    QTRY_VERIFY(!seen.isEmpty());
    QCOMPARE(seen, caption);
    QVERIFY2(returnedFirst, "the item's action returned only after its dialog was closed");
  }
};

QTEST_MAIN(AtspiMenuTest)
#include "atspi_menu_test.moc"
