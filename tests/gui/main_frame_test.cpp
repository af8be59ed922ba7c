// The main frame as the user meets it: menus, accelerators and toolbar
// buttons from the command table with their states kept to the rules, the
// colour-count box, the split windows, dropped files, the clipboard and the
// settings file written at exit.
#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QtTest>
#include <memory>

#include "app/colnum_bar.h"
#include "app/command_actions.h"
#include "app/main_frame.h"
#include "app/pava_app.h"
#include "app/qt_doc_ui.h"
#include "app/split_window.h"
#include "doc/colnum_request.h"
#include "doc/settings_store.h"

using namespace pava;

namespace {

QString Q(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

const char* SymbolOf(int id) {
  return FindCommand(id)->symbol.data();
}

// A picture of many colours: gradients, a few flat blocks and some noise.
QImage Picture(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  uint32_t seed = 12345;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      seed = seed * 1103515245u + 12345u;
      const int n = static_cast<int>((seed >> 16) & 15);
      int r = x * 255 / w, g = y * 255 / h, b = ((x + y) * 3) & 255;
      if (x < w / 5 && y < h / 5) r = 200, g = 30, b = 40;
      img.setPixel(x, y, qRgb(std::min(255, r + n), std::min(255, g + n), b));
    }
  return img;
}

// The reduced picture as the user sees it: each index through the palette.
QImage Reduced(const CPavaDoc& doc) {
  QImage img(doc.imgWidth, doc.imgHeight, QImage::Format_RGB32);
  const size_t pitch = DibPitch(doc.imgWidth, 8);
  for (int y = 0; y < doc.imgHeight; ++y)
    for (int x = 0; x < doc.imgWidth; ++x) {
      const int v =
          doc.idxImage[static_cast<size_t>(doc.imgHeight - 1 - y) * pitch + static_cast<size_t>(x)];
      img.setPixel(x, y, 0xFF000000u | PalRgb(doc.reducer.state().palette[static_cast<size_t>(v)]));
    }
  return img;
}

// Presses a button of the next message box, with the mouse, once it shows.
// `seen` receives the box's text and whether the document was working then.
void AnswerNextBox(const QString& button, QString* seen, bool* duringWork, CMainFrame* frame) {
  auto* poll = new QTimer(qApp);  // freed with the application at the latest
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, [=] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    *seen = box->text();
    if (duringWork) *duringWork = frame->LongWorkRunning();
    for (QAbstractButton* b : box->buttons())
      if (b->text() == button) QTest::mouseClick(b, Qt::LeftButton);
  });
  poll->start();
}

}  // namespace

class MainFrameTest : public QObject {
  Q_OBJECT

 private:
  // Ctrl+V: the paste runs from the event loop once the key has been handled
  // (it may ask whether to save first), so the events are let through.
  void PressPaste() {
    QTest::keyClick(frame_.get(), Qt::Key_V, Qt::ControlModifier);
    QCoreApplication::processEvents();
  }

  QTemporaryDir dir_;
  std::unique_ptr<CPavaApp> app_;
  std::unique_ptr<CMainFrame> frame_;
  QString picture_;  // 120 x 90
  QString wide_;     // 300 x 30

  CPavaDoc& Doc() { return frame_->Doc(); }

  void MakeFrame() {
    frame_ = std::make_unique<CMainFrame>(*app_);
    frame_->resize(900, 640);
    frame_->show();
    QVERIFY(QTest::qWaitForWindowExposed(frame_.get()));
  }

  void Open(const QString& path) {
    Doc().OpenPicture(path.toStdString());
    QVERIFY(Doc().HasPicture());
    frame_->UpdateCommandStates();
  }

