// CommandActions: the QActions of every command in the command table, the
// menu bar, the accelerators and the toolbar buttons built from it, and the
// idle update that sets each action's enabled and checked state from the
// table's rules.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <map>
#include <span>

class QAction;
class QMenuBar;
class QToolBar;

namespace pava {

class CMainFrame;

// The name a command's button or control shows as tool tip and accessible
// name: its tool tip from the table, or for the few commands the table
// leaves without one (help, the toolbar controls) a name of their own.
QString CommandName(int id);

class CommandActions : public QObject {
  Q_OBJECT
 public:
  explicit CommandActions(CMainFrame& frame);

  // The action of a command id (null for the toolbar controls).
  QAction* Action(int id) const;
  const std::map<int, QAction*>& All() const { return actions_; }

  void BuildMenus(QMenuBar* bar);
  // Adds the buttons of a toolbar list; the controls (box, sliders) are
  // added by `control` in their place.
  void FillToolBar(QToolBar* bar, std::span<const int> ids,
                   const std::function<void(int)>& control);

  // Evaluates every rule now.
  void Update();
  // Evaluates them at the next idle moment.
  void Schedule();

 private:
  void AddToolButton(QToolBar* bar, int id);

  CMainFrame& frame_;
  std::map<int, QAction*> actions_;
  QTimer idle_;
};

}  // namespace pava
