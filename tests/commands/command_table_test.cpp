// The command table as the GUI uses it: lookups, menus, accelerators,
// toolbars, prompts and tool tips, and the window titles of the string table.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "doc/commands.h"
#include "res/strings.h"

namespace pava {
namespace {

// Checks the static command table and the tables that refer to it by command id: menus,
// accelerators, toolbars and texts. The first test establishes that ids are unique and that
// FindCommand returns the right entry; later tests rely on that lookup to resolve the ids found in
// menus, key bindings and toolbars. Id 0 is reserved throughout: it marks a separator in menus and
// toolbars, and CommandForKey gives it for a chord without a command. The tests only read these
// tables, so they share no state and can run in any order.
TEST(CommandTable, IdsAreUniqueSortedAndFound) {
  std::set<int> ids;
  std::set<std::string_view> symbols;
  int previous = 0;
  for (const Command& c : AllCommands()) {
    // insert().second is false when the value was already in the set, so a repeated id or symbol
    // is reported at its second occurrence.
    EXPECT_TRUE(ids.insert(c.id).second) << c.id;
    EXPECT_TRUE(symbols.insert(c.symbol).second) << c.symbol;
    // Starting from 0, this demands strictly ascending ids and also rules out zero and negative
    // ones.
    EXPECT_GT(c.id, previous);
    previous = c.id;
    EXPECT_NE(c.enabled, nullptr) << c.id;
    // Compares addresses: the lookup must return the table's own entry, not an equal one
    // elsewhere.
    EXPECT_EQ(FindCommand(c.id), &c);
    // Everything but the toolbar controls has a handler.
    EXPECT_EQ(c.run != nullptr, c.handledBy != Handler::ToolbarControl) << c.id;
  }
  EXPECT_EQ(FindCommand(0), nullptr);
  EXPECT_EQ(FindCommand(ID_TOOL_PEN)->symbol, "ID_TOOL_PEN");
  EXPECT_EQ(FindCommand(ID_CORR_TOOLBAR)->handledBy, Handler::MainFrame);
  EXPECT_EQ(FindCommand(ID_APP_EXIT)->handledBy, Handler::Framework);
}

// Walks the menus and counts each command id, then walks the command table and compares, so both
// an unknown id in a menu and a command left out of the menus are caught.
TEST(CommandTable, EveryMenuItemOnceWithItsText) {
  std::map<int, int> seen;
  for (const MenuDef& m : MenuBar()) {
    // Fatal, because front() and back() on an empty list are undefined.
    ASSERT_FALSE(m.items.empty());
    EXPECT_NE(m.items.front(), 0) << m.title << " starts with a separator";
    EXPECT_NE(m.items.back(), 0) << m.title << " ends with a separator";
    for (size_t i = 0; i < m.items.size(); ++i) {
      int id = m.items[i];
      if (id == 0) {
        EXPECT_NE(m.items[i - 1], 0) << "two separators in a row in " << m.title;
        continue;
      }
      const Command* c = FindCommand(id);
      ASSERT_NE(c, nullptr) << id;
      EXPECT_FALSE(c->menuText.empty()) << id;
      ++seen[id];
    }
  }
  for (const Command& c : AllCommands()) {
    if (c.menuText.empty()) continue;
    // Indexing the map creates a zero for an id no menu held, so a missing item reads 0 and a
    // doubled one 2.
    EXPECT_EQ(seen[c.id], 1) << c.id << " " << c.menuText;
  }
  // Titles and a few texts whose characters are easy to get wrong:
  // half-width katakana, full-width digits and brackets, the ellipsis.
  std::vector<std::string_view> titles;
  for (const MenuDef& m : MenuBar()) titles.push_back(m.title);
  EXPECT_EQ(titles, (std::vector<std::string_view>{"ﾌｧｲﾙ(&F)", "編集(&E)", "倍率(&Z)", "操作(&C)",
                                                   "画面(&D)", "ｵﾌﾟｼｮﾝ(&O)", "ﾍﾙﾌﾟ(&H)"}));
  EXPECT_EQ(FindCommand(ID_FILE_OPEN)->menuText, "開く(&O)...\tCtrl+O");
  EXPECT_EQ(FindCommand(ID_APP_EXIT)->menuText, "ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)");
  EXPECT_EQ(FindCommand(ID_TOOL_POINT)->menuText, "指示 （範囲選択）");
  EXPECT_EQ(FindCommand(ID_ZOOM_HALF)->menuText, "２分の１");
  EXPECT_EQ(FindCommand(ID_INVERT_LOCK2)->menuText, "色ロック２の反転");
  EXPECT_EQ(FindCommand(ID_VIEW_LEFT_ACTUAL)->menuText, "左（上）に原寸表示");
  EXPECT_EQ(FindCommand(ID_HELP_FINDER)->menuText, "ﾄﾋﾟｯｸの検索(&H)");
}

TEST(Accelerators, EveryEntryParsesAndNoChordIsTakenTwice) {
  // Keyed on the parsed chord rather than its text, so two spellings of one chord, such as
  // "Ctrl+Z" and "ctrl+z", collide.
  std::set<std::tuple<bool, bool, bool, bool, int, char>> chords;
  for (const Accelerator& a : AcceleratorTable()) {
    std::optional<KeyChord> k = ParseKeyChord(a.keys);
    ASSERT_TRUE(k.has_value()) << a.keys;
    EXPECT_TRUE(
        chords.insert({k->ctrl, k->shift, k->alt, k->keypad, static_cast<int>(k->key), k->ch})
            .second)
        << a.keys;
    EXPECT_EQ(CommandForKey(*k), a.command) << a.keys;
    ASSERT_NE(FindCommand(a.command), nullptr) << a.keys;
  }
}

TEST(Accelerators, TheKeyShownInAMenuStartsThatCommand) {
  int shown = 0;
  for (const Command& c : AllCommands()) {
    std::string_view keys = MenuShortcut(c.menuText);
    if (keys.empty()) continue;
    ++shown;
    std::optional<KeyChord> k = ParseKeyChord(keys);
    ASSERT_TRUE(k.has_value()) << keys;
    EXPECT_EQ(CommandForKey(*k), c.id) << keys;
  }
  // Keeps the test from passing without checking anything, should MenuShortcut return empty text
  // for every item.
  EXPECT_GT(shown, 10);
}

TEST(Accelerators, SecondKeysAndParsing) {
  // Gives -1 for text that does not parse and 0 for a valid chord without a command, so the
  // expectations of 0 below also prove that parsing succeeded.
  auto cmd = [](std::string_view text) {
    std::optional<KeyChord> k = ParseKeyChord(text);
    return k ? CommandForKey(*k) : -1;
  };
  EXPECT_EQ(cmd("Ctrl+Insert"), ID_EDIT_COPY);
  EXPECT_EQ(cmd("Shift+Insert"), ID_EDIT_PASTE);
  EXPECT_EQ(cmd("Alt+BackSpace"), ID_EDIT_UNDO);
  // Several chords may start one command; only one chord starting two commands is forbidden.
  EXPECT_EQ(cmd("Ctrl+Num++"), ID_ZOOM_IN);
  EXPECT_EQ(cmd("Ctrl+PageDown"), ID_ZOOM_IN);
  EXPECT_EQ(cmd("ctrl+z"), ID_EDIT_UNDO);
  EXPECT_EQ(cmd("F1"), ID_HELP);
  EXPECT_EQ(cmd("Shift+F1"), ID_CONTEXT_HELP);
  // The main keyboard's plus is not the keypad's.
  EXPECT_EQ(cmd("Ctrl++"), 0);
  // Modifiers must match exactly: Ctrl+Z is undo, but an added Shift leaves no match.
  EXPECT_EQ(cmd("Ctrl+Shift+Z"), 0);
  EXPECT_EQ(cmd("Ctrl+Q"), 0);
  // Covers empty text, a missing key, a missing or unknown modifier, a function key out of range,
  // and extra characters after a complete key.
  for (std::string_view bad : {"", "Ctrl+", "+A", "Hyper+A", "Ctrl+F13", "Ctrl++A", "Ctrl+AB"})
    EXPECT_FALSE(ParseKeyChord(bad).has_value()) << bad;
}

TEST(Toolbars, EveryButtonIsACommand) {
  for (std::span<const int> bar : {MainToolbar(), ColnumToolbar(), CorrectionToolbar()}) {
    ASSERT_FALSE(bar.empty());
    for (int id : bar) {
      if (id != 0) {
        EXPECT_NE(FindCommand(id), nullptr) << id;
      }
    }
  }
  EXPECT_EQ(ColnumToolbar()[0], ID_COLNUM_BOX);
  EXPECT_EQ(ColnumToolbar()[1], ID_COLNUM_SLIDER);
  EXPECT_EQ(CorrectionToolbar()[1], ID_CORR_SLIDER);
}

TEST(CommandTexts, PromptsAndToolTips) {
  EXPECT_EQ(CommandPrompt(ID_NOISE_REMOVAL), "孤立した画素を消去します");
  EXPECT_EQ(CommandToolTip(ID_NOISE_REMOVAL), "ごみ取り（ノイズ消去）");
  EXPECT_EQ(CommandPrompt(ID_HOMEPAGE), "ホームページ 「Wenmoor」 にアクセスします");
  EXPECT_EQ(CommandToolTip(ID_HOMEPAGE), "ホームページ");
  // A prompt without a tool tip part: the tool tip is the menu label.
  EXPECT_EQ(CommandPrompt(ID_FILE_PALETTE_READ), "パレットファイルを読み込みます");
  EXPECT_EQ(CommandToolTip(ID_FILE_PALETTE_READ), "パレット読み込み");
  // The label without accelerator, mnemonic or ellipsis.
  EXPECT_EQ(CommandPrompt(ID_FILE_OPEN), "画像ファイルを開きます");
  // Traced from "開く(&O)...\tCtrl+O": the tab and what follows go, then the dots and the bracketed
  // mnemonic, leaving "開く".
  EXPECT_EQ(CommandToolTip(ID_FILE_OPEN), "開く");
  EXPECT_EQ(CommandToolTip(ID_OPT_REDUCTION), "減色の設定");
  EXPECT_EQ(CommandToolTip(ID_ZOOM_IN), "拡大");
  EXPECT_EQ(CommandToolTip(ID_COLNUM_BOX), "");
  // MenuLabel cuts only at the tab; mnemonic and dots stay, unlike in a tool tip.
  EXPECT_EQ(MenuLabel("保存(&S)...\tCtrl+S"), "保存(&S)...");
  EXPECT_EQ(MenuShortcut("保存(&S)...\tCtrl+S"), "Ctrl+S");
  EXPECT_EQ(MenuShortcut("原寸"), "");
}

// The status bar says what a command does while its menu item or toolbar
// button is highlighted: every one of them has a prompt of its own.
TEST(CommandTexts, EveryMenuItemAndButtonHasAPrompt) {
  std::vector<int> ids;
  for (const MenuDef& menu : MenuBar()) ids.insert(ids.end(), menu.items.begin(), menu.items.end());
  for (auto bar : {MainToolbar(), ColnumToolbar(), CorrectionToolbar()})
    ids.insert(ids.end(), bar.begin(), bar.end());
  for (int id : ids) {
    if (id == 0) continue;  // a separator
    const std::string_view prompt = CommandPrompt(id);
    EXPECT_FALSE(prompt.empty()) << id;
    // A line break here would mean that the tool tip part had leaked into the status bar text.
    EXPECT_EQ(prompt.find('\n'), std::string_view::npos) << id;
  }
}

TEST(StringTable, WindowTitles) {
  // in.bmp, 200 x 100 x 24, saved as out.gif.
  EXPECT_EQ(FormatString(IDS_TITLE_OPENED, "in", "bmp", 200, 100, 24),
            "Pavatinto\u3000\u3000in.bmp\u3000(200x100x24)");
  EXPECT_EQ(FormatString(IDS_TITLE_SAVED, "in", "bmp", 200, 100, 24, "out", "gif"),
            "Pavatinto\u3000\u3000in.bmp\u3000(200x100x24)\u3000\u2192\u3000out.gif");
  // A pasted picture: the name, a lone dot, the size.
  EXPECT_EQ(FormatString(IDS_TITLE_OPENED, "クリップボード", "", 7, 2, 8),
            "Pavatinto\u3000\u3000クリップボード.\u3000(7x2x8)");
  EXPECT_EQ(LoadString(IDS_APP_TITLE), "Pavatinto");
  // Seven fields split by line breaks; the empty ones must stay, since they hold the later fields
  // in position.
  EXPECT_EQ(LoadString(IDS_DOC_TEMPLATE), "Pavatinto\n\nPava\n\n\nPava.Document\nPava Document");
}

}  // namespace
}  // namespace pava
