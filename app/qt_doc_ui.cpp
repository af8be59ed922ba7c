/*
 * Turns the document's requests into Qt calls that run on the user-interface thread, whichever
 * thread made them. RunLongWork moves an operation to a worker and keeps an event loop turning
 * here; requests from that worker pass through OnUi, which queues them to this thread and blocks
 * until they are done. While working_ is set, eventFilter swallows input meant for widgets and
 * records Esc for EscPressed and the abort flag. Clipboard pictures cross between threads as
 * copied data, so decoding stays on the calling thread.
 */
#include "app/qt_doc_ui.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCursor>
#include <QEventLoop>
#include <QImage>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QThread>
#include <QWidget>
#include <thread>
#include <type_traits>

#include "app/colnum_bar.h"
#include "app/main_frame.h"
#include "app/shell_parts.h"

namespace pava {
namespace {

// Set on the worker thread while it runs long work.
thread_local bool tInsideLongWork = false;

QString Q(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Lowest byte first: 1078 (0x436) in 4 bytes becomes 36 04 00 00.
void PutLe(QByteArray& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// There is no range check, so the caller must know that at + bytes lies within the array. The
// inner cast to uint8_t matters where char is signed: a byte 0x80 would otherwise widen to
// 0xFFFFFF80 and spoil the higher bytes.
uint32_t GetLe(const QByteArray& b, int at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i)
    v |= static_cast<uint32_t>(static_cast<uint8_t>(b[at + i])) << (8 * i);
  return v;
}

// A BMP file for a packed DIB: the 14-byte file header in front.
QByteArray BmpFileFromDib(std::span<const uint8_t> dib) {
  QByteArray out;
  // The fields read below reach up to byte 36, so anything shorter than a 40-byte header gives an
  // empty result, which PutClipboardDib reports as failure.
  if (dib.size() < 40) return out;
  const QByteArray d(reinterpret_cast<const char*>(dib.data()), static_cast<qsizetype>(dib.size()));
  const uint32_t headerSize = GetLe(d, 0, 4);
  const int bits = static_cast<int>(GetLe(d, 14, 2));
  const uint32_t compression = GetLe(d, 16, 4);
  uint32_t colours = GetLe(d, 32, 4);
  // A zero count means a full palette at 8 bits or less; above that it means no palette at all.
  if (colours == 0 && bits <= 8) colours = 1u << bits;
  // Only a 40-byte header keeps its three bit-field masks outside itself, between header and
  // palette; larger headers already contain them.
  const uint32_t masks = (compression == 3 && headerSize == 40) ? 12 : 0;
  out.append("BM");
  PutLe(out, static_cast<uint32_t>(14 + dib.size()), 4);
  PutLe(out, 0, 4);
  // Offset of the pixels from the start of the file. An 8-bit picture with a full palette gives 14
  // + 40 + 0 + 4 * 256 = 1078; a 24-bit one without a palette gives 54.
  PutLe(out, 14 + headerSize + masks + 4 * colours, 4);
  out.append(d);
  return out;
}

// A 24-bit packed DIB of a picture (bottom-up rows padded to 4 bytes).
std::vector<uint8_t> Dib24FromImage(const QImage& image) {
  const QImage img = image.convertToFormat(QImage::Format_BGR888);
  const int w = img.width(), h = img.height();
  // Rounds the row up to whole 32-bit units: a width of 5 needs 15 bytes, and (120 + 31) / 32 * 4
  // gives 16.
  const size_t pitch = (static_cast<size_t>(w) * 24 + 31) / 32 * 4;
  // The zero fill is relied on: row padding and the header fields not set below, compression among
  // them, stay 0.
  std::vector<uint8_t> dib(40 + pitch * static_cast<size_t>(h), 0);
  auto le = [&](size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
      dib[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  le(0, 40, 4);
  le(4, static_cast<uint32_t>(w), 4);
  le(8, static_cast<uint32_t>(h), 4);
  le(12, 1, 2);
  le(14, 24, 2);
  le(20, static_cast<uint32_t>(pitch * static_cast<size_t>(h)), 4);
  le(24, static_cast<uint32_t>(img.dotsPerMeterX()), 4);
  le(28, static_cast<uint32_t>(img.dotsPerMeterY()), 4);
  // The top row of the picture goes to the end of the buffer, because a positive height means
  // bottom-up rows. Only w * 3 bytes are copied per row, as QImage may pad its own rows
  // differently.
  for (int y = 0; y < h; ++y) {
    const uchar* src = img.constScanLine(y);
    std::copy(
        src, src + static_cast<size_t>(w) * 3,
        dib.begin() + 40 + static_cast<std::ptrdiff_t>(pitch * static_cast<size_t>(h - 1 - y)));
  }
  return dib;
}

// A DIB the document reads as it is: a 40-byte header, no compression or
// bit fields.
bool IsPlainDib(const QByteArray& d) {
  // The size is tested first because GetLe reads without checking.
  if (d.size() < 40 || GetLe(d, 0, 4) != 40) return false;
  const uint32_t compression = GetLe(d, 16, 4);
  return compression == 0 || compression == 3;
}

}  // namespace

QtDocUi::QtDocUi(CMainFrame& frame) : frame_(frame) {
  // Filtering on the application object shows this class the events of all windows, which lets
  // eventFilter block input everywhere during long work. The application must therefore exist
  // before this object does.
  qApp->installEventFilter(this);
}

QtDocUi::~QtDocUi() {
  // qApp is null once the application object is gone; there is then no filter left to remove.
  if (qApp) qApp->removeEventFilter(this);
}

// The lambdas passed here may capture the caller's locals by reference, since the caller does not
// go on until f has returned. A result type must be default-constructible and assignable, because
// it is filled in from the other thread.
template <class F>
auto QtDocUi::OnUi(F&& f) const -> decltype(f()) {
  using R = decltype(f());
  // This test is also what prevents a deadlock: a blocking queued call to the thread it is made on
  // would wait for itself.
  if (QThread::currentThread() == thread()) return f();
  if constexpr (std::is_void_v<R>) {
    QMetaObject::invokeMethod(
        const_cast<QtDocUi*>(this), [&] { f(); }, Qt::BlockingQueuedConnection);
  } else {
    R result{};
    QMetaObject::invokeMethod(
        const_cast<QtDocUi*>(this), [&] { result = f(); }, Qt::BlockingQueuedConnection);
    return result;
  }
}

// ---- Long work ----

bool QtDocUi::RunLongWork(const std::function<void()>& work) {
  // False means that the work was not run. Work already on the worker cannot start another worker,
  // and other threads cannot start one either, because the event loop and the widgets belong to
  // this object's thread.
  if (tInsideLongWork || QThread::currentThread() != thread()) return false;
  if (working_) {
    // Another operation asked for long work on this thread while the worker
    // runs (a timer fired, or a window the work opened asked for it). When
    // the worker is parked in one of our calls it cannot touch the document:
    // the operation runs here and now. Otherwise it waits until the worker
    // has finished and then runs as long work of its own.
    if (uiCallDepth_ > 0) return false;
    while (working_.load()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  // Set before the worker starts, so that no input slips through in between. Clearing escPressed_
  // keeps an earlier Esc from counting against this work.
  working_.store(true);
  escPressed_.store(false);
  BeginWaitCursor();
  frame_.BeginLongWork();
  emit longWorkStarted();
  QEventLoop loop;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    tInsideLongWork = true;
    work();
    tInsideLongWork = false;
    // The order matters: working_ falls first so that an operation waiting above can go on, done
    // is set before the quit is posted so that the loop test sees it, and the quit is queued
    // because the loop lives on the other thread.
    working_.store(false);
    done.store(true);
    QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
  });
  while (!done.load()) loop.exec();
  // The worker may still be posting its quit when done is seen. Joining here keeps loop and the
  // captured locals alive until it has finished with them.
  worker.join();
  EndWaitCursor();
  frame_.EndLongWork();
  emit longWorkFinished();
  return true;
}

bool QtDocUi::EscPressed() {
  // Reading also clears the flag, so one press is reported once.
  return escPressed_.exchange(false);
}

// Returning true swallows the event and false lets it through. When idle, nothing is swallowed;
// during long work only the listed input events for widgets are, so painting, timers and the
// worker's queued calls keep running.
bool QtDocUi::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type t = event->type();
  if (!working_.load()) {
    // Input can change what the command rules see: update them when idle.
    if (t == QEvent::MouseButtonRelease || t == QEvent::KeyRelease || t == QEvent::FocusIn ||
        t == QEvent::Drop)
      frame_.ScheduleCommandUpdate();
    return false;
  }
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget) return false;
  // A message box or dialog opened by the work itself takes its input.
  if (QWidget* modal = QApplication::activeModalWidget()) {
    // Esc pressed in such a window closes or answers it as usual and is not recorded as a wish to
    // stop the work.
    if (modal == widget || modal->isAncestorOf(widget)) return false;
  }
  switch (t) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride: {
      auto* key = static_cast<QKeyEvent*>(event);
      // One press of a key can arrive both as a shortcut override and as a key press; only the
      // latter counts, so the flags are set once.
      if (key->key() == Qt::Key_Escape && t == QEvent::KeyPress) {
        escPressed_.store(true);
        if (abortFlag_) abortFlag_->store(1);
      }
      event->accept();  // an accepted override keeps shortcuts from firing
      return true;
    }
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TabletPress:
    case QEvent::TouchBegin:
    case QEvent::Shortcut:
      return true;
    case QEvent::Close:
      // Swallowing alone is not enough: a close event starts out accepted, and the window would
      // still close.
      event->ignore();
      return true;
    default:
      return false;
  }
}

// ---- Message boxes, status, cursor, title ----

MsgAnswer QtDocUi::Ask(std::string_view text, MsgButtons buttons) {
  const QString message = Q(text);
  return OnUi([&] {
    QMessageBox box(buttons == MsgButtons::Ok ? QMessageBox::Warning : QMessageBox::Question,
                    QStringLiteral("Pavatinto"), message, QMessageBox::NoButton, &frame_);
    QPushButton* ok = nullptr;
    QPushButton* yes = nullptr;
    QPushButton* no = nullptr;
    QPushButton* cancel = nullptr;
    if (buttons == MsgButtons::YesNoCancel) {
      yes = box.addButton(QStringLiteral("はい(&Y)"), QMessageBox::YesRole);
      no = box.addButton(QStringLiteral("いいえ(&N)"), QMessageBox::NoRole);
      cancel = box.addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole);
      box.setDefaultButton(yes);
    } else {
      ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
      if (buttons == MsgButtons::OkCancel)
        cancel = box.addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole);
      box.setDefaultButton(ok);
    }
    // Decides what Esc or the window's close button means: Cancel where there is one, otherwise
    // OK.
    if (cancel)
      box.setEscapeButton(cancel);
    else
      box.setEscapeButton(ok);
    // Override cursors form a stack, so the arrow covers a wait cursor while the box is open and
    // the restore brings the wait cursor back.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    box.exec();
    QApplication::restoreOverrideCursor();
    QAbstractButton* pressed = box.clickedButton();
    // The null test is needed because buttons that were not created are null too, and would equal
    // a missing clicked button. An OK-only box answers Ok whatever happened; in the others,
    // whatever matches no button counts as Cancel.
    if (pressed && pressed == yes) return MsgAnswer::Yes;
    if (pressed && pressed == no) return MsgAnswer::No;
    if (buttons == MsgButtons::Ok) return MsgAnswer::Ok;
    if (pressed && pressed == ok) return MsgAnswer::Ok;
    return MsgAnswer::Cancel;
  });
}

