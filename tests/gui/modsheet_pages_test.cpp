// The modify-original sheet on its own: a document over a headless user
// interface, a crop rectangle kept by the test in place of the left view,
// and the sheet's real widgets driven with keys and the mouse.
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <memory>
#include <span>
#include <vector>

#include "app/modify_sheet.h"
#include "dialogs_tool_fixture.h"
#include "doc/headless_ui.h"
#include "doc/pava_doc.h"
#include "modify/modify_image.h"

using namespace pava;

namespace {

const QString kOk = QStringLiteral("Ｏ　Ｋ");

// The headless interface, recording every picture size the left view is
// given (MakePreview gives the preview's, CancelPreview the original's).
class SheetUi : public HeadlessUi {
 public:
  void SetLeftPictureSize(int width, int height) override {
    sizes.push_back(QSize(width, height));
    HeadlessUi::SetLeftPictureSize(width, height);
  }
  std::vector<QSize> sizes;
};

// 0x00RRGGBB of the test picture at (x, y): red across, green down.
uint32_t Rgb(int x, int y, int w, int h) {
  return static_cast<uint32_t>((x * 255 / (w - 1)) << 16 | (y * 255 / (h - 1)) << 8 | 0x60);
}

// A 24-bit BMP of the picture above.
bool WriteBmp(const QString& path, int w, int h) {
  return test::WriteBmp24(path.toStdString(), w, h,
                          [w, h](int x, int y) { return Rgb(x, y, w, h); });
}

// 0x00RRGGBB of a 24-bit bottom-up buffer at picture (x, y).
uint32_t PixelAt(std::span<const uint8_t> buf, int w, int h, int x, int y) {
  const size_t at = static_cast<size_t>(h - 1 - y) * DibPitch(w, 24) + static_cast<size_t>(x) * 3;
  return static_cast<uint32_t>(buf[at + 2] << 16 | buf[at + 1] << 8 | buf[at]);
}

// Every accessible object under `root` that is not invisible: name and role.
void CollectAccessible(QAccessibleInterface* node, QList<QPair<QString, QAccessible::Role>>& out) {
  if (!node || node->state().invisible) return;
  out.append({node->text(QAccessible::Name), node->role()});
  for (int i = 0; i < node->childCount(); ++i) CollectAccessible(node->child(i), out);
}

}  // namespace

class ModSheetPagesTest : public QObject {
  Q_OBJECT

 private:
  // Opens a w x h picture, enters the sheet as the 原画加工 command does and
  // shows it.
  void Open(int w, int h) {
    QVERIFY(dir_.isValid());
    const QString path = dir_.filePath(QStringLiteral("photo.bmp"));
    QVERIFY(WriteBmp(path, w, h));
    ui_ = std::make_unique<SheetUi>();
    settings_ = std::make_unique<PavaSettings>();
    settings_->Scroll = 1;
    settings_->MorgPos = DialogPos{40, 50};
    doc_ = std::make_unique<CPavaDoc>(*ui_, settings_.get());
    doc_->OpenPicture(path.toStdString());
    QVERIFY(doc_->HasPicture());
    QCOMPARE(doc_->imgWidth, w);
    ui_->sizes.clear();
    ui_->titles.clear();
    ui_->onModifySheetDestroyed = [this] {
      if (sheet_) sheet_->End();
    };
    savedScroll_ = doc_->BeginModifyOriginal();
    QCOMPARE(savedScroll_, 1);

    ModifySheetLinks links;
    links.showCropRect = [this](const SelRect& sel, bool shown) {
      ui_->leftSelection = shown ? sel : SelRect{};
      cropShown_ = shown;
      ++cropShows_;
    };
    links.chooseColour = [this](const QColor& initial, QWidget*) -> std::optional<QColor> {
      offeredColour_ = initial;
      return chosenColour_;
    };
    links.closed = [this](bool ditherWasShown) {
      ++closedCalls_;
      closedDither_ = ditherWasShown;
    };
    sheet_ = new CModorg(*doc_, std::move(links), true, savedScroll_, nullptr);
    sheet_->show();
    QVERIFY(QTest::qWaitForWindowExposed(sheet_));
  }

