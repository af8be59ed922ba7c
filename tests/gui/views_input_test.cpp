// Mouse and keyboard on the image views: the point tool's selection with its
// handles and snapping, linked scroll bars, the left view's colour pick and
// crop rectangle, and the pointer read-out.
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWheelEvent>

#include "doc/edit_tools.h"
#include "tests/gui/views_test_ui.h"

using namespace pava;
using namespace pava::testing;

namespace {

void Drag(QWidget* w, QPoint from, std::initializer_list<QPoint> path) {
  QTest::mousePress(w, Qt::LeftButton, {}, from);
  QPoint last = from;
  for (QPoint p : path) {
    QTest::mouseMove(w, p);
    last = p;
  }
  QTest::mouseRelease(w, Qt::LeftButton, {}, last);
}

QRect ScrollBarPart(QScrollBar* bar, QStyle::SubControl part) {
  QStyleOptionSlider opt;
  opt.initFrom(bar);
  opt.subControls = QStyle::SC_All;
  opt.orientation = bar->orientation();
  if (bar->orientation() == Qt::Horizontal) opt.state |= QStyle::State_Horizontal;
  opt.minimum = bar->minimum();
  opt.maximum = bar->maximum();
  opt.sliderPosition = bar->sliderPosition();
  opt.sliderValue = bar->value();
  opt.singleStep = bar->singleStep();
  opt.pageStep = bar->pageStep();
  return bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, part, bar);
}

// Drags a scroll bar's thumb by dx pixels with the mouse.
void DragThumb(QScrollBar* bar, int dx) {
  const QPoint start = ScrollBarPart(bar, QStyle::SC_ScrollBarSlider).center();
  QTest::mousePress(bar, Qt::LeftButton, {}, start);
  for (int step = 1; step <= 4; ++step) QTest::mouseMove(bar, start + QPoint(dx * step / 4, 0));
  QTest::mouseRelease(bar, Qt::LeftButton, {}, start + QPoint(dx, 0));
}

bool SameRect(const SelRect& a, const SelRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

QString Describe(const SelRect& r) {
  return QString("%1,%2 - %3,%4").arg(r.left).arg(r.top).arg(r.right).arg(r.bottom);
}

#define COMPARE_RECT(actual, expected) \
  QVERIFY2(SameRect(actual, expected), \
           qPrintable(QString("got %1, want %2").arg(Describe(actual), Describe(expected))))

}  // namespace

class ViewsInputTest : public QObject {
  Q_OBJECT

 private slots:
  void SelectionAtZoom4SnapsToPicturePixels();
  void ClicksAndHandlesOfThePointTool();
  void LinkedScrollBarsMoveProportionally();
  void LeftViewPicksTheOriginalColour();
  void CropRectangleStartsInsetAndIsReported();
  void PointerReadOut();
};

void ViewsInputTest::SelectionAtZoom4SnapsToPicturePixels() {
  ViewsBench bench({200, 150}, {200, 150});
  QVERIFY(bench.Open(100, 80));
  bench.views->SetZoom(4);
  bench.right->ScrollToPosition({10, 5});
  QWidget* vp = bench.right->viewport();
  Drag(vp, {13, 17}, {{30, 25}, {50, 39}});
  // Corners on multiples of 4, right and bottom one pixel before one.
  QCOMPARE(bench.right->SelectionScreen(), (ScreenRect{12, 16, 51, 39}));
  COMPARE_RECT(bench.views->Selection(), (SelRect{13, 9, 23, 15}));
  QCOMPARE(bench.host.status, std::string("左上：13 9   サイズ：10 x 6"));
  QVERIFY(bench.right->AntsRunning());
  // The document's commands see the same selection.
  COMPARE_RECT(bench.doc.Selection(), (SelRect{13, 9, 23, 15}));
  // Drawn on the picture pixels' edges: the frame at 12 and 51, the picture beside it.
  const QImage grab = Grab(bench.right);
  for (QPoint p : {QPoint(12, 20), QPoint(51, 30), QPoint(30, 16), QPoint(30, 39)}) {
    const QRgb c = grab.pixel(p);
    QVERIFY2(c == qRgb(0, 0, 0) || c == qRgb(255, 255, 255), qPrintable(QString::number(c, 16)));
  }
  const int i = IndexAt(bench.doc, 10 + 11 / 4, 5 + 20 / 4);
  QCOMPARE(grab.pixel(11, 20), Rgb(bench.doc.reducer.state().palette[static_cast<size_t>(i)]));
  // Hovering shows the cursor of the handle under the pointer.
  const std::pair<QPoint, Qt::CursorShape> cursors[] = {
      {{51, 39}, Qt::SizeFDiagCursor}, {{12, 16}, Qt::SizeFDiagCursor},
      {{51, 16}, Qt::SizeBDiagCursor}, {{30, 16}, Qt::SizeVerCursor},
      {{12, 30}, Qt::SizeHorCursor},   {{30, 30}, Qt::SizeAllCursor},
      {{120, 100}, Qt::ArrowCursor}};
  for (const auto& [at, shape] : cursors) {
    QTest::mouseMove(vp, at);
    QVERIFY2(vp->cursor().shape() == shape,
             qPrintable(QString("at %1,%2").arg(at.x()).arg(at.y())));
  }
}

