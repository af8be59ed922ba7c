// The image views' arithmetic: zoom levels, mapping, fit, scroll ranges and
// steps, linked scrolling, selection handles and snapping, the ants' frame
// and the rendering of the drawn extent.
#include "views/geometry/view_geometry.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace pava {

// Picture rectangles compare field by field (found by argument lookup).
static bool operator==(const SelRect& a, const SelRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

namespace {

ViewGeometry MakeGeometry(int w, int h, int cw, int ch, int zoom, Point scroll = {}) {
  ViewGeometry g;
  g.image = {w, h};
  g.client = {cw, ch};
  g.zoom = zoom;
  g.scroll = scroll;
  g.UpdateScrollRanges();
  g.ScrollTo(scroll);
  return g;
}

TEST(ViewGeometryTest, ZoomValuesAndStartZooms) {
  for (int z : {0, 1, 2, 4, 8, -2, -4}) EXPECT_TRUE(IsZoomValue(z)) << z;
  for (int z : {3, -1, 16, -8, 5}) EXPECT_FALSE(IsZoomValue(z)) << z;
  const std::pair<int, std::optional<int>> initZooms[] = {
      {0, std::nullopt}, {1, 1}, {2, 2}, {3, 4}, {4, 8}, {5, -2}, {6, -4}, {7, std::nullopt}};
  for (const auto& [setting, zoom] : initZooms) EXPECT_EQ(ZoomOfInitZoom(setting), zoom) << setting;

  struct Case {
    int w, h, pw, ph, zoom;
  } cases[] = {
      {10, 10, 100, 100, 8},   // 80 < 100
      {20, 10, 160, 100, 4},   // 160 is not below 160: the next smaller fits
      {30, 30, 100, 100, 2},   // 60 < 100, 120 does not fit
      {99, 50, 100, 100, 1},   // only actual size
      {100, 50, 100, 100, 0},  // as wide as the pane: fit
      {0, 0, 100, 100, 8},     // nothing to show fits anywhere
  };
  for (const Case& c : cases)
    EXPECT_EQ(AutoZoom(c.w, c.h, c.pw, c.ph), c.zoom) << c.w << "x" << c.h;
}

TEST(ViewGeometryTest, ScreenAndPictureCoordinatesMapBothWays) {
  struct Case {
    int zoom;
    Point scroll;
    int screen;    // client x
    int image;     // ScreenToImageX(screen)
    int imageIn;   // picture x
    int screenOf;  // ImageToScreenX(imageIn)
  } cases[] = {
      {1, {5, 0}, 10, 15, 15, 10}, {4, {3, 0}, 9, 5, 5, 8},
      {4, {3, 0}, -1, 2, 2, -4},  // left of the client: rounds towards minus infinity
      {8, {0, 0}, 63, 7, 8, 64},   {-2, {10, 0}, 7, 34, 35, 7},
      {-4, {0, 0}, 3, 12, 13, 3},
  };
  for (const Case& c : cases) {
    ViewGeometry g;
    g.image = {1000, 1000};
    g.zoom = c.zoom;
    g.scroll = {c.scroll.x, c.scroll.x};
    EXPECT_EQ(g.ScreenToImageX(c.screen), c.image) << "zoom " << c.zoom;
    EXPECT_EQ(g.ScreenToImageY(c.screen), c.image) << "zoom " << c.zoom;
    EXPECT_EQ(g.ImageToScreenX(c.imageIn), c.screenOf) << "zoom " << c.zoom;
  }

  // Fit: rounded proportions of the fit size, and 0 instead of a division by 0.
  ViewGeometry fit;
  fit.image = {1000, 500};
  fit.fit = {400, 200};
  EXPECT_EQ(fit.ScreenToImageX(1), 3);  // (1000 + 200) / 400
  EXPECT_EQ(fit.ScreenToImageX(399), 998);
  EXPECT_EQ(fit.ImageToScreenX(999), 400);  // (999 * 400 + 500) / 1000
  EXPECT_EQ(fit.ImageToScreenY(250), 100);
  ViewGeometry none;
  EXPECT_EQ(none.ScreenToImageX(50), 0);
  EXPECT_EQ(none.ImageToScreenY(50), 0);
}

TEST(ViewGeometryTest, FitSizeIsNeverEnlargedAndKeepsTheShape) {
  struct Case {
    int w, h, cw, ch;
    ViewSize fit;
  } cases[] = {
      {100, 50, 400, 300, {100, 50}},    // smaller on both axes: as it is
      {400, 50, 400, 300, {400, 50}},    // as wide as the client: scaled (by 1)
      {1000, 100, 400, 300, {400, 40}},  // wide
      {100, 1000, 400, 300, {30, 300}},  // tall
      {800, 600, 400, 300, {400, 300}},  // same shape
      {5640, 3172, 1000, 700, {1000, 562}},
  };
  for (const Case& c : cases) {
    ViewGeometry g;
    g.image = {c.w, c.h};
    g.client = {c.cw, c.ch};
    g.CalcFitSize();
    EXPECT_EQ(g.fit, c.fit) << c.w << "x" << c.h;
  }
  ViewGeometry empty;
  empty.client = {400, 300};
  empty.fit = {7, 7};
  empty.CalcFitSize();
  EXPECT_EQ(empty.fit, (ViewSize{7, 7}));  // nothing computed without a picture

  ViewGeometry small = MakeGeometry(100, 50, 400, 300, 8);
  small.ChooseFitOrActual();
  EXPECT_EQ(small.zoom, 1);
  ViewGeometry wide = MakeGeometry(400, 50, 400, 300, 8);
  wide.ChooseFitOrActual();
  EXPECT_EQ(wide.zoom, 0);
  EXPECT_EQ(wide.fit, (ViewSize{400, 50}));
}

TEST(ViewGeometryTest, ScrollRangesPagesAndExtentPerZoom) {
  struct Case {
    int zoom;
    Point scroll;
    Point max, page, clamped;
    ViewSize draw;
    ScreenRect onScreen;
  } cases[] = {
      // 1000 x 800 picture in a 400 x 300 client.
      {0, {50, 50}, {0, 0}, {376, 276}, {0, 0}, {375, 300}, {0, 0, 374, 299}},
      {1, {700, 700}, {600, 500}, {376, 276}, {600, 500}, {400, 300}, {-600, -500, 399, 299}},
      {2, {10, 20}, {800, 650}, {188, 138}, {10, 20}, {400, 300}, {-20, -40, 1979, 1559}},
      {8, {0, 0}, {950, 763}, {47, 34}, {0, 0}, {400, 300}, {0, 0, 7999, 6399}},
      {-2, {30, 150}, {100, 100}, {376, 276}, {30, 100}, {400, 300}, {-30, -100, 469, 299}},
      {-4, {30, 30}, {0, 0}, {376, 276}, {0, 0}, {250, 200}, {0, 0, 249, 199}},
  };
  for (const Case& c : cases) {
    const ViewGeometry g = MakeGeometry(1000, 800, 400, 300, c.zoom, c.scroll);
    EXPECT_EQ(g.scrollMax, c.max) << "zoom " << c.zoom;
    EXPECT_EQ(g.page, c.page) << "zoom " << c.zoom;
    EXPECT_EQ(g.scroll, c.clamped) << "zoom " << c.zoom;
    EXPECT_EQ(g.draw, c.draw) << "zoom " << c.zoom;
    EXPECT_EQ(g.imageOnScreen, c.onScreen) << "zoom " << c.zoom;
  }

  // Magnified with a partial last pixel: the extent covers the client.
  const ViewGeometry partial = MakeGeometry(101, 10, 403, 300, 4, {0, 0});
  EXPECT_EQ(partial.scrollMax.x, 1);  // 101 - 403 / 4
  EXPECT_EQ(partial.draw, (ViewSize{403, 40}));
  // Scrolled to the end at zoom 4 the extent stops at the last picture pixel.
  const ViewGeometry end = MakeGeometry(101, 10, 403, 300, 4, {1, 0});
  EXPECT_EQ(end.draw.width, 400);
  // No picture: nothing drawn, nothing to scroll.
  const ViewGeometry none = MakeGeometry(0, 0, 400, 300, 2, {5, 5});
  EXPECT_EQ(none.draw, (ViewSize{0, 0}));
  EXPECT_EQ(none.scrollMax, (Point{0, 0}));
  EXPECT_EQ(none.imageOnScreen, ScreenRect{});
}

TEST(ViewGeometryTest, StartPositions) {
  const std::pair<int, Point> cases[] = {{0, {0, 0}},     {1, {0, 500}},   {2, {600, 0}},
                                         {3, {600, 500}}, {4, {300, 250}}, {9, {0, 0}}};
  for (const auto& [post, scroll] : cases) {
    ViewGeometry g = MakeGeometry(1000, 800, 400, 300, 1, {123, 45});
    g.SetStartPosition(post);
    EXPECT_EQ(g.scroll, scroll) << post;
    EXPECT_EQ(g.imageOnScreen.left, -scroll.x) << post;
  }
}

TEST(ViewGeometryTest, ScrollStepsAreClampedToTheRange) {
  struct Case {
    ScrollCode code;
    int pos, thumb, result;
  } cases[] = {
      {ScrollCode::LineDown, 0, 0, 24},  {ScrollCode::LineDown, 90, 0, 100},
      {ScrollCode::LineUp, 30, 0, 6},    {ScrollCode::LineUp, 10, 0, 0},
      {ScrollCode::PageDown, 10, 0, 50}, {ScrollCode::PageDown, 70, 0, 100},
      {ScrollCode::PageUp, 30, 0, 0},    {ScrollCode::Thumb, 5, 77, 77},
      {ScrollCode::Thumb, 5, 170, 100},  {ScrollCode::Thumb, 5, -3, 0},
      {ScrollCode::Top, 55, 0, 0},       {ScrollCode::Bottom, 55, 0, 100},
      {ScrollCode::Other, 55, 99, 55},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ScrollTarget(c.code, c.pos, 100, 40, c.thumb), c.result)
        << static_cast<int>(c.code) << " from " << c.pos;
  // A client lower than a scroll line has a negative page: it still pages forward.
  EXPECT_EQ(ScrollTarget(ScrollCode::PageDown, 10, 100, -20, 0), 11);
  EXPECT_EQ(ScrollTarget(ScrollCode::LineDown, 0, 0, 40, 0), 0);

  // Linked thumbs are scaled to the partner's range.
  EXPECT_EQ(LinkedThumb(50, 100, 300), 150);
  EXPECT_EQ(LinkedThumb(100, 100, 37), 37);
  EXPECT_EQ(LinkedThumb(33, 100, 10), 3);
  EXPECT_EQ(LinkedThumb(50, 0, 300), 0);
  EXPECT_EQ(LinkedThumb(50, 100, 0), 0);
  EXPECT_EQ(LinkedThumb(2000000, 2000000, 2000000), 2000000);  // no overflow
}

TEST(ViewGeometryTest, HandlesAroundTheSelection) {
  const ScreenRect sel{100, 50, 200, 150};
  struct Case {
    Point mouse;
    int handle;
  } cases[] = {
      {{150, 100}, kHandleMove},
      {{150, 46}, 0},  // above the top band
      {{150, 47}, kHandleTop},
      {{150, 52}, kHandleTop},
      {{150, 53}, kHandleMove},
      {{150, 147}, kHandleBottom},
      {{150, 152}, kHandleBottom},
      {{150, 153}, 0},
      {{97, 100}, kHandleLeft},
      {{96, 100}, 0},
      {{202, 100}, kHandleRight},
      {{203, 100}, 0},
      {{100, 50}, kHandleTop | kHandleLeft},
      {{200, 150}, kHandleBottom | kHandleRight},
      {{99, 149}, kHandleBottom | kHandleLeft},
      {{201, 51}, kHandleTop | kHandleRight},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HitTestSelection(sel, c.mouse), c.handle) << c.mouse.x << "," << c.mouse.y;
  // On a small rectangle the top and left bands win.
  EXPECT_EQ(HitTestSelection({10, 10, 12, 12}, {11, 11}), kHandleTop | kHandleLeft);
  // No selection, no handle.
  EXPECT_EQ(HitTestSelection({}, {0, 0}), 0);
}

TEST(ViewGeometryTest, DraggingTheSelection) {
  const ScreenRect picture{0, 0, 399, 299};
  // The top edge dragged below the bottom edge becomes the bottom handle.
  ScreenRect sel{100, 50, 200, 150};
  int handle = TrackSelection(sel, kHandleTop, {0, 120}, picture, 1);
  EXPECT_EQ(handle, kHandleBottom);
  EXPECT_EQ(sel, (ScreenRect{100, 150, 200, 170}));
  // A corner turned over both ways.
  sel = {100, 50, 200, 150};
  handle = TrackSelection(sel, kHandleBottomRight, {-150, -150}, picture, 1);
  EXPECT_EQ(handle, kHandleTop | kHandleLeft);
  EXPECT_EQ(sel, (ScreenRect{50, 0, 100, 50}));
  // Moving against the edge slides along it without shrinking.
  sel = {100, 50, 200, 150};
  handle = TrackSelection(sel, kHandleMove, {250, -80}, picture, 1);
  EXPECT_EQ(handle, kHandleMove);
  EXPECT_EQ(sel, (ScreenRect{299, 0, 399, 100}));
  // Resizing against the edge clips the dragged edge.
  sel = {100, 50, 200, 150};
  TrackSelection(sel, kHandleBottomRight, {300, 300}, picture, 1);
  EXPECT_EQ(sel, (ScreenRect{100, 50, 399, 299}));
  // A picture scrolled partly off the client keeps the selection inside the picture.
  sel = {10, 10, 20, 20};
  TrackSelection(sel, kHandleMove, {-50, 0}, {-30, -30, 500, 500}, 1);
  EXPECT_EQ(sel, (ScreenRect{-30, 10, -20, 20}));
}

TEST(ViewGeometryTest, SelectionSnapsToPicturePixelsWhenMagnified) {
  const ScreenRect picture{0, 0, 399, 399};
  for (int zoom : {2, 4, 8}) {
    for (Point mouse : {Point{13, 27}, Point{1, 2}, Point{39, 77}, Point{6, 5}}) {
      const Point start = SnapToZoomGrid({5, 6}, zoom);
      const Point end = SnapToZoomGrid(mouse, zoom);
      EXPECT_EQ(start.x % zoom, 0);
      EXPECT_EQ(end.y % zoom, 0);
      ScreenRect sel{start.x, start.y, start.x, start.y};
      TrackSelection(sel, kHandleBottomRight, {end.x - start.x, end.y - start.y}, picture, zoom);
      EXPECT_EQ(sel.left % zoom, 0) << zoom;
      EXPECT_EQ(sel.top % zoom, 0) << zoom;
      EXPECT_EQ((sel.right + 1) % zoom, 0) << zoom;
      EXPECT_EQ((sel.bottom + 1) % zoom, 0) << zoom;
    }
  }
  // Halves round away from zero; negative points snap downwards too.
  EXPECT_EQ(SnapToZoomGrid({2, 6}, 4), (Point{4, 8}));
  EXPECT_EQ(SnapToZoomGrid({1, -3}, 4), (Point{0, -4}));
  EXPECT_EQ(SnapToZoomGrid({13, 27}, 1), (Point{13, 27}));

  // At zoom 4 the screen form of a picture selection snaps the same way.
  const ViewGeometry g = MakeGeometry(300, 300, 400, 400, 4, {2, 3});
  const ScreenRect screen = g.SelectionToScreen({5, 6, 9, 11});
  EXPECT_EQ(screen, (ScreenRect{12, 12, 27, 31}));
  EXPECT_EQ(g.SelectionToImage(screen), (SelRect{5, 6, 9, 11}));
}

TEST(ViewGeometryTest, SelectionFormsAndWidening) {
  const ViewGeometry g = MakeGeometry(100, 80, 400, 300, 1);
  EXPECT_EQ(g.SelectionToScreen({}), ScreenRect{});
  EXPECT_EQ(g.SelectionToScreen({3, 4, 3, 9}), ScreenRect{});  // empty is all zeros
  EXPECT_EQ(g.SelectionToScreen({3, 4, 10, 9}), (ScreenRect{3, 4, 9, 8}));
  EXPECT_EQ(g.SelectionToImage({3, 4, 9, 8}), (SelRect{3, 4, 10, 9}));

  struct Case {
    SelRect in, out;
  } cases[] = {
      {{0, 5, 0, 9}, {0, 5, 1, 9}},  // zero width at the left edge: column 0
      {{7, 5, 7, 9}, {6, 5, 7, 9}}, {{2, 0, 8, 0}, {2, 0, 8, 1}},
      {{2, 4, 8, 4}, {2, 3, 8, 4}}, {{2, 3, 8, 9}, {2, 3, 8, 9}},
  };
  for (const Case& c : cases) {
    const SelRect r = WidenEmptySelection(c.in);
    EXPECT_EQ(r.left, c.out.left);
    EXPECT_EQ(r.top, c.out.top);
    EXPECT_EQ(r.right, c.out.right);
    EXPECT_EQ(r.bottom, c.out.bottom);
  }
}

TEST(ViewGeometryTest, InitialCropRectangle) {
  const ViewGeometry big = MakeGeometry(300, 200, 400, 300, 1);
  CropStart s = InitialCropRect(big);
  EXPECT_EQ(s.screen, (ScreenRect{20, 20, 280, 180}));
  EXPECT_EQ(s.image.left, 20);
  EXPECT_EQ(s.image.right, 280);  // mapped without adding 1

  const ViewGeometry narrow = MakeGeometry(45, 200, 400, 300, 1);
  s = InitialCropRect(narrow);
  EXPECT_EQ(s.screen.left, 15);
  EXPECT_EQ(s.screen.right, 30);

  const ViewGeometry twice = MakeGeometry(300, 200, 400, 300, 2, {50, 40});
  s = InitialCropRect(twice);
  EXPECT_EQ(s.image.left, 60);     // 20 / 2 + 50
  EXPECT_EQ(s.image.bottom, 180);  // (300 - 20) / 2 + 40
}

TEST(ViewGeometryTest, MarchingAntsFrame) {
  int shared = 0;
  const int phases[] = {AdvanceAntsPhase(shared), AdvanceAntsPhase(shared),
                        AdvanceAntsPhase(shared), AdvanceAntsPhase(shared),
                        AdvanceAntsPhase(shared)};
  EXPECT_EQ(std::vector<int>(std::begin(phases), std::end(phases)),
            (std::vector<int>{0, 4, 8, 12, 0}));

  // Every pixel of the outline once, clockwise from the top-left corner,
  // in dashes of eight.
  const ScreenRect sel{10, 20, 29, 29};
  const auto frame = SelectionFramePixels(sel, {100, 100}, 0);
  ASSERT_EQ(frame.size(), 2u * 19 + 2u * 9);
  std::set<std::pair<int, int>> seen;
  for (const FramePixel& p : frame) {
    EXPECT_TRUE(p.x == 10 || p.x == 29 || p.y == 20 || p.y == 29) << p.x << "," << p.y;
    seen.insert({p.x, p.y});
  }
  EXPECT_EQ(seen.size(), frame.size());
  EXPECT_EQ(frame[0].x, 10);
  EXPECT_EQ(frame[0].y, 20);
  for (size_t i = 0; i < frame.size(); ++i) EXPECT_EQ(frame[i].white, (i & 8) != 0) << i;
  // A later phase moves the dashes by four.
  const auto moved = SelectionFramePixels(sel, {100, 100}, 4);
  ASSERT_EQ(moved.size(), frame.size());
  for (size_t i = 0; i < moved.size(); ++i) EXPECT_EQ(moved[i].white, ((i + 4) & 8) != 0) << i;
  // The same rectangle given upside down draws the same frame.
  const auto flipped = SelectionFramePixels({29, 29, 10, 20}, {100, 100}, 0);
  ASSERT_EQ(flipped.size(), frame.size());

  // Clipped to the drawn extent; edges outside it are not drawn.
  const auto clipped = SelectionFramePixels({-5, 10, 50, 30}, {40, 100}, 0);
  for (const FramePixel& p : clipped) {
    EXPECT_GE(p.x, 0);
    EXPECT_LT(p.x, 40);
    EXPECT_NE(p.x, -5);
  }
  EXPECT_FALSE(clipped.empty());
  EXPECT_TRUE(SelectionFramePixels({}, {100, 100}, 0).empty());
  EXPECT_TRUE(SelectionFramePixels({200, 200, 210, 210}, {100, 100}, 0).empty());
}

// A reference rendering, one client pixel at a time: magnified and reduced
// views by the mapping, fit by the proportion of kept rows and columns.
int ReferenceSource(const ViewGeometry& g, int client, bool vertical) {
  const int size = vertical ? g.image.height : g.image.width;
  const int fit = vertical ? g.fit.height : g.fit.width;
  const int s = vertical ? g.scroll.y : g.scroll.x;
  if (g.zoom > 0) return s + client / g.zoom;
  if (g.zoom < 0) return (s + client) * -g.zoom;
  // The k-th kept pixel is the first whose accumulated fit size reaches k + 1
  // picture sizes: ceil((k + 1) * size / fit) - 1.
  const int k = vertical ? fit - 1 - client : client;
  const int fromStart = static_cast<int>((static_cast<int64_t>(k + 1) * size + fit - 1) / fit - 1);
  return vertical ? size - 1 - fromStart : fromStart;
}

TEST(ViewGeometryTest, RenderingMatchesAPixelByPixelReference) {
  // A 13 x 9 picture whose pixels all differ.
  const int w = 13, h = 9;
  const size_t pitch8 = 16, pitch24 = 40;
  std::vector<uint8_t> idx(pitch8 * h, 0xEE), bgr(pitch24 * h, 0xEE);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t row = static_cast<size_t>(h - 1 - y);
      idx[row * pitch8 + x] = static_cast<uint8_t>(y * w + x);
      bgr[row * pitch24 + x * 3] = static_cast<uint8_t>(x);
      bgr[row * pitch24 + x * 3 + 1] = static_cast<uint8_t>(y);
      bgr[row * pitch24 + x * 3 + 2] = static_cast<uint8_t>(x + y);
    }
  struct Case {
    int zoom, cw, ch;
    Point scroll;
  } cases[] = {
      {1, 20, 20, {0, 0}}, {1, 6, 5, {4, 3}},   {2, 10, 7, {3, 2}}, {4, 21, 15, {2, 1}},
      {8, 30, 30, {9, 5}}, {-2, 5, 3, {1, 1}},  {-4, 5, 5, {0, 0}}, {0, 5, 4, {0, 0}},
      {0, 7, 9, {0, 0}},   {0, 30, 30, {0, 0}}, {0, 13, 3, {0, 0}},
  };
  for (const Case& c : cases) {
    const ViewGeometry g = MakeGeometry(w, h, c.cw, c.ch, c.zoom, c.scroll);
    ASSERT_GT(g.draw.width, 0);
    ASSERT_GT(g.draw.height, 0);
    std::vector<uint8_t> out8(static_cast<size_t>(c.cw * c.ch), 0xFF);
    std::vector<uint32_t> out32(static_cast<size_t>(c.cw * c.ch), 0);
    RenderIndexed(g, idx.data(), idx.size(), out8.data(), static_cast<size_t>(c.cw));
    RenderTrueColour(g, bgr.data(), bgr.size(), out32.data(), static_cast<size_t>(c.cw));
    for (int y = 0; y < c.ch; ++y)
      for (int x = 0; x < c.cw; ++x) {
        const size_t at = static_cast<size_t>(y * c.cw + x);
        if (x >= g.draw.width || y >= g.draw.height) {
          EXPECT_EQ(out8[at], 0xFF) << "outside the extent, zoom " << c.zoom;
          EXPECT_EQ(out32[at], 0u);
          continue;
        }
        const int sx = ReferenceSource(g, x, false), sy = ReferenceSource(g, y, true);
        ASSERT_LT(sx, w);
        ASSERT_LT(sy, h);
        EXPECT_EQ(out8[at], sy * w + sx) << "zoom " << c.zoom << " at " << x << "," << y;
        const uint32_t rgb = 0xFF000000u | static_cast<uint32_t>(sx + sy) << 16 |
                             static_cast<uint32_t>(sy) << 8 | static_cast<uint32_t>(sx);
        EXPECT_EQ(out32[at], rgb) << "zoom " << c.zoom << " at " << x << "," << y;
      }
  }
}

TEST(ViewGeometryTest, RenderingRefusesMissingOrShortPictures) {
  const ViewGeometry g = MakeGeometry(4, 4, 10, 10, 1);
  std::vector<uint8_t> out(100, 0x55);
  std::vector<uint8_t> shortPicture(15, 0);  // 16 bytes needed
  RenderIndexed(g, shortPicture.data(), shortPicture.size(), out.data(), 10);
  RenderIndexed(g, nullptr, 16, out.data(), 10);
  const ViewGeometry empty = MakeGeometry(4, 4, 0, 0, 1);
  std::vector<uint8_t> picture(16, 0);
  RenderIndexed(empty, picture.data(), picture.size(), out.data(), 10);
  for (uint8_t v : out) EXPECT_EQ(v, 0x55);
}

TEST(ViewGeometryTest, SelectionStatusText) {
  EXPECT_EQ(SelectionStatusText({3, 4, 13, 24}), "左上：3 4   サイズ：10 x 20");
}

}  // namespace
}  // namespace pava
