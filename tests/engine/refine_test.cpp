// The refined palette ("RefinePalette"): applyPalette moves the generated
// colours to the means of the colours mapped to them, never raises a total
// distance from one pass to the next of the same kind, keeps locked colours
// and the file's own colours, and gives the same palette on any number of
// threads.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <vector>

#include "engine/color_reducer.h"
#include "engine_fixture.h"

namespace pava {
namespace {

using test::Convert;
using test::Picture;

uint32_t RgbAt(const Picture& p, int x, int y) {
  const uint8_t* px = &p.org[DibPitch(p.width, 24) * (p.height - 1 - y) + 3 * x];
  return static_cast<uint32_t>(px[2] << 16 | px[1] << 8 | px[0]);
}

// Four clusters of colours, each a spread of a few colours around a centre
// with uneven counts, so that no histogram cell's colour is its cluster's
// mean. Every value is a multiple of 4: each colour has a fine histogram
// cell of its own and the means the test computes are exactly the engine's.
Picture Clusters() {
  const std::array<std::array<int, 3>, 4> centre = {
      {{40, 48, 200}, {200, 40, 40}, {60, 180, 60}, {220, 220, 120}}};
  Picture p(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const auto& c = centre[(y / 32) * 2 + x / 32];
      const int k = (x * 7 + y * 3) % 5;  // 0..4, unevenly often
      const int dr = 4 * (k - 1), dg = 4 * ((k * k) % 3), db = -4 * (k % 2);
      p.Set(x, y, static_cast<uint32_t>((c[0] + dr) << 16 | (c[1] + dg) << 8 | (c[2] + db)));
    }
  return p;
}

// The nearest of the first n entries by Q, the later entry on ties (the
// mapping's rule), over entries without PAL_LOCK2.
int Nearest(const Palette256& pal, int n, uint32_t rgb) {
  uint32_t best = UINT32_MAX;
  int found = -1;
  for (int i = 0; i < n; ++i) {
    if (PalFlags(pal[i]) & PAL_LOCK2) continue;
    const uint32_t q =
        CColorReducer::colourDistance(static_cast<int>(rgb >> 16 & 255) - PalRed(pal[i]),
                                      static_cast<int>(rgb >> 8 & 255) - PalGreen(pal[i]),
                                      static_cast<int>(rgb & 255) - PalBlue(pal[i]));
    if (q <= best) {
      best = q;
      found = i;
    }
  }
  return found;
}

double SquaredError(const Picture& p, const CColorReducer& e) {
  double sum = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const uint32_t a = RgbAt(p, x, y);
      const PalEntry b = e.state().palette[p.Index(x, y)];
      const int dr = static_cast<int>(a >> 16 & 255) - PalRed(b);
      const int dg = static_cast<int>(a >> 8 & 255) - PalGreen(b);
      const int db = static_cast<int>(a & 255) - PalBlue(b);
      sum += dr * dr + dg * dg + db * db;
    }
  return sum;
}

// Each entry without flags is the rounded mean of the pixels mapped to it
// (pixels of frozen entries left out), and the mapping agrees with the
// nearest colour.
void ExpectMeansOfTheirPixels(const Picture& p, const CColorReducer& e) {
  std::vector<std::array<int64_t, 4>> sums(e.state().colnum, {0, 0, 0, 0});
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      if (PalFlags(e.state().palette[p.Index(x, y)]) & PAL_LOCK2) continue;
      const uint32_t c = RgbAt(p, x, y);
      const int i = Nearest(e.state().palette, e.state().colnum, c);
      ASSERT_EQ(p.Index(x, y), i) << "the mapping agrees with the nearest colour";
      sums[i][0] += 1;
      sums[i][1] += c >> 16 & 255;
      sums[i][2] += c >> 8 & 255;
      sums[i][3] += c & 255;
    }
  for (int i = 0; i < e.state().colnum; ++i) {
    if (sums[i][0] == 0 || PalFlags(e.state().palette[i]) != 0) continue;
    const int64_t n = sums[i][0];
    auto mean = [n](int64_t s) { return static_cast<uint32_t>((2 * s + n) / (2 * n)); };
    EXPECT_EQ(PalRgb(e.state().palette[i]),
              mean(sums[i][1]) << 16 | mean(sums[i][2]) << 8 | mean(sums[i][3]))
        << "entry " << i;
  }
}