void ViewsInputTest::ClicksAndHandlesOfThePointTool() {
  ViewsBench bench({200, 150}, {200, 150});
  QVERIFY(bench.Open(60, 50));
  QCOMPARE(bench.right->Zoom(), 1);
  QWidget* vp = bench.right->viewport();
  // A press right of the picture starts at its last column.
  Drag(vp, {120, 30}, {{40, 20}, {20, 10}});
  COMPARE_RECT(bench.views->Selection(), (SelRect{20, 10, 60, 31}));
  // A plain click outside the selection keeps it.
  QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(5, 45));
  COMPARE_RECT(bench.views->Selection(), (SelRect{20, 10, 60, 31}));
  // Dragging inside moves it; against the picture's edge it slides without shrinking.
  Drag(vp, {30, 20}, {{10, 20}, {0, 20}});
  COMPARE_RECT(bench.views->Selection(), (SelRect{0, 10, 40, 31}));
  // The top edge dragged below the bottom edge becomes the bottom handle.
  QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(20, 10));
  QTest::mouseMove(vp, QPoint(20, 40));
  QCOMPARE(vp->cursor().shape(), Qt::SizeVerCursor);
  QTest::mouseMove(vp, QPoint(20, 45));
  QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(20, 45));
  COMPARE_RECT(bench.views->Selection(), (SelRect{0, 30, 40, 46}));
  // A selection dragged to no width at the left edge keeps column 0.
  Drag(vp, {39, 35}, {{10, 35}, {0, 35}});
  COMPARE_RECT(bench.views->Selection(), (SelRect{0, 30, 1, 46}));
  QVERIFY(bench.host.commandStates > 0);
}

void ViewsInputTest::LinkedScrollBarsMoveProportionally() {
  // Left 100 x 80 and right 200 x 150 clients on a 400 x 300 picture at 1:1:
  // horizontal maxima 300 (left) and 200 (right).
  ViewsBench bench({100, 80}, {200, 150});
  bench.doc.settings.InitZoom = 1;
  QVERIFY(bench.Open(400, 300));
  QCOMPARE(bench.left->Geometry().scrollMax.x, 300);
  QCOMPARE(bench.right->Geometry().scrollMax.x, 200);
  QScrollBar* rightBar = bench.right->horizontalScrollBar();
  QScrollBar* leftBar = bench.left->horizontalScrollBar();

  DragThumb(rightBar, 60);
  const int pos = rightBar->value();
  QVERIFY(pos > 0);
  QCOMPARE(bench.right->ScrollPosition().x, pos);
  QCOMPARE(leftBar->value(), pos * 300 / 200);
  QCOMPARE(bench.left->ScrollPosition().x, pos * 300 / 200);
  // The other way round, scaled back.
  DragThumb(leftBar, -20);
  const int leftPos = leftBar->value();
  QVERIFY(leftPos < pos * 300 / 200);
  QCOMPARE(rightBar->value(), leftPos * 200 / 300);

  // A line step moves each view by its own 24 units.
  const int before = leftBar->value(), rightBefore = rightBar->value();
  QTest::mouseClick(rightBar, Qt::LeftButton, {},
                    ScrollBarPart(rightBar, QStyle::SC_ScrollBarAddLine).center());
  QCOMPARE(rightBar->value(), rightBefore + 24);
  QCOMPARE(leftBar->value(), before + 24);
  // The displayed picture follows the scroll position.
  const Point p = bench.right->ScrollPosition();
  const int i = IndexAt(bench.doc, p.x + 7, p.y + 3);
  QCOMPARE(Grab(bench.right).pixel(7, 3),
           Rgb(bench.doc.reducer.state().palette[static_cast<size_t>(i)]));

  // The wheel scrolls both views, the partner in proportion.
  QScrollBar* rightV = bench.right->verticalScrollBar();
  QScrollBar* leftV = bench.left->verticalScrollBar();
  QCOMPARE(leftV->maximum(), 220);
  QCOMPARE(rightV->maximum(), 150);
  QWheelEvent wheel(QPointF(50, 50), bench.right->viewport()->mapToGlobal(QPointF(50, 50)),
                    QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                    false);
  QApplication::sendEvent(bench.right->viewport(), &wheel);
  QVERIFY(rightV->value() > 0);
  QCOMPARE(leftV->value(), rightV->value() * 220 / 150);

  // Unlinked, the other view stays.
  bench.doc.settings.Scroll = 0;
  const int leftNow = leftBar->value();
  DragThumb(rightBar, 30);
  QVERIFY(rightBar->value() != rightBefore + 24);
  QCOMPARE(leftBar->value(), leftNow);
}