void QtDocUi::SetStatusPane(int pane, std::string_view text) {
  const QString t = Q(text);
  OnUi([&] {
    frame_.SetPaneText(pane, t);
    emit statusChanged(pane, t);
  });
}

void QtDocUi::BeginWaitCursor() {
  OnUi([&] {
    // Waits can nest: two begins and two ends count 1, 2, 1, 0, and only the first and the last
    // touch the cursor. The plain int suffices because it is changed only on the user-interface
    // thread.
    if (waitDepth_++ == 0) QApplication::setOverrideCursor(Qt::WaitCursor);
  });
}

void QtDocUi::EndWaitCursor() {
  OnUi([&] {
    // An end without a begin is ignored, which keeps the depth from going negative and leaves
    // other override cursors alone.
    if (waitDepth_ > 0 && --waitDepth_ == 0) QApplication::restoreOverrideCursor();
  });
}

void QtDocUi::SetWindowTitle(std::string_view title) {
  const QString t = Q(title);
  OnUi([&] { frame_.setWindowTitle(t); });
}

// ---- Views ----

void QtDocUi::PictureChanged() {
  // Like the calls below, this returns only after the frame has handled it, so the worker does not
  // change the picture in the meantime.
  OnUi([&] { frame_.Views().PictureChanged(); });
}
void QtDocUi::StopLeftShowingReduced() {
  OnUi([&] { frame_.Views().StopLeftShowingReduced(); });
}
void QtDocUi::PaletteChanged() {
  OnUi([&] { frame_.Views().PaletteChanged(); });
}
void QtDocUi::InvalidateViews() {
  OnUi([&] { frame_.Views().InvalidateViews(); });
}
void QtDocUi::UpdateAllViews() {
  OnUi([&] { frame_.Views().UpdateAllViews(); });
}
void QtDocUi::ForgetPenPoint() {
  OnUi([&] { frame_.Views().ForgetPenPoint(); });
}
void QtDocUi::RedrawPaletteCell(int index) {
  OnUi([&] { frame_.Views().RedrawPaletteCell(index); });
}
SelRect QtDocUi::Selection() const {
  // The value is taken on the user-interface thread and copied back, so the worker never reads
  // view state directly.
  return OnUi([&] { return frame_.Views().Selection(); });
}
void QtDocUi::ClearSelection() {
  OnUi([&] { frame_.Views().ClearSelection(); });
}
int QtDocUi::LeftViewZoom() const {
  return OnUi([&] { return frame_.Views().LeftViewZoom(); });
}
void QtDocUi::ArrangePanes(int width, int height) {
  OnUi([&] { frame_.ArrangePanes(width, height); });
}
SelRect QtDocUi::LeftSelection() const {
  return OnUi([&] { return frame_.Views().LeftSelection(); });
}
void QtDocUi::ClearLeftSelection() {
  OnUi([&] { frame_.Views().ClearLeftSelection(); });
}
void QtDocUi::SetLeftPictureSize(int width, int height) {
  OnUi([&] { frame_.Views().SetLeftPictureSize(width, height); });
}
void QtDocUi::DestroyModifySheet() {
  OnUi([&] { frame_.DestroyModifySheet(); });
}

