// Long document operations hand themselves to DocUi::RunLongWork, which the Qt
// GUI runs on a worker thread. Handed off, each operation must run exactly
// once and leave what it leaves when run in place.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/doc/doc_fixture.h"

namespace pava::test {
namespace {

// One entry of the operation table. The callable takes the document as a parameter because the
// same operation runs twice, once on each of two separate documents.
struct LongOp {
  const char* name;
  std::function<void(CPavaDoc&)> run;
};

// What an operation leaves behind, compared between the two runs.
struct Outcome {
  // All rows of the index image including row padding, so padding bytes must match between the two
  // runs as well.
  std::vector<uint8_t> idx;
  std::vector<uint32_t> palette;
  int colnum = 0, undoValid = 0, modified = 0, fixedPalMode = 0, erasedTotal = 0;
  std::vector<std::string> messages, statusLog, titles;
  std::optional<std::vector<uint8_t>> clipboard;
  // The defaulted comparison covers each member, so a member added here takes part in the test as
  // soon as Capture fills it.
  bool operator==(const Outcome&) const = default;
};

// Takes a snapshot by value, from both the document and its UI, so a message or title sent twice
// shows up as a difference even when the picture is the same.
Outcome Capture(const CPavaDoc& doc, const HeadlessUi& ui) {
  Outcome o;
  o.idx = doc.idxImage;
  // All 256 entries are copied with their flag bits, so differences beyond colnum or in a lock
  // count too.
  for (PalEntry e : doc.reducer.state().palette) o.palette.push_back(e);
  o.colnum = doc.reducer.state().colnum;
  o.undoValid = doc.undoValid;
  o.modified = doc.IsModified();
  o.fixedPalMode = doc.fixedPalMode;
  o.erasedTotal = doc.reducer.state().erasedTotal;
  o.messages = ui.Messages();
  o.statusLog = ui.statusLog;
  o.titles = ui.titles;
  o.clipboard = ui.clipboard;
  return o;
}

// A picture with isolated pixels and ragged edges, so that the filters act.
uint32_t Speckled(int x, int y) {
  // Neighbours differ by 7 horizontally, 3 vertically and 4 or 10 diagonally, never a multiple of
  // 23, so no two red pixels touch.
  if ((x * 7 + y * 3) % 23 == 0) return 0xFF0000;
  return Gradient(x, y);
}

class LongWorkTest : public DocTest {};

TEST_F(LongWorkTest, HandedOffOperationsRunOnceAndLeaveWhatTheyLeaveInPlace) {
  const std::string picture = Bmp24("speckled.bmp", 40, 30, Speckled);
  const std::string other = Bmp24("other.bmp", 12, 9);
  const std::string act = Path("grey.act");
  {
    std::vector<uint8_t> bytes;
    // Three equal bytes per entry make a grey. As 37 is odd, i * 37 % 256 takes 256 different
    // values, so no grey repeats; entry 7, for example, is 259 % 256 = 3.
    for (int i = 0; i < 256; ++i) bytes.insert(bytes.end(), 3, static_cast<uint8_t>(i * 37 % 256));
    WriteFile(act, bytes);
  }
  const std::vector<LongOp> ops = {
      {"open", [&](CPavaDoc& d) { d.OpenPicture(other); }},
      {"open missing", [&](CPavaDoc& d) { d.OpenPicture(Path("missing.bmp")); }},
      {"colour count", [](CPavaDoc& d) { d.changeColnum(5); }},
      {"colour count refused", [](CPavaDoc& d) { d.changeColnum(300); }},
      {"re-convert", [](CPavaDoc& d) { d.Reconvert(); }},
      {"noise removal", [](CPavaDoc& d) { d.RemoveNoise(false); }},
      {"bump correction", [](CPavaDoc& d) { d.CorrectBumps(); }},
      {"fixed palette", [](CPavaDoc& d) { d.ToggleFixedPalette(); }},
      {"palette file", [&](CPavaDoc& d) { d.LoadPaletteFile(act); }},
      {"paste",
       [](CPavaDoc& d) {
         // The clipboard is filled through the document's own UI, so each of the two runs pastes
         // from its own copy. The cast holds because the loop below builds both documents over a
         // HeadlessUi.
         static_cast<HeadlessUi&>(d.Ui()).clipboard = MakeDibTrue(9, 7, 24, Gradient);
         d.PasteFromClipboard();
       }},
      {"copy", [](CPavaDoc& d) { d.CopyToClipboard(); }},
      {"save", [&](CPavaDoc& d) { d.SavePicture(Path("out.png"), "png"); }},
  };
  for (const LongOp& op : ops) {
    SCOPED_TRACE(op.name);
    HeadlessUi inPlaceUi, handedUi;
    // Set before the picture is opened, so that opening is already handed off and accounts for the
    // first of the two long works counted below.
    handedUi.handOffLongWork = true;
    CPavaDoc inPlace(inPlaceUi), handed(handedUi);
    inPlace.OpenPicture(picture);
    handed.OpenPicture(picture);
    ASSERT_TRUE(handed.HasPicture());
    ASSERT_EQ(handedUi.longWorks, 1);
    // Both documents must agree before the operation runs; otherwise a difference found afterwards
    // could stem from opening the picture.
    ASSERT_EQ(Capture(handed, handedUi), Capture(inPlace, inPlaceUi));

    op.run(inPlace);
    op.run(handed);
    EXPECT_EQ(handedUi.longWorks, 2) << "the operation was not handed off exactly once";
    EXPECT_EQ(handedUi.waitDepthAtLongWork, 0) << "wait cursor left on";
    EXPECT_EQ(inPlaceUi.longWorks, 0);
    EXPECT_EQ(Capture(handed, handedUi), Capture(inPlace, inPlaceUi));
  }
}

}  // namespace
}  // namespace pava::test
