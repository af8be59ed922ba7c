/*
 * Holds the program's commands as one table and answers the questions menus, toolbars and keys ask
 * about it. A row from doc/commands.def ties an id to its text, a rule that enables it, an
 * optional rule that checks it and an optional handler. ExecuteCommand finds the row, tests the
 * rule, ends a running highlight and then calls the handler, which works through the document or
 * the frame in the CommandContext. Rules only read the document and the FrameState. Menus,
 * toolbars and accelerators refer to commands by id, and a key press reaches its id through
 * ParseKeyChord and CommandForKey.
 */
#include "doc/commands.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>

#include "doc/edit_tools.h"
#include "res/strings.h"

namespace pava {

namespace {

// ---- Rules ----
// "picture": the reduced picture exists; "idle": busyMode is 0.

bool Pic(const CPavaDoc& d) {
  return d.HasPicture();
}
// busyMode is 1 while the sheet for the original is open and 2 during the anti-alias preview; a
// rule that asks for Idle is off in both.
bool Idle(const CPavaDoc& d) {
  return d.busyMode == 0;
}
bool PicIdle(const CPavaDoc& d) {
  return Pic(d) && Idle(d);
}

// The rules share one signature so that the table can hold them as plain function pointers; each
// ignores the parameters it has no use for.
bool RuleAlways(int, const CPavaDoc&, const FrameState&) {
  return true;
}
bool RuleIdle(int, const CPavaDoc& d, const FrameState&) {
  return Idle(d);
}
bool RulePicture(int, const CPavaDoc& d, const FrameState&) {
  return Pic(d);
}
bool RulePictureIdle(int, const CPavaDoc& d, const FrameState&) {
  return PicIdle(d);
}
// Asks for the original, not for the reduced picture, so it does not depend on a reduction having
// been made.
bool RuleCanReload(int, const CPavaDoc& d, const FrameState&) {
  return !d.orgImage.empty() && !d.fromClipboard && Idle(d);
}
bool RuleOriginalIdle(int, const CPavaDoc& d, const FrameState&) {
  return !d.orgImage.empty() && Idle(d);
}
bool RuleCanUndo(int, const CPavaDoc& d, const FrameState&) {
  return d.undoValid && Idle(d);
}
bool RuleCanPaste(int, const CPavaDoc& d, const FrameState& f) {
  return f.clipboardHasDib && Idle(d);
}
// Stays enabled during the anti-alias preview (busyMode 2).
bool RuleCanClearSelection(int, const CPavaDoc& d, const FrameState&) {
  return !d.Selection().IsEmpty() && d.busyMode != 1;
}
// A fill needs a target and a colour: NO_COLOR (500) lies outside the 256 palette entries and must
// not reach the fill as an index.
bool RuleCanFill(int, const CPavaDoc& d, const FrameState&) {
  return Pic(d) && !d.Selection().IsEmpty() && d.curColor != NO_COLOR && Idle(d);
}
bool RuleColourIdle(int, const CPavaDoc& d, const FrameState&) {
  return d.curColor != NO_COLOR && Idle(d);
}
// The palette has 256 entries, so at colnum 256 there is no free one left to add.
bool RuleCanAddColour(int, const CPavaDoc& d, const FrameState&) {
  return Pic(d) && d.reducer.state().colnum < 256 && !d.fixedPalMode && Idle(d);
}
bool RulePictureIdleFree(int, const CPavaDoc& d, const FrameState&) {
  return PicIdle(d) && !d.fixedPalMode;
}
bool RulePictureIdleFreeNotKept(int, const CPavaDoc& d, const FrameState&) {
  return PicIdle(d) && !d.fixedPalMode && !d.keepIndexed;
}
bool RulePictureIdleNotKept(int, const CPavaDoc& d, const FrameState&) {
  return PicIdle(d) && !d.keepIndexed;
}
// A picture kept with its own palette is re-converted only in fixed-palette mode.
bool RuleCanReconvert(int, const CPavaDoc& d, const FrameState&) {
  // With keepIndexed set and fixedPalMode 0 the result is false; with both set, or with
  // keepIndexed clear, an idle picture is enough.
  return PicIdle(d) && !(d.keepIndexed && !d.fixedPalMode);
}
// maxColnum above 1 matches DecideColnum, which accepts no count below 2. palRebuild lifts that
// limit there, so it enables the controls here too.
bool RuleColnumControls(int, const CPavaDoc& d, const FrameState&) {
  return PicIdle(d) && !d.sliderLock && (d.reducer.state().maxColnum > 1 || d.palRebuild);
}

// Zoom values used throughout: 0 fits the window, a positive value enlarges by that factor, and a
// negative one reduces, so -4 is a quarter. An id not listed also gives 0, the same as
// ID_ZOOM_FIT, so pass zoom command ids only.
int ZoomOfCommand(int id) {
  switch (id) {
    case ID_ZOOM_FIT:
      return 0;
    case ID_ZOOM_1:
      return 1;
    case ID_ZOOM_2:
      return 2;
    case ID_ZOOM_4:
      return 4;
    case ID_ZOOM_8:
      return 8;
    case ID_ZOOM_HALF:
      return -2;
    case ID_ZOOM_QUARTER:
      return -4;
  }
  return 0;
}

// The check mark follows the right view alone: with rightZoom at -2, ID_ZOOM_HALF is checked
// whatever the left view's zoom is.
bool RuleZoomIsMine(int id, const CPavaDoc&, const FrameState& f) {
  return f.rightZoom == ZoomOfCommand(id);
}
// toolId stores the command id of the tool, as RunTool sets it, so this one rule serves every tool
// command.
bool RuleToolIsMine(int id, const CPavaDoc& d, const FrameState&) {
  return d.toolId == id;
}
bool RuleSliderLocked(int, const CPavaDoc& d, const FrameState&) {
  return d.sliderLock != 0;
}
bool RuleLeftShowsReduced(int, const CPavaDoc&, const FrameState& f) {
  return f.leftShowsReduced;
}
bool RuleScrollLinked(int, const CPavaDoc& d, const FrameState&) {
  return d.settings.Scroll != 0;
}
bool RuleFixedMode(int, const CPavaDoc& d, const FrameState&) {
  return d.fixedPalMode != 0;
}
bool RuleDitherShown(int, const CPavaDoc&, const FrameState& f) {
  return f.ditherDialogShown;
}
bool RuleCorrectionShown(int, const CPavaDoc&, const FrameState& f) {
  return f.correctionBarShown;
}

// ---- Handlers ----

void RunReload(int, CommandContext& c) {
  c.doc.Reload();
}
void RunSave(int, CommandContext& c) {
  c.doc.FileSave();
}
void RunSaveAs(int, CommandContext& c) {
  c.doc.FileSaveAs();
}
void RunUndo(int, CommandContext& c) {
  c.doc.Undo();
}
void RunCopy(int, CommandContext& c) {
  c.doc.CopyToClipboard();
}
void RunPaste(int, CommandContext& c) {
  c.doc.PasteFromClipboard();
}
void RunReconvert(int, CommandContext& c) {
  c.doc.Reconvert();
}
void RunFixedPalette(int, CommandContext& c) {
  c.doc.ToggleFixedPalette();
}

// A bare file name without a folder gives an empty string.
std::string FolderOf(const std::string& path) {
  return std::filesystem::path(path).parent_path().string();
}

// The palette-file dialogs start in "PalDir" and store the folder the user
// ended in back into it.
void RunPaletteRead(int, CommandContext& c) {
  FileChoice f = c.doc.Ui().ChoosePaletteFile(c.doc.settings.PalDir, false, "");
  // A cancelled dialog leaves PalDir as it was.
  if (!f.ok) return;
  // Stored before the file is loaded, so the folder is remembered whatever comes of the loading.
  c.doc.settings.PalDir = FolderOf(f.path);
  c.doc.LoadPaletteFile(f.path);
}
void RunPaletteWrite(int, CommandContext& c) {
  // The document's baseName is offered as the file name, where reading offers none.
  FileChoice f = c.doc.Ui().ChoosePaletteFile(c.doc.settings.PalDir, true, c.doc.baseName);
  if (!f.ok) return;
  c.doc.settings.PalDir = FolderOf(f.path);
  c.doc.WritePaletteFile(f.path);
}

void RunExit(int, CommandContext& c) {
  c.frame.Exit();
}
void RunHelp(int id, CommandContext& c) {
  c.frame.Help(id);
}
void RunHomePage(int, CommandContext& c) {
  c.frame.OpenHomePage();
}

// The fixed zooms change the views only when one of them differs.
void RunZoomFixed(int id, CommandContext& c) {
  const int z = ZoomOfCommand(id);
  // Both views are compared because the check mark looks at the right one only. With left at 1 and
  // right at 2, ID_ZOOM_2 is already checked, yet choosing it still has to bring the left view to
  // 2.
  if (c.state.leftZoom != z || c.state.rightZoom != z) c.frame.SetZoom(z);
}
// Steps from the right view's zoom. At the end of the ladder ZoomInStep gives no value and the
// views stay as they are.
void RunZoomIn(int, CommandContext& c) {
  if (std::optional<int> z = ZoomInStep(c.state.rightZoom)) c.frame.SetZoom(*z);
}
void RunZoomOut(int, CommandContext& c) {
  if (std::optional<int> z = ZoomOutStep(c.state.rightZoom)) c.frame.SetZoom(*z);
}

void RunSelectAll(int, CommandContext& c) {
  // Right and bottom are exclusive, so the picture's width and height are used without subtracting
  // 1: 640 x 480 gives {0, 0, 640, 480}.
  c.frame.SetSelection(SelRect{0, 0, c.doc.imgWidth, c.doc.imgHeight});
  // Comes after the selection has been set, so that the refresh finds the new one.
  c.doc.RefreshAfterEdit(1);
}
void RunSelectClear(int, CommandContext& c) {
  c.doc.Ui().ClearSelection();
  c.doc.RefreshAfterEdit(1);
}

void RunTool(int id, CommandContext& c) {
  // The id itself is the tool's identity: RuleToolIsMine compares it to place the check mark.
  c.doc.toolId = id;
  if (id == ID_TOOL_POINT) c.frame.FocusRightView();
  // Choosing any other tool leaves prevToolId alone here.
  if (id == ID_TOOL_HIFI) c.doc.prevToolId = id;
  // Alt held while the pen is chosen draws straight lines.
  if (id == ID_TOOL_PEN) c.doc.penMode = c.keys.alt ? 2 : 1;
}

void RunUnlockAll(int, CommandContext& c) {
  // Any answer but OK returns before a lock is touched.
  if (c.doc.Ui().Ask(LoadString(IDS_ASK_UNLOCK_ALL), MsgButtons::OkCancel) != MsgAnswer::Ok) return;
  c.doc.UnlockAll();
  c.doc.Ui().InvalidateViews();
}
void RunInvertLock2(int, CommandContext& c) {
  c.doc.InvertLock2();
  c.doc.Ui().InvalidateViews();
}
// Keeps the value at 0 or 1. While it is 1, RuleColnumControls disables the colour-count controls.
void RunSliderLock(int, CommandContext& c) {
  c.doc.sliderLock = c.doc.sliderLock ? 0 : 1;
}

void RunLeftActual(int, CommandContext& c) {
  c.frame.ToggleLeftActualSize();
}
void RunLinkScroll(int, CommandContext& c) {
  c.doc.settings.Scroll = c.doc.settings.Scroll ? 0 : 1;
  // Only switching the link on moves the left view, so that both start from the same place;
  // switching it off leaves each where it is.
  if (c.doc.settings.Scroll) c.frame.AlignLeftScrollToRight();
}
void RunSplitCentre(int, CommandContext& c) {
  c.frame.SplitAtCentre();
}
void RunReductionDialog(int, CommandContext& c) {
  c.frame.ReductionSettingsDialog();
}
void RunSaveDialog(int, CommandContext& c) {
  c.frame.SaveSettingsDialog();
}
void RunDisplayDialog(int, CommandContext& c) {
  c.frame.DisplaySettingsDialog();
}
// The same command shows and hides the dialog: it asks for the opposite of the state the frame
// reported.
void RunDitherDialog(int, CommandContext& c) {
  c.frame.ShowDitherDialog(!c.state.ditherDialogShown);
}
void RunCorrectionBar(int, CommandContext& c) {
  c.frame.ShowCorrectionBar(!c.state.correctionBarShown);
}

// While the sheet is open the document is busy (1), linked scrolling is off
// and the left view shows the original; the sheet puts both back on closing.
void RunModifyOriginal(int, CommandContext& c) {
  // Remembered before the dialog is hidden, because the sheet is given it to put the dialog back
  // on closing.
  const bool ditherWasShown = c.state.ditherDialogShown;
  if (ditherWasShown) c.frame.ShowDitherDialog(false);
  // The result serves twice: a negative value means no sheet is opened, any other is the scroll
  // setting handed on to the sheet, which restores it on closing.
  const int savedScroll = c.doc.BeginModifyOriginal();
  if (savedScroll < 0) return;
  c.frame.StopLeftShowingReduced();
  c.frame.OpenModifyOriginalSheet(ditherWasShown, savedScroll);
}

void RunFileOpen(int, CommandContext& c) {
  c.doc.FileOpen();
}
// Shift held: the pattern variant of noise removal.
void RunNoiseRemoval(int, CommandContext& c) {
  c.doc.RemoveNoise(c.keys.shift);
}
void RunBumpCorrection(int, CommandContext& c) {
  c.doc.CorrectBumps();
}
// Alt held: the pixels outside the selection are filled.
void RunFillSelection(int, CommandContext& c) {
  c.doc.FillSelection(c.keys.alt);
}
void RunPackPalette(int, CommandContext& c) {
  c.doc.PackPalette();
}
// The preview buffer and the document's state first; then the frame hides
// the dithering dialog, leaves the left view's 1:1 display and opens the dialog.
void RunAntiAlias(int, CommandContext& c) {
  // A refusal returns before the frame is touched, so the dithering dialog and the left view stay
  // as they were.
  if (!c.doc.BeginAntiAliasPreview()) return;
  if (c.state.ditherDialogShown) c.frame.ShowDitherDialog(false);
  // The frame call is a toggle, so it must run only while the left view shows the reduced picture;
  // otherwise it would switch that display on.
  if (c.state.leftShowsReduced) c.frame.ToggleLeftActualSize();
  c.frame.OpenAntiAliasDialog();
}

// ---- The table, in id order ----

constexpr Command kCommands[] = {
#define PAVA_COMMAND(sym, id, text, handler, run, enabled, checked) \
  {sym, #sym, text, Handler::handler, run, enabled, checked},
#define PAVA_TOOL(sym, text, run, enabled, checked) \
  {sym, #sym, text, Handler::Document, run, enabled, checked},
#include "doc/commands.def"
#undef PAVA_TOOL
#undef PAVA_COMMAND
};
// Evaluated at compile time, so a row put in the wrong place stops the build. FindCommand scans
// from the start and does not itself rely on the order.
static_assert(std::is_sorted(std::begin(kCommands), std::end(kCommands),
                             [](const Command& a, const Command& b) { return a.id < b.id; }),
              "doc/commands.def lists the commands in increasing id order");

// ---- Menus ----

constexpr int kFileMenu[] = {ID_FILE_OPEN,
                             0,
                             ID_FILE_RELOAD,
                             0,
                             ID_FILE_MODIFY_ORG,
                             0,
                             ID_FILE_SAVE,
                             ID_FILE_SAVE_AS,
                             0,
                             ID_FILE_PALETTE_READ,
                             ID_FILE_PALETTE_WRITE,
                             0,
                             ID_APP_EXIT};
// In the menu and toolbar arrays a 0 separates groups and the other values are command ids in
// display order.
constexpr int kEditMenu[] = {ID_EDIT_UNDO, 0, ID_EDIT_COPY, ID_EDIT_PASTE};
constexpr int kZoomMenu[] = {ID_ZOOM_FIT,  ID_ZOOM_1,       ID_ZOOM_2, ID_ZOOM_4,  ID_ZOOM_8,
                             ID_ZOOM_HALF, ID_ZOOM_QUARTER, 0,         ID_ZOOM_IN, ID_ZOOM_OUT};
constexpr int kOperationMenu[] = {
    ID_NOISE_REMOVAL, ID_BUMP_CORRECTION, 0,           ID_EDIT_SELECT_ALL,
    ID_SELECT_CLEAR,  ID_SELECT_FILL,     0,           ID_TOOL_POINT,
    ID_TOOL_PICK,     ID_TOOL_CHANGE,     ID_TOOL_ADD, ID_TOOL_ADJUST,
    ID_TOOL_LOCK,     ID_TOOL_HIFI,       ID_TOOL_PEN, 0,
    ID_UNLOCK_ALL,    ID_INVERT_LOCK2,    0,           ID_SLIDER_LOCK,
    ID_PALETTE_PACK};
constexpr int kDisplayMenu[] = {ID_VIEW_LEFT_ACTUAL, 0, ID_VIEW_LINK_SCROLL, 0,
                                ID_VIEW_SPLIT_CENTRE};
constexpr int kOptionMenu[] = {ID_OPT_REDUCTION, ID_OPT_SAVE, ID_OPT_DISPLAY,   0,
                               ID_RECONVERT,     0,           ID_FIXED_PALETTE, ID_DITHER_DIALOG,
                               ID_CORR_TOOLBAR,  ID_ANTIALIAS};
constexpr int kHelpMenu[] = {ID_HELP_FINDER, 0, ID_HOMEPAGE};

// The order here is the order of the menu bar. The letter after & is the menu's mnemonic key.
const MenuDef kMenuBar[] = {
    {"ﾌｧｲﾙ(&F)", kFileMenu},      {"編集(&E)", kEditMenu},    {"倍率(&Z)", kZoomMenu},
    {"操作(&C)", kOperationMenu}, {"画面(&D)", kDisplayMenu}, {"ｵﾌﾟｼｮﾝ(&O)", kOptionMenu},
    {"ﾍﾙﾌﾟ(&H)", kHelpMenu},
};

// ---- Accelerators (portable key texts) ----

const Accelerator kAccelerators[] = {
    {"Ctrl+A", ID_EDIT_SELECT_ALL},  {"Ctrl+B", ID_VIEW_SPLIT_CENTRE}, {"Ctrl+C", ID_EDIT_COPY},
    {"Ctrl+Ins", ID_EDIT_COPY},      {"Ctrl+D", ID_SELECT_CLEAR},      {"Ctrl+E", ID_RECONVERT},
    {"Ctrl+F", ID_SELECT_FILL},      {"Ctrl+G", ID_NOISE_REMOVAL},     {"Ctrl+O", ID_FILE_OPEN},
    {"Ctrl+R", ID_FILE_RELOAD},      {"Ctrl+S", ID_FILE_SAVE},         {"Ctrl+V", ID_EDIT_PASTE},
    {"Shift+Ins", ID_EDIT_PASTE},    {"Ctrl+W", ID_BUMP_CORRECTION},   {"Ctrl+Z", ID_EDIT_UNDO},
    {"Alt+Backspace", ID_EDIT_UNDO}, {"Ctrl+Home", ID_ZOOM_FIT},       {"Ctrl+PgDown", ID_ZOOM_IN},
    {"Ctrl+Num++", ID_ZOOM_IN},      {"Ctrl+PgUp", ID_ZOOM_OUT},       {"F1", ID_HELP},
    {"Shift+F1", ID_CONTEXT_HELP},
};

// ---- Toolbars ----

constexpr int kMainToolbar[] = {ID_FILE_OPEN,
                                ID_FILE_MODIFY_ORG,
                                ID_FILE_SAVE,
                                ID_FILE_SAVE_AS,
                                0,
                                ID_TOOL_POINT,
                                ID_TOOL_PICK,
                                ID_TOOL_CHANGE,
                                ID_TOOL_ADD,
                                ID_TOOL_ADJUST,
                                ID_TOOL_LOCK,
                                ID_TOOL_HIFI,
                                ID_TOOL_PEN,
                                0,
                                ID_DITHER_DIALOG,
                                ID_ANTIALIAS,
                                ID_RECONVERT,
                                0,
                                ID_VIEW_LEFT_ACTUAL,
                                ID_VIEW_LINK_SCROLL,
                                ID_VIEW_SPLIT_CENTRE,
                                ID_FIXED_PALETTE,
                                0,
                                ID_EDIT_UNDO,
                                ID_HELP};
constexpr int kColnumToolbar[] = {ID_COLNUM_BOX,
                                  ID_COLNUM_SLIDER,
                                  ID_SLIDER_LOCK,
                                  0,
                                  ID_ZOOM_FIT,
                                  ID_ZOOM_1,
                                  0,
                                  ID_ZOOM_2,
                                  ID_ZOOM_4,
                                  ID_ZOOM_8,
                                  0,
                                  ID_ZOOM_HALF,
                                  ID_ZOOM_QUARTER,
                                  0,
                                  ID_NOISE_REMOVAL,
                                  ID_BUMP_CORRECTION,
                                  ID_SELECT_FILL,
                                  ID_SELECT_CLEAR};
constexpr int kCorrectionToolbar[] = {ID_CORR_TOOLBAR, ID_CORR_SLIDER};

// The casts matter: std::tolower is undefined for a negative char, which a non-ASCII byte can be
// where char is signed. Different lengths are turned away first, so the loop can index both texts.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

// The span covers a table with static storage, so it stays valid for the whole run and the caller
// owns nothing.
std::span<const Command> AllCommands() {
  return kCommands;
}

// Returns a pointer into the static table, or null for an id that has no row; callers test for
// null before using it.
const Command* FindCommand(int id) {
  for (const Command& c : kCommands)
    if (c.id == id) return &c;
  return nullptr;
}

// An unknown id counts as disabled. The enabled rule is called without a null test, so each row in
// doc/commands.def must supply one; checked and run may be null.
bool IsCommandEnabled(int id, const CPavaDoc& doc, const FrameState& frame) {
  const Command* c = FindCommand(id);
  return c && c->enabled(id, doc, frame);
}

// A row with a null checked rule never shows a check mark.
bool IsCommandChecked(int id, const CPavaDoc& doc, const FrameState& frame) {
  const Command* c = FindCommand(id);
  return c && c->checked && c->checked(id, doc, frame);
}

// The rule is tested again here because a shortcut key can arrive without a menu or button having
// been greyed first. False means that no handler ran. True means only that one was called: a
// palette dialog the user cancels still gives true.
bool ExecuteCommand(int id, CommandContext& ctx) {
  const Command* c = FindCommand(id);
  if (!c || !c->run || !c->enabled(id, ctx.doc, ctx.state)) return false;
  // A command chosen while the right button shows a colour black on white
  // (a shortcut key) works on the picture's own palette, which comes back
  // first: a save or copy would take the highlight's, an undo would have it
  // put back over the palette it restores.
  EndHighlight(ctx.doc);
  c->run(id, ctx);
  return true;
}

// A command's string may hold two parts, "prompt\ntip". This takes the part before the newline;
// without one, find gives npos and substr returns the whole string.
std::string_view CommandPrompt(int id) {
  std::string_view s = LoadString(id);
  return s.substr(0, s.find('\n'));
}

// Splits menu text at the tab: "Undo\tCtrl+Z" gives "Undo" here and "Ctrl+Z" from MenuShortcut.
// Both results are views into menuText and must not outlive it.
std::string_view MenuLabel(std::string_view menuText) {
  return menuText.substr(0, menuText.find('\t'));
}

std::string_view MenuShortcut(std::string_view menuText) {
  size_t tab = menuText.find('\t');
  return tab == std::string_view::npos ? std::string_view() : menuText.substr(tab + 1);
}

// Prefers the part of the string after the newline. Without one, the tip is made from the menu
// label, and an id with no table row gives an empty text.
std::string CommandToolTip(int id) {
  std::string_view s = LoadString(id);
  size_t nl = s.find('\n');
  if (nl != std::string_view::npos) return std::string(s.substr(nl + 1));
  const Command* c = FindCommand(id);
  if (!c) return {};
  // The dots have to go first, since they hide the mnemonic from the test at the end:
  // "Open(&O)..." becomes "Open(&O)" and then "Open". The label is copied because it is cut in
  // place.
  std::string label(MenuLabel(c->menuText));
  if (label.size() >= 3 && label.compare(label.size() - 3, 3, "...") == 0)
    label.resize(label.size() - 3);
  // "(&X)" mnemonic at the end of a Japanese label.
  if (label.size() >= 4 && label[label.size() - 1] == ')' && label[label.size() - 4] == '(' &&
      label[label.size() - 3] == '&')
    label.resize(label.size() - 4);
  return label;
}

std::span<const MenuDef> MenuBar() {
  return kMenuBar;
}

std::span<const Accelerator> AcceleratorTable() {
  return kAccelerators;
}

// Splits off the key name at the end first, then reads the modifiers from the left. "Shift+Ins"
// gives key "Ins" and leaves "Shift+". Modifiers may come in any order and names ignore case; an
// unknown modifier or key name makes the whole result empty.
std::optional<KeyChord> ParseKeyChord(std::string_view text) {
  KeyChord k;
  std::string_view keyName;
  // A trailing "+" is the plus key ("Ctrl++", "Ctrl+Num++").
  if (text == "+") {
    // A lone plus needs its own branch: splitting at the last '+' would leave an empty key name.
    keyName = "+";
    text = {};
  } else if (text.size() >= 2 && text.substr(text.size() - 2) == "++") {
    keyName = "+";
    // Drops only the key's own plus and keeps the separator before it: "Ctrl+Num++" leaves
    // "Ctrl+Num+", which the loop reads as ctrl and keypad.
    text = text.substr(0, text.size() - 1);
  } else {
    size_t plus = text.rfind('+');
    keyName = plus == std::string_view::npos ? text : text.substr(plus + 1);
    // The separator stays on the modifier part, because the loop expects one after each modifier.
    text = plus == std::string_view::npos ? std::string_view() : text.substr(0, plus + 1);
  }
  // What is left is "Mod+Mod+...+" (each modifier followed by '+').
  while (!text.empty()) {
    size_t plus = text.find('+');
    // A plus at position 0 means an empty modifier, as in "Ctrl++A", where "+" is left after Ctrl
    // has been read.
    if (plus == std::string_view::npos || plus == 0) return std::nullopt;
    std::string_view mod = text.substr(0, plus);
    text.remove_prefix(plus + 1);
    if (EqualsNoCase(mod, "Ctrl"))
      k.ctrl = true;
    else if (EqualsNoCase(mod, "Shift"))
      k.shift = true;
    else if (EqualsNoCase(mod, "Alt"))
      k.alt = true;
    else if (EqualsNoCase(mod, "Num"))
      k.keypad = true;
    else
      return std::nullopt;
  }
  if (keyName.size() == 1 && std::isalpha(static_cast<unsigned char>(keyName[0]))) {
    k.key = Key::Letter;
    // Stored in upper case, so "Ctrl+a" and "Ctrl+A" give the same chord. Only letters set ch; the
    // named keys leave it at its default.
    k.ch = static_cast<char>(std::toupper(static_cast<unsigned char>(keyName[0])));
  } else if (keyName == "+" || EqualsNoCase(keyName, "Plus")) {
    k.key = Key::Plus;
  } else if (EqualsNoCase(keyName, "Ins") || EqualsNoCase(keyName, "Insert")) {
    k.key = Key::Insert;
  } else if (EqualsNoCase(keyName, "Backspace")) {
    k.key = Key::Backspace;
  } else if (EqualsNoCase(keyName, "Home")) {
    k.key = Key::Home;
  } else if (EqualsNoCase(keyName, "PgUp") || EqualsNoCase(keyName, "PageUp")) {
    k.key = Key::PageUp;
  } else if (EqualsNoCase(keyName, "PgDn") || EqualsNoCase(keyName, "PgDown") ||
             EqualsNoCase(keyName, "PageDown")) {
    k.key = Key::PageDown;
  } else if (EqualsNoCase(keyName, "F1")) {
    k.key = Key::F1;
  } else {
    // Reached by digits, by unlisted names and by an empty key name, as in "Ctrl+".
    return std::nullopt;
  }
  return k;
}

// Parses the table's texts at each call and returns the first match, or 0 when no entry fits. A
// letter in the chord should be upper case, as ParseKeyChord stores it. A table text that does not
// parse is passed over.
int CommandForKey(const KeyChord& chord) {
  for (const Accelerator& a : kAccelerators) {
    std::optional<KeyChord> k = ParseKeyChord(a.keys);
    if (k && *k == chord) return a.command;
  }
  return 0;
}

std::span<const int> MainToolbar() {
  return kMainToolbar;
}
std::span<const int> ColnumToolbar() {
  return kColnumToolbar;
}
std::span<const int> CorrectionToolbar() {
  return kCorrectionToolbar;
}

// The ladder is -4, -2, 1, 2, 4, 8. Fit (0) has no fixed factor and is treated as lying between -2
// and 1, so zooming in from it gives 1. At 8, and for a value off the ladder, there is no step.
std::optional<int> ZoomInStep(int zoom) {
  switch (zoom) {
    case -4:
      return -2;
    case -2:
    case 0:
      return 1;
    case 1:
      return 2;
    case 2:
      return 4;
    case 4:
      return 8;
  }
  return std::nullopt;
}

// Runs down the same ladder and ends at -4. From fit it goes to -2, as it does from 1. Neither
// direction ever returns 0, so stepping leaves fit for good until ID_ZOOM_FIT is chosen.
std::optional<int> ZoomOutStep(int zoom) {
  switch (zoom) {
    case -2:
      return -4;
    case 0:
    case 1:
      return -2;
    case 2:
      return 1;
    case 4:
      return 2;
    case 8:
      return 4;
  }
  return std::nullopt;
}

}  // namespace pava
