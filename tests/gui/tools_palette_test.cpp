// The palette view driven with the mouse and the keyboard: the grid and its
// marks in a grab, the hover read-out and frames, pick, lock, adjust and the
// transparent colour, the colour highlight, merging one entry into another
// by dragging, a colour picked in another view and released here, and the
// Shift and Alt tool keys (Alt leaving the menu bar alone).
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QSplitter>
#include <QStyle>
#include <QStyleFactory>
#include <QtTest>
#include <memory>

#include "tools_fixture.h"
#include "views/palette_view.h"
#include "views/tool_cursors.h"

using namespace pava;
using namespace pava::test;

namespace {

// Stands in for an image view at zoom 1: a left press picks the original
// colour under the pointer, and the moves and the release go on to the
// palette view under the pointer, as the image views hand them over.
class PickSource : public QWidget {
 public:
  explicit PickSource(CPavaDoc& doc) : doc_(doc) { setMouseTracking(true); }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    const QPoint p = e->position().toPoint();
    if (e->button() == Qt::LeftButton) PickColorAt(doc_, p.x(), p.y(), false);
  }
  void mouseMoveEvent(QMouseEvent* e) override { RouteMoveToPaletteView(this, *e); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (!RouteReleaseToPaletteView(this, *e)) doc_.pickPending = 0;
  }

 private:
  CPavaDoc& doc_;
};

// A window with the stand-in image view above a palette view of 650 x 160
// (cells of 20 x 20, lock marks of 9, a margin of 10 beside the grid).
struct PaletteWindow {
  ToolDoc d;
  RecordingHost host;
  QWidget top;
  PickSource* source;
  CPalView* view;

  PaletteWindow() {
    source = new PickSource(d.doc);
    source->setParent(&top);
    source->setGeometry(0, 0, 640, 100);
    view = new CPalView(d.doc, host, &top);
    view->setGeometry(0, 100, 650, 160);
    top.resize(650, 260);
  }
  bool Show() {
    top.show();
    return QTest::qWaitForWindowExposed(&top);
  }
  // The centre of entry k's cell, in the window.
  QPoint Cell(int k) const {
    const QPoint o = view->CellOrigin(k);
    return view->mapTo(&top, o + QPoint(10, 10));
  }
  QWindow* Win() { return top.windowHandle(); }
  void Move(QPoint p) { QTest::mouseMove(Win(), p); }
  void Press(QPoint p, Qt::MouseButton b = Qt::LeftButton) { QTest::mousePress(Win(), b, {}, p); }
  void Release(QPoint p, Qt::MouseButton b = Qt::LeftButton) {
    QTest::mouseRelease(Win(), b, {}, p);
  }
  QImage Shot() { return Grab(view); }
};

// Alt pressed or released alone, through the window as the keyboard sends it
// (Qt turns the modifier state of a modifier key's event into the state
// after it: the press arrives with Alt held, the release without).
void AltKey(QWindow* w, bool press) {
  qt_handleKeyEvent(w, press ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Alt,
                    press ? Qt::NoModifier : Qt::AltModifier);
  qApp->processEvents();
}

// Ten colours, entry k on pixel (k mod 5, k div 5), then a row of 3s and 7s.
const std::vector<std::string> kTen = {"01234", "56789", "33377"};

}  // namespace

class PaletteViewTest : public QObject {
  Q_OBJECT

 private slots:
  void gridFollowsThePane();
  void paintsColoursMarksPatternAndCurrentColour();
  void hoverReadsOutTheEntryAndFramesIt();
  void mergeByDragRemovesTheSourceAndUndoes();
  void dragBackOntoTheSourceMergesNothing();
  void pickedColourReleasedBeyondTheCountIsAppended();
  void pickedColourOnAnEntryRecoloursItAndADuplicateIsRefused();
  void clicksOfThePickLockAndAdjustTools();
  void rightButtonHighlightsAndDoubleClickMarksTransparent();
  void doubleClickOpensTheColourDialogExceptInFixedMode();
  void shiftAndAltAreTemporaryTools();
  void cursorFollowsToolAndEntry();
  void fixedPaletteModeShowsOnlyTheFixedEntries();
  void altDoesNotOpenTheMenuBar();
};