  // Every action and toolbar control shows what the rules say now.
  void CheckStatesFollowRules(const char* when) {
    const FrameState state = frame_->GatherState();
    for (const auto& [id, action] : frame_->Actions().All()) {
      const bool enabled = IsCommandEnabled(id, Doc(), state);
      if (action->isEnabled() != enabled)
        QFAIL(qPrintable(QString("%1: %2 enabled %3, rule %4")
                             .arg(when, action->objectName())
                             .arg(action->isEnabled())
                             .arg(enabled)));
      const bool checked = action->isCheckable() && IsCommandChecked(id, Doc(), state);
      if (action->isChecked() != checked)
        QFAIL(qPrintable(QString("%1: %2 checked %3, rule %4")
                             .arg(when, action->objectName())
                             .arg(action->isChecked())
                             .arg(checked)));
    }
    const bool controls = IsCommandEnabled(ID_COLNUM_BOX, Doc(), state);
    QCOMPARE(frame_->ColnumBar()->Box()->isEnabled(), controls);
    QCOMPARE(frame_->ColnumBar()->Slider()->isEnabled(), controls);
    QCOMPARE(frame_->CorrectionSlider()->isEnabled(),
             IsCommandEnabled(ID_CORR_SLIDER, Doc(), state));
  }

  // Waits for the idle update to run.
  void Idle() {
    QTest::qWait(30);
    QCoreApplication::processEvents();
  }

  void TypeInBox(const QString& text) {
    QLineEdit* edit = frame_->ColnumBar()->Box()->lineEdit();
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    picture_ = dir_.filePath("picture.bmp");
    QVERIFY(Picture(120, 90).save(picture_, "BMP"));
    wide_ = dir_.filePath("wide.bmp");
    QVERIFY(Picture(300, 30).save(wide_, "BMP"));
  }

  void init() {
    app_ = std::make_unique<CPavaApp>(dir_.filePath("Pavatinto.conf").toStdString());
    app_->Start();
    MakeFrame();
  }

  void cleanup() {
    frame_.reset();
    app_.reset();
    QFile::remove(dir_.filePath("Pavatinto.conf"));
  }

  void menusCarryTheTableTexts() {
    const QList<QAction*> menus = frame_->menuBar()->actions();
    const auto bar = MenuBar();
    QCOMPARE(menus.size(), static_cast<qsizetype>(bar.size()));
    for (size_t m = 0; m < bar.size(); ++m) {
      QCOMPARE(menus[static_cast<qsizetype>(m)]->text(), Q(bar[m].title));
      const QList<QAction*> items = menus[static_cast<qsizetype>(m)]->menu()->actions();
      QCOMPARE(items.size(), static_cast<qsizetype>(bar[m].items.size()));
      for (size_t i = 0; i < bar[m].items.size(); ++i) {
        const int id = bar[m].items[i];
        QAction* a = items[static_cast<qsizetype>(i)];
        if (id == 0) {
          QVERIFY(a->isSeparator());
          continue;
        }
        const Command* c = FindCommand(id);
        QCOMPARE(a->text(), Q(MenuLabel(c->menuText)));
        QCOMPARE(a->statusTip(), Q(CommandPrompt(id)));
        QCOMPARE(a->toolTip(), QString::fromStdString(CommandToolTip(id)));
        QVERIFY2(!a->text().isEmpty(), SymbolOf(id));
        // The key shown beside the item is the command's first accelerator.
        const std::string_view shown = MenuShortcut(c->menuText);
        std::string_view first;
        for (const Accelerator& acc : AcceleratorTable())
          if (acc.command == id && first.empty()) first = acc.keys;
        if (shown.empty()) {
          QVERIFY2(a->shortcut().isEmpty() == first.empty(), qPrintable(a->text()));
        } else {
          QVERIFY2(ParseKeyChord(shown) == ParseKeyChord(first), qPrintable(a->text()));
          QCOMPARE(a->shortcut(), QKeySequence(Q(first), QKeySequence::PortableText));
        }
      }
    }
    // Second keys of a command work too.
    const QList<QKeySequence> copy = frame_->Actions().Action(ID_EDIT_COPY)->shortcuts();
    QVERIFY(copy.contains(QKeySequence("Ctrl+C")));
    QVERIFY(copy.contains(QKeySequence("Ctrl+Ins")));
    const QList<QKeySequence> undo = frame_->Actions().Action(ID_EDIT_UNDO)->shortcuts();
    QVERIFY(undo.contains(QKeySequence("Alt+Backspace")));
  }

