// pava: the desktop program. A file named on the command line is opened as
// if it had been dropped on the window.
#include <QApplication>
#include <QLibraryInfo>
#include <QStringList>
#include <QTranslator>
#include <csignal>

#include "app/main_frame.h"
#include "app/pava_app.h"

int main(int argc, char** argv) {
  // A file-size limit makes a save fail with its message, as a full disk
  // does, instead of ending the program with the picture unsaved.
  std::signal(SIGXFSZ, SIG_IGN);
  QApplication qapp(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Wen_KB"));
  QApplication::setApplicationName(QStringLiteral("Pavatinto"));
  // The whole interface is Japanese, whatever the locale: Qt's own texts
  // (file dialog, message box buttons, edit menus) are shown in Japanese too.
  QTranslator qtbase;
  if (qtbase.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(&qtbase);
  pava::CPavaApp app;
  app.Start();
  int rc = 0;
  {
    pava::CMainFrame frame(app);
    frame.ShowAtStart();
    const QStringList args = QApplication::arguments();
    if (args.size() > 1) frame.OpenFromCommandLine(args.at(1));
    rc = QApplication::exec();
  }
  app.Exit();
  return rc;
}
