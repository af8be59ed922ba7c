// Random sequences of the document's operations, each chosen only when the
// command rules allow it, must leave the image model's invariants after every
// step: every index below the count in use, useCount exact, the colour count
// within its range and the current colour a valid entry. A failure prints
// the seed and the steps that led to it.
#include <array>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "doc/commands.h"
#include "doc_fixture.h"

namespace pava::test {
namespace {

// The frame side of the commands: nothing to show in a headless run.
class QuietFrame : public FrameUi {
 public:
  void SetZoom(int) override {}
  void SetSelection(const SelRect&) override {}
  void FocusRightView() override {}
  void ToggleLeftActualSize() override {}
  void StopLeftShowingReduced() override {}
  void AlignLeftScrollToRight() override {}
  void SplitAtCentre() override {}
  void ShowDitherDialog(bool) override {}
  void ShowCorrectionBar(bool) override {}
  void ReductionSettingsDialog() override {}
  void SaveSettingsDialog() override {}
  void DisplaySettingsDialog() override {}
  void OpenModifyOriginalSheet(bool, int) override {}
  void OpenAntiAliasDialog() override {}
  void OpenHomePage() override {}
  void Help(int) override {}
  void Exit() override {}
};

// A photograph-like picture: gradients with a hash-based grain, so that the
// generated palette has many candidates and every count change regenerates
// something different.
uint32_t Photo(int x, int y) {
  uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
  h ^= h >> 13;
  const int grain = static_cast<int>(h % 23) - 11;
  auto ch = [&](int v) { return static_cast<uint32_t>(std::clamp(v + grain, 0, 255)); };
  const uint32_t r = ch(x * 4 + 10), g = ch(y * 6), b = ch(200 - x * 2 - y);
  return r << 16 | g << 8 | b;
}

class OperationSequence : public DocTest {
 protected:
  // A .act file of `count` colours spread over the cube.
  std::string PaletteFile(int count) {
    std::vector<uint8_t> bytes(768, 0);
    for (int i = 0; i < count; ++i) {
      bytes[3 * i] = static_cast<uint8_t>(i * 37);
      bytes[3 * i + 1] = static_cast<uint8_t>(255 - i * 11);
      bytes[3 * i + 2] = static_cast<uint8_t>(i * 59 + 7);
    }
    const std::string p = Path("pal" + std::to_string(count) + ".act");
    WriteFile(p, bytes);
    return p;
  }

  bool Allowed(int id) const { return IsCommandEnabled(id, doc, state); }
  void Run(int id, bool alt = false, bool shift = false) {
    CommandContext ctx{doc, frame, state, Modifiers{alt, shift}};
    ExecuteCommand(id, ctx);
  }