  void toolbarsFollowTheTableOrder() {
    struct Bar {
      QToolBar* bar;
      std::span<const int> ids;
    };
    const Bar bars[] = {{frame_->MainToolBar(), MainToolbar()},
                        {frame_->ColnumBar(), ColnumToolbar()},
                        {frame_->CorrectionBar(), CorrectionToolbar()}};
    for (const Bar& b : bars) {
      const QList<QAction*> actions = b.bar->actions();
      QCOMPARE(actions.size(), static_cast<qsizetype>(b.ids.size()));
      for (size_t i = 0; i < b.ids.size(); ++i) {
        QAction* a = actions[static_cast<qsizetype>(i)];
        const int id = b.ids[i];
        if (id == 0) {
          QVERIFY(a->isSeparator());
        } else if (id == ID_COLNUM_BOX || id == ID_COLNUM_SLIDER || id == ID_CORR_SLIDER) {
          QWidget* w = b.bar->widgetForAction(a);
          QVERIFY(w);
          QCOMPARE(w->accessibleName(), CommandName(id));
          QVERIFY(!w->accessibleName().isEmpty());
        } else {
          QCOMPARE(a, frame_->Actions().Action(id));
          auto* button = qobject_cast<QToolButton*>(b.bar->widgetForAction(a));
          QVERIFY(button);
          QCOMPARE(button->accessibleName(), CommandName(id));
          QVERIFY2(!button->accessibleName().isEmpty(), SymbolOf(id));
        }
      }
    }
    QVERIFY(!frame_->CorrectionBar()->isVisible());
    // The box holds the eight counts.
    QComboBox* box = frame_->ColnumBar()->Box();
    QCOMPARE(box->count(), 8);
    for (int i = 0; i < 8; ++i) {
      QCOMPARE(box->itemText(i), Q(ColnumItems()[static_cast<size_t>(i)].text));
      QCOMPARE(box->itemData(i).toInt(), ColnumItems()[static_cast<size_t>(i)].count);
    }
  }

  void statesFollowRulesIdleAndBusy() {
    Idle();
    CheckStatesFollowRules("no picture");
    QVERIFY(!frame_->Actions().Action(ID_EDIT_COPY)->isEnabled());
    Open(picture_);
    Idle();
    CheckStatesFollowRules("picture");
    QVERIFY(frame_->Actions().Action(ID_EDIT_COPY)->isEnabled());

    // A change the frame is not told about is picked up when idle.
    Doc().sliderLock = 1;
    QTRY_VERIFY_WITH_TIMEOUT(frame_->Actions().Action(ID_SLIDER_LOCK)->isChecked(), 2000);
    QVERIFY(!frame_->ColnumBar()->Box()->isEnabled());
    CheckStatesFollowRules("slider locked");
    Doc().sliderLock = 0;

    // The modify-original sheet open: busyMode 1.
    frame_->RunCommand(ID_FILE_MODIFY_ORG);
    QCOMPARE(Doc().busyMode, 1);
    Idle();
    CheckStatesFollowRules("sheet open");
    QVERIFY(frame_->Actions().Action(ID_ZOOM_2)->isEnabled());
    QVERIFY(!frame_->Actions().Action(ID_FILE_OPEN)->isEnabled());
    QVERIFY(!frame_->ColnumBar()->Box()->isEnabled());
    Doc().busyMode = 0;  // as the sheet's closing leaves it
    frame_->DestroyModifySheet();
    Idle();
    Doc().busyMode = 0;
    frame_->UpdateCommandStates();

    // The anti-alias preview open: busyMode 2, with a selection.
    frame_->SetSelection(SelRect{2, 2, 30, 20});
    frame_->RunCommand(ID_ANTIALIAS);
    QCOMPARE(Doc().busyMode, 2);
    Idle();
    CheckStatesFollowRules("anti-alias preview");
    QVERIFY(frame_->Actions().Action(ID_SELECT_CLEAR)->isEnabled());
  }

  void checkableActionsKeepTheirRule() {
    Open(picture_);
    QAction* scroll = frame_->Actions().Action(ID_VIEW_LINK_SCROLL);
    QVERIFY(scroll->isChecked());
    scroll->trigger();  // the menu item chosen: linked scrolling off
    QCOMPARE(app_->settings.Scroll, 0);
    QVERIFY(!scroll->isChecked());
    // A disabled command does nothing even when triggered by hand.
    Doc().busyMode = 1;
    frame_->UpdateCommandStates();
    frame_->RunCommand(ID_VIEW_LINK_SCROLL);
    QCOMPARE(app_->settings.Scroll, 0);
    QVERIFY(!scroll->isChecked());
    Doc().busyMode = 0;
  }

