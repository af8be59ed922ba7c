// The road of a picture through the document: open, convert, colour count,
// re-conversion (and its cancellation with Esc), save and the save question.
#include <algorithm>
#include <chrono>
#include <thread>

#include "doc/doc_readers.h"
#include "doc_fixture.h"
#include "formats/png_file.h"
#include "res/strings.h"

namespace pava::test {
namespace {

using Pipeline = DocTest;

// Follows one open from start to finish and checks what the user sees beside the picture itself:
// title, status texts, recent list and the range of the colour-count control.
TEST_F(Pipeline, OpenConvertsWithTitleStatusTextsAndRecentList) {
  std::string p = Bmp24("in.bmp", 40, 30);
  doc.OpenPicture(p);
  ASSERT_TRUE(doc.HasPicture());
  ExpectConsistent();
  EXPECT_EQ(doc.baseName, "in");
  EXPECT_EQ(doc.extName, "bmp");
  EXPECT_EQ(doc.orgBitCount, 24);
  // The numbers in brackets are width, height and the bit depth of the source file, so 24 here
  // however few colours the reduction leaves. The gaps are ideographic spaces (U+3000), not ASCII
  // ones.
  EXPECT_EQ(ui.title, "Pavatinto\u3000\u3000in.bmp\u3000(40x30x24)");
  // Loading, converting, then the pane is cleared.
  auto load = std::find(ui.statusLog.begin(), ui.statusLog.end(), "読み込み中です...");
  ASSERT_NE(load, ui.statusLog.end());
  // The search starts at the loading text rather than at the beginning of the log, so this checks
  // the order of the two texts as well as their presence.
  EXPECT_NE(std::find(load, ui.statusLog.end(), "変換中です..."), ui.statusLog.end());
  EXPECT_EQ(ui.status[0], "");
  EXPECT_EQ(doc.IsModified(), 0);
  EXPECT_TRUE(ui.asked.empty());
  EXPECT_EQ(doc.settings.recentFiles, std::vector<std::string>{p});
  EXPECT_EQ(ui.colnumMin, 2);
  EXPECT_EQ(ui.colnumMax, doc.reducer.state().maxColnum);
  EXPECT_EQ(ui.colnumShown, doc.reducer.state().colnum);
  // The proposed count depends on the picture, so the test bounds it instead of naming a number.
  EXPECT_GE(doc.reducer.state().colnum, 2);
  EXPECT_LE(doc.reducer.state().colnum, doc.reducer.state().maxColnum);
  EXPECT_EQ(ui.waitDepth, 0);
}

// Opening a to e leaves e, d, c, b, because the fifth file pushes a out. Opening c again moves its
// entry to the front without adding a second one, which gives c, e, d, b.
TEST_F(Pipeline, RecentListKeepsFourNewestFirst) {
  std::vector<std::string> paths;
  for (char c = 'a'; c <= 'e'; ++c) paths.push_back(Bmp24(std::string(1, c) + ".bmp", 4, 4));
  for (const auto& p : paths) doc.OpenPicture(p);
  doc.OpenPicture(paths[2]);
  EXPECT_EQ(doc.settings.recentFiles,
            (std::vector<std::string>{paths[2], paths[4], paths[3], paths[1]}));
}

// The comparison ignores case, but extName keeps the spelling of the path, and the title and save
// texts are built from that.
TEST_F(Pipeline, ExtensionIsComparedWithoutCase) {
  doc.OpenPicture(Bmp24("picture.BMP", 6, 5));
  EXPECT_TRUE(doc.HasPicture());
  EXPECT_EQ(doc.extName, "BMP");
}

// The file exists, so this is not the missing-file case below: here the old picture is dropped
// without a message, and the title still names it.
TEST_F(Pipeline, UnknownExtensionDropsPictureSilentlyAndKeepsTitle) {
  OpenGradient();
  const std::string title = ui.title;
  std::string tif = Path("picture.tif");
  WriteFile(tif, {1, 2, 3});
  doc.OpenPicture(tif);
  EXPECT_FALSE(doc.HasPicture());
  EXPECT_TRUE(doc.orgImage.empty());
  EXPECT_TRUE(ui.asked.empty());
  EXPECT_EQ(ui.title, title);
}

// A path that does not exist and a folder with a picture's name are both turned away before the
// current picture is touched. The modified flag is set to 1 first, so that a reset by either
// attempt would show.
TEST_F(Pipeline, MissingFileLeavesPictureAsItWas) {
  OpenGradient();
  const auto idx = doc.idxImage;
  doc.SetModifiedFlag(1);
  doc.OpenPicture(Path("nothing.bmp"));
  std::filesystem::create_directories(Path("folder.bmp"));
  doc.OpenPicture(Path("folder.bmp"));
  EXPECT_EQ(ui.Messages(),
            (std::vector<std::string>{"ファイルが見つかりません", "ファイルが見つかりません"}));
  EXPECT_EQ(doc.idxImage, idx);
  EXPECT_EQ(doc.IsModified(), 1);
}

// The extension picks the BMP reader, which fails because the data does not begin with "BM".
// Unlike a missing file, a failed read costs the old picture too.
TEST_F(Pipeline, ReaderErrorLeavesNoPicture) {
  OpenGradient();
  std::string bad = Path("bad.bmp");
  WriteFile(bad, {'X', 'Y', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  doc.OpenPicture(bad);
  EXPECT_FALSE(doc.HasPicture());
  ASSERT_EQ(ui.asked.size(), 1u);
  EXPECT_EQ(ui.asked[0].buttons, MsgButtons::Ok);
}

// 1 lies below the minimum of 2 and 300 above the 256 entries of a palette. Both are refused
// outright, whereas a count up to 256 that merely exceeds maxColnum is cut to it, as the next test
// shows.
TEST_F(Pipeline, ColourCountOutsideRangeIsRefused) {
  OpenGradient();
  const auto idx = doc.idxImage;
  const auto pal = doc.reducer.state().palette;
  for (int n : {1, 300}) {
    doc.changeColnum(n);
    EXPECT_EQ(doc.idxImage, idx);
    EXPECT_EQ(doc.reducer.state().palette, pal);
  }
  EXPECT_EQ(ui.Messages(),
            (std::vector<std::string>{"内部エラー：changeColnum", "内部エラー：changeColnum"}));
  // A refused count must not mark the document as changed, or the user would be asked to save an
  // edit that never happened.
  EXPECT_EQ(doc.IsModified(), 0);
}

// The new palette must hold the first colours of genPalette, whatever order they end up in. Tool
// and current colour are set to values that the change has to reset, since an old index may name
// another colour, or none, afterwards.
TEST_F(Pipeline, ColourCountChangeTakesPrefixOfGeneratedPalette) {
  OpenGradient();
  const auto gen = doc.reducer.state().genPalette;
  const int maxc = doc.reducer.state().maxColnum;
  // At least six generated colours make the request for five a real reduction.
  ASSERT_GE(maxc, 6);
  doc.toolId = ID_TOOL_PEN;
  doc.curColor = 1;
  doc.changeColnum(5);
  EXPECT_EQ(doc.reducer.state().colnum, 5);
  EXPECT_EQ(doc.IsModified(), 1);
  EXPECT_EQ(doc.toolId, ID_TOOL_POINT);
  EXPECT_EQ(doc.curColor, NO_COLOR);
  ExpectConsistent();
  std::vector<uint32_t> want(gen.begin(), gen.begin() + 5), got;
  for (int i = 0; i < 5; ++i) got.push_back(PalRgb(doc.reducer.state().palette[i]));
  // Both lists are sorted because the test promises which five colours are chosen, not the index
  // each one gets.
  std::sort(want.begin(), want.end());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, want);
  // A request above maxColnum is cut to it; the tool HiFi survives.
  doc.toolId = ID_TOOL_HIFI;
  doc.changeColnum(256);
  EXPECT_EQ(doc.reducer.state().colnum, maxc);
  EXPECT_EQ(doc.toolId, ID_TOOL_HIFI);
  ExpectConsistent();
}

// Saves a reduced picture, then opens the file in a second document and compares the two pixel by
// pixel.
TEST_F(Pipeline, SaveSetsTitle219AndSaveType) {
  doc.OpenPicture(Bmp24("in.bmp", 200, 100));
  doc.changeColnum(8);
  ASSERT_EQ(doc.IsModified(), 1);
  std::string out = Path("out.bmp");
  EXPECT_TRUE(doc.SavePicture(out, "bmp"));
  EXPECT_EQ(doc.IsModified(), 0);
  EXPECT_EQ(doc.savePath, out);
  EXPECT_EQ(doc.saveExt, "bmp");
  EXPECT_EQ(doc.settings.SaveType, "bmp");
  EXPECT_EQ(ui.title, FormatString(IDS_TITLE_SAVED, "in", "bmp", 200, 100, 24, "out", "bmp"));
  EXPECT_EQ(ui.title, "Pavatinto\u3000\u3000in.bmp\u3000(200x100x24)\u3000\u2192\u3000out.bmp");
  // The file reads back as the same reduced picture.
  const auto idx = doc.idxImage;
  const auto pal = doc.reducer.state().palette;
  // The second document gets its own HeadlessUi, so its title and messages do not mix with those
  // of the document under test.
  HeadlessUi ui2;
  CPavaDoc back(ui2);
  // With LoadOnly the file's own palette and indices are kept. Without it the picture would be
  // reduced again and the comparison would no longer test the writer.
  back.settings.LoadOnly = 1;
  back.OpenPicture(out);
  ASSERT_TRUE(back.HasPicture());
  EXPECT_EQ(back.orgBitCount, 4);  // 8 colours fit 4 bits
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) {
      // Both images store their rows in the same order, so the row number needs no flipping.
      // Colours are compared through each document's palette, which leaves the entries free to be
      // numbered differently.
      const size_t i = static_cast<size_t>(y) * DibPitch(200, 8) + static_cast<size_t>(x);
      ASSERT_EQ(PalRgb(back.reducer.state().palette[back.idxImage[i]]), PalRgb(pal[idx[i]]));
    }
}

// Covers two failures that come before any pixel is written. savePath and the title describe the
// last successful save, so both must stay as they were, and the modified flag must survive so that
// the work can still be saved.
TEST_F(Pipeline, SaveThatWritesNothingKeepsModifiedFlag) {
  OpenGradient();
  doc.changeColnum(4);
  ASSERT_EQ(doc.IsModified(), 1);
  const std::string title = ui.title;
  // Unsupported extension: refused with a message, nothing written.
  EXPECT_FALSE(doc.SavePicture(Path("out.jpg"), "jpg"));
  EXPECT_FALSE(std::filesystem::exists(Path("out.jpg")));
  // File that cannot be created.
  EXPECT_FALSE(doc.SavePicture(Path("no/such/dir/out.bmp"), "bmp"));
  EXPECT_EQ(ui.Messages(),
            (std::vector<std::string>{"この形式では保存できません", "ファイルが作れません"}));
  EXPECT_EQ(doc.IsModified(), 1);
  EXPECT_TRUE(doc.savePath.empty());
  EXPECT_EQ(ui.title, title);
}

// /dev/full can be opened but fails when data is written to it. This reaches the failure after the
// file has been opened, which a missing folder cannot do.
TEST_F(Pipeline, WriterFailureKeepsModifiedFlag) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  OpenGradient();
  doc.changeColnum(4);
  EXPECT_FALSE(doc.SavePicture("/dev/full", "bmp"));
  EXPECT_EQ(doc.IsModified(), 1);
  ASSERT_FALSE(ui.asked.empty());
  EXPECT_EQ(ui.asked.back().text, "保存に失敗しました");
  EXPECT_TRUE(doc.savePath.empty());
}

// One row of the table below: the user's answer, how the Save As dialog and the file system
// behave, and what must come out. An expected value of 1 lets the action that asked go on, 0 stops
// it.
struct ConfirmCase {
  // Also used as the suffix of the generated test's name, so it must be unique and hold nothing
  // but letters, digits and underscores.
  const char* name;
  MsgAnswer answer;
  bool dialogOk;   // the Save As dialog (when Yes opens it)
  bool pathWorks;  // the chosen path can be created
  int expected;    // ConfirmSave's result
  // Checked apart from the result, because "No" also returns 1 but must leave no file behind.
  bool fileWritten;
};

// WithParamInterface is mixed in instead of deriving from TestWithParam, because DocTest already
// brings the ::testing::Test base and a second one would be ambiguous.
class ConfirmSaveTest : public DocTest, public ::testing::WithParamInterface<ConfirmCase> {};

TEST_P(ConfirmSaveTest, AnswersDecideWhetherTheActionGoesOn) {
  const ConfirmCase& c = GetParam();
  OpenGradient();
  // The question appears only with the switch on and the document modified, so this line and the
  // colour-count change after it are both needed to reach it.
  doc.settings.Alert.Open = 1;
  doc.changeColnum(4);
  ui.answers.push_back(c.answer);
  // The folder "missing" is never created, so a save to the second path fails when the file is to
  // be made.
  const std::string out = c.pathWorks ? Path("saved.png.bmp") : Path("missing/saved.bmp");
  // A choice is queued only for the rows in which the dialog is confirmed. YesDialogCancelled
  // leaves the queue empty and expects 0 and no file.
  if (c.dialogOk) ui.saveChoices.push_back(SaveChoice{true, out, false, false});
  EXPECT_EQ(doc.ConfirmSave(AlertSwitch::Open), c.expected);
  ASSERT_FALSE(ui.asked.empty());
  EXPECT_EQ(ui.asked[0].text, "現在のデータを保存しますか？");
  EXPECT_EQ(ui.asked[0].buttons, MsgButtons::YesNoCancel);
  EXPECT_EQ(std::filesystem::exists(out), c.fileWritten);
}

// Two of the rows let the action go on: a plain "No", and a "Yes" whose save succeeded. A "Yes"
// that ends in a cancelled dialog or a failed save must stop it, or the unsaved picture would be
// lost.
INSTANTIATE_TEST_SUITE_P(
    Answers, ConfirmSaveTest,
    ::testing::Values(ConfirmCase{"Cancel", MsgAnswer::Cancel, false, true, 0, false},
                      ConfirmCase{"No", MsgAnswer::No, false, true, 1, false},
                      ConfirmCase{"YesDialogCancelled", MsgAnswer::Yes, false, true, 0, false},
                      ConfirmCase{"YesSaved", MsgAnswer::Yes, true, true, 1, true},
                      ConfirmCase{"YesSaveFailed", MsgAnswer::Yes, true, false, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Tries each condition alone: modified with the switch off, then switch on but unmodified. Either
// one is enough to go on with 1 and no question.
TEST_F(Pipeline, ConfirmSaveAsksOnlyWhenSwitchOnAndModified) {
  OpenGradient();
  doc.settings.Alert.Open = 0;
  doc.SetModifiedFlag(1);
  EXPECT_EQ(doc.ConfirmSave(AlertSwitch::Open), 1);
  doc.settings.Alert.Open = 1;
  doc.SetModifiedFlag(0);
  EXPECT_EQ(doc.ConfirmSave(AlertSwitch::Open), 1);
  EXPECT_EQ(doc.SaveModified(), 1);
  EXPECT_TRUE(ui.asked.empty());
}

// The first FileSave has no savePath and goes through the dialog. The second finds the path left
// by the first and writes there directly.
TEST_F(Pipeline, SaveWithKnownPathSavesThereAndSaveAsClearsUndo) {
  OpenGradient();
  doc.changeColnum(4);
  ui.saveChoices.push_back(SaveChoice{true, Path("first.bmp"), true, false});
  doc.settings.DstDir = "/remembered/out";
  // Taken so that there is a valid snapshot to lose; without it the check of undoValid below would
  // prove nothing.
  doc.TakeUndoSnapshot();
  EXPECT_TRUE(doc.FileSave());  // savePath empty: Save As
  ASSERT_EQ(ui.dialogFolders.size(), 1u);
  EXPECT_EQ(ui.dialogFolders[0], "/remembered/out");  // the dialog starts in "DstDir"
  EXPECT_EQ(doc.settings.DstDir, dir.string());       // and the chosen folder is remembered
  EXPECT_EQ(doc.undoValid, 0);
  EXPECT_EQ(doc.settings.Output8bit, 1);
  EXPECT_EQ(doc.savePath, Path("first.bmp"));
  doc.changeColnum(5);
  EXPECT_TRUE(doc.FileSave());  // no dialog this time
  EXPECT_TRUE(ui.saveChoices.empty());
  EXPECT_EQ(doc.IsModified(), 0);
  // 8-bit output was chosen in the dialog.
  auto bytes = ReadFile(Path("first.bmp"));
  ASSERT_GT(bytes.size(), 30u);
  // Byte 28 of a BMP is the low byte of its bit count: 14 bytes of file header plus offset 14 in
  // the info header. Five colours would fit 4 bits, so the 8 comes from the option.
  EXPECT_EQ(bytes[28], 8);
}

// Follows an indexed file through two states: kept exactly as read, then turned into a fixed
// palette by the first count change.
TEST_F(Pipeline, LoadOnlyIndexedPictureKeepsItsPaletteUntilFirstCountChange) {
  std::vector<uint32_t> table;
  // Each channel grows by its own step without carrying into the next: entry 0 is 0x010203, entry
  // 1 is 0x100F0E and entry 15 is 0xE2C5A8. All 16 colours differ, so a swapped entry cannot go
  // unnoticed.
  for (int i = 0; i < 16; ++i) table.push_back(static_cast<uint32_t>(i * 0x0F0D0B + 0x010203));
  std::string p = Path("four.bmp");
  WriteFile(
      p, DibToBmp(MakeDibIndexed(9, 7, 4, table, [](int x, int y) { return (x + 2 * y) % 16; })));
  doc.settings.LoadOnly = 1;
  doc.OpenPicture(p);
  ASSERT_TRUE(doc.HasPicture());
  EXPECT_EQ(doc.keepIndexed, 1);
  EXPECT_EQ(doc.sliderLock, 1);
  EXPECT_EQ(doc.reducer.state().colnum, 16);
  EXPECT_EQ(doc.reducer.state().maxColnum, 16);
  EXPECT_EQ(doc.fixedPalMode, 0);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(PalRgb(doc.reducer.state().palette[i]), table[i]);
  // Rows are stored bottom-up and padded to four bytes. The row y counted from the top is stored
  // row 6 - y, and nine pixels take 12 bytes. Pixel (8, 6) is therefore byte 8 and holds (8 + 12)
  // % 16 = 4.
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x)
      EXPECT_EQ(doc.idxImage[static_cast<size_t>(6 - y) * DibPitch(9, 8) + static_cast<size_t>(x)],
                (x + 2 * y) % 16);
  ExpectConsistent();
  EXPECT_EQ(ui.title, "Pavatinto\u3000\u3000four.bmp\u3000(9x7x4)");

  // From here colnum and fixColnum part ways: colnum counts the entries switched on (6), while
  // fixColnum keeps the size of the file's palette (16). Switched-off entries stay in their places
  // and carry PAL_OFF.
  doc.changeColnum(6);
  EXPECT_EQ(doc.fixedPalMode, 1);
  EXPECT_EQ(doc.keepIndexed, 0);
  EXPECT_EQ(doc.reducer.state().fixColnum, 16);
  EXPECT_EQ(doc.reducer.state().maxColnum, 16);
  EXPECT_EQ(doc.reducer.state().colnum, 6);
  ExpectConsistent();
  // The fixed palette is the file's own; six of its entries are switched on.
  int on = 0;
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(PalRgb(doc.reducer.state().fixPalette[i]), table[i]);
    EXPECT_EQ(PalRgb(doc.reducer.state().palette[i]), table[i]);
    if (!(PalFlags(doc.reducer.state().palette[i]) & PAL_OFF)) ++on;
  }
  EXPECT_EQ(on, 6);
  // The second pane reads colours used / switched on / in the fixed palette. The first is taken
  // from the state because the picture need not use all six.
  EXPECT_EQ(ui.status[1],
            "固定パレット\u3000" + std::to_string(doc.reducer.state().usedColnum) + " / 6 / 16");
}

// Walks through a whole stay in fixed-palette mode: entering, a lock that outlives a count change,
// a correction, and leaving. The order matters, since each part works on the palette the one
// before has left.
TEST_F(Pipeline, FixedPaletteModeLocksCorrectionAndLeaving) {
  OpenGradient();
  doc.changeColnum(std::min(12, doc.reducer.state().maxColnum));
  const int n = doc.reducer.state().colnum;
  // Gives the mode change a snapshot to discard; undoValid must be 0 afterwards.
  doc.TakeUndoSnapshot();
  doc.ToggleFixedPalette();
  ASSERT_EQ(doc.fixedPalMode, 1);
  EXPECT_EQ(doc.undoValid, 0);
  EXPECT_EQ(doc.reducer.state().fixColnum, n);
  EXPECT_EQ(doc.reducer.state().maxColnum, n);
  for (int i = 0; i < n; ++i)
    EXPECT_EQ(doc.reducer.state().fixPalette[i], doc.reducer.state().palette[i]);

  // Lock entry 3 (by its colour) and drop to fewer colours: it stays on.
  const uint32_t locked = PalRgb(doc.reducer.state().palette[3]);
  doc.ToggleLock(3);
  doc.changeColnum(3);
  ExpectConsistent();
  EXPECT_EQ(PalRgb(doc.reducer.state().palette[3]), locked);
  // The flags are compared as a whole: the entry must be locked and must not have PAL_OFF set as
  // well.
  EXPECT_EQ(PalFlags(doc.reducer.state().palette[3]), PAL_LOCK);

  // The strongest correction pulls every colour to the middle of the range;
  // the picture stays consistent and on switched-on entries.
  doc.reducer.editState().corrMargin = 127;
  doc.Reconvert();
  ExpectConsistent();
  for (int i = 0; i < 256; ++i)
    if (doc.reducer.state().useCount[i]) {
      EXPECT_FALSE(PalFlags(doc.reducer.state().palette[i]) & PAL_OFF) << i;
    }

  // Leaving: switched-off entries disappear, the picture's colours stay.
  std::vector<uint32_t> before;
  for (int y = 0; y < doc.imgHeight; ++y)
    for (int x = 0; x < doc.imgWidth; ++x) before.push_back(ReducedAt(x, y));
  doc.ToggleFixedPalette();
  EXPECT_EQ(doc.fixedPalMode, 0);
  EXPECT_EQ(doc.palRebuild, 1);
  EXPECT_EQ(ui.status[1], "");
  ExpectConsistent();
  for (int i = 0; i < doc.reducer.state().colnum; ++i)
    EXPECT_FALSE(PalFlags(doc.reducer.state().palette[i]) & PAL_OFF);
  std::vector<uint32_t> after;
  for (int y = 0; y < doc.imgHeight; ++y)
    for (int x = 0; x < doc.imgWidth; ++x) after.push_back(ReducedAt(x, y));
  EXPECT_EQ(after, before);
}

// The mode belongs to the document and not to the picture, so opening another file must keep the
// palette and map the new pixels onto it.
TEST_F(Pipeline, NewPictureInFixedModeMapsOntoFixedPalette) {
  OpenGradient();
  doc.changeColnum(std::min(6, doc.reducer.state().maxColnum));
  doc.ToggleFixedPalette();
  // A copy, not a reference: opening the next picture changes the reducer's state, and the
  // comparison needs the palette from before.
  Palette256 fixed = doc.reducer.state().fixPalette;
  const int fixColnum = doc.reducer.state().fixColnum;
  doc.OpenPicture(Bmp24("other.bmp", 20, 20, [](int x, int y) {
    return static_cast<uint32_t>((x * 12) << 16 | (y * 12) << 8 | 0x40);
  }));
  ASSERT_TRUE(doc.HasPicture());
  EXPECT_EQ(doc.fixedPalMode, 1);
  EXPECT_EQ(doc.reducer.state().fixColnum, fixColnum);
  // Flags are left out of the comparison, since the promise concerns the colours and their places.
  for (int i = 0; i < fixColnum; ++i)
    EXPECT_EQ(PalRgb(doc.reducer.state().palette[i]), PalRgb(fixed[i]));
  ExpectConsistent();
}

// Cancels one re-conversion and completes another on the same edited palette. The second run shows
// that the unchanged indices of the first were due to Esc and not to an edit without effect.
TEST_F(Pipeline, ReconvertCancelledWithEscRestoresSnapshot) {
  OpenGradient();
  doc.changeColnum(std::min(10, doc.reducer.state().maxColnum));
  // Cleared so that the 1 expected after the cancellation must come from Reconvert and not from
  // the earlier count change.
  doc.SetModifiedFlag(0);
  const auto idx = doc.idxImage;
  const auto pal = doc.reducer.state().palette;
  const auto counts = doc.reducer.state().useCount;
  const int colnum = doc.reducer.state().colnum;
  // Change a palette colour so that a completed re-mapping would differ.
  doc.reducer.editState().palette[0] = 0x00000000;
  doc.reducer.editState().palette[1] = 0x00FFFFFF;
  const auto edited = doc.reducer.state().palette;
  // The user holds Esc once the cancellable conversion shows its status text;
  // the conversion goes on only after the watcher has raised the flag.
  ui.onStatus = [&](int pane, const std::string& text) {
    if (pane != 0 || text != LoadString(IDS_CONVERTING_ESC)) return;
    ui.escDown = 1;
    // The wait ends after 500 rounds of 10 ms, about five seconds. If the flag is never raised,
    // the checks below fail instead of the test hanging.
    for (int i = 0; i < 500 && doc.reducer.abortFlag.load() == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };
  doc.TakeUndoSnapshot();  // the snapshot holds the edited palette
  doc.Reconvert(1);
  EXPECT_EQ(doc.reducer.abortFlag.load(), 1);
  EXPECT_EQ(doc.idxImage, idx);
  EXPECT_EQ(doc.reducer.state().palette, edited);
  EXPECT_EQ(doc.reducer.state().useCount, counts);
  EXPECT_EQ(doc.reducer.state().colnum, colnum);
  // The cancellation restores from the snapshot and uses it up, so no Undo is left over.
  EXPECT_EQ(doc.undoValid, 0);
  EXPECT_EQ(doc.IsModified(), 1);
  EXPECT_EQ(ui.status[0], "");
  (void)pal;

  // Without Esc the same re-conversion completes and maps onto the edit.
  ui.onStatus = nullptr;
  ui.escDown = 0;
  doc.Reconvert();
  // The cancelled run left undoValid at 0, so a 1 here means that the completed run took a
  // snapshot of its own.
  EXPECT_EQ(doc.undoValid, 1);
  EXPECT_NE(doc.idxImage, idx);
  ExpectConsistent();
}

TEST_F(Pipeline, ReloadReadsThePathAgain) {
  OpenGradient();
  const int proposed = doc.reducer.state().colnum;
  const auto idx = doc.idxImage;
  // Picks a count that surely differs from the proposed one: 3 if that was 2, otherwise 2. Without
  // a real change the reload would have nothing to undo.
  doc.changeColnum(proposed == 2 ? 3 : 2);
  doc.Reload();
  EXPECT_EQ(doc.IsModified(), 0);
  EXPECT_EQ(doc.reducer.state().colnum, proposed);
  EXPECT_EQ(doc.idxImage, idx);
  // Asked first when the switch is on; Cancel keeps the edit.
  doc.settings.Alert.Reload = 1;
  doc.changeColnum(proposed == 2 ? 3 : 2);
  ui.answers.push_back(MsgAnswer::Cancel);
  doc.Reload();
  EXPECT_NE(doc.idxImage, idx);
}

// A palette file is usable before any picture is open: it switches on fixed-palette mode, and the
// picture opened later is mapped onto its colours. The failure cases then run with that palette in
// place.
TEST_F(Pipeline, PaletteFilesWithoutPicture) {
  // 16 colours, then black: a 16-colour fixed palette.
  std::vector<uint8_t> act(768, 0);
  for (int i = 0; i < 16; ++i) {
    act[3 * i] = static_cast<uint8_t>(i * 16);
    act[3 * i + 1] = 0x80;
    act[3 * i + 2] = static_cast<uint8_t>(255 - i);
  }
  WriteFile(Path("p.act"), act);
  doc.LoadPaletteFile(Path("p.act"));
  EXPECT_FALSE(doc.HasPicture());
  EXPECT_EQ(doc.fixedPalMode, 1);
  EXPECT_EQ(doc.reducer.state().fixColnum, 16);
  EXPECT_EQ(doc.reducer.state().colnum, 16);
  EXPECT_EQ(doc.reducer.state().maxColnum, 16);
  EXPECT_EQ(doc.reducer.state().usedColnum, 0);
  EXPECT_EQ(doc.reducer.state().palette, doc.reducer.state().fixPalette);
  // Entry 5 is red 5 * 16 = 0x50, green 0x80 and blue 255 - 5 = 250, so a swapped channel order
  // would show here.
  EXPECT_EQ(PalRgb(doc.reducer.state().palette[5]), 0x508000u + 250u);
  EXPECT_EQ(doc.reducer.state().palette[16], kUnusedEntry);
  EXPECT_TRUE(ui.asked.empty());

  // Then a picture is mapped onto those colours.
  OpenGradient();
  EXPECT_EQ(doc.reducer.state().fixColnum, 16);
  ExpectConsistent();

  // Failures: a missing file and a short file.
  doc.reducer.editState().usedColnum = 7;
  doc.LoadPaletteFile(Path("none.act"));
  EXPECT_EQ(doc.reducer.state().usedColnum, 0);
  // 100 bytes are fewer than the 768 of a full table. The load must fail without changing the
  // current palette.
  WriteFile(Path("short.act"), std::vector<uint8_t>(100, 1));
  const auto pal = doc.reducer.state().palette;
  doc.LoadPaletteFile(Path("short.act"));
  EXPECT_EQ(doc.reducer.state().palette, pal);
  EXPECT_EQ(ui.Messages(), (std::vector<std::string>{"ファイルがオープンできません",
                                                     "パレットファイルにデータがありません"}));
}

// Writes the palette, loads it back as a fixed palette and undoes the load. Undo has to bring back
// the mode as well as pixels and palette.
TEST_F(Pipeline, PaletteFileRoundTripAndUndo) {
  OpenGradient();
  doc.changeColnum(std::min(7, doc.reducer.state().maxColnum));
  const int n = doc.reducer.state().colnum;
  ASSERT_TRUE(doc.WritePaletteFile(Path("w.act")));
  auto bytes = ReadFile(Path("w.act"));
  ASSERT_EQ(bytes.size(), 768u);
  for (int i = 0; i < n; ++i) {
    const PalEntry e = doc.reducer.state().palette[i];
    // Trailing black entries are not counted when a file is read, so a real black in last place
    // would be lost. Writing it as (0, 0, 1) keeps the count at n, which the check of fixColnum
    // below depends on.
    if (i == n - 1 && e == 0) continue;  // black last colour is written (0, 0, 1)
    EXPECT_EQ(bytes[3 * i], PalRed(e));
    EXPECT_EQ(bytes[3 * i + 1], PalGreen(e));
    EXPECT_EQ(bytes[3 * i + 2], PalBlue(e));
  }
  const auto idx = doc.idxImage;
  const auto pal = doc.reducer.state().palette;
  doc.LoadPaletteFile(Path("w.act"));
  EXPECT_EQ(doc.fixedPalMode, 1);
  EXPECT_EQ(doc.reducer.state().fixColnum, n);
  EXPECT_EQ(doc.undoValid, 1);
  ExpectConsistent();
  doc.Undo();
  EXPECT_EQ(doc.fixedPalMode, 0);
  EXPECT_EQ(doc.idxImage, idx);
  EXPECT_EQ(doc.reducer.state().palette, pal);
  EXPECT_FALSE(doc.WritePaletteFile(Path("no/dir/x.act")));
  EXPECT_EQ(ui.Messages().back(), "ファイルが作れません");
}

}  // namespace
}  // namespace pava::test

namespace pava::test {
namespace {

using Formats = DocTest;

// One file is opened in two ways. Kept indexed, entry 2 is still the colour that was saved as
// transparent. Reduced anew, the indices are assigned afresh and the old number means nothing, so
// transIndex must be -1.
TEST_F(Formats, GifTransparentIndexKeptOnlyForKeptIndexedPicture) {
  OpenGradient();
  doc.changeColnum(std::min(8, doc.reducer.state().maxColnum));
  doc.transIndex = 2;
  ASSERT_TRUE(doc.SavePicture(Path("t.gif"), "gif"));
  EXPECT_EQ(ui.title.substr(ui.title.size() - 5), "t.gif");

  HeadlessUi ui2;
  CPavaDoc kept(ui2);
  kept.settings.LoadOnly = 1;
  kept.OpenPicture(Path("t.gif"));
  ASSERT_TRUE(kept.HasPicture());
  EXPECT_EQ(kept.keepIndexed, 1);
  EXPECT_EQ(kept.transIndex, 2);

  CPavaDoc reduced(ui2);
  reduced.OpenPicture(Path("t.gif"));
  ASSERT_TRUE(reduced.HasPicture());
  EXPECT_EQ(reduced.transIndex, -1);
  EXPECT_TRUE(ui2.asked.empty());
}

// Checks a round trip first and the failure path afterwards, the latter through the document and
// then through the writer alone.
TEST_F(Formats, PngRoundTripAndWriterFailureMessage) {
  OpenGradient();
  doc.changeColnum(std::min(5, doc.reducer.state().maxColnum));
  ASSERT_TRUE(doc.SavePicture(Path("p.PNG"), "PNG"));
  EXPECT_EQ(doc.saveExt, "PNG");
  HeadlessUi ui2;
  CPavaDoc back(ui2);
  back.settings.LoadOnly = 1;
  back.OpenPicture(Path("p.PNG"));
  ASSERT_TRUE(back.HasPicture());
  for (int y = 0; y < doc.imgHeight; ++y)
    for (int x = 0; x < doc.imgWidth; ++x) {
      const size_t i = static_cast<size_t>(y) * DibPitch(doc.imgWidth, 8) + static_cast<size_t>(x);
      ASSERT_EQ(PalRgb(back.reducer.state().palette[back.idxImage[i]]),
                PalRgb(doc.reducer.state().palette[doc.idxImage[i]]));
    }

  // Skipping at this point ends the rest of the test, but the round trip above has already been
  // checked.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  doc.SetModifiedFlag(1);
  const size_t before = ui.asked.size();
  EXPECT_FALSE(doc.SavePicture("/dev/full", "png"));
  // Writes are not buffered: the PNG writer meets the failure itself and
  // its code and text are shown, once.
  ASSERT_EQ(ui.asked.size(), before + 1);
  // rfind with position 0 tests for a prefix. The text after the code comes from libpng and is not
  // fixed here.
  EXPECT_EQ(ui.asked.back().text.rfind("保存に失敗しました\nエラーコード = 3\n", 0), 0u)
      << ui.asked.back().text;
  EXPECT_EQ(doc.IsModified(), 1);

  // The same from the writer on a sink that takes nothing.
  LimitedSink full(0);
  WriteRequest req{doc.imgWidth,
                   doc.imgHeight,
                   0,
                   0,
                   doc.idxImage,
                   doc.reducer.state().palette,
                   doc.reducer.state().colnum,
                   -1,
                   false,
                   false};
  const WriteOutcome out = WritePictureByExtension("png", full, req);
  EXPECT_FALSE(out.written);
  const std::vector<std::string> messages = out.messages.Texts();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("保存に失敗しました\nエラーコード = 3\n", 0), 0u) << messages[0];
  EXPECT_EQ(out.pngCode, kPngWriteError);
  // Here the writer also returns libpng's own text, so the whole message can be compared and not
  // just its beginning.
  EXPECT_EQ(messages[0], "保存に失敗しました\nエラーコード = 3\n" + out.libpngText);
}

// The file stops after 20 bytes: the 8-byte signature, the length 13, the name IHDR and four of
// the 13 header bytes. The reader's wording is left open; there must be one message and it must
// not be empty.
TEST_F(Formats, PngReaderErrorTextGoesToMessageBox) {
  OpenGradient();
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0,
                              0,    13,  'I', 'H', 'D',  'R',  0,    0,    0, 0};
  WriteFile(Path("cut.png"), png);
  doc.OpenPicture(Path("cut.png"));
  EXPECT_FALSE(doc.HasPicture());
  ASSERT_EQ(ui.asked.size(), 1u);
  EXPECT_FALSE(ui.asked[0].text.empty());
}

}  // namespace
}  // namespace pava::test

