// The editing tools checked against plain, independent versions of their
// rules on many random pictures: the area fill, the replace inside or outside
// the selection, the palette merge and the line stepping; and random runs of
// tool clicks, strokes, merges and drops that must keep the document whole
// (every index below the count, useCount exact, the current and the
// transparent colour on the entries they named).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "../commands/command_fixture.h"
#include "doc/colnum_request.h"
#include "doc/edit_color.h"
#include "doc/edit_tools.h"
#include "doc_fixture.h"

namespace pava::test {
namespace {

uint32_t ColourOf(int k) {
  return static_cast<uint32_t>((k * 53 + 7) % 256) << 16 |
         static_cast<uint32_t>(k * 11 % 256) << 8 | static_cast<uint32_t>(255 - k);
}

// A picture as a plain grid, top row first.
struct Grid {
  int w = 0, h = 0;
  std::vector<int> v;
  int& at(int x, int y) { return v[static_cast<size_t>(y * w + x)]; }
  int at(int x, int y) const { return v[static_cast<size_t>(y * w + x)]; }
};

// The 4-connected area of the clicked value, found breadth first.
Grid ReferenceFill(Grid g, int x, int y, int c) {
  const int t = g.at(x, y);
  if (t == c) return g;
  std::vector<std::pair<int, int>> queue = {{x, y}};
  g.at(x, y) = c;
  for (size_t k = 0; k < queue.size(); ++k) {
    const auto [px, py] = queue[k];
    const int d[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const auto& s : d) {
      const int nx = px + s[0], ny = py + s[1];
      if (nx < 0 || ny < 0 || nx >= g.w || ny >= g.h || g.at(nx, ny) != t) continue;
      g.at(nx, ny) = c;
      queue.push_back({nx, ny});
    }
  }
  return g;
}

Grid ReferenceReplace(Grid g, int x, int y, int c, const SelRect& s) {
  auto inside = [&](int px, int py) {
    return px >= s.left && px < s.right && py >= s.top && py < s.bottom;
  };
  const int t = g.at(x, y);
  const bool clickInside = inside(x, y);
  for (int py = 0; py < g.h; ++py)
    for (int px = 0; px < g.w; ++px)
      if (g.at(px, py) == t && inside(px, py) == clickInside) g.at(px, py) = c;
  return g;
}

class ReviewEditTools : public DocTest {
 protected:
  // A w x h picture whose reduced form is `g` over entries 0 .. colnum - 1.
  void Load(const Grid& g, int colnum) {
    doc.OpenPicture(Bmp24("p.bmp", g.w, g.h, [&](int x, int y) { return ColourOf(g.at(x, y)); }));
    ASSERT_TRUE(doc.HasPicture());
    doc.settings.AutoLock = 0;
    doc.settings.AutoPalpack = 0;
    doc.reducer.editState().palette.fill(0x00D0D0D0u);
    for (int k = 0; k < colnum; ++k)
      doc.reducer.editState().palette[static_cast<size_t>(k)] = ColourOf(k);
    doc.reducer.editState().colnum = colnum;
    Put(g);
    doc.curColor = NO_COLOR;
    doc.transIndex = -1;
    doc.undoValid = 0;
  }

  void Put(const Grid& g) {
    for (int y = 0; y < g.h; ++y)
      for (int x = 0; x < g.w; ++x)
        doc.idxImage[static_cast<size_t>(g.h - 1 - y) * DibPitch(g.w, 8) + static_cast<size_t>(x)] =
            static_cast<uint8_t>(g.at(x, y));
    doc.reducer.countUsage();
  }

  Grid Get() const {
    Grid g{doc.imgWidth, doc.imgHeight, {}};
    for (int y = 0; y < g.h; ++y)
      for (int x = 0; x < g.w; ++x) g.v.push_back(IndexAt(doc, x, y));
    return g;
  }

