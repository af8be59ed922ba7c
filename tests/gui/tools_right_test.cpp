// The right view's tools driven with the mouse and the keyboard on the real
// view set: the pen (freehand at zoom 4, straight lines written on release),
// colour change with the press clamped onto the picture, the right-button
// highlight, lock and transparent colour, the colour dialog, the temporary
// tools on Shift, Ctrl, Ctrl+Shift and Alt, and colours picked in either
// image view and released over the palette view.
#include <QKeyEvent>
#include <QTest>
#include <set>

#include "tests/gui/tools_fixture.h"
#include "tests/gui/views_test_ui.h"
#include "views/palette_view.h"
#include "views/tool_cursors.h"

using namespace pava;
using namespace pava::testing;
using pava::test::EntryColour;
using pava::test::RowColour;
using pava::test::RowsOf;
using pava::test::SetReduced;

namespace {

// A bench whose reduced picture is `rows` over `colnum` entries (see SetReduced).
struct ToolBench : ViewsBench {
  explicit ToolBench(const std::vector<std::string>& rows, int colnum)
      : ViewsBench({200, 150}, {200, 150}) {
    const int w = static_cast<int>(rows[0].size()), h = static_cast<int>(rows.size());
    ok = Open(w, h, [&](int x, int y) { return RowColour(rows, x, y); });
    if (!ok) return;
    SetReduced(doc, rows, colnum);
    views->PaletteChanged();
    views->InvalidateViews();
  }
  QWidget* Vp() { return right->viewport(); }
  CPalView* Palette() { return static_cast<CPalView*>(views->PaletteView()); }
  // The client point in the middle of picture pixel (x, y) of the right view.
  QPoint At(int x, int y) {
    const ViewGeometry& g = right->Geometry();
    const int z = std::max(g.zoom, 1);
    return {g.ImageToScreenX(x) + z / 2, g.ImageToScreenY(y) + z / 2};
  }
  // Whether the right view's cell of pixel (x, y) shows `colour` on every pixel.
  bool CellIs(const QImage& img, int x, int y, uint32_t colour) {
    const ViewGeometry& g = right->Geometry();
    const int z = std::max(g.zoom, 1);
    for (int dy = 0; dy < z; ++dy)
      for (int dx = 0; dx < z; ++dx)
        if ((img.pixel(g.ImageToScreenX(x) + dx, g.ImageToScreenY(y) + dy) & 0xFFFFFF) != colour)
          return false;
    return true;
  }
  bool ok = false;
};

std::vector<std::string> Flat(int w, int h, char c = '0') {
  return std::vector<std::string>(static_cast<size_t>(h), std::string(static_cast<size_t>(w), c));
}

std::vector<PixelPoint> LineWithEnd(PixelPoint a, PixelPoint b) {
  std::vector<PixelPoint> pts = LinePoints(a, b);
  pts.push_back(b);
  return pts;
}

}  // namespace

class RightToolsTest : public QObject {
  Q_OBJECT

 private slots:
  void freehandPenAtZoom4DrawsTheWholeJump();
  void straightLineIsWrittenOnlyOnRelease();
  void strokesAppearInTheLeftViewAtActualSize();
  void changeClampsAPressBesideThePicture();
  void rightPressHighlightsAColourUntilRelease();
  void antsComeBackAfterACommandEndsTheHighlight();
  void lockTransparentAndColourDialog();
  void temporaryToolsFollowTheKeys();
  void everyToolHasItsCursor();
  void addAndHiFiClicksGrowThePalette();
  void colourPickedOnTheLeftIsAppendedBeyondTheCount();
  void colourPickedOnTheRightRecoloursThePaletteEntry();
};

