// Anti-aliasing: blend levels along the runs of a staircase at every
// strength, the gamma mix, reuse of close palette colours, the 256-colour
// limit, flat-only, and the preview session's restore.
#include "filters/anti_alias.h"

#include <gtest/gtest.h>

#include "index_rows.h"
#include "res/strings.h"

namespace pava {
namespace {

using test::IndexPic;
using test::Rows;
using test::Sel;

constexpr PalEntry kWhite = MakePal(255, 255, 255);
constexpr PalEntry kBlue = MakePal(0, 0, 255);
constexpr PalEntry kRed = MakePal(255, 0, 0);

// Between white above and blue below, a step at column 4 of picture line 1.
const Rows kStaircase = {"00000000", "00001111", "11111111", "11111111"};

struct Palette {
  Palette256 pal;
  int colnum;
};

Palette TwoColours() {
  Palette p{{}, 2};
  p.pal.fill(kUnusedEntry);
  p.pal[0] = kWhite;
  p.pal[1] = kBlue;
  return p;
}

// Colour (0xRRGGBB) of every pixel, picture lines top first.
std::vector<std::vector<uint32_t>> Colours(IndexPic& pic, const Palette256& pal) {
  std::vector<std::vector<uint32_t>> out(pic.height, std::vector<uint32_t>(pic.width));
  for (int y = 0; y < pic.height; ++y)
    for (int x = 0; x < pic.width; ++x) out[y][x] = PalRgb(pal[pic.At(x, y)]);
  return out;
}

constexpr uint32_t Bluish(int v) {
  return (static_cast<uint32_t>(v) << 16) | (static_cast<uint32_t>(v) << 8) | 255;
}

TEST(BlendChannel, GammaMix) {
  // ((x + (y - x) w)^0.45) 255 with x, y linearised by 1/0.45, truncated.
  struct {
    int own, other;
    double w;
    int expected;
  } cases[] = {
      {255, 0, 0.4, 202},        {0, 255, 0.4, 168},  {255, 0, 0.2, 230},
      {0, 255, 0.2, 123},        {255, 0, 0.5, 186},  {0, 255, 0.5, 186},
      {255, 0, 0.33333333, 212}, {200, 50, 0.4, 161}, {50, 200, 0.2, 104},
      {255, 255, 0.4, 255},      {0, 0, 0.4, 0},      {100, 100, 0.5, 100},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BlendChannel(c.own, c.other, c.w), c.expected)
        << c.own << " " << c.other << " " << c.w;
  EXPECT_EQ(Luminance(MakePal(100, 200, 50)), (59 * 200 + 30 * 100 + 11 * 50) / 100);
}

struct LevelCase {
  int level;                    // strength 1..3
  std::vector<uint32_t> line1;  // colours of picture line 1 afterwards
  int colnum;                   // colours after the run (blend table included)
};

class Levels : public ::testing::TestWithParam<LevelCase> {};

TEST_P(Levels, StaircaseBlends) {
  const LevelCase& c = GetParam();
  IndexPic pic(kStaircase);
  Palette p = TwoColours();
  CollectingReporter rep;
  EXPECT_EQ(AntiAlias(pic.View(), SelRect{}, c.level - 1, false, p.pal, p.colnum, rep),
            AntiAliasResult::Done);
  EXPECT_TRUE(rep.messages.empty());
  EXPECT_EQ(p.colnum, c.colnum);
  auto colours = Colours(pic, p.pal);
  EXPECT_EQ(colours[1], c.line1);
  // Only the step's line changes.
  IndexPic orig(kStaircase);
  auto before = Colours(orig, TwoColours().pal);
  for (int y : {0, 2, 3}) EXPECT_EQ(colours[y], before[y]) << "line " << y;
  EXPECT_TRUE(pic.PaddingClear());
}

constexpr uint32_t W = 0xFFFFFF, B = 0x0000FF;

INSTANTIATE_TEST_SUITE_P(
    Strengths, Levels,
    ::testing::Values(
        // Strength 1: one pixel on each side of the step, half and half; the
        // middle level of the lighter colour is the colour itself.
        LevelCase{1, {W, W, W, Bluish(186), Bluish(186), B, B, B}, 3},
        // Strength 2: two pixels on each side, all a third of the way.
        LevelCase{2, {W, W, Bluish(212), Bluish(212), Bluish(155), Bluish(155), B, B}, 4},
        // Strength 3: 40 % next to the step, 20 % further along the run.
        LevelCase{3, {W, W, Bluish(230), Bluish(202), Bluish(168), Bluish(123), B, B}, 8}));

TEST(AntiAlias, VerticalRunsLikeHorizontalOnes) {
  // The staircase turned on its side: the runs lie along columns.
  Rows turned(8, std::string(4, '0'));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 4; ++x) turned[y][x] = kStaircase[x][y];
  IndexPic pic(turned);
  Palette p = TwoColours();
  NullReporter rep;
  AntiAlias(pic.View(), SelRect{}, 2, false, p.pal, p.colnum, rep);
  auto colours = Colours(pic, p.pal);
  const std::vector<uint32_t> column = {W,           W,           Bluish(230), Bluish(202),
                                        Bluish(168), Bluish(123), B,           B};
  for (int y = 0; y < 8; ++y) {
    EXPECT_EQ(colours[y][1], column[y]) << y;
    EXPECT_EQ(colours[y][0], W) << y;
    EXPECT_EQ(colours[y][2], B) << y;
  }
}

TEST(AntiAlias, StraightEdgeIsLeftAlone) {
  for (int level = 1; level <= 3; ++level) {
    IndexPic pic({"0000", "0000", "1111", "1111"});
    Palette p = TwoColours();
    NullReporter rep;
    AntiAlias(pic.View(), SelRect{}, level - 1, false, p.pal, p.colnum, rep);
    EXPECT_EQ(pic.ToRows(), (Rows{"0000", "0000", "1111", "1111"})) << level;
  }
}

TEST(AntiAlias, ReusesAPaletteColourCloserThan100000) {
  IndexPic pic(kStaircase);
  Palette p = TwoColours();
  p.pal[2] = Bluish(201);  // Q to (202, 202, 255) is 1,591
  p.colnum = 3;
  NullReporter rep;
  AntiAlias(pic.View(), SelRect{}, 2, false, p.pal, p.colnum, rep);
  EXPECT_EQ(pic.At(3, 1), 2);
  // The other five blend colours are new; (212, 212, 255) is 192,511 away
  // from entry 2 and is not reused.
  EXPECT_EQ(p.colnum, 8);
  EXPECT_EQ(PalRgb(p.pal[3]), Bluish(212));
}

// Entries 2 .. n-1 are reds, far from every white-blue blend.
Palette Crowded(int n) {
  Palette p = TwoColours();
  for (int i = 2; i < n; ++i) p.pal[i] = MakePal(i, 0, 0);
  p.colnum = n;
  return p;
}

TEST(AntiAlias, TooManyColoursAt256) {
  IndexPic pic(kStaircase);
  Palette p = Crowded(256);
  const Palette256 before = p.pal;
  CollectingReporter rep;
  EXPECT_EQ(AntiAlias(pic.View(), SelRect{}, 2, false, p.pal, p.colnum, rep),
            AntiAliasResult::TooManyColours);
  ASSERT_EQ(rep.messages.size(), 1u);
  EXPECT_EQ(rep.messages[0], "色数が多すぎて処理できません");
  EXPECT_EQ(pic.ToRows(), kStaircase);
  EXPECT_EQ(p.colnum, 256);
  EXPECT_EQ(p.pal, before);
}

TEST(AntiAlias, TooManyColoursAfterSomeWereAdded) {
  IndexPic pic(kStaircase);
  Palette p = Crowded(254);
  CollectingReporter rep;
  EXPECT_EQ(AntiAlias(pic.View(), SelRect{}, 2, false, p.pal, p.colnum, rep),
            AntiAliasResult::TooManyColours);
  EXPECT_EQ(rep.messages.size(), 1u);
  EXPECT_EQ(pic.ToRows(), kStaircase);
  EXPECT_EQ(p.colnum, 256);  // two blend colours made it before the limit
}

TEST(AntiAlias, FlatOnlyLeavesTexturedOutlines) {
  // White above a striped area of blue and red.
  const Rows textured = {"00000000", "00001212", "12121212", "12121212"};
  Palette base = TwoColours();
  base.pal[2] = kRed;
  base.colnum = 3;
  {
    IndexPic pic(textured);
    Palette p = base;
    NullReporter rep;
    AntiAlias(pic.View(), SelRect{}, 2, true, p.pal, p.colnum, rep);
    EXPECT_EQ(pic.ToRows(), textured);
  }
  {
    IndexPic pic(textured);
    Palette p = base;
    NullReporter rep;
    AntiAlias(pic.View(), SelRect{}, 2, false, p.pal, p.colnum, rep);
    EXPECT_NE(pic.At(3, 1), 0);
  }
  {
    // Flat on both sides: flat-only changes nothing of the staircase result.
    IndexPic a(kStaircase), b(kStaircase);
    Palette pa = TwoColours(), pb = TwoColours();
    NullReporter rep;
    AntiAlias(a.View(), SelRect{}, 2, true, pa.pal, pa.colnum, rep);
    AntiAlias(b.View(), SelRect{}, 2, false, pb.pal, pb.colnum, rep);
    EXPECT_EQ(Colours(a, pa.pal), Colours(b, pb.pal));
  }
}

TEST(AntiAlias, SelectionCutsTheRuns) {
  // Columns 2..5: the outside counts as similar, so the runs shrink to one
  // pixel on each side of the step and get the middle level.
  IndexPic pic(kStaircase);
  Palette p = TwoColours();
  NullReporter rep;
  AntiAlias(pic.View(), Sel(2, 0, 6, 4), 2, false, p.pal, p.colnum, rep);
  auto colours = Colours(pic, p.pal);
  EXPECT_EQ(colours[1], (std::vector<uint32_t>{W, W, W, Bluish(212), Bluish(155), B, B, B}));
}

// ---- The preview session ----

struct SessionFixture : ::testing::Test {
  SessionFixture() : pic(kStaircase), preview(pic.pixels) {
    Palette p = TwoColours();
    eng.editState().palette = p.pal;
    eng.editState().colnum = p.colnum;
    eng.editState().maxColnum = 2;
    eng.setPicture({nullptr, pic.pixels.data(), pic.width, pic.height, 0});
    eng.countUsage();
  }
  AntiAliasResult Preview(int level, bool flatOnly = false, SelRect sel = {}) {
    return session.Preview(eng, pic.pixels.data(), preview.data(), pic.width, pic.height, sel,
                           level, flatOnly, curColor, rep);
  }
  std::array<int, 256> PreviewUsage() {
    IndexPic view = pic;
    view.pixels = preview;
    return view.Usage();
  }
  std::vector<uint32_t> PreviewLine(int y) {
    IndexPic view = pic;
    view.pixels = preview;
    return Colours(view, eng.state().palette)[y];
  }

