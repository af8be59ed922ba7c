// CPavaDoc: the editing commands whose work is the document's own: the Open
// dialog, noise removal, bump correction, filling the selection, packing the
// palette and the anti-alias preview with its OK and Cancel.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <new>

#include "doc/edit_tools.h"
#include "doc/pava_doc.h"
#include "filters/bump_correction.h"
#include "filters/filter_image.h"
#include "filters/noise_removal.h"
#include "res/strings.h"

namespace pava {

// The load-only flag, filter and folder are stored as soon as the dialog returns a choice, so they
// stay changed even when the save question then keeps the file from being opened.
void CPavaDoc::FileOpen() {
  if (busyMode != 0) return;
  OpenChoice c = ui_.ChooseOpenFile(settings.SrcDir, settings.LoadOnly != 0, settings.OfnIndex);
  if (!c.ok) return;
  settings.LoadOnly = c.loadOnly ? 1 : 0;
  settings.OfnIndex = c.filterIndex;
  settings.SrcDir = std::filesystem::path(c.path).parent_path().string();
  if (ConfirmSave(AlertSwitch::Open) == 1) OpenPicture(c.path);
}

// Shared last step of the edits here. It relies on use counts that already match the pixels, so
// callers update or recount them first. With `always` false, the AutoPalpack setting decides.
void CPavaDoc::PackAfterEdit(bool always) {
  if (fixedPalMode || keepIndexed) return;
  // The transparent colour stays on its entry as the entries move down.
  const int trans = TransparentAfterPack(reducer, transIndex);
  // The new transparent index was worked out above from the palette before packing, and it is
  // taken over only when entries were really removed.
  const int removed = reducer.packPalette(curColor, 0, always || settings.AutoPalpack != 0, ui_);
  if (removed > 0) {
    transIndex = trans;
    RealizeGdiPalette();
  }
}

// `erasedBefore` is the running total read before the edit: with 120 before and 150 now, the
// status bar reports 30 pixels erased, 150 in total.
void CPavaDoc::FinishCleanUp(int erasedBefore) {
  SetModifiedFlag(1);
  RefreshAfterEdit(1);
  char buf[128];
  std::snprintf(buf, sizeof buf, " %d 画素消去しました。（計 %d 画素）",
                reducer.state().erasedTotal - erasedBefore, reducer.state().erasedTotal);
  SetStatusText(buf);
}

void CPavaDoc::RemoveNoise(bool pattern) {
  // A true result means the lambda's call of this same method has taken over the work, so this
  // outer call must not go on and do it twice.
  if (ui_.RunLongWork([&] { RemoveNoise(pattern); })) return;
  if (!HasPicture() || busyMode != 0) return;
  ui_.BeginWaitCursor();
  toolId = prevToolId = ID_TOOL_POINT;
  curColor = NO_COLOR;
  TakeUndoSnapshot();
  // The total when the snapshot was taken (also when the snapshot found no
  // memory and kept an older one).
  const int erasedBefore = reducer.state().erasedTotal;
  const IndexImage img = IndexImage::Of(idxImage.data(), imgWidth, imgHeight);
  const SelRect sel = Selection();
  int changed;
  if (pattern) {
    // The pattern filter is not handed the use counts, so they are recounted afterwards; the other
    // filter receives them as an argument.
    changed = RemoveNoisePattern(img, reducer.state().palette, sel, ui_);
    if (changed >= 0) reducer.countUsage();
  } else {
    changed = pava::RemoveNoise(img, sel, reducer.editState().useCount, ui_);
  }
  // A negative result must not lower the running total.
  if (changed > 0) reducer.editState().erasedTotal += changed;
  PackAfterEdit(false);
  FinishCleanUp(erasedBefore);
  ui_.EndWaitCursor();
}

void CPavaDoc::CorrectBumps() {
  if (ui_.RunLongWork([&] { CorrectBumps(); })) return;
  if (!HasPicture() || busyMode != 0) return;
  ui_.BeginWaitCursor();
  toolId = prevToolId = ID_TOOL_POINT;
  curColor = NO_COLOR;
  TakeUndoSnapshot();
  const int erasedBefore = reducer.state().erasedTotal;
  const int changed =
      pava::CorrectBumps(IndexImage::Of(idxImage.data(), imgWidth, imgHeight), Selection());
  // The filter sees only the pixels, so the counts are rebuilt here, before packing reads them.
  reducer.countUsage();
  if (changed > 0) reducer.editState().erasedTotal += changed;
  PackAfterEdit(false);
  FinishCleanUp(erasedBefore);
  ui_.EndWaitCursor();
}

// Paints the selection with the current colour, or with `outside` everything except the selection.
// All refusals come before the snapshot, so a refused call leaves the undo state alone.
void CPavaDoc::FillSelection(bool outside) {
  if (!HasPicture() || busyMode != 0) return;
  const int count = fixedPalMode ? reducer.state().fixColnum : reducer.state().colnum;
  // This also rejects NO_COLOR (500), which would not fit the byte written below.
  if (curColor < 0 || curColor >= count || curColor >= 256) return;
  SelRect s = Selection();
  if (s.IsEmpty()) return;
  // A selection wholly off the picture ends up inverted: with width 100, columns 120 to 150 become
  // 120 to 100, so no pixel counts as inside.
  s.left = std::max(s.left, 0);
  s.top = std::max(s.top, 0);
  s.right = std::min(s.right, imgWidth);
  s.bottom = std::min(s.bottom, imgHeight);
  TakeUndoSnapshot();
  const size_t pitch = DibPitch(imgWidth, 8);
  const uint8_t c = static_cast<uint8_t>(curColor);
  for (int y = 0; y < imgHeight; ++y) {
    // Rows are stored bottom-up: at width 10 the pitch is 12, so in a picture 5 lines high the top
    // line starts at byte 48.
    uint8_t* row = &idxImage[static_cast<size_t>(imgHeight - 1 - y) * pitch];
    const bool rowInside = y >= s.top && y < s.bottom;
    for (int x = 0; x < imgWidth; ++x) {
      const bool inside = rowInside && x >= s.left && x < s.right;
      if (inside == outside || row[x] == c) continue;
      // Moving one count per repainted pixel keeps the histogram exact without a recount before
      // packing.
      --reducer.editState().useCount[row[x]];
      ++reducer.editState().useCount[c];
      row[x] = c;
    }
  }
  // Done before packing, while `curColor` is still the index just painted.
  if (settings.AutoLock) Lock2Filled(curColor);
  PackAfterEdit(false);
  SetModifiedFlag(1);
  RefreshAfterEdit(1);
}

void CPavaDoc::PackPalette() {
  if (!HasPicture() || busyMode != 0 || fixedPalMode || keepIndexed) return;
  // As if "AutoPalpack" were on; the setting itself stays as it is.
  const int trans = TransparentAfterPack(reducer, transIndex);
  const int removed = reducer.packPalette(curColor, 0, true, ui_);
  if (removed > 0) {
    transIndex = trans;
    RealizeGdiPalette();
    SetModifiedFlag(1);
    RefreshAfterEdit(1);
  }
}

// Opens the preview state, busyMode 2, which the preview and OK calls require and in which the
// other editing commands here refuse to run.
bool CPavaDoc::BeginAntiAliasPreview() {
  if (!HasPicture() || busyMode != 0 || fixedPalMode || keepIndexed) return false;
  previewWidth = imgWidth;
  previewHeight = imgHeight;
  // Swapping with an empty buffer frees the old memory, which clear() would keep.
  PixelBuffer().swap(previewImage);
  try {
    previewImage.assign(DibPitch(previewWidth, 8) * static_cast<size_t>(previewHeight), 0);
  } catch (const std::bad_alloc&) {
    ui_.Message(LoadString(IDS_NO_MEMORY));
    return false;
  }
  // Taken only after the allocation succeeded, so running out of memory changes neither undo nor
  // busyMode.
  TakeUndoSnapshot();
  busyMode = 2;
  toolId = ID_TOOL_POINT;
  std::copy_n(idxImage.begin(), std::min(idxImage.size(), previewImage.size()),
              previewImage.begin());
  aaLevel = -1;
  aaBackup.Begin(reducer);
  ui_.InvalidateViews();
  return true;
}

AntiAliasResult CPavaDoc::AntiAliasPreview(int level, int flatOnly) {
  AntiAliasResult handedOff{};
  if (ui_.RunLongWork([&] { handedOff = AntiAliasPreview(level, flatOnly); })) return handedOff;
  // The sizes must agree because both buffers are processed with the same width and height. A
  // refused call also returns Done.
  if (busyMode != 2 || !aaBackup.Active() || level < 0 || level > 3 ||
      previewImage.size() != idxImage.size() || previewWidth != imgWidth ||
      previewHeight != imgHeight)
    return AntiAliasResult::Done;
  aaLevel = level;
  aaFlatOnly = flatOnly ? 1 : 0;
  ui_.BeginWaitCursor();
  const AntiAliasResult r =
      aaBackup.Preview(reducer, idxImage.data(), previewImage.data(), imgWidth, imgHeight,
                       Selection(), level, flatOnly != 0, curColor, ui_);
  RealizeGdiPalette();
  ui_.InvalidateViews();
  ui_.EndWaitCursor();
  return r;
}

// Makes the preview final: its pixels replace the picture's before the buffer is freed, and the
// backup is committed rather than restored.
void CPavaDoc::AntiAliasOk() {
  if (busyMode != 2 || !aaBackup.Active()) return;
  if (previewImage.size() == idxImage.size())
    std::copy(previewImage.begin(), previewImage.end(), idxImage.begin());
  PixelBuffer().swap(previewImage);
  aaBackup.Commit();
  toolId = ID_TOOL_POINT;
  curColor = NO_COLOR;
  transIndex = -1;
  SetModifiedFlag(1);
  busyMode = 0;
  // The dialog is gone: the main window is redrawn with the colour count.
  RealizeGdiPalette();
  ui_.InvalidateViews();
  ui_.ShowColnum(reducer.state().colnum);
}

void CPavaDoc::AntiAliasCancel() {
  if (busyMode != 2) return;
  PixelBuffer().swap(previewImage);
  // The picture's pixels were not replaced during the preview, so only the reducer's state has to
  // be put back.
  aaBackup.Cancel(reducer);
  busyMode = 0;
  // The snapshot from the start of the preview holds nothing worth undoing once the preview is
  // dropped.
  undoValid = 0;
  RealizeGdiPalette();
  ui_.InvalidateViews();
  ui_.ShowColnum(reducer.state().colnum);
}

}  // namespace pava
