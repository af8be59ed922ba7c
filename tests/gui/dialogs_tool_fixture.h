// Shared pieces of the tool-window tests: small BMP pictures written to a
// temporary folder, a document over a headless user interface whose view
// calls reach a stand-in reduced view, and finding controls by their
// accessible names.
#pragma once

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "doc/headless_ui.h"
#include "doc/pava_doc.h"

namespace pava::test {

using RgbAt = std::function<uint32_t(int x, int y)>;  // 0x00RRGGBB

// Writes a 24-bit BMP of w x h pixels.
inline bool WriteBmp24(const std::string& path, int w, int h, const RgbAt& rgb) {
  const int pitch = (w * 3 + 3) / 4 * 4;
  std::vector<uint8_t> f;
  auto le = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) f.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  f.push_back('B');
  f.push_back('M');
  le(static_cast<uint32_t>(54 + pitch * h), 4);
  le(0, 4);
  le(54, 4);
  le(40, 4);
  le(static_cast<uint32_t>(w), 4);
  le(static_cast<uint32_t>(h), 4);
  le(1, 2);
  le(24, 2);
  le(0, 4);
  le(static_cast<uint32_t>(pitch * h), 4);
  le(2835, 4);
  le(2835, 4);
  le(0, 4);
  le(0, 4);
  for (int row = 0; row < h; ++row) {
    const int y = h - 1 - row;
    for (int x = 0; x < w; ++x) {
      const uint32_t c = rgb(x, y);
      f.push_back(static_cast<uint8_t>(c));
      f.push_back(static_cast<uint8_t>(c >> 8));
      f.push_back(static_cast<uint8_t>(c >> 16));
    }
    for (int i = w * 3; i < pitch; ++i) f.push_back(0);
  }
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  const bool ok = std::fwrite(f.data(), 1, f.size(), out) == f.size();
  return std::fclose(out) == 0 && ok;
}

// The reduced picture as a view shows it: the display palette is rebuilt on
// PaletteChanged() and the picture repainted from it on InvalidateViews(),
// so a grab shows exactly what those notifications made visible.
class ReducedView : public QWidget {
 public:
  explicit ReducedView(CPavaDoc*& doc) : doc_(doc) {}
  void RebuildPalette() {
    if (!doc_) return;
    for (size_t i = 0; i < 256; ++i)
      table_[i] = 0xFF000000u | PalRgb(doc_->reducer.state().palette[i]);
  }
  void Redraw() {
    if (!doc_ || !doc_->HasPicture()) return;
    const int w = doc_->imgWidth, h = doc_->imgHeight;
    const std::span<const uint8_t> pixels = doc_->busyMode == 2 && !doc_->previewImage.empty()
                                                ? std::span<const uint8_t>(doc_->previewImage)
                                                : std::span<const uint8_t>(doc_->idxImage);
    image_ = QImage(w, h, QImage::Format_RGB32);
    const size_t pitch = DibPitch(w, 8);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        image_.setPixel(
            x, y, table_[pixels[static_cast<size_t>(h - 1 - y) * pitch + static_cast<size_t>(x)]]);
    setFixedSize(w, h);
    update();
  }
  // The colour the view shows at picture point (x, y), 0x00RRGGBB.
  uint32_t ShownAt(int x, int y) { return grab().toImage().pixel(x, y) & 0x00FFFFFFu; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawImage(0, 0, image_);
  }

 private:
  CPavaDoc*& doc_;
  std::array<uint32_t, 256> table_{};
  QImage image_;
};

// HeadlessUi whose view notifications reach the stand-in view.
class ViewUi : public HeadlessUi {
 public:
  ReducedView* view = nullptr;
  std::function<DitherValues()> readDither;
  std::function<void(int)> storeSpread;
  void PaletteChanged() override {
    HeadlessUi::PaletteChanged();
    if (view) view->RebuildPalette();
  }
  void InvalidateViews() override {
    HeadlessUi::InvalidateViews();
    if (view) view->Redraw();
  }
  void UpdateAllViews() override {
    HeadlessUi::UpdateAllViews();
    if (view) view->Redraw();
  }
  void PictureChanged() override {
    HeadlessUi::PictureChanged();
    if (view) {
      view->RebuildPalette();
      view->Redraw();
    }
  }
  DitherValues ReadDither() override { return readDither ? readDither() : dither; }
  void StoreDitherSpread(int spread) override {
    HeadlessUi::StoreDitherSpread(spread);
    if (storeSpread) storeSpread(spread);
  }
};

// A document over a ViewUi with its view, reading pictures from a
// temporary folder.
struct DocWithView {
  QTemporaryDir dir;
  ViewUi ui;
  CPavaDoc* docPtr = nullptr;
  ReducedView view{docPtr};
  CPavaDoc doc{ui};

  DocWithView() {
    docPtr = &doc;
    ui.view = &view;
  }
  // Opens a w x h picture; false when it did not open.
  bool Open(int w, int h, const RgbAt& rgb, int initColnum = 0) {
    doc.settings.InitColnum = initColnum;
    const std::string path = dir.filePath("in.bmp").toStdString();
    if (!WriteBmp24(path, w, h, rgb)) return false;
    doc.OpenPicture(path);
    view.RebuildPalette();
    view.Redraw();
    return doc.HasPicture();
  }
  int IndexAt(int x, int y) const {
    return doc.idxImage[static_cast<size_t>(doc.imgHeight - 1 - y) * DibPitch(doc.imgWidth, 8) +
                        static_cast<size_t>(x)];
  }
};

// The child of `parent` of type T whose accessible name or text is `name`.
template <typename T>
T* FindNamed(QWidget* parent, const QString& name) {
  for (T* w : parent->findChildren<T*>()) {
    if (w->accessibleName() == name) return w;
    if constexpr (requires { w->text(); }) {
      if (w->text() == name) return w;
    }
  }
  return nullptr;
}

// Runs `action` once the next modal window (a message box or a modal
// dialog) is up, with that window; gives up after five seconds.
inline void WhenModalShown(const std::function<void(QWidget*)>& action) {
  auto* timer = new QTimer(qApp);  // freed with the application at the latest
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, action, polls = 0]() mutable {
    QWidget* modal = QApplication::activeModalWidget();
    if (++polls > 500) {
      timer->stop();
      timer->deleteLater();
      return;
    }
    if (!modal || !modal->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    action(modal);
  });
  timer->start();
}

}  // namespace pava::test
