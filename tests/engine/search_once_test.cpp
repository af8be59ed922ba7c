// Plain mapping of a large picture to few colours searches once per colour
// present and looks the pixels up: every pixel must still get exactly what
// the per-pixel search gives it, on one worker and on several, for the
// whole picture, around a selection and after the picture was replaced.
#include <gtest/gtest.h>

#include "engine/engine_internal.h"
#include "engine_fixture.h"

namespace pava {
namespace {

// Above the size from which the search is made once per colour.
constexpr int kW = 1100, kH = 1000;

// The per-pixel search's answer for every pixel of the picture.
std::vector<uint8_t> Searched(const test::Picture& p, const Palette256& pal, int count) {
  const auto& sq = engine_detail::Squares();
  const engine_detail::SearchSet set = engine_detail::MakeSearchSet(pal, count);
  std::vector<uint8_t> out = p.idx;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const uint8_t* px = &p.org[DibPitch(p.width, 24) * y + 3 * x];
      out[DibPitch(p.width, 8) * y + x] =
          static_cast<uint8_t>(engine_detail::SearchPixel(sq, set, px[2], px[1], px[0]));
    }
  return out;
}

TEST(SearchOnce, EveryPixelGetsThePerPixelSearchsAnswer) {
  test::Picture p = test::SyntheticPhoto(kW, kH, 777);
  for (int threads : {1, 5}) {
    for (int count : {2, 7, 16, 23}) {  // the counts mapped per pixel at this size
      CColorReducer e;
      p.Attach(e);
      ChangeOptions(e, [&](MappingOptions& o) { o.threads = threads; });
      test::Convert(e, count);
      ASSERT_EQ(e.state().colnum, count);
      EXPECT_TRUE(p.idx == Searched(p, e.state().palette, count))
          << count << " colours, " << threads;
    }
  }
}

TEST(SearchOnce, SelectionAndAReplacedPicture) {
  test::Picture p = test::SyntheticPhoto(kW, kH, 99);
  CColorReducer e;
  p.Attach(e);
  test::Convert(e, 12);
  // Another picture in the same buffer: the colours present are made afresh.
  test::Picture q = test::SyntheticPhoto(kW, kH, 4242);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) q.Set(x, y, (x * 977 + y * 131) & 0xFFFFFF);
  p.org = q.org;
  e.pictureChanged();
  e.mapImage(false, FlagArray{}, nullptr, false, SelRect{});
  EXPECT_TRUE(p.idx == Searched(p, e.state().palette, 12));
  // Dithering inside a small selection, plain mapping outside it (still
  // more pixels than the size above): outside, the search's answers.
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) p.Set(x, y, (x * 31 + y * 7777) & 0xFFFFFF);
  e.pictureChanged();
  ChangeOptions(e, [&](MappingOptions& o) {
    o.ditherArea = DitherArea::kInside;
    o.ditherOnly = 0;
  });
  const SelRect sel{100, 100, 200, 180};
  e.mapImage(false, FlagArray{}, nullptr, false, sel);
  const std::vector<uint8_t> all = Searched(p, e.state().palette, 12);
  int wrong = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const bool inside = x >= sel.left && x < sel.right && y >= sel.top && y < sel.bottom;
      const size_t at = DibPitch(kW, 8) * (kH - 1 - y) + x;
      wrong += !inside && p.idx[at] != all[at];
    }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace pava