void PaletteViewTest::gridFollowsThePane() {
  ToolDoc d;
  RecordingHost host;
  // A strip of 260 x 100 on its own: 32 x 8 cells of 8 x 12.
  CPalView strip(d.doc, host);
  strip.resize(260, 100);
  QCOMPARE(strip.Grid().columns, 32);
  QCOMPARE(strip.Grid().cellWidth, 8);
  QCOMPARE(strip.Grid().cellHeight, 12);
  QCOMPARE(strip.Grid().markSize, 6);
  QCOMPARE(strip.EntryAtPoint(QPoint(256, 0)), NO_COLOR);
  // In a split window whose panes stand side by side the grid is 8 x 32,
  // also when the pane is wider than high.
  QSplitter side(Qt::Horizontal);
  auto* pane = new CPalView(d.doc, host);
  side.addWidget(new QWidget);
  side.addWidget(pane);
  side.resize(800, 200);
  side.setSizes({300, 500});
  side.show();
  QVERIFY(QTest::qWaitForWindowExposed(&side));
  QVERIFY(pane->width() > pane->height());
  QCOMPARE(pane->Grid().columns, 8);
  QCOMPARE(pane->Grid().rows, 32);
  // Stacked panes: 32 x 8.
  side.setOrientation(Qt::Vertical);
  side.resize(300, 800);
  QTRY_COMPARE(pane->Grid().columns, 32);
  // In a split window of the program's own (no QSplitter) the neighbouring
  // pane tells: beside it, 8 x 32 although wider than high...
  QWidget own;
  auto* views = new QWidget(&own);
  auto* palette = new CPalView(d.doc, host, &own);
  own.resize(900, 300);
  views->setGeometry(0, 0, 300, 300);
  palette->setGeometry(307, 0, 593, 300);
  own.show();
  QVERIFY(QTest::qWaitForWindowExposed(&own));
  QCOMPARE(palette->Grid().columns, 8);
  // ...above it, 32 x 8 although higher than wide.
  views->setGeometry(0, 0, 900, 100);
  palette->setGeometry(0, 107, 90, 193);
  QCOMPARE(palette->Grid().columns, 32);
}

void PaletteViewTest::paintsColoursMarksPatternAndCurrentColour() {
  PaletteWindow w;
  QVERIFY(w.d.Load(kTen, 10));
  Palette256& pal = w.d.doc.reducer.editState().palette;
  pal[2] = WithFlags(pal[2], PAL_LOCK);
  pal[3] = WithFlags(pal[3], PAL_LOCK2);
  pal[4] = WithFlags(pal[4], PAL_OFF);
  pal[200] = 0x00123456u;  // beyond the count: painted all the same
  w.d.doc.transIndex = 5;
  w.d.doc.curColor = 6;
  QVERIFY(w.Show());
  const QImage img = w.Shot();
  auto at = [&](int k, int dx, int dy) {
    const QPoint o = w.view->CellOrigin(k);
    return GrabAt(img, o.x() + dx, o.y() + dy);
  };
  const uint32_t base = w.view->palette().color(QPalette::Base).rgb() & 0xFFFFFFu;
  QCOMPARE(at(0, 5, 15), EntryColour(0));
  QCOMPARE(at(0, 0, 0), base);    // the frame
  QCOMPARE(at(0, 19, 19), base);  // the frame
  QCOMPARE(at(200, 10, 10), 0x123456u);
  QCOMPARE(at(4, 10, 10), 0xD0D0D0u);
  // Lock marks: white square at x 10..18, y 1..9, dark square one pixel in,
  // white (4 x 4) at x 14..17, y 2..5 leaving an L.
  QCOMPARE(at(2, 10, 1), 0xFFFFFFu);
  QCOMPARE(at(2, 11, 8), 0x000000u);
  QCOMPARE(at(2, 11, 2), 0x000000u);
  QCOMPARE(at(2, 15, 3), 0xFFFFFFu);
  QCOMPARE(at(3, 11, 8), 0xFF0000u);
  QCOMPARE(at(1, 11, 8), EntryColour(1));  // no lock, no mark
  // The transparent colour's pattern from the inner corner: .##..##. / #..##..#
  QCOMPARE(at(5, 1, 1), 0x000000u);
  QCOMPARE(at(5, 2, 1), 0xFFFFFFu);
  QCOMPARE(at(5, 1, 2), 0xFFFFFFu);
  QCOMPARE(at(5, 2, 2), 0x000000u);
  // The current colour: a white ellipse with a black outline over its colour.
  QCOMPARE(at(6, 10, 10), 0xFFFFFFu);
  QCOMPARE(at(6, 10, 3), 0x000000u);
  QCOMPARE(at(6, 1, 1), EntryColour(6));
}