  static Grid RandomGrid(std::mt19937& rng, int w, int h, int colours) {
    Grid g{w, h, {}};
    // Runs of equal values, so that areas have shapes worth filling.
    std::uniform_int_distribution<int> pick(0, colours - 1), keep(0, 2);
    int last = pick(rng);
    for (int i = 0; i < w * h; ++i) {
      if (keep(rng) == 0) last = pick(rng);
      const int above = i >= w ? g.v[static_cast<size_t>(i - w)] : last;
      g.v.push_back(keep(rng) == 0 ? above : last);
    }
    return g;
  }
};

TEST_F(ReviewEditTools, AreaFillMatchesABreadthFirstFillOnRandomPictures) {
  std::mt19937 rng(1234);
  for (int round = 0; round < 300; ++round) {
    const int w = 1 + static_cast<int>(rng() % 13), h = 1 + static_cast<int>(rng() % 9);
    const int colours = 1 + static_cast<int>(rng() % 4);
    const Grid g = RandomGrid(rng, w, h, colours);
    Load(g, colours + 1);
    const int x = static_cast<int>(rng() % static_cast<unsigned>(w));
    const int y = static_cast<int>(rng() % static_cast<unsigned>(h));
    const int c = static_cast<int>(rng() % static_cast<unsigned>(colours + 1));
    ASSERT_TRUE(FloodFillIndex(doc, x, y, c));
    ASSERT_EQ(Get().v, ReferenceFill(g, x, y, c).v) << "round " << round;
    ExpectConsistent();
  }
}

TEST_F(ReviewEditTools, SelectionReplaceMatchesAPlainScanOnRandomPictures) {
  std::mt19937 rng(99);
  for (int round = 0; round < 300; ++round) {
    const int w = 1 + static_cast<int>(rng() % 11), h = 1 + static_cast<int>(rng() % 8);
    const Grid g = RandomGrid(rng, w, h, 4);
    Load(g, 5);
    // Rectangles that reach past the picture, too.
    auto coord = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n + 3)) - 1; };
    SelRect s{coord(w), coord(h), 0, 0};
    s.right = s.left + 1 + static_cast<int>(rng() % static_cast<unsigned>(w + 1));
    s.bottom = s.top + 1 + static_cast<int>(rng() % static_cast<unsigned>(h + 1));
    const int x = static_cast<int>(rng() % static_cast<unsigned>(w));
    const int y = static_cast<int>(rng() % static_cast<unsigned>(h));
    const int c = static_cast<int>(rng() % 5);
    ReplaceIndexInSelection(doc, x, y, c, s);
    ASSERT_EQ(Get().v, ReferenceReplace(g, x, y, c, s).v) << "round " << round;
    ExpectConsistent();
  }
}

TEST_F(ReviewEditTools, MergeMatchesAPlainRemovalOnRandomPictures) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    const int colnum = 2 + static_cast<int>(rng() % 6);
    const Grid g = RandomGrid(rng, 6, 5, colnum);
    Load(g, colnum);
    const int s = static_cast<int>(rng() % static_cast<unsigned>(colnum));
    int t = static_cast<int>(rng() % static_cast<unsigned>(colnum - 1));
    if (t >= s) ++t;
    const Palette256 before = doc.reducer.state().palette;
    // The plain rule: drop entry s from the list; pixels of s take t's colour.
    std::vector<uint32_t> colours;
    for (int k = 0; k < colnum; ++k)
      if (k != s) colours.push_back(PalRgb(before[static_cast<size_t>(k)]));
    const int merged = MergePaletteEntries(doc, s, t);
    ASSERT_GE(merged, 0);
    ASSERT_EQ(doc.reducer.state().colnum, colnum - 1);
    for (int k = 0; k < colnum - 1; ++k)
      ASSERT_EQ(PalRgb(doc.reducer.state().palette[static_cast<size_t>(k)]),
                colours[static_cast<size_t>(k)]);
    EXPECT_EQ(PalRgb(doc.reducer.state().palette[static_cast<size_t>(merged)]),
              PalRgb(before[static_cast<size_t>(t)]));
    for (int y = 0; y < g.h; ++y)
      for (int x = 0; x < g.w; ++x) {
        const int old = g.at(x, y) == s ? t : g.at(x, y);
        ASSERT_EQ(PalRgb(doc.reducer.state().palette[static_cast<size_t>(IndexAt(doc, x, y))]),
                  PalRgb(before[static_cast<size_t>(old)]))
            << "round " << round << " at " << x << "," << y;
      }
    ExpectConsistent();
  }
}