void ExpectDistinct(const CColorReducer& e) {
  std::set<uint32_t> seen;
  for (int i = 0; i < e.state().colnum; ++i)
    EXPECT_TRUE(seen.insert(PalRgb(e.state().palette[i])).second)
        << "entry " << i << " repeats a colour";
}

TEST(RefinePalette, ColoursBecomeTheMeansOfWhatTheyStandFor) {
  for (int colnum : {4, 6, 9}) {
    SCOPED_TRACE(colnum);
    Picture plain = Clusters(), refined = Clusters();
    CColorReducer off, on;
    plain.Attach(off);
    refined.Attach(on);
    ChangeOptions(on, [&](MappingOptions& o) { o.refinePalette = true; });
    Convert(off, colnum);
    Convert(on, colnum);
    ASSERT_EQ(on.state().colnum, colnum);
    EXPECT_TRUE(off.scratch().refineCosts.empty()) << "nothing refined with the option off";
    ASSERT_FALSE(on.scratch().refineCosts.empty());

    ExpectMeansOfTheirPixels(refined, on);
    if (colnum == 4) {
      // One colour per cluster, and none of them a colour of the picture.
      for (int i = 0; i < 4; ++i) EXPECT_EQ(on.state().useCount[i], 32 * 32) << i;
    }
    EXPECT_LT(SquaredError(refined, on), SquaredError(plain, off));
    ExpectDistinct(on);
  }
}

TEST(RefinePalette, TotalDistanceNeverRisesFromOnePassToTheNext) {
  struct Case {
    const char* name;
    Picture picture;
    int colnum;
  };
  Picture gradient(96, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 96; ++x)
      gradient.Set(x, y, static_cast<uint32_t>((x * 255 / 95) << 16 | (y * 4) << 8 | 128));
  std::vector<Case> cases = {{"photo 8", test::SyntheticPhoto(160, 120), 8},
                             {"photo 48", test::SyntheticPhoto(160, 120, 7), 48},
                             {"photo 256", test::SyntheticPhoto(200, 150, 99), 256},
                             {"gradient 5", gradient, 5},
                             {"gradient 30", gradient, 30},
                             {"clusters 7", Clusters(), 7}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    CColorReducer e;
    c.picture.Attach(e);
    ChangeOptions(e, [&](MappingOptions& o) { o.refinePalette = true; });
    Convert(e, c.colnum);
    ASSERT_GE(e.scratch().refineCosts.size(), 2u) << "at least one pass moved a colour";
    ASSERT_LE(e.scratch().refineCosts.size(),
              static_cast<size_t>(CColorReducer::kRefinePasses +
                                  CColorReducer::kRefineRounds * CColorReducer::kPassesAfterMove));
    for (size_t i = 1; i < e.scratch().refineCosts.size(); ++i)
      EXPECT_LE(e.scratch().refineCosts[i], e.scratch().refineCosts[i - 1]) << "pass " << i;
    EXPECT_LT(e.scratch().refineCosts.back(), e.scratch().refineCosts.front());
    // The last passes, by plain RGB and then by Q, each with a total of its
    // own that never rises either.
    const std::vector<int64_t>& rgb = e.scratch().refineRgbCosts;
    const std::vector<int64_t>& last = e.scratch().refineFinalCosts;
    ASSERT_FALSE(rgb.empty());
    ASSERT_FALSE(last.empty());
    EXPECT_LE(rgb.size(), static_cast<size_t>(CColorReducer::kRgbPasses));
    EXPECT_LE(last.size(), static_cast<size_t>(CColorReducer::kFinalPasses));
    for (size_t i = 1; i < rgb.size(); ++i) EXPECT_LE(rgb[i], rgb[i - 1]) << "RGB pass " << i;
    for (size_t i = 1; i < last.size(); ++i) EXPECT_LE(last[i], last[i - 1]) << "Q pass " << i;
    ExpectDistinct(e);
  }
}

