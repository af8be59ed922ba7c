// The right view's editing tools: pick, change, add, adjust, lock, HiFi and
// the pen, the right-button colour highlight, the transparent colour on a
// right double-click, the colour dialog on a double-click with the point
// tool, and Shift, Ctrl, Ctrl+Shift and Alt as temporary tools while the
// pointer is over the picture. Every change to the picture or the palette is
// a document operation (doc/edit_tools.h); this file turns mouse and keys
// into them and previews pen strokes on the view's display image.
#pragma once

#include <memory>

#include "views/right_view.h"

namespace pava {

class CImageView;
class CLView;
class CPalView;

// The tools for `view` (which takes them with SetToolHandler). Alt is kept
// from the menu bar while it acts as the lock tool's key over the picture.
// While `left` shows the reduced picture at actual size, pen strokes appear
// there pixel by pixel as they are drawn.
std::unique_ptr<RightToolHandler> MakeRightTools(CRView& view, CPalView* palette,
                                                 CLView* left = nullptr);

}  // namespace pava
