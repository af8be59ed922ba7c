// The window frame of the program's fixed-size dialogs and tool windows.
#pragma once

#include <QWidget>

namespace pava {

// A title, a close box and, where the dialog offers What's This help, the
// "?" box; no minimise or maximise box, which a window of fixed size has no
// use for. Call before the window is first shown.
inline void UseFixedDialogFrame(QWidget* window, bool contextHelp = false) {
  Qt::WindowFlags flags = (window->windowFlags() & Qt::WindowType_Mask) | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
  if (contextHelp) flags |= Qt::WindowContextHelpButtonHint;
  window->setWindowFlags(flags);
}

}  // namespace pava
