// The image views' display: grabs at every zoom against a pixel-by-pixel
// reference, palette changes without rendering again, the marching ants
// repainting only the frame, the frozen display, the start zoom and the
// zoom commands.
#include <QTest>
#include <set>

#include "tests/gui/views_test_ui.h"

using namespace pava;
using namespace pava::testing;

namespace {

// The picture pixel a client pixel shows, computed directly: magnified and
// reduced by the zoom, fit by the proportion of kept rows and columns (the
// k-th kept pixel is ceil((k + 1) * size / fit) - 1; rows are kept from the
// bottom).
int Source(int zoom, int scroll, int size, int fit, int client, bool vertical) {
  if (zoom > 0) return scroll + client / zoom;
  if (zoom < 0) return (scroll + client) * -zoom;
  const int k = vertical ? fit - 1 - client : client;
  const int kept = static_cast<int>((static_cast<int64_t>(k + 1) * size + fit - 1) / fit - 1);
  return vertical ? size - 1 - kept : kept;
}

QRgb OriginalAt(const CPavaDoc& doc, int x, int y) {
  const uint8_t* p =
      &doc.orgImage[static_cast<size_t>(doc.imgHeight - 1 - y) * DibPitch(doc.imgWidth, 24) +
                    static_cast<size_t>(x) * 3];
  return qRgb(p[2], p[1], p[0]);
}

QRgb ReducedAt(const CPavaDoc& doc, int x, int y) {
  const uint8_t i =
      doc.idxImage[static_cast<size_t>(doc.imgHeight - 1 - y) * DibPitch(doc.imgWidth, 8) +
                   static_cast<size_t>(x)];
  return Rgb(doc.reducer.state().palette[i]);
}

// Compares a grab with the reference; returns the first difference.
QString CompareWithReference(const QImage& grab, const CImageView* view,
                             const std::function<QRgb(int, int)>& picture, QRgb background) {
  const ViewGeometry& g = view->Geometry();
  int drawnW = 0, drawnH = 0;
  for (int y = 0; y < grab.height(); ++y)
    for (int x = 0; x < grab.width(); ++x) {
      const int sx = Source(g.zoom, g.scroll.x, g.image.width, g.fit.width, x, false);
      const int sy = Source(g.zoom, g.scroll.y, g.image.height, g.fit.height, y, true);
      const bool inside = g.zoom == 0
                              ? x < g.fit.width && y < g.fit.height
                              : sx < g.image.width && sy < g.image.height &&
                                    (g.zoom > 0 || (x < g.image.width / -g.zoom - g.scroll.x &&
                                                    y < g.image.height / -g.zoom - g.scroll.y));
      const QRgb want = inside ? picture(sx, sy) : background;
      if (inside) {
        drawnW = std::max(drawnW, x + 1);
        drawnH = std::max(drawnH, y + 1);
      }
      if (grab.pixel(x, y) != want)
        return QString("zoom %1 scroll %2,%3: pixel %4,%5 is %6, wants %7 (picture %8,%9)")
            .arg(g.zoom)
            .arg(g.scroll.x)
            .arg(g.scroll.y)
            .arg(x)
            .arg(y)
            .arg(grab.pixel(x, y), 8, 16)
            .arg(want, 8, 16)
            .arg(sx)
            .arg(sy);
    }
  if (drawnW == 0 || drawnH == 0) return "nothing of the picture is drawn";
  return {};
}

}  // namespace

class ViewsDisplayTest : public QObject {
  Q_OBJECT

 private slots:
  void GrabsAtEveryZoomMatchTheReference();
  void PaletteChangeRecoloursWithoutRendering();
  void AntsRepaintOnlyTheFrame();
  void FrozenViewsShowTheLastPictureAndTakeNoInput();
  void StartZoomAndPosition();
  void ZoomCommandsAndLeftActualSize();
};

void ViewsDisplayTest::GrabsAtEveryZoomMatchTheReference() {
  // 250 x 180 is larger than the 200 x 150 client: fit scales it down.
  ViewsBench bench({200, 150}, {200, 150});
  QVERIFY(bench.Open(250, 180));
  const QRgb background = bench.right->palette().color(QPalette::Base).rgb();
  auto original = [&](int x, int y) { return OriginalAt(bench.doc, x, y); };
  auto reduced = [&](int x, int y) { return ReducedAt(bench.doc, x, y); };
  struct Case {
    int zoom;
    Point scroll;
  } cases[] = {{0, {0, 0}},  {1, {0, 0}},     {1, {50, 30}}, {2, {7, 3}}, {4, {100, 90}},
               {8, {9, 11}}, {8, {300, 300}}, {-2, {10, 0}}, {-4, {0, 0}}};
  for (const Case& c : cases) {
    bench.views->SetZoom(c.zoom);
    bench.left->ScrollToPosition(c.scroll);
    bench.right->ScrollToPosition(c.scroll);
    QCOMPARE(bench.left->Zoom(), c.zoom);
    QCOMPARE(bench.right->Zoom(), c.zoom);
    const QString l = CompareWithReference(Grab(bench.left), bench.left, original, background);
    QVERIFY2(l.isEmpty(), qPrintable("left: " + l));
    const QString r = CompareWithReference(Grab(bench.right), bench.right, reduced, background);
    QVERIFY2(r.isEmpty(), qPrintable("right: " + r));
  }
  // A picture smaller than the client is shown 1:1 in fit mode, never enlarged.
  ViewsBench small({200, 150}, {200, 150});
  QVERIFY(small.Open(37, 23));
  small.views->SetZoom(0);
  QCOMPARE(small.right->Geometry().fit, (ViewSize{37, 23}));
  const QString s = CompareWithReference(
      Grab(small.right), small.right, [&](int x, int y) { return ReducedAt(small.doc, x, y); },
      background);
  QVERIFY2(s.isEmpty(), qPrintable(s));
}

