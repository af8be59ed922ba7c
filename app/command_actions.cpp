#include "app/command_actions.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "app/main_frame.h"
#include "app/shell_parts.h"
#include "doc/commands.h"

namespace pava {
namespace {

QString Q(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The commands whose handlers may run a modal dialog: the file and settings
// dialogs, and the question whether to save the picture first (paste, reload,
// exit). They run from the event loop, after whatever triggered them has
// returned: a screen reader's or GUI robot's action on a menu item gets its
// answer at once instead of waiting, blocked, until the dialog is closed.
bool RunsModalDialog(int id) {
  switch (id) {
    case ID_EDIT_PASTE:
    case ID_FILE_RELOAD:
    case ID_APP_EXIT:
    case ID_FILE_OPEN:
    case ID_FILE_SAVE:
    case ID_FILE_SAVE_AS:
    case ID_FILE_PALETTE_READ:
    case ID_FILE_PALETTE_WRITE:
    case ID_OPT_REDUCTION:
    case ID_OPT_SAVE:
    case ID_OPT_DISPLAY:
      return true;
    default:
      return false;
  }
}

bool IsToolbarControl(int id) {
  return id == ID_COLNUM_BOX || id == ID_COLNUM_SLIDER || id == ID_CORR_SLIDER;
}

}  // namespace

QString CommandName(int id) {
  const std::string tip = CommandToolTip(id);
  if (!tip.empty()) return QString::fromStdString(tip);
  switch (id) {
    case ID_COLNUM_BOX:
      return QStringLiteral("色数");
    case ID_COLNUM_SLIDER:
      return QStringLiteral("色数スライダー");
    case ID_CORR_SLIDER:
      return QStringLiteral("補正スライダー");
    case ID_HELP:
    case ID_DEFAULT_HELP:
      return QStringLiteral("ヘルプ");
    case ID_CONTEXT_HELP:
      return QStringLiteral("状況依存ヘルプ");
    default:
      return {};
  }
}

CommandActions::CommandActions(CMainFrame& frame) : QObject(&frame), frame_(frame) {
  for (const Command& c : AllCommands()) {
    if (IsToolbarControl(c.id)) continue;
    const int id = c.id;
    QString label = Q(MenuLabel(c.menuText));
    const QString tip = CommandName(id);
    if (label.isEmpty()) label = tip;
    auto* action = new QAction(label, &frame);
    action->setObjectName(Q(c.symbol));
    action->setData(id);
    action->setToolTip(tip);
    action->setStatusTip(Q(CommandPrompt(id)));
    action->setWhatsThis(Q(CommandPrompt(id)));
    const QIcon icon = CommandIcon(id);
    if (!icon.isNull()) action->setIcon(icon);
    action->setIconVisibleInMenu(false);
    action->setCheckable(c.checked != nullptr);
    QList<QKeySequence> keys;
    for (const Accelerator& a : AcceleratorTable())
      if (a.command == id) keys.append(QKeySequence(Q(a.keys), QKeySequence::PortableText));
    if (!keys.isEmpty()) {
      action->setShortcuts(keys);
      action->setShortcutContext(Qt::WindowShortcut);
    }
    // Accelerators work from anywhere in the window, menu item or not.
    frame.addAction(action);
    // A checkable action toggles itself; RunCommand sets it back to its rule.
    connect(action, &QAction::triggered, this, [this, id] {
      if (RunsModalDialog(id))
        QTimer::singleShot(0, this, [this, id] { frame_.RunCommand(id); });
      else
        frame_.RunCommand(id);
    });
    actions_[id] = action;
  }
  idle_.setSingleShot(true);
  idle_.setInterval(0);
  connect(&idle_, &QTimer::timeout, this, &CommandActions::Update);
}

QAction* CommandActions::Action(int id) const {
  auto it = actions_.find(id);
  return it == actions_.end() ? nullptr : it->second;
}

void CommandActions::BuildMenus(QMenuBar* bar) {
  for (const MenuDef& m : MenuBar()) {
    QMenu* menu = bar->addMenu(Q(m.title));
    menu->setToolTipsVisible(false);
    for (int id : m.items) {
      if (id == 0) {
        menu->addSeparator();
        continue;
      }
      if (QAction* a = Action(id)) menu->addAction(a);
    }
    // The rules are evaluated whenever a menu opens.
    connect(menu, &QMenu::aboutToShow, this, &CommandActions::Update);
  }
}

void CommandActions::AddToolButton(QToolBar* bar, int id) {
  QAction* a = Action(id);
  if (!a) return;
  bar->addAction(a);
  if (QWidget* w = bar->widgetForAction(a)) {
    w->setAccessibleName(a->toolTip());
    w->setObjectName(a->objectName() + QStringLiteral("_button"));
  }
}

void CommandActions::FillToolBar(QToolBar* bar, std::span<const int> ids,
                                 const std::function<void(int)>& control) {
  // The button Qt shows at the end of a toolbar too short for its buttons
  // (it opens the ones that do not fit) has no text of its own: screen
  // readers and GUI robots find it by this name.
  for (QToolButton* more : bar->findChildren<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
    more->setAccessibleName(QStringLiteral("その他のボタン"));
  for (int id : ids) {
    if (id == 0)
      bar->addSeparator();
    else if (IsToolbarControl(id))
      control(id);
    else
      AddToolButton(bar, id);
  }
}

void CommandActions::Update() {
  idle_.stop();
  if (frame_.LongWorkRunning()) return;  // the document is not read while it works
  CPavaDoc& doc = frame_.Doc();
  const FrameState state = frame_.GatherState();
  for (auto& [id, action] : actions_) {
    const bool enabled = IsCommandEnabled(id, doc, state);
    if (action->isEnabled() != enabled) action->setEnabled(enabled);
    if (action->isCheckable()) {
      const bool checked = IsCommandChecked(id, doc, state);
      if (action->isChecked() != checked) action->setChecked(checked);
    }
  }
  frame_.UpdateControlStates(state);
}

void CommandActions::Schedule() {
  if (!idle_.isActive()) idle_.start();
}

}  // namespace pava