void PaletteViewTest::hoverReadsOutTheEntryAndFramesIt() {
  PaletteWindow w;
  QVERIFY(w.d.Load(kTen, 10));
  Palette256& pal = w.d.doc.reducer.editState().palette;
  pal[3] = 0x00FF0A01u;
  pal[4] = WithFlags(pal[4], PAL_OFF);
  QVERIFY(w.Show());
  w.Move(w.Cell(3));
  QCOMPARE(w.host.status, std::string(" #  3  255  10   1  [4]"));
  QCOMPARE(w.d.doc.palSel[0], 3);
  QImage img = w.Shot();
  const QPoint c3 = w.view->CellOrigin(3), c5 = w.view->CellOrigin(5);
  QCOMPARE(GrabAt(img, c3.x(), c3.y()), 0x000000u);
  w.Move(w.Cell(5));
  img = w.Shot();
  QCOMPARE(GrabAt(img, c5.x(), c5.y()), 0x000000u);
  QVERIFY(GrabAt(img, c3.x(), c3.y()) != 0x000000u);
  w.Move(w.Cell(4));
  QVERIFY(w.host.status.ends_with("[--]"));
  // Beyond the count: no read-out, no frame.
  w.Move(w.Cell(40));
  QCOMPARE(w.host.status, std::string());
  QCOMPARE(w.d.doc.palSel[0], -1);
}

void PaletteViewTest::mergeByDragRemovesTheSourceAndUndoes() {
  PaletteWindow w;
  QVERIFY(w.d.Load(kTen, 10));
  QVERIFY(w.Show());
  const Palette256 before = w.d.doc.reducer.state().palette;
  w.Move(w.Cell(3));
  w.Press(w.Cell(3));
  QVERIFY(w.view->dragging);
  w.Move(w.Cell(5));
  w.Move(w.Cell(7));
  QCOMPARE(w.d.doc.palSel[1], 7);
  const QPoint c7 = w.view->CellOrigin(7);
  QCOMPARE(GrabAt(w.Shot(), c7.x(), c7.y()), 0xFF0000u);  // the drop target's red frame
  w.Release(w.Cell(7));
  QCOMPARE(w.d.doc.reducer.state().colnum, 9);
  QCOMPARE(w.d.Rows(), (std::vector<std::string>{"01263", "45678", "66666"}));
  QCOMPARE(PalRgb(w.d.doc.reducer.state().palette[6]), EntryColour(7));
  QCOMPARE(w.d.doc.reducer.state().useCount[6], 7);
  QCOMPARE(w.d.doc.palSel, (std::array<int, 3>{-1, -1, -1}));
  QVERIFY(!w.view->dragging);
  QCOMPARE(w.d.doc.IsModified(), 1);
  w.d.doc.Undo();
  QCOMPARE(w.d.doc.reducer.state().colnum, 10);
  QCOMPARE(w.d.Rows(), kTen);
  QVERIFY(w.d.doc.reducer.state().palette == before);
}