// The stepping of a line: one point per step along the longer axis from the
// start, the other coordinate the nearest integer of the exact line (either
// neighbour where it lies half way).
TEST(ReviewLineStepping, EveryPointIsTheNearestToTheExactLine) {
  std::mt19937 rng(5);
  for (int round = 0; round < 2000; ++round) {
    auto c = [&] { return static_cast<int>(rng() % 41) - 20; };
    const PixelPoint from{c(), c()}, to{c(), c()};
    const std::vector<PixelPoint> pts = LinePoints(from, to);
    const int dx = to.x - from.x, dy = to.y - from.y;
    const int steps = std::max(std::abs(dx), std::abs(dy));
    ASSERT_EQ(static_cast<int>(pts.size()), steps);
    const bool xMajor = std::abs(dx) >= std::abs(dy);
    for (int k = 0; k < steps; ++k) {
      const PixelPoint p = pts[static_cast<size_t>(k)];
      const int major = xMajor ? p.x - from.x : p.y - from.y;
      const int minor = xMajor ? p.y - from.y : p.x - from.x;
      const int dMajor = xMajor ? dx : dy, dMinor = xMajor ? dy : dx;
      ASSERT_EQ(major, dMajor > 0 ? k : -k) << "step " << k;
      const double exact = static_cast<double>(k) * dMinor / std::abs(dMajor);
      ASSERT_LE(std::abs(minor - exact), 0.5 + 1e-9)
          << from.x << "," << from.y << " -> " << to.x << "," << to.y << " step " << k;
    }
  }
}

// Edits that pack the palette move the entries above a removed one down: the
// transparent colour must stay on its colour (or go when its entry goes),
// as the current colour does.
TEST_F(ReviewEditTools, PackingAfterAnEditKeepsTheTransparentColourOnItsEntry) {
  struct Case {
    const char* what;
    int trans;        // transparent entry before
    int expectTrans;  // after
  };
  // Picture "0012": a change of the 1 to 0 empties entry 1, which is packed.
  for (const Case& c : {Case{"above the removed entry", 2, 1}, Case{"the removed entry", 1, -1},
                        Case{"below the removed entry", 0, 0}}) {
    Load(Grid{4, 1, {0, 0, 1, 2}}, 3);
    doc.settings.AutoPalpack = 1;
    doc.curColor = 0;
    doc.transIndex = c.trans;
    const uint32_t transColour = PalRgb(doc.reducer.state().palette[static_cast<size_t>(c.trans)]);
    ChangeColorAt(doc, 2, 0, SelRect{});
    ASSERT_EQ(doc.reducer.state().colnum, 2) << c.what;
    EXPECT_EQ(doc.transIndex, c.expectTrans) << c.what;
    if (c.expectTrans >= 0) {
      EXPECT_EQ(PalRgb(doc.reducer.state().palette[static_cast<size_t>(doc.transIndex)]),
                transColour)
          << c.what;
    }
    doc.Undo();
    EXPECT_EQ(doc.transIndex, c.trans) << c.what;
  }
  // A pen stroke and a colour add pack the same way.
  Load(Grid{3, 1, {0, 1, 2}}, 3);
  doc.settings.AutoPalpack = 1;
  doc.curColor = 0;
  doc.transIndex = 2;
  PenStroke pen(doc);
  ASSERT_TRUE(pen.Begin(1, 0));
  pen.End();
  EXPECT_EQ(doc.reducer.state().colnum, 2);
  EXPECT_EQ(doc.transIndex, 1);

  Load(Grid{3, 1, {0, 1, 2}}, 3);
  doc.settings.AutoPalpack = 1;
  doc.transIndex = 2;
  AddColorAt(doc, 0, 0, SelRect{});  // entry 0 loses its only pixel to the new entry 3
  EXPECT_EQ(doc.reducer.state().colnum, 3);
  EXPECT_EQ(doc.transIndex, 1);
}