// ---- Colour-count and correction controls ----

void QtDocUi::SetColnumRange(int minimum, int maximum) {
  OnUi([&] { frame_.ColnumBar()->SetRange(minimum, maximum); });
}
void QtDocUi::ShowColnum(int colnum) {
  OnUi([&] { frame_.ColnumBar()->ShowColnum(colnum, true); });
}
void QtDocUi::SetCorrection(int position) {
  OnUi([&] { frame_.SetCorrectionPosition(position); });
}

// ---- Dithering dialog ----

DitherValues QtDocUi::ReadDither() {
  return OnUi([&] { return frame_.Dither(); });
}
void QtDocUi::StoreDitherSpread(int spread) {
  OnUi([&] { frame_.StoreDitherSpread(spread); });
}

// ---- Clipboard ----

bool QtDocUi::EmptyClipboard() {
  return OnUi([&] {
    QGuiApplication::clipboard()->clear();
    return true;
  });
}

// All conversion comes before the clipboard is touched, so a DIB that Qt cannot decode returns
// false and leaves the clipboard's contents as they were.
bool QtDocUi::PutClipboardDib(std::span<const uint8_t> dib) {
  const QByteArray bmp = BmpFileFromDib(dib);
  if (bmp.isEmpty()) return false;
  QImage image;
  if (!image.loadFromData(bmp, "BMP")) return false;
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) return false;
  return OnUi([&] {
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("image/png"), png);
    mime->setData(QStringLiteral("image/bmp"), bmp);
    // The clipboard takes ownership of the mime data, so it must not be deleted here.
    QGuiApplication::clipboard()->setMimeData(mime);
    return true;
  });
}