  IndexPic pic;
  std::vector<uint8_t> preview;  // the document copies idxImage in at the start
  CColorReducer eng;
  AntiAliasSession session;
  int curColor = 1;
  CollectingReporter rep;
};

TEST_F(SessionFixture, PreviewKeepsOnlyTheColoursItUses) {
  session.Begin(eng);
  EXPECT_EQ(Preview(3), AntiAliasResult::Done);
  EXPECT_EQ(eng.state().colnum, 6);  // two of the six blend colours are not used
  EXPECT_EQ(eng.state().useCount, PreviewUsage());
  EXPECT_EQ(eng.picture().idxImage, pic.pixels.data());
  EXPECT_EQ(pic.ToRows(), kStaircase) << "the index image is not touched";
  EXPECT_EQ(PreviewLine(1), (std::vector<uint32_t>{W, W, Bluish(230), Bluish(202), Bluish(168),
                                                   Bluish(123), B, B}));
  EXPECT_EQ(curColor, 1);
}

TEST_F(SessionFixture, LaterPreviewsStartFromTheIndexImage) {
  session.Begin(eng);
  Preview(3);
  Preview(1);
  EXPECT_EQ(PreviewLine(1), (std::vector<uint32_t>{W, W, W, Bluish(186), Bluish(186), B, B, B}));
  EXPECT_EQ(eng.state().colnum, 3);
  Preview(0);
  EXPECT_EQ(preview, pic.pixels);
  EXPECT_EQ(eng.state().colnum, 2);
  EXPECT_EQ(eng.state().useCount, session.SavedUseCount());
}

TEST_F(SessionFixture, CancelRestoresPaletteCountAndUsage) {
  const Palette256 palette = eng.state().palette;
  const std::array<int, 256> usage = eng.state().useCount;
  session.Begin(eng);
  Preview(3);
  Preview(2, true);
  Preview(1);
  ASSERT_NE(eng.state().palette, palette);
  session.Cancel(eng);
  EXPECT_FALSE(session.Active());
  EXPECT_EQ(eng.state().palette, palette);
  EXPECT_EQ(eng.state().colnum, 2);
  EXPECT_EQ(eng.state().useCount, usage);
  EXPECT_EQ(eng.state().usedColnum, 2);
}

TEST_F(SessionFixture, FailedPreviewDropsTheColoursItAdded) {
  Palette p = Crowded(254);
  eng.editState().palette = p.pal;
  eng.editState().colnum = 254;
  session.Begin(eng);
  EXPECT_EQ(Preview(3), AntiAliasResult::TooManyColours);
  ASSERT_EQ(rep.messages.size(), 1u);
  EXPECT_EQ(rep.messages[0], LoadString(IDS_TOO_MANY_COLORS));
  EXPECT_EQ(preview, pic.pixels);
  EXPECT_EQ(eng.state().colnum, 254);
  EXPECT_EQ(eng.state().palette, p.pal);
}

TEST_F(SessionFixture, SelectionCopiesOnlyItsPart) {
  session.Begin(eng);
  preview[0] = 0;  // bottom-left pixel (blue), outside the selection: kept as it is
  Preview(3, false, Sel(2, 0, 6, 4));
  EXPECT_EQ(preview[0], 0);
  EXPECT_EQ(PreviewLine(1), (std::vector<uint32_t>{W, W, W, Bluish(212), Bluish(155), B, B, B}));
}

}  // namespace
}  // namespace pava
