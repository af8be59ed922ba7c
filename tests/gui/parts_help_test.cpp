// The help window and the toolbar icons: the help page opens in the
// program's own window and covers every menu command with its keys; the
// page's links lead somewhere; every toolbar button has an icon that draws
// at the sizes the toolbars use.
#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QWhatsThis>

#include "app/main_frame.h"
#include "app/pava_app.h"
#include "app/shell_parts.h"
#include "doc/commands.h"

using namespace pava;

namespace {

// Visibility is part of the match, so a help window that was closed but still exists counts as
// absent. The null result is what the tests rely on to see that help is closed.
QWidget* HelpWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QStringLiteral("helpWindow") && w->isVisible()) return w;
  return nullptr;
}

// A string_view need not end in a null byte, so the length is passed along with the pointer.
QString Text(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// A menu item as the help page names it: without the accelerator, the
// "(&X)" mnemonic written as "(X)".
QString HelpName(std::string_view menuText) {
  return Text(MenuLabel(menuText)).remove(QLatin1Char('&'));
}

QString HelpSource() {
  // The page is read from the source tree, markup included. A file that can't be opened gives an
  // empty string, which callers must rule out themselves.
  QFile f(QStringLiteral(PAVA_SOURCE_DIR "/help/pava.html"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

// Counts the pixels an icon draws (not fully transparent).
int DrawnPixels(const QIcon& icon, int size) {
  const QImage image = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
  // QIcon may return a pixmap smaller than asked for, and a null icon gives an empty one. Both
  // count as nothing drawn, which also keeps the loops below inside the image.
  if (image.width() != size || image.height() != size) return 0;
  int drawn = 0;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) drawn += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
  return drawn;
}

}  // namespace

// Qt Test runs the slots in the order declared here, within one application. A help window left
// open or a What's This mode left on would carry over into the next test, so each test closes what
// it opened.
class PartsHelpTest : public QObject {
  Q_OBJECT

 private slots:
  void helpOpensOneWindowWithThePage();
  void helpPageNamesEveryMenuCommandAndItsKeys();
  void helpPageNamesEveryDialogAndWindow();
  void helpPageLinksLeadToAnchors();
  void contextHelpEntersWhatsThisMode();
  void framesHelpKeysOpenHelp();
  void toolbarButtonsHaveIconsAtEverySize();
};

void PartsHelpTest::helpOpensOneWindowWithThePage() {
  QVERIFY(!HelpWindow());
  ShowHelp(nullptr, ID_HELP);
  QWidget* window = HelpWindow();
  QVERIFY(window);
  QCOMPARE(window->windowTitle(), QString::fromUtf8("Pavatinto ヘルプ"));
  auto* browser = window->findChild<QTextBrowser*>();
  QVERIFY(browser);
  QTRY_VERIFY(browser->toPlainText().contains(QString::fromUtf8("使い方の流れ")));

  // Following a link and asking for help again shows the contents in the
  // same window.
  browser->scrollToAnchor(QStringLiteral("splitan"));
  // Puts a fragment in the source, so that the hasFragment() check below has something to
  // disprove. The old fragment is removed first because a URL holds only one.
  browser->setSource(
      QUrl(browser->source().toString(QUrl::RemoveFragment) + QStringLiteral("#splitan")));
  ShowHelp(nullptr, ID_HELP_FINDER);
  ShowHelp(nullptr, ID_DEFAULT_HELP);
  // HelpWindow() stops at its first match and would not notice a second window, so the windows are
  // counted here.
  int windows = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    windows += w->objectName() == QStringLiteral("helpWindow") && w->isVisible() ? 1 : 0;
  QCOMPARE(windows, 1);
  QCOMPARE(HelpWindow(), window);
  QVERIFY(!browser->source().hasFragment());
  window->close();
}

void PartsHelpTest::helpPageNamesEveryMenuCommandAndItsKeys() {
  ShowHelp(nullptr, ID_HELP);
  QWidget* window = HelpWindow();
  QVERIFY(window);
  auto* browser = window->findChild<QTextBrowser*>();
  QTRY_VERIFY(!browser->toPlainText().isEmpty());
  // The rendered text is searched, so tags inside a name or character entities don't hide a match.
  const QString page = browser->toPlainText();
  for (const MenuDef& menu : MenuBar()) {
    QVERIFY2(page.contains(HelpName(menu.title)), qPrintable(HelpName(menu.title)));
    for (int id : menu.items) {
      if (id == 0) continue;
      const Command* c = FindCommand(id);
      QVERIFY(c);
      QVERIFY2(page.contains(HelpName(c->menuText)), qPrintable(HelpName(c->menuText)));
      const QString keys = Text(MenuShortcut(c->menuText));
      if (!keys.isEmpty()) QVERIFY2(page.contains(keys), qPrintable(keys));
    }
  }
  // The keys of the accelerator table that no menu item shows.
  for (const char* keys : {"Ctrl+Insert", "Shift+Insert", "Alt+BackSpace", "F1", "Shift+F1"})
    QVERIFY2(page.contains(QString::fromLatin1(keys)), keys);
  window->close();
}

void PartsHelpTest::helpPageNamesEveryDialogAndWindow() {
  const QString page = HelpSource();
  QVERIFY(!page.isEmpty());
  // These are looked up in the raw HTML, so each must stand in the page unbroken by tags or
  // entities.
  const char* names[] = {
      "減色の設定", "保存の設定", "表示の設定", "色の設定", "擬似階調", "ギザギザ補正", "原画加工",
      "拡大・縮小", "切り抜き", "回転", "パレット固定", "固定パレット補正", "パレットファイル",
      "Splitan", "kakunin.htm",
      // the tools
      "指示 （範囲選択）", "色選択", "色変更", "色追加", "色調整", "色ロック", "ハイファイ指定",
      "描画",
      // the controls of the settings dialogs
      "自動的に決定", "追加／修正した色を自動的にロックする",
      "パレット付き画像（インデックスカラー）は減色しない", "使用されていない色を自動的に削除する",
      "既存パレットのRGB値を変更しない", "クリップボードから貼り付ける時", "再読み込みする時",
      "画像を開く時", "アプリケーションを終了する時", "16色以下のデータも 8ビットで保存する",
      "PNG、GIFはインターレースで保存する", "画像サイズに応じて配置を変える",
      "ファイルを開いた時の表示"};
  for (const char* name : names) QVERIFY2(page.contains(QString::fromUtf8(name)), name);
}

void PartsHelpTest::helpPageLinksLeadToAnchors() {
  const QString page = HelpSource();
  // All anchors are gathered before any link is checked, since a link may point further down the
  // page.
  QSet<QString> anchors;
  for (const auto& m : QRegularExpression(QStringLiteral("name=\"([^\"]+)\"")).globalMatch(page))
    anchors.insert(m.captured(1));
  int links = 0;
  for (const auto& m : QRegularExpression(QStringLiteral("href=\"#([^\"]+)\"")).globalMatch(page)) {
    QVERIFY2(anchors.contains(m.captured(1)), qPrintable(m.captured(1)));
    ++links;
  }
  // With an empty page the loop above checks nothing, so the count is what makes the test fail.
  QVERIFY(links > 0);

  // The pictures come from the program's resources.
  QVERIFY(!AppIcon().isNull());
  int pictures = 0;
  for (const auto& m :
       QRegularExpression(QStringLiteral("src=\"qrc:([^\"]+)\"")).globalMatch(page)) {
    // The capture starts after "qrc:", so "qrc:/a.png" is looked up as ":/a.png", the form QFile
    // takes for resources.
    QVERIFY2(QFile::exists(QLatin1Char(':') + m.captured(1)), qPrintable(m.captured(1)));
    ++pictures;
  }
  QVERIFY(pictures > 0);
}

void PartsHelpTest::contextHelpEntersWhatsThisMode() {
  QVERIFY(!QWhatsThis::inWhatsThisMode());
  ShowHelp(nullptr, ID_CONTEXT_HELP);
  QVERIFY(QWhatsThis::inWhatsThisMode());
  QVERIFY(!HelpWindow());  // context help opens no window by itself
  QWhatsThis::leaveWhatsThisMode();
}

void PartsHelpTest::framesHelpKeysOpenHelp() {
  QTemporaryDir dir;
  // The settings path lies in the temporary directory, which is declared first and so outlives the
  // app and the frame.
  CPavaApp app(dir.filePath(QStringLiteral("Pavatinto.conf")).toStdString());
  app.Start();
  CMainFrame frame(app);
  frame.show();
  frame.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&frame));
  QVERIFY(!HelpWindow());

  QTest::keyClick(&frame, Qt::Key_F1);
  QWidget* window = HelpWindow();
  QVERIFY(window);
  auto* browser = window->findChild<QTextBrowser*>();
  QTRY_VERIFY(browser->toPlainText().contains(QString::fromUtf8("使い方の流れ")));
  window->close();
  // The window must be gone before Shift+F1 is tried, or the later check that no help window
  // opened would find this one.
  QTRY_VERIFY(!HelpWindow());

  frame.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&frame));
  QTest::keyClick(&frame, Qt::Key_F1, Qt::ShiftModifier);
  QVERIFY(QWhatsThis::inWhatsThisMode());
  QVERIFY(!HelpWindow());
  QWhatsThis::leaveWhatsThisMode();
}

