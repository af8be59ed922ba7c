// The image views' arithmetic (see view_geometry.h).
#include "views/geometry/view_geometry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace pava {

namespace {

// Division rounding towards minus infinity.
int FloorDiv(int a, int b) {
  int q = a / b;
  // C++ division truncates towards zero, so a negative quotient with a remainder is lowered by
  // one: -1 / 4 gives q = 0 and remainder -1, and the result becomes -1.
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// The nearest multiple of m (m > 0), halves rounded away from zero.
int RoundToMultiple(int v, int m) {
  // Half of m is added before the truncating division. With m = 4, 5 goes to 4 and 6 to 8;
  // negative values are negated first, so -6 goes to -8.
  if (v >= 0) return (v + m / 2) / m * m;
  return -((-v + m / 2) / m * m);
}

// One operand is widened before the multiplication, so a product of two int sizes cannot overflow;
// callers narrow the result only after dividing or limiting it.
int64_t Mul(int a, int b) {
  return static_cast<int64_t>(a) * b;
}

// Bytes per stored row, rounded up to a multiple of 4 by adding 3 and clearing the low two bits: 5
// pixels of 3 bytes are 15 bytes and take 16.
size_t RowPitch(int width, int bytesPerPixel) {
  return (static_cast<size_t>(width) * static_cast<size_t>(bytesPerPixel) + 3) & ~size_t{3};
}

// Extent of the drawn picture along one axis (client c, picture w, scroll s).
int DrawExtent(int zoom, int c, int w, int s, int fit) {
  if (w <= 0 || c <= 0) return 0;
  int extent = 0;
  if (zoom == 0) {
    extent = fit;
  } else if (zoom == 1) {
    extent = std::min(c, w - s);
  } else if (zoom < 0) {
    // In the reduced modes the scroll position counts client pixels, so it is subtracted after the
    // picture size has been divided.
    extent = std::min(c, w / -zoom - s);
  } else {
    // If the magnified rest of the picture overflows the client, n is rounded up so that a partly
    // visible last pixel still counts, and the limit c then cuts it. With zoom 4, c = 10 and w - s
    // = 5, n is 3, which gives 12, cut to 10. With w - s = 2 everything fits and the extent is 8.
    const int n = Mul(zoom, w - s) > c ? (c + zoom) / zoom : c / zoom;
    extent = static_cast<int>(std::min<int64_t>(c, Mul(zoom, std::min(w - s, n))));
  }
  // A scroll position beyond the picture would make the extent negative; it becomes 0, which
  // CanRender refuses.
  return std::max(extent, 0);
}

// Scroll limits along one axis.
void AxisRange(int zoom, int c, int w, int& max, int& page) {
  // Magnified views scroll in picture pixels and reduced ones in client pixels. For w = 100, c =
  // 50, zoom 4, 12 whole pixels fit, so max is 88 and page is 26 / 4 = 6. Zoom 0 must not come
  // here, since the other branch divides by -zoom; UpdateScrollRanges handles fit mode itself.
  if (zoom > 0) {
    max = w - c / zoom;
    page = (c - kScrollLine) / zoom;
  } else {
    const int k = -zoom;
    max = w / k - c;
    page = c - kScrollLine;
  }
  // A picture smaller than the client has nothing to scroll. The limit must not be negative,
  // because callers pass it to std::clamp as the upper bound.
  if (max < 0) max = 0;
}

}  // namespace

bool IsZoomValue(int zoom) {
  switch (zoom) {
    case 0:
    case 1:
    case 2:
    case 4:
    case 8:
    case -2:
    case -4:
      return true;
    default:
      return false;
  }
}

std::optional<int> ZoomOfInitZoom(int initZoom) {
  static constexpr int kZooms[] = {1, 2, 4, 8, -2, -4};
  // The setting counts from 1 and the table from 0, so 5 selects kZooms[4], which is -2.
  if (initZoom >= 1 && initZoom <= 6) return kZooms[initZoom - 1];
  return std::nullopt;
}

int AutoZoom(int width, int height, int paneWidth, int paneHeight) {
  // The zooms are tried from the largest down, so the first hit is the answer. A 100 x 50 picture
  // in a 500 x 300 pane fails at 8 (800 wide) and gets 4 (400 x 200). A picture exactly as large
  // as the pane fails even at 1.
  for (int z : {8, 4, 2, 1})
    if (Mul(width, z) < paneWidth && Mul(height, z) < paneHeight) return z;
  return kZoomFit;
}

ScreenRect ScreenRect::Normalized() const {
  return {std::min(left, right), std::min(top, bottom), std::max(left, right),
          std::max(top, bottom)};
}

// ---- Coordinate mapping ----

int ViewGeometry::ScreenToImageX(int x) const {
  // Floor division keeps points left of the view in the right column: x = -1 at zoom 4 with scroll
  // 10 gives 9, where plain division would give 10.
  if (zoom > 0) return FloorDiv(x, zoom) + scroll.x;
  // Scroll is in client pixels here, so it is added before scaling: x = 10 with scroll 5 at zoom
  // -2 gives picture column 30.
  if (zoom < 0) return -zoom * (x + scroll.x);
  if (fit.width == 0) return 0;
  // Adding half the divisor rounds to the nearest column: for a picture 1000 wide shown 300 wide,
  // x = 1 gives 1150 / 300 = 3.
  return static_cast<int>((Mul(x, image.width) + fit.width / 2) / fit.width);
}

int ViewGeometry::ScreenToImageY(int y) const {
  if (zoom > 0) return FloorDiv(y, zoom) + scroll.y;
  if (zoom < 0) return -zoom * (y + scroll.y);
  // A very flat picture can be fitted to height 0, for example 1000 x 1 in a 100 x 100 client, and
  // the division below would then fail.
  if (fit.height == 0) return 0;
  return static_cast<int>((Mul(y, image.height) + fit.height / 2) / fit.height);
}

int ViewGeometry::ImageToScreenX(int x) const {
  // Gives the first of the client columns a picture column covers: column 12 with scroll 10 at
  // zoom 4 starts at 8.
  if (zoom > 0) return zoom * (x - scroll.x);
  // Several picture columns share one client column here, so mapping to the screen and back can
  // lose the exact column: 24 and 25 both give 12 at zoom -2 without scroll.
  if (zoom < 0) return x / -zoom - scroll.x;
  if (image.width == 0) return 0;
  return static_cast<int>((Mul(x, fit.width) + image.width / 2) / image.width);
}

int ViewGeometry::ImageToScreenY(int y) const {
  if (zoom > 0) return zoom * (y - scroll.y);
  if (zoom < 0) return y / -zoom - scroll.y;
  if (image.height == 0) return 0;
  return static_cast<int>((Mul(y, fit.height) + image.height / 2) / image.height);
}

bool ViewGeometry::InsideImage(Point client) const {
  // Negative points are refused before mapping, because rounding in fit mode can pull them onto
  // the picture: x = -1 with image and fit width 300 gives -150 / 300 = 0.
  if (client.x < 0 || client.y < 0) return false;
  const Point p = ScreenToImage(client);
  return p.x >= 0 && p.y >= 0 && p.x < image.width && p.y < image.height;
}

// ---- Layout ----

void ViewGeometry::CalcFitSize() {
  const int w = image.width, h = image.height, cw = client.width, ch = client.height;
  // Without a picture the old fit size stays as it is.
  if (w <= 0 || h <= 0) return;
  // Otherwise the side that limits the scale is found by comparing cross products, which avoids
  // fractions. For 400 x 200 in 200 x 200, 40000 < 80000, so the width fills the client and the
  // height becomes 200 * 200 / 400 = 100.
  if (w < cw && h < ch)
    fit = {w, h};
  else if (Mul(h, cw) >= Mul(w, ch))
    fit = {static_cast<int>(Mul(w, ch) / h), ch};
  else
    fit = {cw, static_cast<int>(Mul(h, cw) / w)};
}

void ViewGeometry::ChooseFitOrActual() {
  // Only the zoom and perhaps the fit size change here; UpdateScrollRanges has to follow to bring
  // ranges, picture rectangle and drawn extent into line.
  if (image.width >= client.width || image.height >= client.height) {
    zoom = kZoomFit;
    CalcFitSize();
  } else {
    zoom = 1;
  }
}

void ViewGeometry::CalcImageRect() {
  const int w = image.width, h = image.height;
  if (w <= 0 || h <= 0) {
    imageOnScreen = {};
  } else if (zoom > 0) {
    // The rectangle covers the whole picture, including parts scrolled out of the client. Ten
    // columns at zoom 4 with scroll 3 run from -12 to 27, which is 40 client pixels.
    imageOnScreen = {-zoom * scroll.x, -zoom * scroll.y, zoom * (w - scroll.x) - 1,
                     zoom * (h - scroll.y) - 1};
  } else if (zoom < 0) {
    const int k = -zoom;
    imageOnScreen = {-scroll.x, -scroll.y, w / k - 1 - scroll.x, h / k - 1 - scroll.y};
  } else {
    imageOnScreen = {0, 0, fit.width - 1, fit.height - 1};
  }
}

void ViewGeometry::CalcDrawExtent() {
  // DrawExtent takes the fit size as it stands in fit mode, so it has to be renewed for the
  // current client first.
  if (zoom == kZoomFit) CalcFitSize();
  draw.width = DrawExtent(zoom, client.width, image.width, scroll.x, fit.width);
  draw.height = DrawExtent(zoom, client.height, image.height, scroll.y, fit.height);
}

void ViewGeometry::UpdateScrollRanges() {
  if (zoom == kZoomFit || image.width <= 0 || image.height <= 0) {
    page = {client.width - kScrollLine, client.height - kScrollLine};
    scrollMax = {0, 0};
    scroll = {0, 0};
    CalcFitSize();
  } else {
    AxisRange(zoom, client.width, image.width, scrollMax.x, page.x);
    AxisRange(zoom, client.height, image.height, scrollMax.y, page.y);
    // The old position may lie beyond the new range after a zoom or size change. It is clamped
    // before the two calls below, which both derive their results from it.
    scroll.x = std::clamp(scroll.x, 0, scrollMax.x);
    scroll.y = std::clamp(scroll.y, 0, scrollMax.y);
  }
  CalcImageRect();
  CalcDrawExtent();
}

void ViewGeometry::SetStartPosition(int initPost) {
  // The corners are taken from scrollMax, so UpdateScrollRanges must have run for the current zoom
  // and sizes.
  switch (initPost) {
    case 1:
      scroll = {0, scrollMax.y};
      break;
    case 2:
      scroll = {scrollMax.x, 0};
      break;
    case 3:
      scroll = scrollMax;
      break;
    case 4:
      scroll = {scrollMax.x / 2, scrollMax.y / 2};
      break;
    default:
      scroll = {0, 0};
      break;
  }
  CalcImageRect();
  CalcDrawExtent();
}

void ViewGeometry::ScrollTo(Point pos) {
  scroll = {std::clamp(pos.x, 0, scrollMax.x), std::clamp(pos.y, 0, scrollMax.y)};
  CalcImageRect();
  CalcDrawExtent();
}

SelRect ViewGeometry::SelectionToImage(const ScreenRect& sel) const {
  // The screen edges are inclusive, so one is added to right and bottom to get the exclusive
  // picture edges: 8..15 at zoom 4 without scroll becomes 2 and 4, the columns 2 and 3.
  return {ScreenToImageX(sel.left), ScreenToImageY(sel.top), ScreenToImageX(sel.right + 1),
          ScreenToImageY(sel.bottom + 1)};
}

ScreenRect ViewGeometry::SelectionToScreen(const SelRect& sel) const {
  if (sel.IsEmpty()) return {};
  ScreenRect r{ImageToScreenX(sel.left), ImageToScreenY(sel.top), ImageToScreenX(sel.right),
               ImageToScreenY(sel.bottom)};
  // Turns the exclusive edge back into an inclusive one, 16 into 15. When a reduced view maps both
  // edges to the same client pixel, nothing is subtracted, since right would fall below left.
  if (r.right - r.left > 0) --r.right;
  if (r.bottom - r.top > 0) --r.bottom;
  return r;
}

// ---- Scrolling ----

int ScrollTarget(ScrollCode code, int pos, int max, int page, int thumb) {
  // A client lower than a line gives no page; it still moves by one unit.
  page = std::max(page, 1);
  int target = pos;
  switch (code) {
    case ScrollCode::LineUp:
      // A line is 24 scroll units, not client pixels: at zoom 4 one step moves the picture by 96
      // client pixels.
      target = pos - kScrollLine;
      break;
    case ScrollCode::LineDown:
      target = pos + kScrollLine;
      break;
    case ScrollCode::PageUp:
      target = pos - page;
      break;
    case ScrollCode::PageDown:
      target = pos + page;
      break;
    case ScrollCode::Thumb:
      target = thumb;
      break;
    case ScrollCode::Top:
      target = 0;
      break;
    case ScrollCode::Bottom:
      target = max;
      break;
    case ScrollCode::Other:
      break;
  }
  // The inner max keeps the bounds in order for std::clamp even if the limit is negative. Other
  // passes through here too, so a position out of range is still corrected.
  return std::clamp(target, 0, std::max(max, 0));
}

int LinkedThumb(int thumb, int ownMax, int partnerMax) {
  // With no range on either side there is no proportion to keep, and a zero ownMax would divide by
  // zero. Otherwise 50 of 200 becomes 20 of 80.
  if (ownMax <= 0 || partnerMax <= 0) return 0;
  return static_cast<int>(Mul(std::clamp(thumb, 0, ownMax), partnerMax) / ownMax);
}

// ---- Selection ----

int HitTestSelection(const ScreenRect& sel, Point m) {
  if (sel.IsNone()) return 0;
  int handle = 0;
  if (m.y < sel.top - 3) return 0;
  // The vertical bits are found first and the horizontal ones added, so a corner gives two bits.
  // With top 10 and bottom 50 the bands are 7..12 and 47..52. In a very low selection they overlap
  // and the top wins, because it is tested first.
  if (m.y < sel.top + 3)
    handle |= kHandleTop;
  else if (m.y >= sel.bottom - 3) {
    if (m.y < sel.bottom + 3)
      handle |= kHandleBottom;
    else
      return 0;
  }
  if (m.x < sel.left - 3) return 0;
  if (m.x < sel.left + 3)
    handle |= kHandleLeft;
  else if (m.x >= sel.right - 3) {
    if (m.x < sel.right + 3)
      handle |= kHandleRight;
    else
      return 0;
  }
  return handle == 0 ? kHandleMove : handle;
}

Point SnapToZoomGrid(Point p, int zoom) {
  if (zoom <= 1) return p;
  // Rounds to the nearest grid line, for negative points as well: at zoom 4, 5 goes to 4, 6 to 8
  // and -3 to -4. Scroll counts whole picture pixels here, so grid lines are pixel edges at any
  // scroll position.
  return {zoom * FloorDiv(p.x + zoom / 2, zoom), zoom * FloorDiv(p.y + zoom / 2, zoom)};
}

int TrackSelection(ScreenRect& sel, int handle, Point delta, const ScreenRect& ios, int zoom) {
  // kHandleMove has all four bits set, so these four lines shift the whole rectangle without a
  // case of its own.
  if (handle & kHandleTop) sel.top += delta.y;
  if (handle & kHandleBottom) sel.bottom += delta.y;
  if (handle & kHandleLeft) sel.left += delta.x;
  if (handle & kHandleRight) sel.right += delta.x;
  if (handle != kHandleMove) {
    // An edge dragged past its opposite changes roles with it. The bit is swapped along with the
    // normalising below, so the next step goes on moving the edge under the mouse: a top edge
    // pulled below the bottom continues as the bottom.
    if (sel.bottom < sel.top) {
      if (handle & kHandleTop)
        handle = (handle & ~kHandleTop) | kHandleBottom;
      else if (handle & kHandleBottom)
        handle = (handle & ~kHandleBottom) | kHandleTop;
    }
    if (sel.right < sel.left) {
      if (handle & kHandleLeft)
        handle = (handle & ~kHandleLeft) | kHandleRight;
      else if (handle & kHandleRight)
        handle = (handle & ~kHandleRight) | kHandleLeft;
    }
  }
  sel = sel.Normalized();
  if (handle == kHandleMove) {
    // Both edges shift by the same overshoot, so a moved selection keeps its size.
    if (sel.left < ios.left) {
      const int d = ios.left - sel.left;
      sel.left += d;
      sel.right += d;
    } else if (sel.right > ios.right) {
      const int d = sel.right - ios.right;
      sel.left -= d;
      sel.right -= d;
    }
    if (sel.top < ios.top) {
      const int d = ios.top - sel.top;
      sel.top += d;
      sel.bottom += d;
    } else if (sel.bottom > ios.bottom) {
      const int d = sel.bottom - ios.bottom;
      sel.top -= d;
      sel.bottom -= d;
    }
  } else {
    // The upper bound is raised to at least the lower one, because std::clamp needs ordered bounds
    // even when the picture rectangle is empty.
    sel.left = std::clamp(sel.left, ios.left, std::max(ios.left, ios.right));
    sel.right = std::clamp(sel.right, ios.left, std::max(ios.left, ios.right));
    sel.top = std::clamp(sel.top, ios.top, std::max(ios.top, ios.bottom));
    sel.bottom = std::clamp(sel.bottom, ios.top, std::max(ios.top, ios.bottom));
  }
  if (zoom > 1) {
    sel.left = RoundToMultiple(sel.left, zoom);
    sel.top = RoundToMultiple(sel.top, zoom);
    // The inclusive edge is rounded as the exclusive one and then stepped back. At zoom 4, 5..14
    // becomes 4..15: left goes to 4, and 15 goes to 16, less 1. That is exactly three picture
    // pixels.
    sel.right = RoundToMultiple(sel.right + 1, zoom) - 1;
    sel.bottom = RoundToMultiple(sel.bottom + 1, zoom) - 1;
  }
  return handle;
}

SelRect WidenEmptySelection(SelRect sel) {
  if (sel.right == sel.left) {
    // A click at column 5 gives 4..5; at column 0 there is no room to the left, so it gives 0..1.
    if (sel.left > 0)
      --sel.left;
    else
      sel.right = 1;
  }
  if (sel.bottom == sel.top) {
    if (sel.top > 0)
      --sel.top;
    else
      sel.bottom = 1;
  }
  return sel;
}

CropStart InitialCropRect(const ViewGeometry& g) {
  const int w = g.draw.width, h = g.draw.height;
  // Each axis chooses its own inset: a drawn width of 45 gives 15 and leaves 15..30, while a
  // larger height still uses 20.
  const int m = w <= 60 ? w / 3 : 20;
  const int n = h <= 60 ? h / 3 : 20;
  CropStart start;
  start.screen = {m, n, w - m, h - n};
  start.image = {g.ScreenToImageX(m), g.ScreenToImageY(n), g.ScreenToImageX(w - m),
                 g.ScreenToImageY(h - n)};
  return start;
}

// ---- Marching ants ----

int AdvanceAntsPhase(int& shared) {
  const int phase = shared;
  shared += 4;
  // After 12 the sum is 16 and wraps to 0. The dash pattern repeats every 16 pixels, so the wrap
  // does not show.
  if (shared > 15) shared = 0;
  return phase;
}

std::vector<FramePixel> SelectionFramePixels(const ScreenRect& sel, ViewSize drawn, int phase) {
  std::vector<FramePixel> out;
  if (sel.IsNone()) return out;
  const ScreenRect r = sel.Normalized();
  const int dw = drawn.width, dh = drawn.height;
  // The walk is limited to the drawn extent beforehand, so a selection reaching far outside costs
  // no extra steps.
  const int xa = std::max(r.left, 0), xb = std::min(r.right, dw - 1);
  const int ya = std::max(r.top, 0), yb = std::min(r.bottom, dh - 1);
  // One counter runs through all four sides, so dashes continue around the corners. Each loop
  // leaves out its last corner, which the next side starts with.
  int counter = phase;
  auto put = [&](int x, int y) {
    // Bit 3 changes every 8 steps: starting at phase 4, four black pixels come first and then
    // eight white ones. The counter also advances for points that are not stored.
    if (x >= 0 && y >= 0 && x < dw && y < dh) out.push_back({x, y, (counter & 8) != 0});
    ++counter;
  };
  if (r.top >= 0 && r.left < dw && r.right > 0)
    for (int x = xa; x < xb; ++x) put(x, r.top);
  if (r.right < dw && r.top < dh && r.bottom > 0)
    for (int y = ya; y < yb; ++y) put(r.right, y);
  if (r.bottom < dh && r.left < dw && r.right > 0)
    for (int x = xb; x > xa; --x) put(x, r.bottom);
  if (r.left >= 0 && r.top < dh && r.bottom > 0)
    for (int y = yb; y > ya; --y) put(r.left, y);
  return out;
}

// ---- Rendering ----

namespace {

// The picture pixels the fit size keeps along one axis, in walking order:
// each pixel adds the fit size to an accumulator, and a pixel is kept each
// time the accumulator reaches the picture size.
std::vector<int> FitSamples(int size, int fitSize) {
  std::vector<int> kept;
  if (size <= 0 || fitSize <= 0) return kept;
  kept.reserve(static_cast<size_t>(fitSize));
  int64_t acc = 0;
  for (int i = 0; i < size && static_cast<int>(kept.size()) < fitSize; ++i) {
    acc += fitSize;
    // For size 5 and fit size 2 the sums are 2, 4, 6, so pixel 2 is kept and 1 remains; then 3 and
    // 5 keep pixel 4. As long as the fit size is not above the size, exactly fitSize pixels are
    // kept.
    if (acc >= size) {
      kept.push_back(i);
      acc -= size;
    }
  }
  return kept;
}

std::vector<int> AxisMap(int zoom, int extent, int s, int size, int fitSize, bool bottomUp) {
  // The entries start at 0, so positions beyond the kept pixels show pixel 0.
  std::vector<int> map(static_cast<size_t>(std::max(extent, 0)));
  if (zoom == kZoomFit) {
    if (!bottomUp) {
      const std::vector<int> kept = FitSamples(size, fitSize);
      for (int i = 0; i < extent && i < static_cast<int>(kept.size()); ++i)
        map[static_cast<size_t>(i)] = kept[static_cast<size_t>(i)];
    } else {
      // Rows are walked from the bottom line up and fill the output from the
      // bottom: output line extent-1-k shows the k-th row kept from below.
      const std::vector<int> kept = FitSamples(size, fitSize);
      for (int k = 0; k < extent && k < static_cast<int>(kept.size()); ++k)
        map[static_cast<size_t>(extent - 1 - k)] = size - 1 - kept[static_cast<size_t>(k)];
    }
    return map;
  }
  for (int i = 0; i < extent; ++i) {
    int v;
    if (zoom > 0)
      v = s + i / zoom;
    else
      v = (s + i) * -zoom;
    // The renderers use these values as indices without further tests, so they are held within the
    // picture.
    map[static_cast<size_t>(i)] = std::clamp(v, 0, size - 1);
  }
  return map;
}

bool CanRender(const ViewGeometry& g, size_t srcSize, int bytesPerPixel) {
  if (g.draw.width <= 0 || g.draw.height <= 0 || g.image.width <= 0 || g.image.height <= 0)
    return false;
  if (g.draw.width > g.client.width || g.draw.height > g.client.height) return false;
  // The row pointers are computed from the picture size alone, so the source must hold all padded
  // rows.
  return srcSize >= RowPitch(g.image.width, bytesPerPixel) * static_cast<size_t>(g.image.height);
}

}  // namespace

PixelMap MapDrawnPixels(const ViewGeometry& g) {
  PixelMap m;
  m.columns = AxisMap(g.zoom, g.draw.width, g.scroll.x, g.image.width, g.fit.width, false);
  m.lines = AxisMap(g.zoom, g.draw.height, g.scroll.y, g.image.height, g.fit.height, true);
  return m;
}

void RenderIndexed(const ViewGeometry& g, const uint8_t* src, size_t srcSize, uint8_t* dst,
                   size_t dstStride) {
  if (!src || !dst || !CanRender(g, srcSize, 1)) return;
  const PixelMap m = MapDrawnPixels(g);
  const size_t pitch = RowPitch(g.image.width, 1);
  const int dw = g.draw.width;
  for (int y = 0; y < g.draw.height; ++y) {
    uint8_t* out = dst + static_cast<size_t>(y) * dstStride;
    if (g.zoom > 1 && y % g.zoom != 0) {
      std::memcpy(out, out - dstStride, static_cast<size_t>(dw));
      continue;
    }
    // The map counts lines from the top while the rows are stored from the bottom, hence the
    // reversal.
    const uint8_t* row =
        src + static_cast<size_t>(g.image.height - 1 - m.lines[static_cast<size_t>(y)]) * pitch;
    if (g.zoom == 1) {
      std::memcpy(out, row + g.scroll.x, static_cast<size_t>(dw));
    } else {
      const int* col = m.columns.data();
      for (int x = 0; x < dw; ++x) out[x] = row[col[x]];
    }
  }
}

void RenderTrueColour(const ViewGeometry& g, const uint8_t* src, size_t srcSize, uint32_t* dst,
                      size_t dstStridePixels) {
  if (!src || !dst || !CanRender(g, srcSize, 3)) return;
  const PixelMap m = MapDrawnPixels(g);
  const size_t pitch = RowPitch(g.image.width, 3);
  const int dw = g.draw.width;
  for (int y = 0; y < g.draw.height; ++y) {
    uint32_t* out = dst + static_cast<size_t>(y) * dstStridePixels;
    if (g.zoom > 1 && y % g.zoom != 0) {
      // The stride counts pixels here, while memcpy counts bytes, so only the length is
      // multiplied.
      std::memcpy(out, out - dstStridePixels, static_cast<size_t>(dw) * sizeof(uint32_t));
      continue;
    }
    const uint8_t* row =
        src + static_cast<size_t>(g.image.height - 1 - m.lines[static_cast<size_t>(y)]) * pitch;
    const int* col = m.columns.data();
    for (int x = 0; x < dw; ++x) {
      const uint8_t* p = row + static_cast<size_t>(col[x]) * 3;
      // The bytes 0x10, 0x20, 0x30 become 0xFF302010.
      out[x] =
          0xFF000000u | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
    }
  }
}

std::string SelectionStatusText(const SelRect& sel) {
  char buf[96];
  // The right and bottom edges are exclusive, so the plain difference is the size: 10 to 30 prints
  // 20.
  std::snprintf(buf, sizeof buf, "左上：%d %d   サイズ：%d x %d", sel.left, sel.top,
                sel.right - sel.left, sel.bottom - sel.top);
  return buf;
}

}  // namespace pava
