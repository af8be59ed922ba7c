// The arithmetic of the two image views, without Qt: the seven zoom levels,
// the mapping between client (screen) and picture coordinates, the fit size,
// the scroll ranges and steps, linked scrolling, the selection with its
// handles and snapping, the marching-ants frame and the rendering of a
// bottom-up picture into a client-sized buffer.
//
// Client coordinates: x to the right, y down, from the view's top-left
// corner. Screen rectangles (the selection on screen, the picture on screen)
// are inclusive on all four sides; picture rectangles (SelRect) are
// half-open, x1 and y1 exclusive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "doc/window_place.h"
#include "engine/color_reducer.h"

namespace pava {

// ---- Zoom ----
// 0 fit (never enlarged), 1 actual size, 2/4/8 magnified (client pixels per
// picture pixel), -2/-4 reduced (every 2nd or 4th pixel shown).
constexpr int kZoomFit = 0;
bool IsZoomValue(int zoom);
// The start zoom of the setting "InitZoom" 1..6 (1, 2, 4, 8, -2, -4);
// nothing for 0 (each view chooses fit or actual size) and 7 (automatic).
std::optional<int> ZoomOfInitZoom(int initZoom);
// The automatic start zoom: the largest of 8, 4, 2, 1 at which the picture
// fits the pane strictly (W*z < PW and H*z < PH), else fit.
int AutoZoom(int width, int height, int paneWidth, int paneHeight);

struct ViewSize {
  int width = 0;
  int height = 0;
  bool operator==(const ViewSize&) const = default;
};

// A rectangle in client coordinates, right and bottom inclusive.
struct ScreenRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  // The empty selection: all four coordinates 0 (not drawn).
  bool IsNone() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  ScreenRect Normalized() const;
  bool operator==(const ScreenRect&) const = default;
};

// How a view maps its picture onto its client area.
struct ViewGeometry {
  ViewSize image;   // picture size in picture pixels (0 when none)
  ViewSize client;  // client area
  ViewSize fit;     // displayed size in fit mode
  ViewSize draw;    // part of the client area the picture covers, from the top-left corner
  int zoom = kZoomFit;
  Point scroll;     // scroll position in scroll units
  Point scrollMax;  // largest scroll position, never negative
  Point page;       // page step in scroll units
  ScreenRect imageOnScreen;

  int ScreenToImageX(int x) const;
  int ScreenToImageY(int y) const;
  int ImageToScreenX(int x) const;
  int ImageToScreenY(int y) const;
  Point ScreenToImage(Point p) const { return {ScreenToImageX(p.x), ScreenToImageY(p.y)}; }
  // The client point lies on a picture pixel.
  bool InsideImage(Point client) const;

  void CalcFitSize();
  // Fit when the picture is as large as the client on either axis, else 1.
  void ChooseFitOrActual();
  void CalcImageRect();
  void CalcDrawExtent();
  // Ranges, pages and the clamped scroll position for the zoom and the
  // client size; then the picture rectangle and the drawn extent.
  void UpdateScrollRanges();
  // "InitPost": 0 top left, 1 bottom left, 2 top right, 3 bottom right, 4 centre.
  void SetStartPosition(int initPost);
  // Sets the scroll position, clamped to [0, max] on each axis.
  void ScrollTo(Point pos);

  // The selection in picture coordinates from its screen form and back.
  SelRect SelectionToImage(const ScreenRect& sel) const;
  ScreenRect SelectionToScreen(const SelRect& sel) const;
};

// ---- Scrolling ----
constexpr int kScrollLine = 24;
enum class ScrollCode { LineUp, LineDown, PageUp, PageDown, Thumb, Top, Bottom, Other };
// The new position for a scroll code; Thumb takes `thumb`. Always in [0, max].
int ScrollTarget(ScrollCode code, int pos, int max, int page, int thumb);
// The partner view's position for a thumb moved in a linked view.
int LinkedThumb(int thumb, int ownMax, int partnerMax);

// ---- Selection ----
// Edge bits of a drag handle.
constexpr int kHandleTop = 8, kHandleBottom = 4, kHandleLeft = 2, kHandleRight = 1;
constexpr int kHandleMove = 15;
constexpr int kHandleBottomRight = kHandleBottom | kHandleRight;
// Which edges a press at `mouse` moves: bands of 6 pixels around the edges,
// 15 inside, 0 outside.
int HitTestSelection(const ScreenRect& sel, Point mouse);
// A client point snapped to the zoom grid (zoom > 1 only).
Point SnapToZoomGrid(Point p, int zoom);
// One drag step: moves the edges of `handle` by `delta`, swaps the handle
// when the rectangle turned over, normalises it, keeps it inside the picture
// on screen (moving slides along the edge, resizing clips the edge) and at
// zoom > 1 rounds it to whole picture pixels. Returns the new handle.
int TrackSelection(ScreenRect& sel, int handle, Point delta, const ScreenRect& imageOnScreen,
                   int zoom);
// A selection released with no width or height becomes one pixel wide or
// high: x0 moves left by one when it can, else x1 becomes 1; the same for y.
SelRect WidenEmptySelection(SelRect sel);
// The crop rectangle a crop page starts with, inset by 20 pixels (a third of
// the drawn size up to 60 pixels): screen form and its picture form (right
// and bottom edges mapped without adding 1).
struct CropStart {
  ScreenRect screen;
  SelRect image;
};
CropStart InitialCropRect(const ViewGeometry& g);

// ---- The marching-ants frame ----
// The phase counter both views share: returns the phase to draw with and
// advances it by 4 (0, 4, 8, 12, 0, ...).
int AdvanceAntsPhase(int& shared);
struct FramePixel {
  int x;
  int y;
  bool white;
};
// The frame's pixels, clockwise from the top-left corner, clipped to the
// drawn extent; dashes of 8 black and 8 white pixels starting at `phase`.
// Nothing for the empty selection (all coordinates 0).
std::vector<FramePixel> SelectionFramePixels(const ScreenRect& sel, ViewSize drawn, int phase);

// ---- Rendering ----
// The picture pixel every drawn client column and line shows (the columns
// left to right, the lines top-down; picture y counted from the top line).
struct PixelMap {
  std::vector<int> columns;
  std::vector<int> lines;
};
PixelMap MapDrawnPixels(const ViewGeometry& g);
// Fill the drawn extent of a top-down destination from a bottom-up picture
// of g.image with rows padded to 4 bytes. Indexed: one byte per pixel in and
// out. True colour: blue, green, red in; 0xFFRRGGBB words out. Nothing when
// the extent or the picture is empty or `src` is shorter than the picture.
void RenderIndexed(const ViewGeometry& g, const uint8_t* src, size_t srcSize, uint8_t* dst,
                   size_t dstStride);
void RenderTrueColour(const ViewGeometry& g, const uint8_t* src, size_t srcSize, uint32_t* dst,
                      size_t dstStridePixels);

// ---- Status texts ----
// "左上：%d %d   サイズ：%d x %d" of a picture selection.
std::string SelectionStatusText(const SelRect& sel);

}  // namespace pava