namespace pava::test {
namespace {

using Dither = DocTest;

// Checks the way from the dialog's values to the settings, the engine and the pixels. The
// undithered indices kept in plain are the reference to which the last step must return.
TEST_F(Dither, ChoicesReachTheEngineAndComeBack) {
  OpenGradient();
  const int n = std::min(4, doc.reducer.state().maxColnum);
  doc.changeColnum(n);
  const auto plain = doc.idxImage;
  EXPECT_EQ(doc.settings.DitherArea, 0);  // the dialog's "使用しない"

  ui.dither = DitherValues{0, 150};  // whole picture, spread out of range
  // Asking for the same count again is enough to map the picture anew, so any difference from
  // plain is due to dithering alone.
  doc.changeColnum(n);
  // Dialog and settings number the areas differently: the whole picture is 0 in the dialog and
  // stored as 3, while "not used" is 3 in the dialog and stored as 0.
  EXPECT_EQ(doc.settings.DitherArea, 3);
  EXPECT_EQ(ui.storedSpread, 100);  // clamped and written back into the dialog
  EXPECT_NE(doc.idxImage, plain);
  ExpectConsistent();

  // "変換" with the area inside the selection but no selection changes nothing.
  const auto dithered = doc.idxImage;
  ui.dither = DitherValues{1, 75};
  doc.SetModifiedFlag(0);
  doc.DitherNow();
  EXPECT_EQ(doc.idxImage, dithered);
  // Restricting the mapping to the dithered area is meant for a single run. If the option stayed
  // set, later conversions would leave pixels outside the area unmapped.
  EXPECT_FALSE(doc.reducer.mappingOptions().ditherOnly);
  // The run counts as an edit even though no pixel changed: the flag is set and a snapshot was
  // taken.
  EXPECT_EQ(doc.IsModified(), 1);
  EXPECT_EQ(doc.undoValid, 1);

  // With "使用しない" it is a plain re-mapping of the whole picture.
  ui.dither = DitherValues{3, 75};
  doc.DitherNow();
  EXPECT_EQ(doc.idxImage, plain);
}

// Outside fixed-palette mode the request is ignored and the margin stays 0. Inside it 500 is cut
// to 127. Undo must return to the indices from before the mode change, so entering the mode may
// not alter them either.
TEST_F(Dither, CorrectionAppliesOnlyInFixedMode) {
  OpenGradient();
  doc.changeColnum(std::min(6, doc.reducer.state().maxColnum));
  const auto idx = doc.idxImage;
  doc.ApplyCorrection(100);
  EXPECT_EQ(doc.reducer.state().corrMargin, 0);
  EXPECT_EQ(doc.idxImage, idx);
  doc.ToggleFixedPalette();
  doc.ApplyCorrection(500);
  EXPECT_EQ(doc.reducer.state().corrMargin, 127);
  EXPECT_EQ(doc.undoValid, 1);
  ExpectConsistent();
  doc.Undo();
  EXPECT_EQ(doc.idxImage, idx);
}

}  // namespace
}  // namespace pava::test

