// CPavaDoc: the single document of the program. It owns every picture
// buffer, the colour engine (and with it the palette, its flags and the pixel
// counts), the editing state and the one-level undo snapshot. Views, dialogs,
// commands and pavacli read and change its members directly and call its
// operations; it reaches the user only through DocUi.
//
// Buffers are bottom-up with rows padded to 4 bytes: orgImage 24 bits
// (blue, green, red), idxImage one palette index per pixel. An empty vector
// means "no picture". Picture coordinates: x from the left, y from the top
// line; pixel (x, y) lies in buffer row imgHeight - 1 - y.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/pal_entry.h"
#include "core/pixel_buffer.h"
#include "doc/settings.h"
#include "doc/ui.h"
#include "engine/color_reducer.h"
#include "filters/anti_alias.h"
#include "formats/decoded_picture.h"

namespace pava {

// Tools, identified by their command ids.
constexpr int ID_TOOL_PICK = 32784;
constexpr int ID_TOOL_POINT = 32785;
constexpr int ID_TOOL_CHANGE = 32788;
constexpr int ID_TOOL_ADD = 32792;
constexpr int ID_TOOL_ADJUST = 32794;
constexpr int ID_TOOL_PEN = 32795;
constexpr int ID_TOOL_LOCK = 32851;
constexpr int ID_TOOL_HIFI = 32855;

// The save-confirmation switches of section "Alert".
enum class AlertSwitch { Exit, Open, Reload, Paste };

// The values saved beside the undo block.
struct UndoValues {
  int colnum = 0;
  int erasedTotal = 0;
  int curColor = NO_COLOR;
  int transIndex = -1;
  int fixedPalMode = 0;
  int usedColnum = 0;
  // What loading a palette file replaces besides the pixels and the working
  // palette: the fixed palette with its ranks and the generated colours the
  // ranks were made from. Kept only by the snapshot a palette file takes, so
  // that its undo gives back a fixed palette that matches the restored
  // working palette (saved files and later mappings use the fixed palette).
  struct FixedState {
    int saved = 0;
    Palette256 fixPalette{};
    Palette256 genPalette{};
    std::array<int16_t, 256> fixRank{};
    std::array<int16_t, 256> fixOrder{};
    int fixColnum = 0;
    int genColnum = 0;
    int maxColnum = 0;
    int searchCount = 0;
    int corrMargin = 0;
    int palRebuild = 0;
  } fixed;
};

class CPavaDoc {
 public:
  // `shared`: the application's settings, read and changed by the document;
  // without it the document keeps a set of its own with the defaults.
  explicit CPavaDoc(DocUi& ui, PavaSettings* shared = nullptr);
  ~CPavaDoc();
  CPavaDoc(const CPavaDoc&) = delete;
  CPavaDoc& operator=(const CPavaDoc&) = delete;

  // ---- Members, in the order of the image model ----
  // The colour engine. Its palette, flags and counts (palette, genPalette,
  // fixPalette, useCount, colnum...) are reducer.state(); the document's
  // edits of them go through reducer.editState().
  CColorReducer reducer;
  std::string baseName, extName, pathName;  // file name w/o folder and extension; ext; full path
  std::string savePath, saveExt;            // last successful save; savePath empty = not saved
  PixelBuffer orgImage;                     // original, 24 bits (empty = no picture)
  PixelBuffer previewImage;                 // modified original or anti-alias preview copy
  std::vector<uint8_t> idxImage;            // reduced picture, 8-bit indices (empty = no picture)
  int curColor = NO_COLOR;
  int transIndex = -1;
  std::array<int, 3> palSel{-1, -1, -1};  // palette view: hover, drop target, pick target
  int palEdited = 0;
  int toolId = ID_TOOL_POINT;
  int prevToolId = ID_TOOL_POINT;
  int sliderLock = 0;
  int imgWidth = 0, imgHeight = 0;
  int previewWidth = 0, previewHeight = 0;
  int orgBitCount = 0;
  int xPelsPerMeter = 0, yPelsPerMeter = 0;
  std::vector<int32_t> fillWork;  // flood-fill work area (capacity = size())
  int fillCount = 0;
  int fillOverflow = 0;
  int penMode = 1;
  std::vector<uint8_t> undoBlock;  // idxImage copy, 256 PalEntry, 256 ints
  UndoValues undoSaved;
  int undoValid = 0;
  Palette256 highlightBackup{};
  int highlightOn = 0;
  int busyMode = 0;    // 0 normal, 1 modify-original sheet open, 2 anti-alias preview open
  int aaLevel = -1;    // anti-alias dialog: the strength chosen, -1 none yet
  int aaFlatOnly = 1;  // anti-alias option "ベタ塗りのみ処理"
  // Modification state of the modify-original sheet: the rotation angle
  // (-180 .. 180, clockwise), whether the crop rectangle is shown, and the
  // rotate page's background colour (taken from and given back to "RotBGcol").
  int rotAngle = 0;
  int cropActive = 0;
  RotBgColour rotBackground;
  int pickPending = 0;
  uint32_t pickedColor = 0;  // 0x00RRGGBB
  int fromClipboard = 0;
  int fixedPalMode = 0;
  int palRebuild = 1;
  int reconvFlag = 0;  // the caller of Reconvert already took the undo snapshot
  FilePalette filePalette{};
  std::array<uint8_t, 256> filePalUsed{};
  int keepIndexed = 0;
  int pixelLimitRefused = 0;  // the last open refused the picture for "MaxPixels"
  int saveCancelled = 0;
  // Anti-alias backup: palette, colnum and useCount as they were when the
  // preview opened, restored exactly by Cancel.
  AntiAliasSession aaBackup;

