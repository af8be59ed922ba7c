// Mapping, applyPalette and the palette operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <set>

#include "engine/color_reducer.h"
#include "engine_fixture.h"

namespace pava {
namespace {

using test::FlagsOf;
using test::Picture;

// Checks how pixels get their palette index, and how operations that reorder or shrink the palette
// keep indices, use counts and colours in step. A Picture lends its buffers to the engine, which
// writes the indices in place, so the tests read results from the Picture and it must stay alive
// while the engine works on it. The mapping tests set the per-pixel search, the table mapping and
// the dithering search against one another or against a plain reference fill. The later tests
// build small palettes by hand, run one palette operation and follow single entries to their new
// positions.
constexpr SelRect kNoSel{};

// A palette whose only eligible entries are a and b (in that order at 0 and 1);
// the rest of the first `count` entries are frozen so no pixel goes there.
void TwoEntryPalette(CColorReducer& e, PalEntry a, PalEntry b, int count) {
  e.editState().palette.fill(kUnusedEntry);
  // The frozen entries raise the colour count, which helps decide between table and per-pixel
  // search, without competing for pixels. The first two are overwritten below, so count must be at
  // least 2.
  for (int i = 0; i < count; ++i) e.editState().palette[i] = WithFlags(0x123456, PAL_LOCK2);
  e.editState().palette[0] = a;
  e.editState().palette[1] = b;
  e.editState().colnum = e.editState().maxColnum = count;
}

// Pixel (100,100,100) lies at equal distance from (90,100,100) and (110,100,100).
TEST(Mapping, EqualDistanceGoesToTheLaterEntryInEverySearch) {
  struct Case {
    const char* name;
    int w, h, count, ditherArea;
  };
  // The count and size of each case select the route. For 200 x 100 pixels and 256 colours the
  // formula gives about 202 + 20 = 222, below 256, so the table is used.
  const Case cases[] = {
      {"per-pixel search", 4, 4, 2, 0},
      {"table mapping", 200, 100, 256, 0},  // 4,000,000 / (20,000 - 256) + 20 < 256
      {"dithering search", 4, 4, 2, 3},
  };
  for (const Case& c : cases) {
    // Index 1 must win whether it holds the lower or the higher red, which shows that position and
    // not colour settles the tie.
    for (bool swap : {false, true}) {
      for (int threads : {1, 0}) {
        Picture p(c.w, c.h);
        p.Fill(0x646464);
        CColorReducer e;
        p.Attach(e);
        ChangeOptions(e, [&](MappingOptions& o) { o.threads = threads; });
        NullReporter rep;
        e.makeHistogram(rep);
        const PalEntry lo = MakePal(90, 100, 100), hi = MakePal(110, 100, 100);
        TwoEntryPalette(e, swap ? hi : lo, swap ? lo : hi, c.count);
        ChangeOptions(e, [&](MappingOptions& o) {
          o.ditherArea = static_cast<DitherArea>(c.ditherArea);
          o.ditherSpread = 0;
        });
        FlagArray none{};
        ASSERT_TRUE(e.mapImage(false, none, nullptr, false, kNoSel));
        for (int y = 0; y < c.h; ++y)
          for (int x = 0; x < c.w; ++x) ASSERT_EQ(p.Index(x, y), 1) << c.name << " swap " << swap;
      }
    }
  }
}

TEST(Mapping, NothingEligibleGives255PlainAnd0Dithered) {
  Picture p(3, 2);
  p.Fill(0x808080);
  for (int area : {0, 3}) {
    CColorReducer e;
    p.Attach(e);
    // The start index 7 is neither expected result, so 255 and 0 can only have been written by the
    // mapping. All four entries are off or frozen, though their colour matches exactly.
    p.FillIndex(7);
    e.editState().palette.fill(kUnusedEntry);
    for (int i = 0; i < 4; ++i)
      e.editState().palette[i] = WithFlags(0x808080, i % 2 ? PAL_OFF : PAL_LOCK2);
    e.editState().colnum = e.editState().maxColnum = 4;
    ChangeOptions(e, [&](MappingOptions& o) { o.ditherArea = static_cast<DitherArea>(area); });
    FlagArray none{};
    e.mapImage(false, none, nullptr, false, kNoSel);
    EXPECT_EQ(p.Index(0, 0), area == 0 ? 255 : 0);
    EXPECT_EQ(p.Index(2, 1), area == 0 ? 255 : 0);
  }
}

TEST(Mapping, TableAndPerPixelAgreeWithThemselvesAcrossThreads) {
  Picture p = test::SyntheticPhoto(640, 400);
  std::vector<uint8_t> results[2];
  for (int t = 0; t < 2; ++t) {
    CColorReducer e;
    p.Attach(e);
    ChangeOptions(e, [&](MappingOptions& o) { o.threads = t == 0 ? 1 : 6; });
    test::Convert(e, 256);  // 256 colours on 256,000 pixels: table mapping
    results[t] = p.idx;
    EXPECT_EQ(std::accumulate(e.state().useCount.begin(), e.state().useCount.end(), 0), 640 * 400);
  }
  EXPECT_EQ(results[0], results[1]);
  // The table mapping matches the nearest entry nearly everywhere.
  CColorReducer e;
  p.Attach(e);
  test::Convert(e, 256);
  const std::vector<uint8_t> table = p.idx;
  // Spread 0: the direct full search of every pixel.
  ChangeOptions(e, [&](MappingOptions& o) {
    o.ditherArea = DitherArea::kWhole;
    o.ditherSpread = 0;
  });
  e.mapImage(false, FlagsOf(e.state().palette), nullptr, false, kNoSel);
  int differ = 0;
  for (size_t i = 0; i < table.size(); ++i) differ += table[i] != p.idx[i];
  // Up to 1%, 2,560 pixels, may differ: the table takes the best entry inside a box sized from the
  // previous colour, and a slightly nearer one can lie outside it.
  EXPECT_LT(differ, 640 * 400 / 100);
}

// The table fill written out plainly: slab by slab, blue, red, green order,
// the box sized from the previous colour's distance.
std::vector<uint8_t> LiteralTableMapping(const Picture& p, const Palette256& pal, int count) {
  static const int kR[16] = {11,  22,  33,  44,  55,  67,  78,  89,
                             100, 111, 122, 134, 145, 156, 167, 178};
  static const int kG[16] = {8, 16, 24, 33, 41, 50, 58, 66, 75, 83, 91, 100, 108, 116, 125, 133};
  static const int kB[16] = {13,  26,  39,  52,  65,  79,  92,  105,
                             118, 131, 144, 158, 171, 184, 197, 210};
  // One bit per 24-bit colour, keyed blue, red, green from the top. Pixel bytes are stored blue,
  // green, red, hence px[0], px[2], px[1]. Rows are walked in storage order, so the bottom-up
  // layout plays no part.
  std::vector<bool> present(1 << 24);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const uint8_t* px = &p.org[DibPitch(p.width, 24) * y + 3 * x];
      present[px[0] << 16 | px[2] << 8 | px[1]] = true;
    }
  }
  std::vector<uint8_t> table(1 << 24, 0);
  auto q = [](int dr, int dg, int db) { return CColorReducer::colourDistance(dr, dg, db); };
  for (int s = 0; s < 256; s += 16) {
    // Level 16 means no box, so the first colour of a slab gets a full search. Resetting it for
    // each slab of 16 blue values keeps a slab's result independent of the slabs before it.
    int level = 16;
    for (int b = s; b < s + 16; ++b) {
      for (int r = 0; r < 256; ++r) {
        for (int g = 0; g < 256; ++g) {
          // A skipped colour leaves level untouched, so the box depends on the last colour that is
          // present. A wrong presence set could therefore change the index of colours that do
          // occur.
          if (!present[b << 16 | r << 8 | g]) continue;
          uint32_t best = UINT32_MAX;
          int found = -1;
          if (level < 16) {
            // Level 0 accepts distances below 256 * 256 = 65,536. Level 15 does not follow the
            // formula, which would give 16,777,216, but stops at 16,711,680.
            const uint32_t limit =
                level < 15 ? static_cast<uint32_t>((level + 1) * 256 * (level + 1) * 256)
                           : 16711680u;
            for (int i = 0; i < count; ++i) {
              if (PalFlags(pal[i]) & 0x41) continue;
              const int dr = r - PalRed(pal[i]), dg = g - PalGreen(pal[i]),
                        db = b - PalBlue(pal[i]);
              // The box is tested before the distance and can reject an entry within the limit. At
              // level 0 a difference of red 11, blue 4 has distance 69,575 + 6,800 - 12,848 =
              // 63,527, below 65,536, yet is skipped because red reaches 11. Replacing the box by
              // the limit alone would change results.
              if (std::abs(dr) >= kR[level] || std::abs(dg) >= kG[level] ||
                  std::abs(db) >= kB[level])
                continue;
              const uint32_t d = q(dr, dg, db);
              if (d < limit && d <= best) best = d, found = i;
            }
          }
          if (found < 0) {
            best = UINT32_MAX;
            for (int i = 0; i < count; ++i) {
              if (PalFlags(pal[i]) & 0x41) continue;
              const uint32_t d = q(r - PalRed(pal[i]), g - PalGreen(pal[i]), b - PalBlue(pal[i]));
              if (d <= best) best = d, found = i;
            }
          }
          table[b << 16 | r << 8 | g] = found < 0 ? 255 : static_cast<uint8_t>(found);
          // The distance just found sizes the next box. For 600,000, top is 9 and level 3, so the
          // next colour tries entries closer than 1,048,576 with red less than 44 away. If nothing
          // was found, best is still UINT32_MAX and level returns to 16, a full search.
          const uint32_t top = best >> 16;
          level =
              top > 255 ? 16 : std::min(static_cast<int>(std::sqrt(static_cast<double>(top))), 15);
        }
      }
    }
  }
  // Starting from the picture's own index bytes keeps row padding equal, so callers can compare
  // whole vectors.
  std::vector<uint8_t> out = p.idx;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const uint8_t* px = &p.org[DibPitch(p.width, 24) * y + 3 * x];
      out[DibPitch(p.width, 8) * y + x] = table[px[0] << 16 | px[2] << 8 | px[1]];
    }
  }
  return out;
}