  void menuPromptShowsInTheStatusBar() {
    Open(picture_);
    // 操作(&C): its first item ごみ取り has a prompt in the string table.
    QMenu* menu = frame_->menuBar()->actions().at(3)->menu();
    QAction* item = frame_->Actions().Action(ID_NOISE_REMOVAL);
    QCOMPARE(menu->actions().first(), item);
    const QString prompt = Q(CommandPrompt(ID_NOISE_REMOVAL));
    QCOMPARE(prompt, QStringLiteral("孤立した画素を消去します"));
    frame_->SetPaneText(kStatusPaneMain, QStringLiteral("前の表示"));
    menu->popup(frame_->mapToGlobal(QPoint(10, 10)));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    // The prompt replaces pane 0's text while the item is highlighted.
    QLabel* pane0 = frame_->findChild<QLabel*>("StatusPane0");
    QVERIFY(pane0);
    QTest::mouseMove(menu,
                     menu->actionGeometry(frame_->Actions().Action(ID_BUMP_CORRECTION)).center());
    QTest::mouseMove(menu, menu->actionGeometry(item).center());
    QTRY_COMPARE(pane0->text(), prompt);
    QTest::qWait(50);
    QCOMPARE(pane0->text(), prompt);
    // It is drawn: dark text pixels on the left half of the bar.
    const QImage bar = frame_->statusBar()->grab().toImage();
    int dark = 0;
    for (int y = 0; y < bar.height(); ++y)
      for (int x = 0; x < bar.width() / 2; ++x) dark += qGray(bar.pixel(x, y)) < 100;
    QVERIFY2(dark > 20, "the prompt is not drawn");
    menu->close();
    QTRY_COMPARE(pane0->text(), QStringLiteral("前の表示"));
    QCOMPARE(frame_->PaneText(kStatusPaneMain), QStringLiteral("前の表示"));
  }

  void ctrlEReconverts() {
    Open(picture_);
    QSignalSpy status(&frame_->Ui(), &QtDocUi::statusChanged);
    QCOMPARE(Doc().undoValid, 0);
    Doc().SetModifiedFlag(0);
    QTest::keyClick(frame_.get(), Qt::Key_E, Qt::ControlModifier);
    QCOMPARE(Doc().undoValid, 1);  // the re-conversion took its snapshot
    QCOMPARE(Doc().IsModified(), 1);
    bool shown = false;
    for (const QList<QVariant>& s : status)
      shown = shown || s.at(1).toString() == QStringLiteral("変換中です...（Escキーで中止）");
    QVERIFY(shown);
    QCOMPARE(frame_->PaneText(kStatusPaneMain), QString());
  }

