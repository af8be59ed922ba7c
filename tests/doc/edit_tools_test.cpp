// The editing tools' document operations: pixel read-out, area and selection
// fills, pen strokes, colour change and add, palette merge, the drop of a
// picked colour, locks, the transparent colour and the colour highlight.
#include "doc/edit_tools.h"

#include <string>
#include <vector>

#include "doc_fixture.h"
#include "res/strings.h"
#include "tests/doc/index_picture.h"

namespace pava::test {
namespace {

// The editing tools are run on tiny pictures written as rows of digits, so the indices before and
// after an edit can be read off the test. Load opens a BMP in the entries' colours and then sets
// the wanted indices; Rows turns idxImage back into the same notation. In between, a test sets the
// tool state on the document, such as curColor, penMode or AutoPalpack, and calls an operation.
// ExpectConsistent afterwards recounts the pixels, because an edit has to keep useCount exact.
char DigitChar(int v) {
  return static_cast<char>(v >= 10 ? 'a' + v - 10 : '0' + v);
}

class EditTools : public DocTest {
 protected:
  // A picture whose indices are the rows (top first, one digit or letter per
  // pixel) over entries 0 .. colnum - 1 of EntryColour; the original has the
  // entries' colours. AutoLock and AutoPalpack start off.
  void Load(const std::vector<std::string>& rows, int colnum) {
    // The first row sets the width, so there must be at least one row and all must be equally
    // long.
    const int w = static_cast<int>(rows[0].size()), h = static_cast<int>(rows.size());
    doc.OpenPicture(Bmp24("p.bmp", w, h, [&](int x, int y) {
      return EntryColour(Digit(rows[static_cast<size_t>(y)][static_cast<size_t>(x)]));
    }));
    ASSERT_TRUE(doc.HasPicture());
    // Opening the file makes a reduction of its own, whose entry order the test does not control,
    // so the indices are set afterwards.
    SetReduced(doc, rows, colnum);
  }

  // Rows come out top first although idxImage is stored bottom-up, so they compare directly with
  // the strings given to Load.
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (int y = 0; y < doc.imgHeight; ++y) {
      std::string r;
      for (int x = 0; x < doc.imgWidth; ++x) r += DigitChar(IndexAt(doc, x, y));
      rows.push_back(r);
    }
    return rows;
  }

  // r and b are exclusive: Sel(1, 0, 3, 2) covers columns 1 to 2 and rows 0 to 1.
  SelRect Sel(int l, int t, int r, int b) { return SelRect{l, t, r, b}; }
};

// ---------------------------------------------------------------------------
// Line stepping

TEST(LineStepping, VisitsOnePointPerStepWithoutTheEnd) {
  struct Case {
    PixelPoint from, to;
    std::vector<PixelPoint> points;
  };
  // The number of points is the larger of the two distances, so (0, 0) to (4, 1) gives four. The
  // start is included and the end is not; a caller that wants the end point adds it, as PenStroke
  // does.
  const std::vector<Case> cases = {
      {{2, 2}, {2, 2}, {}},
      {{0, 0}, {1, 0}, {{0, 0}}},
      {{0, 0}, {3, 0}, {{0, 0}, {1, 0}, {2, 0}}},
      {{3, 5}, {3, 2}, {{3, 5}, {3, 4}, {3, 3}}},
      {{0, 0}, {3, 3}, {{0, 0}, {1, 1}, {2, 2}}},
      {{3, 0}, {0, 3}, {{3, 0}, {2, 1}, {1, 2}}},
      // Shallow: one y step, taken at the middle of the run.
      {{0, 0}, {4, 1}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
      // Steep and backwards.
      {{1, 4}, {0, 0}, {{1, 4}, {1, 3}, {0, 2}, {0, 1}}},
  };
  for (const Case& c : cases) {
    const std::vector<PixelPoint> got = LinePoints(c.from, c.to);
    ASSERT_EQ(got.size(), c.points.size()) << c.from.x << "," << c.from.y << " -> " << c.to.x;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].x, c.points[i].x) << "point " << i;
      EXPECT_EQ(got[i].y, c.points[i].y) << "point " << i;
    }
  }
}