void PaletteViewTest::dragBackOntoTheSourceMergesNothing() {
  PaletteWindow w;
  QVERIFY(w.d.Load(kTen, 10));
  QVERIFY(w.Show());
  w.Move(w.Cell(3));
  w.Press(w.Cell(3));
  w.Move(w.Cell(7));
  w.Move(w.Cell(3));
  w.Release(w.Cell(3));
  QCOMPARE(w.d.doc.reducer.state().colnum, 10);
  QCOMPARE(w.d.Rows(), kTen);
  QCOMPARE(w.d.doc.undoValid, 0);
  // Out over the image view and back: the drag was given up on the way.
  w.Move(w.Cell(3));
  w.Press(w.Cell(3));
  w.Move(QPoint(50, 50));
  w.Move(w.Cell(7));
  w.Release(w.Cell(7));
  QCOMPARE(w.d.doc.reducer.state().colnum, 10);
}

void PaletteViewTest::pickedColourReleasedBeyondTheCountIsAppended() {
  PaletteWindow w;
  QVERIFY(w.d.Load(kTen, 10));
  w.d.ui.leftZoom = 8;  // the exact pixel is picked
  w.d.doc.settings.AutoLock = 1;
  QVERIFY(w.Show());
  // The original's pixel (2, 1) has entry 7's colour, which entry 7 keeps;
  // make the palette miss it so that the drop is new.
  w.d.doc.reducer.editState().palette[7] = 0x00010203u;
  w.Press(QPoint(2, 1));
  QCOMPARE(w.d.doc.pickPending, 1);
  w.Move(w.Cell(100));
  QCOMPARE(w.d.doc.palSel[2], 100);
  w.Release(w.Cell(100));
  QCOMPARE(w.d.doc.reducer.state().colnum, 11);
  QCOMPARE(PalRgb(w.d.doc.reducer.state().palette[10]), EntryColour(7));
  QCOMPARE(PalFlags(w.d.doc.reducer.state().palette[10]), PAL_LOCK);
  QCOMPARE(w.d.doc.pickPending, 0);
  QCOMPARE(w.d.doc.palSel[2], -1);
  // Released beside the grid: appended too.
  w.d.doc.reducer.editState().palette[3] = 0x00010204u;
  w.Press(QPoint(3, 0));
  w.Move(QPoint(645, 150));
  w.Release(QPoint(645, 150));
  QCOMPARE(w.d.doc.reducer.state().colnum, 12);
  QCOMPARE(PalRgb(w.d.doc.reducer.state().palette[11]), EntryColour(3));
  w.d.doc.Undo();
  QCOMPARE(w.d.doc.reducer.state().colnum, 11);
}

void PaletteViewTest::pickedColourOnAnEntryRecoloursItAndADuplicateIsRefused() {
  PaletteWindow w;
  QVERIFY(w.d.Load(kTen, 10));
  w.d.ui.leftZoom = 8;
  QVERIFY(w.Show());
  w.Press(QPoint(1, 0));  // entry 1's colour
  w.Move(w.Cell(8));
  w.Release(w.Cell(8));
  QCOMPARE(PalRgb(w.d.doc.reducer.state().palette[8]), EntryColour(1));
  QCOMPARE(w.d.doc.reducer.state().colnum, 10);
  // Beyond the count the same colour is refused.
  w.Press(QPoint(2, 0));
  w.Move(w.Cell(30));
  w.Release(w.Cell(30));
  QCOMPARE(w.d.doc.reducer.state().colnum, 10);
  QCOMPARE(w.d.ui.status[0], std::string("同じRGB値の色がすでに存在します"));
  // Released over the image view again: nothing is dropped.
  w.d.doc.reducer.editState().palette[4] = 0x00010203u;
  w.Press(QPoint(4, 0));
  w.Move(w.Cell(30));
  w.Move(QPoint(20, 20));
  w.Release(QPoint(20, 20));
  QCOMPARE(w.d.doc.reducer.state().colnum, 10);
  QCOMPARE(w.d.doc.pickPending, 0);
}

