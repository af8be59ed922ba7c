// The editing tools' document operations (see edit_tools.h).
#include "doc/edit_tools.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "res/strings.h"

namespace pava {

namespace {

// The flood fill's stack grows in steps of this many (column, row) entries.
constexpr size_t kFillStep = 2000;

uint8_t* IdxPixel(CPavaDoc& doc, int x, int y) {
  return &doc.idxImage[static_cast<size_t>(doc.imgHeight - 1 - y) * DibPitch(doc.imgWidth, 8) +
                       static_cast<size_t>(x)];
}

bool InsidePicture(const CPavaDoc& doc, int x, int y) {
  return doc.HasPicture() && x >= 0 && y >= 0 && x < doc.imgWidth && y < doc.imgHeight;
}

// packPalette after an edit, as "AutoPalpack" allows; the display palette is
// rebuilt when entries went. Packing renumbers the entries above the unused
// ones it removes and keeps curColor on its entry; the transparent colour
// follows in the same way, so that a saved file keeps the colour the user
// made transparent.
void PackAfterToolEdit(CPavaDoc& doc) {
  // Worked out before packing, because it needs the use counts and numbering that packPalette
  // changes. The result is taken over only when entries were really removed.
  const int trans = TransparentAfterPack(doc.reducer, doc.transIndex);
  const int removed =
      doc.reducer.packPalette(doc.curColor, 0, doc.settings.AutoPalpack != 0, doc.Ui());
  if (removed > 0) {
    doc.transIndex = trans;
    doc.RealizeGdiPalette();
  }
}

void FinishEdit(CPavaDoc& doc) {
  doc.RefreshAfterEdit(1);
  doc.SetModifiedFlag(1);
}

// The area fill or the selection replace of a tool click; false after a
// failed fill (which already gave back the snapshot).
bool FillClicked(CPavaDoc& doc, int x, int y, int index, const SelRect& sel) {
  // Without a selection the connected area is filled; with one, the clicked index is replaced
  // across the picture and the points need not touch.
  if (sel.IsEmpty()) return FloodFillIndex(doc, x, y, index);
  ReplaceIndexInSelection(doc, x, y, index, sel);
  return true;
}

}  // namespace

// Fixed-palette mode has a count of its own. The clamp lets callers use an index below the result
// on a 256-entry palette without a further test.
int ActiveCount(const CPavaDoc& doc) {
  return std::clamp(doc.fixedPalMode ? doc.reducer.state().fixColnum : doc.reducer.state().colnum,
                    0, 256);
}

int IndexAt(const CPavaDoc& doc, int x, int y) {
  if (!InsidePicture(doc, x, y)) return NO_COLOR;
  return doc.idxImage[static_cast<size_t>(doc.imgHeight - 1 - y) * DibPitch(doc.imgWidth, 8) +
                      static_cast<size_t>(x)];
}

std::string PixelInfoText(const CPavaDoc& doc, int x, int y) {
  char buf[96];
  // While a preview is up its pixel alone is described. Otherwise the text pairs the original
  // colour with the index and the colour it was turned into.
  if (doc.busyMode == 1 && !doc.previewImage.empty()) {
    const int w = doc.previewWidth, h = doc.previewHeight;
    // The preview has its own size, and its buffer is measured too before a pixel is addressed in
    // it.
    if (x < 0 || y < 0 || x >= w || y >= h ||
        doc.previewImage.size() < DibPitch(w, 24) * static_cast<size_t>(h))
      return {};
    const uint8_t* p = &doc.previewImage[static_cast<size_t>(h - 1 - y) * DibPitch(w, 24) +
                                         static_cast<size_t>(x) * 3];
    // The bytes lie as blue, green, red, so they are printed from the last to the first.
    std::snprintf(buf, sizeof buf, " x%d y%d (%d %d %d)", x, y, p[2], p[1], p[0]);
    return buf;
  }
  if (!InsidePicture(doc, x, y) || doc.orgImage.empty()) return {};
  const uint8_t* o =
      &doc.orgImage[static_cast<size_t>(doc.imgHeight - 1 - y) * DibPitch(doc.imgWidth, 24) +
                    static_cast<size_t>(x) * 3];
  const int i = IndexAt(doc, x, y);
  const uint32_t c = PalRgb(doc.reducer.state().palette[static_cast<size_t>(i)]);
  std::snprintf(buf, sizeof buf, " x%d y%d (%d %d %d) -> #%d (%d %d %d)", x, y, o[2], o[1], o[0], i,
                static_cast<int>(c >> 16 & 0xFF), static_cast<int>(c >> 8 & 0xFF),
                static_cast<int>(c & 0xFF));
  return buf;
}

void ShowPixelInfo(CPavaDoc& doc, int x, int y) {
  const std::string text = PixelInfoText(doc, x, y);
  if (text.empty())
    doc.ClearStatus();
  else
    doc.SetStatusText(text);
}

void SetPixelIndex(CPavaDoc& doc, int x, int y, int index) {
  if (!InsidePicture(doc, x, y) || index < 0 || index > 255) return;
  uint8_t* p = IdxPixel(doc, x, y);
  // The old index is uncounted before the pixel is overwritten. This keeps the counts equal to the
  // pixels; writing the same index again takes one away and adds it back.
  --doc.reducer.editState().useCount[*p];
  *p = static_cast<uint8_t>(index);
  ++doc.reducer.editState().useCount[static_cast<size_t>(index)];
}

bool FloodFillIndex(CPavaDoc& doc, int x, int y, int index, size_t maxEntries) {
  // A point or index out of range counts as done, not as failed, since false makes the callers
  // give up their edit.
  if (!InsidePicture(doc, x, y) || index < 0 || index > 255) return true;
  std::vector<int32_t>& work = doc.fillWork;
  auto freeWork = [&] {
    std::vector<int32_t>().swap(work);
    doc.fillCount = 0;
  };
  // Two ints per entry: column and buffer row.
  auto reserve = [&](size_t entries) {
    if (entries > maxEntries) return false;
    try {
      work.resize(entries * 2);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  };
  doc.fillOverflow = 0;
  doc.fillCount = 0;
  if (!reserve(kFillStep)) {
    freeWork();
    doc.Ui().Message(LoadString(IDS_FILL_NO_MEMORY));
    return false;
  }
  const int width = doc.imgWidth, height = doc.imgHeight;
  const size_t pitch = DibPitch(width, 8);
  const uint8_t c = static_cast<uint8_t>(index);
  auto& useCount = doc.reducer.editState().useCount;
  size_t count = 0;
  auto push = [&](int col, int row) {
    // Grows while one entry is still free: with room for 2000, the push at a count of 1999 first
    // extends it to 4000. A refusal, by maxEntries or by memory, ends the fill.
    if (count + 1 >= work.size() / 2 && !reserve(work.size() / 2 + kFillStep)) return false;
    work[count * 2] = col;
    work[count * 2 + 1] = row;
    ++count;
    return true;
  };
  bool ok = push(x, height - 1 - y);
  while (ok && count > 0) {
    --count;
    const int c0 = work[count * 2], r = work[count * 2 + 1];
    uint8_t* row = &doc.idxImage[static_cast<size_t>(r) * pitch];
    const uint8_t t = row[c0];
    // Seeds are pushed only on the clicked index, and only c is painted, so a seed that now holds
    // c was reached by another run. The test also ends a fill with the index already there, which
    // would otherwise keep pushing its neighbours.
    if (t == c) continue;
    int left = c0;
    while (left >= 0 && row[left] == t) row[left--] = c;
    // Each loop stops one column past the run, so both ends step back. For a run from 3 to 7
    // seeded at 5, left goes 2 to 3 and right 8 to 7, and 5 pixels are painted.
    ++left;
    int right = c0 + 1;
    while (right < width && row[right] == t) row[right++] = c;
    --right;
    const int painted = right - left + 1;
    useCount[t] -= painted;
    useCount[c] += painted;
    // The rows on either side get one seed for each stretch of t under the run. With t, t, other,
    // t the first and the fourth column are pushed. Columns outside left to right are not looked
    // at, so the fill does not leak through diagonals.
    for (const int nr : {r + 1, r - 1}) {
      if (nr < 0 || nr >= height) continue;
      const uint8_t* next = &doc.idxImage[static_cast<size_t>(nr) * pitch];
      for (int col = left; col <= right && ok; ++col)
        if (next[col] == t && (col == left || next[col - 1] != t)) ok = push(col, nr);
      if (!ok) break;
    }
  }
  freeWork();
  // Part of the area is painted by now, and Undo takes it back. This works only because callers
  // take the snapshot before they fill; a new caller must do the same.
  if (!ok) {
    doc.fillOverflow = 1;
    doc.Ui().Message(LoadString(IDS_FILL_TOO_COMPLEX));
    doc.Undo();
    return false;
  }
  return true;
}

void ReplaceIndexInSelection(CPavaDoc& doc, int x, int y, int index, const SelRect& sel) {
  if (!InsidePicture(doc, x, y) || index < 0 || index > 255) return;
  const uint8_t t = *IdxPixel(doc, x, y);
  const uint8_t c = static_cast<uint8_t>(index);
  if (t == c) return;
  // The side clicked is the side changed: a click outside the selection replaces the index
  // everywhere but inside it.
  const bool clickInside = x >= sel.left && x < sel.right && y >= sel.top && y < sel.bottom;
  int changed = 0;
  for (int py = 0; py < doc.imgHeight; ++py) {
    uint8_t* row = IdxPixel(doc, 0, py);
    const bool rowInside = py >= sel.top && py < sel.bottom;
    for (int px = 0; px < doc.imgWidth; ++px) {
      const bool inside = rowInside && px >= sel.left && px < sel.right;
      if (inside != clickInside || row[px] != t) continue;
      row[px] = c;
      ++changed;
    }
  }
  doc.reducer.editState().useCount[t] -= changed;
  doc.reducer.editState().useCount[c] += changed;
}

// Must be called before packing. With counts 5, 0, 3, 0, 2, index 4 has two unused entries below
// it and becomes 2, while index 1 is unused itself and gives -1. An index outside the palette in
// use comes back unchanged.
int TransparentAfterPack(const CColorReducer& reducer, int transIndex) {
  if (transIndex < 0 || transIndex >= std::min(reducer.state().colnum, 256)) return transIndex;
  const auto& counts = reducer.state().useCount;
  if (counts[static_cast<size_t>(transIndex)] == 0) return -1;
  return transIndex - static_cast<int>(std::count(counts.begin(), counts.begin() + transIndex, 0));
}

// Bresenham's line from `from` up to, but without, `to`; callers add the end point themselves.
// From (0,0) to (3,1) it gives (0,0), (1,0) and (2,1). Equal points give an empty list.
std::vector<PixelPoint> LinePoints(PixelPoint from, PixelPoint to) {
  std::vector<PixelPoint> points;
  const int dx = std::abs(to.x - from.x), dy = -std::abs(to.y - from.y);
  const int sx = from.x < to.x ? 1 : -1, sy = from.y < to.y ? 1 : -1;
  points.reserve(static_cast<size_t>(std::max(dx, -dy)));
  int err = dx + dy;
  PixelPoint p = from;
  while (p != to) {
    points.push_back(p);
    // Taken once per step, so that both tests see the error from before either of them changes it.
    // When both hold, the step is diagonal.
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      p.x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      p.y += sy;
    }
  }
  return points;
}

void PickColorAt(CPavaDoc& doc, int x, int y, bool setCurrent) {
  if (!InsidePicture(doc, x, y)) return;
  if (setCurrent) {
    const int i = IndexAt(doc, x, y);
    if (i == NO_COLOR) return;
    doc.curColor = i;
  }
  doc.pickedColor = doc.ColorAt(x, y);
  doc.pickPending = 1;
}

void ChangeColorAt(CPavaDoc& doc, int x, int y, const SelRect& sel) {
  if (doc.curColor < 0 || doc.curColor >= ActiveCount(doc) || !InsidePicture(doc, x, y)) return;
  // Has to precede the fill, which falls back on this snapshot when it fails.
  doc.TakeUndoSnapshot();
  if (!FillClicked(doc, x, y, doc.curColor, sel)) return;
  if (doc.settings.AutoLock) doc.Lock2Filled(doc.curColor);
  // Packing would renumber the indices, so it is left out for a fixed palette and for a picture
  // that keeps its own.
  if (!doc.fixedPalMode && !doc.keepIndexed) PackAfterToolEdit(doc);
  FinishEdit(doc);
}

void AddColorAt(CPavaDoc& doc, int x, int y, const SelRect& sel) {
  const int n = doc.reducer.state().colnum;
  if (doc.fixedPalMode || n >= 256 || n < 0 || !InsidePicture(doc, x, y)) return;
  const int i = IndexAt(doc, x, y);
  doc.TakeUndoSnapshot();
  // The new entry inherits the flags of the clicked one.
  doc.reducer.editState().palette[static_cast<size_t>(n)] =
      doc.reducer.editState().palette[static_cast<size_t>(i)];
  doc.RealizeGdiPalette();
  // The count is still n here, so a failed fill leaves no extra entry in use. It is raised before
  // packing, which has to see the new entry; the clicked one may go then if no pixel uses it any
  // more.
  if (!FillClicked(doc, x, y, n, sel)) return;
  if (doc.settings.AutoLock) doc.Lock2Filled(n);
  doc.reducer.editState().colnum = n + 1;
  PackAfterToolEdit(doc);
  FinishEdit(doc);
}

bool ToggleLockOf(CPavaDoc& doc, int index) {
  if (index < 0 || index >= ActiveCount(doc)) return false;
  if (PalFlags(doc.reducer.state().palette[static_cast<size_t>(index)]) & PAL_OFF) return false;
  doc.ToggleLock(index);
  return true;
}

bool ToggleLock2Of(CPavaDoc& doc, int index) {
  if (index < 0 || index >= ActiveCount(doc)) return false;
  if (PalFlags(doc.reducer.state().palette[static_cast<size_t>(index)]) & PAL_OFF) return false;
  doc.ToggleLock2(index);
  return true;
}

bool ToggleTransparent(CPavaDoc& doc, int index) {
  // Tested before the range, so that a transparent index beyond the active count can still be
  // switched off.
  if (index == doc.transIndex && index >= 0) {
    doc.transIndex = -1;
    return true;
  }
  if (index < 0 || index >= ActiveCount(doc)) return false;
  doc.transIndex = index;
  return true;
}

bool BeginHighlight(CPavaDoc& doc, int index, bool lockTool) {
  const int n = ActiveCount(doc);
  // A second highlight would save the black-and-white palette as the real one.
  if (!doc.HasPicture() || doc.highlightOn || index < 0 || index >= n) return false;
  // The lock changes before the palette is saved; the other way round, EndHighlight would put the
  // old lock back.
  if (lockTool) ToggleLock2Of(doc, index);
  doc.highlightBackup = doc.reducer.state().palette;
  for (int k = 0; k < n; ++k)
    doc.reducer.editState().palette[static_cast<size_t>(k)] =
        k == index ? 0x00000000u : 0x00FFFFFFu;
  doc.RealizeGdiPalette();
  doc.RefreshAfterEdit(1);
  doc.highlightOn = 1;
  return true;
}

bool EndHighlight(CPavaDoc& doc) {
  if (!doc.highlightOn) return false;
  doc.reducer.editState().palette = doc.highlightBackup;
  doc.RealizeGdiPalette();
  doc.RefreshAfterEdit(1);
  doc.highlightOn = 0;
  return true;
}

int MergePaletteEntries(CPavaDoc& doc, int source, int target) {
  const int colnum = doc.reducer.state().colnum;
  if (!doc.HasPicture() || doc.fixedPalMode || source == target || source < 0 || target < 0 ||
      source >= colnum || target >= colnum || colnum > 256)
    return -1;
  DocUi& ui = doc.Ui();
  ui.BeginWaitCursor();
  // The snapshot comes first, so that Undo also gives back the current and
  // the transparent colour, whose indices the merge makes meaningless.
  doc.TakeUndoSnapshot();
  doc.toolId = ID_TOOL_POINT;
  doc.curColor = NO_COLOR;
  doc.transIndex = -1;
  Palette256& pal = doc.reducer.editState().palette;
  // Looked at before the copy below overwrites the source entry and shifts those above it.
  if (PalFlags(pal[static_cast<size_t>(source)]) == PAL_LOCK2 ||
      PalFlags(pal[static_cast<size_t>(target)]) == PAL_LOCK2)
    doc.palRebuild = 1;
  // Closes the gap: with 5 colours and source 2, entries 3 and 4 move to 2 and 3, and slot 4 takes
  // what stood behind the colours in use.
  std::copy(pal.begin() + source + 1, pal.begin() + colnum, pal.begin() + source);
  if (colnum < 256) pal[static_cast<size_t>(colnum - 1)] = pal[static_cast<size_t>(colnum)];
  pal[255] = 0x00D0D0D0u;
  doc.RealizeGdiPalette();
  doc.reducer.editState().colnum = colnum - 1;
  // The target moves down as well when it lay above the source: merging 2 into 4 makes it 3.
  // Pixels of 2 then become 3, and so do those of the old 4.
  if (source < target) --target;
  auto& useCount = doc.reducer.editState().useCount;
  // Every pixel is visited anyway, so the counts are built anew in the loop rather than shifted.
  useCount.fill(0);
  const size_t pitch = DibPitch(doc.imgWidth, 8);
  for (int r = 0; r < doc.imgHeight; ++r) {
    uint8_t* row = &doc.idxImage[static_cast<size_t>(r) * pitch];
    for (int px = 0; px < doc.imgWidth; ++px) {
      int v = row[px];
      if (v == source)
        v = target;
      else if (v > source)
        --v;
      row[px] = static_cast<uint8_t>(v);
      ++useCount[static_cast<size_t>(v)];
    }
  }
  doc.RefreshAfterEdit(1);
  doc.palEdited = 1;
  doc.SetModifiedFlag(1);
  ui.EndWaitCursor();
  return target;
}

int DropPickedColor(CPavaDoc& doc, int target) {
  if (!doc.HasPicture() || doc.fixedPalMode || target < 0) return -1;
  const int colnum = doc.reducer.state().colnum;
  const bool append = target >= colnum;
  if (append) {
    // Only a new entry is refused for repeating a colour; dropping on an existing one may create a
    // duplicate.
    if (doc.HasColor(doc.pickedColor)) {
      doc.ShowStatus(IDS_SAME_RGB_EXISTS);
      return -1;
    }
    if (colnum >= 256 || colnum < 0) return -1;
  }
  // Comes after the last refusal, so a drop that does nothing does not replace the earlier undo
  // step.
  doc.TakeUndoSnapshot();
  if (append) {
    target = colnum;
    doc.reducer.editState().colnum = colnum + 1;
  }
  PalEntry& e = doc.reducer.editState().palette[static_cast<size_t>(target)];
  e = WithFlags(doc.pickedColor & 0x00FFFFFFu, PalFlags(e));
  if (doc.settings.AutoLock) doc.LockAdded(target);
  doc.RealizeGdiPalette();
  doc.Ui().RedrawPaletteCell(target);
  doc.RefreshAfterEdit(1);
  doc.palEdited = 1;
  doc.SetModifiedFlag(1);
  return target;
}

// ---------------------------------------------------------------------------
// Pen

bool PenStroke::Begin(int x, int y) {
  active_ = false;
  if (doc_.curColor < 0 || doc_.curColor >= ActiveCount(doc_) || !InsidePicture(doc_, x, y))
    return false;
  mode_ = doc_.penMode == 2 ? 2 : 1;
  // Colour and mode are fixed for the whole stroke, and the one snapshot makes Undo take it back
  // in a single step.
  color_ = doc_.curColor;
  doc_.TakeUndoSnapshot();
  // Straight-line mode writes nothing before the button is released.
  if (mode_ == 1) SetPixelIndex(doc_, x, y, color_);
  anchor_ = last_ = {x, y};
  doc_.SetModifiedFlag(1);
  active_ = true;
  return true;
}

PenStroke::Move PenStroke::MoveTo(int x, int y) {
  Move m;
  const PixelPoint p{x, y};
  if (!active_ || p == last_) return m;
  if (mode_ == 1) {
    // The list begins with last_, already written by the step before; writing it again changes
    // neither pixel nor count. Points outside the picture are skipped by SetPixelIndex, so the pen
    // may leave and return.
    m.drawn = LinePoints(last_, p);
    m.drawn.push_back(p);
    for (const PixelPoint& q : m.drawn) SetPixelIndex(doc_, q.x, q.y, color_);
  } else {
    // Only the view draws in this mode: it puts back the pixels of the old line, then shows the
    // new one. The document stays as it was until End.
    m.restored = LinePoints(anchor_, last_);
    m.restored.push_back(last_);
    m.drawn = LinePoints(anchor_, p);
    m.drawn.push_back(p);
  }
  last_ = p;
  return m;
}

void PenStroke::End() {
  if (!active_) return;
  active_ = false;
  if (mode_ == 2) {
    for (const PixelPoint& q : LinePoints(anchor_, last_)) SetPixelIndex(doc_, q.x, q.y, color_);
    SetPixelIndex(doc_, last_.x, last_.y, color_);
  }
  // The lock and the packing wait for the end of the stroke, since packing can renumber the index
  // that MoveTo keeps writing.
  if (doc_.settings.AutoLock) doc_.Lock2Filled(color_);
  if (!doc_.fixedPalMode && !doc_.keepIndexed) PackAfterToolEdit(doc_);
  doc_.RefreshAfterEdit(1);
  anchor_ = last_ = {};
}

}  // namespace pava
