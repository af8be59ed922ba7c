// The table fill's searches eight entries at a time must fill the very table
// the one-at-a-time searches fill: the same indices for every pixel, on
// photographs and on pictures of scattered colours (where the box often
// finds nothing and the full search decides), with entries switched off.
#include <gtest/gtest.h>

#include "engine/engine_internal.h"
#include "engine_fixture.h"

namespace pava {
namespace {

struct ScalarFill {
  explicit ScalarFill(bool on) { engine_detail::UseScalarTableFill(on); }
  ~ScalarFill() { engine_detail::UseScalarTableFill(false); }
};

std::vector<uint8_t> Map(test::Picture& p, int count, bool scalar, bool switchOff) {
  ScalarFill mode(scalar);
  CColorReducer e;
  p.Attach(e);
  NullReporter rep;
  e.makeHistogram(rep);
  e.makePalette(0);
  e.editState().colnum = count;
  int trans = -1;
  e.applyPalette(trans, SelRect{});
  if (switchOff) {
    // Every third entry off: the search sets then skip indices.
    for (int i = 0; i < 256; i += 3)
      e.editState().palette[i] =
          MakePal(PalRed(e.editState().palette[i]), PalGreen(e.editState().palette[i]),
                  PalBlue(e.editState().palette[i]), PalFlags(e.state().palette[i]) | PAL_OFF);
    FlagArray flags{};
    e.mapImage(false, flags, nullptr, false, SelRect{});
  }
  return p.idx;
}

TEST(TableFill, VectorSearchesFillTheScalarTable) {
  test::Picture photo = test::SyntheticPhoto(480, 300, 31);
  test::Picture scattered(480, 300);
  uint32_t s = 99;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 480; ++x) {
      s = s * 1664525u + 1013904223u;
      scattered.Set(x, y, s >> 8);
    }
  for (test::Picture* p : {&photo, &scattered})
    for (int count : {60, 150, 255, 256})  // table mapping at this size
      for (bool off : {false, true}) {
        const std::vector<uint8_t> scalar = Map(*p, count, true, off);
        const std::vector<uint8_t> vector = Map(*p, count, false, off);
        EXPECT_TRUE(scalar == vector) << count << " colours" << (off ? ", entries off" : "");
      }
}

}  // namespace
}  // namespace pava