void RightToolsTest::freehandPenAtZoom4DrawsTheWholeJump() {
  ToolBench b(Flat(20, 8), 2);
  QVERIFY(b.ok);
  b.views->SetZoom(4);
  b.doc.toolId = ID_TOOL_PEN;
  b.doc.penMode = 1;
  b.doc.curColor = 1;
  Grab(b.right);  // the picture rendered once
  const int renders = b.right->RenderCount();
  QTest::mousePress(b.Vp(), Qt::LeftButton, {}, b.At(2, 2));
  QTest::mouseMove(b.Vp(), b.At(12, 5));  // ten pixels in one move
  const std::vector<PixelPoint> line = LineWithEnd({2, 2}, {12, 5});
  std::set<std::pair<int, int>> on;
  for (const PixelPoint& p : line) on.insert({p.x, p.y});
  QCOMPARE(b.doc.reducer.state().useCount[1], static_cast<int>(line.size()));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 20; ++x)
      QVERIFY2(IndexAt(b.doc, x, y) == (on.count({x, y}) ? 1 : 0),
               qPrintable(QString("pixel %1,%2").arg(x).arg(y)));
  // The preview paints 4 x 4 cells without rendering the picture again.
  QImage img = Grab(b.right);
  QCOMPARE(b.right->RenderCount(), renders);
  for (const PixelPoint& p : line) QVERIFY(b.CellIs(img, p.x, p.y, EntryColour(1)));
  QVERIFY(b.CellIs(img, 2, 5, EntryColour(0)));
  QVERIFY(b.CellIs(img, 12, 2, EntryColour(0)));
  QTest::mouseRelease(b.Vp(), Qt::LeftButton, {}, b.At(12, 5));
  img = Grab(b.right);
  QVERIFY(b.right->RenderCount() > renders);
  for (const PixelPoint& p : line) QVERIFY(b.CellIs(img, p.x, p.y, EntryColour(1)));
  QCOMPARE(b.doc.IsModified(), 1);
  b.doc.Undo();
  QCOMPARE(RowsOf(b.doc), Flat(20, 8));
  QVERIFY(b.CellIs(Grab(b.right), 7, 3, EntryColour(0)));
}

void RightToolsTest::straightLineIsWrittenOnlyOnRelease() {
  ToolBench b(Flat(12, 8), 2);
  QVERIFY(b.ok);
  b.views->SetZoom(4);
  b.doc.toolId = ID_TOOL_PEN;
  b.doc.penMode = 2;
  b.doc.curColor = 1;
  Grab(b.right);
  QTest::mousePress(b.Vp(), Qt::LeftButton, {}, b.At(1, 1));
  QTest::mouseMove(b.Vp(), b.At(8, 1));
  QVERIFY(b.CellIs(Grab(b.right), 5, 1, EntryColour(1)));  // the rubber line
  QTest::mouseMove(b.Vp(), b.At(8, 6));
  QCOMPARE(RowsOf(b.doc), Flat(12, 8));
  QImage img = Grab(b.right);
  QVERIFY(b.CellIs(img, 5, 1, EntryColour(0)));  // the old rubber line is gone
  QVERIFY(b.CellIs(img, 8, 1, EntryColour(0)));
  const std::vector<PixelPoint> line = LineWithEnd({1, 1}, {8, 6});
  for (const PixelPoint& p : line) QVERIFY(b.CellIs(img, p.x, p.y, EntryColour(1)));
  QTest::mouseRelease(b.Vp(), Qt::LeftButton, {}, b.At(8, 6));
  QCOMPARE(b.doc.reducer.state().useCount[1], static_cast<int>(line.size()));
  for (const PixelPoint& p : line) QCOMPARE(IndexAt(b.doc, p.x, p.y), 1);
  QVERIFY(b.CellIs(Grab(b.right), 8, 6, EntryColour(1)));
}