// Null mime data gives an empty offer, which DibFromOffer answers with false. The mime object
// belongs to the clipboard or the drag, hence the copies.
QtDocUi::ClipboardOffer QtDocUi::TakeOffer(const QMimeData* mime) {
  ClipboardOffer offer;
  if (!mime) return offer;
  for (const QString& format : mime->formats())
    if (format.startsWith(QStringLiteral("image/")))
      offer.formats.emplace_back(format, mime->data(format));
  if (mime->hasImage()) offer.image = qvariant_cast<QImage>(mime->imageData());
  return offer;
}

// Tries BMP first, because it can be passed on with its palette, then PNG, then Qt's own picture,
// then each remaining format. The result is written only on success.
bool QtDocUi::DibFromOffer(const ClipboardOffer& offer, std::vector<uint8_t>& dib) {
  // A missing format and an empty one both come back as an empty array, so callers test just that.
  auto data = [&](const char* type) {
    for (const auto& [format, bytes] : offer.formats)
      if (format.compare(QLatin1String(type), Qt::CaseInsensitive) == 0) return bytes;
    return QByteArray();
  };
  for (const char* type : {"image/bmp", "image/x-bmp", "image/x-MS-bmp"}) {
    const QByteArray bytes = data(type);
    if (bytes.isEmpty()) continue;
    QByteArray packed = bytes;
    // Some programs offer the whole file and others only the packed DIB; the "BM" mark tells them
    // apart.
    if (bytes.size() > 14 && bytes[0] == 'B' && bytes[1] == 'M') packed = bytes.mid(14);
    if (IsPlainDib(packed)) {
      dib.assign(packed.begin(), packed.end());
      return true;
    }
    // Another header (V4, V5, OS/2): Qt decodes it, the document gets 24 bits.
    QImage image;
    // Decodes the original bytes, not the stripped ones, because Qt's reader expects the file
    // header. On failure the next type name is tried.
    if (image.loadFromData(bytes) && !image.isNull()) {
      dib = Dib24FromImage(image);
      return true;
    }
  }
  QImage image;
  const QByteArray png = data("image/png");
  if (!png.isEmpty()) image.loadFromData(png, "PNG");
  // A failed load leaves the picture null, so each fallback runs only if those before it gave
  // nothing.
  if (image.isNull()) image = offer.image;
  for (size_t i = 0; image.isNull() && i < offer.formats.size(); ++i)
    image.loadFromData(offer.formats[i].second);
  if (image.isNull()) return false;
  dib = Dib24FromImage(image);
  return true;
}

