// The command surface of pava in one table: every command id with its menu
// text, accelerator, status-bar prompt and tool tip, the object that handles
// it, its handler, and the rules that enable and check its menu item and
// toolbar button. The rules read the document and a few facts of the frame
// (FrameState); they are evaluated whenever a menu opens and whenever the
// toolbars are updated on idle. The GUI builds its menu bar (kMenuBar), its
// accelerators (kAccelerators) and its toolbars (kToolbar*) from here.
// The commands themselves (symbol, id, menu text, handler, rules) are listed
// once, in doc/commands.def.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "doc/pava_doc.h"

namespace pava {

// ---- Command ids ----
// Framework commands keep the framework's numbers. The tools ID_TOOL_POINT
// ... ID_TOOL_PEN are declared with the document.
#define PAVA_COMMAND(sym, id, text, handler, run, enabled, checked) constexpr int sym = id;
#define PAVA_TOOL(sym, text, run, enabled, checked)
#include "doc/commands.def"
#undef PAVA_TOOL
#undef PAVA_COMMAND

// ---- What the rules and handlers see besides the document ----

// Facts of the views, the frame and the clipboard, gathered by the GUI
// before it evaluates the rules (pavacli and the tests fill them by hand).
struct FrameState {
  int leftZoom = 0;                // zoom of the left view (0 fit, 1, 2, 4, 8, -2, -4)
  int rightZoom = 0;               // zoom of the right view
  bool leftShowsReduced = false;   // the left view shows the reduced picture at 1:1
  bool ditherDialogShown = false;  // the dithering dialog is shown
  bool correctionBarShown = false;
  bool clipboardHasDib = false;  // the clipboard offers a device-independent bitmap
};

// Modifier keys held while the command was chosen.
struct Modifiers {
  bool alt = false;
  bool shift = false;
};

// The frame and view work the command handlers start (the Qt main frame
// implements it; the headless one records calls).
class FrameUi {
 public:
  virtual ~FrameUi() = default;
  // The zoom of both image views (the left view stays at 1 while it shows
  // the reduced picture at 1:1).
  virtual void SetZoom(int zoom) = 0;
  // The right view's selection in picture coordinates; its screen rectangle
  // is recomputed and its marching-ants timer starts.
  virtual void SetSelection(const SelRect& sel) = 0;
  virtual void FocusRightView() = 0;
  // ID_VIEW_LEFT_ACTUAL: toggles whether the left view shows the reduced picture
  // at 1:1, with the zoom and layout changes that go with it.
  virtual void ToggleLeftActualSize() = 0;
  // The left view stops showing the reduced picture (no other change).
  virtual void StopLeftShowingReduced() = 0;
  // Linked scrolling was switched on: the left view takes the right view's
  // scroll position, clamped to its own range.
  virtual void AlignLeftScrollToRight() = 0;
  virtual void SplitAtCentre() = 0;
  // Shown: its controls are filled from its values. Hidden: its values are
  // taken from its controls.
  virtual void ShowDitherDialog(bool show) = 0;
  virtual void ShowCorrectionBar(bool show) = 0;
  virtual void ReductionSettingsDialog() = 0;  // 減色の設定
  virtual void SaveSettingsDialog() = 0;       // 保存の設定
  virtual void DisplaySettingsDialog() = 0;    // 表示の設定
  // Creates the modeless modify-original sheet; it restores "Scroll" and the
  // dithering dialog from these values when it closes.
  virtual void OpenModifyOriginalSheet(bool ditherWasShown, int savedScroll) = 0;
  // Creates and shows the modeless anti-alias dialog with no level chosen.
  virtual void OpenAntiAliasDialog() = 0;
  // The system shell opens the maker's home page.
  virtual void OpenHomePage() = 0;
  // The help commands (ID_HELP_FINDER, ID_HELP, ID_CONTEXT_HELP, ID_DEFAULT_HELP).
  virtual void Help(int command) = 0;
  // Ends the program (the document's save question runs first).
  virtual void Exit() = 0;
};

struct CommandContext {
  CPavaDoc& doc;
  FrameUi& frame;
  FrameState state;
  Modifiers keys;
};

// ---- The table ----

// Who handles a command.
enum class Handler { Document, MainFrame, Framework, ToolbarControl };

// An enable or check rule: a function of the document and the frame (id is
// the command's own, for rules shared by several commands).
using CommandRule = bool (*)(int id, const CPavaDoc& doc, const FrameState& frame);
using CommandHandler = void (*)(int id, CommandContext& ctx);

struct Command {
  int id;
  std::string_view symbol;    // "ID_FILE_OPEN"
  std::string_view menuText;  // as the menu shows it, "\t" before the accelerator; empty
                              // for commands that have no menu item
  Handler handledBy;
  CommandHandler run;   // null for the toolbar controls, which have their own handling
  CommandRule enabled;  // never null
  CommandRule checked;  // null: never checked
};

// Every command, in id order.
std::span<const Command> AllCommands();
// The entry of a command id, or null.
const Command* FindCommand(int id);

bool IsCommandEnabled(int id, const CPavaDoc& doc, const FrameState& frame);
bool IsCommandChecked(int id, const CPavaDoc& doc, const FrameState& frame);

// Runs a command as the framework does: only when its enable rule allows it
// and it has a handler. Returns whether the handler ran.
bool ExecuteCommand(int id, CommandContext& ctx);

// ---- Texts ----

// The status-bar prompt of a command: its string-table text up to the line
// break; empty when the table has none.
std::string_view CommandPrompt(int id);
// Its tool tip: the string-table text after the line break; without one, the
// menu text with the accelerator, the "(&X)" mnemonic and a trailing "..."
// removed.
std::string CommandToolTip(int id);
// The menu text without the accelerator part.
std::string_view MenuLabel(std::string_view menuText);
// The accelerator part of a menu text ("Ctrl+O"), empty when it has none.
std::string_view MenuShortcut(std::string_view menuText);

// ---- Menus ----

struct MenuDef {
  std::string_view title;      // "ﾌｧｲﾙ(&F)"
  std::span<const int> items;  // command ids in order; 0 is a separator
};
// The menu bar, left to right.
std::span<const MenuDef> MenuBar();

// ---- Accelerators ----

enum class Key {
  Letter,  // ch holds 'A'..'Z'
  Insert,
  Backspace,
  Home,
  PageUp,
  PageDown,
  Plus,
  F1,
};

struct KeyChord {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool keypad = false;  // the key of the numeric keypad
  Key key = Key::Letter;
  char ch = 0;
  bool operator==(const KeyChord&) const = default;
};

struct Accelerator {
  std::string_view keys;  // QKeySequence portable text ("Ctrl+PgDown", "Ctrl+Num++")
  int command;
};
// The accelerator table.
std::span<const Accelerator> AcceleratorTable();

// Parses a key text: the portable names of the accelerator table and the
// names menu texts show ("Ctrl+PgDn", "Ctrl+Insert", "Alt+BackSpace").
// Nothing for a text it does not know.
std::optional<KeyChord> ParseKeyChord(std::string_view text);
// The command an accelerator starts, or 0.
int CommandForKey(const KeyChord& chord);

// ---- Toolbars ----
// Buttons in order; 0 is a separator.
std::span<const int> MainToolbar();        // the main toolbar
std::span<const int> ColnumToolbar();      // the colour-count toolbar
std::span<const int> CorrectionToolbar();  // the correction toolbar

// ---- Zoom steps ----
// The zoom that zoom in / zoom out give from a right-view zoom; nothing at
// the end of the range (8 for zoom in, -4 for zoom out).
std::optional<int> ZoomInStep(int zoom);
std::optional<int> ZoomOutStep(int zoom);

}  // namespace pava
