// HeadlessUi: the document's user interface without windows. Message boxes
// take their answers from a script (default: OK, and Yes for questions),
// every call is recorded, the clipboard is a byte vector. pavacli prints the
// messages on standard error; the tests inspect the records.
#pragma once

#include <atomic>
#include <cstdio>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "doc/ui.h"

namespace pava {

class HeadlessUi : public DocUi {
 public:
  struct AskRecord {
    std::string text;
    MsgButtons buttons;
    MsgAnswer answer;
  };

  // ---- Script ----
  std::deque<MsgAnswer> answers;  // next answers to questions; empty: Yes / OK
  std::deque<OpenChoice> openChoices;
  std::deque<SaveChoice> saveChoices;  // empty: the dialog is cancelled
  std::deque<FileChoice> fileChoices;
  std::atomic<int> escDown{0};  // Esc held down while set
  SelRect selection;
  SelRect leftSelection;  // the left view's (crop) rectangle
  // Run when the modify-original sheet is destroyed (pavacli and the tests
  // end the sheet there with CPavaDoc::EndModifyOriginal).
  std::function<void()> onModifySheetDestroyed;
  int leftZoom = 1;
  DitherValues dither;
  std::optional<std::vector<uint8_t>> clipboard;  // nullopt: no DIB offered
  bool clipboardOpenFails = false;
  bool clipboardEmptyFails = false;
  bool clipboardPutFails = false;
  // Called after every status-pane change (pane, text), on the caller's thread.
  std::function<void(int, const std::string&)> onStatus;
  // When set, every message is also printed to this stream (pavacli: stderr).
  std::FILE* echo = nullptr;
  // Long work runs in place. With handOffLongWork set, the outermost long
  // operation is handed off as the Qt GUI hands it to its worker thread: it
  // is run again from RunLongWork (here on the caller's thread), where the
  // operation finds itself inside and does the job.
  bool handOffLongWork = false;

  // ---- Records ----
  std::vector<AskRecord> asked;
  std::vector<std::string> statusLog;  // pane 0 texts in order (empty = cleared)
  std::string status[2];  // current text of the progress pane and the fixed-palette pane
  std::string title;
  std::vector<std::string> titles;
  int waitDepth = 0;
  int waitCount = 0;
  std::atomic<int> escPolls{0};
  int pictureChanged = 0;
  int leftReducedStopped = 0;  // StopLeftShowingReduced calls
  int paletteChanged = 0;
  int invalidated = 0;
  int updates = 0;
  int colnumShown = -1;
  int colnumMin = 0, colnumMax = 0;
  int correction = -1;
  int selectionCleared = 0;
  int leftSelectionCleared = 0;
  int leftWidth = 0, leftHeight = 0;  // the left view's picture size
  int modifySheetDestroyed = 0;
  int storedSpread = -1;
  int longWorks = 0;            // operations handed off (the outermost ones only)
  int waitDepthAtLongWork = 0;  // waitDepth after the last handed-off operation

  // Texts of the message boxes shown so far.
  std::vector<std::string> Messages() const;

  // ---- DocUi ----
  MsgAnswer Ask(std::string_view text, MsgButtons buttons) override;
  void SetStatusPane(int pane, std::string_view text) override;
  void BeginWaitCursor() override;
  void EndWaitCursor() override;
  void SetWindowTitle(std::string_view text) override;
  bool EscPressed() override;
  bool RunLongWork(const std::function<void()>& work) override;
  void PictureChanged() override { ++pictureChanged; }
  void StopLeftShowingReduced() override { ++leftReducedStopped; }
  void PaletteChanged() override { ++paletteChanged; }
  void InvalidateViews() override { ++invalidated; }
  void UpdateAllViews() override { ++updates; }
  void ForgetPenPoint() override {}
  void RedrawPaletteCell(int) override {}
  SelRect Selection() const override { return selection; }
  void ClearSelection() override;
  int LeftViewZoom() const override { return leftZoom; }
  void ArrangePanes(int, int) override {}
  SelRect LeftSelection() const override { return leftSelection; }
  void ClearLeftSelection() override;
  void SetLeftPictureSize(int width, int height) override;
  void DestroyModifySheet() override;
  void SetColnumRange(int minimum, int maximum) override;
  void ShowColnum(int colnum) override { colnumShown = colnum; }
  void SetCorrection(int position) override { correction = position; }
  DitherValues ReadDither() override { return dither; }
  void StoreDitherSpread(int spread) override;
  bool OpenClipboard() override { return !clipboardOpenFails; }
  bool EmptyClipboard() override;
  bool PutClipboardDib(std::span<const uint8_t> dib) override;
  bool GetClipboardDib(std::vector<uint8_t>& dib) override;
  void CloseClipboard() override {}
  bool ClipboardHasDib() override { return clipboard.has_value(); }
  OpenChoice ChooseOpenFile(std::string_view folder, bool loadOnly, int filterIndex) override;
  SaveChoice ChooseSaveFile(std::string_view folder, std::string_view initialName, int filterIndex,
                            bool output8bit, bool interlace) override;
  FileChoice ChoosePaletteFile(std::string_view folder, bool forSaving,
                               std::string_view initialName) override;
  // The folder each file dialog was started in, in order.
  std::vector<std::string> dialogFolders;

 private:
  bool insideLongWork_ = false;
};

}  // namespace pava