TEST(LineStepping, LongLinesAreConnectedAndEndNextToTheEndPoint) {
  // The lines run both ways and into negative coordinates. The third covers 12 columns and 39 rows
  // and must give 39 points.
  const std::vector<std::pair<PixelPoint, PixelPoint>> lines = {
      {{0, 0}, {10, 3}}, {{10, 3}, {0, 0}}, {{5, 40}, {-7, 1}}, {{0, 0}, {-25, -25}}};
  for (const auto& [from, to] : lines) {
    const std::vector<PixelPoint> pts = LinePoints(from, to);
    const size_t steps =
        static_cast<size_t>(std::max(std::abs(to.x - from.x), std::abs(to.y - from.y)));
    ASSERT_EQ(pts.size(), steps);
    // front() needs a point, which holds because no line in the table has zero length.
    EXPECT_EQ(pts.front(), from);
    for (size_t i = 1; i <= pts.size(); ++i) {
      // The end point stands in after the last returned one, so the final gap is checked like the
      // others.
      const PixelPoint next = i < pts.size() ? pts[i] : to;
      EXPECT_LE(std::abs(next.x - pts[i - 1].x), 1);
      EXPECT_LE(std::abs(next.y - pts[i - 1].y), 1);
      EXPECT_FALSE(next == pts[i - 1]);
    }
  }
}

// ---------------------------------------------------------------------------
// Read-out and single pixels

TEST_F(EditTools, PixelInfoShowsTheOriginalAndTheReducedColour) {
  Load({"01", "23"}, 4);
  const uint32_t o = EntryColour(2);
  doc.reducer.editState().palette[2] = 0x00102030u;  // the reduced colour differs from the original
  char want[96];
  std::snprintf(want, sizeof want, " x0 y1 (%u %u %u) -> #2 (16 32 48)", o >> 16, o >> 8 & 0xFF,
                o & 0xFF);
  EXPECT_EQ(PixelInfoText(doc, 0, 1), want);
  ShowPixelInfo(doc, 0, 1);
  EXPECT_EQ(ui.status[0], want);
  ShowPixelInfo(doc, 2, 0);  // outside: the pane is emptied
  EXPECT_EQ(ui.status[0], "");
  EXPECT_EQ(PixelInfoText(doc, -1, 0), "");
}

TEST_F(EditTools, PixelInfoReadsThePreviewWhileTheSheetIsOpen) {
  Load({"01", "23"}, 4);
  doc.busyMode = 1;
  // The preview is 3 x 1 and the picture 2 x 2: (2, 0) exists only in the preview and (0, 1) only
  // in the picture, so the two checks show whose size counts.
  doc.previewWidth = 3;
  doc.previewHeight = 1;
  doc.previewImage.assign(DibPitch(3, 24), 0);
  // Pixel 2 of a 24-bit row starts at byte 2 * 3 = 6 and is stored blue, green, red, so 7, 8, 9
  // reads out as 9 8 7.
  doc.previewImage[6] = 7;  // blue of (2, 0)
  doc.previewImage[7] = 8;
  doc.previewImage[8] = 9;
  EXPECT_EQ(PixelInfoText(doc, 2, 0), " x2 y0 (9 8 7)");
  EXPECT_EQ(PixelInfoText(doc, 0, 1), "");  // the preview has one line
}

TEST_F(EditTools, SetPixelIndexKeepsTheCountsAndIgnoresPointsOutside) {
  Load({"000", "111"}, 3);
  SetPixelIndex(doc, 1, 0, 2);
  // Each point lies just past one edge. Rows of 3 pixels are padded to 4 bytes, so without a range
  // check (3, 0) would hit a padding byte and upset useCount.
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{-1, 0}, {3, 0}, {0, 2}, {0, -1}})
    SetPixelIndex(doc, x, y, 2);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"020", "111"}));
  ExpectConsistent();
}

// ---------------------------------------------------------------------------
// Flood fill and selection replace

