// The "RefinePalette" setting in the document: a conversion and every
// colour-count change refine the palette when it is on, nothing does when it
// is off, and the fixed-palette mode keeps its colours either way.
#include "doc_fixture.h"

namespace pava::test {
namespace {

using RefineSetting = DocTest;

// Squared RGB difference of the reduced picture from the original.
double Error(const CPavaDoc& doc) {
  double sum = 0;
  const size_t pitch24 = DibPitch(doc.imgWidth, 24), pitch8 = DibPitch(doc.imgWidth, 8);
  for (int y = 0; y < doc.imgHeight; ++y)
    for (int x = 0; x < doc.imgWidth; ++x) {
      const uint8_t* o = &doc.orgImage[y * pitch24 + 3 * x];
      const PalEntry e = doc.reducer.state().palette[doc.idxImage[y * pitch8 + x]];
      const int db = o[0] - PalBlue(e), dg = o[1] - PalGreen(e), dr = o[2] - PalRed(e);
      sum += dr * dr + dg * dg + db * db;
    }
  return sum;
}

TEST_F(RefineSetting, ConversionAndEveryCountChangeFollowTheSetting) {
  const std::string in = Bmp24("in.bmp", 64, 48);
  double error[2][2] = {};
  for (int on : {0, 1}) {
    SCOPED_TRACE(on);
    doc.settings.RefinePalette = on;
    doc.OpenPicture(in);
    ASSERT_TRUE(doc.HasPicture());
    EXPECT_EQ(doc.reducer.scratch().refineCosts.empty(), on == 0);
    error[on][0] = Error(doc);
    doc.changeColnum(6);
    ExpectConsistent();
    ASSERT_EQ(doc.reducer.state().colnum, 6);
    EXPECT_EQ(doc.reducer.scratch().refineCosts.empty(), on == 0);
    error[on][1] = Error(doc);
  }
  EXPECT_LT(error[1][0], error[0][0]);
  EXPECT_LT(error[1][1], error[0][1]);
}

TEST_F(RefineSetting, FixedPaletteModeIsNotRefined) {
  // The mode entered from the palette of 10 colours, then a count change
  // with the setting on gives what it gives with the setting off.
  const std::string in = Bmp24("in.bmp", 40, 30);
  std::vector<uint8_t> picture[2];
  Palette256 palette[2];
  for (int on : {0, 1}) {
    doc.settings.RefinePalette = 0;
    doc.OpenPicture(in);
    doc.changeColnum(10);
    doc.EnterFixedPalette();
    ASSERT_TRUE(doc.fixedPalMode);
    doc.settings.RefinePalette = on;
    doc.changeColnum(5);
    ExpectConsistent();
    picture[on] = doc.idxImage;
    palette[on] = doc.reducer.state().palette;
    doc.LeaveFixedPalette();
  }
  EXPECT_EQ(picture[1], picture[0]);
  EXPECT_EQ(palette[1], palette[0]);
}

}  // namespace
}  // namespace pava::test