void PartsHelpTest::toolbarButtonsHaveIconsAtEverySize() {
  // The controls embedded in the toolbars (colour-count box, sliders) have none.
  const QSet<int> controls = {ID_COLNUM_BOX, ID_COLNUM_SLIDER, ID_CORR_SLIDER};
  // Kept across all three toolbars, so a drawing repeated on another bar fails too.
  QList<QImage> seen;
  for (auto bar : {MainToolbar(), ColnumToolbar(), CorrectionToolbar()}) {
    for (int id : bar) {
      if (id == 0) continue;
      const QIcon icon = CommandIcon(id);
      if (controls.contains(id)) {
        QVERIFY(icon.isNull());
        continue;
      }
      QVERIFY2(!icon.isNull(), qPrintable(QString::number(id)));
      for (int size : {16, 24, 48}) {
        const int drawn = DrawnPixels(icon, size);
        // Integer division sets the limits: 16 x 16 / 10 is 25, so at least 26 pixels must be
        // drawn; at 24 it is 58 and at 48 it is 231.
        QVERIFY2(drawn > size * size / 10,
                 qPrintable(QStringLiteral("%1 at %2").arg(id).arg(size)));
      }
      // Each button is told apart by its own drawing.
      const QImage image = icon.pixmap(24, 24).toImage();
      // QImage compares by content, so two separate icons with equal pixels count as the same
      // drawing.
      QVERIFY2(!seen.contains(image), qPrintable(QString::number(id)));
      seen << image;
    }
  }
  QVERIFY(CommandIcon(ID_APP_EXIT).isNull());
  QVERIFY(CommandIcon(0).isNull());
  // More than 1152 of the 2304 pixels must be drawn, a far higher share than the tenth asked of
  // toolbar icons.
  QVERIFY(DrawnPixels(AppIcon(), 48) > 48 * 48 / 2);
}

QTEST_MAIN(PartsHelpTest)
#include "parts_help_test.moc"