TEST_F(EditTools, FloodFillTakesTheFourConnectedAreaOnly) {
  // The 1s form a U whose left arm is reached only through the bottom row, and
  // the 1 at the top right touches it only diagonally.
  Load({"1001", "1010", "1010", "1110"}, 3);
  // The fill goes down the right arm, along the bottom row and up the left arm to (0, 0), eight
  // pixels in all.
  ASSERT_TRUE(FloodFillIndex(doc, 2, 1, 2));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"2001", "2020", "2020", "2220"}));
  ExpectConsistent();
  // Filling an area with its own index changes nothing.
  ASSERT_TRUE(FloodFillIndex(doc, 3, 3, 0));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"2001", "2020", "2020", "2220"}));
  ExpectConsistent();
}

// A comb: a full bottom row of 0 with 2000 teeth above it, one seed per tooth.
std::vector<std::string> Comb() {
  std::string teeth;
  // Each turn adds a column of 0 and a wall of 1, which makes the picture 4000 wide with teeth at
  // even x. The walls keep the teeth apart above the bottom row.
  for (int i = 0; i < 2000; ++i) teeth += "01";
  return {teeth, teeth, std::string(teeth.size(), '0')};
}

TEST_F(EditTools, FloodFillStackGrowsForManySeeds) {
  Load(Comb(), 3);
  ASSERT_TRUE(FloodFillIndex(doc, 0, 2, 2));
  for (const std::string& row : Rows())
    for (size_t x = 0; x < row.size(); x += 2) ASSERT_EQ(row[x], '2') << x;
  // All 8000 pixels of 0 have moved to entry 2: 4000 in the bottom row and two in each of the 2000
  // teeth.
  EXPECT_EQ(doc.reducer.state().useCount[0], 0);
  EXPECT_TRUE(doc.fillWork.empty());  // the work area is freed
  ExpectConsistent();
}

TEST_F(EditTools, FloodFillThatCannotGrowItsStackUndoesThePartialFill) {
  Load(Comb(), 3);
  const std::vector<std::string> before = Rows();
  // The fill can stop with pixels already written, so the snapshot is taken first and holds the
  // state to return to.
  doc.TakeUndoSnapshot();
  // The last argument limits the work area. 2000 is enough to begin but not for the comb's seeds;
  // the 100 in the next test is not even enough to begin, which gives a different message.
  EXPECT_FALSE(FloodFillIndex(doc, 0, 2, 2, 2000));
  EXPECT_EQ(ui.Messages(),
            (std::vector<std::string>{std::string(LoadString(IDS_FILL_TOO_COMPLEX))}));
  EXPECT_EQ(Rows(), before);
  EXPECT_TRUE(doc.fillWork.empty());
  ExpectConsistent();
}

TEST_F(EditTools, FloodFillWithoutRoomForItsStackChangesNothing) {
  Load({"00", "00"}, 2);
  EXPECT_FALSE(FloodFillIndex(doc, 0, 0, 1, 100));
  EXPECT_EQ(ui.Messages(), (std::vector<std::string>{std::string(LoadString(IDS_FILL_NO_MEMORY))}));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"00", "00"}));
}

TEST_F(EditTools, ReplaceInsideOrOutsideTheSelectionByWhereTheClickIs) {
  struct Case {
    int x, y;
    std::vector<std::string> want;
  };
  // Selection x 1..2, y 1..2 (half-open 1..3); the clicked pixels hold 1.
  const std::vector<Case> cases = {
      {1, 1, {"1111", "1221", "1201", "1111"}},  // inside: only the 1s inside
      {0, 0, {"2222", "2112", "2102", "2222"}},  // outside: every 1 outside
  };
  for (const Case& c : cases) {
    Load({"1111", "1111", "1101", "1111"}, 3);
    // The clicked pixel decides both the index to replace and the side to work on. Unlike a flood
    // fill, the pixels need not be connected.
    ReplaceIndexInSelection(doc, c.x, c.y, 2, Sel(1, 1, 3, 3));
    EXPECT_EQ(Rows(), c.want) << c.x << "," << c.y;
    ExpectConsistent();
  }
}

// ---------------------------------------------------------------------------
// Colour change and add

