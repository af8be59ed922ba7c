// Error diffusion and the choice between dithering and plain mapping.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/color_reducer.h"
#include "engine_fixture.h"

namespace pava {
namespace {

using test::FlagsOf;
using test::Picture;

// Maps small pictures with mapImage and checks the indices it leaves: which part is dithered,
// mapped plainly or left alone, and where the error of a pixel goes. A test attaches a Picture to
// a CColorReducer, sets up palette and options, calls mapImage and reads the result from the same
// Picture, whose indices the engine writes. BlackWhite and Classify reduce the outcome to a few
// cases, while LiteralDither recomputes the diffusion independently for an index-by-index
// comparison. Indices preset before the call matter: they reveal untouched pixels and decide which
// ones are frozen.
constexpr uint8_t kSentinel = 7;  // index the pixels hold before the mapping

// Palette white (0), black (1); a flat grey between them dithers into both.
void BlackWhite(CColorReducer& e) {
  // Clearing the rest leaves no third colour to map onto, which Classify relies on when it accepts
  // no index but 0, 1 and the sentinel.
  e.editState().palette.fill(kUnusedEntry);
  e.editState().palette[0] = 0xFFFFFF;
  e.editState().palette[1] = 0x000000;
  e.editState().colnum = e.editState().maxColnum = 2;
}

enum class Got { kKept, kPlain, kDithered };

// What happened to the pixels of one part of the picture.
Got Classify(const Picture& p, bool inside, const SelRect& sel) {
  int kept = 0, white = 0, black = 0, other = 0;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      // An empty selection puts no pixel inside, so asking for the outside then examines the whole
      // picture. Right and bottom are exclusive.
      const bool in =
          !sel.IsEmpty() && x >= sel.left && x < sel.right && y >= sel.top && y < sel.bottom;
      if (in != inside) continue;
      const uint8_t v = p.Index(x, y);
      kept += v == kSentinel;
      white += v == 0;
      black += v == 1;
      other += v != kSentinel && v > 1;
    }
  }
  EXPECT_EQ(other, 0);
  if (kept > 0) {
    EXPECT_EQ(white + black, 0) << "partly written";
    return Got::kKept;
  }
  // Valid for a flat source: one grey can reach both colours only through carried error, whereas a
  // photo mapped plainly could show both.
  return (black == 0 || white == 0) ? Got::kPlain : Got::kDithered;  // plain: one colour
}

TEST(Dithering, DecisionTableForEveryAreaAndSelection) {
  using G = Got;
  struct Case {
    int area;
    bool selection;
    int ditherOnly;
    Got inside, outside;  // with no selection both name the whole picture
  };
  // Areas 3, 2, 1 and 0 dither the whole, the inside, the outside and nothing; 7 gives the same as
  // 0. Without a selection, areas 1 and 2 dither nothing, so outside does not turn into whole.
  // ditherOnly leaves the undithered part unwritten, but has no effect with area 0, where the
  // picture is still mapped plainly.
  const Case cases[] = {
      {3, true, 0, G::kDithered, G::kDithered},  {3, true, 1, G::kDithered, G::kDithered},
      {3, false, 0, G::kDithered, G::kDithered}, {3, false, 1, G::kDithered, G::kDithered},
      {2, true, 0, G::kDithered, G::kPlain},     {2, true, 1, G::kDithered, G::kKept},
      {2, false, 0, G::kPlain, G::kPlain},       {2, false, 1, G::kKept, G::kKept},
      {1, true, 0, G::kPlain, G::kDithered},     {1, true, 1, G::kKept, G::kDithered},
      {1, false, 0, G::kPlain, G::kPlain},       {1, false, 1, G::kKept, G::kKept},
      {0, true, 0, G::kPlain, G::kPlain},        {0, true, 1, G::kPlain, G::kPlain},
      {0, false, 0, G::kPlain, G::kPlain},       {0, false, 1, G::kPlain, G::kPlain},
      {7, true, 1, G::kPlain, G::kPlain},
  };
  const SelRect box{4, 3, 12, 9};
  for (const Case& c : cases) {
    Picture p(16, 12);
    // Grey 120 is nearer black, so plain mapping gives index 1 throughout. At spread 75 the first
    // dithered pixel turns black with error 120 * 75 / 100 = 90, and its neighbour becomes 120 +
    // 630/16 = 159, which is white.
    p.Fill(0x787878);
    p.FillIndex(kSentinel);
    CColorReducer e;
    p.Attach(e);
    BlackWhite(e);
    ChangeOptions(e, [&](MappingOptions& o) {
      o.ditherArea = static_cast<DitherArea>(c.area);
      o.ditherOnly = c.ditherOnly;
      o.ditherSpread = 75;
    });
    const SelRect sel = c.selection ? box : SelRect{};
    FlagArray flags{};
    ASSERT_TRUE(e.mapImage(false, flags, nullptr, false, sel));
    const std::string what = "area " + std::to_string(c.area) + " sel " +
                             std::to_string(c.selection) + " only " + std::to_string(c.ditherOnly);
    if (c.selection) {
      EXPECT_EQ(Classify(p, true, sel), c.inside) << what << " inside";
      EXPECT_EQ(Classify(p, false, sel), c.outside) << what << " outside";
    } else {
      EXPECT_EQ(Classify(p, false, sel), c.inside) << what;
    }
  }
}