  QWidget* Page() const { return sheet_->Tabs()->currentWidget(); }

  QLineEdit* Field(const QString& name) const {
    for (QLineEdit* e : Page()->findChildren<QLineEdit*>())
      if (e->accessibleName() == name) return e;
    qFatal("no field %s", qPrintable(name));
  }

  QPushButton* Ok() const {
    for (QPushButton* b : Page()->findChildren<QPushButton*>())
      if (b->text() == kOk) return b;
    qFatal("no OK button");
  }

  // Clicks a page's tab as the user does.
  void ShowPage(int index) {
    QTabBar* bar = sheet_->Tabs()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    QCOMPARE(sheet_->Tabs()->currentIndex(), index);
  }

  // Selects the field's text and types over it, key by key; characters
  // beyond ASCII arrive as an input method commits them.
  void Retype(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    for (QChar c : text) {
      if (c.unicode() < 0x80) {
        QTest::keyClick(edit, c.toLatin1());
      } else {
        QInputMethodEvent commit;
        commit.setCommitString(QString(c));
        QApplication::sendEvent(edit, &commit);
      }
    }
  }

  // Waits for the delayed recompute that enables OK.
  void WaitForOk() { QTRY_VERIFY_WITH_TIMEOUT(Ok()->isEnabled(), 3000); }

  QTemporaryDir dir_;
  std::unique_ptr<SheetUi> ui_;
  std::unique_ptr<PavaSettings> settings_;
  std::unique_ptr<CPavaDoc> doc_;
  QPointer<CModorg> sheet_;
  int savedScroll_ = -1;
  bool cropShown_ = false;
  int cropShows_ = 0;
  std::optional<QColor> chosenColour_;
  QColor offeredColour_;
  int closedCalls_ = 0;
  bool closedDither_ = false;

 private slots:
  void cleanup() {
    if (sheet_) {
      sheet_->End();
      delete sheet_;
    }
    doc_.reset();
    ui_.reset();
    settings_.reset();
    closedCalls_ = 0;
    cropShows_ = 0;
    cropShown_ = false;
    chosenColour_.reset();
  }

  // ---- What the user and the accessibility tree see ----

  void everyControlIsFoundByItsLabel() {
    Open(64, 40);
    QCOMPARE(sheet_->windowTitle(), QStringLiteral("原画加工"));
    QTabWidget* tabs = sheet_->Tabs();
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(tabs->tabText(0), QStringLiteral("拡大・縮小"));
    QCOMPARE(tabs->tabText(1), QStringLiteral(" 回  転 "));
    QCOMPARE(tabs->tabText(2), QStringLiteral("切り抜き"));

    using Role = QAccessible::Role;
    const Role edit = QAccessible::EditableText, button = QAccessible::Button;
    const QList<QList<QPair<QString, Role>>> expected = {
        {{"幅", edit},
         {"高さ", edit},
         {"幅 ％", edit},
         {"高さ ％", edit},
         {"縦横比固定", QAccessible::CheckBox},
         {kOk, button}},
        {{"角度", edit}, {"背景色", button}, {kOk, button}},
        {{"始点 X", edit}, {"始点 Y", edit}, {"幅", edit}, {"高さ", edit}, {kOk, button}},
    };
    const QList<QString> firstField = {"幅", "角度", "始点 X"};
    for (int page = 0; page < 3; ++page) {
      if (page > 0) ShowPage(page);
      QList<QPair<QString, Role>> seen;
      CollectAccessible(QAccessible::queryAccessibleInterface(sheet_.data()), seen);
      for (const auto& want : expected[page]) {
        const auto count = seen.count(want);
        QVERIFY2(count == 1, qPrintable(QStringLiteral("page %1: \"%2\" seen %3 times")
                                            .arg(page)
                                            .arg(want.first)
                                            .arg(count)));
      }
      // The first field of the page has the focus.
      QCOMPARE(sheet_->focusWidget(), Field(firstField[page]));
    }
  }

  // ---- 拡大・縮小 ----

