// The colour-count toolbar's rules: what a typed text means, which count a
// request becomes, and what applying it does to the document.
#include "doc/colnum_request.h"

#include "tests/doc/doc_fixture.h"

namespace pava::test {
namespace {

// These tests take a count request through its three stages: text to number and back, the decision
// on a number, and its effect on a document. The first two stages are plain functions and need no
// picture. The last goes through the DocTest fixture and watches the reducer state, the count
// shown in the UI and idxImage. A number that cannot be used is not an error there: no message
// appears and the current count is shown again.
TEST(ColnumTextTest, TypedTextsAndTheBoxItems) {
  const std::pair<const char*, int> texts[] = {
      {"25", 25},   {"  8", 8}, {"256", 256}, {"abc", 0}, {"", 0},          {"1", 1},
      {"12ab", 12}, {"-5", -5}, {"+7", 7},    {" x9", 0}, {"99999", 99999},
  };
  for (const auto& [text, value] : texts) EXPECT_EQ(ColnumFromText(text), value) << text;
  // The number does not fit even 64 bits, so no exact value is expected; anything above 256 will
  // do, because DecideColnum then limits it.
  EXPECT_GT(ColnumFromText("999999999999999999999"), 256);  // large, not overflowed

  EXPECT_EQ(ColnumText(2), "  2");
  EXPECT_EQ(ColnumText(25), " 25");
  EXPECT_EQ(ColnumText(256), "256");
  // Starting from 1 makes the first item 2, and each later one must double the one before it.
  int previous = 1;
  for (const ColnumItem& item : ColnumItems()) {
    EXPECT_EQ(item.count, previous * 2);
    EXPECT_EQ(ColnumText(item.count), item.text);
    previous = item.count;
  }
}

TEST(ColnumDecisionTest, RequestsBecomeAChangeOrTheCurrentCount) {
  struct Case {
    const char* name;
    int requested, colnum, maxColnum;
    bool palRebuild;
    ColnumDecision expected;
  };
  // The limit is maxColnum without a rebuild and 256 with one: 300 becomes 180 in the first case
  // and 256 in the second. Where change is false, count holds colnum, ready to be shown again.
  const Case cases[] = {
      {"a count in range", 25, 64, 180, false, {true, 25}},
      {"the maximum itself", 180, 64, 180, false, {true, 180}},
      {"two, the least", 2, 64, 180, false, {true, 2}},
      {"one goes back", 1, 64, 180, false, {false, 64}},
      {"no number goes back", 0, 64, 180, false, {false, 64}},
      {"above the maximum takes the maximum", 300, 64, 180, false, {true, 180}},
      {"above the maximum when already there", 300, 180, 180, false, {false, 180}},
      {"a rebuild allows more than the maximum", 8, 2, 4, true, {true, 8}},
      {"a rebuild never asks for more than 256", 300, 64, 180, true, {true, 256}},
      {"below two with a rebuild goes back", 1, 64, 180, true, {false, 64}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ColnumDecision d = DecideColnum(c.requested, c.colnum, c.maxColnum, c.palRebuild);
    EXPECT_EQ(d.change, c.expected.change);
    EXPECT_EQ(d.count, c.expected.count);
  }
}

class ColnumApplyTest : public DocTest {};

TEST_F(ColnumApplyTest, ApplyingChangesTheCountOrShowsTheCurrentOne) {
  OpenGradient();
  const int maxColnum = doc.reducer.state().maxColnum;
  ASSERT_GT(maxColnum, 8);
  EXPECT_EQ(ApplyColnumRequest(doc, 5), 5);
  EXPECT_EQ(doc.reducer.state().colnum, 5);
  EXPECT_EQ(ui.colnumShown, 5);
  ExpectConsistent();

  // A refused request leaves the picture and shows the current count again.
  const std::vector<uint8_t> before = doc.idxImage;
  // No count is -1, so the check for 5 below proves that the refusal wrote the box again.
  ui.colnumShown = -1;
  EXPECT_EQ(ApplyColnumRequest(doc, 1), 5);
  EXPECT_EQ(doc.reducer.state().colnum, 5);
  EXPECT_EQ(ui.colnumShown, 5);
  EXPECT_EQ(doc.idxImage, before);
  EXPECT_TRUE(ui.Messages().empty());

  // Too many: the maximum.
  EXPECT_EQ(ApplyColnumRequest(doc, 300), maxColnum);
  EXPECT_EQ(doc.reducer.state().colnum, maxColnum);
  EXPECT_TRUE(ui.Messages().empty()) << ui.Messages().front();
}

TEST_F(ColnumApplyTest, AnOfferedUndoIsRenewedBeforeTheChange) {
  OpenGradient();
  ApplyColnumRequest(doc, 6);
  // Without an undo offered, a count change takes no snapshot.
  EXPECT_EQ(doc.undoValid, 0);
  doc.TakeUndoSnapshot();
  // A copy is needed, since reducing to 3 colours rewrites idxImage.
  const std::vector<uint8_t> atSix = doc.idxImage;
  ApplyColnumRequest(doc, 3);
  ASSERT_EQ(doc.undoValid, 1);
  doc.Undo();
  // Undo gives back the picture just before this change, not an older one.
  EXPECT_EQ(doc.reducer.state().colnum, 6);
  EXPECT_EQ(doc.idxImage, atSix);
}

TEST_F(ColnumApplyTest, WithoutAPictureNothingHappens) {
  // With no picture there is no current count to fall back on, and the request itself is returned.
  EXPECT_EQ(ApplyColnumRequest(doc, 25), 25);
  EXPECT_FALSE(doc.HasPicture());
  EXPECT_TRUE(ui.Messages().empty());
  EXPECT_EQ(ui.colnumShown, -1);
}

}  // namespace
}  // namespace pava::test
