// EditColor: the round trip of the colour dialog "色の設定" on the document.
// The dialog edits its own copy of the palette (workPalette) beside the
// palette as it was when the dialog opened (origPalette); with preview on,
// each change also goes to the document's palette at once so that every view
// shows it. When the dialog closes the document's palette and colour count
// are put back as they were; OK then writes the edited entries in one undo
// step, Cancel leaves them as they were.
//
// EditColorSession holds that state and the dialog's operations without any
// window: the Qt dialog (views/color_dialog.h) turns its controls into these
// calls, and the tests drive them directly.
#pragma once

#include <cstdint>
#include <functional>

#include "doc/pava_doc.h"

namespace pava {

class EditColorSession {
 public:
  // Opens the session on entry `index` (below colnum). fromImage is 1 when
  // an image view asked for it, 0 from the palette view. The palette view's
  // hover and drop highlights are removed and the entry gets the black
  // hover frame.
  EditColorSession(CPavaDoc& doc, int index, int fromImage);
  EditColorSession(const EditColorSession&) = delete;
  EditColorSession& operator=(const EditColorSession&) = delete;

  // Whether EditColor may open the dialog on this entry: a valid entry below
  // colnum, outside fixed-palette mode, while no tool window holds the
  // document and no colour highlight is shown.
  static bool CanEdit(const CPavaDoc& doc, int index);

  // ---- The dialog's operations; rgb is the colour in its red, green and
  // blue fields as 0x00RRGGBB ----

  // The fields changed: the colour goes to the entry when preview is on.
  void FieldsChanged(uint32_t rgb);
  // The fields' colour is stored into workPalette[editIndex] (with the locks
  // "AutoLock" asks for); true when the entry's colour changed.
  bool StoreEditedColor(uint32_t rgb);
  // "適用": the fields' colour becomes the entry's in the document too.
  void ApplyEditedColor(uint32_t rgb);
  // "追加": the fields' colour becomes a new entry at the end, which is then
  // the one edited. False (nothing done) once 255 entries are in the dialog.
  bool AddEditedColor(uint32_t rgb);
  // "元に戻す": the entry takes its colour from when the dialog opened.
  void UndoEditedColor();
  // Another entry number: the fields' colour is applied to the entry being
  // left, then `number` (clamped into 0 .. editCount - 1) is edited.
  void SelectEditedIndex(int number, uint32_t rgb);
  // "プレビュー" switched.
  void SetPreview(bool on) { preview_ = on ? 1 : 0; }

  // Closes the session: the document's palette and colour count go back to
  // their state at opening; with ok, the edited entries and the grown count
  // are written as one undo step. The preview switch is remembered in
  // "AutoApply1". Call once.
  void Finish(bool ok);

  // ---- State ----
  int EditIndex() const { return editIndex_; }
  int EditCount() const { return editCount_; }
  bool Preview() const { return preview_ != 0; }
  int FromImage() const { return fromImage_; }
  // The colour the dialog shows for the entry edited: workPalette's.
  uint32_t CurrentRgb() const { return PalRgb(workPalette[static_cast<size_t>(editIndex_)]); }

  Palette256 workPalette{};
  Palette256 origPalette{};

 private:
  void ShowChange();
  // Frames the entry in the palette view (the hover slot) or lets it go.
  void FrameCell(int index);
  void UnframeCell(int index);

  CPavaDoc& doc_;
  int editIndex_ = 0;
  int editCount_ = 0;
  int startColnum_ = 0;
  int preview_ = 0;
  int fromImage_ = 0;
  bool finished_ = false;
};

// The document operation EditColor (index, fromImage): nothing when
// CanEdit refuses; otherwise a session is opened, runDialog runs the dialog
// modally on it and answers whether it ended with OK, and the session is
// finished with that answer. Returns whether the edit was kept.
bool EditColor(CPavaDoc& doc, int index, int fromImage,
               const std::function<bool(EditColorSession&)>& runDialog);

}  // namespace pava