void PaletteViewTest::clicksOfThePickLockAndAdjustTools() {
  PaletteWindow w;
  QVERIFY(w.d.Load(kTen, 10));
  QVERIFY(w.Show());
  w.d.doc.toolId = ID_TOOL_PICK;
  w.Move(w.Cell(4));
  QTest::mouseClick(w.Win(), Qt::LeftButton, {}, w.Cell(4));
  QCOMPARE(w.d.doc.curColor, 4);
  const QPoint c4 = w.view->CellOrigin(4);
  QCOMPARE(GrabAt(w.Shot(), c4.x() + 10, c4.y() + 10), 0xFFFFFFu);  // the current-colour mark
  QTest::mouseClick(w.Win(), Qt::LeftButton, {}, w.Cell(12));       // beyond the count
  QCOMPARE(w.d.doc.curColor, 4);
  w.d.doc.toolId = ID_TOOL_LOCK;
  QTest::mouseClick(w.Win(), Qt::LeftButton, {}, w.Cell(2));
  QCOMPARE(PalFlags(w.d.doc.reducer.state().palette[2]), PAL_LOCK);
  w.d.doc.reducer.editState().palette[5] =
      WithFlags(w.d.doc.reducer.editState().palette[5], PAL_OFF);
  QTest::mouseClick(w.Win(), Qt::LeftButton, {}, w.Cell(5));
  QCOMPARE(PalFlags(w.d.doc.reducer.state().palette[5]), PAL_OFF);
  w.d.doc.toolId = ID_TOOL_ADJUST;
  QTest::mouseClick(w.Win(), Qt::LeftButton, {}, w.Cell(9));
  QCOMPARE(w.host.edited, std::vector<int>{9});
  QCOMPARE(w.d.doc.reducer.state().colnum, 10);  // none of these starts a merge
}

void PaletteViewTest::rightButtonHighlightsAndDoubleClickMarksTransparent() {
  PaletteWindow w;
  QVERIFY(w.d.Load(kTen, 10));
  QVERIFY(w.Show());
  const Palette256 before = w.d.doc.reducer.state().palette;
  w.Press(w.Cell(2), Qt::RightButton);
  QCOMPARE(w.d.doc.highlightOn, 1);
  QCOMPARE(w.d.doc.reducer.state().palette[2], 0x00000000u);
  QCOMPARE(w.d.doc.reducer.state().palette[3], 0x00FFFFFFu);
  QCOMPARE(w.d.doc.reducer.state().palette[10], before[10]);
  // A merge drag while the highlight is held would work on the black and
  // white palette: nothing happens.
  w.Move(w.Cell(3));
  w.Press(w.Cell(3));
  w.Move(w.Cell(5));
  w.Release(w.Cell(5));
  QCOMPARE(w.d.doc.reducer.state().colnum, 10);
  w.Release(w.Cell(2), Qt::RightButton);
  QCOMPARE(w.d.doc.highlightOn, 0);
  QVERIFY(w.d.doc.reducer.state().palette == before);
  QCOMPARE(w.d.Rows(), kTen);
  // With the lock tool the right press toggles lock 2 as well.
  w.d.doc.toolId = ID_TOOL_LOCK;
  QTest::mouseClick(w.Win(), Qt::RightButton, {}, w.Cell(6));
  QCOMPARE(PalFlags(w.d.doc.reducer.state().palette[6]), PAL_LOCK2);
  w.d.doc.toolId = ID_TOOL_POINT;
  QTest::mouseDClick(w.Win(), Qt::RightButton, {}, w.Cell(7));
  QCOMPARE(w.d.doc.transIndex, 7);
  QCOMPARE(w.d.doc.highlightOn, 0);
  QVERIFY(w.d.doc.reducer.state().palette[7] == before[7]);
  QTest::mouseDClick(w.Win(), Qt::RightButton, {}, w.Cell(7));
  QCOMPARE(w.d.doc.transIndex, -1);
}