void ViewsDisplayTest::PaletteChangeRecoloursWithoutRendering() {
  ViewsBench bench({120, 100}, {120, 100});
  QVERIFY(bench.Open(40, 30));
  bench.views->SetZoom(2);
  Grab(bench.right);
  const int renders = bench.right->RenderCount();
  QVERIFY(renders > 0);
  // Every entry in use becomes a shade of its index.
  for (int i = 0; i < bench.doc.reducer.state().colnum; ++i)
    bench.doc.reducer.editState().palette[static_cast<size_t>(i)] = MakePal(i, 255 - i, 7);
  bench.doc.RealizeGdiPalette();
  const QImage after = Grab(bench.right);
  QCOMPARE(bench.right->RenderCount(), renders);
  for (int y = 0; y < 60; y += 3)
    for (int x = 0; x < 80; x += 5) QCOMPARE(after.pixel(x, y), ReducedAt(bench.doc, x / 2, y / 2));
  // An edit of the pixels is rendered again.
  bench.doc.idxImage.assign(bench.doc.idxImage.size(), 0);
  bench.doc.RefreshAfterEdit(1);
  const QImage edited = Grab(bench.right);
  QCOMPARE(bench.right->RenderCount(), renders + 1);
  QCOMPARE(edited.pixel(33, 21), Rgb(bench.doc.reducer.state().palette[0]));
}

void ViewsDisplayTest::AntsRepaintOnlyTheFrame() {
  ViewsBench bench({150, 120}, {150, 120});
  QVERIFY(bench.Open(60, 50));
  bench.views->SetZoom(1);
  bench.views->SetSelection({5, 6, 41, 30});
  QVERIFY(bench.right->AntsRunning());
  QCOMPARE(bench.right->SelectionScreen(), (ScreenRect{5, 6, 40, 29}));
  QTest::qWait(200);
  const QImage first = Grab(bench.right);
  const int renders = bench.right->RenderCount();
  // The next step of the ants, 180 ms later (longer on a busy machine).
  QImage second;
  QTRY_VERIFY_WITH_TIMEOUT((second = Grab(bench.right)) != first, 3000);
  QCOMPARE(bench.right->RenderCount(), renders);
  int changed = 0;
  for (int y = 0; y < first.height(); ++y)
    for (int x = 0; x < first.width(); ++x) {
      const bool onFrame =
          ((x == 5 || x == 40) && y >= 6 && y <= 29) || ((y == 6 || y == 29) && x >= 5 && x <= 40);
      if (first.pixel(x, y) != second.pixel(x, y)) {
        QVERIFY2(onFrame, qPrintable(QString("pixel %1,%2 changed off the frame").arg(x).arg(y)));
        ++changed;
      }
      if (onFrame) {
        const QRgb c = second.pixel(x, y);
        QVERIFY(c == qRgb(0, 0, 0) || c == qRgb(255, 255, 255));
      } else if (x < 60 && y < 50) {
        QCOMPARE(second.pixel(x, y), ReducedAt(bench.doc, x, y));
      }
    }
  QVERIFY2(changed > 0, "the ants did not move");
  // Clearing the selection stops the ants and removes the frame.
  bench.views->ClearSelection();
  QVERIFY(!bench.right->AntsRunning());
  QCOMPARE(Grab(bench.right).pixel(5, 6), ReducedAt(bench.doc, 5, 6));
}

