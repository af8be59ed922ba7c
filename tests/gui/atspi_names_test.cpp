// The main frame as a screen reader walks it over AT-SPI: at a width too
// small for its toolbars, every control that shows, the toolbars' overflow
// buttons and the colour-count box's edit field included, has a name.
#include <QAccessible>
#include <QImage>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>
#include <functional>
#include <memory>

#include "app/main_frame.h"
#include "app/pava_app.h"

using namespace pava;

namespace {

bool IsControl(QAccessible::Role role) {
  switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::PageTab:
      return true;
    default:
      return false;
  }
}

// "role (parent's name)" of every showing control under iface that has no name.
void CollectUnnamed(QAccessibleInterface* iface, QStringList& out, int depth = 0) {
  if (!iface || depth > 30) return;
  const QAccessible::State st = iface->state();
  if (st.invisible) return;
  if (IsControl(iface->role()) && iface->text(QAccessible::Name).trimmed().isEmpty()) {
    QAccessibleInterface* parent = iface->parent();
    out << QStringLiteral("role %1 in %2")
               .arg(int(iface->role()))
               .arg(parent ? parent->text(QAccessible::Name) : QString());
  }
  for (int i = 0; i < iface->childCount(); ++i) CollectUnnamed(iface->child(i), out, depth + 1);
}

}  // namespace

class AtspiNamesTest : public QObject {
  Q_OBJECT

 private slots:
  void everyShowingControlOfANarrowFrameHasAName() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString picture = dir.filePath("picture.bmp");
    QImage img(64, 40, QImage::Format_RGB32);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 64; ++x) img.setPixel(x, y, qRgb(x * 4, y * 6, (x * y) & 255));
    QVERIFY(img.save(picture, "BMP"));

    CPavaApp app(dir.filePath("Pavatinto.conf").toStdString());
    app.Start();
    CMainFrame frame(app);
    frame.resize(420, 480);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    frame.Doc().OpenPicture(picture.toStdString());
    QVERIFY(frame.Doc().HasPicture());
    frame.UpdateCommandStates();

    // The frame is narrow enough that a toolbar shows its overflow button.
    bool overflowShown = false;
    for (QToolBar* bar : frame.findChildren<QToolBar*>())
      for (QWidget* w : bar->findChildren<QWidget*>(QStringLiteral("qt_toolbar_ext_button")))
        overflowShown = overflowShown || w->isVisible();
    QVERIFY(overflowShown);

    QStringList unnamed;
    CollectUnnamed(QAccessible::queryAccessibleInterface(&frame), unnamed);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("; "))));
  }
};

QTEST_MAIN(AtspiNamesTest)
#include "atspi_names_test.moc"