void PaletteViewTest::doubleClickOpensTheColourDialogExceptInFixedMode() {
  PaletteWindow w;
  QVERIFY(w.d.Load(kTen, 10));
  QVERIFY(w.Show());
  QTest::mouseDClick(w.Win(), Qt::LeftButton, {}, w.Cell(6));
  QCOMPARE(w.host.edited, std::vector<int>{6});
  QTest::mouseDClick(w.Win(), Qt::LeftButton, {}, w.Cell(60));  // beyond the count
  QCOMPARE(w.host.edited.size(), size_t{1});
  w.d.doc.fixedPalMode = 1;
  w.d.doc.reducer.editState().fixColnum = 10;
  QTest::mouseDClick(w.Win(), Qt::LeftButton, {}, w.Cell(6));
  QCOMPARE(w.host.edited.size(), size_t{1});
  QCOMPARE(w.d.doc.reducer.state().colnum, 10);
}

void PaletteViewTest::shiftAndAltAreTemporaryTools() {
  PaletteWindow w;
  QVERIFY(w.d.Load(kTen, 10));
  QVERIFY(w.Show());
  w.d.doc.toolId = ID_TOOL_PEN;
  w.view->setFocus();
  QTest::keyPress(w.view, Qt::Key_Shift);
  QCOMPARE(w.d.doc.toolId, ID_TOOL_PICK);
  QTest::keyRelease(w.view, Qt::Key_Shift);
  QCOMPARE(w.d.doc.toolId, ID_TOOL_PEN);
  QTest::keyPress(w.view, Qt::Key_Alt);
  QCOMPARE(w.d.doc.toolId, ID_TOOL_LOCK);
  // The lock tool works while Alt is held.
  QTest::mouseClick(w.Win(), Qt::LeftButton, Qt::AltModifier, w.Cell(1));
  QCOMPARE(PalFlags(w.d.doc.reducer.state().palette[1]), PAL_LOCK);
  QTest::keyRelease(w.view, Qt::Key_Alt);
  QCOMPARE(w.d.doc.toolId, ID_TOOL_PEN);
  // Without a picture the keys do nothing.
  ToolDoc empty;
  CPalView bare(empty.doc, w.host);
  QTest::keyPress(&bare, Qt::Key_Shift);
  QCOMPARE(empty.doc.toolId, ID_TOOL_POINT);
}

void PaletteViewTest::cursorFollowsToolAndEntry() {
  PaletteWindow w;
  QVERIFY(w.d.Load(kTen, 10));
  w.d.doc.reducer.editState().palette[4] =
      WithFlags(w.d.doc.reducer.editState().palette[4], PAL_OFF);
  QVERIFY(w.Show());
  auto shows = [&](ToolCursor c) {
    return w.view->cursor().shape() == Qt::BitmapCursor &&
           w.view->cursor().pixmap().cacheKey() == CursorFor(c).pixmap().cacheKey();
  };
  struct Case {
    int tool, entry;
    bool bitmap;
    ToolCursor cursor;
  };
  for (const Case& c : std::vector<Case>{{ID_TOOL_PICK, 2, true, ToolCursor::Pick},
                                         {ID_TOOL_ADJUST, 2, true, ToolCursor::Adjust},
                                         {ID_TOOL_LOCK, 2, true, ToolCursor::Lock},
                                         {ID_TOOL_LOCK, 4, false, ToolCursor::Lock},  // PAL_OFF
                                         {ID_TOOL_PICK, 40, false, ToolCursor::Pick},
                                         {ID_TOOL_PEN, 2, false, ToolCursor::Pen}}) {
    w.d.doc.toolId = c.tool;
    w.Move(w.Cell(c.entry == 2 ? 3 : 2));
    w.Move(w.Cell(c.entry));
    QVERIFY2(shows(c.cursor) == c.bitmap,
             qPrintable(QString("tool %1 entry %2").arg(c.tool).arg(c.entry)));
    if (!c.bitmap) QCOMPARE(w.view->cursor().shape(), Qt::ArrowCursor);
  }
  // A picked colour on its way: the drop cursor over any cell.
  w.d.doc.toolId = ID_TOOL_PICK;
  w.Press(QPoint(1, 1));
  w.Move(w.Cell(40));
  QVERIFY(shows(ToolCursor::Change));
  w.Release(w.Cell(40));
}