  // The user settings: "InitColnum", "LoadOnly", "AutoLock", ..., the
  // "Alert" switches and the recent-file list (settings.recentFiles).
  PavaSettings& settings;

  // ---- Framework-like state ----
  int IsModified() const { return modified_; }
  void SetModifiedFlag(int modified = 1) { modified_ = modified ? 1 : 0; }
  DocUi& Ui() { return ui_; }
  bool HasPicture() const { return !idxImage.empty(); }
  // The right view's selection (empty = none).
  SelRect Selection() const { return ui_.Selection(); }

  // ---- Image model ----
  void RealizeGdiPalette();
  // Original colour at a picture point as 0x00RRGGBB.
  uint32_t ColorAt(int x, int y) const;
  // ハイファイ指定: the original colour at the point becomes a palette colour.
  void HiFiAt(int x, int y);
  void LockAdded(int index);
  void Lock2Filled(int index);
  int HasColor(uint32_t rgb) const;
  // Lock operations on entries (PAL_OFF entries are never changed).
  void ToggleLock(int index);
  void ToggleLock2(int index);
  void UnlockAll();    // ID_UNLOCK_ALL without its question
  void InvertLock2();  // ID_INVERT_LOCK2

  // ---- Pipeline ----
  void OpenPicture(const std::string& path);
  void ResetForPicture(const std::string& path);
  int ConvertPicture(int indexedSource);
  void changeColnum(int n);
  void Reconvert();
  void Reconvert(int snapshotTaken);
  // Returns true when a file was written.
  bool SavePicture(const std::string& path, const std::string& ext);
  int ConfirmSave(AlertSwitch which);
  int SaveModified();
  void Reload();  // ID_FILE_RELOAD
  void RefreshAfterEdit(int invalidate);
  void SetStatusText(std::string_view text);
  void ShowStatus(int id);
  void ClearStatus();
  // Save (ID_FILE_SAVE) and Save As (ID_FILE_SAVE_AS); true when a file was written.
  bool FileSave();
  bool FileSaveAs();
  // Window titles IDS_TITLE_OPENED and IDS_TITLE_SAVED.
  std::string OpenedTitle() const;
  std::string SavedTitle(const std::string& savedPath, const std::string& savedExt) const;

  // ---- Editing commands ----
  // Open (ID_FILE_OPEN): the open dialog, the save question "Open", OpenPicture.
  void FileOpen();
  // ごみ取り (ID_NOISE_REMOVAL); pattern: the variant chosen with Shift.
  void RemoveNoise(bool pattern);
  // でこぼこ補正 (ID_BUMP_CORRECTION).
  void CorrectBumps();
  // 選択範囲の塗りつぶし (ID_SELECT_FILL): the selection (outside it with Alt) becomes curColor.
  void FillSelection(bool outside);
  // パレットつめあわせ (ID_PALETTE_PACK): removes unused entries whatever "AutoPalpack" says.
  void PackPalette();
  // ギザギザ補正 (ID_ANTIALIAS), the document's part: the preview copy, the snapshot,
  // busyMode 2 and the anti-alias backup. False after "メモリが足りません".
  bool BeginAntiAliasPreview();
  // A level button of the anti-alias dialog (level 0..3): the preview is
  // made again from the unchanged idxImage over the right view's selection;
  // colours of earlier previews that it no longer uses are dropped.
  AntiAliasResult AntiAliasPreview(int level, int flatOnly);
  // OK: the preview becomes the reduced picture (its palette, colour count
  // and usage are already in place); busyMode 0. Undo goes back to the
  // picture before the preview.
  void AntiAliasOk();
  // Cancel: palette, colnum and useCount exactly as at the start; busyMode 0;
  // undo is no longer offered.
  void AntiAliasCancel();