TEST_F(EditTools, ChangeNeedsACurrentColourAndAPointInside) {
  Load({"01", "10"}, 2);
  ChangeColorAt(doc, 0, 0, {});  // no current colour
  doc.curColor = 1;
  ChangeColorAt(doc, 2, 0, {});  // outside
  // Both refusals come before the snapshot, so no undo is offered for an edit that did not happen.
  EXPECT_EQ(doc.undoValid, 0);
  EXPECT_EQ(doc.IsModified(), 0);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"01", "10"}));
}

TEST_F(EditTools, ChangeFillsTheAreaLocksTheColourAndUndoes) {
  Load({"0012", "0112", "2222"}, 3);
  doc.settings.AutoLock = 1;
  doc.curColor = 1;
  // The empty selection makes this a flood fill: the three connected 0s become 1. The lock goes to
  // entry 1, the colour painted with.
  ChangeColorAt(doc, 0, 0, {});
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1112", "1112", "2222"}));
  EXPECT_EQ(PalFlags(doc.reducer.state().palette[1]), PAL_LOCK2);
  EXPECT_EQ(doc.IsModified(), 1);
  ExpectConsistent();
  doc.Undo();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"0012", "0112", "2222"}));
  EXPECT_EQ(PalFlags(doc.reducer.state().palette[1]), 0);
}

TEST_F(EditTools, ChangePacksTheEntryThatLostItsLastPixel) {
  Load({"0012", "0112", "2222"}, 3);
  doc.settings.AutoPalpack = 1;
  doc.curColor = 2;
  // The fill first gives 2212, 2112, 2222 and leaves entry 0 without pixels; removing it turns
  // each 1 into 0 and each 2 into 1.
  ChangeColorAt(doc, 0, 0, {});
  // Entry 0 went: 1 and 2 moved down, the current colour with them.
  EXPECT_EQ(doc.reducer.state().colnum, 2);
  EXPECT_EQ(doc.curColor, 1);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1101", "1001", "1111"}));
  EXPECT_EQ(PalRgb(doc.reducer.state().palette[0]), EntryColour(1));
  ExpectConsistent();
}

TEST_F(EditTools, ChangeOnAnAreaOfTheCurrentColourStillTakesTheSnapshot) {
  Load({"01", "10"}, 2);
  doc.curColor = 0;
  const int refreshes = ui.invalidated;
  // Clicked and current index are both 0, so no pixel changes, but the call still runs as a change
  // and refreshes the views.
  ChangeColorAt(doc, 0, 0, {});
  EXPECT_EQ(Rows(), (std::vector<std::string>{"01", "10"}));
  EXPECT_EQ(doc.undoValid, 1);
  EXPECT_GT(ui.invalidated, refreshes);
}

TEST_F(EditTools, ChangeWithASelectionReplacesThatColourInsideIt) {
  Load({"000", "000", "000"}, 2);
  doc.curColor = 1;
  // The 0s around the selection are connected to the clicked one and a flood fill would reach
  // them; the selection holds them back.
  ChangeColorAt(doc, 1, 1, Sel(1, 0, 3, 2));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"011", "011", "000"}));
  ExpectConsistent();
}

TEST_F(EditTools, AddCopiesTheClickedEntryWithItsFlagsToANewOne) {
  Load({"0011", "0211", "2222"}, 3);
  doc.reducer.editState().palette[1] = WithFlags(doc.reducer.editState().palette[1], PAL_LOCK);
  // The new entry gets the old count, 3, as its index and takes over the connected 1s. Entry 1
  // stays without a pixel because AutoPalpack is off.
  AddColorAt(doc, 3, 0, {});
  EXPECT_EQ(doc.reducer.state().colnum, 4);
  EXPECT_EQ(doc.reducer.state().palette[3], doc.reducer.state().palette[1]);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"0033", "0233", "2222"}));
  EXPECT_EQ(doc.IsModified(), 1);
  ExpectConsistent();
  doc.Undo();
  EXPECT_EQ(doc.reducer.state().colnum, 3);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"0011", "0211", "2222"}));
}

