// The setting "MaxPixels": every reader refuses a picture of more pixels
// with "メモリが足りません" before allocating it, and takes one of exactly
// that many. A few bytes declaring a huge picture (a decompression bomb) are
// refused by the default limit.
#include <string>
#include <vector>

#include "doc_fixture.h"
#include "formats/jpeg/jpeg_file.h"

namespace pava::test {
namespace {

class PixelLimitTest : public DocTest {
 protected:
  // The 40 x 30 gradient as a file of each type the program reads.
  std::vector<std::string> Pictures() {
    OpenGradient();
    std::vector<std::string> paths = {Path("in.bmp")};
    for (const char* ext : {"png", "gif"}) {
      const std::string p = Path(std::string("pic.") + ext);
      EXPECT_TRUE(doc.SavePicture(p, ext));
      paths.push_back(p);
    }
    return paths;
  }
};

TEST_F(PixelLimitTest, EveryReaderRefusesAPictureAboveTheLimit) {
  std::vector<std::string> paths = Pictures();
  // A JPEG of the same size: the baseline fixture is 40 x 27.
  const std::string jpg = std::string(PAVA_TEST_DATA) + "/jpeg/baseline.jpg";
  struct Case {
    std::string path;
    int pixels;
  };
  std::vector<Case> cases;
  for (const std::string& p : paths) cases.push_back({p, 40 * 30});
  cases.push_back({jpg, 0});
  for (Case& c : cases) {
    SCOPED_TRACE(c.path);
    if (c.pixels == 0) {
      doc.settings.MaxPixels = 1 << 28;
      doc.OpenPicture(c.path);
      ASSERT_TRUE(doc.HasPicture());
      c.pixels = doc.imgWidth * doc.imgHeight;
    }
    ui.asked.clear();
    doc.settings.MaxPixels = c.pixels - 1;
    doc.OpenPicture(c.path);
    EXPECT_FALSE(doc.HasPicture());
    EXPECT_EQ(doc.pixelLimitRefused, 1);
    EXPECT_EQ(ui.Messages(), std::vector<std::string>{"メモリが足りません"});

    ui.asked.clear();
    doc.settings.MaxPixels = c.pixels;
    doc.OpenPicture(c.path);
    EXPECT_TRUE(doc.HasPicture());
    EXPECT_EQ(doc.pixelLimitRefused, 0);
    EXPECT_EQ(ui.Messages(), std::vector<std::string>{});
  }
}

// Tiny files that declare 26754 x 26754 pixels (716 MP): refused at once by
// the default limit, without a buffer being allocated.
TEST_F(PixelLimitTest, TinyFilesDeclaringHugePicturesAreRefusedByTheDefault) {
  ASSERT_LT(PavaSettings::kDefaultMaxPixels, 26754 * 26754);
  // GIF: screen and image of 26754 x 26754, no colour table, one code.
  const std::vector<uint8_t> gif = {'G',  'I',  'F',  '8',  '9',  'a',  0x82, 0x68, 0x82, 0x68,
                                    0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x82, 0x68,
                                    0x82, 0x68, 0x00, 0x02, 0x02, 0x4C, 0x01, 0x00, 0x3B};
  WriteFile(Path("bomb.gif"), gif);
  // JPEG: the baseline fixture with its frame header saying 26754 x 26754.
  std::vector<uint8_t> jpg = ReadFile(std::string(PAVA_TEST_DATA) + "/jpeg/baseline.jpg");
  ASSERT_FALSE(jpg.empty());
  for (size_t i = 0; i + 9 < jpg.size(); ++i)
    if (jpg[i] == 0xFF && jpg[i + 1] == 0xC0) {
      jpg[i + 5] = jpg[i + 7] = 0x68;
      jpg[i + 6] = jpg[i + 8] = 0x82;
      break;
    }
  WriteFile(Path("bomb.jpg"), jpg);
  for (const char* name : {"bomb.gif", "bomb.jpg"}) {
    SCOPED_TRACE(name);
    ui.asked.clear();
    doc.OpenPicture(Path(name));
    EXPECT_FALSE(doc.HasPicture());
    EXPECT_EQ(doc.pixelLimitRefused, 1);
    EXPECT_EQ(ui.Messages(), std::vector<std::string>{"メモリが足りません"});
  }
}

}  // namespace
}  // namespace pava::test