void RightToolsTest::strokesAppearInTheLeftViewAtActualSize() {
  ToolBench b(Flat(12, 8), 2);
  QVERIFY(b.ok);
  b.views->ToggleLeftActualSize();
  b.views->SetZoom(4);
  QVERIFY(b.views->LeftShowsReduced());
  b.doc.toolId = ID_TOOL_PEN;
  b.doc.curColor = 1;
  auto leftAt = [&](int x, int y) {
    const QImage img = Grab(b.left);
    const ViewGeometry& g = b.left->Geometry();
    return img.pixel(g.ImageToScreenX(x), g.ImageToScreenY(y)) & 0xFFFFFFu;
  };
  Grab(b.left);
  const int leftRenders = b.left->RenderCount();
  // Straight line: the rubber line shows on the left too, and goes again.
  b.doc.penMode = 2;
  QTest::mousePress(b.Vp(), Qt::LeftButton, {}, b.At(1, 1));
  QTest::mouseMove(b.Vp(), b.At(6, 1));
  QCOMPARE(leftAt(4, 1), EntryColour(1));
  QTest::mouseMove(b.Vp(), b.At(1, 6));
  QCOMPARE(leftAt(4, 1), EntryColour(0));
  QCOMPARE(leftAt(1, 4), EntryColour(1));
  QCOMPARE(b.left->RenderCount(), leftRenders);
  QTest::mouseRelease(b.Vp(), Qt::LeftButton, {}, b.At(1, 6));
  QCOMPARE(IndexAt(b.doc, 1, 4), 1);
  // Freehand: each pixel as it is set.
  b.doc.penMode = 1;
  QTest::mousePress(b.Vp(), Qt::LeftButton, {}, b.At(3, 3));
  QTest::mouseMove(b.Vp(), b.At(9, 3));
  for (int x = 3; x <= 9; ++x) QCOMPARE(leftAt(x, 3), EntryColour(1));
  QTest::mouseRelease(b.Vp(), Qt::LeftButton, {}, b.At(9, 3));
  QCOMPARE(leftAt(9, 3), EntryColour(1));
}

void RightToolsTest::changeClampsAPressBesideThePicture() {
  // Column 9 holds an area of 2 reached only through the last column.
  ToolBench b({"0000000002", "0000000002", "1111111111"}, 3);
  QVERIFY(b.ok);
  b.views->SetZoom(4);
  b.doc.toolId = ID_TOOL_CHANGE;
  b.doc.curColor = 1;
  const ViewGeometry& g = b.right->Geometry();
  const QPoint beside(g.draw.width + 20, b.At(0, 1).y());
  QTest::mousePress(b.Vp(), Qt::LeftButton, {}, beside);
  QTest::mouseRelease(b.Vp(), Qt::LeftButton, {}, beside);
  QCOMPARE(RowsOf(b.doc), (std::vector<std::string>{"0000000001", "0000000001", "1111111111"}));
  // The pointer was moved onto the last column.
  QCOMPARE(b.Vp()->mapFromGlobal(QCursor::pos()), QPoint(g.draw.width - 1, beside.y()));
  QVERIFY(b.CellIs(Grab(b.right), 9, 0, EntryColour(1)));
  // Without a current colour nothing changes.
  b.doc.curColor = NO_COLOR;
  QTest::mouseClick(b.Vp(), Qt::LeftButton, {}, b.At(0, 0));
  QCOMPARE(IndexAt(b.doc, 0, 0), 0);
  // Nor while the anti-alias preview is open: Cancel must find the picture
  // and its counts as they were.
  b.doc.curColor = 1;
  QVERIFY(b.doc.BeginAntiAliasPreview());
  const std::vector<std::string> before = RowsOf(b.doc);
  for (int tool : {ID_TOOL_CHANGE, ID_TOOL_ADD, ID_TOOL_PEN, ID_TOOL_HIFI}) {
    b.doc.toolId = tool;
    QTest::mouseClick(b.Vp(), Qt::LeftButton, {}, b.At(0, 0));
  }
  b.doc.AntiAliasCancel();
  QCOMPARE(RowsOf(b.doc), before);
  QCOMPARE(b.doc.reducer.state().colnum, 3);
  QCOMPARE(b.doc.reducer.state().useCount[0], 18);
  QCOMPARE(b.doc.reducer.state().useCount[1], 12);
}

