// The toolbar icons and the application icon: our own SVG drawings under
// res/icons/, compiled in with the resource file res/pava.qrc.
#include <QFile>

#include "app/shell_parts.h"
#include "doc/commands.h"

// The resources live in a static library: register them before first use.
static void InitPavaResources() {
  Q_INIT_RESOURCE(pava);
}

namespace pava {

// Called by every function that reads the program's resources.
void EnsureResources() {
  static const bool done = (InitPavaResources(), true);
  (void)done;
}

namespace {

struct IconName {
  int command;
  const char* file;  // under :/icons/, without ".svg"
};

constexpr IconName kIcons[] = {
    {ID_FILE_OPEN, "open"},
    {ID_FILE_MODIFY_ORG, "modify_original"},
    {ID_FILE_SAVE, "save"},
    {ID_FILE_SAVE_AS, "save_as"},
    {ID_TOOL_POINT, "tool_point"},
    {ID_TOOL_PICK, "tool_pick"},
    {ID_TOOL_CHANGE, "tool_change"},
    {ID_TOOL_ADD, "tool_add"},
    {ID_TOOL_ADJUST, "tool_adjust"},
    {ID_TOOL_LOCK, "tool_lock"},
    {ID_TOOL_HIFI, "tool_hifi"},
    {ID_TOOL_PEN, "tool_pen"},
    {ID_DITHER_DIALOG, "dither"},
    {ID_ANTIALIAS, "antialias"},
    {ID_RECONVERT, "reconvert"},
    {ID_VIEW_LEFT_ACTUAL, "left_actual"},
    {ID_VIEW_LINK_SCROLL, "link_scroll"},
    {ID_VIEW_SPLIT_CENTRE, "split_centre"},
    {ID_FIXED_PALETTE, "fixed_palette"},
    {ID_EDIT_UNDO, "undo"},
    {ID_HELP, "help"},
    {ID_HELP_FINDER, "help"},
    {ID_SLIDER_LOCK, "slider_lock"},
    {ID_ZOOM_FIT, "zoom_fit"},
    {ID_ZOOM_1, "zoom_1"},
    {ID_ZOOM_2, "zoom_2"},
    {ID_ZOOM_4, "zoom_4"},
    {ID_ZOOM_8, "zoom_8"},
    {ID_ZOOM_HALF, "zoom_half"},
    {ID_ZOOM_QUARTER, "zoom_quarter"},
    {ID_NOISE_REMOVAL, "noise_removal"},
    {ID_BUMP_CORRECTION, "bump_correction"},
    {ID_SELECT_FILL, "fill_selection"},
    {ID_SELECT_CLEAR, "clear_selection"},
    {ID_CORR_TOOLBAR, "correction"},
};

}  // namespace

QIcon CommandIcon(int commandId) {
  for (const IconName& i : kIcons) {
    if (i.command != commandId) continue;
    EnsureResources();
    const QString path = QStringLiteral(":/icons/%1.svg").arg(QLatin1String(i.file));
    if (!QFile::exists(path)) return {};
    return QIcon(path);
  }
  return {};
}

QIcon AppIcon() {
  EnsureResources();
  return QIcon(QStringLiteral(":/icons/pava.svg"));
}

}  // namespace pava