namespace pava::test {
namespace {

// Packs LZW codes least significant bit first, as GIF streams do.
std::vector<uint8_t> PackCodes(const std::vector<int>& codes, int bits) {
  std::vector<uint8_t> out;
  uint32_t acc = 0;
  int n = 0;
  for (int c : codes) {
    // At most 7 bits are left over from the code before, so a 9-bit code always fits. The codes
    // 256, 200, 201, 257 of the test below become the bytes 00 91 25 0B 08.
    acc |= static_cast<uint32_t>(c) << n;
    n += bits;
    while (n >= 8) {
      out.push_back(static_cast<uint8_t>(acc));
      acc >>= 8;
      n -= 8;
    }
  }
  // The bits left at the end go out as one last byte whose upper bits are zero.
  if (n > 0) out.push_back(static_cast<uint8_t>(acc));
  return out;
}

TEST_F(Formats, GifWithIndicesBeyondItsTableIsNotKeptIndexed) {
  // A 2 x 1 GIF whose colour table has two entries but whose pixels are the
  // indices 200 and 201 (minimum code size 8).
  std::vector<uint8_t> gif = {'G',  'I', 'F', '8', '9', 'a', 2,    0, 1, 0,  // logical screen 2 x 1
                              0x80, 0,   0,  // global table of 2 entries
                              0,    0,   0,   255, 255, 255, 0x2C, 0, 0, 0,
                              0,    2,   0,   1,   0,   0,  // image 2 x 1, no local table
                              8};                           // minimum code size
  // With a minimum code size of 8, 256 is the clear code and 257 the end code. Codes start at 9
  // bits, and two pixels are too few to make them wider, so a fixed width will do.
  std::vector<uint8_t> data = PackCodes({256, 200, 201, 257}, 9);
  // A sub-block starts with its length in one byte, which limits it to 255. The five bytes here
  // fit into one.
  gif.push_back(static_cast<uint8_t>(data.size()));
  gif.insert(gif.end(), data.begin(), data.end());
  gif.push_back(0);     // block terminator
  gif.push_back(0x3B);  // trailer
  WriteFile(Path("wide.gif"), gif);
  doc.settings.LoadOnly = 1;
  doc.OpenPicture(Path("wide.gif"));
  ASSERT_TRUE(doc.HasPicture());
  EXPECT_EQ(doc.orgBitCount, 1);
  // LoadOnly asks for the file's palette, but 200 and 201 name no entry of a two-colour table. The
  // picture must go through the normal reduction instead, so that its indices lie within its
  // palette.
  EXPECT_EQ(doc.keepIndexed, 0);
  ExpectConsistent();
}

}  // namespace
}  // namespace pava::test