void RightToolsTest::rightPressHighlightsAColourUntilRelease() {
  const std::vector<std::string> rows = {"0120", "2201", "1100"};
  ToolBench b(rows, 3);
  QVERIFY(b.ok);
  b.views->SetZoom(4);
  const QImage before = Grab(b.right);
  QTest::mousePress(b.Vp(), Qt::RightButton, {}, b.At(2, 0));  // entry 2
  QCOMPARE(b.doc.highlightOn, 1);
  const QImage lit = Grab(b.right);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x)
      QVERIFY(b.CellIs(
          lit, x, y,
          rows[static_cast<size_t>(y)][static_cast<size_t>(x)] == '2' ? 0x000000u : 0xFFFFFFu));
  // The left button does nothing while the highlight is held.
  b.doc.toolId = ID_TOOL_CHANGE;
  b.doc.curColor = 1;
  QTest::mouseClick(b.Vp(), Qt::LeftButton, {}, b.At(0, 0));
  QCOMPARE(IndexAt(b.doc, 0, 0), 0);
  QTest::mouseRelease(b.Vp(), Qt::RightButton, {}, b.At(2, 0));
  QCOMPARE(b.doc.highlightOn, 0);
  QCOMPARE(Grab(b.right), before);
  QCOMPARE(PalRgb(b.doc.reducer.state().palette[2]), EntryColour(2));
}

// A shortcut key's command ends the highlight while the button is still
// down; the release then finds nothing to end, and the selection's ants
// must start again all the same.
void RightToolsTest::antsComeBackAfterACommandEndsTheHighlight() {
  ToolBench b({"0120", "2201", "1100"}, 3);
  QVERIFY(b.ok);
  b.views->SetZoom(4);
  b.right->SetSelectionRect(SelRect{0, 0, 3, 2});
  QVERIFY(b.right->AntsRunning());
  QTest::mousePress(b.Vp(), Qt::RightButton, {}, b.At(2, 0));
  QCOMPARE(b.doc.highlightOn, 1);
  QVERIFY(!b.right->AntsRunning());
  QVERIFY(EndHighlight(b.doc));  // what every command does first
  QTest::mouseRelease(b.Vp(), Qt::RightButton, {}, b.At(2, 0));
  QCOMPARE(b.doc.highlightOn, 0);
  QVERIFY(b.right->AntsRunning());
}

// A double-click on a widget is its second press alone; the release that
// follows it is sent too, as the mouse does.
void RightToolsTest::lockTransparentAndColourDialog() {
  ToolBench b({"0120", "2201"}, 3);
  QVERIFY(b.ok);
  b.views->SetZoom(4);
  b.doc.toolId = ID_TOOL_LOCK;
  QTest::mouseClick(b.Vp(), Qt::LeftButton, {}, b.At(1, 0));
  QCOMPARE(PalFlags(b.doc.reducer.state().palette[1]), PAL_LOCK);
  // The right button with the lock tool: lock 2 instead, and the highlight.
  QTest::mouseClick(b.Vp(), Qt::RightButton, {}, b.At(1, 0));
  QCOMPARE(PalFlags(b.doc.reducer.state().palette[1]), PAL_LOCK2);
  QCOMPARE(b.doc.highlightOn, 0);
  b.doc.toolId = ID_TOOL_POINT;
  QTest::mouseDClick(b.Vp(), Qt::RightButton, {}, b.At(2, 0));
  QTest::mouseRelease(b.Vp(), Qt::RightButton, {}, b.At(2, 0));
  QCOMPARE(b.doc.transIndex, 2);
  QTest::mouseDClick(b.Vp(), Qt::RightButton, {}, b.At(2, 0));
  QTest::mouseRelease(b.Vp(), Qt::RightButton, {}, b.At(2, 0));
  QCOMPARE(b.doc.transIndex, -1);
  QTest::mouseDClick(b.Vp(), Qt::LeftButton, {}, b.At(3, 1));
  QTest::mouseRelease(b.Vp(), Qt::LeftButton, {}, b.At(3, 1));
  QCOMPARE(b.host.editedColors, std::vector<int>{1});
  b.doc.toolId = ID_TOOL_ADJUST;
  QTest::mouseClick(b.Vp(), Qt::LeftButton, {}, b.At(0, 1));
  QCOMPARE(b.host.editedColors, (std::vector<int>{1, 2}));
}