TEST_F(EditTools, AddWithAutoLockLocksTheNewEntryAndPacksTheOldOne) {
  Load({"0011", "2222"}, 3);
  doc.settings.AutoLock = 1;
  doc.settings.AutoPalpack = 1;
  // The 1s become 3 and the count rises to 4. Packing then removes the empty entry 1, so 2 becomes
  // 1, 3 becomes 2 and the count is 3 again.
  AddColorAt(doc, 3, 0, {});
  // Entry 1 lost its pixels and went; the new entry is now 2.
  EXPECT_EQ(doc.reducer.state().colnum, 3);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"0022", "1111"}));
  EXPECT_EQ(PalRgb(doc.reducer.state().palette[2]), EntryColour(1));
  EXPECT_EQ(PalFlags(doc.reducer.state().palette[2]), PAL_LOCK2);
  ExpectConsistent();
}

TEST_F(EditTools, AddDoesNothingOnAFullPaletteOrInFixedMode) {
  Load({"01", "10"}, 2);
  // At 256 no index is left for a new entry. The count goes back to 2 afterwards, so that only the
  // fixed mode can refuse the second call.
  doc.reducer.editState().colnum = 256;
  AddColorAt(doc, 0, 0, {});
  EXPECT_EQ(doc.reducer.state().colnum, 256);
  doc.reducer.editState().colnum = 2;
  doc.fixedPalMode = 1;
  doc.reducer.editState().fixColnum = 2;
  AddColorAt(doc, 0, 0, {});
  EXPECT_EQ(doc.reducer.state().colnum, 2);
  EXPECT_EQ(doc.undoValid, 0);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"01", "10"}));
}

// ---------------------------------------------------------------------------
// Pen

TEST_F(EditTools, FreehandPenSetsEveryPointOfAJump) {
  Load({"0000000000000", "0000000000000", "0000000000000", "0000000000000"}, 2);
  doc.curColor = 1;
  // Mode 1 writes pixels while the pointer moves; mode 2, in the next test, waits for End.
  doc.penMode = 1;
  PenStroke pen(doc);
  ASSERT_TRUE(pen.Begin(0, 0));
  EXPECT_EQ(IndexAt(doc, 0, 0), 1);
  // LinePoints leaves out the end, so MoveTo has to add it or the stroke would stop one pixel
  // short. The list begins with (0, 0), which Begin has already set, and setting it again must not
  // count it twice.
  const PenStroke::Move m = pen.MoveTo(12, 3);
  ASSERT_EQ(m.drawn.size(), 13u);  // the line's 12 points and the end point
  EXPECT_EQ(m.drawn.back(), (PixelPoint{12, 3}));
  EXPECT_TRUE(m.restored.empty());
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1100000000000", "0011110000000", "0000001111000",
                                              "0000000000111"}));
  EXPECT_TRUE(pen.MoveTo(12, 3).drawn.empty());  // the same point again
  pen.End();
  EXPECT_FALSE(pen.Active());
  ExpectConsistent();
  // The snapshot is older than the point set by Begin, so one Undo clears the whole stroke.
  doc.Undo();
  EXPECT_EQ(doc.reducer.state().useCount[1], 0);
}

TEST_F(EditTools, StraightPenWritesOnlyOnReleaseWithTheEndPoint) {
  Load({"00000", "00000", "00000"}, 2);
  doc.curColor = 1;
  doc.penMode = 2;
  PenStroke pen(doc);
  ASSERT_TRUE(pen.Begin(0, 0));
  PenStroke::Move m = pen.MoveTo(4, 0);
  EXPECT_EQ(m.drawn.size(), 5u);
  // Each move gives the view two lists: the previous line's points to put back and the new line's
  // points to draw. The document itself is not written before End.
  m = pen.MoveTo(4, 2);
  // The rubber line to (4, 0) goes back, the one to (4, 2) is drawn.
  ASSERT_EQ(m.restored.size(), 5u);
  EXPECT_EQ(m.restored.back(), (PixelPoint{4, 0}));
  EXPECT_EQ(m.drawn.back(), (PixelPoint{4, 2}));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"00000", "00000", "00000"}));
  pen.End();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"10000", "01100", "00011"}));
  ExpectConsistent();
}

