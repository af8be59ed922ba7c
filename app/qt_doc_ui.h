// QtDocUi: the document's user interface in the desktop program. Message
// boxes, status panes, the wait cursor, the window title, the clipboard
// (image/png and image/bmp out; image/bmp, image/x-bmp, image/png and any
// picture Qt can read in) and the file dialogs; the view calls go to the
// frame's views.
//
// Long work (RunLongWork) runs on a worker thread while a local event loop
// keeps the window painted; the views are frozen, the wait cursor shows and
// all user input is ignored except Esc, which cancels a re-conversion. Every
// DocUi call the worker makes is carried out on the user-interface thread
// while the worker waits, so no widget is touched from the worker.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <utility>
#include <vector>

#include "doc/ui.h"

class QMimeData;

namespace pava {

class CMainFrame;

class QtDocUi : public QObject, public DocUi {
  Q_OBJECT
 public:
  explicit QtDocUi(CMainFrame& frame);
  ~QtDocUi() override;

  // The flag Esc sets during long work (the engine's abortFlag).
  void SetAbortFlag(std::atomic<int>* flag) { abortFlag_ = flag; }
  bool Working() const { return working_.load(); }

  // What the clipboard offers as pictures: the bytes of its image/* formats
  // and the picture Qt holds for it, copied so that they can be read on
  // another thread.
  struct ClipboardOffer {
    std::vector<std::pair<QString, QByteArray>> formats;
    QImage image;
  };
  static ClipboardOffer TakeOffer(const QMimeData* mime);
  // The packed DIB of an offer: image/bmp (or image/x-bmp) as it is with its
  // file header removed, or any other picture converted to 24 bits; false
  // when it holds no picture.
  static bool DibFromOffer(const ClipboardOffer& offer, std::vector<uint8_t>& dib);
  static bool MimeHasPicture(const QMimeData* mime);

  // ---- DocUi ----
  MsgAnswer Ask(std::string_view text, MsgButtons buttons) override;
  void SetStatusPane(int pane, std::string_view text) override;
  void BeginWaitCursor() override;
  void EndWaitCursor() override;
  void SetWindowTitle(std::string_view title) override;
  bool RunLongWork(const std::function<void()>& work) override;
  bool EscPressed() override;
  void PictureChanged() override;
  void StopLeftShowingReduced() override;
  void PaletteChanged() override;
  void InvalidateViews() override;
  void UpdateAllViews() override;
  void ForgetPenPoint() override;
  void RedrawPaletteCell(int index) override;
  SelRect Selection() const override;
  void ClearSelection() override;
  int LeftViewZoom() const override;
  void ArrangePanes(int width, int height) override;
  SelRect LeftSelection() const override;
  void ClearLeftSelection() override;
  void SetLeftPictureSize(int width, int height) override;
  void DestroyModifySheet() override;
  void SetColnumRange(int minimum, int maximum) override;
  void ShowColnum(int colnum) override;
  void SetCorrection(int position) override;
  DitherValues ReadDither() override;
  void StoreDitherSpread(int spread) override;
  bool OpenClipboard() override { return true; }
  bool EmptyClipboard() override;
  bool PutClipboardDib(std::span<const uint8_t> dib) override;
  bool GetClipboardDib(std::vector<uint8_t>& dib) override;
  void CloseClipboard() override {}
  bool ClipboardHasDib() override;
  OpenChoice ChooseOpenFile(std::string_view folder, bool loadOnly, int filterIndex) override;
  SaveChoice ChooseSaveFile(std::string_view folder, std::string_view initialName, int filterIndex,
                            bool output8bit, bool interlace) override;
  FileChoice ChoosePaletteFile(std::string_view folder, bool forSaving,
                               std::string_view initialName) override;

 signals:
  // A status pane changed (pane 0 or 101).
  void statusChanged(int pane, const QString& text);
  void longWorkStarted();
  void longWorkFinished();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Runs f on the user-interface thread (at once when called there; from the
  // worker, queued to it while the worker waits).
  template <class F>
  auto OnUi(F&& f) const -> decltype(f());

  CMainFrame& frame_;
  std::atomic<int>* abortFlag_ = nullptr;
  std::atomic<bool> escPressed_{false};
  std::atomic<bool> working_{false};  // a worker runs the document's long work
  int uiCallDepth_ = 0;               // calls of the worker being carried out here
  int waitDepth_ = 0;
};

}  // namespace pava