TEST(Mapping, TableMappingFollowsTheLiteralFillOrder) {
  Picture p = test::SyntheticPhoto(260, 180, 99);
  for (int threads : {1, 0}) {
    CColorReducer e;
    p.Attach(e);
    ChangeOptions(e, [&](MappingOptions& o) { o.threads = threads; });
    test::Convert(e, 256);
    // Equal colours in the palette make ties; switch some entries off too.
    e.editState().palette[7] = WithFlags(e.editState().palette[7], PAL_OFF);
    // Entries 8 and 9 now tie for every colour, and 9 must win as the later one. The palette was
    // changed after Convert had mapped the picture, so it has to be mapped again.
    e.editState().palette[9] = e.editState().palette[8];
    e.mapImage(false, FlagsOf(e.state().palette), nullptr, false, kNoSel);
    EXPECT_EQ(p.idx, LiteralTableMapping(p, e.state().palette, 256)) << threads;
  }
}

TEST(Mapping, TableMappingOfAPictureThatHadNoHistogram) {
  // A kept indexed picture is mapped without a histogram of its own: the
  // table must not be filled from the colours of the previous picture.
  Picture first = test::SyntheticPhoto(260, 180, 1);
  Picture second = test::SyntheticPhoto(260, 180, 2);
  // Every pixel gets its own colour: 977 and 131 share no factor and y stays below 977, so no two
  // sums are equal. Red stays between 251 and 255, unlike the gradients of the first picture.
  for (int y = 0; y < 180; ++y)
    for (int x = 0; x < 260; ++x)
      second.Set(x, y, 0xFFFFFF - static_cast<uint32_t>(x * 977 + y * 131));
  CColorReducer e;
  first.Attach(e);
  test::Convert(e, 256);
  const Palette256 pal = e.state().palette;
  second.Attach(e);
  e.pictureChanged();  // what the document says at every conversion of a new picture
  e.mapImage(false, FlagsOf(pal), nullptr, false, kNoSel);
  EXPECT_EQ(second.idx, LiteralTableMapping(second, pal, 256));
}

