// EditColor and its session: the colour dialog's work on the document.
#include "doc/edit_color.h"

#include <algorithm>

namespace pava {

namespace {

// The palette view's slots: hover (black frame) and drop target (red frame).
constexpr size_t kHoverSlot = 0;
constexpr size_t kDropSlot = 1;

}  // namespace

bool EditColorSession::CanEdit(const CPavaDoc& doc, int index) {
  // Not while the right button shows a colour black on white: the dialog
  // would start from that palette and put it back on closing.
  return index >= 0 && index < doc.reducer.state().colnum && index < 256 && !doc.fixedPalMode &&
         doc.busyMode == 0 && !doc.highlightOn;
}

EditColorSession::EditColorSession(CPavaDoc& doc, int index, int fromImage)
    : doc_(doc),
      editIndex_(std::clamp(index, 0, 255)),
      editCount_(std::clamp(doc.reducer.state().colnum, 1, 256)),
      startColnum_(doc.reducer.state().colnum),
      preview_(doc.settings.AutoApply1 ? 1 : 0),
      fromImage_(fromImage ? 1 : 0) {
  for (size_t slot : {kHoverSlot, kDropSlot}) UnframeCell(doc_.palSel[slot]);
  FrameCell(editIndex_);
  workPalette = origPalette = doc_.reducer.state().palette;
}

void EditColorSession::FrameCell(int index) {
  doc_.palSel[kHoverSlot] = index;
  doc_.Ui().InvalidateViews();
}

void EditColorSession::UnframeCell(int index) {
  if (index < 0) return;
  for (int& slot : doc_.palSel)
    if (slot == index) slot = -1;
  doc_.Ui().RedrawPaletteCell(index);
}

// The views show the document's palette: the display palette is rebuilt
// (every display is treated like one that needs it, so the views' colour
// tables always follow) and the views are repainted.
void EditColorSession::ShowChange() {
  doc_.RealizeGdiPalette();
  doc_.RefreshAfterEdit(1);
}

bool EditColorSession::StoreEditedColor(uint32_t rgb) {
  rgb &= 0x00FFFFFFu;
  const size_t i = static_cast<size_t>(editIndex_);
  PalEntry& work = workPalette[i];
  if (doc_.settings.AutoLock) {
    if (rgb == PalRgb(origPalette[i])) {
      // Back to the original colour: the entry's locks are as they were.
      const int flags = PalFlags(origPalette[i]);
      work = WithFlags(work, flags);
      doc_.reducer.editState().palette[i] = WithFlags(doc_.reducer.editState().palette[i], flags);
    } else if (fromImage_) {
      doc_.Lock2Filled(editIndex_);
      work = WithFlags(work, PAL_LOCK2);
    } else {
      doc_.LockAdded(editIndex_);
      if (PalFlags(work) != PAL_LOCK2) work = WithFlags(work, PAL_LOCK);
    }
  }
  if (rgb == PalRgb(work)) return false;
  work = rgb | (work & 0xFF000000u);
  return true;
}

void EditColorSession::FieldsChanged(uint32_t rgb) {
  if (preview_) ApplyEditedColor(rgb);
}

void EditColorSession::ApplyEditedColor(uint32_t rgb) {
  if (editIndex_ < 0 || editIndex_ >= editCount_) return;
  if (!StoreEditedColor(rgb)) return;
  const size_t i = static_cast<size_t>(editIndex_);
  doc_.reducer.editState().palette[i] = workPalette[i];
  ShowChange();
}

bool EditColorSession::AddEditedColor(uint32_t rgb) {
  if (editCount_ > 254) return false;
  StoreEditedColor(rgb);
  const size_t added = static_cast<size_t>(editCount_);
  workPalette[added] = workPalette[static_cast<size_t>(editIndex_)];
  doc_.reducer.editState().palette[added] = workPalette[added];
  UnframeCell(editIndex_);
  editIndex_ = editCount_;
  ++editCount_;
  doc_.reducer.editState().colnum = editCount_;
  FrameCell(editIndex_);
  ShowChange();
  return true;
}

void EditColorSession::UndoEditedColor() {
  const size_t i = static_cast<size_t>(editIndex_);
  workPalette[i] = origPalette[i];
  doc_.reducer.editState().palette[i] = origPalette[i];
  ShowChange();
}

void EditColorSession::SelectEditedIndex(int number, uint32_t rgb) {
  ApplyEditedColor(rgb);
  UnframeCell(editIndex_);
  editIndex_ = std::clamp(number, 0, editCount_ - 1);
  FrameCell(editIndex_);
}

void EditColorSession::Finish(bool ok) {
  if (finished_) return;
  finished_ = true;
  // The live changes are undone first, so that the snapshot below holds the
  // palette of before the dialog.
  doc_.reducer.editState().palette = origPalette;
  doc_.reducer.editState().colnum = startColnum_;
  if (ok) {
    doc_.TakeUndoSnapshot();
    doc_.palEdited = 1;
    doc_.reducer.editState().colnum = editCount_;
    std::copy_n(workPalette.begin(), editCount_, doc_.reducer.editState().palette.begin());
    doc_.SetModifiedFlag(1);
    doc_.palRebuild = 1;
  }
  UnframeCell(editIndex_);
  doc_.settings.AutoApply1 = preview_;
  ShowChange();
}

bool EditColor(CPavaDoc& doc, int index, int fromImage,
               const std::function<bool(EditColorSession&)>& runDialog) {
  if (!EditColorSession::CanEdit(doc, index)) return false;
  EditColorSession session(doc, index, fromImage);
  const bool ok = runDialog ? runDialog(session) : false;
  session.Finish(ok);
  return ok;
}

}  // namespace pava
