// The editing tools' document operations: the pixel read-out, the area and
// selection fills of an index, single pixels along a pen stroke, colour
// change and add from a clicked colour, the palette merge, the drop of a
// picked colour on the palette, the transparent colour, locks and the colour
// highlight. The right view, the left view and the palette view turn mouse
// input into these calls; nothing here knows about widgets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "doc/pava_doc.h"

namespace pava {

struct PixelPoint {
  int x = -1;
  int y = -1;
  bool operator==(const PixelPoint&) const = default;
};

// The entries the tools work on: fixColnum in fixed-palette mode, colnum otherwise.
int ActiveCount(const CPavaDoc& doc);

// The palette index of the reduced picture at (x, y); NO_COLOR outside it.
int IndexAt(const CPavaDoc& doc, int x, int y);

// " x%d y%d (r g b) -> #i (r g b)" for the original and the reduced pixel; while
// the modify-original sheet shows a preview, " x%d y%d (r g b)" of the preview.
// Empty when the point lies outside the picture read.
std::string PixelInfoText(const CPavaDoc& doc, int x, int y);
// The read-out in the status bar's first pane (emptied outside the picture).
void ShowPixelInfo(CPavaDoc& doc, int x, int y);

// Sets one pixel and keeps useCount right; points outside are ignored.
void SetPixelIndex(CPavaDoc& doc, int x, int y, int index);

// The 4-connected area of the index at (x, y) becomes `index` (a scan-line
// fill with a stack in doc.fillWork that grows in steps of 2000 entries,
// never beyond maxEntries). Returns false when the fill could not be done:
// no room for the stack at all ("メモリ不足のため、処理できません", nothing
// changed) or no room to grow it ("画像が複雑すぎて処理できませんでした。",
// after which Undo gives back the state of the snapshot taken before).
bool FloodFillIndex(CPavaDoc& doc, int x, int y, int index,
                    size_t maxEntries = std::numeric_limits<size_t>::max());

// Every pixel holding the index at (x, y) becomes `index`: inside `sel` when
// the point lies inside it, outside it otherwise.
void ReplaceIndexInSelection(CPavaDoc& doc, int x, int y, int index, const SelRect& sel);

// Where the transparent colour goes when packPalette removes the unused
// entries below colnum: down by the number of them below it, or -1 when its
// own entry is one of them. Asked before packing; the caller stores it only
// when entries were removed.
int TransparentAfterPack(const CColorReducer& reducer, int transIndex);

// The points of the line from `from` to `to` in stepping order, `from`
// included and `to` excluded (an empty list when they are the same point):
// one point per step along the longer axis, the other coordinate rounded to
// the nearest integer.
std::vector<PixelPoint> LinePoints(PixelPoint from, PixelPoint to);

// ---- Tool clicks (each a complete edit with its undo snapshot) ----

// 色選択: the clicked colour becomes curColor (right view only: setCurrent),
// and the original colour at the point waits to be dropped on the palette view.
void PickColorAt(CPavaDoc& doc, int x, int y, bool setCurrent);
// 色変更: the clicked area, or that colour inside / outside the selection,
// becomes curColor. Nothing without a current colour or outside the picture.
void ChangeColorAt(CPavaDoc& doc, int x, int y, const SelRect& sel);
// 色追加: the clicked colour is copied to a new entry, which the clicked area
// (or that colour inside / outside the selection) takes.
void AddColorAt(CPavaDoc& doc, int x, int y, const SelRect& sel);
// The lock tool's left click on entry i (PAL_LOCK), right click (PAL_LOCK2).
// False when the entry cannot be locked (beyond the count or switched off).
bool ToggleLockOf(CPavaDoc& doc, int index);
bool ToggleLock2Of(CPavaDoc& doc, int index);
// Right double-click: entry i becomes the transparent colour, or stops being it.
// False when nothing changed.
bool ToggleTransparent(CPavaDoc& doc, int index);

// ---- Colour highlight (right button) ----
// The pixels of entry i are shown black on white: the palette is saved and
// entries 0 .. n - 1 overwritten. With the lock tool lock 2 of i is toggled
// first. False (nothing done) when i is not in use or a highlight is on.
bool BeginHighlight(CPavaDoc& doc, int index, bool lockTool);
// The saved palette comes back. False when no highlight was on.
bool EndHighlight(CPavaDoc& doc);

// ---- Palette view ----
// Entry `source` dropped on entry `target`: every pixel of source becomes
// target, source leaves the palette and colnum shrinks by one. Returns the
// index the merged colour has afterwards, or -1 when nothing was done.
int MergePaletteEntries(CPavaDoc& doc, int source, int target);
// The picked colour dropped on entry `target`: an entry in use takes its
// colour; at colnum or beyond it is appended unless the palette already has
// it ("同じRGB値の色がすでに存在します") or is full. Returns the entry
// changed, or -1.
int DropPickedColor(CPavaDoc& doc, int target);

// ---- Pen ----
// One stroke of the pen with curColor. In freehand mode (penMode 1) every
// move sets the pixels of the line from the last point; in straight-line mode
// (penMode 2) nothing is written until End, which writes the line from the
// start to the last point, both ends included.
class PenStroke {
 public:
  explicit PenStroke(CPavaDoc& doc) : doc_(doc) {}

  // Button down at (x, y): the undo snapshot, the first pixel (freehand) and
  // the modified flag. False (no stroke) without a current colour or outside.
  bool Begin(int x, int y);
  // What a move changed on screen: the points whose cells go back to the
  // picture (straight-line mode: the previous rubber line) and the points
  // drawn in the pen colour, the new end point last.
  struct Move {
    std::vector<PixelPoint> restored;
    std::vector<PixelPoint> drawn;
  };
  // Pointer at (x, y); nothing when it is the last point.
  Move MoveTo(int x, int y);
  // Button up: the straight line is written; AutoLock, packing, refresh.
  void End();

  bool Active() const { return active_; }
  int Mode() const { return mode_; }
  PixelPoint Anchor() const { return anchor_; }
  PixelPoint Last() const { return last_; }

 private:
  CPavaDoc& doc_;
  bool active_ = false;
  int mode_ = 1;
  int color_ = NO_COLOR;
  PixelPoint anchor_, last_;
};

}  // namespace pava
