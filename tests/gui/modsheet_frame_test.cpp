// The modify-original sheet inside the main frame: opened by its menu item,
// applied with OK (the title gives the new size), the crop rectangle dragged
// in the real left view, and closed without OK.
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/command_actions.h"
#include "app/main_frame.h"
#include "app/modify_sheet.h"
#include "app/pava_app.h"
#include "dialogs_tool_fixture.h"
#include "doc/commands.h"

using namespace pava;

namespace {

// Full-width letters around an ideographic space. The lookups below compare the button's text and
// accessible name with it exactly, so a plain "OK" would find nothing.
const QString kOk = QStringLiteral("Ｏ　Ｋ");

// A 24-bit BMP, red across and green down.
bool WriteBmp(const QString& path, int w, int h) {
  // The divisors w - 1 and h - 1 stretch each ramp over the full range: with w = 640, x = 639
  // gives red 255. Both sides must therefore be at least 2. Blue stays at 0x60.
  return test::WriteBmp24(path.toStdString(), w, h, [w, h](int x, int y) {
    return static_cast<uint32_t>((x * 255 / (w - 1)) << 16 | (y * 255 / (h - 1)) << 8 | 0x60);
  });
}

// The first object under `node`, not invisible, with this name and role,
// as an accessibility client finds it.
QAccessibleInterface* FindAccessible(QAccessibleInterface* node, const QString& name,
                                     QAccessible::Role role) {
  // An invisible node cuts off its whole subtree, so controls on a tab page that is not showing
  // are not found. That keeps a name used on two pages, such as 幅, from matching the wrong one.
  if (!node || node->state().invisible) return nullptr;
  if (node->role() == role && node->text(QAccessible::Name) == name) return node;
  for (int i = 0; i < node->childCount(); ++i)
    if (QAccessibleInterface* found = FindAccessible(node->child(i), name, role)) return found;
  return nullptr;
}

}  // namespace

// Qt Test runs init and cleanup around each test slot, so every test gets its own application
// object and main frame, while the temporary directory lasts for the whole run. Each test writes
// its picture, opens the sheet through the menu action, drives the real widgets, and then reads
// the result back from the document, the window title and the left view.
class ModSheetFrameTest : public QObject {
  Q_OBJECT

 private:
  void OpenPicture(int w, int h) {
    const QString path = dir_.filePath(QStringLiteral("photo.bmp"));
    QVERIFY(WriteBmp(path, w, h));
    frame_->Doc().OpenPicture(path.toStdString());
    QVERIFY(frame_->Doc().HasPicture());
    QCOMPARE(frame_->Doc().imgWidth, w);
  }

  // The menu item 原画加工 as the user chooses it.
  CModorg* OpenSheet() {
    QAction* item = frame_->Actions().Action(ID_FILE_MODIFY_ORG);
    if (!item) return nullptr;
    // The enabled state is refreshed first, because the check below stands for whether the user
    // could choose the item now.
    frame_->UpdateCommandStates();
    if (!item->isEnabled()) return nullptr;
    item->trigger();
    return qobject_cast<CModorg*>(frame_->ModifySheet());
  }

  // Searches the current page only, since 幅 and 高さ name fields on both the resize and the crop
  // page. The caller must show the right page first: the result is null when no field there has
  // the name.
  static QLineEdit* Field(CModorg* sheet, const QString& name) {
    for (QLineEdit* e : sheet->Tabs()->currentWidget()->findChildren<QLineEdit*>())
      if (e->accessibleName() == name) return e;
    return nullptr;
  }

  static QPushButton* Ok(CModorg* sheet) {
    for (QPushButton* b : sheet->Tabs()->currentWidget()->findChildren<QPushButton*>())
      if (b->text() == kOk) return b;
    return nullptr;
  }

  static void Retype(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    // With everything selected, the first key replaces the old text. The keys arrive one at a
    // time, so the sheet also sees the values in between: "50" passes through "5".
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }

  static void ShowPage(CModorg* sheet, int index) {
    QTabBar* bar = sheet->Tabs()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
  }

  QTemporaryDir dir_;
  std::unique_ptr<CPavaApp> app_;
  std::unique_ptr<CMainFrame> frame_;