TEST(Mapping, UseCountSumsToThePixelCountAndIgnoresPadding) {
  Picture p = test::SyntheticPhoto(5, 7);  // rows of 5 indices padded to 8 bytes
  CColorReducer e;
  p.Attach(e);
  test::Convert(e);
  EXPECT_EQ(std::accumulate(e.state().useCount.begin(), e.state().useCount.end(), 0), 35);
  // 35 pixels can give at most 35 colours, so index 0xEE, 238, can only come from counting the 3
  // padding bytes of a row.
  EXPECT_EQ(e.state().useCount[0xEE], 0);  // the padding bytes hold 0xEE
  int used = 0;
  for (int i = 0; i < 256; ++i) used += e.state().useCount[i] > 0;
  EXPECT_EQ(e.state().usedColnum, used);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_LT(p.Index(x, y), e.state().colnum);
}

TEST(Mapping, CancelledMappingReturnsZeroOnlyWhenCancellable) {
  Picture p(8, 8);
  p.Fill(0xFFFFFF);
  p.FillIndex(3);
  CColorReducer e;
  p.Attach(e);
  TwoEntryPalette(e, 0xFFFFFF, 0x000000, 4);
  // The pixels start on entry 3, which must not be frozen, or they could not move to white at
  // entry 0 in the second run.
  e.editState().palette[3] = 0x777777;
  e.abortFlag = 1;
  FlagArray none{};
  EXPECT_FALSE(e.mapImage(false, none, nullptr, true, kNoSel));
  EXPECT_EQ(p.Index(0, 7), 3);  // the first row was not mapped
  // abortFlag is still set; with the fourth argument false the mapping ignores it and runs to the
  // end.
  EXPECT_TRUE(e.mapImage(false, none, nullptr, false, kNoSel));
  EXPECT_EQ(p.Index(0, 7), 0);
}