// The document's own commands pack the same way: the fill of the selection
// with the current colour (AutoPalpack on) and the pack command.
TEST_F(ReviewEditTools, PackingCommandsKeepTheTransparentColourOnItsEntry) {
  Load(Grid{4, 1, {0, 1, 2, 3}}, 4);
  doc.settings.AutoPalpack = 1;
  doc.curColor = 0;
  doc.transIndex = 3;
  ui.selection = SelRect{1, 0, 2, 1};  // the pixel of entry 1
  doc.FillSelection(false);
  ASSERT_EQ(doc.reducer.state().colnum, 3);
  EXPECT_EQ(doc.transIndex, 2);
  EXPECT_EQ(PalRgb(doc.reducer.state().palette[2]), ColourOf(3));

  Load(Grid{3, 1, {0, 2, 3}}, 4);  // entry 1 unused
  doc.transIndex = 2;
  doc.PackPalette();
  ASSERT_EQ(doc.reducer.state().colnum, 3);
  EXPECT_EQ(doc.transIndex, 1);
  EXPECT_EQ(PalRgb(doc.reducer.state().palette[1]), ColourOf(2));
}

// While the right button shows a colour black on white, the working palette
// is not the picture's: a command or a colour-count change that runs then
// (a shortcut key, the colour-count box's delayed apply) must work on the
// real palette, and the button's release must not put back a palette that
// no longer belongs to the pixels.
TEST_F(ReviewEditTools, CommandsDuringAColourHighlightWorkOnTheRealPalette) {
  RecordingFrame frame;
  auto run = [&](int id) {
    CommandContext ctx{doc, frame, FrameState{}, Modifiers{}};
    return ExecuteCommand(id, ctx);
  };
  // The copy carries the picture's colours, not the highlight's.
  Load(Grid{3, 1, {0, 1, 2}}, 3);
  ASSERT_TRUE(BeginHighlight(doc, 1, false));
  ASSERT_TRUE(run(ID_EDIT_COPY));
  ASSERT_TRUE(ui.clipboard.has_value());
  const std::vector<uint8_t>& dib = *ui.clipboard;
  ASSERT_GE(dib.size(), 40u + 3 * 4);
  for (int k = 0; k < 3; ++k) {
    const size_t at = 40 + static_cast<size_t>(k) * 4;
    const uint32_t rgb = static_cast<uint32_t>(dib[at + 2]) << 16 |
                         static_cast<uint32_t>(dib[at + 1]) << 8 | dib[at];
    EXPECT_EQ(rgb, ColourOf(k)) << "entry " << k;
  }
  EndHighlight(doc);
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(PalRgb(doc.reducer.state().palette[static_cast<size_t>(k)]), ColourOf(k));

  // Undo during the highlight: afterwards the palette is the undone one.
  Load(Grid{3, 1, {0, 1, 2}}, 3);
  AddColorAt(doc, 0, 0, SelRect{});  // entry 3, a copy of entry 0
  ASSERT_EQ(doc.reducer.state().colnum, 4);
  doc.reducer.editState().palette[3] = 0x00123456u;  // told apart from entry 0
  ASSERT_TRUE(BeginHighlight(doc, 3, false));
  ASSERT_TRUE(run(ID_EDIT_UNDO));
  EndHighlight(doc);
  EXPECT_EQ(doc.reducer.state().colnum, 3);
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(PalRgb(doc.reducer.state().palette[static_cast<size_t>(k)]), ColourOf(k));
  EXPECT_EQ(PalRgb(doc.reducer.state().palette[3]), 0x00D0D0D0u);
  ExpectConsistent();

  // A colour-count change during the highlight gives what it gives without
  // one: the locked colour kept, the palette the pixels were mapped to.
  Palette256 palette{};
  Grid pixels;
  for (const bool highlight : {false, true}) {
    OpenGradient();
    doc.reducer.editState().palette[0] = WithFlags(doc.reducer.editState().palette[0], PAL_LOCK);
    doc.palRebuild = 1;
    if (highlight) {
      ASSERT_TRUE(BeginHighlight(doc, 0, false));
    }
    ApplyColnumRequest(doc, 16);
    EndHighlight(doc);
    ASSERT_EQ(doc.reducer.state().colnum, 16);
    ExpectConsistent();
    if (!highlight) {
      palette = doc.reducer.state().palette;
      pixels = Get();
      continue;
    }
    for (int k = 0; k < 16; ++k)
      EXPECT_EQ(doc.reducer.state().palette[static_cast<size_t>(k)],
                palette[static_cast<size_t>(k)])
          << "entry " << k;
    EXPECT_EQ(Get().v, pixels.v);
  }

  // The fixed-palette correction re-maps from the fixed entries' own flags.
  for (const bool highlight : {false, true}) {
    OpenGradient();
    if (doc.fixedPalMode) doc.ToggleFixedPalette();  // it stays on for a new picture
    doc.ToggleFixedPalette();
    ASSERT_EQ(doc.fixedPalMode, 1);
    if (highlight) {
      ASSERT_TRUE(BeginHighlight(doc, 0, false));
    }
    doc.ApplyCorrection(40);
    EndHighlight(doc);
    ExpectConsistent();
    if (!highlight) {
      palette = doc.reducer.state().palette;
      pixels = Get();
      continue;
    }
    for (int k = 0; k < doc.reducer.state().fixColnum; ++k)
      EXPECT_EQ(doc.reducer.state().palette[static_cast<size_t>(k)],
                palette[static_cast<size_t>(k)])
          << "entry " << k;
    EXPECT_EQ(Get().v, pixels.v);
  }
}

