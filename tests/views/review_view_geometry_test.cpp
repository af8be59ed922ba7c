// The image views' arithmetic checked against plain versions of its rules on
// many random pictures, clients, zooms and scroll positions: the rendering
// (the fit walk with its row and column accumulators included), the drawn
// extent, the handles around the selection and the selection drag.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "views/geometry/view_geometry.h"

namespace pava {
namespace {

constexpr int kZooms[] = {0, 1, 2, 4, 8, -2, -4};

ViewGeometry Random(std::mt19937& rng, int zoom) {
  ViewGeometry g;
  g.image = {1 + static_cast<int>(rng() % 40), 1 + static_cast<int>(rng() % 40)};
  g.client = {1 + static_cast<int>(rng() % 50), 1 + static_cast<int>(rng() % 50)};
  g.zoom = zoom;
  g.UpdateScrollRanges();
  g.ScrollTo({static_cast<int>(rng() % 60), static_cast<int>(rng() % 60)});
  return g;
}

// The picture pixel under every drawn client pixel, as a bottom-up buffer of
// the drawn extent is filled: point sampling by zoom, and in fit mode the walk
// from the bottom row up and from the left, keeping a row (a pixel) each time
// its accumulator reaches the picture's size.
std::vector<std::pair<int, int>> ReferenceSources(const ViewGeometry& g) {
  const int dw = g.draw.width, dh = g.draw.height, w = g.image.width, h = g.image.height;
  std::vector<std::pair<int, int>> out(static_cast<size_t>(dw * dh), {-1, -1});
  auto put = [&](int clientX, int clientY, int x, int y) {
    out[static_cast<size_t>(clientY * dw + clientX)] = {x, y};
  };
  if (g.zoom == 0) {
    int outRow = 0;  // counted from the bottom of the extent
    int a = 0;
    for (int bufferRow = 0; bufferRow < h; ++bufferRow) {
      a += g.fit.height;
      if (a < h) continue;
      a -= h;
      int outCol = 0, b = 0;
      for (int x = 0; x < w; ++x) {
        b += g.fit.width;
        if (b < w) continue;
        b -= w;
        if (outCol < dw && outRow < dh) put(outCol, dh - 1 - outRow, x, h - 1 - bufferRow);
        ++outCol;
      }
      ++outRow;
    }
    return out;
  }
  for (int y = 0; y < dh; ++y)
    for (int x = 0; x < dw; ++x) {
      if (g.zoom > 0)
        put(x, y, g.scroll.x + x / g.zoom, g.scroll.y + y / g.zoom);
      else
        put(x, y, (g.scroll.x + x) * -g.zoom, (g.scroll.y + y) * -g.zoom);
    }
  return out;
}

TEST(ReviewViewGeometry, RenderingMatchesThePlainSamplingOnRandomViews) {
  std::mt19937 rng(31);
  for (int round = 0; round < 1500; ++round) {
    const ViewGeometry g = Random(rng, kZooms[round % 7]);
    const int w = g.image.width, h = g.image.height;
    ASSERT_LE(g.draw.width, g.client.width);
    ASSERT_LE(g.draw.height, g.client.height);
    const size_t pitch = static_cast<size_t>((w + 3) / 4 * 4);
    std::vector<uint8_t> idx(pitch * static_cast<size_t>(h));
    // Pixel values that tell the picture's column and row apart.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        idx[static_cast<size_t>(h - 1 - y) * pitch + static_cast<size_t>(x)] =
            static_cast<uint8_t>(y * 41 + x);
    const size_t stride = static_cast<size_t>(g.client.width);
    std::vector<uint8_t> out(stride * static_cast<size_t>(g.client.height), 0xFF);
    RenderIndexed(g, idx.data(), idx.size(), out.data(), stride);
    const auto ref = ReferenceSources(g);
    for (int y = 0; y < g.draw.height; ++y)
      for (int x = 0; x < g.draw.width; ++x) {
        const auto [sx, sy] = ref[static_cast<size_t>(y * g.draw.width + x)];
        ASSERT_TRUE(sx >= 0 && sx < w && sy >= 0 && sy < h)
            << "round " << round << " zoom " << g.zoom << ": client " << x << "," << y
            << " shows no picture pixel (" << sx << "," << sy << ")";
        ASSERT_EQ(out[static_cast<size_t>(y) * stride + static_cast<size_t>(x)],
                  static_cast<uint8_t>(sy * 41 + sx))
            << "round " << round << " zoom " << g.zoom << " at " << x << "," << y;
      }
  }
}

// The drawn extent per axis as the rule states it, for positions within the
// scroll range.
int ReferenceExtent(int zoom, int c, int w, int s, int fit) {
  if (zoom == 0) return fit;
  if (zoom == 1) return std::min(c, w);
  if (zoom < 0) return std::min(c, w / -zoom);
  const int n = c < zoom * (w - s) ? (c + zoom) / zoom : c / zoom;
  return std::min(c, zoom * std::min(w, n));
}

TEST(ReviewViewGeometry, DrawnExtentFollowsTheRuleAndStaysOnThePicture) {
  std::mt19937 rng(8);
  for (int round = 0; round < 3000; ++round) {
    const ViewGeometry g = Random(rng, kZooms[round % 7]);
    ASSERT_GE(g.scroll.x, 0);
    ASSERT_LE(g.scroll.x, g.scrollMax.x);
    ASSERT_GE(g.scroll.y, 0);
    ASSERT_LE(g.scroll.y, g.scrollMax.y);
    EXPECT_EQ(g.draw.width, std::max(0, ReferenceExtent(g.zoom, g.client.width, g.image.width,
                                                        g.scroll.x, g.fit.width)))
        << "round " << round << " zoom " << g.zoom;
    EXPECT_EQ(g.draw.height, std::max(0, ReferenceExtent(g.zoom, g.client.height, g.image.height,
                                                         g.scroll.y, g.fit.height)))
        << "round " << round << " zoom " << g.zoom;
    // The last drawn client pixel still lies on the picture.
    if (g.draw.width > 0 && g.draw.height > 0 && g.zoom != 0) {
      EXPECT_LT(g.ScreenToImageX(g.draw.width - 1), g.image.width) << "round " << round;
      EXPECT_LT(g.ScreenToImageY(g.draw.height - 1), g.image.height) << "round " << round;
    }
  }
}

// The handle under a point, step by step as the rule states it.
int ReferenceHit(const ScreenRect& s, Point m) {
  int v;
  if (m.y < s.top - 3)
    return 0;
  else if (m.y < s.top + 3)
    v = 8;
  else if (m.y < s.bottom - 3)
    v = 0;
  else if (m.y < s.bottom + 3)
    v = 4;
  else
    return 0;
  if (m.x < s.left - 3) return 0;
  if (m.x < s.left + 3) {
    v |= 2;
  } else if (m.x >= s.right - 3) {
    if (m.x < s.right + 3)
      v |= 1;
    else
      return 0;
  }
  return v == 0 ? 15 : v;
}

TEST(ReviewViewGeometry, HandlesMatchTheBandsOnRandomRectangles) {
  std::mt19937 rng(77);
  for (int round = 0; round < 20000; ++round) {
    auto c = [&] { return static_cast<int>(rng() % 40); };
    ScreenRect s{c(), c(), 0, 0};
    s.right = s.left + static_cast<int>(rng() % 20);
    s.bottom = s.top + static_cast<int>(rng() % 20);
    if (s.IsNone()) continue;  // no selection: nothing to hit
    const Point m{c() + static_cast<int>(rng() % 20) - 10, c() + static_cast<int>(rng() % 20) - 10};
    ASSERT_EQ(HitTestSelection(s, m), ReferenceHit(s, m))
        << s.left << "," << s.top << "," << s.right << "," << s.bottom << " at " << m.x << ","
        << m.y;
  }
}

TEST(ReviewViewGeometry, RandomDragsKeepTheSelectionOnThePictureAndOnWholePixels) {
  std::mt19937 rng(4);
  const int handles[] = {1, 2, 4, 8, 5, 6, 9, 10, 15};
  for (int round = 0; round < 400; ++round) {
    const ViewGeometry g = Random(rng, kZooms[round % 7]);
    const ScreenRect ios = g.imageOnScreen;
    // Magnified, the pointer moves on the zoom grid (it is snapped), and a
    // selection starts on it: whole picture pixels.
    const int unit = std::max(g.zoom, 1);
    ScreenRect sel{ios.left + unit, ios.top + unit, ios.left + 2 * unit - 1,
                   ios.top + 2 * unit - 1};
    int handle = handles[rng() % 9];
    for (int step = 0; step < 20; ++step) {
      const ScreenRect before = sel;
      const int oldHandle = handle;
      const Point d{unit * (static_cast<int>(rng() % 41) - 20),
                    unit * (static_cast<int>(rng() % 41) - 20)};
      handle = TrackSelection(sel, handle, d, ios, g.zoom);
      // Normalised; magnified, an edge dragged onto the opposite one leaves
      // no whole pixel between them (right one before left), which the
      // release widens to one pixel.
      const int slack = g.zoom > 1 ? 1 : 0;
      ASSERT_LE(sel.left, sel.right + slack) << "round " << round;
      ASSERT_LE(sel.top, sel.bottom + slack) << "round " << round;
      const SelRect image = g.SelectionToImage(sel);
      ASSERT_LE(image.left, image.right);
      ASSERT_LE(image.top, image.bottom);
      // On the picture (a magnified picture's edges are whole pixels too).
      ASSERT_GE(sel.left, ios.left) << "round " << round;
      ASSERT_LE(sel.right, std::max(ios.left, ios.right)) << "round " << round;
      ASSERT_GE(sel.top, ios.top) << "round " << round;
      ASSERT_LE(sel.bottom, std::max(ios.top, ios.bottom)) << "round " << round;
      if (g.zoom > 1) {
        ASSERT_EQ(((sel.left % g.zoom) + g.zoom) % g.zoom, 0);
        ASSERT_EQ(((sel.right + 1) % g.zoom + g.zoom) % g.zoom, 0);
      }
      // A move never changes the size when the rectangle fits.
      if (oldHandle == 15 && ios.right - ios.left >= before.right - before.left &&
          ios.bottom - ios.top >= before.bottom - before.top) {
        ASSERT_EQ(sel.right - sel.left, before.right - before.left);
        ASSERT_EQ(sel.bottom - sel.top, before.bottom - before.top);
      }
      ASSERT_TRUE(handle == 15 ||
                  (handle > 0 && handle < 15 && (handle & 12) != 12 && (handle & 3) != 3))
          << handle;
    }
  }
}

}  // namespace
}  // namespace pava
