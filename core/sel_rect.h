// A selection in picture coordinates, shared by the engine, the filters, the
// document and the views.
#pragma once

namespace pava {

// x from the left, y from the top line, left/top inclusive, right/bottom
// exclusive. An empty rectangle (right <= left or bottom <= top) means "no
// selection". Whoever uses it clips it to the picture first.
struct SelRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool IsEmpty() const { return right <= left || bottom <= top; }
};

}  // namespace pava
