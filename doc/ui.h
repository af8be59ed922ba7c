// DocUi: everything the document needs from the user interface, and nothing
// more. The Qt GUI implements it with real windows; HeadlessUi (headless_ui.h)
// implements it with scripted answers for pavacli and the tests.
//
// DocUi is also the Reporter the readers, writers and the engine are given:
// Message() is a modal message box with an OK button.
//
// The document's long operations (conversion, colour-count change,
// re-conversion, filters, paste) hand themselves to RunLongWork(). The Qt GUI
// runs them on a worker thread while its window stays responsive and carries
// every DocUi call the worker makes over to the user-interface thread, so the
// document always meets one caller at a time. EscPressed() may be polled from
// any thread (the Esc watcher of a cancellable re-conversion).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/color_reducer.h"
#include "res/reporter.h"

namespace pava {

enum class MsgButtons { Ok, YesNoCancel, OkCancel };
enum class MsgAnswer { Ok, Yes, No, Cancel };

// Status-bar panes: the progress pane and the fixed-palette pane.
constexpr int kStatusPaneMain = 0;
constexpr int kStatusPaneFixed = 101;

// What the open dialog returned. `loadOnly` is its "LoadOnly" check box.
struct OpenChoice {
  bool ok = false;
  std::string path;
  bool loadOnly = false;
  int filterIndex = 5;
};

// What the save dialog returned, with its two check boxes.
struct SaveChoice {
  bool ok = false;
  std::string path;
  bool output8bit = false;
  bool interlace = false;
};

// A file chosen in a plain open or save dialog (palette files).
struct FileChoice {
  bool ok = false;
  std::string path;
};

// The values of the dithering dialog "擬似階調" as its controls hold them:
// area 0 whole picture, 1 inside the selection, 2 outside, 3 not used (the
// choice of a DitherArea: DitherChoice, DitherAreaOfChoice).
struct DitherValues {
  int area = 3;
  int spread = 75;
};

class DocUi : public Reporter {
 public:
  ~DocUi() override = default;

  // ---- Message boxes ----
  // A modal message box with the given buttons; returns the button pressed.
  virtual MsgAnswer Ask(std::string_view text, MsgButtons buttons) = 0;
  // Reporter: a message box with an OK button.
  void Message(std::string_view text) override { Ask(text, MsgButtons::Ok); }

  // ---- Status bar, cursor, title ----
  virtual void SetStatusPane(int pane, std::string_view text) = 0;
  virtual void BeginWaitCursor() = 0;
  virtual void EndWaitCursor() = 0;
  virtual void SetWindowTitle(std::string_view title) = 0;

  // ---- Long work ----
  // Called first thing by a long document operation, with `work` running
  // that same operation again. When the caller is not yet inside long work,
  // an implementation may run `work` as long work (off the user-interface
  // thread, input other than Esc ignored) and return true: the caller then
  // returns at once, since `work` did the job. Inside long work, or for a
  // user interface that runs everything in place, it returns false and the
  // caller goes on doing the job itself.
  virtual bool RunLongWork(const std::function<void()>& work) {
    (void)work;
    return false;
  }

  // ---- Keyboard (watcher thread) ----
  // True when Esc is down now or was pressed since the previous call.
  virtual bool EscPressed() = 0;

  // ---- Views ----
  // A new picture (size) is in the document: the image views take its size,
  // the start zoom and position, and forget the last pen point.
  virtual void PictureChanged() = 0;
  // The left view stops showing the reduced picture at 1:1 and shows the
  // original again (every conversion of a new original ends that display).
  virtual void StopLeftShowingReduced() = 0;
  // The palette changed: rebuild the display palette.
  virtual void PaletteChanged() = 0;
  // Repaint the views showing the reduced picture and the palette.
  virtual void InvalidateViews() = 0;
  // Every view updates from the document.
  virtual void UpdateAllViews() = 0;
  // The right view forgets the last point of a pen stroke.
  virtual void ForgetPenPoint() = 0;
  // The palette view: repaint the hover cell without highlight.
  virtual void RedrawPaletteCell(int index) = 0;
  // The right view's selection in picture coordinates (empty = none).
  virtual SelRect Selection() const = 0;
  // Empty the right view's selection and stop its marching-ants timer.
  virtual void ClearSelection() = 0;
  // The left view's zoom (8 = eight times; ColorAt then reads single pixels).
  virtual int LeftViewZoom() const = 0;
  // Arrange the panes for the picture shape (setting "AutoLayout").
  virtual void ArrangePanes(int width, int height) = 0;
  // The left view's selection, the crop rectangle of the modify-original
  // sheet, in picture coordinates (empty = none).
  virtual SelRect LeftSelection() const = 0;
  // Empty the left view's selection and stop its animation timer.
  virtual void ClearLeftSelection() = 0;
  // The left view takes a picture size (the preview's while the
  // modify-original sheet shows one), updates its scroll bars and is
  // repainted with erase.
  virtual void SetLeftPictureSize(int width, int height) = 0;
  // Destroy the modify-original sheet; its destruction ends with
  // CPavaDoc::EndModifyOriginal.
  virtual void DestroyModifySheet() = 0;

  // ---- Colour-count and correction controls ----
  // Slider range 2..maxColnum, tick and page size maxColnum / 16.
  virtual void SetColnumRange(int minimum, int maximum) = 0;
  // Show the count in the colour-count box and move the slider to it.
  virtual void ShowColnum(int colnum) = 0;
  // Correction slider: range 0..127, position.
  virtual void SetCorrection(int position) = 0;

  // ---- Dithering dialog ----
  virtual DitherValues ReadDither() = 0;
  // The spread after clamping, written back into the dialog.
  virtual void StoreDitherSpread(int spread) = 0;

  // ---- Clipboard (device-independent bitmaps as bytes) ----
  virtual bool OpenClipboard() = 0;
  virtual bool EmptyClipboard() = 0;
  // Hands a packed DIB to the clipboard; false when it was refused.
  virtual bool PutClipboardDib(std::span<const uint8_t> dib) = 0;
  // The packed DIB on the clipboard; false when it offers none.
  virtual bool GetClipboardDib(std::vector<uint8_t>& dib) = 0;
  virtual void CloseClipboard() = 0;
  virtual bool ClipboardHasDib() = 0;

  // ---- File dialogs ----
  // Each dialog starts in `folder`: the remembered "SrcDir", "DstDir" or "PalDir".
  virtual OpenChoice ChooseOpenFile(std::string_view folder, bool loadOnly, int filterIndex) = 0;
  // initialName: the proposed file name; filterIndex 1 png, 2 bmp, 3 gif.
  virtual SaveChoice ChooseSaveFile(std::string_view folder, std::string_view initialName,
                                    int filterIndex, bool output8bit, bool interlace) = 0;
  // Palette files (*.act).
  virtual FileChoice ChoosePaletteFile(std::string_view folder, bool forSaving,
                                       std::string_view initialName) = 0;
};

}  // namespace pava