TEST_F(EditTools, PenNeedsAColourAndAPointInside) {
  Load({"00", "00"}, 2);
  PenStroke pen(doc);
  EXPECT_FALSE(pen.Begin(0, 0));
  doc.curColor = 1;
  EXPECT_FALSE(pen.Begin(2, 0));
  EXPECT_FALSE(pen.Active());
  EXPECT_EQ(doc.undoValid, 0);
}

TEST_F(EditTools, PenEndLocksAndPacks) {
  Load({"0002", "1111"}, 3);
  doc.settings.AutoLock = 1;
  doc.settings.AutoPalpack = 1;
  doc.curColor = 1;
  PenStroke pen(doc);
  // Press and release without a move make a stroke of one pixel. Packing belongs to End because it
  // can renumber entries, among them the colour the stroke paints with.
  ASSERT_TRUE(pen.Begin(3, 0));
  pen.End();
  // Entry 2 lost its only pixel.
  EXPECT_EQ(doc.reducer.state().colnum, 2);
  EXPECT_EQ(PalFlags(doc.reducer.state().palette[1]), PAL_LOCK2);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"0001", "1111"}));
}

// ---------------------------------------------------------------------------
// Palette merge and drop

TEST_F(EditTools, MergeRemovesTheSourceAndShiftsTheIndicesAbove) {
  Load({"01234", "56789", "33377"}, 10);
  doc.curColor = 5;
  doc.transIndex = 2;
  doc.toolId = ID_TOOL_PEN;
  // The result is the target's index after the removal: source 3 lies below target 7, so 7 moves
  // down to 6 like the other indices above 3.
  EXPECT_EQ(MergePaletteEntries(doc, 3, 7), 6);
  EXPECT_EQ(doc.reducer.state().colnum, 9);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"01263", "45678", "66666"}));
  // Four pixels held 3 and three held 7.
  EXPECT_EQ(doc.reducer.state().useCount[6], 7);
  for (int k = 0; k < 9; ++k)
    EXPECT_EQ(PalRgb(doc.reducer.state().palette[static_cast<size_t>(k)]),
              EntryColour(k < 3 ? k : k + 1));
  // The entries above the source move down one slot, which leaves the last one free for the filler
  // colour.
  EXPECT_EQ(doc.reducer.state().palette[255], 0x00D0D0D0u);
  // Colour 5 survives the merge as entry 4, yet the current colour is cleared and not renumbered.
  // The transparent index goes too, although 2 keeps its number, and the pen, which needs a
  // current colour, gives way to the pointer.
  EXPECT_EQ(doc.curColor, NO_COLOR);
  EXPECT_EQ(doc.transIndex, -1);
  EXPECT_EQ(doc.toolId, ID_TOOL_POINT);
  EXPECT_EQ(doc.palEdited, 1);
  EXPECT_EQ(doc.IsModified(), 1);
  ExpectConsistent();
  doc.Undo();
  EXPECT_EQ(doc.reducer.state().colnum, 10);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"01234", "56789", "33377"}));
  EXPECT_EQ(PalRgb(doc.reducer.state().palette[3]), EntryColour(3));
  EXPECT_EQ(doc.transIndex, 2);
  EXPECT_EQ(doc.curColor, 5);
  ExpectConsistent();
}

TEST_F(EditTools, MergeDownwardsKeepsTheTargetIndex) {
  Load({"0123", "3333"}, 4);
  // The target lies below the removed entry, so its number stays 1.
  EXPECT_EQ(MergePaletteEntries(doc, 3, 1), 1);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"0121", "1111"}));
  EXPECT_EQ(doc.reducer.state().colnum, 3);
  ExpectConsistent();
}

