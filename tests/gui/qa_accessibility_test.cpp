// What a screen reader finds in the program: the main frame and every dialog
// and tool window are walked through their accessibility trees, and every
// interactive control (buttons, check boxes, radio buttons, edits, spin
// boxes, combo boxes, sliders) must carry a name, the label the user sees
// beside or on it where it has one. Windows carry their captions.
#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <functional>
#include <memory>

#include "app/main_frame.h"
#include "app/pava_app.h"
#include "doc/commands.h"
#include "frame_fixture.h"

using namespace pava;

namespace {

// A label's text as it reads: mnemonic ampersands dropped, "&&" kept as one.
QString Readable(QString text) {
  QString out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('&')) {
      if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) out += QLatin1Char('&'), ++i;
      continue;
    }
    out += text[i];
  }
  return out.trimmed();
}

bool Interactive(QAccessible::Role role) {
  switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::ComboBox:
    case QAccessible::Slider:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
      return true;
    default:
      return false;
  }
}

// The label the user sees for `w`: its own text (buttons; a toolbar button
// shows its icon only) or the label whose buddy it is. Empty when it shows
// none.
QString VisibleLabel(QWidget* w) {
  if (auto* t = qobject_cast<QToolButton*>(w); t && t->toolButtonStyle() == Qt::ToolButtonIconOnly)
    return {};
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return Readable(b->text());
  for (QLabel* l : w->window()->findChildren<QLabel*>())
    if (l->buddy() == w && l->isVisible()) return Readable(l->text());
  return {};
}

// An edit that is part of a combo box or a spin box is announced through its
// owner (which the walk checks itself).
bool PartOfCompound(QWidget* w) {
  QWidget* p = w ? w->parentWidget() : nullptr;
  return qobject_cast<QLineEdit*>(w) &&
         (qobject_cast<QComboBox*>(p) || qobject_cast<QAbstractSpinBox*>(p));
}

// Walks the tree below `iface` and lists every fault found.
void Walk(QAccessibleInterface* iface, const QString& where, QStringList& faults, int depth = 0) {
  if (!iface || depth > 40) return;
  if (iface->state().invisible) return;
  QWidget* w = qobject_cast<QWidget*>(iface->object());
  if (Interactive(iface->role()) && w && w->isVisible() && !PartOfCompound(w)) {
    // A combo box's name on this platform is its current item; it is known
    // by its own accessible name or the label pointing at it.
    QString name = iface->text(QAccessible::Name);
    if (iface->role() == QAccessible::ComboBox) {
      name = w->accessibleName();
      for (const auto& [label, relation] : iface->relations(QAccessible::Label))
        if (name.isEmpty()) name = label->text(QAccessible::Name);
    }
    const QString label = VisibleLabel(w);
    const QString what =
        QString("%1: %2 \"%3\"").arg(where, w->metaObject()->className(), w->objectName());
    if (name.trimmed().isEmpty())
      faults << what + " has no accessible name" +
                    (label.isEmpty() ? "" : " (label " + label + ")");
    // A unit after an edit ("％") may be its label; the name then also
    // says which edit it is ("幅 ％").
    else if (!label.isEmpty() && name != label && !name.contains(label))
      faults << what + " is named \"" + name + "\" but shows \"" + label + "\"";
  }
  for (int i = 0; i < iface->childCount(); ++i) Walk(iface->child(i), where, faults, depth + 1);
}

QStringList Faults(QWidget* window, const QString& where) {
  QStringList faults;
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(window);
  if (!iface) return {where + ": no accessible interface"};
  if (iface->text(QAccessible::Name).isEmpty() && window->windowTitle().isEmpty())
    faults << where + ": the window has no caption";
  Walk(iface, where, faults);
  return faults;
}

// Runs `step` on the next modal window once it shows.
void OnNextModal(std::function<void(QWidget*)> step) {
  auto* timer = new QTimer(qApp);  // freed with the application at the latest
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, step] {
    QWidget* top = QApplication::activeModalWidget();
    if (!top || !top->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    step(top);
  });
  timer->start();
}

}  // namespace

class QaAccessibilityTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  test::FrameUnderTest ft_;
  std::unique_ptr<CPavaApp>& app_ = ft_.app;
  std::unique_ptr<CMainFrame>& frame_ = ft_.frame;

  // The visible top-level windows other than the frame.
  QList<QWidget*> ToolWindows() const {
    QList<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != frame_.get() && w->isVisible() && !qobject_cast<QMenu*>(w)) out << w;
    return out;
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    QVERIFY(ft_.Start(dir_, QSize(1000, 700), QSize(160, 120)));
  }

  void cleanupTestCase() { ft_.Stop(); }

  void mainFrameNamesEveryControl() {
    const QStringList faults = Faults(frame_.get(), "main frame");
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    // The correction toolbar, hidden at start, is checked shown as well.
    frame_->RunCommand(ID_CORR_TOOLBAR);
    const QStringList shown = Faults(frame_.get(), "main frame with the correction bar");
    frame_->RunCommand(ID_CORR_TOOLBAR);
    QVERIFY2(shown.isEmpty(), qPrintable(shown.join('\n')));
  }

  // The dialogs that a command opens modally: each is walked while it shows,
  // then closed without changing anything.
  void modalDialogsNameEveryControl_data() {
    QTest::addColumn<int>("command");
    QTest::newRow("reduction settings") << ID_OPT_REDUCTION;
    QTest::newRow("save settings") << ID_OPT_SAVE;
    QTest::newRow("display settings") << ID_OPT_DISPLAY;
    QTest::newRow("open") << ID_FILE_OPEN;
    QTest::newRow("save as") << ID_FILE_SAVE_AS;
    QTest::newRow("palette read") << ID_FILE_PALETTE_READ;
    QTest::newRow("palette write") << ID_FILE_PALETTE_WRITE;
    QTest::newRow("modify original") << ID_FILE_MODIFY_ORG;
    QTest::newRow("colour of a palette entry") << 0;
  }
  void modalDialogsNameEveryControl() {
    QFETCH(int, command);
    QStringList faults;
    bool seen = false;
    OnNextModal([&](QWidget* dialog) {
      seen = true;
      faults =
          Faults(dialog, QString("%1 \"%2\"").arg(QTest::currentDataTag(), dialog->windowTitle()));
      if (dialog->windowTitle().isEmpty()) faults << "the dialog has no caption";
      if (auto* d = qobject_cast<QDialog*>(dialog))
        d->reject();
      else
        dialog->close();
    });
    if (command == 0)
      frame_->EditPaletteColor(0);
    else
      frame_->RunCommand(command);
    // A window that is modeless after all is closed here.
    if (!seen) {
      QTest::qWait(100);
      for (QWidget* w : ToolWindows()) {
        seen = true;
        faults << Faults(w, QString("%1 \"%2\"").arg(QTest::currentDataTag(), w->windowTitle()));
        w->close();
      }
    }
    QVERIFY2(seen, "no dialog opened");
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
  }

  // The tool windows that stay open beside the frame.
  void toolWindowsNameEveryControl_data() {
    QTest::addColumn<int>("command");
    QTest::newRow("dithering") << ID_DITHER_DIALOG;
    QTest::newRow("anti-aliasing") << ID_ANTIALIAS;
    QTest::newRow("help") << ID_HELP_FINDER;
  }
  void toolWindowsNameEveryControl() {
    QFETCH(int, command);
    frame_->RunCommand(command);
    QTRY_VERIFY(!ToolWindows().isEmpty());
    QStringList faults;
    for (QWidget* w : ToolWindows()) {
      if (w->windowTitle().isEmpty()) faults << QString(QTest::currentDataTag()) + ": no caption";
      faults << Faults(w, QString("%1 \"%2\"").arg(QTest::currentDataTag(), w->windowTitle()));
    }
    // Closed again the way the user closes them.
    for (QWidget* w : ToolWindows()) w->close();
    QTRY_VERIFY(ToolWindows().isEmpty());
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
  }
};

QTEST_MAIN(QaAccessibilityTest)
#include "qa_accessibility_test.moc"