void RightToolsTest::temporaryToolsFollowTheKeys() {
  ToolBench b({"0120", "2201"}, 3);
  QVERIFY(b.ok);
  b.views->SetZoom(4);
  QVERIFY(QTest::qWaitForWindowActive(&b.window));
  b.right->setFocus();
  QTest::mouseMove(b.Vp(), b.At(2, 1));  // a move even where an earlier test left the pointer
  QTest::mouseMove(b.Vp(), b.At(1, 1));
  QVERIFY(b.right->MouseOverImage());
  b.doc.toolId = b.doc.prevToolId = ID_TOOL_PEN;
  QTest::keyPress(b.right, Qt::Key_Shift);
  QCOMPARE(b.doc.toolId, ID_TOOL_PICK);
  // A click with the temporary tool picks the colour.
  QTest::mouseClick(b.Vp(), Qt::LeftButton, Qt::ShiftModifier, b.At(1, 0));
  QCOMPARE(b.doc.curColor, 1);
  QTest::keyRelease(b.right, Qt::Key_Shift);
  QCOMPARE(b.doc.toolId, ID_TOOL_PEN);
  // Ctrl: the change tool, but only with a current colour.
  b.doc.curColor = NO_COLOR;
  QTest::keyPress(b.right, Qt::Key_Control);
  QCOMPARE(b.doc.toolId, ID_TOOL_PEN);
  QTest::keyRelease(b.right, Qt::Key_Control);
  b.doc.curColor = 2;
  QTest::keyPress(b.right, Qt::Key_Control);
  QCOMPARE(b.doc.toolId, ID_TOOL_CHANGE);
  QTest::keyRelease(b.right, Qt::Key_Control);
  QCOMPARE(b.doc.toolId, ID_TOOL_PEN);
  // Ctrl with Shift held: the add tool; both released, the pen again.
  QWindow* win = b.window.windowHandle();
  QTest::keyPress(win, Qt::Key_Shift);
  QCOMPARE(b.doc.toolId, ID_TOOL_PICK);
  QTest::keyPress(win, Qt::Key_Control, Qt::ShiftModifier);
  QCOMPARE(b.doc.toolId, ID_TOOL_ADD);
  QTest::keyRelease(win, Qt::Key_Control, Qt::ShiftModifier);
  QCOMPARE(b.doc.toolId, ID_TOOL_PEN);
  // Alt: the lock tool, and its shortcut override is taken from the menu bar.
  QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Alt, Qt::AltModifier);
  override.ignore();
  QApplication::sendEvent(b.right, &override);
  QVERIFY(override.isAccepted());
  QTest::keyPress(b.right, Qt::Key_Alt);
  QCOMPARE(b.doc.toolId, ID_TOOL_LOCK);
  QTest::keyRelease(b.right, Qt::Key_Alt);
  QCOMPARE(b.doc.toolId, ID_TOOL_PEN);
  // Off the picture the keys switch nothing and Alt stays the menu bar's.
  QTest::mouseMove(b.Vp(), QPoint(199, 149));
  QVERIFY(!b.right->MouseOverImage());
  QKeyEvent away(QEvent::ShortcutOverride, Qt::Key_Alt, Qt::AltModifier);
  away.ignore();
  QApplication::sendEvent(b.right, &away);
  QVERIFY(!away.isAccepted());
  QTest::keyPress(b.right, Qt::Key_Shift);
  QCOMPARE(b.doc.toolId, ID_TOOL_PEN);
  QTest::keyRelease(b.right, Qt::Key_Shift);
  // Escape over the picture: nothing on the press, the tool before on release.
  QTest::mouseMove(b.Vp(), b.At(1, 1));
  b.doc.prevToolId = ID_TOOL_LOCK;
  QTest::keyPress(b.right, Qt::Key_Escape);
  QCOMPARE(b.doc.toolId, ID_TOOL_PEN);
  QTest::keyRelease(b.right, Qt::Key_Escape);
  QCOMPARE(b.doc.toolId, ID_TOOL_LOCK);
  b.doc.toolId = b.doc.prevToolId = ID_TOOL_PEN;
  QTest::mouseMove(b.Vp(), QPoint(199, 149));
  // Escape off the picture gives the point tool.
  QTest::keyClick(b.right, Qt::Key_Escape);
  QCOMPARE(b.doc.toolId, ID_TOOL_POINT);
}

