// The tool windows through the main frame: "擬似階調..." shows the dithering
// window and is checked while it is shown, "閉じる" hides it, "変換" dithers
// the picture on the frame's worker; the colour dialog recolours the right
// view at once with preview on; the anti-alias window opens from its command
// and Cancel gives the palette back; the correction slider re-maps the
// picture in fixed-palette mode when it is let go.
#include <QAbstractScrollArea>
#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>
#include <memory>

#include "app/antialias_dialog.h"
#include "app/command_actions.h"
#include "app/dither_dialog.h"
#include "app/main_frame.h"
#include "app/pava_app.h"
#include "dialogs_tool_fixture.h"
#include "views/color_dialog.h"
#include "views/palette_view.h"

using namespace pava;
using namespace pava::test;

namespace {

// Smooth ramps with a flat block, so that a few colours leave visible error.
uint32_t Scene(int x, int y) {
  if (x < 16 && y < 12) return 0xC01828;
  const uint32_t r = static_cast<uint32_t>(x * 255 / 95), g = static_cast<uint32_t>(y * 255 / 63);
  return r << 16 | g << 8 | (255 - r);
}

QPushButton* Button(QWidget* w, const char* text) {
  return FindNamed<QPushButton>(w, QString::fromUtf8(text));
}

void TypeInto(QSpinBox* field, const QString& text) {
  field->setFocus();
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(field, text);
}

}  // namespace

class ToolFrameTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  std::unique_ptr<CPavaApp> app_;
  std::unique_ptr<CMainFrame> frame_;
  std::string picture_;

  CPavaDoc& Doc() { return frame_->Doc(); }
  QAction* Action(int id) { return frame_->Actions().Action(id); }
  void Idle() {
    frame_->UpdateCommandStates();
    QCoreApplication::processEvents();
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    picture_ = dir_.filePath("scene.bmp").toStdString();
    QVERIFY(WriteBmp24(picture_, 96, 64, Scene));
  }

  void init() {
    app_ = std::make_unique<CPavaApp>(dir_.filePath("Pavatinto.conf").toStdString());
    app_->Start();
    app_->settings.InitColnum = 6;
    frame_ = std::make_unique<CMainFrame>(*app_);
    frame_->resize(900, 640);
    frame_->show();
    QVERIFY(QTest::qWaitForWindowExposed(frame_.get()));
    Doc().OpenPicture(picture_);
    QVERIFY(Doc().HasPicture());
    Idle();
  }

  void cleanup() {
    frame_.reset();
    app_.reset();
  }

  void ditherMenuShowsAndHidesTheWindow() {
    CDitherDialog* dlg = frame_->DitherDialog();
    QVERIFY(dlg && !dlg->isVisible());
    QAction* menu = Action(ID_DITHER_DIALOG);
    QCOMPARE(menu->text(), QStringLiteral("擬似階調..."));
    QVERIFY(menu->isEnabled() && !menu->isChecked());
    menu->trigger();
    Idle();
    QVERIFY(dlg->isVisible());
    QVERIFY(menu->isChecked());
    QTest::mouseClick(Button(dlg, "閉じる"), Qt::LeftButton);
    Idle();
    QVERIFY(!dlg->isVisible());
    QVERIFY(!menu->isChecked());
    menu->trigger();
    Idle();
    QVERIFY(dlg->isVisible() && menu->isChecked());
    menu->trigger();  // the command hides it again
    Idle();
    QVERIFY(!dlg->isVisible() && !menu->isChecked());
  }

  void convertDithersOnTheFramesWorker() {
    // What the engine makes of the same picture with these values.
    HeadlessUi ui;
    CPavaDoc expected(ui);
    expected.settings.InitColnum = 6;
    expected.OpenPicture(picture_);
    ui.dither = DitherValues{0, 90};
    expected.DitherNow();

    const std::vector<uint8_t> plain = Doc().idxImage;
    QVERIFY(plain != expected.idxImage);
    Action(ID_DITHER_DIALOG)->trigger();
    CDitherDialog* dlg = frame_->DitherDialog();
    QTest::mouseClick(FindNamed<QRadioButton>(dlg, QStringLiteral("画像全体")), Qt::LeftButton);
    IntegerSpin* spread = FindNamed<IntegerSpin>(dlg, QStringLiteral("分散度"));
    TypeInto(spread, QStringLiteral("90"));
    QTest::mouseClick(Button(dlg, "変換"), Qt::LeftButton);
    QTRY_VERIFY(!frame_->LongWorkRunning());
    QVERIFY(Doc().idxImage == expected.idxImage);
    QCOMPARE(Doc().IsModified(), 1);
    Idle();
    QVERIFY(Action(ID_EDIT_UNDO)->isEnabled());
  }

  void colourDialogRecoloursTheRightViewAtOnce() {
    QWidget* right = frame_->Views().RightView();
    const QImage before = right->grab().toImage();
    app_->settings.AutoApply1 = 1;
    QImage during, afterCancel;
    WhenModalShown([&](QWidget* dlg) {
      QCOMPARE(dlg->windowTitle(), QStringLiteral("色の設定"));
      TypeInto(FindNamed<QSpinBox>(dlg, QStringLiteral("赤(R):")), QStringLiteral("0"));
      QCoreApplication::processEvents();
      during = right->grab().toImage();
      QTest::mouseClick(Button(dlg, "キャンセル"), Qt::LeftButton);
    });
    const int entry = Doc().idxImage[DibPitch(Doc().imgWidth, 8) * static_cast<size_t>(63)];
    frame_->EditPaletteColor(entry);
    QCoreApplication::processEvents();
    afterCancel = right->grab().toImage();
    QVERIFY(!during.isNull());
    QVERIFY(during != before);
    QVERIFY(afterCancel == before);

    // Preview off: the view waits for OK.
    app_->settings.AutoApply1 = 0;
    WhenModalShown([&](QWidget* dlg) {
      TypeInto(FindNamed<QSpinBox>(dlg, QStringLiteral("赤(R):")), QStringLiteral("0"));
      QCoreApplication::processEvents();
      during = right->grab().toImage();
      QTest::mouseClick(Button(dlg, "OK"), Qt::LeftButton);
    });
    frame_->EditPaletteColor(entry);
    QCoreApplication::processEvents();
    QVERIFY(during == before);
    QVERIFY(right->grab().toImage() != before);
    QCOMPARE(PalRed(Doc().reducer.state().palette[static_cast<size_t>(entry)]), 0);
  }

  // A double-click in the right view with the pointing tool edits the entry
  // under it; with "AutoLock" the changed entry is frozen (PAL_LOCK2), as a
  // colour set from the picture is, where the palette view's would be locked.
  void doubleClickInTheRightViewFreezesTheEditedEntry() {
    app_->settings.AutoLock = 1;
    const int entry = Doc().idxImage[DibPitch(Doc().imgWidth, 8) * static_cast<size_t>(63)];
    QCOMPARE(PalFlags(Doc().reducer.state().palette[static_cast<size_t>(entry)]), 0);
    QCOMPARE(Doc().toolId, ID_TOOL_POINT);
    int edited = -1;
    WhenModalShown([&](QWidget* dlg) {
      edited = FindNamed<IntegerSpin>(dlg, QStringLiteral("色番号"))->value();
      TypeInto(FindNamed<QSpinBox>(dlg, QStringLiteral("青(U):")), QStringLiteral("200"));
      QTest::mouseClick(Button(dlg, "OK"), Qt::LeftButton);
    });
    auto* right = qobject_cast<QAbstractScrollArea*>(frame_->Views().RightView());
    QVERIFY(right);
    QTest::mouseDClick(right->viewport(), Qt::LeftButton, {}, QPoint(3, 3));
    QCOMPARE(edited, entry);
    QCOMPARE(PalBlue(Doc().reducer.state().palette[static_cast<size_t>(entry)]), 200);
    QCOMPARE(PalFlags(Doc().reducer.state().palette[static_cast<size_t>(entry)]), PAL_LOCK2);
  }

  // A double-click on a palette cell edits that entry: while the dialog is
  // open the cell wears the black frame, and with "AutoLock" the changed
  // entry is locked (PAL_LOCK).
  void doubleClickOnAPaletteCellFramesAndLocksTheEntry() {
    app_->settings.AutoLock = 1;
    auto* palView = qobject_cast<CPalView*>(frame_->Views().PaletteView());
    QVERIFY(palView);
    const int entry = 2;
    const QPoint cell = palView->CellOrigin(entry) + QPoint(4, 4);
    int framed = -1;
    QRgb frameColour = 0;
    WhenModalShown([&](QWidget* dlg) {
      QCoreApplication::processEvents();
      framed = Doc().palSel[0];
      frameColour = palView->grab().toImage().pixel(palView->CellOrigin(entry));
      TypeInto(FindNamed<QSpinBox>(dlg, QStringLiteral("赤(R):")), QStringLiteral("3"));
      QTest::mouseClick(Button(dlg, "OK"), Qt::LeftButton);
    });
    QTest::mouseDClick(palView, Qt::LeftButton, {}, cell);
    QCOMPARE(framed, entry);
    QCOMPARE(qGray(frameColour), 0);
    QCOMPARE(Doc().palSel[0], -1);
    QCOMPARE(PalRed(Doc().reducer.state().palette[entry]), 3);
    QCOMPARE(PalFlags(Doc().reducer.state().palette[entry]), PAL_LOCK);
  }

  void antiAliasOpensFromItsCommandAndCancelRestores() {
    const Palette256 palette = Doc().reducer.state().palette;
    const int colnum = Doc().reducer.state().colnum;
    const std::array<int, 256> usage = Doc().reducer.state().useCount;
    Action(ID_DITHER_DIALOG)->trigger();
    Idle();
    frame_->RunCommand(ID_ANTIALIAS);
    Idle();
    CAntiAliasDialog* dlg = frame_->AntiAliasDialog();
    QVERIFY(dlg && dlg->isVisible());
    QVERIFY(!frame_->DitherDialog()->isVisible());  // hidden while the preview is open
    QVERIFY(!Action(ID_DITHER_DIALOG)->isEnabled());
    QTest::mouseClick(FindNamed<QRadioButton>(dlg, QStringLiteral("3")), Qt::LeftButton);
    QTRY_VERIFY(!frame_->LongWorkRunning());
    QVERIFY(Button(dlg, "OK")->isEnabled());
    QTest::mouseClick(Button(dlg, "キャンセル"), Qt::LeftButton);
    Idle();
    QVERIFY(frame_->AntiAliasDialog() == nullptr);
    QVERIFY(Doc().reducer.state().palette == palette);
    QCOMPARE(Doc().reducer.state().colnum, colnum);
    QVERIFY(Doc().reducer.state().useCount == usage);
    QVERIFY(Action(ID_ANTIALIAS)->isEnabled());
  }

  void correctionSliderAppliesWhenLetGo() {
    frame_->RunCommand(ID_FIXED_PALETTE);
    frame_->RunCommand(ID_CORR_TOOLBAR);
    Idle();
    QVERIFY(Doc().fixedPalMode);
    QSlider* slider = frame_->CorrectionSlider();
    QVERIFY(slider->isVisible() && slider->isEnabled());
    QCOMPARE(slider->value(), 0);

    // The same mapping made directly by the document.
    HeadlessUi ui;
    CPavaDoc expected(ui);
    expected.settings.InitColnum = 6;
    expected.OpenPicture(picture_);
    expected.ToggleFixedPalette();
    expected.ApplyCorrection(slider->pageStep());
    QVERIFY(expected.idxImage != Doc().idxImage);

    slider->setFocus();
    QTest::keyPress(slider, Qt::Key_PageUp);
    QCOMPARE(slider->value(), slider->pageStep());
    QCOMPARE(Doc().reducer.state().corrMargin, 0);  // not yet: the key is still down
    QTest::keyRelease(slider, Qt::Key_PageUp);
    QTRY_COMPARE(Doc().reducer.state().corrMargin, slider->pageStep());
    QTRY_VERIFY(!frame_->LongWorkRunning());
    QVERIFY(Doc().idxImage == expected.idxImage);
    Idle();
    QVERIFY(Action(ID_EDIT_UNDO)->isEnabled());

    // Dragged with the mouse: nothing while the handle is held, the
    // position it is let go at when released.
    QStyleOptionSlider opt;
    opt.initFrom(slider);
    opt.orientation = slider->orientation();
    opt.minimum = slider->minimum();
    opt.maximum = slider->maximum();
    opt.sliderPosition = opt.sliderValue = slider->value();
    const QPoint handle =
        slider->style()
            ->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, slider)
            .center();
    QTest::mousePress(slider, Qt::LeftButton, {}, handle);
    QTest::mouseMove(slider, handle + QPoint(60, 0));
    QVERIFY(slider->value() > slider->pageStep());
    QCOMPARE(Doc().reducer.state().corrMargin, slider->pageStep());
    QTest::mouseRelease(slider, Qt::LeftButton, {}, handle + QPoint(60, 0));
    QTRY_COMPARE(Doc().reducer.state().corrMargin, slider->value());
    QTRY_VERIFY(!frame_->LongWorkRunning());
  }
};

QTEST_MAIN(ToolFrameTest)
#include "dialogs_tool_frame_test.moc"