TEST(Dithering, OutsideAreaDiffusesThroughTheSelection) {
  // Outside area: the pixels above and beside the selection must come out as
  // in a dithering of the whole picture, and the inside keeps its indices.
  const SelRect sel{2, 4, 10, 8};
  Picture whole = test::SyntheticPhoto(12, 10);
  Picture outside = whole;
  whole.FillIndex(kSentinel);
  outside.FillIndex(kSentinel);
  CColorReducer a, b;
  whole.Attach(a);
  outside.Attach(b);
  BlackWhite(a);
  BlackWhite(b);
  ChangeOptions(a, [&](MappingOptions& o) { o.ditherArea = DitherArea::kWhole; });
  ChangeOptions(b, [&](MappingOptions& o) {
    o.ditherArea = DitherArea::kOutside;
    o.ditherOnly = 1;
  });
  FlagArray flags{};
  a.mapImage(false, flags, nullptr, false, SelRect{});
  b.mapImage(false, flags, nullptr, false, sel);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 12; ++x) {
      const bool in = x >= sel.left && x < sel.right && y >= sel.top && y < sel.bottom;
      // The match above the selection needs the pixels inside to pick a colour and pass on their
      // error, although their index is not stored.
      EXPECT_EQ(outside.Index(x, y), in ? kSentinel : whole.Index(x, y)) << x << "," << y;
    }
  }
}

TEST(Dithering, SpreadZeroIsThePlainNearestMapping) {
  Picture p = test::SyntheticPhoto(40, 30);
  CColorReducer e;
  p.Attach(e);
  NullReporter rep;
  e.makeHistogram(rep);
  e.makePalette(16);
  int trans = -1;
  e.applyPalette(trans, SelRect{});  // plain per-pixel mapping onto 16 colours
  const std::vector<uint8_t> plain = p.idx;
  ChangeOptions(e, [&](MappingOptions& o) {
    o.ditherArea = DitherArea::kWhole;
    o.ditherSpread = 0;
  });
  e.mapImage(false, FlagsOf(e.state().palette), nullptr, false, SelRect{});
  EXPECT_EQ(p.idx, plain);
  ChangeOptions(e, [&](MappingOptions& o) { o.ditherSpread = 75; });
  e.mapImage(false, FlagsOf(e.state().palette), nullptr, false, SelRect{});
  // Proves that the dithering path was taken; without this the equality at spread 0 would say
  // little.
  EXPECT_NE(p.idx, plain);
}