TEST(Mapping, PrefixOfTheGeneratedPalette) {
  Picture p = test::SyntheticPhoto(120, 90);
  CColorReducer e;
  p.Attach(e);
  NullReporter rep;
  e.makeHistogram(rep);
  e.makePalette(0);
  ASSERT_GE(e.state().genColnum, 40);
  for (int n : {2, 5, 17, 40}) {
    e.editState().colnum = n;
    int trans = -1;
    e.applyPalette(trans, kNoSel);
    ASSERT_EQ(e.state().colnum, n);
    // The first n generated colours must all be there, but in another order: applyPalette sorts by
    // descending RGB value. Multisets compare them without regard to position.
    std::multiset<PalEntry> used(e.state().palette.begin(), e.state().palette.begin() + n);
    std::multiset<PalEntry> prefix(e.state().genPalette.begin(), e.state().genPalette.begin() + n);
    EXPECT_EQ(used, prefix) << n;
    for (int i = 1; i < n; ++i)
      EXPECT_GT(PalRgb(e.state().palette[i - 1]), PalRgb(e.state().palette[i]));
    for (int i = n; i < 256; ++i) EXPECT_EQ(e.state().palette[i], kUnusedEntry);
  }
}

// applyPalette with locked entries; a 4 x 1 picture of black, grey, red, white.
struct LockCase {
  const char* name;
  std::vector<std::pair<int, PalEntry>> entries;  // position, entry with flags
  int colnum;
  int expectColnum;
  std::vector<PalEntry> expectPalette;  // colours 0..colnum-1, flags included
};

