// What every conversion of a new original tells the views besides the new
// size: linked scrolling on, and the left view back on the original.
#include "doc_fixture.h"

namespace pava::test {
namespace {

using ConversionViews = DocTest;

TEST_F(ConversionViews, OpenAndPasteEndTheLeftOneToOneDisplay) {
  doc.settings.Scroll = 0;
  OpenGradient();
  EXPECT_EQ(doc.settings.Scroll, 1);
  EXPECT_EQ(ui.leftReducedStopped, 1);

  ui.clipboard = MakeDibTrue(5, 4, 24, Gradient);
  doc.settings.Scroll = 0;
  doc.PasteFromClipboard();
  ASSERT_TRUE(doc.HasPicture());
  EXPECT_EQ(doc.settings.Scroll, 1);
  EXPECT_EQ(ui.leftReducedStopped, 2);

  // No conversion, no change: a file that cannot be read.
  WriteFile(Path("bad.bmp"), {'B', 'M', 0, 0});
  doc.settings.Scroll = 0;
  doc.OpenPicture(Path("bad.bmp"));
  EXPECT_FALSE(doc.HasPicture());
  EXPECT_EQ(doc.settings.Scroll, 0);
  EXPECT_EQ(ui.leftReducedStopped, 2);
}

}  // namespace
}  // namespace pava::test