void PaletteViewTest::fixedPaletteModeShowsOnlyTheFixedEntries() {
  PaletteWindow w;
  QVERIFY(w.d.Load(kTen, 10));
  w.d.doc.fixedPalMode = 1;
  w.d.doc.reducer.editState().fixColnum = 6;
  w.d.doc.reducer.editState().palette[7] =
      WithFlags(w.d.doc.reducer.editState().palette[7], PAL_LOCK);
  QVERIFY(w.Show());
  const QImage img = w.Shot();
  auto at = [&](int k, int dx, int dy) {
    const QPoint o = w.view->CellOrigin(k);
    return GrabAt(img, o.x() + dx, o.y() + dy);
  };
  QCOMPARE(at(5, 5, 15), EntryColour(5));
  QCOMPARE(at(7, 5, 15), 0xD0D0D0u);  // beyond the fixed count: grey, no lock mark
  QCOMPARE(at(7, 11, 8), 0xD0D0D0u);
  // Merging is not offered; picking works on the fixed entries.
  w.Move(w.Cell(3));
  w.Press(w.Cell(3));
  w.Move(w.Cell(5));
  w.Release(w.Cell(5));
  QCOMPARE(w.d.doc.reducer.state().colnum, 10);
  QCOMPARE(w.d.Rows(), kTen);
  w.d.doc.toolId = ID_TOOL_PICK;
  QTest::mouseClick(w.Win(), Qt::LeftButton, {}, w.Cell(7));
  QCOMPARE(w.d.doc.curColor, NO_COLOR);
  QTest::mouseClick(w.Win(), Qt::LeftButton, {}, w.Cell(5));
  QCOMPARE(w.d.doc.curColor, 5);
}

void PaletteViewTest::altDoesNotOpenTheMenuBar() {
  // A style whose menu bar takes Alt alone as its key.
  std::unique_ptr<QStyle> style(QStyleFactory::create("Windows"));
  QVERIFY(style);
  ToolDoc d;
  QVERIFY(d.Load(kTen, 10));
  RecordingHost host;
  QMainWindow win;
  win.setStyle(style.get());
  QMenuBar* bar = win.menuBar();
  bar->setStyle(style.get());
  bar->addMenu("ファイル(&F)")->addAction("開く");
  auto* central = new QWidget;
  auto* other = new QWidget(central);
  other->setFocusPolicy(Qt::StrongFocus);
  other->setGeometry(0, 0, 100, 100);
  auto* view = new CPalView(d.doc, host, central);
  view->setGeometry(0, 100, 640, 160);
  win.setCentralWidget(central);
  win.resize(640, 300);
  win.show();
  QVERIFY(QTest::qWaitForWindowExposed(&win));
  win.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&win));
  // Elsewhere Alt alone gives the menu bar the keyboard...
  other->setFocus();
  AltKey(win.windowHandle(), true);
  AltKey(win.windowHandle(), false);
  QVERIFY(bar->activeAction() != nullptr);
  QTest::keyClick(bar, Qt::Key_Escape);
  QTRY_VERIFY(bar->activeAction() == nullptr);
  // ...over the palette view it is the lock tool's key only.
  view->setFocus();
  QVERIFY(view->hasFocus());
  AltKey(win.windowHandle(), true);
  QCOMPARE(d.doc.toolId, ID_TOOL_LOCK);
  AltKey(win.windowHandle(), false);
  QVERIFY(bar->activeAction() == nullptr);
  QVERIFY(view->hasFocus());
  QCOMPARE(d.doc.toolId, ID_TOOL_POINT);
}

QTEST_MAIN(PaletteViewTest)
#include "tools_palette_test.moc"