  // The invariants of the image model for the state after a complete
  // operation. countStep: the operation chose the colour count (a count
  // change or a new picture).
  void ExpectInvariants(const std::string& trail, bool countStep = false) {
    SCOPED_TRACE(trail);
    ASSERT_TRUE(doc.HasPicture());
    ASSERT_EQ(doc.orgImage.size(), DibPitch(doc.imgWidth, 24) * static_cast<size_t>(doc.imgHeight));
    ASSERT_EQ(doc.idxImage.size(), DibPitch(doc.imgWidth, 8) * static_cast<size_t>(doc.imgHeight));
    const CColorReducer& r = doc.reducer;
    // In fixed-palette mode the indices are entries of the fixed palette,
    // switched off or not; otherwise the first colnum entries.
    const int inUse = doc.fixedPalMode ? r.state().fixColnum : r.state().colnum;
    ASSERT_GE(r.state().colnum, 1);
    ASSERT_LE(r.state().colnum, 256);
    ASSERT_LE(inUse, 256);
    ASSERT_LE(r.state().maxColnum, 256);
    if (doc.fixedPalMode) {
      // When every fixed entry is frozen the engine's rule still counts one
      // free colour beyond them; the indices stay within the fixed palette.
      EXPECT_LE(r.state().colnum, r.state().fixColnum + 1);
    } else {
      // A count the user chose lies within the generated range, unless
      // locked colours beyond it are kept. Edits that add colours (the
      // HiFi spot, anti-aliasing) may go beyond the range.
      int held = 0;
      for (int i = 0; i < r.state().colnum; ++i)
        if (PalFlags(r.state().palette[i]) & (PAL_LOCK | PAL_LOCK2)) ++held;
      if (countStep) {
        EXPECT_TRUE(r.state().colnum <= r.state().maxColnum || doc.keepIndexed || held > 0)
            << "colnum " << r.state().colnum << " maxColnum " << r.state().maxColnum;
      }
    }
    std::array<int, 256> counts{};
    const size_t pitch = DibPitch(doc.imgWidth, 8);
    for (int y = 0; y < doc.imgHeight; ++y)
      for (int x = 0; x < doc.imgWidth; ++x) {
        const int v = doc.idxImage[static_cast<size_t>(y) * pitch + static_cast<size_t>(x)];
        ASSERT_LT(v, inUse) << "pixel " << x << "," << y;
        ++counts[static_cast<size_t>(v)];
      }
    ASSERT_EQ(counts, r.state().useCount);
    EXPECT_TRUE(doc.curColor == NO_COLOR || (doc.curColor >= 0 && doc.curColor < inUse))
        << "curColor " << doc.curColor << " of " << inUse;
    EXPECT_TRUE(doc.transIndex >= -1 && doc.transIndex < 256);
  }