  void typedCountIsAppliedOnceAfterTheDelay() {
    Open(picture_);
    QVERIFY(Doc().reducer.state().maxColnum >= 25);
    QSignalSpy status(&frame_->Ui(), &QtDocUi::statusChanged);
    auto conversions = [&] {
      int n = 0;
      for (const QList<QVariant>& s : status) n += s.at(1).toString() == "変換中です...";
      return n;
    };
    QElapsedTimer clock;
    clock.start();
    TypeInBox("2");
    QTest::qWait(300);
    QTest::keyClicks(frame_->ColnumBar()->Box()->lineEdit(), "5");
    const qint64 typed = clock.elapsed();
    QTest::qWait(500);  // 800 ms after the 2, 500 after the 5: nothing yet
    QCOMPARE(conversions(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(Doc().reducer.state().colnum, 25, 2000);
    QVERIFY(clock.elapsed() - typed >= CColnumBar::kTypingDelayMs);
    QTest::qWait(900);
    QCOMPARE(conversions(), 1);  // 2 colours were never applied
    QCOMPARE(frame_->ColnumBar()->Slider()->value(), 25);
  }

  void refusedCountsSendTheBoxBack() {
    Open(picture_);
    const int colnum = Doc().reducer.state().colnum;
    const std::vector<uint8_t> before = Doc().idxImage;
    for (const char* text : {"1", "abc"}) {
      TypeInBox(text);
      QTRY_COMPARE_WITH_TIMEOUT(frame_->ColnumBar()->Box()->currentText(),
                                QString::fromStdString(ColnumText(colnum)), 2000);
      QCOMPARE(Doc().reducer.state().colnum, colnum);
      QVERIFY(Doc().idxImage == before);
    }
    TypeInBox("300");
    QTRY_COMPARE_WITH_TIMEOUT(Doc().reducer.state().colnum, Doc().reducer.state().maxColnum, 2000);
  }

  void countChosenFromTheListAppliesAtOnce() {
    Open(picture_);
    QComboBox* box = frame_->ColnumBar()->Box();
    box->showPopup();
    QAbstractItemView* list = box->view();
    QVERIFY(QTest::qWaitForWindowExposed(list->window()));
    list->setCurrentIndex(list->model()->index(2, 0));  // "  8"
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(Doc().reducer.state().colnum, 8);
    QCOMPARE(frame_->ColnumBar()->Slider()->value(), 8);
    QCOMPARE(box->currentText(), QStringLiteral("  8"));
  }

  void sliderAppliesWhereItIsLetGo() {
    Open(picture_);
    QSlider* slider = frame_->ColnumBar()->Slider();
    slider->setFocus();
    const int start = slider->value();
    QSignalSpy status(&frame_->Ui(), &QtDocUi::statusChanged);
    QTest::keyPress(slider, Qt::Key_Left);
    QCOMPARE(frame_->ColnumBar()->Box()->currentText(),
             QString::fromStdString(ColnumText(start - 1)));
    QCOMPARE(Doc().reducer.state().colnum, start);  // not yet: the key is still down
    QTest::keyRelease(slider, Qt::Key_Left);
    QCOMPARE(Doc().reducer.state().colnum, start - 1);
    // The pointer coming over the slider gives it the focus back.
    frame_->ColnumBar()->Box()->setFocus();
    QVERIFY(!slider->hasFocus());
    QEnterEvent enter(QPointF(5, 5), slider->mapToGlobal(QPointF(5, 5)),
                      slider->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(slider, &enter);
    QVERIFY(slider->hasFocus());
  }

  void splitBarDragsCollapsesAndFlips() {
    CMySplitWnd* inner = frame_->InnerSplit();
    QCOMPARE(inner->Orientation(), kSplitSideBySide);
    const int pos = inner->Position();
    const int barX = 2 + pos + 3, y = inner->height() / 2;
    // A click on the bar without a move keeps it.
    QTest::mousePress(inner, Qt::LeftButton, {}, QPoint(barX, y));
    QVERIFY(inner->Tracking());
    QTest::mouseRelease(inner, Qt::LeftButton, {}, QPoint(barX, y));
    QCOMPARE(inner->Position(), pos);
    // A drag moves it; the panes follow.
    QTest::mousePress(inner, Qt::LeftButton, {}, QPoint(barX, y));
    QMouseEvent move(QEvent::MouseMove, QPointF(barX - 60, y),
                     inner->mapToGlobal(QPointF(barX - 60, y)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(inner, &move);
    QCOMPARE(inner->TrackerRect().x, barX - 62);
    QTest::mouseRelease(inner, Qt::LeftButton, {}, QPoint(barX - 60, y));
    QCOMPARE(inner->Position(), pos - 60);
    QCOMPARE(inner->FirstPane()->width(), pos - 60);
    // The arrow keys move the dragged bar by 16, with Ctrl by 1; Enter drops it.
    const int bar2 = 2 + inner->Position() + 3;
    QTest::mousePress(inner, Qt::LeftButton, {}, QPoint(bar2, y));
    QTest::keyClick(inner, Qt::Key_Right);
    QTest::keyClick(inner, Qt::Key_Right, Qt::ControlModifier);
    QTest::keyClick(inner, Qt::Key_Return);
    QVERIFY(!inner->Tracking());
    QCOMPARE(inner->Position(), pos - 60 + 17);
    // Dropped within 50 pixels of the left edge: the first pane collapses.
    const int bar3 = 2 + inner->Position() + 3;
    QTest::mousePress(inner, Qt::LeftButton, {}, QPoint(bar3, y));
    QTest::mouseRelease(inner, Qt::LeftButton, {}, QPoint(40, y));
    QCOMPARE(inner->Position(), 0);
    QVERIFY(!inner->FirstPane()->isVisible());
    // A double-click on the bar puts the views one above the other.
    QTest::mouseDClick(inner, Qt::LeftButton, {}, QPoint(4, 120));
    QCOMPARE(inner->Orientation(), kSplitStacked);
    QCOMPARE(inner->Position(), 116);
    QCOMPARE(inner->FirstPane()->height(), 116);
    QCOMPARE(inner->SecondPane()->y(), 2 + 116 + 7);
  }

  void splitAtCentreAndProportionsOnResize() {
    CMySplitWnd* inner = frame_->InnerSplit();
    CMySplitWnd* outer = frame_->OuterSplit();
    Open(picture_);
    QTest::keyClick(frame_.get(), Qt::Key_B, Qt::ControlModifier);
    QVERIFY(qAbs(inner->Position() - inner->SecondSize()) <= 1);
    const double outerShare = double(outer->Position()) / (outer->Position() + outer->SecondSize());
    frame_->resize(1200, 800);
    // Both halves grow alike (rounding may leave them a few pixels apart).
    QTRY_VERIFY(qAbs(inner->Position() - inner->SecondSize()) <= 4 && inner->Position() > 500);
    const double outerAfter = double(outer->Position()) / (outer->Position() + outer->SecondSize());
    QVERIFY2(qAbs(outerAfter - outerShare) < 0.02, qPrintable(QString::number(outerAfter)));
  }

  void autoLayoutArrangesForAWidePicture() {
    app_->settings.AutoLayout = 1;
    frame_->resize(700, 700);
    QTest::qWait(20);
    Open(wide_);
    // 300 x 30 in a roughly square window: views stacked, palette below.
    QCOMPARE(frame_->InnerSplit()->Orientation(), kSplitStacked);
    QCOMPARE(frame_->OuterSplit()->Orientation(), kSplitStacked);
    QVERIFY(qAbs(frame_->InnerSplit()->Position() - frame_->InnerSplit()->SecondSize()) <= 1);
  }

  void droppedFilesOpenTheFirstOnly() {
    const QString second = dir_.filePath("second.bmp");
    QVERIFY(Picture(20, 10).save(second, "BMP"));
    auto drop = [&](const QList<QUrl>& urls) {
      QMimeData mime;
      mime.setUrls(urls);
      const QPoint at = frame_->rect().center();
      QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(frame_.get(), &enter);
      QVERIFY(enter.isAccepted());
      QDropEvent dropEvent(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(frame_.get(), &dropEvent);
      // Opened after the drop has ended, not inside it.
      QVERIFY(!Doc().HasPicture() || Doc().pathName != urls.first().toLocalFile().toStdString());
    };
    drop({QUrl::fromLocalFile(picture_), QUrl::fromLocalFile(second), QUrl::fromLocalFile(wide_)});
    QTRY_COMPARE(Q(Doc().pathName), picture_);
    QCOMPARE(Doc().imgWidth, 120);
    QTest::qWait(50);
    QCOMPARE(Q(Doc().pathName), picture_);
    // A palette file loads a fixed palette.
    const QString act = dir_.filePath("grey.act");
    QFile pal(act);
    QVERIFY(pal.open(QIODevice::WriteOnly));
    for (int i = 0; i < 256; ++i) pal.write(QByteArray(3, char(i / 16 * 17)));
    pal.close();
    QCOMPARE(Doc().fixedPalMode, 0);
    drop({QUrl::fromLocalFile(act)});
    QTRY_COMPARE(Doc().fixedPalMode, 1);
    QCOMPARE(Q(Doc().pathName), picture_);
    QCOMPARE(PalRgb(Doc().reducer.state().fixPalette[1]), 0u);  // the file's second colour
    // A text file does nothing; the picture stays.
    const QString text = dir_.filePath("notes.txt");
    QFile f(text);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    drop({QUrl::fromLocalFile(text)});
    QTest::qWait(50);
    QCOMPARE(Q(Doc().pathName), picture_);
    QCOMPARE(Doc().imgWidth, 120);
  }

  void commandLineFileOpensLikeADrop() {
    frame_->OpenFromCommandLine(picture_);
    QVERIFY(!Doc().HasPicture());  // deferred
    QTRY_VERIFY(Doc().HasPicture());
    QCOMPARE(frame_->windowTitle(), Q(Doc().OpenedTitle()));
  }

  void copyOffersPngAndBmpOfTheReducedPicture() {
    Open(picture_);
    Doc().changeColnum(12);
    QTest::keyClick(frame_.get(), Qt::Key_C, Qt::ControlModifier);
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    QVERIFY(mime);
    QVERIFY(mime->hasFormat("image/png"));
    QVERIFY(mime->hasFormat("image/bmp"));
    const QImage expected = Reduced(Doc());
    for (const char* format : {"image/png", "image/bmp"}) {
      const QImage got = QImage::fromData(mime->data(format)).convertToFormat(QImage::Format_RGB32);
      QCOMPARE(got.size(), expected.size());
      QVERIFY2(got == expected, format);
    }
    // The BMP is the document's 8-bit DIB behind a file header.
    const QByteArray bmp = mime->data("image/bmp");
    const std::vector<uint8_t> dib = Doc().BuildClipboardDib(SelRect{});
    QCOMPARE(bmp.mid(14),
             QByteArray(reinterpret_cast<const char*>(dib.data()), qsizetype(dib.size())));
    // A selection copies only its part.
    frame_->SetSelection(SelRect{10, 5, 30, 25});
    QTest::keyClick(frame_.get(), Qt::Key_Insert, Qt::ControlModifier);
    QCOMPARE(QImage::fromData(QGuiApplication::clipboard()->mimeData()->data("image/png")).size(),
             QSize(20, 20));
  }

  void pasteTakesAnyPicture() {
    const QImage source = Picture(33, 17);
    QGuiApplication::clipboard()->setImage(source);
    QTRY_VERIFY(frame_->Actions().Action(ID_EDIT_PASTE)->isEnabled());
    PressPaste();
    QVERIFY(Doc().HasPicture());
    QCOMPARE(Doc().imgWidth, 33);
    QCOMPARE(Doc().imgHeight, 17);
    QCOMPARE(Doc().orgBitCount, 24);
    QCOMPARE(Q(Doc().baseName), QStringLiteral("クリップボード"));
    const size_t pitch = DibPitch(33, 24);
    for (int y = 0; y < 17; ++y)
      for (int x = 0; x < 33; ++x) {
        const uint8_t* p =
            &Doc().orgImage[static_cast<size_t>(16 - y) * pitch + 3 * static_cast<size_t>(x)];
        QCOMPARE(qRgb(p[2], p[1], p[0]), source.pixel(x, y));
      }
    // What we copied comes back as the same 8-bit picture.
    QTest::keyClick(frame_.get(), Qt::Key_C, Qt::ControlModifier);
    const QImage reduced = Reduced(Doc());
    PressPaste();
    QCOMPARE(Doc().orgBitCount, 8);
    QCOMPARE(Reduced(Doc()), reduced);
    // Other programs' offers: a BMP file as image/x-bmp, a PNG alone.
    const QImage small = Picture(21, 13);
    struct Offer {
      const char* type;
      const char* format;
    };
    for (const Offer& o : {Offer{"image/x-bmp", "BMP"}, Offer{"image/png", "PNG"}}) {
      QByteArray bytes;
      QBuffer buffer(&bytes);
      buffer.open(QIODevice::WriteOnly);
      QVERIFY(small.save(&buffer, o.format));
      auto* mime = new QMimeData;
      mime->setData(o.type, bytes);
      QGuiApplication::clipboard()->setMimeData(mime);
      QTRY_VERIFY(frame_->Actions().Action(ID_EDIT_PASTE)->isEnabled());
      PressPaste();
      QCOMPARE(Doc().imgWidth, 21);
      QCOMPARE(Doc().imgHeight, 13);
      const uint8_t* p =
          &Doc().orgImage[static_cast<size_t>(13 - 1 - 4) * DibPitch(21, 24) + 3 * 7];
      QCOMPARE(qRgb(p[2], p[1], p[0]), small.pixel(7, 4));
    }
    // Nothing that is a picture: the paste is not offered.
    QGuiApplication::clipboard()->setText("text");
    QTRY_VERIFY(!frame_->Actions().Action(ID_EDIT_PASTE)->isEnabled());
  }

  void settingsAreWrittenAtExit() {
    Open(picture_);
    frame_->RunCommand(ID_VIEW_LINK_SCROLL);  // linked scrolling off
    frame_->setGeometry(100, 120, 700, 500);
    QTest::qWait(20);
    // The stored corner is the frame's (title bar included), the size the
    // client's: the window opens again where it was.
    const QRect g = frame_->geometry();
    const QPoint corner = frame_->frameGeometry().topLeft();
    QVERIFY(frame_->close());
    QVERIFY(app_->Exit());
    IniSettingsStore store(app_->SettingsPath());
    QVERIFY(store.Load());
    QCOMPARE(store.GetInt("WinRect", "left", -1), corner.x());
    QCOMPARE(store.GetInt("WinRect", "top", -1), corner.y());
    QCOMPARE(store.GetInt("WinRect", "right", -1), corner.x() + g.width());
    QCOMPARE(store.GetInt("WinRect", "bottom", -1), corner.y() + g.height());
    QCOMPARE(store.GetInt("WinRect", "maxim", -1), 0);
    QCOMPARE(store.GetInt("Set", "Scroll", -1), 0);
    QCOMPARE(store.GetInt("Set", "InitColnum", -1), 0);
    QCOMPARE(store.GetString("Recent File List", "File1", ""), picture_.toStdString());
    // The next start reads them back.
    CPavaApp again(app_->SettingsPath());
    again.Start();
    QCOMPARE(again.settings.Scroll, 0);
    QCOMPARE(again.settings.WinRect.left, corner.x());
  }

  void exitAsksToSaveWhenSwitchedOn() {
    app_->settings.Alert.Exit = 1;
    Open(picture_);
    Doc().SetModifiedFlag(1);
    QString text;
    AnswerNextBox(QStringLiteral("キャンセル"), &text, nullptr, frame_.get());
    frame_->RunCommand(ID_APP_EXIT);
    QCOMPARE(text, QStringLiteral("現在のデータを保存しますか？"));
    QVERIFY(frame_->isVisible());  // cancelled: the program goes on
    text.clear();
    AnswerNextBox(QStringLiteral("いいえ(&N)"), &text, nullptr, frame_.get());
    frame_->RunCommand(ID_APP_EXIT);
    QCOMPARE(text, QStringLiteral("現在のデータを保存しますか？"));
    QVERIFY(!frame_->isVisible());  // not saved, ended
  }

  void messageOfTheWorkerTakesInput() {
    // A damaged picture: the reader's message appears while the document
    // still works on its worker, and its OK button takes the click.
    const QString broken = dir_.filePath("broken.bmp");
    QFile f(broken);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("BM not really a bitmap at all, just some bytes");
    f.close();
    Open(picture_);
    QString text;
    bool duringWork = false;
    AnswerNextBox(QStringLiteral("OK"), &text, &duringWork, frame_.get());
    frame_->OpenFromCommandLine(broken);
    QTRY_VERIFY(!text.isEmpty());
    QVERIFY(duringWork);
    QTRY_VERIFY(!frame_->LongWorkRunning());
    QVERIFY(!Doc().HasPicture());
    QVERIFY(!frame_->Actions().Action(ID_EDIT_COPY)->isEnabled());
  }

  void windowIsPlacedInsideTheWorkArea() {
    frame_.reset();
    app_->settings.WinRect = WinRectSetting{50, -3000, 550, -2400, 0};
    MakeFrame();
    frame_->ShowAtStart();
    const Rect work = app_->WorkArea();
    // The frame's corner is placed, so that the title bar is on the screen.
    QTRY_COMPARE(frame_->frameGeometry().left(), work.left + 4);
    QCOMPARE(frame_->frameGeometry().top(), 50);
    QCOMPARE(frame_->geometry().width(), 600);
  }
};

QTEST_MAIN(MainFrameTest)
#include "main_frame_test.moc"