TEST(ApplyPalette, LocksFrozenEntriesAndTheColourCount) {
  const PalEntry gen[4] = {0xF8F8F8, 0x000000, 0xE00000, 0x808080};
  // The generated colours are taken from the front of gen and the result is sorted by descending
  // RGB value. White differs from 0xF8F8F8 by 7 in each channel: as an ordinary lock it stands in
  // for that colour, leaving room for red, while as lock-2 it takes no new pixels, so 0xF8F8F8
  // stays and red drops out. K is the number of locked entries. Two locks raise a request of 1 to
  // 2, and if both are frozen one generated colour is added, giving 3, so that pixels have
  // somewhere to go.
  const LockCase cases[] = {
      {"no locks", {}, 3, 3, {0xF8F8F8, 0xE00000, 0x000000}},
      {"lock near a generated colour (low bits only) replaces it",
       {{9, WithFlags(0xFFFFFF, PAL_LOCK)}},
       3,
       3,
       {WithFlags(0xFFFFFF, PAL_LOCK), 0xE00000, 0x000000}},
      {"lock-2 near a generated colour is added beside it",
       {{9, WithFlags(0xFFFFFF, PAL_LOCK2)}},
       3,
       3,
       {WithFlags(0xFFFFFF, PAL_LOCK2), 0xF8F8F8, 0x000000}},
      {"colnum below the locks rises to K",
       {{2, WithFlags(0x0000FF, PAL_LOCK)}, {5, WithFlags(0x00FF00, PAL_LOCK2)}},
       1,
       2,
       {WithFlags(0x00FF00, PAL_LOCK2), WithFlags(0x0000FF, PAL_LOCK)}},
      {"all locks frozen: K + 1",
       {{2, WithFlags(0x0000FF, PAL_LOCK2)}, {5, WithFlags(0x00FF00, PAL_LOCK2)}},
       2,
       3,
       {0xF8F8F8, WithFlags(0x00FF00, PAL_LOCK2), WithFlags(0x0000FF, PAL_LOCK2)}},
  };
  for (const LockCase& c : cases) {
    // All pixels start on index 0, which no case locks, so none of them is frozen when
    // applyPalette runs.
    Picture p(4, 1, {0x000000, 0x808080, 0xE00000, 0xFFFFFF});
    CColorReducer e;
    p.Attach(e);
    e.editState().palette.fill(kUnusedEntry);
    for (auto [pos, entry] : c.entries) e.editState().palette[pos] = entry;
    std::copy(gen, gen + 4, e.editState().genPalette.begin());
    e.editState().genColnum = e.editState().maxColnum = 4;
    e.editState().colnum = c.colnum;
    int trans = -1;
    e.applyPalette(trans, kNoSel);
    EXPECT_EQ(e.state().colnum, c.expectColnum) << c.name;
    for (size_t i = 0; i < c.expectPalette.size(); ++i)
      EXPECT_EQ(e.state().palette[i], c.expectPalette[i]) << c.name << " entry " << i;
    EXPECT_EQ(e.state().palette[c.expectColnum], kUnusedEntry) << c.name;
  }
}

TEST(ApplyPalette, FrozenPixelsFollowTheirEntryAndTransIndexToo) {
  // Pixel 0 is frozen on entry 6 (a lock-2 blue); pixel 1 is blue too but free.
  Picture p(3, 1, {0x0000FF, 0x0000FF, 0xFFFFFF});
  p.SetIndex(0, 0, 6);
  CColorReducer e;
  p.Attach(e);
  e.editState().palette.fill(kUnusedEntry);
  e.editState().palette[6] = WithFlags(0x0000FF, PAL_LOCK2);
  e.editState().genPalette[0] = 0xFFFFFF;
  e.editState().genPalette[1] = 0x0000F0;
  e.editState().genColnum = e.editState().maxColnum = 2;
  e.editState().colnum = 3;
  int trans = 6;
  // The lock-2 entry moves from 6 to 1 in the sort, and both pixel 0 and trans must move with it.
  // Pixel 1 has the same blue but was not on the entry, so it goes to 0x0000F0 instead.
  e.applyPalette(trans, kNoSel);
  // Sorted: white, blue (lock 2), 0x0000F0.
  ASSERT_EQ(e.state().colnum, 3);
  EXPECT_EQ(e.state().palette[1], WithFlags(0x0000FF, PAL_LOCK2));
  EXPECT_EQ(p.Index(0, 0), 1);  // stays on its colour
  EXPECT_EQ(p.Index(1, 0), 2);  // never mapped onto the frozen entry
  EXPECT_EQ(p.Index(2, 0), 0);
  EXPECT_EQ(trans, 1);
  // A transIndex whose entry is not frozen is left alone.
  e.editState().palette[1] = 0x0000FF;
  trans = 2;
  e.applyPalette(trans, kNoSel);
  EXPECT_EQ(trans, 2);
}