  QuietFrame frame;
  FrameState state;
};

TEST_F(OperationSequence, EveryStepKeepsTheModelConsistent) {
  const std::string act16 = PaletteFile(16), act78 = PaletteFile(78);
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) {
      return hi <= lo ? lo : std::uniform_int_distribution<int>(lo, hi)(rng);
    };
    doc.settings.AutoLock = seed % 2;
    doc.settings.AutoPalpack = seed % 3 == 0;
    doc.settings.InitColnum = seed % 4 == 0 ? 0 : 14 + static_cast<int>(seed);
    if (doc.fixedPalMode) doc.LeaveFixedPalette();
    doc.settings.LoadOnly = 0;
    ui.dither = DitherValues{};
    doc.OpenPicture(Bmp24("photo.bmp", 60, 40, Photo));
    ASSERT_TRUE(doc.HasPicture());
    std::ostringstream trail;
    trail << "seed " << seed << ":";
    for (int step = 0; step < 40; ++step) {
      bool countStep = false;
      const int inUse =
          doc.fixedPalMode ? doc.reducer.state().fixColnum : doc.reducer.state().colnum;
      const int op = pick(0, 20);
      if (doc.busyMode == 2) {
        // The anti-alias dialog is open: its buttons are all there is.
        const int choice = pick(0, 2);
        if (choice == 0) {
          trail << " aa-preview";
          doc.AntiAliasPreview(pick(0, 3), pick(0, 1));
          continue;  // the preview is not a complete operation
        }
        trail << (choice == 1 ? " aa-ok" : " aa-cancel");
        if (choice == 1)
          doc.AntiAliasOk();
        else
          doc.AntiAliasCancel();
      } else if (op == 0 && !doc.sliderLock) {
        const int n = pick(2, std::max(2, doc.reducer.state().maxColnum));
        trail << " colnum(" << n << ")";
        doc.changeColnum(n);
        countStep = true;
      } else if (op == 1) {
        const int x = pick(0, doc.imgWidth - 1), y = pick(0, doc.imgHeight - 1);
        trail << " hifi(" << x << "," << y << ")";
        doc.HiFiAt(x, y);
      } else if (op == 2 && inUse > 0) {
        const int i = pick(0, inUse - 1);
        trail << " lock(" << i << ")";
        doc.ToggleLock(i);
      } else if (op == 3 && inUse > 0) {
        const int i = pick(0, inUse - 1);
        trail << " lock2(" << i << ")";
        doc.ToggleLock2(i);
      } else if (op == 4 && inUse > 0) {
        // The colour-pick tool takes a colour the picture shows.
        const int x = pick(0, doc.imgWidth - 1), y = pick(0, doc.imgHeight - 1);
        doc.curColor =
            doc.idxImage[static_cast<size_t>(doc.imgHeight - 1 - y) * DibPitch(doc.imgWidth, 8) +
                         static_cast<size_t>(x)];
        trail << " pick(" << doc.curColor << ")";
      } else if (op == 5 && doc.imgWidth > 1 && doc.imgHeight > 1) {
        const int x0 = pick(0, doc.imgWidth - 2), y0 = pick(0, doc.imgHeight - 2);
        ui.selection = SelRect{x0, y0, pick(x0 + 1, doc.imgWidth), pick(y0 + 1, doc.imgHeight)};
        trail << " select";
      } else if (op == 6 && doc.fixedPalMode) {
        const int m = pick(0, 127);
        trail << " correction(" << m << ")";
        doc.ApplyCorrection(m);
      } else if (op == 7) {
        ui.dither = DitherValues{pick(0, 3), pick(0, 100)};
        trail << " dither(" << ui.dither.area << "," << ui.dither.spread << ")";
        doc.DitherNow();
      } else if (op == 8) {
        // Copy, then paste the copy back as a new picture (LoadOnly keeps
        // it with its own palette when the setting says so).
        doc.settings.LoadOnly = pick(0, 1);
        ui.clipboard = doc.BuildClipboardDib(ui.selection);
        ui.selection = SelRect{};
        trail << " paste(" << doc.settings.LoadOnly << ")";
        doc.PasteFromClipboard();
        countStep = true;
      } else {
        static constexpr int kCommands[] = {
            ID_EDIT_UNDO,     ID_NOISE_REMOVAL, ID_BUMP_CORRECTION, ID_SELECT_FILL,
            ID_RECONVERT,     ID_UNLOCK_ALL,    ID_PALETTE_PACK,    ID_INVERT_LOCK2,
            ID_FIXED_PALETTE, ID_SLIDER_LOCK,   ID_ANTIALIAS,       ID_FILE_PALETTE_READ,
        };
        const int id = kCommands[pick(0, static_cast<int>(std::size(kCommands)) - 1)];
        if (!Allowed(id)) continue;
        if (id == ID_FILE_PALETTE_READ)
          ui.fileChoices.push_back({true, pick(0, 1) ? act16 : act78});
        trail << " cmd(" << id << ")";
        Run(id, pick(0, 1) == 1, pick(0, 1) == 1);
      }
      ExpectInvariants(trail.str(), countStep);
      if (HasFatalFailure() || HasNonfatalFailure()) return;
    }
    if (doc.busyMode == 2) doc.AntiAliasCancel();
  }
}

// The sequence that first showed the fault: a colour added after a count
// change, a lock 2 (so the next change regenerates the palette), another
// count change and Undo. The restored indices need the restored count, and a
// saved file shows the colours the document shows.
TEST_F(OperationSequence, UndoOfARegeneratingCountChangeRestoresItsCount) {
  doc.OpenPicture(Bmp24("photo.bmp", 60, 40, Photo));
  ASSERT_TRUE(doc.HasPicture());
  doc.changeColnum(40);
  doc.HiFiAt(3, 3);
  ASSERT_EQ(doc.reducer.state().colnum, 41);
  const std::vector<uint8_t> pixels = doc.idxImage;
  const Palette256 palette = doc.reducer.state().palette;
  doc.ToggleLock2(5);
  doc.changeColnum(60);
  doc.Undo();
  EXPECT_EQ(doc.reducer.state().colnum, 41);
  EXPECT_EQ(doc.idxImage, pixels);
  for (int i = 0; i < 41; ++i)
    EXPECT_EQ(PalRgb(doc.reducer.state().palette[i]), PalRgb(palette[i])) << "entry " << i;
  ExpectInvariants("after undo");

  ASSERT_TRUE(doc.SavePicture(Path("out.bmp"), "bmp"));
  const std::vector<uint8_t> file = ReadFile(Path("out.bmp"));
  ASSERT_GT(file.size(), 54u);
  EXPECT_EQ(file[28], 8) << "41 colours need an 8-bit file";
}