void RightToolsTest::everyToolHasItsCursor() {
  ToolBench b({"0120", "2201"}, 3);
  QVERIFY(b.ok);
  b.views->SetZoom(4);
  b.doc.curColor = 1;
  QTest::mouseMove(b.Vp(), b.At(2, 1));
  QTest::mouseMove(b.Vp(), b.At(1, 1));
  QVERIFY(b.right->MouseOverImage());
  auto cursorIs = [&](const QCursor& want) {
    const QCursor got = b.Vp()->cursor();
    if (want.shape() != Qt::BitmapCursor) return got.shape() == want.shape();
    return got.shape() == Qt::BitmapCursor && got.pixmap().cacheKey() == want.pixmap().cacheKey();
  };
  struct Case {
    int tool;
    bool selection;
    ToolCursor cursor;
  };
  for (const Case& c : std::vector<Case>{{ID_TOOL_PICK, false, ToolCursor::Pick},
                                         {ID_TOOL_CHANGE, false, ToolCursor::Change},
                                         {ID_TOOL_CHANGE, true, ToolCursor::ChangeInSel},
                                         {ID_TOOL_ADD, false, ToolCursor::Add},
                                         {ID_TOOL_ADD, true, ToolCursor::AddInSel},
                                         {ID_TOOL_ADJUST, false, ToolCursor::Adjust},
                                         {ID_TOOL_PEN, false, ToolCursor::Pen},
                                         {ID_TOOL_LOCK, false, ToolCursor::Lock}}) {
    b.doc.toolId = c.tool;
    b.views->SetSelection(c.selection ? SelRect{0, 0, 2, 2} : SelRect{});
    b.right->UpdateCursor();
    QVERIFY2(cursorIs(CursorFor(c.cursor)), qPrintable(QString("tool %1").arg(c.tool)));
  }
  b.views->SetSelection({});
  // Without a current colour (or room for a colour) the cursor stays as it
  // was: the lock tool's from the last case.
  b.doc.toolId = ID_TOOL_CHANGE;
  b.doc.curColor = NO_COLOR;
  b.right->UpdateCursor();
  QVERIFY(cursorIs(CursorFor(ToolCursor::Lock)));
  b.doc.toolId = ID_TOOL_ADD;
  b.doc.reducer.editState().colnum = 256;
  b.right->UpdateCursor();
  QVERIFY(cursorIs(CursorFor(ToolCursor::Lock)));
  b.doc.toolId = ID_TOOL_HIFI;
  b.right->UpdateCursor();
  QVERIFY(cursorIs(QCursor(Qt::ArrowCursor)));
}