void ViewsDisplayTest::FrozenViewsShowTheLastPictureAndTakeNoInput() {
  ViewsBench bench({150, 120}, {150, 120});
  QVERIFY(bench.Open(60, 50));
  bench.views->SetZoom(4);
  QVERIFY(bench.right->horizontalScrollBar()->isEnabled());
  const QImage before = Grab(bench.right);
  const int renders = bench.right->RenderCount();
  bench.views->FreezeDisplay(true);
  // The document changes under the frozen views.
  bench.doc.idxImage.assign(bench.doc.idxImage.size(), 1);
  bench.views->InvalidateViews();
  bench.views->PaletteChanged();
  QCOMPARE(Grab(bench.right), before);
  QCOMPARE(bench.right->RenderCount(), renders);
  QTest::mousePress(bench.right->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
  QTest::mouseMove(bench.right->viewport(), QPoint(40, 40));
  QTest::mouseRelease(bench.right->viewport(), Qt::LeftButton, {}, QPoint(40, 40));
  QVERIFY(bench.views->Selection().IsEmpty());
  QVERIFY(!bench.right->horizontalScrollBar()->isEnabled());
  // Thawed, they show the document again.
  bench.views->FreezeDisplay(false);
  const QImage after = Grab(bench.right);
  QCOMPARE(bench.right->RenderCount(), renders + 1);
  QCOMPARE(after.pixel(20, 20), Rgb(bench.doc.reducer.state().palette[1]));
}

void ViewsDisplayTest::StartZoomAndPosition() {
  struct Case {
    int initZoom, initPost, w, h;
    int leftZoom, rightZoom;
    Point rightScroll;
  } cases[] = {
      // Fit or actual size, each view by its own client (left 100 x 80, right 200 x 150).
      {0, 0, 150, 60, 0, 1, {0, 0}},
      {0, 0, 60, 50, 1, 1, {0, 0}},
      {0, 0, 300, 60, 0, 0, {0, 0}},
      {2, 3, 150, 100, 2, 2, {50, 25}},  // 150 - 200 / 2, 100 - 150 / 2
      {4, 4, 60, 50, 8, 8, {17, 16}},    // (60 - 25) / 2, (50 - 18) / 2
      {7, 0, 20, 15, 8, 8, {0, 0}},      // 160 < 200, 120 < 150
      {7, 0, 60, 40, 2, 2, {0, 0}},
      {7, 0, 200, 40, 0, 0, {0, 0}},
  };
  for (const Case& c : cases) {
    ViewsBench bench({100, 80}, {200, 150});
    bench.doc.settings.InitZoom = c.initZoom;
    bench.doc.settings.InitPost = c.initPost;
    QVERIFY(bench.Open(c.w, c.h));
    QCOMPARE(bench.left->Zoom(), c.leftZoom);
    QCOMPARE(bench.right->Zoom(), c.rightZoom);
    QCOMPARE(bench.right->ScrollPosition(), c.rightScroll);
    QCOMPARE(bench.right->horizontalScrollBar()->value(), c.rightScroll.x);
    QCOMPARE(bench.right->horizontalScrollBar()->isEnabled(),
             bench.right->Geometry().scrollMax.x > 0);
    QCOMPARE(bench.doc.settings.Scroll, 1);
    QVERIFY(!bench.views->LeftShowsReduced());
  }
}

void ViewsDisplayTest::ZoomCommandsAndLeftActualSize() {
  ViewsBench bench({150, 120}, {150, 120});
  QVERIFY(bench.Open(300, 200));
  // Zooming brings the selection's corner into view, in both linked views.
  bench.views->SetSelection({100, 80, 120, 90});
  bench.views->SetZoom(4);
  QCOMPARE(bench.right->ScrollPosition(), (Point{100, 80}));
  QCOMPARE(bench.left->ScrollPosition(), (Point{100, 80}));
  QCOMPARE(bench.right->SelectionScreen(), (ScreenRect{0, 0, 79, 39}));
  bench.views->ClearSelection();

  // The reduced picture at actual size on the left: the right view leaves fit.
  bench.views->SetZoom(0);
  bench.views->ToggleLeftActualSize();
  QVERIFY(bench.views->LeftShowsReduced());
  QCOMPARE(bench.views->LeftZoom(), 1);
  QCOMPARE(bench.views->RightZoom(), 1);
  QCOMPARE(Grab(bench.left).pixel(17, 9), ReducedAt(bench.doc, 17, 9));
  // Zooming the right view leaves the left one at actual size.
  bench.views->SetZoom(2);
  QCOMPARE(bench.views->LeftZoom(), 1);
  QCOMPARE(bench.doc.Ui().LeftViewZoom(), 1);
  // Off again, the left view takes the right view's zoom and position.
  bench.right->ScrollToPosition({40, 30});
  bench.views->ToggleLeftActualSize();
  QVERIFY(!bench.views->LeftShowsReduced());
  QCOMPARE(bench.views->LeftZoom(), 2);
  QCOMPARE(bench.left->ScrollPosition(), (Point{40, 30}));
  QCOMPARE(Grab(bench.left).pixel(3, 5), OriginalAt(bench.doc, 41, 32));
  // Linking switched on takes the right view's position, clamped to the left range.
  bench.left->ScrollToPosition({0, 0});
  bench.views->AlignLeftScrollToRight();
  QCOMPARE(bench.left->ScrollPosition(), (Point{40, 30}));
}

QTEST_MAIN(ViewsDisplayTest)
#include "views_display_test.moc"