// The window closed while the right button holds the highlight: the save
// question's save writes the picture's own colours, not the highlight's.
TEST_F(ReviewEditTools, TheSaveQuestionDuringAColourHighlightSavesTheRealPalette) {
  Load(Grid{3, 1, {0, 1, 2}}, 3);
  doc.SetModifiedFlag();
  doc.settings.Alert.Exit = 1;
  const std::string path = (dir / "closed.bmp").string();
  ui.saveChoices.push_back(SaveChoice{true, path, false, false});
  ASSERT_TRUE(BeginHighlight(doc, 1, false));
  ASSERT_EQ(doc.ConfirmSave(AlertSwitch::Exit), 1);
  EXPECT_EQ(doc.highlightOn, 0);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> bytes(54 + 3 * 4);
  const size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  ASSERT_EQ(got, bytes.size());
  for (int k = 0; k < 3; ++k) {
    const size_t at = 54 + static_cast<size_t>(k) * 4;
    const uint32_t rgb = static_cast<uint32_t>(bytes[at + 2]) << 16 |
                         static_cast<uint32_t>(bytes[at + 1]) << 8 | bytes[at];
    EXPECT_EQ(rgb, ColourOf(k)) << "entry " << k;
  }
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(PalRgb(doc.reducer.state().palette[static_cast<size_t>(k)]), ColourOf(k));
}