TEST(RefinePalette, TheLastPassesGoOverThePixelsOwnColours) {
  // Pictures with few 18-bit cells for their colour count: the last passes
  // go over the pixels' own colours, and they end with an assignment to the
  // palette as it is left. So the last total is the pixels' own total: each
  // pixel's Q to its nearest entry (in half steps, four times Q), not that
  // of the cells' mean colours.
  struct Case {
    const char* name;
    Picture picture;
    int colnum;
  };
  std::vector<Case> cases = {{"photo 48", test::SyntheticPhoto(64, 48, 7), 48},
                             {"photo 256", test::SyntheticPhoto(200, 150, 99), 256},
                             {"clusters 6", Clusters(), 6}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    CColorReducer e;
    c.picture.Attach(e);
    ChangeOptions(e, [&](MappingOptions& o) { o.refinePalette = true; });
    Convert(e, c.colnum);
    ASSERT_FALSE(e.scratch().refineFinalCosts.empty());
    int64_t total = 0;
    for (int y = 0; y < c.picture.height; ++y)
      for (int x = 0; x < c.picture.width; ++x) {
        const uint32_t rgb = RgbAt(c.picture, x, y);
        const PalEntry near = e.state().palette[Nearest(e.state().palette, e.state().colnum, rgb)];
        total += 4 * int64_t{CColorReducer::colourDistance(
                         static_cast<int>(rgb >> 16 & 255) - PalRed(near),
                         static_cast<int>(rgb >> 8 & 255) - PalGreen(near),
                         static_cast<int>(rgb & 255) - PalBlue(near))};
      }
    EXPECT_EQ(e.scratch().refineFinalCosts.back(), total);
    ExpectDistinct(e);
  }
}

TEST(RefinePalette, LockedAndFrozenColoursStayWhereTheyAre) {
  Picture p = Clusters();
  CColorReducer e;
  p.Attach(e);
  Convert(e, 6);
  // Lock one entry, freeze another; then a new count with refinement on.
  const int locked = 1, frozen = 4;
  e.editState().palette[locked] = WithFlags(e.editState().palette[locked], PAL_LOCK);
  e.editState().palette[frozen] = WithFlags(e.editState().palette[frozen], PAL_LOCK2);
  const PalEntry keptLocked = e.state().palette[locked], keptFrozen = e.state().palette[frozen];
  std::vector<bool> frozenPixel;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) frozenPixel.push_back(p.Index(x, y) == frozen);
  ASSERT_GT(e.state().useCount[frozen], 0);

  NullReporter rep;
  e.makeHistogramUnlocked(rep);
  e.makePalette(0);
  ChangeOptions(e, [&](MappingOptions& o) { o.refinePalette = true; });
  e.editState().colnum = 8;
  int trans = -1;
  e.applyPalette(trans, SelRect{});
  ASSERT_FALSE(e.scratch().refineCosts.empty());
  for (PalEntry k : {keptLocked, keptFrozen}) {
    bool found = false;
    for (int i = 0; i < e.state().colnum; ++i) found = found || e.state().palette[i] == k;
    EXPECT_TRUE(found) << std::hex << k << " kept with its colour and flags";
  }
  size_t at = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x, ++at)
      if (frozenPixel[at]) {
        EXPECT_EQ(e.state().palette[p.Index(x, y)], keptFrozen);
      }
  // The free colours are the means of the pixels that are not frozen.
  ExpectMeansOfTheirPixels(p, e);
  ExpectDistinct(e);
}

TEST(RefinePalette, AColourNeverMovesOntoAnotherEntry) {
  // Grey (100, 100, 100) frozen; some of its pixels were drawn over with
  // the red entry, and beside them lie pixels of (96, 100, 100) and
  // (104, 100, 100), whose mean is the frozen grey.
  Picture p(32, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) p.Set(x, y, x < 16 ? 0x646464 : 0xC83232);
  for (int x = 0; x < 8; ++x) {
    p.Set(x, 0, 0x606464);
    p.Set(x, 1, 0x686464);
  }
  CColorReducer e;
  p.Attach(e);
  e.editState().palette[0] = MakePal(100, 100, 100, PAL_LOCK2);
  e.editState().palette[1] = MakePal(200, 50, 50);
  e.editState().colnum = e.editState().maxColnum = 2;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) p.SetIndex(x, y, x < 16 && (y > 1 || x >= 8) ? 0 : 1);
  NullReporter rep;
  e.makeHistogramUnlocked(rep);
  e.makePalette(0);
  ChangeOptions(e, [&](MappingOptions& o) { o.refinePalette = true; });
  e.editState().colnum = 3;
  int trans = -1;
  e.applyPalette(trans, SelRect{});
  ASSERT_EQ(e.state().colnum, 3);
  ExpectDistinct(e);
}