  // ---- Modify the original (crop, rotate, resize) ----
  // 原画加工 (ID_FILE_MODIFY_ORG), the document's part of opening the sheet: busyMode 1,
  // linked scrolling off, the right view's selection emptied, the rotate
  // page's background from "RotBGcol". Returns the "Scroll" value to restore.
  int BeginModifyOriginal();
  // The sheet destroyed: the preview dropped, busyMode 0, "Scroll" back,
  // "RotBGcol" from the rotate page, the crop rectangle hidden.
  void EndModifyOriginal(int savedScroll);
  // previewImage from orgImage for previewWidth x previewHeight and kind
  // (kModifyCrop with the left view's selection, kModifyRotate with rotAngle
  // and rotBackground, kModifyResize); the left view shows it. No preview
  // after "メモリが足りません" (or a crop rectangle outside the picture).
  void MakePreview(int kind);
  // Drops the modify-original preview; the left view shows the original.
  void CancelPreview();
  // The preview becomes the original, which is converted again as a new
  // picture (undo, locks and the current colour are gone); title IDS_TITLE_OPENED with
  // the new size. Closes the sheet in every case.
  void ApplyPreview(int kind);

  // ---- Undo and clipboard ----
  void TakeUndoSnapshot();
  // Keeps the colour range and the generated and fixed colours beside the
  // undo snapshot, for an operation that replaces them as well.
  void KeepFixedStateForUndo();
  void Undo();
  void CopyToClipboard();
  void PasteFromClipboard();
  // Reads a packed DIB into a new orgImage-layout buffer (empty on failure,
  // after its message); fills palOut for depths up to 8 and sets imgWidth,
  // imgHeight, the resolutions, orgBitCount, filePalUsed and keepIndexed.
  PixelBuffer ReadClipboardDib(std::span<const uint8_t> dib, FilePalette& palOut);
  // The 8-bit packed DIB that Copy hands to the clipboard: the whole reduced
  // picture, or the part inside sel when it is not empty.
  std::vector<uint8_t> BuildClipboardDib(const SelRect& sel) const;

  // ---- Fixed-palette mode and palette files ----
  void ToggleFixedPalette();  // ID_FIXED_PALETTE
  void EnterFixedPalette();
  void LeaveFixedPalette();
  // Loads a .act file as the fixed palette; with no picture only the palette changes.
  void LoadPaletteFile(const std::string& path);
  // Writes the working palette as a .act file; false after "ファイルが作れません".
  bool WritePaletteFile(const std::string& path);

  // The correction slider released at `margin` (0..127): in fixed-palette
  // mode the picture is re-mapped through the re-convert path.
  void ApplyCorrection(int margin);
  // The dithering dialog's "変換": re-dithers the chosen area at once.
  void DitherNow();

  // ---- Dithering ----
  // Hands the dithering dialog's values (and the "RefinePalette" setting) to
  // the engine's mapping options before a mapping, and the clamped values back
  // after it. The options' worker threads stay as they are.
  void HandDitherToEngine();
  void TakeDitherFromEngine();

 private:
  // Gives the engine a view of the document's buffers: after every change of
  // orgImage, idxImage or the picture's size.
  void GiveEngineImages();
  void SetupSliders();
  // The fixed-palette pane: "固定パレット　used / colnum / fixColnum" in fixed-palette mode, else
  // empty.
  void UpdateFixedPane();
  // packPalette after an edit, as "AutoPalpack" allows (or always), not in
  // fixed-palette mode nor for a kept indexed picture.
  void PackAfterEdit(bool always);
  // The end of noise removal and bump correction: modified, refresh, and the
  // status text with the pixels since erasedBefore and erasedTotal.
  void FinishCleanUp(int erasedBefore);

  PavaSettings ownSettings_;
  DocUi& ui_;
  int modified_ = 0;
  std::atomic<int> reconvFinished_{0};
};

}  // namespace pava
