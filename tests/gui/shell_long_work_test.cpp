// Long work on a 12-megapixel picture: the window keeps running while the
// document converts on its worker thread, input other than Esc is ignored,
// Esc cancels a re-conversion and gives back what was there before, and a
// colour-count slider drag shows every step but converts once, at release.
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMimeData>
#include <QSignalSpy>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "app/colnum_bar.h"
#include "app/command_actions.h"
#include "app/main_frame.h"
#include "app/pava_app.h"
#include "app/qt_doc_ui.h"
#include "app/split_window.h"
#include "doc/colnum_request.h"

using namespace pava;

namespace {

// The tests tell the kinds of work apart by comparing status texts with these strings exactly:
// Ctrl+E must show the one with the Esc hint, a colour-count change the plain one. A change of
// wording in the document has to be repeated here.
const QString kConverting = QStringLiteral("変換中です...");
const QString kConvertingEsc = QStringLiteral("変換中です...（Escキーで中止）");

// A photograph-like 4000 x 3000 picture: smooth gradients, a few shapes and
// fine noise, so that palette generation and mapping have real work to do.
QImage BigPicture() {
  const int w = 4000, h = 3000;
  QImage img(w, h, QImage::Format_RGB888);
  // A fixed seed gives the same noise, and so the same picture, on every run.
  uint32_t seed = 99;
  for (int y = 0; y < h; ++y) {
    uchar* row = img.scanLine(y);
    for (int x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      // The top four bits of the generator's state, so the noise is 0 to 15.
      const int n = static_cast<int>(seed >> 28);
      int r = x * 255 / w, g = y * 255 / h, b = (x / 7 + y / 5) & 255;
      const int dx = x - 2600, dy = y - 1200;
      // Inside the disc dy runs from -599 to 599, so red runs from 259 at the top to 201 at the
      // bottom.
      if (dx * dx + dy * dy < 600 * 600) r = 230 - dy / 20, g = 200, b = 40;
      // Red can reach 259 + 15 = 274, which the cast would wrap to 18, hence the limit of 255.
      // Blue gets no noise and is already within a byte.
      row[3 * x] = static_cast<uchar>(std::min(255, r + n));
      row[3 * x + 1] = static_cast<uchar>(std::min(255, g + n));
      row[3 * x + 2] = static_cast<uchar>(b);
    }
  }
  return img;
}

// The longest pause of a 16 ms timer while `during` runs and shortly after.
class Probe {
 public:
  Probe() {
    timer_.setInterval(16);
    // A blocked event loop delivers the timeout late, so a stall shows as a long gap between
    // ticks: ticks at 16, 32 and 150 ms leave longest_ at 118.
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const qint64 now = clock_.elapsed();
      longest_ = std::max(longest_, now - last_);
      last_ = now;
    });
  }
  void Start() {
    clock_.start();
    last_ = 0;
    longest_ = 0;
    timer_.start();
  }
  qint64 Stop() {
    timer_.stop();
    // The gap still open at this moment counts too; otherwise a stall with no tick after it would
    // go unnoticed.
    return std::max(longest_, clock_.elapsed() - last_);
  }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0, longest_ = 0;
};

// Argument 0 of statusChanged is the pane and argument 1 the text; the pane is not looked at here.
int Count(const QSignalSpy& spy, const QString& text) {
  int n = 0;
  for (const QList<QVariant>& s : spy) n += s.at(1).toString() == text;
  return n;
}

}  // namespace

