// How long the image views take to repaint a large picture: the left view
// (24-bit original) and the right view (indexed, through the palette) at
// fit and at actual size, a palette change of the right view, and one step
// of the marching ants. Each figure is the median of synchronous repaints of
// the whole client area, offscreen.
//
//   view_paint_bench [width height] [client-width client-height] [runs]
#include <QApplication>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "bench/bench_common.h"
#include "doc/headless_ui.h"
#include "views/left_view.h"
#include "views/right_view.h"
#include "views/view_set.h"

using namespace pava;

namespace {

class BenchHost : public ViewHost {
 public:
  void SetStatusText(std::string_view) override {}
  void KeepPaneProportions() override {}
  bool ActivatedByClick() const override { return false; }
  void EditPaletteColor(int) override {}
  void LeftSelectionEdited(const SelRect&) override {}
  void CommandStatesChanged() override {}
};

// The picture is made in place (a smooth photograph-like gradient with noise
// and its reduced form on 256 entries): the conversion is not what is measured.
void MakePicture(CPavaDoc& doc, int w, int h) {
  doc.imgWidth = w;
  doc.imgHeight = h;
  doc.orgBitCount = 24;
  doc.orgImage.assign(DibPitch(w, 24) * static_cast<size_t>(h), 0);
  doc.idxImage.assign(DibPitch(w, 8) * static_cast<size_t>(h), 0);
  std::mt19937 rng(7);
  for (int y = 0; y < h; ++y) {
    uint8_t* org = &doc.orgImage[static_cast<size_t>(y) * DibPitch(w, 24)];
    uint8_t* idx = &doc.idxImage[static_cast<size_t>(y) * DibPitch(w, 8)];
    for (int x = 0; x < w; ++x) {
      const int n = static_cast<int>(rng() & 15);
      org[x * 3] = static_cast<uint8_t>((x * 255 / w + n) & 0xFF);
      org[x * 3 + 1] = static_cast<uint8_t>((y * 255 / h + n) & 0xFF);
      org[x * 3 + 2] = static_cast<uint8_t>(((x + y) & 0xFF) ^ n);
      idx[x] = static_cast<uint8_t>((x / 16 + y / 16 * 7 + n) & 0xFF);
    }
  }
  doc.reducer.editState().colnum = 256;
  for (int i = 0; i < 256; ++i)
    doc.reducer.editState().palette[static_cast<size_t>(i)] = MakePal(i, (i * 7) & 0xFF, 255 - i);
}

template <typename F>
double MedianMs(int runs, F&& f) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto a = std::chrono::steady_clock::now();
    f();
    times.push_back(bench::Ms(a, std::chrono::steady_clock::now()));
  }
  return bench::Median(times);
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  const int w = argc > 2 ? std::atoi(argv[1]) : 4000;
  const int h = argc > 2 ? std::atoi(argv[2]) : 3000;
  const int cw = argc > 4 ? std::atoi(argv[3]) : 1200;
  const int ch = argc > 4 ? std::atoi(argv[4]) : 900;
  const int runs = argc > 5 ? std::atoi(argv[5]) : 15;

  HeadlessUi ui;
  CPavaDoc doc(ui);
  BenchHost host;
  auto views = CreateViewSet(doc, host);
  auto* left = static_cast<CImageView*>(views->LeftView());
  auto* right = static_cast<CImageView*>(views->RightView());
  QWidget window;
  left->setParent(&window);
  right->setParent(&window);
  window.resize(2 * cw + 100, ch + 100);
  window.show();
  for (CImageView* v : {left, right}) {
    v->resize(cw, ch);
    QApplication::processEvents();
    v->resize(QSize(cw, ch) * 2 - v->viewport()->size());
  }
  right->move(cw + 50, 0);
  QApplication::processEvents();
  MakePicture(doc, w, h);
  views->PictureChanged();

  std::printf("picture %d x %d, client %d x %d, median of %d repaints (ms)\n", w, h,
              right->viewport()->width(), right->viewport()->height(), runs);
  for (int zoom : {0, 1}) {
    views->SetZoom(zoom);
    for (CImageView* v : {left, right}) {
      const char* name = v == left ? "left (24-bit)" : "right (indexed)";
      const int before = v->RenderCount();
      const double ms = MedianMs(runs, [&] {
        v->Invalidate();
        v->viewport()->repaint();
      });
      if (v->RenderCount() - before != runs) std::fprintf(stderr, "%s: missed renders\n", name);
      std::printf("  full repaint, %-16s %-10s %7.2f\n", name, zoom == 0 ? "fit" : "1:1", ms);
    }
  }
  views->SetZoom(0);
  const double recolour = MedianMs(runs, [&] {
    doc.reducer.editState().palette[3] ^= 0x00FFFFFF;
    views->PaletteChanged();
    right->viewport()->repaint();
  });
  std::printf("  palette change, right view, fit      %7.2f\n", recolour);
  views->SetSelection({w / 8, h / 8, w * 7 / 8, h * 7 / 8});
  right->viewport()->repaint();
  const int renders = right->RenderCount();
  // One animation step: only the frame's pixels are painted.
  const auto& sel = right->SelectionScreen();
  const QRect frame(sel.left, sel.top, sel.right - sel.left + 1, sel.bottom - sel.top + 1);
  const double step = MedianMs(runs, [&] {
    QRegion area;
    area += QRect(frame.left(), frame.top(), frame.width(), 1);
    area += QRect(frame.left(), frame.bottom(), frame.width(), 1);
    area += QRect(frame.left(), frame.top(), 1, frame.height());
    area += QRect(frame.right(), frame.top(), 1, frame.height());
    right->viewport()->repaint(area);
  });
  std::printf("  ants step (frame only), fit          %7.2f  (renders during it: %d)\n", step,
              right->RenderCount() - renders);
  return 0;
}
