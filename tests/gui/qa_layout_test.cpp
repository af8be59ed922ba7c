// The main frame's panes as a user moves them about: flipping or dragging the
// bar between the image views and the palette leaves both image views in
// sight with their shares of the room.
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>
#include <memory>

#include "app/colnum_bar.h"
#include "app/main_frame.h"
#include "app/pava_app.h"
#include "app/split_window.h"
#include "frame_fixture.h"

using namespace pava;

class QaLayoutTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  test::FrameUnderTest ft_;
  std::unique_ptr<CPavaApp>& app_ = ft_.app;
  std::unique_ptr<CMainFrame>& frame_ = ft_.frame;

  // Both image views shown, inside the inner split, each with at least
  // `least` pixels along the inner split's axis.
  void CheckBothViewsShown(int least, const char* when) {
    CMySplitWnd* inner = frame_->InnerSplit();
    QWidget* panes[2] = {inner->FirstPane(), inner->SecondPane()};
    const bool side = inner->Orientation() == kSplitSideBySide;
    for (QWidget* p : panes) {
      const QString what = QString("%1: %2 at %3,%4 %5x%6 in %7x%8")
                               .arg(when, p->metaObject()->className())
                               .arg(p->x())
                               .arg(p->y())
                               .arg(p->width())
                               .arg(p->height())
                               .arg(inner->width())
                               .arg(inner->height());
      QVERIFY2(p->isVisible(), qPrintable(what));
      QVERIFY2((side ? p->width() : p->height()) >= least, qPrintable(what));
      QVERIFY2(inner->rect().contains(p->geometry()), qPrintable(what));
    }
  }

 private slots:
  void initTestCase() { QVERIFY(dir_.isValid()); }

  void init() {
    QVERIFY(ft_.Start(dir_, QSize(900, 640), QSize(160, 120)));
    QTest::qWait(20);
  }

  void cleanup() { ft_.Stop(); }

  // A double-click on the palette's bar puts the palette beside the image
  // views; the views, now in a narrower split, share it as they did before.
  void flippingThePaletteBesideKeepsBothViews_data() {
    QTest::addColumn<double>("at");  // where along the bar, as a share of its length
    QTest::newRow("middle") << 0.5;
    QTest::newRow("left third") << 0.33;
    QTest::newRow("right") << 0.8;
  }
  void flippingThePaletteBesideKeepsBothViews() {
    QFETCH(double, at);
    CMySplitWnd* outer = frame_->OuterSplit();
    CMySplitWnd* inner = frame_->InnerSplit();
    QCOMPARE(outer->Orientation(), kSplitStacked);
    QCOMPARE(inner->Orientation(), kSplitSideBySide);
    const double share = double(inner->Position()) / inner->PaneSpace();
    const int x = int(outer->width() * at), y = 2 + outer->Position() + 3;
    QTest::mouseDClick(outer, Qt::LeftButton, {}, QPoint(x, y));
    QCOMPARE(outer->Orientation(), kSplitSideBySide);
    QCOMPARE(outer->Position(), x - 4);
    QCOMPARE(inner->width(), x - 4);
    CheckBothViewsShown(20, "palette beside");
    QVERIFY(qAbs(double(inner->Position()) / inner->PaneSpace() - share) < 0.02);
    // And back: the palette below again, the views share the full width.
    const int barX = 2 + outer->Position() + 3;
    QTest::mouseDClick(outer, Qt::LeftButton, {}, QPoint(barX, outer->height() / 2));
    QCOMPARE(outer->Orientation(), kSplitStacked);
    CheckBothViewsShown(100, "palette below again");
    QVERIFY(qAbs(double(inner->Position()) / inner->PaneSpace() - share) < 0.02);
  }

  // The palette beside the views: dragging its bar to the left narrows both
  // views; dropping it on the left edge hides them, and dragging it back out
  // gives both their shares again.
  void draggingThePaletteBarKeepsTheViewsShares() {
    CMySplitWnd* outer = frame_->OuterSplit();
    CMySplitWnd* inner = frame_->InnerSplit();
    QTest::mouseDClick(outer, Qt::LeftButton, {}, QPoint(700, 2 + outer->Position() + 3));
    QCOMPARE(outer->Orientation(), kSplitSideBySide);
    const double share = double(inner->Position()) / inner->PaneSpace();
    auto drag = [&](int to) {
      const int barX = 2 + outer->Position() + 3, y = outer->height() / 2;
      QTest::mousePress(outer, Qt::LeftButton, {}, QPoint(barX, y));
      QVERIFY(outer->Tracking());
      QTest::mouseRelease(outer, Qt::LeftButton, {}, QPoint(to, y));
    };
    drag(300);
    QVERIFY(qAbs(outer->Position() - 300) <= 6);  // near the drop
    CheckBothViewsShown(20, "dragged to 300");
    QVERIFY(qAbs(double(inner->Position()) / inner->PaneSpace() - share) < 0.02);
    drag(20);
    QCOMPARE(outer->Position(), 0);
    QVERIFY(!inner->isVisible());
    drag(600);
    QVERIFY(inner->isVisible());
    CheckBothViewsShown(100, "dragged back out");
    QVERIFY(qAbs(double(inner->Position()) / inner->PaneSpace() - share) < 0.02);
  }

  // At the window's first size every toolbar button and control is in
  // sight: none is pushed into the toolbar's overflow menu.
  void toolbarsFitTheFirstWindowSize() {
    frame_.reset();
    app_ = std::make_unique<CPavaApp>(dir_.filePath("first.conf").toStdString());
    app_->Start();
    frame_ = std::make_unique<CMainFrame>(*app_);
    frame_->ShowAtStart();
    QVERIFY(QTest::qWaitForWindowExposed(frame_.get()));
    QCOMPARE(frame_->width(), 640);
    QToolBar* bars[] = {frame_->MainToolBar(), frame_->ColnumBar()};
    for (QToolBar* bar : bars) {
      for (QAction* a : bar->actions()) {
        if (a->isSeparator()) continue;
        QWidget* w = bar->widgetForAction(a);
        QVERIFY(w);
        QVERIFY2(w->isVisible() && bar->rect().contains(w->geometry()),
                 qPrintable(bar->windowTitle() + ": " + a->objectName() + " " +
                            w->accessibleName() + " out of sight"));
      }
    }
  }
};

QTEST_MAIN(QaLayoutTest)
#include "qa_layout_test.moc"