  void resizeFieldsFollowAnEdit_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("shown");  // 幅, 高さ, 幅 ％, 高さ ％ afterwards
    QTest::addColumn<QString>("message");
    QTest::newRow("half by percent") << "幅 ％"
                                     << "50" << QStringList{"320", "240", "50", "50"} << "";
    QTest::newRow("700 % is held at 4000")
        << "幅 ％"
        << "700" << QStringList{"4000", "3000", "625", "625"} << "";
    QTest::newRow("height in pixels") << "高さ"
                                      << "120" << QStringList{"160", "120", "25", "25"} << "";
    QTest::newRow("full-width digits") << "幅"
                                       << "３２０" << QStringList{"320", "240", "50", "50"} << "";
    QTest::newRow("not a number") << "幅"
                                  << "x" << QStringList{"640", "480", "100", "100"}
                                  << "正の整数を入力してください。";
    QTest::newRow("negative") << "高さ"
                              << "-" << QStringList{"640", "480", "100", "100"}
                              << "正の整数を入力してください。";
  }

  void resizeFieldsFollowAnEdit() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QStringList, shown);
    QFETCH(QString, message);
    Open(640, 480);
    Retype(Field(field), typed);
    QCOMPARE(Field("幅")->text(), shown[0]);
    QCOMPARE(Field("高さ")->text(), shown[1]);
    QCOMPARE(Field("幅 ％")->text(), shown[2]);
    QCOMPARE(Field("高さ ％")->text(), shown[3]);
    if (message.isEmpty()) {
      QVERIFY(ui_->asked.empty());
      QVERIFY(!Ok()->isEnabled());  // until the recompute
      WaitForOk();
      QCOMPARE(ui_->sizes.back(), QSize(shown[0].toInt(), shown[1].toInt()));
      QCOMPARE(doc_->previewImage.size(),
               static_cast<size_t>(Image24Bytes(shown[0].toInt(), shown[1].toInt())));
    } else {
      QCOMPARE(ui_->Messages(), std::vector<std::string>{message.toStdString()});
      QTest::qWait(CModorg::kRecomputeDelayMs + 200);
      QVERIFY(ui_->sizes.empty());
      QVERIFY(!Ok()->isEnabled());
    }
  }

  void clearingAFieldPutsTheOldValueBack() {
    Open(640, 480);
    Retype(Field("幅"), "320");
    QLineEdit* width = Field("幅");
    width->setCursorPosition(3);
    for (int i = 0; i < 3; ++i) QTest::keyClick(width, Qt::Key_Backspace);
    // "32", "3" are numbers; the empty field is not.
    QCOMPARE(ui_->Messages(), std::vector<std::string>{"正の整数を入力してください。"});
    QCOMPARE(width->text(), QStringLiteral("3"));
    QCOMPARE(Field("高さ")->text(), QStringLiteral("2"));
  }

  void withoutTheAspectOnlyOneSideChanges() {
    Open(640, 480);
    QCheckBox* aspect = Page()->findChild<QCheckBox*>();
    QVERIFY(aspect->isChecked());
    QTest::mouseClick(aspect, Qt::LeftButton, {}, aspect->rect().center());
    QVERIFY(!aspect->isChecked());
    Retype(Field("幅"), "100");
    QCOMPARE(Field("高さ")->text(), QStringLiteral("480"));
    QCOMPARE(Field("幅 ％")->text(), QStringLiteral("15"));
    QCOMPARE(Field("高さ ％")->text(), QStringLiteral("100"));
  }

  void onlyTheLastOfQuickEditsRecomputes() {
    Open(640, 480);
    QLineEdit* percent = Field("幅 ％");
    Retype(percent, "3");
    QTest::qWait(CModorg::kRecomputeDelayMs * 5 / 8);
    QTest::keyClick(percent, '0');
    // 800 ms after the first key but not after the second: nothing yet.
    QTest::qWait(CModorg::kRecomputeDelayMs * 5 / 8);
    QVERIFY(ui_->sizes.empty());
    QVERIFY(!Ok()->isEnabled());
    WaitForOk();
    QTest::qWait(CModorg::kRecomputeDelayMs + 200);
    QCOMPARE(ui_->sizes, std::vector<QSize>{QSize(192, 144)});
  }

  void returnAppliesOnceOkIsEnabled() {
    Open(640, 400);
    QLineEdit* width = Field("幅");
    Retype(width, "320");
    QTest::keyClick(width, Qt::Key_Return);
    QCOMPARE(doc_->imgWidth, 640);  // the preview is not made yet
    QTRY_COMPARE_WITH_TIMEOUT(doc_->imgWidth, 320, 3000);
    QCOMPARE(doc_->imgHeight, 200);
    QCOMPARE(ui_->title, std::string("Pavatinto　　photo.bmp　(320x200x24)"));
    QVERIFY(doc_->IsModified());
    QCOMPARE(doc_->busyMode, 0);
    QCOMPARE(closedCalls_, 1);
    QTRY_VERIFY(sheet_.isNull());  // deleted once back in the event loop
  }

  void okSetsTheTitleWithTheNewSize() {
    Open(640, 480);
    Retype(Field("幅 ％"), "50");
    WaitForOk();
    // The preview is the picture scaled: its corners keep their colours.
    QCOMPARE(PixelAt(doc_->previewImage, 320, 240, 0, 0), Rgb(0, 0, 640, 480));
    QCOMPARE(PixelAt(doc_->previewImage, 320, 240, 319, 239), Rgb(639, 479, 640, 480));
    QTest::mouseClick(Ok(), Qt::LeftButton);
    QCOMPARE(doc_->imgWidth, 320);
    QCOMPARE(doc_->imgHeight, 240);
    QVERIFY(doc_->previewImage.empty());
    QCOMPARE(ui_->title, std::string("Pavatinto　　photo.bmp　(320x240x24)"));
    QCOMPARE(settings_->Scroll, 1);
    QCOMPARE(closedCalls_, 1);
    QVERIFY(closedDither_);
  }

  // ---- 回転 ----

  void angleFieldWrapsIntoHalfATurn_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("angle");
    QTest::newRow("200") << "200" << -160;
    QTest::newRow("-180 stays") << "-180" << -180;
    QTest::newRow("540") << "540" << 180;
    QTest::newRow("90") << "90" << 90;
  }

  void angleFieldWrapsIntoHalfATurn() {
    QFETCH(QString, typed);
    QFETCH(int, angle);
    Open(64, 40);
    ShowPage(1);
    Retype(Field("角度"), typed);
    QVERIFY(ui_->asked.empty());  // a lone "-" on the way is no error
    QCOMPARE(Field("角度")->text(), QString::number(angle));
    QSlider* slider = Page()->findChild<QSlider*>();
    QCOMPARE(slider->value(), angle);
    QCOMPARE(doc_->rotAngle, angle);
    WaitForOk();
    const RotSize size = RotatedSize(64, 40, angle);
    QCOMPARE(ui_->sizes.back(), QSize(size.width, size.height));
    QVERIFY(!doc_->previewImage.empty());
  }

  void sliderReleasePreviewsAtOnce() {
    Open(64, 40);
    ShowPage(1);
    QSlider* slider = Page()->findChild<QSlider*>();
    QVERIFY(!Ok()->isEnabled());
    const QPoint handle = slider->rect().center();  // position 0 sits in the middle
    QTest::mousePress(slider, Qt::LeftButton, {}, handle);
    QTest::mouseMove(slider, handle + QPoint(slider->width() / 6, 0));
    QVERIFY(slider->isSliderDown());
    const int angle = slider->value();
    QVERIFY(angle > 0);
    QCOMPARE(Field("角度")->text(), QString::number(angle));
    QVERIFY(ui_->sizes.empty());  // nothing while the handle is held
    QTest::mouseRelease(slider, Qt::LeftButton, {}, handle + QPoint(slider->width() / 6, 0));
    // No waiting: the release made the preview.
    QCOMPARE(doc_->rotAngle, angle);
    const RotSize size = RotatedSize(64, 40, angle);
    QCOMPARE(ui_->sizes, std::vector<QSize>{QSize(size.width, size.height)});
    QVERIFY(Ok()->isEnabled());
    // Keys move it by 15 and preview at once too.
    QTest::keyClick(slider, Qt::Key_Right);
    QCOMPARE(doc_->rotAngle, std::min(angle + 15, 180));
    QCOMPARE(ui_->sizes.size(), size_t{2});
  }

  void backgroundButtonRepaintsThePreview() {
    Open(64, 40);
    settings_->RotBGcol = RotBgColour{1, 2, 3};
    delete sheet_;  // made before the colour was set; make it again
    ModifySheetLinks links;
    links.chooseColour = [this](const QColor& initial, QWidget*) -> std::optional<QColor> {
      offeredColour_ = initial;
      return chosenColour_;
    };
    sheet_ = new CModorg(*doc_, std::move(links), false, savedScroll_, nullptr);
    sheet_->show();
    ShowPage(1);
    Retype(Field("角度"), "45");
    WaitForOk();
    const RotSize size = RotatedSize(64, 40, 45);
    QCOMPARE(PixelAt(doc_->previewImage, size.width, size.height, 0, 0), 0x010203u);

    QPushButton* background = nullptr;
    for (QPushButton* b : Page()->findChildren<QPushButton*>())
      if (b->text() == QStringLiteral("背景色")) background = b;
    QVERIFY(background && background->isEnabled());
    // Cancelled: nothing changes.
    QTest::mouseClick(background, Qt::LeftButton);
    QCOMPARE(offeredColour_, QColor(1, 2, 3));
    QCOMPARE(ui_->sizes.size(), size_t{1});
    // Chosen: the preview is made again at once with the new corners.
    chosenColour_ = QColor(200, 10, 20);
    QTest::mouseClick(background, Qt::LeftButton);
    QCOMPARE(ui_->sizes.size(), size_t{2});
    QCOMPARE(PixelAt(doc_->previewImage, size.width, size.height, 0, 0), 0xC80A14u);
    QCOMPARE(PixelAt(doc_->previewImage, size.width, size.height, size.width - 1, size.height - 1),
             0xC80A14u);
    // The swatch shows it.
    const QImage shot = Page()->grab().toImage();
    QWidget* swatch = nullptr;
    for (QWidget* w : Page()->findChildren<QWidget*>())
      if (w->accessibleName() == QStringLiteral("背景色の見本")) swatch = w;
    QVERIFY(swatch);
    const QPoint mid = swatch->geometry().center();
    QCOMPARE(QColor(shot.pixel(mid * shot.devicePixelRatio())), QColor(200, 10, 20));
    // Closing keeps it for the next time.
    sheet_->close();
    QCOMPARE(settings_->RotBGcol, (RotBgColour{200, 10, 20}));
  }

  // ---- 切り抜き ----

  void cropRectangleFollowsTheFieldsAndADrag() {
    Open(640, 480);
    ShowPage(2);
    // The picture inset by 20 pixels.
    QVERIFY(cropShown_);
    QCOMPARE(doc_->cropActive, 1);
    QCOMPARE(Field("始点 X")->text(), QStringLiteral("20"));
    QCOMPARE(Field("始点 Y")->text(), QStringLiteral("20"));
    QCOMPARE(Field("幅")->text(), QStringLiteral("600"));
    QCOMPARE(Field("高さ")->text(), QStringLiteral("440"));
    QVERIFY(Ok()->isEnabled());

    // A drag in the left view: the fields follow at once, OK stays on.
    sheet_->CropRectDragged(SelRect{100, 50, 300, 250});
    QCOMPARE(Field("始点 X")->text(), QStringLiteral("100"));
    QCOMPARE(Field("始点 Y")->text(), QStringLiteral("50"));
    QCOMPARE(Field("幅")->text(), QStringLiteral("200"));
    QCOMPARE(Field("高さ")->text(), QStringLiteral("200"));
    QVERIFY(Ok()->isEnabled());
    QCOMPARE(doc_->previewWidth, 200);

    // A start beyond the picture is pulled back; the rectangle moves along.
    Retype(Field("始点 X"), "9999");
    QCOMPARE(Field("始点 X")->text(), QStringLiteral("440"));
    QCOMPARE(ui_->leftSelection.left, 440);
    QCOMPARE(ui_->leftSelection.right, 640);
    // A width of 0 becomes 1.
    Retype(Field("高さ"), "0");
    QCOMPARE(Field("高さ")->text(), QStringLiteral("1"));
    QCOMPARE(ui_->leftSelection.bottom, 51);
    Retype(Field("高さ"), "30");
    QVERIFY(!Ok()->isEnabled());
    WaitForOk();
    QVERIFY(ui_->sizes.empty());  // a crop makes no preview before OK

    QTest::mouseClick(Ok(), Qt::LeftButton);
    QCOMPARE(doc_->imgWidth, 200);
    QCOMPARE(doc_->imgHeight, 30);
    QCOMPARE(PixelAt(doc_->orgImage, 200, 30, 0, 0), Rgb(440, 50, 640, 480));
    QCOMPARE(PixelAt(doc_->orgImage, 200, 30, 199, 29), Rgb(639, 79, 640, 480));
    QCOMPARE(doc_->cropActive, 0);
    QCOMPARE(ui_->title, std::string("Pavatinto　　photo.bmp　(200x30x24)"));
  }

  void aRectangleDraggedOutsideIsBroughtBack() {
    Open(640, 480);
    ShowPage(2);
    const int shows = cropShows_;
    sheet_->CropRectDragged(SelRect{600, 400, 700, 500});
    QCOMPARE(Field("始点 X")->text(), QStringLiteral("540"));
    QCOMPARE(Field("始点 Y")->text(), QStringLiteral("380"));
    QCOMPARE(cropShows_, shows + 1);
    QCOMPARE(ui_->leftSelection.right, 640);
    QCOMPARE(ui_->leftSelection.bottom, 480);
  }

  // ---- Pages and closing ----

  void changingPagesDropsThePreview() {
    Open(640, 480);
    Retype(Field("幅 ％"), "50");
    WaitForOk();
    QVERIFY(!doc_->previewImage.empty());
    ShowPage(1);
    QVERIFY(doc_->previewImage.empty());
    QCOMPARE(ui_->sizes.back(), QSize(640, 480));
    QCOMPARE(doc_->rotAngle, 0);
    // A resize edit still pending when the page changes never recomputes.
    ShowPage(0);
    Retype(Field("幅 ％"), "25");
    ShowPage(2);
    const size_t sizes = ui_->sizes.size();
    QTest::qWait(CModorg::kRecomputeDelayMs + 300);
    QCOMPARE(ui_->sizes.size(), sizes);
    QVERIFY(doc_->previewImage.empty());
    // Leaving the crop page hides the rectangle.
    ShowPage(0);
    QVERIFY(!cropShown_);
    QCOMPARE(doc_->cropActive, 0);
  }

  void closingWithoutOkRestoresTheOriginal_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("close box") << false;
    QTest::newRow("Esc") << true;
  }

  void closingWithoutOkRestoresTheOriginal() {
    QFETCH(bool, escape);
    Open(640, 480);
    QCOMPARE(settings_->Scroll, 0);  // linked scrolling is off while open
    QCOMPARE(doc_->busyMode, 1);
    Retype(Field("幅 ％"), "50");
    WaitForOk();
    QVERIFY(!doc_->previewImage.empty());
    sheet_->move(123, 145);
    const QPoint at = sheet_->pos();
    if (escape)
      QTest::keyClick(Field("幅 ％"), Qt::Key_Escape);
    else
      sheet_->close();
    QVERIFY(doc_->previewImage.empty());
    QCOMPARE(doc_->imgWidth, 640);
    QCOMPARE(ui_->sizes.back(), QSize(640, 480));
    QCOMPARE(doc_->busyMode, 0);
    QCOMPARE(settings_->Scroll, 1);
    QCOMPARE(settings_->MorgPos, (DialogPos{at.x(), at.y()}));
    QVERIFY(ui_->titles.empty());
    QVERIFY(!doc_->IsModified());
    QCOMPARE(closedCalls_, 1);
    QTRY_VERIFY(sheet_.isNull());
  }
};

QTEST_MAIN(ModSheetPagesTest)
#include "modsheet_pages_test.moc"