void ViewsInputTest::LeftViewPicksTheOriginalColour() {
  ViewsBench bench({200, 150}, {200, 150});
  QVERIFY(bench.Open(60, 50));
  QWidget* vp = bench.left->viewport();
  bench.left->setFocus();
  QTest::mouseMove(vp, QPoint(10, 10));
  QVERIFY(bench.left->MouseOverImage());
  // Shift over the picture switches to the pick tool for as long as it is held.
  QTest::keyPress(bench.left, Qt::Key_Shift);
  QCOMPARE(bench.doc.toolId, ID_TOOL_PICK);
  QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(31, 17));
  QCOMPARE(bench.doc.pickPending, 1);
  QCOMPARE(bench.doc.pickedColor, bench.doc.ColorAt(31, 17));
  QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(31, 17));
  QCOMPARE(bench.doc.pickPending, 0);  // released over this view: nothing to drop
  QTest::keyRelease(bench.left, Qt::Key_Shift);
  QCOMPARE(bench.doc.toolId, ID_TOOL_POINT);

  // At zoom 8 the exact pixel is taken, not the 3 x 3 mean.
  bench.views->SetZoom(8);
  bench.doc.toolId = ID_TOOL_PICK;
  QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(8 * 4 + 3, 8 * 2 + 5));
  const uint32_t c = BlockColour(4, 2);
  QCOMPARE(bench.doc.pickedColor, c);
  // Released over another window, the picked colour stays for the palette view.
  QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(-30, 10));
  QCOMPARE(bench.doc.pickPending, 1);
  // A click one pixel right of the picture's last column does nothing.
  bench.views->SetZoom(1);
  bench.doc.pickedColor = 0x123456;
  QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(60, 10));
  QCOMPARE(bench.doc.pickPending, 0);
  QCOMPARE(bench.doc.pickedColor, 0x123456u);
  QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(60, 10));
}

void ViewsInputTest::CropRectangleStartsInsetAndIsReported() {
  ViewsBench bench({200, 150}, {200, 150});
  QVERIFY(bench.Open(150, 100));
  QCOMPARE(bench.left->Zoom(), 1);
  const QImage plain = Grab(bench.left);
  bench.doc.cropActive = 1;
  bench.views->SetLeftSelection({}, true);
  QCOMPARE(bench.left->SelectionScreen(), (ScreenRect{20, 20, 130, 80}));
  QVERIFY(!bench.host.cropEdits.empty());
  COMPARE_RECT(bench.host.cropEdits.back(), (SelRect{20, 20, 130, 80}));
  COMPARE_RECT(bench.views->LeftSelection(), (SelRect{20, 20, 130, 80}));
  QVERIFY(Grab(bench.left) != plain);

  // The bottom-right handle dragged up and left; every step is reported. The
  // press takes the screen form from the picture rectangle (right and bottom
  // inclusive), so the edges end at 129 and 79 before the drag.
  const size_t edits = bench.host.cropEdits.size();
  Drag(bench.left->viewport(), {130, 80}, {{115, 70}, {100, 60}});
  QVERIFY(bench.host.cropEdits.size() >= edits + 3);
  COMPARE_RECT(bench.host.cropEdits.back(), (SelRect{20, 20, 100, 60}));
  QCOMPARE(bench.doc.previewWidth, 80);
  QCOMPARE(bench.doc.previewHeight, 40);
  QVERIFY(bench.left->AntsRunning());

  // The sheet's fields drive the rectangle; hidden, the picture is plain again.
  bench.views->SetLeftSelection({5, 6, 50, 40}, true);
  QCOMPARE(bench.left->SelectionScreen(), (ScreenRect{5, 6, 49, 39}));
  bench.views->SetLeftSelection({}, false);
  bench.doc.cropActive = 0;
  QVERIFY(!bench.left->AntsRunning());
  QCOMPARE(Grab(bench.left), plain);
}

void ViewsInputTest::PointerReadOut() {
  ViewsBench bench({200, 150}, {200, 150});
  QVERIFY(bench.Open(60, 50));
  QTest::mouseMove(bench.right->viewport(), QPoint(10, 12));
  QCOMPARE(bench.host.status, PixelInfoText(bench.doc, 10, 12));
  QVERIFY(bench.host.status.rfind(" x10 y12 (", 0) == 0);
  QTest::mouseMove(bench.right->viewport(), QPoint(100, 12));
  QCOMPARE(bench.host.status, std::string());
  bench.views->SetZoom(2);
  QTest::mouseMove(bench.left->viewport(), QPoint(21, 9));
  QCOMPARE(bench.host.status, PixelInfoText(bench.doc, 10, 4));
}

QTEST_MAIN(ViewsInputTest)
#include "views_input_test.moc"