// A double-click while the right button holds the highlight would open the
// colour dialog on the black-and-white palette, and its close would write
// that palette back as the one to keep.
TEST_F(ReviewEditTools, TheColourDialogDoesNotOpenDuringAColourHighlight) {
  Load(Grid{3, 1, {0, 1, 2}}, 3);
  const Palette256 before = doc.reducer.state().palette;
  ASSERT_TRUE(BeginHighlight(doc, 1, false));
  bool ran = false;
  EXPECT_FALSE(EditColor(doc, 1, 0, [&](EditColorSession&) { return ran = true; }));
  EXPECT_FALSE(ran);
  EXPECT_TRUE(EndHighlight(doc));
  EXPECT_EQ(doc.reducer.state().palette, before);
  EXPECT_EQ(doc.IsModified(), 0);
}

TEST_F(ReviewEditTools, RandomRunsOfEditsKeepTheDocumentWhole) {
  std::mt19937 rng(2027);
  for (int run = 0; run < 40; ++run) {
    const int colnum = 2 + static_cast<int>(rng() % 5);
    Load(RandomGrid(rng, 7, 5, colnum), colnum);
    doc.settings.AutoPalpack = static_cast<int>(rng() % 2);
    doc.settings.AutoLock = static_cast<int>(rng() % 2);
    doc.transIndex = static_cast<int>(rng() % static_cast<unsigned>(colnum));
    uint32_t transColour = PalRgb(doc.reducer.state().palette[static_cast<size_t>(doc.transIndex)]);
    for (int step = 0; step < 30; ++step) {
      const int n = doc.reducer.state().colnum;
      const int x = static_cast<int>(rng() % 7), y = static_cast<int>(rng() % 5);
      SelRect sel{};
      if (rng() % 2) sel = SelRect{1, 1, 4, 3};
      const int op = static_cast<int>(rng() % 7);
      bool transMayGo = false;
      switch (op) {
        case 0:
          PickColorAt(doc, x, y, true);
          break;
        case 1:
          ChangeColorAt(doc, x, y, sel);
          break;
        case 2:
          AddColorAt(doc, x, y, sel);
          break;
        case 3: {
          PenStroke pen(doc);
          doc.penMode = 1 + static_cast<int>(rng() % 2);
          if (pen.Begin(x, y)) {
            pen.MoveTo(static_cast<int>(rng() % 9) - 1, static_cast<int>(rng() % 7) - 1);
            pen.MoveTo(static_cast<int>(rng() % 7), static_cast<int>(rng() % 5));
            pen.End();
          }
          break;
        }
        case 4:
          if (n > 1) {
            MergePaletteEntries(doc, static_cast<int>(rng() % static_cast<unsigned>(n)),
                                static_cast<int>(rng() % static_cast<unsigned>(n)));
            transMayGo = true;
          }
          break;
        case 5:
          doc.pickedColor = ColourOf(static_cast<int>(rng() % 12));
          DropPickedColor(doc, static_cast<int>(rng() % static_cast<unsigned>(n + 2)));
          transMayGo = true;  // the drop may recolour the transparent entry
          break;
        case 6:
          if (BeginHighlight(doc, IndexAt(doc, x, y), rng() % 2 != 0)) EndHighlight(doc);
          break;
      }
      SCOPED_TRACE("run " + std::to_string(run) + " step " + std::to_string(step) + " op " +
                   std::to_string(op));
      ExpectConsistent();
      ASSERT_TRUE(doc.curColor == NO_COLOR ||
                  (doc.curColor >= 0 && doc.curColor < doc.reducer.state().colnum))
          << doc.curColor;
      ASSERT_GE(doc.transIndex, -1);
      ASSERT_LT(doc.transIndex, doc.reducer.state().colnum);
      if (doc.transIndex >= 0) {
        if (!transMayGo) {
          ASSERT_EQ(PalRgb(doc.reducer.state().palette[static_cast<size_t>(doc.transIndex)]),
                    transColour);
        }
        transColour = PalRgb(doc.reducer.state().palette[static_cast<size_t>(doc.transIndex)]);
      }
      ASSERT_EQ(doc.highlightOn, 0);
    }
  }
}

}  // namespace
}  // namespace pava::test
