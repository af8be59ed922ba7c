// The parts of the desktop shell that live in their own files and that the
// main frame calls: the settings dialogs, the file dialogs with their check
// boxes, help, and the toolbar icons.
#pragma once

#include <QIcon>
#include <QString>
#include <string_view>

#include "doc/settings.h"
#include "doc/ui.h"

class QWidget;

namespace pava {

// ---- Settings dialogs: "減色の設定", "保存の設定", "表示の設定" ----
// Modal; true when OK wrote the settings (Cancel writes nothing).
bool RunReductionSettingsDialog(QWidget* parent, PavaSettings& settings);
bool RunSaveSettingsDialog(QWidget* parent, PavaSettings& settings);
bool RunDisplaySettingsDialog(QWidget* parent, PavaSettings& settings);

// ---- File dialogs (DocUi's ChooseOpenFile, ChooseSaveFile, ChoosePaletteFile) ----
OpenChoice RunOpenFileDialog(QWidget* parent, std::string_view folder, bool loadOnly,
                             int filterIndex);
SaveChoice RunSaveFileDialog(QWidget* parent, std::string_view folder, std::string_view initialName,
                             int filterIndex, bool output8bit, bool interlace);
FileChoice RunPaletteFileDialog(QWidget* parent, std::string_view folder, bool forSaving,
                                std::string_view initialName);

// ---- Help ----
// ID_HELP_FINDER, ID_HELP, ID_DEFAULT_HELP open the help page (F1);
// ID_CONTEXT_HELP enters What's This mode (Shift+F1).
void ShowHelp(QWidget* parent, int command);
// The maker's home page, opened by ID_HOMEPAGE.
QString HomePageUrl();

// ---- Icons ----
// The toolbar icon of a command (null icon when it has none).
QIcon CommandIcon(int commandId);
// The application's icon.
QIcon AppIcon();

}  // namespace pava