TEST(PackPalette, RemovesUnusedEntriesAndTranslatesCurColor) {
  // Entries 0..5; pixels use 0, 2 and 5.
  auto setup = [](Picture& p, CColorReducer& e) {
    p.Attach(e);
    e.editState().palette.fill(kUnusedEntry);
    for (int i = 0; i < 6; ++i) e.editState().palette[i] = MakePal(i * 40, 0, 0);
    e.editState().colnum = e.editState().maxColnum = 6;
    p.SetIndex(0, 0, 0);
    p.SetIndex(1, 0, 2);
    p.SetIndex(2, 0, 5);
    // packPalette tells unused entries by their use counts, so these must be counted after the
    // indices are set.
    e.countUsage();
  };
  NullReporter rep;
  {
    Picture p(3, 1);
    CColorReducer e;
    setup(p, e);
    int cur = 5;
    EXPECT_EQ(e.packPalette(cur, 0, false, rep), 0);  // "AutoPalpack" off
    EXPECT_EQ(e.state().colnum, 6);
    EXPECT_EQ(cur, 5);
  }
  {
    Picture p(3, 1);
    CColorReducer e;
    setup(p, e);
    int cur = 5;
    // Entries 1, 3 and 4 go and the rest close up: 0 stays, 2 becomes 1 and 5 becomes 2. Pixels,
    // use counts and the current colour all follow the same renumbering.
    EXPECT_EQ(e.packPalette(cur, 0, true, rep), 3);
    EXPECT_EQ(e.state().colnum, 3);
    EXPECT_EQ(cur, 2);
    EXPECT_EQ(p.Index(0, 0), 0);
    EXPECT_EQ(p.Index(1, 0), 1);
    EXPECT_EQ(p.Index(2, 0), 2);
    EXPECT_EQ(e.state().palette[1], MakePal(80, 0, 0));
    EXPECT_EQ(e.state().palette[2], MakePal(200, 0, 0));
    EXPECT_EQ(e.state().palette[3], kUnusedEntry);
    EXPECT_EQ(e.state().useCount[2], 1);
    EXPECT_EQ(e.state().useCount[3], 0);
  }
  {
    Picture p(3, 1);
    CColorReducer e;
    setup(p, e);
    int cur = 3;  // unused: removed with its entry
    EXPECT_EQ(e.packPalette(cur, 0, true, rep), 3);
    EXPECT_EQ(cur, NO_COLOR);
  }
  {
    Picture p(3, 1);
    CColorReducer e;
    setup(p, e);
    int cur = NO_COLOR;
    // With first index 2 only entries 3 and 4 are removed, so old entry 5 moves to 3.
    EXPECT_EQ(e.packPalette(cur, 2, true, rep), 2);  // entry 1 stays below the first index
    EXPECT_EQ(e.state().colnum, 4);
    EXPECT_EQ(e.state().palette[1], MakePal(40, 0, 0));
    EXPECT_EQ(p.Index(2, 0), 3);
    EXPECT_EQ(cur, NO_COLOR);
  }
}

TEST(PackPalette, ColourCountAbove256IsAnInternalError) {
  Picture p(1, 1);
  CColorReducer e;
  p.Attach(e);
  e.editState().colnum = 257;
  CollectingReporter rep;
  int cur = NO_COLOR;
  // -1 sets the failure apart from 0, which means that nothing was removed.
  EXPECT_EQ(e.packPalette(cur, 0, true, rep), -1);
  ASSERT_EQ(rep.messages.size(), 1u);
  EXPECT_EQ(rep.messages[0], "内部エラー (パレット再編)");
}