// Looks at the format names without decoding anything, which keeps it cheap; DibFromOffer can
// still return false for data that turns out unreadable.
bool QtDocUi::MimeHasPicture(const QMimeData* mime) {
  if (!mime) return false;
  if (mime->hasImage()) return true;
  for (const QString& format : mime->formats())
    if (format.startsWith(QStringLiteral("image/"))) return true;
  return false;
}

bool QtDocUi::GetClipboardDib(std::vector<uint8_t>& dib) {
  // The bytes are taken on the user-interface thread, decoded on the caller's.
  const ClipboardOffer offer =
      OnUi([&] { return TakeOffer(QGuiApplication::clipboard()->mimeData()); });
  return DibFromOffer(offer, dib);
}

bool QtDocUi::ClipboardHasDib() {
  return OnUi([&] { return MimeHasPicture(QGuiApplication::clipboard()->mimeData()); });
}

// ---- File dialogs ----

OpenChoice QtDocUi::ChooseOpenFile(std::string_view folder, bool loadOnly, int filterIndex) {
  // The dialog runs modally on the user-interface thread. The text views stay valid meanwhile
  // because the caller is held until it closes.
  return OnUi([&] { return RunOpenFileDialog(&frame_, folder, loadOnly, filterIndex); });
}

SaveChoice QtDocUi::ChooseSaveFile(std::string_view folder, std::string_view initialName,
                                   int filterIndex, bool output8bit, bool interlace) {
  return OnUi([&] {
    return RunSaveFileDialog(&frame_, folder, initialName, filterIndex, output8bit, interlace);
  });
}

FileChoice QtDocUi::ChoosePaletteFile(std::string_view folder, bool forSaving,
                                      std::string_view initialName) {
  return OnUi([&] { return RunPaletteFileDialog(&frame_, folder, forSaving, initialName); });
}

}  // namespace pava