// The diffusion over the whole picture written out plainly, with a full
// search in index order.
std::vector<uint8_t> LiteralDither(const Picture& p, const Palette256& pal, int count, int spread) {
  std::vector<uint8_t> out = p.idx;
  // Errors are summed in sixteenths. Pixel x uses cell x + 1, and a spare cell at either end takes
  // what falls off the row: at width 90, pixel 89 writes to cell 91, which is never read.
  std::vector<int64_t> cur((p.width + 2) * 3, 0), next((p.width + 2) * 3, 0);
  for (int y = 0; y < p.height; ++y) {
    if (y > 0) {
      std::swap(cur, next);
      // Cell 1 is only added to, so without clearing, the first pixel of a row would also receive
      // errors from an older row.
      std::fill(next.begin(), next.end(), 0);
    }
    for (int x = 0; x < p.width; ++x) {
      const uint8_t* px = &p.org[DibPitch(p.width, 24) * y + 3 * x];
      // Division truncates toward zero (-20/16 is -1, where a shift gives -2), and the sum is not
      // clamped to 0..255. Both affect the chosen index.
      const int64_t c[3] = {px[2] + cur[(x + 1) * 3] / 16, px[1] + cur[(x + 1) * 3 + 1] / 16,
                            px[0] + cur[(x + 1) * 3 + 2] / 16};
      int64_t best = INT64_MAX;
      int found = 0;
      for (int i = 0; i < count; ++i) {
        if (PalFlags(pal[i]) & 0x41) continue;
        const int64_t dr = c[0] - PalRed(pal[i]), dg = c[1] - PalGreen(pal[i]),
                      db = c[2] - PalBlue(pal[i]);
        const int64_t q = 575 * dr * dr + 971 * dg * dg + 425 * db * db + 45 * dr * dg -
                          292 * dr * db - 214 * dg * db;
        // With <= the highest index wins a tie, so of the equal entries 4 and 5 in the 200-colour
        // case, 5 is chosen.
        if (q <= best) best = q, found = i;
      }
      out[DibPitch(p.width, 8) * y + x] = static_cast<uint8_t>(found);
      const int64_t ch[3] = {PalRed(pal[found]), PalGreen(pal[found]), PalBlue(pal[found])};
      for (int k = 0; k < 3; ++k) {
        const int64_t err = spread * (c[k] - ch[k]) / 100;
        cur[(x + 2) * 3 + k] += 7 * err;
        next[x * 3 + k] += err;
        next[(x + 1) * 3 + k] += 5 * err;
        // Plain assignment works because pixel x is the first to reach this cell; pixels x + 1 and
        // x + 2 then add their 5 and 1 parts.
        next[(x + 2) * 3 + k] = 3 * err;
      }
    }
  }
  return out;
}

TEST(Dithering, MatchesThePlainFullSearchDiffusion) {
  Picture p = test::SyntheticPhoto(90, 70, 5);
  CColorReducer e;
  p.Attach(e);
  NullReporter rep;
  e.makeHistogram(rep);
  e.makePalette(0);
  for (int colnum : {2, 16, 200}) {
    e.editState().colnum = colnum;
    int trans = -1;
    ChangeOptions(e, [&](MappingOptions& o) { o.ditherArea = DitherArea::kNone; });
    e.applyPalette(trans, SelRect{});
    if (colnum == 200) e.editState().palette[5] = e.editState().palette[4];  // a tie
    // A palette of greys only cannot reach the picture's colours: the errors grow.
    Palette256 pal = e.state().palette;
    if (colnum == 2) pal[0] = 0x404040, pal[1] = 0x606060;
    // Engine and reference must search the same edited palette.
    e.editState().palette = pal;
    ChangeOptions(e, [&](MappingOptions& o) { o.ditherArea = DitherArea::kWhole; });
    for (int spread : {100, 75}) {
      ChangeOptions(e, [&](MappingOptions& o) { o.ditherSpread = spread; });
      e.mapImage(false, FlagArray{}, nullptr, false, SelRect{});
      EXPECT_EQ(p.idx, LiteralDither(p, pal, colnum, spread)) << colnum << " " << spread;
    }
  }
}