 private slots:
  void init() {
    QVERIFY(dir_.isValid());
    app_ =
        std::make_unique<CPavaApp>(dir_.filePath(QStringLiteral("Pavatinto.conf")).toStdString());
    app_->Start();
    // Set to 1 so that the closing test can tell the sheet's 0 from the restored value.
    app_->settings.Scroll = 1;
    frame_ = std::make_unique<CMainFrame>(*app_);
    frame_->resize(1000, 700);
    frame_->show();
    // The tests send mouse events and skip invisible accessible nodes, so the window must really
    // be showing before they start.
    QVERIFY(QTest::qWaitForWindowExposed(frame_.get()));
  }

  void cleanup() {
    // The frame was built on a reference to the application object, so it has to go first.
    frame_.reset();
    app_.reset();
  }

  // What an accessibility client does: finds the fields and buttons by
  // their names, sets the text, presses OK once it is enabled.
  void resizeThenRotateThroughTheAccessibilityTree() {
    OpenPicture(640, 400);
    CModorg* sheet = OpenSheet();
    QVERIFY(sheet);
    QVERIFY(sheet->isVisible());
    QCOMPARE(sheet->windowTitle(), QStringLiteral("原画加工"));
    QCOMPARE(frame_->Doc().busyMode, 1);
    // While the sheet is open the command stays disabled.
    frame_->UpdateCommandStates();
    QVERIFY(!frame_->Actions().Action(ID_FILE_MODIFY_ORG)->isEnabled());

    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(sheet);
    QAccessibleInterface* width = FindAccessible(root, "幅", QAccessible::EditableText);
    QVERIFY(width);
    width->setText(QAccessible::Value, QStringLiteral("320"));
    // The height follows by the picture's proportions: 320 * 400 / 640 = 200.
    QCOMPARE(Field(sheet, "高さ")->text(), QStringLiteral("200"));
    QAccessibleInterface* ok = FindAccessible(root, kOk, QAccessible::Button);
    QVERIFY(ok && ok->actionInterface());
    // An edit leaves OK disabled until the delayed recompute has run, so the test polls with the
    // event loop turning.
    QTRY_VERIFY_WITH_TIMEOUT(!ok->state().disabled, 3000);
    ok->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_VERIFY(frame_->windowTitle().contains(QStringLiteral("(320x200x24)")));
    QCOMPARE(frame_->Doc().busyMode, 0);
    // Waits until the frame has let go of the first sheet, so that the next OpenSheet yields a new
    // one.
    QTRY_VERIFY(frame_->ModifySheet() == nullptr);

    sheet = OpenSheet();
    QVERIFY(sheet);
    // The second sheet is a new object, so the tree is queried again from its root.
    root = QAccessible::queryAccessibleInterface(sheet);
    QAccessibleInterface* tab = FindAccessible(root, " 回  転 ", QAccessible::PageTab);
    QVERIFY(tab && tab->actionInterface());
    tab->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(sheet->Tabs()->currentIndex(), 1);
    // Can be found only now that the rotation page is the visible one.
    QAccessibleInterface* angle = FindAccessible(root, "角度", QAccessible::EditableText);
    QVERIFY(angle);
    angle->setText(QAccessible::Value, QStringLiteral("90"));
    ok = FindAccessible(root, kOk, QAccessible::Button);
    QVERIFY(ok && ok->actionInterface());
    QTRY_VERIFY_WITH_TIMEOUT(!ok->state().disabled, 3000);
    ok->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The quarter turn works on the picture already resized, so 320x200 becomes 200x320.
    QTRY_VERIFY(frame_->windowTitle().contains(QStringLiteral("(200x320x24)")));
    QCOMPARE(frame_->Doc().imgWidth, 200);
    QCOMPARE(frame_->Doc().imgHeight, 320);
  }