// All tests share one frame and one loaded picture, and Qt Test runs them in the order of
// declaration. What a test changes in the document is there for the next one, so the first test
// puts its palette edit back, while the colour-count test leaves 7 colours behind.
class ShellLongWorkTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QString big_;
  std::unique_ptr<CPavaApp> app_;
  std::unique_ptr<CMainFrame> frame_;

  CPavaDoc& Doc() { return frame_->Doc(); }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    big_ = dir_.filePath("big.bmp");
    QVERIFY(BigPicture().save(big_, "BMP"));
    app_ = std::make_unique<CPavaApp>(dir_.filePath("Pavatinto.conf").toStdString());
    app_->Start();
    frame_ = std::make_unique<CMainFrame>(*app_);
    frame_->resize(1000, 700);
    frame_->show();
    QVERIFY(QTest::qWaitForWindowExposed(frame_.get()));
    Probe probe;
    probe.Start();
    frame_->OpenFromCommandLine(big_);
    // The macro runs the event loop while it waits, which lets the probe's timer tick during the
    // opening.
    QTRY_VERIFY_WITH_TIMEOUT(Doc().HasPicture(), 60000);
    QTRY_VERIFY(!frame_->LongWorkRunning());
    QVERIFY2(probe.Stop() < 100, "the window stalled while the picture was opened");
    QCOMPARE(Doc().imgWidth, 4000);
    frame_->UpdateCommandStates();
  }

  void cleanupTestCase() {
    // The frame was built on a reference to the application object, so it has to go first.
    frame_.reset();
    app_.reset();
  }

  void escCancelsTheReconversionAndIgnoresOtherInput() {
    const std::vector<uint8_t> before = Doc().idxImage;
    const Palette256 palette = Doc().reducer.state().palette;
    // An edited colour: a re-conversion now maps differently.
    auto edit = [&] {
      // Sets the colour to pure green and keeps the entry's top byte.
      Doc().reducer.editState().palette[0] =
          PalEntry(0x0000FF00u | (Doc().reducer.editState().palette[0] & 0xFF000000u));
      Doc().palEdited = 1;
    };
    edit();
    const Palette256 edited = Doc().reducer.state().palette;

    // Without Esc: the re-conversion completes and may be undone.
    QTest::keyClick(frame_.get(), Qt::Key_E, Qt::ControlModifier);
    // Checked straight after the key click, so the shortcut must not return before the conversion
    // has ended.
    QCOMPARE(Doc().undoValid, 1);
    QVERIFY(Doc().idxImage != before);
    QTest::keyClick(frame_.get(), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(Doc().idxImage == before);
    Doc().reducer.editState().palette = palette;

    // With Esc pressed while "（Escキーで中止）" shows; a click on a
    // toolbar button and Ctrl+B at the same time are ignored.
    edit();
    const int innerBefore = frame_->InnerSplit()->Position();
    frame_->InnerSplit()->SetPosition(innerBefore / 2);
    frame_->InnerSplit()->LayoutPanes();
    // Read back after the layout, which may have adjusted the requested half; the end of the test
    // compares against this value.
    const int innerPos = frame_->InnerSplit()->Position();
    bool pressed = false;
    QMetaObject::Connection c =
        connect(&frame_->Ui(), &QtDocUi::statusChanged, this, [&](int, const QString& text) {
          if (text != kConvertingEsc || pressed) return;
          // Set before any input is sent, so that the same text arriving again cannot start a
          // second round. A failing check in this lambda leaves only the lambda, which is why the
          // test body verifies the flag again.
          pressed = true;
          QVERIFY(frame_->LongWorkRunning());
          QVERIFY(QApplication::overrideCursor());
          QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
          QTest::keyClick(frame_.get(), Qt::Key_B, Qt::ControlModifier);
          QAction* lock = frame_->Actions().Action(ID_SLIDER_LOCK);
          QTest::mouseClick(frame_->ColnumBar()->widgetForAction(lock), Qt::LeftButton);
          // Esc comes last so that the other two inputs arrive while the work is still going on.
          QTest::keyClick(frame_.get(), Qt::Key_Escape);
        });
    QElapsedTimer clock;
    clock.start();
    QTest::keyClick(frame_.get(), Qt::Key_E, Qt::ControlModifier);
    disconnect(c);
    QVERIFY(pressed);
    QVERIFY(!frame_->LongWorkRunning());
    QVERIFY(!QApplication::overrideCursor());
    // The snapshot was put back: the picture as before, the edited palette,
    // and no undo left.
    QVERIFY(Doc().idxImage == before);
    QVERIFY(Doc().reducer.state().palette == edited);
    QCOMPARE(Doc().undoValid, 0);
    QCOMPARE(Doc().sliderLock, 0);
    QCOMPARE(frame_->InnerSplit()->Position(), innerPos);
    QCOMPARE(frame_->PaneText(kStatusPaneMain), QString());
    Doc().reducer.editState().palette = palette;
    Doc().palEdited = 0;
  }

  void workAskedForDuringWorkRunsAfterIt() {
    // A timer of some window fires while the re-conversion works and asks
    // for a colour-count change: it waits for the worker, then runs.
    QSignalSpy status(&frame_->Ui(), &QtDocUi::statusChanged);
    bool asked = false, changed = false;
    QMetaObject::Connection c =
        connect(&frame_->Ui(), &QtDocUi::statusChanged, this, [&](int, const QString& text) {
          if (text != kConvertingEsc || asked) return;
          asked = true;
          // Leaves the signal handler first: the lambda runs from the event loop that keeps
          // turning during the work.
          QTimer::singleShot(0, this, [&] {
            QVERIFY(frame_->LongWorkRunning());
            Doc().changeColnum(7);
            QVERIFY(!frame_->LongWorkRunning());
            changed = true;
          });
        });
    QTest::keyClick(frame_.get(), Qt::Key_E, Qt::ControlModifier);
    disconnect(c);
    // The delayed lambda writes to this function's locals, so the test waits for it before going
    // on.
    QTRY_VERIFY(changed);
    QCOMPARE(Doc().reducer.state().colnum, 7);
    // In order: the re-conversion's text, its end, then the change's.
    QStringList texts;
    for (const QList<QVariant>& s : status)
      if (s.at(0).toInt() == kStatusPaneMain) texts << s.at(1).toString();
    const qsizetype esc = texts.indexOf(kConvertingEsc);
    const qsizetype change = texts.indexOf(kConverting, esc);
    QVERIFY(esc >= 0);
    QVERIFY(change > esc);
    // With the texts {Esc text, "", plain text}, esc is 0 and change is 2, and the slice of two
    // holds the empty text that marks the first work's end.
    QVERIFY(texts.mid(esc, change - esc).contains(QString()));
  }

  void copyOfTheBigPictureKeepsTheWindowRunning() {
    // Emptied first, so that the formats found below can only come from this copy.
    QGuiApplication::clipboard()->clear();
    Probe probe;
    probe.Start();
    QTest::keyClick(frame_.get(), Qt::Key_C, Qt::ControlModifier);
    QTest::qWait(50);
    const qint64 stall = probe.Stop();
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    QVERIFY(mime && mime->hasFormat("image/png") && mime->hasFormat("image/bmp"));
    // File header, info header, 256 palette entries of 4 bytes and one byte per pixel: 12,001,078
    // bytes. Rows of 4000 need no padding, being a multiple of 4.
    QCOMPARE(mime->data("image/bmp").size(), qsizetype(14 + 40 + 1024 + 4000 * 3000));
    QVERIFY2(stall < 100, qPrintable(QString("the event loop stalled for %1 ms").arg(stall)));
  }

  void sliderDragShowsEveryStepAndConvertsOnceAtRelease() {
    frame_->UpdateCommandStates();
    QSlider* slider = frame_->ColnumBar()->Slider();
    QVERIFY(slider->isEnabled());
    QComboBox* box = frame_->ColnumBar()->Box();
    slider->setValue(slider->minimum() + 10);  // somewhere to drag from
    // Filled by hand because QSlider's own initStyleOption is protected.
    QStyleOptionSlider opt;
    opt.initFrom(slider);
    opt.orientation = slider->orientation();
    opt.minimum = slider->minimum();
    opt.maximum = slider->maximum();
    opt.sliderPosition = opt.sliderValue = slider->value();
    opt.tickPosition = slider->tickPosition();
    opt.tickInterval = slider->tickInterval();
    opt.pageStep = slider->pageStep();
    opt.singleStep = slider->singleStep();
    opt.subControls = QStyle::SC_All;
    const QRect handle =
        slider->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, slider);
    // A press on the groove would not grab the handle, so the drag starts at the handle's centre.
    QPoint at = handle.center();

    QSignalSpy status(&frame_->Ui(), &QtDocUi::statusChanged);
    Probe probe;
    probe.Start();
    QTest::mousePress(slider, Qt::LeftButton, {}, at);
    QVERIFY(slider->isSliderDown());
    int moves = 0;
    int last = slider->value();
    for (int i = 0; i < 12; ++i) {
      at += QPoint(6, 0);
      // A move carries no button of its own; the held left button goes in the buttons argument,
      // without which the slider would not take it as a drag.
      QMouseEvent move(QEvent::MouseMove, QPointF(at), slider->mapToGlobal(QPointF(at)),
                       Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(slider, &move);
      // Long enough for the probe to tick, and for a conversion wrongly started by this step to
      // report itself before the count below.
      QTest::qWait(20);
      QCOMPARE(box->currentText(), QString::fromStdString(ColnumText(slider->value())));
      moves += slider->value() != last;
      last = slider->value();
    }
    // Not every 6-pixel step has to change the value, so 8 changes out of 12 are enough.
    QVERIFY(moves >= 8);
    QCOMPARE(Count(status, kConverting), 0);  // nothing converted while dragging
    QTest::mouseRelease(slider, Qt::LeftButton, {}, at);
    // Gives a surplus second conversion time to show up in the count.
    QTest::qWait(300);
    const qint64 stall = probe.Stop();
    QCOMPARE(Count(status, kConverting), 1);
    QCOMPARE(Doc().reducer.state().colnum, slider->value());
    QCOMPARE(box->currentText(), QString::fromStdString(ColnumText(slider->value())));
    QVERIFY2(stall < 100, qPrintable(QString("the event loop stalled for %1 ms").arg(stall)));
  }
};

QTEST_MAIN(ShellLongWorkTest)
#include "shell_long_work_test.moc"