TEST(RefinePalette, ColoursOfTheFilesPaletteAreKept) {
  // An 8-bit picture of 16 greens; "UseOrgPalet" puts file colours in the
  // palette, and refinement must not move them off those colours.
  Palette256 file{};
  std::array<uint8_t, 256> used{};
  Picture p(64, 32);
  for (int i = 0; i < 16; ++i) {
    file[i] = MakePal(10 * i, 60 + 12 * i, 30);
    used[i] = 1;
  }
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) p.Set(x, y, PalRgb(file[(x / 4 + y % 3) % 16]));
  for (bool snap : {false, true}) {
    SCOPED_TRACE(snap);
    Picture q = p;
    CColorReducer e;
    q.Attach(e);
    ChangePicture(e, [&](PictureView& o) { o.bitCount = 8; });
    ChangeOptions(e, [&](MappingOptions& o) { o.refinePalette = true; });
    NullReporter rep;
    e.makeHistogram(rep);
    e.makePalette(0);
    e.snapToSourcePalette(file, used, snap);
    e.editState().colnum = 5;
    int trans = -1;
    e.applyPalette(trans, SelRect{});
    int fromFile = 0;
    for (int i = 0; i < e.state().colnum; ++i)
      for (int j = 0; j < 16; ++j) fromFile += PalRgb(e.state().palette[i]) == PalRgb(file[j]);
    if (snap) {
      EXPECT_EQ(fromFile, e.state().colnum);
    } else {
      EXPECT_LT(fromFile, e.state().colnum) << "means of several greens are not file colours";
    }
  }
}

TEST(RefinePalette, SamePaletteAndPictureOnOneThreadAndMany) {
  // Large enough for several histogram bands and assignment chunks.
  Picture one = test::SyntheticPhoto(768, 690, 4242), many = one;
  for (int colnum : {16, 256}) {
    SCOPED_TRACE(colnum);
    CColorReducer a, b;
    one.Attach(a);
    many.Attach(b);
    ChangeOptions(a, [&](MappingOptions& o) {
      o.threads = 1;
      o.refinePalette = true;
    });
    ChangeOptions(b, [&](MappingOptions& o) {
      o.threads = 12;
      o.refinePalette = true;
    });
    Convert(a, colnum);
    Convert(b, colnum);
    ASSERT_FALSE(a.scratch().refineCosts.empty());
    EXPECT_EQ(a.scratch().refineCosts, b.scratch().refineCosts);
    EXPECT_EQ(a.scratch().refineRgbCosts, b.scratch().refineRgbCosts);
    EXPECT_EQ(a.scratch().refineFinalCosts, b.scratch().refineFinalCosts);
    EXPECT_EQ(a.state().palette, b.state().palette);
    EXPECT_EQ(one.idx, many.idx);
  }
}

TEST(RefinePalette, ANewPictureIsRefinedOverItsOwnColours) {
  // The refinement's histogram belongs to one picture: after a new
  // histogram it must not reuse the colours of the last picture.
  Picture first = Clusters();
  Picture second(64, 64);
  second.Fill(0x204060);
  for (int x = 0; x < 64; ++x) second.Set(x, 10, 0xF0E0D0);
  CColorReducer e;
  first.Attach(e);
  ChangeOptions(e, [&](MappingOptions& o) { o.refinePalette = true; });
  Convert(e, 4);
  second.Attach(e);
  Convert(e, 2);
  ASSERT_EQ(e.state().colnum, 2);
  std::set<uint32_t> colours = {PalRgb(e.state().palette[0]), PalRgb(e.state().palette[1])};
  EXPECT_EQ(colours, (std::set<uint32_t>{0x204060, 0xF0E0D0}));
}

}  // namespace
}  // namespace pava
