// The program's accelerators while the colour-count box has the keyboard
// focus: the box keeps the keys of text editing (select all, copy, paste,
// undo), and every other accelerator reaches its command, as it does from
// anywhere else in the window.
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "app/colnum_bar.h"
#include "app/command_actions.h"
#include "app/main_frame.h"
#include "app/pava_app.h"
#include "doc/commands.h"
#include "frame_fixture.h"

using namespace pava;

class QaKeysTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  test::FrameUnderTest ft_;
  std::unique_ptr<CPavaApp>& app_ = ft_.app;
  std::unique_ptr<CMainFrame>& frame_ = ft_.frame;

  QLineEdit* Box() { return frame_->ColnumBar()->Box()->lineEdit(); }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    QVERIFY(ft_.Start(dir_, QSize(900, 640), QSize(90, 60)));
  }

  void cleanupTestCase() { ft_.Stop(); }

  void acceleratorsReachTheirCommandsFromTheBox_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("key");
    QTest::newRow("Ctrl+E re-converts") << ID_RECONVERT << int(Qt::Key_E);
    QTest::newRow("Ctrl+B splits at the centre") << ID_VIEW_SPLIT_CENTRE << int(Qt::Key_B);
    QTest::newRow("Ctrl+G removes noise") << ID_NOISE_REMOVAL << int(Qt::Key_G);
    QTest::newRow("Ctrl+W corrects bumps") << ID_BUMP_CORRECTION << int(Qt::Key_W);
    QTest::newRow("Ctrl+Home shows it whole") << ID_ZOOM_FIT << int(Qt::Key_Home);
    QTest::newRow("Ctrl+PgUp zooms out") << ID_ZOOM_OUT << int(Qt::Key_PageUp);
  }
  void acceleratorsReachTheirCommandsFromTheBox() {
    QFETCH(int, command);
    QFETCH(int, key);
    QAction* action = frame_->Actions().Action(command);
    QVERIFY(action);
    QVERIFY(action->isEnabled());
    Box()->setFocus();
    QVERIFY(Box()->hasFocus());
    QSignalSpy ran(action, &QAction::triggered);
    QTest::keyClick(Box(), Qt::Key(key), Qt::ControlModifier);
    QTRY_COMPARE(ran.count(), 1);
    QTRY_VERIFY(!frame_->LongWorkRunning());
  }

  // Ctrl+A in the box selects its text, not the picture.
  void editingKeysStayInTheBox() {
    QAction* selectAll = frame_->Actions().Action(ID_EDIT_SELECT_ALL);
    QVERIFY(selectAll);
    Box()->setFocus();
    Box()->setText(QStringLiteral("123"));
    Box()->setCursorPosition(0);
    QSignalSpy ran(selectAll, &QAction::triggered);
    QTest::keyClick(Box(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(Box()->selectedText(), QStringLiteral("123"));
    QCOMPARE(ran.count(), 0);
  }
};

QTEST_MAIN(QaKeysTest)
#include "qa_keys_test.moc"