// The current colour names an entry: after the entries change it is reset or
// follows its colour, never left pointing past the palette.
TEST_F(OperationSequence, CurrentColourFollowsThePaletteItNames) {
  doc.OpenPicture(Bmp24("photo.bmp", 60, 40, Photo));
  ASSERT_TRUE(doc.HasPicture());
  doc.changeColnum(90);

  // A palette file of 16 colours replaces the 90 entries.
  doc.curColor = 78;
  doc.LoadPaletteFile(PaletteFile(16));
  ASSERT_TRUE(doc.fixedPalMode);
  EXPECT_EQ(doc.curColor, NO_COLOR);
  ExpectInvariants("palette file");

  // Leaving the mode drops the switched-off entries: a colour that stays
  // moves with its entry, one that goes takes the current colour with it.
  doc.changeColnum(5);
  int on = -1, off = -1, onBefore = 0;
  for (int i = 0; i < doc.reducer.state().fixColnum; ++i) {
    const bool isOff = PalFlags(doc.reducer.state().palette[i]) & PAL_OFF;
    if (isOff && off < 0) off = i;
    if (!isOff && on < 0 && off >= 0) on = i;
    if (!isOff && on < 0) ++onBefore;
  }
  ASSERT_GE(on, 0);
  ASSERT_GE(off, 0);
  const uint32_t colour = PalRgb(doc.reducer.state().palette[on]);
  doc.curColor = on;
  doc.ToggleFixedPalette();
  ASSERT_FALSE(doc.fixedPalMode);
  ASSERT_EQ(doc.curColor, onBefore);
  EXPECT_EQ(PalRgb(doc.reducer.state().palette[doc.curColor]), colour);
  ExpectInvariants("left fixed mode");

  doc.ToggleFixedPalette();
  doc.changeColnum(4);
  for (int i = 0; i < doc.reducer.state().fixColnum; ++i)
    if (PalFlags(doc.reducer.state().palette[i]) & PAL_OFF) doc.curColor = i;
  doc.ToggleFixedPalette();
  EXPECT_EQ(doc.curColor, NO_COLOR);
  ExpectInvariants("left fixed mode, current colour switched off");
}

// A count change after every colour was frozen generates from an empty
// histogram (no colour range); its undo must give the colour range back
// with the count, or the next count change would cut the palette to nothing.
TEST_F(OperationSequence, UndoOfACountChangeGivesBackTheColourRange) {
  doc.OpenPicture(Bmp24("photo.bmp", 60, 40, Photo));
  ASSERT_TRUE(doc.HasPicture());
  doc.changeColnum(30);
  const int range = doc.reducer.state().maxColnum;
  doc.RemoveNoise(false);  // an edit: the snapshot to come back to
  doc.InvertLock2();
  doc.changeColnum(17);
  EXPECT_EQ(doc.reducer.state().maxColnum, 0) << "every pixel frozen: nothing to generate from";
  doc.Undo();
  EXPECT_EQ(doc.reducer.state().colnum, 30);
  EXPECT_EQ(doc.reducer.state().maxColnum, range);
  ExpectInvariants("undo");
  doc.changeColnum(12);
  EXPECT_EQ(doc.reducer.state().colnum, 12);
  ExpectInvariants("count change after undo");
}

}  // namespace
}  // namespace pava::test
