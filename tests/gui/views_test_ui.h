// What the view tests share: a document whose view calls reach a real view
// set (as the frame forwards them), a host that records what the views tell
// the frame, a small picture written as a 24-bit BMP, and the pixels of a
// widget grab.
#pragma once

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "doc/headless_ui.h"
#include "doc/pava_doc.h"
#include "views/image_view.h"
#include "views/left_view.h"
#include "views/right_view.h"
#include "views/view_set.h"

namespace pava::testing {

class RecordingHost : public ViewHost {
 public:
  void SetStatusText(std::string_view text) override { status = std::string(text); }
  void KeepPaneProportions() override { ++proportionsKept; }
  bool ActivatedByClick() const override { return false; }
  void EditPaletteColor(int index) override { editedColors.push_back(index); }
  void LeftSelectionEdited(const SelRect& sel) override { cropEdits.push_back(sel); }
  void CommandStatesChanged() override { ++commandStates; }

  std::string status;
  int proportionsKept = 0;
  std::vector<int> editedColors;
  std::vector<SelRect> cropEdits;
  int commandStates = 0;
};

// HeadlessUi with the view calls handed to the view set.
class ViewsUi : public HeadlessUi {
 public:
  ViewSet* views = nullptr;
  void PictureChanged() override { views->PictureChanged(); }
  void StopLeftShowingReduced() override { views->StopLeftShowingReduced(); }
  void PaletteChanged() override { views->PaletteChanged(); }
  void InvalidateViews() override { views->InvalidateViews(); }
  void UpdateAllViews() override { views->UpdateAllViews(); }
  void ForgetPenPoint() override { views->ForgetPenPoint(); }
  void RedrawPaletteCell(int index) override { views->RedrawPaletteCell(index); }
  SelRect Selection() const override { return views->Selection(); }
  void ClearSelection() override { views->ClearSelection(); }
  int LeftViewZoom() const override { return views->LeftViewZoom(); }
  SelRect LeftSelection() const override { return views->LeftSelection(); }
  void ClearLeftSelection() override { views->ClearLeftSelection(); }
  void SetLeftPictureSize(int w, int h) override { views->SetLeftPictureSize(w, h); }
};

// A 24-bit BMP of width x height whose pixel colours come from `colour`
// (0x00RRGGBB of picture point x, y).
inline bool WriteBmp24(const std::string& path, int w, int h,
                       const std::function<uint32_t(int, int)>& colour) {
  const int pitch = (w * 3 + 3) & ~3;
  const uint32_t imageSize = static_cast<uint32_t>(pitch * h);
  std::vector<uint8_t> f(54 + imageSize, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  f[0] = 'B';
  f[1] = 'M';
  put32(2, static_cast<uint32_t>(f.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  put32(22, static_cast<uint32_t>(h));
  f[26] = 1;
  f[28] = 24;
  put32(34, imageSize);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t c = colour(x, y);
      uint8_t* p = &f[54 + static_cast<size_t>(h - 1 - y) * pitch + static_cast<size_t>(x) * 3];
      p[0] = static_cast<uint8_t>(c);
      p[1] = static_cast<uint8_t>(c >> 8);
      p[2] = static_cast<uint8_t>(c >> 16);
    }
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  const bool ok = std::fwrite(f.data(), 1, f.size(), out) == f.size();
  return std::fclose(out) == 0 && ok;
}

// A few dozen colours in blocks, so that neighbouring pixels differ and the
// reduced picture keeps many entries.
inline uint32_t BlockColour(int x, int y) {
  const int bx = x / 3, by = y / 2;
  return static_cast<uint32_t>(((bx * 37) & 0xFF) << 16 | ((by * 53) & 0xFF) << 8 |
                               (((bx + by) * 29) & 0xFF));
}

// Document, host and views in a window of their own, the two image views
// side by side at fixed client sizes.
struct ViewsBench {
  ViewsUi ui;
  CPavaDoc doc{ui};
  RecordingHost host;
  std::unique_ptr<ViewSet> views;
  QWidget window;
  CLView* left = nullptr;
  CRView* right = nullptr;
  QTemporaryDir dir;

  ViewsBench(QSize leftClient, QSize rightClient) {
    views = CreateViewSet(doc, host);
    ui.views = views.get();
    left = static_cast<CLView*>(views->LeftView());
    right = static_cast<CRView*>(views->RightView());
    left->setParent(&window);
    right->setParent(&window);
    views->PaletteView()->setParent(&window);
    window.resize(1000, 700);
    window.show();
    SetClientSize(left, leftClient);
    SetClientSize(right, rightClient);
    right->move(leftClient.width() + 40, 0);
    views->PaletteView()->setGeometry(0, 600, 512, 96);
  }

  // Resizes a view so that its client area (viewport) has the given size.
  static void SetClientSize(CImageView* v, QSize client) {
    v->resize(client + QSize(50, 50));
    QApplication::processEvents();
    const QSize extra = v->size() - v->viewport()->size();
    v->resize(client + extra);
    QApplication::processEvents();
  }

  bool Open(int w, int h, const std::function<uint32_t(int, int)>& colour = BlockColour) {
    const std::string path = dir.filePath("picture.bmp").toStdString();
    if (!WriteBmp24(path, w, h, colour)) return false;
    doc.OpenPicture(path);
    return doc.HasPicture();
  }
};

// The grab of a view's client area.
inline QImage Grab(CImageView* v) {
  return v->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

inline QRgb Rgb(PalEntry e) {
  return qRgb(PalRed(e), PalGreen(e), PalBlue(e));
}

}  // namespace pava::testing
