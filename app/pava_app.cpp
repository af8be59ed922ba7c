/*
 * Ties the program's run to its settings store: Start loads before the settings are read, Exit
 * fills the store before saving it, and window positions are worked out against the primary
 * screen.
 */
#include "app/pava_app.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace pava {

CPavaApp::CPavaApp(std::string settingsPath)
    : store_(settingsPath.empty() ? DefaultSettingsPath() : std::move(settingsPath)) {}

void CPavaApp::Start() {
  store_.Load();
  settings.Read(store_, CurrentDirectory());
}

bool CPavaApp::Exit() {
  settings.Write(store_);
  return store_.Save();
}

Rect CPavaApp::WorkArea() const {
  QScreen* screen = QGuiApplication::primaryScreen();
  const QRect r = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  // Right and bottom are one past the last pixel: the fallback gives 0, 0, 1024, 768, where
  // QRect::right() would give 1023.
  return Rect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void CPavaApp::PlaceWindow(QWidget* window, const DialogPos& remembered) const {
  if (!window) return;
  const QRect frame = window->frameGeometry();
  const Point p =
      pava::PlaceWindow(frame.width(), frame.height(), remembered.AsPoint(), WorkArea());
  window->move(p.x, p.y);
}

DialogPos CPavaApp::WindowPos(const QWidget* window) {
  const QPoint p = window->frameGeometry().topLeft();
  return DialogPos{p.x(), p.y()};
}

}  // namespace pava