void RightToolsTest::addAndHiFiClicksGrowThePalette() {
  ToolBench b({"0120", "2201"}, 3);
  QVERIFY(b.ok);
  b.views->SetZoom(4);
  b.doc.toolId = ID_TOOL_ADD;
  QTest::mouseClick(b.Vp(), Qt::LeftButton, {}, b.At(2, 0));  // the area of 2 at the top
  QCOMPARE(b.doc.reducer.state().colnum, 4);
  QCOMPARE(RowsOf(b.doc), (std::vector<std::string>{"0130", "2201"}));
  QVERIFY(b.CellIs(Grab(b.right), 2, 0, EntryColour(2)));
  // HiFi: the original colour of the spot becomes an entry and the picture
  // is converted again.
  b.doc.Undo();
  b.doc.reducer.editState().palette[1] =
      0x00010203u;  // entry 1's colour is no longer in the palette
  b.doc.toolId = ID_TOOL_HIFI;
  QTest::mouseClick(b.Vp(), Qt::LeftButton, {}, b.At(3, 1));
  QCOMPARE(b.doc.reducer.state().colnum, 4);
  QVERIFY(b.doc.HasColor(b.doc.ColorAt(3, 1)));
}

void RightToolsTest::colourPickedOnTheLeftIsAppendedBeyondTheCount() {
  // A flat block of entry 2 on the left, so that the 3 x 3 mean is its colour.
  const std::vector<std::string> rows = {"222200", "222201", "222211", "222211"};
  ToolBench b(rows, 3);
  QVERIFY(b.ok);
  b.doc.reducer.editState().palette[2] = 0x00010203u;  // the palette no longer has it
  b.doc.toolId = ID_TOOL_PICK;
  QWindow* win = b.window.windowHandle();
  QWidget* left = b.left->viewport();
  CPalView* pal = b.Palette();
  const QPoint from = left->mapTo(&b.window, QPoint(1, 1));
  const QPoint to = pal->mapTo(&b.window, pal->CellOrigin(100) + QPoint(4, 4));
  QTest::mousePress(win, Qt::LeftButton, {}, from);
  QCOMPARE(b.doc.pickPending, 1);
  QTest::mouseMove(win, to);
  QCOMPARE(b.doc.palSel[2], 100);  // the drop target is framed
  // The view under the grab shows the drop cursor, not its own.
  QCOMPARE(left->cursor().pixmap().cacheKey(), CursorFor(ToolCursor::Change).pixmap().cacheKey());
  QTest::mouseRelease(win, Qt::LeftButton, {}, to);
  QCOMPARE(b.doc.reducer.state().colnum, 4);
  QCOMPARE(PalRgb(b.doc.reducer.state().palette[3]), EntryColour(2));
  QCOMPARE(b.doc.pickPending, 0);
  QCOMPARE(b.doc.palSel[2], -1);
  b.doc.Undo();
  QCOMPARE(b.doc.reducer.state().colnum, 3);
}

void RightToolsTest::colourPickedOnTheRightRecoloursThePaletteEntry() {
  const std::vector<std::string> rows = {"222200", "222201", "222211", "222211"};
  ToolBench b(rows, 3);
  QVERIFY(b.ok);
  b.doc.toolId = ID_TOOL_PICK;
  QWindow* win = b.window.windowHandle();
  CPalView* pal = b.Palette();
  const QPoint from = b.Vp()->mapTo(&b.window, b.At(5, 3));  // entry 1
  const QPoint to = pal->mapTo(&b.window, pal->CellOrigin(0) + QPoint(4, 4));
  QTest::mousePress(win, Qt::LeftButton, {}, from);
  QCOMPARE(b.doc.curColor, 1);
  QTest::mouseMove(win, to);
  QTest::mouseRelease(win, Qt::LeftButton, {}, to);
  QCOMPARE(PalRgb(b.doc.reducer.state().palette[0]), b.doc.ColorAt(5, 3));
  QVERIFY(b.doc.ColorAt(5, 3) != EntryColour(0));
  QCOMPARE(b.doc.reducer.state().colnum, 3);
  // A hover over an image view takes the palette view's pointer frames away.
  QTest::mouseMove(win, pal->mapTo(&b.window, pal->CellOrigin(1) + QPoint(4, 4)));
  QCOMPARE(b.doc.palSel[0], 1);
  QTest::mouseMove(win, from);
  QCOMPARE(b.doc.palSel[0], -1);
}

QTEST_MAIN(RightToolsTest)
#include "tools_right_test.moc"
