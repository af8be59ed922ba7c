// CPavaApp: the application object. It owns every user setting for the
// whole run: read from ~/.config/Wen_KB/Pavatinto.conf at start-up and
// written back when the program ends. It also knows the desktop's work area
// for placing the main window and the dialogs that remember their position.
#pragma once

#include <QRect>
#include <QString>
#include <string>

#include "doc/settings.h"
#include "doc/settings_store.h"

class QWidget;

namespace pava {

class CPavaApp {
 public:
  // `settingsPath`: the profile file; empty means the default location.
  explicit CPavaApp(std::string settingsPath = {});

  // Reads the settings (missing values take their defaults).
  void Start();
  // Writes every setting back; false when the file could not be written.
  bool Exit();

  PavaSettings settings;
  const std::string& SettingsPath() const { return store_.Path(); }

  // The available geometry of the primary screen (the work area).
  Rect WorkArea() const;
  // Moves a window's top-left corner to a remembered point kept inside the
  // work area, without changing its size.
  void PlaceWindow(QWidget* window, const DialogPos& remembered) const;
  // The position to remember for a window when it closes.
  static DialogPos WindowPos(const QWidget* window);

 private:
  IniSettingsStore store_;
};

}  // namespace pava
