// The colour-count toolbar's requests, without widgets: the number a typed
// text stands for, the items of the box, and the rule that turns a request
// into a colour-count change (or sends the box back to the current count).
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "doc/pava_doc.h"

namespace pava {

// The box's list: the texts "  2" ... "256" and their counts.
struct ColnumItem {
  std::string_view text;
  int count;
};
const std::array<ColnumItem, 8>& ColnumItems();

// The box's text for a count: "%3d".
std::string ColnumText(int count);

// A typed text's integer value: leading blanks and a sign allowed, then
// digits; 0 when it does not start with a number. Very long numbers stay
// large instead of overflowing.
int ColnumFromText(std::string_view text);

// What a request becomes.
struct ColnumDecision {
  bool change = false;  // call changeColnum(count); otherwise show `count`
  int count = 0;        // the count changed to, or the count the box returns to
};
// r >= 2 and (r <= maxColnum or palRebuild): that count (at most 256);
// otherwise, when r > colnum and colnum < maxColnum: maxColnum; otherwise
// the box returns to colnum.
ColnumDecision DecideColnum(int requested, int colnum, int maxColnum, bool palRebuild);

// Applies a request of the colour-count box or slider to the document: the
// undo snapshot first when one is already offered, then the decision. The
// count in effect is returned (what the toolbar keeps as its request).
int ApplyColnumRequest(CPavaDoc& doc, int requested);

}  // namespace pava