TEST_F(EditTools, MergeOfAFrozenColourAsksForANewPaletteAndBadPairsAreRefused) {
  Load({"0123"}, 4);
  doc.palRebuild = 0;
  doc.reducer.editState().palette[2] = WithFlags(doc.reducer.editState().palette[2], PAL_LOCK2);
  for (const auto& [s, t] : std::vector<std::pair<int, int>>{{1, 1}, {4, 1}, {1, 4}, {-1, 0}})
    EXPECT_EQ(MergePaletteEntries(doc, s, t), -1) << s << "->" << t;
  EXPECT_EQ(doc.reducer.state().colnum, 4);
  EXPECT_EQ(doc.palRebuild, 0);
  // Entry 2 is the frozen target and moves down to 1 when entry 1 is removed.
  EXPECT_EQ(MergePaletteEntries(doc, 1, 2), 1);
  EXPECT_EQ(doc.palRebuild, 1);
}

TEST_F(EditTools, DropBeyondTheCountAppendsThePickedColour) {
  Load({"01", "10"}, 2);
  doc.settings.AutoLock = 1;
  doc.pickedColor = 0x00123456u;
  // Slot 200 only means "beyond the count"; the colour goes to the first free index, 2, so the
  // entries in use stay without a gap.
  EXPECT_EQ(DropPickedColor(doc, 200), 2);
  EXPECT_EQ(doc.reducer.state().colnum, 3);
  EXPECT_EQ(PalRgb(doc.reducer.state().palette[2]), 0x123456u);
  // A drop is an edit of the palette and gives PAL_LOCK, where painting in the picture gives
  // PAL_LOCK2.
  EXPECT_EQ(PalFlags(doc.reducer.state().palette[2]), PAL_LOCK);
  EXPECT_EQ(doc.palEdited, 1);
  doc.Undo();
  EXPECT_EQ(doc.reducer.state().colnum, 2);
  EXPECT_EQ(doc.reducer.state().palette[2], 0x00D0D0D0u);
}

TEST_F(EditTools, DropOfAColourThePaletteHasIsRefusedBeyondTheCount) {
  Load({"01", "10"}, 2);
  doc.pickedColor = EntryColour(1);
  // Slot 2 is the first unused one, so this would append a second entry with the colour of entry
  // 1. The refusal is told in the status pane only.
  EXPECT_EQ(DropPickedColor(doc, 2), -1);
  EXPECT_EQ(ui.status[0], LoadString(IDS_SAME_RGB_EXISTS));
  EXPECT_EQ(doc.reducer.state().colnum, 2);
  EXPECT_EQ(doc.undoValid, 0);
  // On an entry in use the colour is taken without the check, keeping the flags.
  doc.reducer.editState().palette[0] = WithFlags(doc.reducer.editState().palette[0], PAL_LOCK2);
  EXPECT_EQ(DropPickedColor(doc, 0), 0);
  EXPECT_EQ(doc.reducer.state().palette[0], WithFlags(EntryColour(1), PAL_LOCK2));
  EXPECT_EQ(doc.reducer.state().colnum, 2);
}

TEST_F(EditTools, DropOnAFullPaletteChangesNothing) {
  Load({"01"}, 2);
  doc.reducer.editState().colnum = 256;
  doc.pickedColor = 0x00ABCDEFu;
  // With 256 entries in use there is nowhere to append, and slot 500 is no entry to overwrite
  // either.
  EXPECT_EQ(DropPickedColor(doc, 500), -1);
  EXPECT_EQ(doc.reducer.state().colnum, 256);
}

// ---------------------------------------------------------------------------
// Locks, transparency, highlight

TEST_F(EditTools, LockTogglesSkipSwitchedOffEntriesAndEntriesBeyondTheCount) {
  Load({"012"}, 3);
  doc.reducer.editState().palette[2] = WithFlags(doc.reducer.editState().palette[2], PAL_OFF);
  EXPECT_TRUE(ToggleLockOf(doc, 0));
  EXPECT_EQ(PalFlags(doc.reducer.state().palette[0]), PAL_LOCK);
  // The two locks exclude each other: setting one replaces the other, in both directions.
  EXPECT_TRUE(ToggleLock2Of(doc, 0));
  EXPECT_EQ(PalFlags(doc.reducer.state().palette[0]), PAL_LOCK2);
  EXPECT_TRUE(ToggleLockOf(doc, 0));
  EXPECT_EQ(PalFlags(doc.reducer.state().palette[0]), PAL_LOCK);
  EXPECT_FALSE(ToggleLockOf(doc, 2));
  EXPECT_FALSE(ToggleLock2Of(doc, 2));
  EXPECT_EQ(PalFlags(doc.reducer.state().palette[2]), PAL_OFF);
  EXPECT_FALSE(ToggleLockOf(doc, 3));
  EXPECT_EQ(PalFlags(doc.reducer.state().palette[3]), 0);
}