namespace pava::test {
namespace {

// Opens the same JPEG data under three extensions. A BMP comes first because the JPEG carries no
// density: the 2835 seen after each open is the value left by the picture before.
TEST_F(Formats, JpegOpensByAnyOfItsExtensionsAndKeepsResolution) {
  doc.OpenPicture(Bmp24("first.bmp", 4, 4));  // 2835 pixels per metre
  ASSERT_EQ(doc.xPelsPerMeter, 2835);
  const std::string src = std::string(PAVA_TEST_DATA) + "/doc/small.jpg";
  for (const char* ext : {"JPG", "jpe", "jpeg"}) {
    SCOPED_TRACE(ext);
    const std::string p = Path(std::string("small.") + ext);
    std::filesystem::copy_file(src, p, std::filesystem::copy_options::overwrite_existing);
    doc.OpenPicture(p);
    ASSERT_TRUE(doc.HasPicture());
    EXPECT_EQ(doc.orgBitCount, 24);
    EXPECT_EQ(doc.imgWidth, 16);
    EXPECT_EQ(doc.imgHeight, 8);
    EXPECT_EQ(doc.xPelsPerMeter, 2835);  // the file has no density of its own
    EXPECT_EQ(ui.title, "Pavatinto\u3000\u3000small." + std::string(ext) + "\u3000(16x8x24)");
    ExpectConsistent();
  }
  EXPECT_TRUE(ui.asked.empty());
}

// The dialog must open in the stored folder, and after a choice SrcDir must hold the folder of the
// chosen file. The stored folder need not exist, since it is merely passed to the dialog.
TEST_F(Pipeline, OpenDialogStartsInTheRememberedSourceFolder) {
  const std::string in = Bmp24("in.bmp", 8, 6);
  doc.settings.SrcDir = "/remembered/in";
  ui.openChoices.push_back(OpenChoice{true, in, false, 2});
  doc.FileOpen();
  ASSERT_EQ(ui.dialogFolders.size(), 1u);
  EXPECT_EQ(ui.dialogFolders[0], "/remembered/in");
  EXPECT_TRUE(doc.HasPicture());
  EXPECT_EQ(doc.settings.SrcDir, dir.string());
}

}  // namespace
}  // namespace pava::test
