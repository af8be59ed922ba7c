// Error diffusion spread over worker threads (a wavefront of rows) must give
// exactly the indices and counts of the sequential pass.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "engine/color_reducer.h"
#include "engine_fixture.h"

namespace pava {
namespace {

using test::Picture;

struct Result {
  int done = -1;
  std::vector<uint8_t> idx;
  std::array<int, 256> useCount{};
};

struct Case {
  const char* name;
  int width, height;
  DitherArea ditherArea;
  SelRect sel;
  int colours;
  int spread;
  bool frozen;  // some entries frozen (PAL_LOCK2), moved by newIndex
};

// Generates `colours` entries from the picture, maps it plainly, then
// dithers it with the given thread count, starting from the same indices.
Result Dither(const Case& c, int threads, bool abort = false) {
  Picture p = test::SyntheticPhoto(c.width, c.height, 777);
  CColorReducer e;
  p.Attach(e);
  ChangeOptions(e, [&](MappingOptions& o) { o.threads = 1; });
  NullReporter rep;
  e.makeHistogram(rep);
  e.makePalette(0);
  e.editState().colnum = c.colours;
  int trans = -1;
  e.applyPalette(trans, SelRect{});  // plain mapping: the indices the frozen test reads

  FlagArray oldFlags{};
  FlagArray newIndex;
  for (int i = 0; i < 256; ++i) newIndex[i] = static_cast<uint8_t>(255 - i);
  if (c.frozen) {
    // Freeze every fifth entry of those in use.
    for (int i = 0; i < c.colours; i += 5) oldFlags[i] = PAL_LOCK2;
  }
  ChangeOptions(e, [&](MappingOptions& o) {
    o.threads = threads;
    o.ditherArea = c.ditherArea;
    o.ditherSpread = c.spread;
  });
  if (abort) e.abortFlag = 1;
  Result r;
  r.done = e.mapImage(false, oldFlags, c.frozen ? &newIndex : nullptr, abort, c.sel);
  r.idx = p.idx;
  r.useCount = e.state().useCount;
  return r;
}

TEST(DitheringThreads, WavefrontGivesTheSequentialResult) {
  const SelRect sel{97, 61, 530, 377};
  const Case cases[] = {
      {"whole", 700, 500, DitherArea::kWhole, SelRect{}, 64, 75, false},
      {"whole frozen", 700, 500, DitherArea::kWhole, SelRect{}, 64, 75, true},
      {"inside frozen", 700, 500, DitherArea::kInside, sel, 48, 75, true},
      {"outside frozen", 700, 500, DitherArea::kOutside, sel, 48, 100, true},
      {"whole full spread, few colours", 640, 480, DitherArea::kWhole, SelRect{}, 4, 100, true},
      // Rows narrower than the lag between rows: each row waits for the whole
      // row before.
      {"one column", 1, 40000, DitherArea::kWhole, SelRect{}, 16, 75, false},
      {"two columns", 2, 30000, DitherArea::kWhole, SelRect{}, 16, 75, true},
      {"three columns", 3, 20000, DitherArea::kWhole, SelRect{}, 16, 100, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result seq = Dither(c, 1);
    const Result par = Dither(c, 8);
    ASSERT_EQ(seq.done, 1);
    ASSERT_EQ(par.done, 1);
    EXPECT_TRUE(seq.idx == par.idx);
    EXPECT_EQ(seq.useCount, par.useCount);
    EXPECT_EQ(std::accumulate(par.useCount.begin(), par.useCount.end(), 0), c.width * c.height);
    if (c.frozen) {
      int moved = 0;  // frozen pixels, now at their new index
      for (int i = 0; i < c.colours; i += 5) moved += par.useCount[255 - i];
      EXPECT_GT(moved, 0);
    }

    // The diffusion did something: the result is not the plain mapping.
    Case plain = c;
    plain.ditherArea = DitherArea::kNone;
    EXPECT_FALSE(Dither(plain, 1).idx == seq.idx);
  }
}

TEST(DitheringThreads, CancelledBeforeTheFirstRowStopsEveryWorker) {
  const Case c{"whole", 700, 500, DitherArea::kWhole, SelRect{}, 64, 75, true};
  for (int threads : {1, 8}) {
    const Result r = Dither(c, threads, true);
    EXPECT_EQ(r.done, 0) << threads;
  }
}

}  // namespace
}  // namespace pava