  void draggingTheCropRectangleMovesTheFields() {
    OpenPicture(160, 100);
    CModorg* sheet = OpenSheet();
    QVERIFY(sheet);
    ShowPage(sheet, 2);
    ViewSet& views = frame_->Views();
    const SelRect start = views.LeftSelection();
    QVERIFY(!start.IsEmpty());
    QCOMPARE(Field(sheet, "始点 X")->text(), QString::number(start.left));
    QCOMPARE(Field(sheet, "幅")->text(), QString::number(start.right - start.left));
    // At zoom 1 picture coordinates serve directly as mouse positions in the viewport, and 10
    // pixels of mouse travel are 10 pixels of picture.
    QCOMPARE(views.LeftZoom(), 1);  // the small picture is shown at actual size

    // Drag the rectangle by its inside, 10 pixels right and 6 down.
    auto* left = qobject_cast<QAbstractScrollArea*>(views.LeftView());
    QVERIFY(left);
    QWidget* area = left->viewport();
    // The middle of the rectangle, well away from its edges, so the press grabs it as a whole.
    const QPoint from((start.left + start.right) / 2, (start.top + start.bottom) / 2);
    const QPoint to = from + QPoint(10, 6);
    QTest::mousePress(area, Qt::LeftButton, {}, from);
    QTest::mouseMove(area, from + QPoint(5, 3));
    QTest::mouseMove(area, to);
    QTest::mouseRelease(area, Qt::LeftButton, {}, to);
    const SelRect moved = views.LeftSelection();
    // Two moves were sent, yet the shift is the total from the press point, 10 and 6, not a sum of
    // both offsets.
    QCOMPARE(moved.left, start.left + 10);
    QCOMPARE(moved.top, start.top + 6);
    QCOMPARE(Field(sheet, "始点 X")->text(), QString::number(moved.left));
    QCOMPARE(Field(sheet, "始点 Y")->text(), QString::number(moved.top));
    QCOMPARE(Field(sheet, "幅")->text(), QString::number(moved.right - moved.left));
    QCOMPARE(Field(sheet, "高さ")->text(), QString::number(moved.bottom - moved.top));
    // Checked without waiting: after a drag OK is on at once, whereas the typed edit below has to
    // wait for the recompute.
    QVERIFY(Ok(sheet)->isEnabled());

    // Fields typed move the rectangle in the view.
    Retype(Field(sheet, "始点 X"), "0");
    QCOMPARE(views.LeftSelection().left, 0);
    QTRY_VERIFY_WITH_TIMEOUT(Ok(sheet)->isEnabled(), 3000);
    // Copied before OK is clicked, because applying the crop ends the sheet's use of the
    // rectangle. The right and bottom edges are exclusive, so the differences are the new size.
    const SelRect applied = views.LeftSelection();
    QTest::mouseClick(Ok(sheet), Qt::LeftButton);
    QCOMPARE(frame_->Doc().imgWidth, applied.right - applied.left);
    QCOMPARE(frame_->Doc().imgHeight, applied.bottom - applied.top);
    QVERIFY(frame_->windowTitle().contains(QStringLiteral("(%1x%2x24)")
                                               .arg(applied.right - applied.left)
                                               .arg(applied.bottom - applied.top)));
  }

  void theCloseBoxRestoresTheOriginalAndLinkedScrolling() {
    OpenPicture(640, 400);
    const QString title = frame_->windowTitle();
    CModorg* sheet = OpenSheet();
    QVERIFY(sheet);
    // Linked scrolling, set to 1 in init, is off while the sheet is open.
    QCOMPARE(app_->settings.Scroll, 0);
    Retype(Field(sheet, "幅 ％"), "50");
    QTRY_VERIFY_WITH_TIMEOUT(Ok(sheet)->isEnabled(), 3000);
    // Makes sure there is a preview to discard; otherwise the check after closing would prove
    // nothing.
    QVERIFY(!frame_->Doc().previewImage.empty());
    sheet->close();
    QVERIFY(frame_->Doc().previewImage.empty());
    QCOMPARE(frame_->Doc().imgWidth, 640);
    QCOMPARE(frame_->Doc().busyMode, 0);
    QCOMPARE(app_->settings.Scroll, 1);
    QCOMPARE(frame_->windowTitle(), title);
    QTRY_VERIFY(frame_->ModifySheet() == nullptr);
    // The menu item's state is brought up to date only by this call, made once the frame no longer
    // holds the sheet.
    frame_->UpdateCommandStates();
    QVERIFY(frame_->Actions().Action(ID_FILE_MODIFY_ORG)->isEnabled());
  }
};

// Supplies main, which creates the QApplication and runs the slots. The moc output is included
// after it because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(ModSheetFrameTest)
#include "modsheet_frame_test.moc"