TEST(Dithering, SpreadIsClampedAndStoredBack) {
  Picture p(2, 2);
  CColorReducer e;
  p.Attach(e);
  BlackWhite(e);
  FlagArray flags{};
  ChangeOptions(e, [&](MappingOptions& o) { o.ditherSpread = 250; });
  e.mapImage(false, flags, nullptr, false, SelRect{});
  EXPECT_EQ(e.mappingOptions().ditherSpread, 100);
  ChangeOptions(e, [&](MappingOptions& o) { o.ditherSpread = -3; });
  e.mapImage(false, flags, nullptr, false, SelRect{});
  EXPECT_EQ(e.mappingOptions().ditherSpread, 0);
}

TEST(Dithering, FrozenPixelInterruptsTheDiffusion) {
  // One row 100, 0, 120 at spread 100 onto white (0) / black (1):
  // 100 -> black, error +100; 0 + 700/16 -> black, error +43;
  // 120 + 301/16 = 138 -> white. With the middle pixel frozen the last one
  // receives nothing and stays black.
  for (bool frozen : {false, true}) {
    Picture p(3, 1, {0x646464, 0x000000, 0x787878});
    CColorReducer e;
    p.Attach(e);
    BlackWhite(e);
    // Same colour as entry 1 but locked: free pixels must still get 1, so index 2 can only mean a
    // pixel left frozen.
    e.editState().palette[2] = WithFlags(0x000000, PAL_LOCK2);
    e.editState().colnum = 3;
    if (frozen) p.SetIndex(1, 0, 2);
    ChangeOptions(e, [&](MappingOptions& o) {
      o.ditherArea = DitherArea::kWhole;
      o.ditherSpread = 100;
    });
    // Taken after the lock is set; a pixel is frozen when its old index has this flag.
    FlagArray flags = FlagsOf(e.state().palette);
    e.mapImage(false, flags, nullptr, false, SelRect{});
    EXPECT_EQ(p.Index(0, 0), 1);
    EXPECT_EQ(p.Index(1, 0), frozen ? 2 : 1);
    EXPECT_EQ(p.Index(2, 0), frozen ? 1 : 0);
  }
}

TEST(Dithering, ErrorGoesToTheLineAbove) {
  // Two lines of grey 100 at spread 100: the bottom line is processed first;
  // its left pixel turns black and sends 5/16 of +100 to the pixel above.
  Picture p(1, 2, {0x646464, 0x646464});
  CColorReducer e;
  p.Attach(e);
  BlackWhite(e);
  ChangeOptions(e, [&](MappingOptions& o) {
    o.ditherArea = DitherArea::kWhole;
    o.ditherSpread = 100;
  });
  FlagArray flags{};
  e.mapImage(false, flags, nullptr, false, SelRect{});
  EXPECT_EQ(p.Index(0, 1), 1);  // bottom line: 100 -> black
  // top line: 100 + 500/16 = 131 -> white
  EXPECT_EQ(p.Index(0, 0), 0);
}

TEST(Dithering, CancelStopsAtTheFirstRow) {
  Picture p(4, 4);
  p.Fill(0x808080);
  p.FillIndex(kSentinel);
  CColorReducer e;
  p.Attach(e);
  BlackWhite(e);
  ChangeOptions(e, [&](MappingOptions& o) { o.ditherArea = DitherArea::kWhole; });
  e.abortFlag = 1;
  FlagArray flags{};
  EXPECT_FALSE(e.mapImage(false, flags, nullptr, true, SelRect{}));
  // Row 3 is the bottom line, which is processed first, so an untouched pixel here means that no
  // row was begun.
  EXPECT_EQ(p.Index(0, 3), kSentinel);
}

}  // namespace
}  // namespace pava
