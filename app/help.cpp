// Help: the help page opens in a window of the program (a QTextBrowser with
// back, forward and contents buttons); Shift+F1 enters What's This mode.
// The page is the installed copy under share/pava/help when there is one
// beside the program, else the copy compiled into the program.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QWhatsThis>
#include <QWidget>

#include "app/shell_parts.h"
#include "doc/commands.h"
#include "doc/window_place.h"

namespace pava {

void EnsureResources();  // icons.cpp

namespace {

constexpr char kHomePage[] = "https://pavatinto.example.org/";
constexpr char kResourcePage[] = "qrc:/help/pava.html";

// The page beside an installed program: <prefix>/bin/pava reads
// <prefix>/share/pava/help/pava.html.
QUrl HelpPageUrl() {
  EnsureResources();
  const QString installed = QDir(QCoreApplication::applicationDirPath())
                                .absoluteFilePath(QStringLiteral("../share/pava/help/pava.html"));
  if (QFileInfo::exists(installed)) return QUrl::fromLocalFile(QDir::cleanPath(installed));
  return QUrl(QString::fromLatin1(kResourcePage));
}

class HelpWindow : public QWidget {
 public:
  explicit HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("helpWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromUtf8("Pavatinto ヘルプ"));
    setAccessibleName(windowTitle());
    setWindowIcon(AppIcon());
    resize(760, 640);

    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    auto* back = NewButton(QString::fromUtf8("戻る"), bar);
    auto* forward = NewButton(QString::fromUtf8("進む"), bar);
    auto* home = NewButton(QString::fromUtf8("目次"), bar);
    bar->addStretch(1);
    layout->addLayout(bar);

    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("helpBrowser"));
    browser_->setAccessibleName(windowTitle());
    browser_->setOpenExternalLinks(true);
    layout->addWidget(browser_, 1);

    back->setEnabled(false);
    forward->setEnabled(false);
    connect(back, &QPushButton::clicked, browser_, &QTextBrowser::backward);
    connect(forward, &QPushButton::clicked, browser_, &QTextBrowser::forward);
    connect(home, &QPushButton::clicked, browser_, &QTextBrowser::home);
    connect(browser_, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward, &QPushButton::setEnabled);
    browser_->setSource(HelpPageUrl());
  }

  void ShowContents() {
    browser_->home();
    browser_->scrollToAnchor(QString());
  }

 private:
  QPushButton* NewButton(const QString& text, QHBoxLayout* bar) {
    auto* b = new QPushButton(text, this);
    b->setAccessibleName(text);
    b->setAutoDefault(false);
    bar->addWidget(b);
    return b;
  }

  QTextBrowser* browser_ = nullptr;
};

QPointer<HelpWindow>& TheHelpWindow() {
  static QPointer<HelpWindow> window;
  return window;
}

}  // namespace

void ShowHelp(QWidget* parent, int command) {
  if (command == ID_CONTEXT_HELP) {
    QWhatsThis::enterWhatsThisMode();
    return;
  }
  QPointer<HelpWindow>& window = TheHelpWindow();
  if (!window) {
    QWidget* owner = parent ? parent->window() : nullptr;
    window = new HelpWindow(owner);
    // Over the main window, and whole inside the screen's work area (a
    // window manager may otherwise push its lower part off the screen).
    QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (screen) {
      const QRect work = screen->availableGeometry();
      const QSize frame(8, 32);  // room for a window manager's frame
      const QSize size = window->size().boundedTo(work.size() - frame);
      window->resize(size);
      const QPoint centre = owner ? owner->frameGeometry().center() : work.center();
      const Point at = PlaceWindow(
          size.width() + frame.width(), size.height() + frame.height(),
          Point{centre.x() - size.width() / 2, centre.y() - size.height() / 2},
          Rect{work.left(), work.top(), work.left() + work.width(), work.top() + work.height()});
      window->move(at.x, at.y);
    }
  } else {
    window->ShowContents();
  }
  window->show();
  window->raise();
  window->activateWindow();
}

QString HomePageUrl() {
  return QString::fromLatin1(kHomePage);
}

}  // namespace pava
