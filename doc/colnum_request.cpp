/*
 * Turns what the user asks of the colour-count box into a change of the document's palette size.
 * Typed text becomes a number, ApplyColnumRequest hands it with the reducer's limits to
 * DecideColnum, and the decision either changes the count or makes the box show the current one
 * again.
 */
#include "doc/colnum_request.h"

#include <cstdio>

#include "doc/edit_tools.h"

namespace pava {

const std::array<ColnumItem, 8>& ColnumItems() {
  static const std::array<ColnumItem, 8> items = {{{"  2", 2},
                                                   {"  4", 4},
                                                   {"  8", 8},
                                                   {" 16", 16},
                                                   {" 32", 32},
                                                   {" 64", 64},
                                                   {"128", 128},
                                                   {"256", 256}}};
  return items;
}

std::string ColnumText(int count) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%3d", count);
  return buf;
}

int ColnumFromText(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    // Capped after each digit, so the next step reaches 10000009 at most and cannot overflow.
    if (v > 1000000) v = 1000000;
  }
  return static_cast<int>(negative ? -v : v);
}

// With colnum 16, maxColnum 40 and no palRebuild, a request for 64 gives 40; once colnum is 40 the
// same request changes nothing. With palRebuild, 300 gives 256.
ColnumDecision DecideColnum(int requested, int colnum, int maxColnum, bool palRebuild) {
  if (requested >= 2 && (requested <= maxColnum || palRebuild))
    return {true, requested > 256 ? 256 : requested};
  if (requested > colnum && colnum < maxColnum && maxColnum >= 2) return {true, maxColnum};
  return {false, colnum};
}

int ApplyColnumRequest(CPavaDoc& doc, int requested) {
  if (!doc.HasPicture()) return requested;
  // The box's delayed apply may come while the right button shows a colour
  // black on white: the new palette is made from the real one (its locks
  // included), which comes back first.
  EndHighlight(doc);
  // Must come before changeColnum, so that the snapshot holds the state before the change.
  if (doc.undoValid == 1) doc.TakeUndoSnapshot();
  const ColnumDecision d = DecideColnum(requested, doc.reducer.state().colnum,
                                        doc.reducer.state().maxColnum, doc.palRebuild != 0);
  if (d.change)
    doc.changeColnum(d.count);
  else
    doc.Ui().ShowColnum(d.count);
  return d.count;
}

}  // namespace pava
