// Undo of a palette-file load, and a kept indexed paste while fixed-palette
// mode is on: the fixed palette, the working palette and the saved file must
// keep telling the same colours.
#include <set>
#include <vector>

#include "doc_fixture.h"

namespace pava::test {
namespace {

using FixedUndo = DocTest;

// A .act file image of the given colours (0x00RRGGBB), the rest black.
std::vector<uint8_t> Act(const std::vector<uint32_t>& colours) {
  std::vector<uint8_t> a(768, 0);
  for (size_t i = 0; i < colours.size(); ++i) {
    a[3 * i] = static_cast<uint8_t>(colours[i] >> 16);
    a[3 * i + 1] = static_cast<uint8_t>(colours[i] >> 8);
    a[3 * i + 2] = static_cast<uint8_t>(colours[i]);
  }
  return a;
}

const std::vector<uint32_t> kFour = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
const std::vector<uint32_t> kSix = {0x102030, 0x808080, 0xF0F0F0, 0x2040C0, 0x000001, 0xC08040};

// The colours a saved BMP shows, pixel by pixel (reopened as a kept indexed picture).
std::vector<uint32_t> SavedColours(CPavaDoc& doc, const std::string& path) {
  EXPECT_TRUE(doc.SavePicture(path, "bmp"));
  HeadlessUi ui;
  CPavaDoc back(ui);
  back.settings.LoadOnly = 1;
  back.OpenPicture(path);
  EXPECT_EQ(back.keepIndexed, 1);
  std::vector<uint32_t> out;
  const size_t pitch = DibPitch(back.imgWidth, 8);
  for (size_t i = 0; i < back.idxImage.size(); ++i)
    if (i % pitch < static_cast<size_t>(back.imgWidth))
      out.push_back(PalRgb(back.reducer.state().palette[back.idxImage[i]]));
  return out;
}

std::vector<uint32_t> ShownColours(const CPavaDoc& doc) {
  std::vector<uint32_t> out;
  const size_t pitch = DibPitch(doc.imgWidth, 8);
  for (size_t i = 0; i < doc.idxImage.size(); ++i)
    if (i % pitch < static_cast<size_t>(doc.imgWidth))
      out.push_back(PalRgb(doc.reducer.state().palette[doc.idxImage[i]]));
  return out;
}

TEST_F(FixedUndo, UndoOfASecondPaletteFileBringsBackTheFirstFixedPalette) {
  OpenGradient();
  WriteFile(Path("four.act"), Act(kFour));
  WriteFile(Path("six.act"), Act(kSix));
  doc.LoadPaletteFile(Path("four.act"));
  ASSERT_EQ(doc.reducer.state().fixColnum, 4);
  const std::vector<uint32_t> before = ShownColours(doc);
  const auto fixBefore = doc.reducer.state().fixPalette;
  const int maxBefore = doc.reducer.state().maxColnum;

  doc.LoadPaletteFile(Path("six.act"));
  ASSERT_EQ(doc.reducer.state().fixColnum, 6);
  doc.Undo();

  EXPECT_EQ(doc.fixedPalMode, 1);
  EXPECT_EQ(doc.reducer.state().fixColnum, 4);
  EXPECT_EQ(doc.reducer.state().fixPalette, fixBefore);
  EXPECT_EQ(doc.reducer.state().maxColnum, maxBefore);
  EXPECT_EQ(ui.colnumMax, maxBefore);
  ExpectConsistent();
  // The file written is what the user sees.
  EXPECT_EQ(ShownColours(doc), before);
  EXPECT_EQ(SavedColours(doc, Path("out.bmp")), before);
  // A new colour count maps onto the four colours again.
  doc.changeColnum(4);
  ExpectConsistent();
  for (uint32_t c : ShownColours(doc))
    ASSERT_TRUE(std::set<uint32_t>(kFour.begin(), kFour.end()).count(c)) << std::hex << c;
}

TEST_F(FixedUndo, UndoOfAPaletteFileGivesBackTheGeneratedColourRange) {
  OpenGradient();
  doc.changeColnum(40);
  const int maxBefore = doc.reducer.state().maxColnum;
  ASSERT_GT(maxBefore, 40);
  WriteFile(Path("four.act"), Act(kFour));
  doc.LoadPaletteFile(Path("four.act"));
  ASSERT_EQ(doc.reducer.state().maxColnum, 4);
  doc.Undo();
  EXPECT_EQ(doc.fixedPalMode, 0);
  EXPECT_EQ(doc.reducer.state().colnum, 40);
  EXPECT_EQ(doc.reducer.state().maxColnum, maxBefore);
  EXPECT_EQ(ui.colnumMax, maxBefore);
  doc.changeColnum(30);
  EXPECT_EQ(doc.reducer.state().colnum, 30);
  ExpectConsistent();
}

TEST_F(FixedUndo, OtherEditsStillUndoAsBefore) {
  // The fixed palette taken back by an undo is only the one a palette file
  // replaced: after a later edit, Undo leaves the new fixed palette alone.
  OpenGradient();
  WriteFile(Path("six.act"), Act(kSix));
  doc.LoadPaletteFile(Path("six.act"));
  const auto fix = doc.reducer.state().fixPalette;
  const int maxColnum = doc.reducer.state().maxColnum;
  doc.RemoveNoise(false);
  doc.Undo();
  EXPECT_EQ(doc.fixedPalMode, 1);
  EXPECT_EQ(doc.reducer.state().fixPalette, fix);
  EXPECT_EQ(doc.reducer.state().maxColnum, maxColnum);
  ExpectConsistent();
}

TEST_F(FixedUndo, KeptIndexedPasteInFixedModeShowsItsOwnColours) {
  OpenGradient();
  WriteFile(Path("six.act"), Act(kSix));
  doc.LoadPaletteFile(Path("six.act"));
  ASSERT_EQ(doc.fixedPalMode, 1);
  const std::vector<uint32_t> table = {0x112233, 0x445566, 0x778899, 0xAABBCC};
  auto index = [](int x, int y) { return (x + 2 * y) % 4; };
  ui.clipboard = MakeDibIndexed(6, 3, 8, table, index);
  doc.settings.LoadOnly = 1;
  doc.PasteFromClipboard();
  ASSERT_TRUE(doc.HasPicture());
  EXPECT_EQ(doc.keepIndexed, 1);
  EXPECT_EQ(doc.fixedPalMode, 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x) ASSERT_EQ(ReducedAt(x, y), table[index(x, y)]) << x << "," << y;
  // The same picture opened from a file gives the same colours.
  WriteFile(Path("p.bmp"), DibToBmp(MakeDibIndexed(6, 3, 8, table, index)));
  doc.LoadPaletteFile(Path("six.act"));
  doc.OpenPicture(Path("p.bmp"));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x) ASSERT_EQ(ReducedAt(x, y), table[index(x, y)]) << x << "," << y;
}

}  // namespace
}  // namespace pava::test