TEST_F(EditTools, TransparentColourToggles) {
  Load({"012"}, 3);
  struct Step {
    int index;
    bool changed;
    int trans;
  };
  // The steps share one document and build on each other: 1 is set, 2 takes its place, 2 again
  // clears it, and indices outside the palette leave it cleared.
  for (const Step& s : std::vector<Step>{{1, true, 1},
                                         {2, true, 2},
                                         {2, true, -1},
                                         {3, false, -1},
                                         {500, false, -1},
                                         {-1, false, -1}}) {
    EXPECT_EQ(ToggleTransparent(doc, s.index), s.changed) << s.index;
    EXPECT_EQ(doc.transIndex, s.trans) << s.index;
  }
}

TEST_F(EditTools, HighlightShowsOneColourBlackOnWhiteAndGivesThePaletteBack) {
  Load({"012"}, 3);
  doc.reducer.editState().palette[0] = WithFlags(doc.reducer.editState().palette[0], PAL_LOCK);
  const Palette256 before = doc.reducer.state().palette;
  EXPECT_FALSE(BeginHighlight(doc, 3, false));
  ASSERT_TRUE(BeginHighlight(doc, 1, false));
  EXPECT_EQ(doc.highlightOn, 1);
  // Entry 0 was locked, but its highlight value carries no flags; they return with the saved
  // palette.
  EXPECT_EQ(doc.reducer.state().palette[0], 0x00FFFFFFu);
  EXPECT_EQ(doc.reducer.state().palette[1], 0x00000000u);
  EXPECT_EQ(doc.reducer.state().palette[2], 0x00FFFFFFu);
  EXPECT_EQ(doc.reducer.state().palette[3], before[3]);
  // A second press while the first is held must not save the highlight palette.
  EXPECT_FALSE(BeginHighlight(doc, 2, false));
  ASSERT_TRUE(EndHighlight(doc));
  EXPECT_EQ(doc.reducer.state().palette, before);
  EXPECT_EQ(doc.highlightOn, 0);
  // A release without a highlight has nothing to give back and is refused.
  EXPECT_FALSE(EndHighlight(doc));
}

TEST_F(EditTools, HighlightWithTheLockToolTogglesLockTwo) {
  Load({"012"}, 3);
  ASSERT_TRUE(BeginHighlight(doc, 2, true));
  // The release writes the saved palette back, so the toggled lock must be part of it or it would
  // be lost here.
  EndHighlight(doc);
  EXPECT_EQ(PalFlags(doc.reducer.state().palette[2]), PAL_LOCK2);
}

TEST_F(EditTools, PickSetsTheCurrentColourOnlyFromTheReducedPicture) {
  Load({"01", "10"}, 2);
  ui.leftZoom = 8;  // the exact pixel
  // A pixel of the original has a colour but no palette index, so the colour is picked while the
  // current colour stays unset.
  PickColorAt(doc, 1, 0, false);
  EXPECT_EQ(doc.curColor, NO_COLOR);
  EXPECT_EQ(doc.pickPending, 1);
  EXPECT_EQ(doc.pickedColor, EntryColour(1));
  doc.pickPending = 0;
  PickColorAt(doc, 0, 0, true);
  EXPECT_EQ(doc.curColor, 0);
  EXPECT_EQ(doc.pickedColor, EntryColour(0));
  doc.pickPending = 0;
  // pickPending was cleared by hand before this call, so the 0 shows that a point outside picks
  // nothing.
  PickColorAt(doc, 5, 0, true);
  EXPECT_EQ(doc.pickPending, 0);
}

}  // namespace
}  // namespace pava::test