TEST(SnapToSource, PairsExactColoursThenTakesTheNearestFree) {
  CColorReducer e;
  ChangePicture(e, [&](PictureView& o) { o.bitCount = 8; });
  Palette256 file;
  file.fill(kUnusedEntry);
  std::array<uint8_t, 256> used{};
  file[0] = 0x102030, used[0] = 1;
  file[1] = 0xFFFFFF, used[1] = 1;
  // It is marked as used, so being a duplicate is the only reason to leave it out.
  file[2] = 0x102030, used[2] = 1;  // duplicate of entry 0: not available
  file[3] = 0x808080, used[3] = 0;  // not in the picture
  file[4] = 0x7F7F7F, used[4] = 1;
  file[5] = 0x000000, used[5] = 1;
  e.editState().genPalette = {};
  e.editState().genPalette[0] = 0x112131;  // nearest is 0x102030, but that one pairs exactly below
  e.editState().genPalette[1] = 0x102030;
  e.editState().genPalette[2] = 0xFEFEFE;
  e.editState().genColnum = e.editState().maxColnum = 3;
  Palette256 before = e.state().genPalette;
  e.snapToSourcePalette(file, used, false);  // setting off
  EXPECT_EQ(e.state().genPalette, before);
  ChangePicture(e, [&](PictureView& o) { o.bitCount = 24; });
  e.snapToSourcePalette(file, used, true);  // not an indexed source
  EXPECT_EQ(e.state().genPalette, before);
  ChangePicture(e, [&](PictureView& o) { o.bitCount = 8; });
  // Exact matches are paired before any nearest search. Otherwise 0x112131, first in the list,
  // would take 0x102030 away from the entry that equals it. With that colour gone it gets black at
  // 3779, as grey 0x7F7F7F is at 110² + 94² + 78² = 27,020.
  e.snapToSourcePalette(file, used, true);
  EXPECT_EQ(e.state().genPalette[1], 0x102030u);
  EXPECT_EQ(e.state().genPalette[0], 0x000000u);  // 17²+33²+49² = 3779, far less than grey 0x7F7F7F
  EXPECT_EQ(e.state().genPalette[2], 0xFFFFFFu);
}

TEST(DropOffEntries, RemovesSwitchedOffEntriesAndReindexes) {
  Picture p(3, 1);
  CColorReducer e;
  p.Attach(e);
  e.editState().palette.fill(kUnusedEntry);
  e.editState().palette[0] = WithFlags(0x111111, PAL_OFF);
  e.editState().palette[1] = 0x222222;
  e.editState().palette[2] = WithFlags(0x333333, PAL_OFF);
  e.editState().palette[3] = WithFlags(0x444444, PAL_LOCK);
  // searchCount covers the switched-off entries too, while colnum counts only the two that are on.
  // Both are 2 once the others are gone.
  e.editState().searchCount = 4;
  e.editState().colnum = 2;
  p.SetIndex(0, 0, 1);
  p.SetIndex(1, 0, 3);
  p.SetIndex(2, 0, 3);
  e.countUsage();
  NullReporter rep;
  // Entries 0 and 2 go, so 1 becomes 0 and 3 becomes 1 with its lock kept. The two pixels on old
  // entry 3 are then counted under 1.
  EXPECT_EQ(e.dropOffEntries(rep), 2);
  EXPECT_EQ(e.state().colnum, 2);
  EXPECT_EQ(e.state().searchCount, 2);
  EXPECT_EQ(e.state().palette[0], 0x222222u);
  EXPECT_EQ(e.state().palette[1], WithFlags(0x444444, PAL_LOCK));
  EXPECT_EQ(e.state().palette[2], kUnusedEntry);
  EXPECT_EQ(p.Index(0, 0), 0);
  EXPECT_EQ(p.Index(1, 0), 1);
  EXPECT_EQ(e.state().useCount[1], 2);
}

}  // namespace
}  // namespace pava
