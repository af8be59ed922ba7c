// The image views' common base (see image_view.h).
#include "views/image_view.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPolygon>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimerEvent>
#include <QWheelEvent>
#include <algorithm>

#include "views/view_set.h"

namespace pava {

namespace {

// The ants move every 180 ms.
constexpr int kAntsInterval = 180;

// The phase of the ants, shared by the two views.
int antsPhase = 0;

ScrollCode CodeOfAction(int action) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
      return ScrollCode::LineUp;
    case QAbstractSlider::SliderSingleStepAdd:
      return ScrollCode::LineDown;
    case QAbstractSlider::SliderPageStepSub:
      return ScrollCode::PageUp;
    case QAbstractSlider::SliderPageStepAdd:
      return ScrollCode::PageDown;
    case QAbstractSlider::SliderMove:
      return ScrollCode::Thumb;
    case QAbstractSlider::SliderToMinimum:
      return ScrollCode::Top;
    case QAbstractSlider::SliderToMaximum:
      return ScrollCode::Bottom;
    default:
      return ScrollCode::Other;
  }
}

}  // namespace

CImageView::CImageView(CPavaDoc& doc, ViewHost& host, QWidget* parent)
    : QAbstractScrollArea(parent), doc_(doc), host_(host) {
  // The scroll bars are always there, disabled while there is nothing to scroll.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setMouseTracking(true);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent, false);
  for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
    bar->setSingleStep(kScrollLine);
    bar->setRange(0, 0);
    bar->setEnabled(false);
  }
  // Qt emits actionTriggered for user actions and before the bar takes its new value, so
  // OnBarAction can still replace the target. A plain setValue does not emit it.
  connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this,
          [this](int action) { OnBarAction(Qt::Horizontal, action); });
  connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
          [this](int action) { OnBarAction(Qt::Vertical, action); });
  colours_.fill(qRgb(0xD0, 0xD0, 0xD0));
}

CImageView::~CImageView() = default;

// ---- Zoom, size and scroll position ----

void CImageView::SetZoomValue(int zoom) {
  // An unknown zoom value is dropped and the previous one stays in force.
  if (IsZoomValue(zoom)) g_.zoom = zoom;
}

// Negative sizes become 0, which stands for no picture. Ranges and bars stay as they were until
// UpdateScrollBars runs.
void CImageView::SetSizes(int width, int height) {
  g_.image = {std::max(width, 0), std::max(height, 0)};
  g_.client = {viewport()->width(), viewport()->height()};
}

void CImageView::ChooseFitOrActual() {
  g_.client = {viewport()->width(), viewport()->height()};
  g_.ChooseFitOrActual();
}

// The client size must be read before the ranges are computed from it, and the bars are written
// last because they take the clamped position. The selection's screen form is not refreshed here;
// resizeEvent does that itself afterwards.
void CImageView::UpdateScrollBars() {
  g_.client = {viewport()->width(), viewport()->height()};
  g_.UpdateScrollRanges();
  WriteScrollBars();
  Invalidate();
}

void CImageView::SetStartPosition(int initPost) {
  g_.SetStartPosition(initPost);
  WriteScrollBars();
  Invalidate();
}

void CImageView::ScrollToPosition(Point pos) {
  const Point old = g_.scroll;
  g_.ScrollTo(pos);
  WriteScrollBars();
  // WriteScrollBars keeps scrollContentsBy from reacting, so the selection and the repaint have to
  // be handled here when the clamped position really changed.
  if (!(old == g_.scroll)) {
    SelectionToScreen();
    Invalidate();
  }
}

void CImageView::WriteScrollBars() {
  // Changing a bar calls scrollContentsBy at once. Without this flag it would read one new and one
  // old bar value and store that mixture in g_.scroll.
  writingBars_ = true;
  const std::pair<QScrollBar*, std::pair<int, int>> axes[] = {
      {horizontalScrollBar(), {g_.scrollMax.x, g_.page.x}},
      {verticalScrollBar(), {g_.scrollMax.y, g_.page.y}}};
  const int pos[] = {g_.scroll.x, g_.scroll.y};
  for (int i = 0; i < 2; ++i) {
    QScrollBar* bar = axes[i].first;
    const int max = axes[i].second.first;
    bar->setRange(0, max);
    bar->setPageStep(std::max(axes[i].second.second, 1));
    bar->setValue(pos[i]);
    // A frozen view keeps its bars disabled even with a range to scroll; SetFrozen(false) calls
    // this method again to enable them.
    bar->setEnabled(max > 0 && !frozen_);
  }
  writingBars_ = false;
}

bool CImageView::Linked() const {
  return doc_.settings.Scroll != 0;
}

void CImageView::OnBarAction(Qt::Orientation axis, int action) {
  if (frozen_) return;
  QScrollBar* bar = axis == Qt::Horizontal ? horizontalScrollBar() : verticalScrollBar();
  const ScrollCode code = CodeOfAction(action);
  const int ownMax = axis == Qt::Horizontal ? g_.scrollMax.x : g_.scrollMax.y;
  const int page = axis == Qt::Horizontal ? g_.page.x : g_.page.y;
  // During this signal value() is still the old position, while sliderPosition() already holds the
  // one Qt proposes. Steps therefore start from the old value and use the view's own step sizes,
  // and a thumb move takes the proposed position.
  const int target = ScrollTarget(code, bar->value(), ownMax, page, bar->sliderPosition());
  // A message of our own goes to the partner first: steps unchanged (each
  // view moves by its own steps), a thumb scaled to the partner's range.
  if (!forwarded_ && partner_ && Linked() && ownMax > 0 && code != ScrollCode::Other) {
    const int partnerMax =
        axis == Qt::Horizontal ? partner_->g_.scrollMax.x : partner_->g_.scrollMax.y;
    partner_->forwarded_ = true;
    partner_->ApplyScroll(axis, code, LinkedThumb(target, ownMax, partnerMax));
    partner_->forwarded_ = false;
  }
  // The bar takes the slider position once this signal returns.
  bar->setSliderPosition(target);
}

void CImageView::ApplyScroll(Qt::Orientation axis, ScrollCode code, int thumb) {
  if (frozen_) return;
  QScrollBar* bar = axis == Qt::Horizontal ? horizontalScrollBar() : verticalScrollBar();
  const int max = axis == Qt::Horizontal ? g_.scrollMax.x : g_.scrollMax.y;
  const int page = axis == Qt::Horizontal ? g_.page.x : g_.page.y;
  // setValue leads to scrollContentsBy, which stores the position and repaints, but not to
  // actionTriggered. The partner thus moves without sending the scroll back.
  bar->setValue(ScrollTarget(code, bar->value(), max, page, thumb));
}

// The deltas are ignored: both positions are read from the bars as absolute scroll units.
// OnBarAction and ApplyScroll rely on this call to bring g_.scroll in line with the bars.
void CImageView::scrollContentsBy(int, int) {
  if (writingBars_) return;
  const Point pos{horizontalScrollBar()->value(), verticalScrollBar()->value()};
  if (pos == g_.scroll) return;
  g_.ScrollTo(pos);
  SelectionToScreen();
  Invalidate();
}

void CImageView::wheelEvent(QWheelEvent* event) {
  if (frozen_) {
    // Accepting the event keeps a frozen view's wheel turns from passing on to the parent widget.
    event->accept();
    return;
  }
  QAbstractScrollArea::wheelEvent(event);
}

// ---- Selection ----

void CImageView::SetSelectionRect(const SelRect& sel) {
  // The old frame's pixels must be queued for repainting before selScreen_ is overwritten, or the
  // old frame would stay visible.
  UpdateFrameArea(selScreen_);
  if (sel.IsEmpty()) {
    ClearSelectionRect();
    return;
  }
  selRect_ = sel;
  selScreen_ = g_.SelectionToScreen(selRect_);
  UpdateFrameArea(selScreen_);
  StartMarchingAnts();
}

// Clearing also ends a running drag, so mouse moves that still arrive are ignored by
// StepSelectionDrag.
void CImageView::ClearSelectionRect() {
  StopMarchingAnts();
  UpdateFrameArea(selScreen_);
  selRect_ = {};
  selScreen_ = {};
  dragging_ = false;
}

void CImageView::SelectionToScreen() {
  selScreen_ = g_.SelectionToScreen(selRect_);
}

void CImageView::StartMarchingAnts() {
  // Starting a running timer again would restart its interval, so frequent calls could hold the
  // ants still.
  if (!timer_.isActive()) timer_.start(kAntsInterval, this);
}

void CImageView::StopMarchingAnts() {
  timer_.stop();
}

void CImageView::timerEvent(QTimerEvent* event) {
  if (event->timerId() != timer_.timerId()) {
    QAbstractScrollArea::timerEvent(event);
    return;
  }
  // The timer keeps running while the frame is hidden, but the shared phase is left alone, so a
  // view without a visible frame does not disturb the other one.
  if (selScreen_.IsNone() || !FrameShown()) return;
  // The counter is shared, so when both views animate and their ticks alternate, one draws phases
  // 0 and 8 and the other 4 and 12.
  phase_ = AdvanceAntsPhase(antsPhase);
  UpdateFrameArea(selScreen_);
}

void CImageView::UpdateFrameArea(const ScreenRect& sel) {
  if (sel.IsNone()) return;
  const ScreenRect r = sel.Normalized();
  // Both edges are inclusive, hence the added 1: left 10 and right 19 cover 10 pixels. Only four
  // strips one pixel thick are queued, which keeps each animation step cheap.
  const int w = r.right - r.left + 1, h = r.bottom - r.top + 1;
  QRegion area;
  area += QRect(r.left, r.top, w, 1);
  area += QRect(r.left, r.bottom, w, 1);
  area += QRect(r.left, r.top, 1, h);
  area += QRect(r.right, r.top, 1, h);
  viewport()->update(area);
}

Qt::CursorShape CImageView::HandleCursor(int handle) {
  switch (handle) {
    case kHandleLeft:
    case kHandleRight:
      return Qt::SizeHorCursor;
    case kHandleTop:
    case kHandleBottom:
      return Qt::SizeVerCursor;
    case kHandleBottom | kHandleRight:
    case kHandleTop | kHandleLeft:
      return Qt::SizeFDiagCursor;
    case kHandleBottom | kHandleLeft:
    case kHandleTop | kHandleRight:
      return Qt::SizeBDiagCursor;
    case kHandleMove:
      return Qt::SizeAllCursor;
    default:
      return Qt::ArrowCursor;
  }
}

void CImageView::BeginSelectionDrag(QPoint pos, int handle) {
  dragging_ = true;
  dragHandle_ = handle;
  StopMarchingAnts();
  // The start point is snapped like every later point, so at zoom 4 the deltas are multiples of 4
  // and edges move by whole picture pixels. Fit, actual size and reduced zooms use the raw point.
  mousePrev_ = g_.zoom >= 2 ? SnapToZoomGrid(ClientPoint(pos), g_.zoom) : ClientPoint(pos);
  phase_ = 0;
}

void CImageView::StepSelectionDrag(QPoint pos) {
  if (!dragging_) return;
  const Point p = g_.zoom > 1 ? SnapToZoomGrid(ClientPoint(pos), g_.zoom) : ClientPoint(pos);
  // TrackSelection changes selScreen_ in place, so the old frame is queued first and the new one
  // after it.
  UpdateFrameArea(selScreen_);
  const int handle = TrackSelection(
      selScreen_, dragHandle_, {p.x - mousePrev_.x, p.y - mousePrev_.y}, g_.imageOnScreen, g_.zoom);
  if (handle != dragHandle_) viewport()->setCursor(HandleCursor(handle));
  dragHandle_ = handle;
  // During a drag the screen form leads and the picture form is derived from it, the reverse of
  // SelectionToScreen.
  selRect_ = g_.SelectionToImage(selScreen_);
  phase_ = 0;
  UpdateFrameArea(selScreen_);
  // The next delta counts from this point even if the edge was stopped at the picture's border.
  // With an edge held at 199 and the pointer at 230, moving back to 225 takes the edge to 194.
  mousePrev_ = p;
}

// The selection stays and the ants remain stopped until StartMarchingAnts or SetSelectionRect is
// called.
void CImageView::EndSelectionDrag() {
  dragging_ = false;
}

// ---- Display ----

void CImageView::Invalidate() {
  // Rendering waits for paintEvent, so several calls before the next paint cost one render.
  dirty_ = true;
  viewport()->update();
}

void CImageView::Recolour() {
  // Nothing is lost by returning: unfreezing invalidates the view, and that render takes the
  // current palette.
  if (frozen_) return;
  // With a render pending the index image may belong to an older geometry, and a true-colour
  // display has no indices to recolour; both need a full render.
  if (!indexed_ || dirty_) {
    Invalidate();
    return;
  }
  TakePalette();
  ColourIndices();
  viewport()->update();
}

void CImageView::SetFrozen(bool frozen) {
  if (frozen_ == frozen) return;
  frozen_ = frozen;
  if (frozen) {
    if (dragging_) {
      // A drag cut off by freezing keeps the picture selection of its last step, and the screen
      // form is rebuilt from it.
      dragging_ = false;
      SelectionToScreen();
    }
    for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) bar->setEnabled(false);
  } else {
    WriteScrollBars();
    Invalidate();
  }
}

void CImageView::EnsureDisplaySize() {
  // At least 1 x 1, since a QImage without width or height is null and has no pixels to write.
  const QSize size(std::max(g_.client.width, 1), std::max(g_.client.height, 1));
  if (display_.size() != size) {
    display_ = QImage(size, QImage::Format_RGB32);
    display_.fill(Qt::white);
  }
}

void CImageView::TakePalette() {
  for (size_t i = 0; i < colours_.size(); ++i) {
    const PalEntry e = doc_.reducer.state().palette[i];
    colours_[i] = qRgb(PalRed(e), PalGreen(e), PalBlue(e));
  }
}

void CImageView::ColourIndices() {
  const int w = g_.draw.width, h = g_.draw.height;
  // The index image can be missing or smaller than the drawn extent; reading on would run past its
  // rows.
  if (indices_.isNull() || w > indices_.width() || h > indices_.height()) return;
  for (int y = 0; y < h; ++y) {
    const uchar* in = indices_.constScanLine(y);
    QRgb* out = reinterpret_cast<QRgb*>(display_.scanLine(y));
    for (int x = 0; x < w; ++x) out[x] = colours_[in[x]];
  }
}

bool CImageView::RenderIndexedPicture(std::span<const uint8_t> picture) {
  if (picture.empty() || g_.draw.width <= 0 || g_.draw.height <= 0) return false;
  const QSize size(g_.client.width, g_.client.height);
  if (indices_.size() != size) indices_ = QImage(size, QImage::Format_Indexed8);
  // QImage pads its rows to 4 bytes, so the stride is passed instead of the width: 101 columns
  // take 104 bytes.
  RenderIndexed(g_, picture.data(), picture.size(), indices_.bits(),
                static_cast<size_t>(indices_.bytesPerLine()));
  TakePalette();
  ColourIndices();
  indexed_ = true;
  return true;
}

bool CImageView::RenderTrueColourPicture(std::span<const uint8_t> picture) {
  if (picture.empty() || g_.draw.width <= 0 || g_.draw.height <= 0) return false;
  RenderTrueColour(g_, picture.data(), picture.size(), reinterpret_cast<uint32_t*>(display_.bits()),
                   static_cast<size_t>(display_.bytesPerLine()) / sizeof(uint32_t));
  // This sends Recolour to a full render, since indices_ no longer describes the display.
  indexed_ = false;
  return true;
}

// Meant for use while rendering, so it does not invalidate. It can change g_.draw, which is why
// paintEvent reads the extent after RenderPicture.
void CImageView::EnsureImageSize(int width, int height) {
  if (g_.image == ViewSize{width, height}) return;
  g_.image = {width, height};
  g_.UpdateScrollRanges();
  WriteScrollBars();
  SelectionToScreen();
}

void CImageView::TakeFocusOnHover() {
  if (window()->isActiveWindow() && !hasFocus()) setFocus(Qt::MouseFocusReason);
}

void CImageView::PaintDisplayPixel(int x, int y, QRgb colour) {
  if (x < 0 || y < 0 || x >= g_.draw.width || y >= g_.draw.height || display_.isNull()) return;
  // The geometry may already be larger than the display image when a resize has not been painted
  // yet.
  if (x >= display_.width() || y >= display_.height()) return;
  // The index image keeps its old value, so Recolour also removes the preview.
  reinterpret_cast<QRgb*>(display_.scanLine(y))[x] = colour;
  viewport()->update(QRect(x, y, 1, 1));
}

void CImageView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const QColor background = palette().color(QPalette::Base);
  if (dirty_ && !frozen_) {
    g_.client = {viewport()->width(), viewport()->height()};
    g_.CalcDrawExtent();
    EnsureDisplaySize();
    hasPicture_ = g_.client.width > 0 && g_.client.height > 0 && RenderPicture();
    if (hasPicture_) ++renderCount_;
    // Cleared even when nothing could be drawn: the background stays until the next Invalidate
    // instead of every paint trying again.
    dirty_ = false;
  }
  // A frozen view can be resized while its image keeps the old size, so the extent is limited to
  // the pixels that exist.
  const QRect drawn = hasPicture_ ? QRect(0, 0, std::min(g_.draw.width, display_.width()),
                                          std::min(g_.draw.height, display_.height()))
                                  : QRect();
  // Outside the drawn extent the background shows.
  const QRegion rest = QRegion(event->rect()) - QRegion(drawn);
  for (const QRect& r : rest) painter.fillRect(r, background);
  if (drawn.isEmpty()) return;
  // Going through the region's separate rectangles copies just the frame strips on an animation
  // tick, not their whole bounding box.
  for (const QRect& r : event->region()) {
    const QRect part = r & drawn;
    if (!part.isEmpty()) painter.drawImage(part.topLeft(), display_, part);
  }
  if (!FrameShown() || selScreen_.IsNone()) return;
  const auto pixels = SelectionFramePixels(selScreen_, {drawn.width(), drawn.height()}, phase_);
  QPolygon black, white;
  black.reserve(static_cast<int>(pixels.size()));
  white.reserve(static_cast<int>(pixels.size()));
  for (const FramePixel& p : pixels) (p.white ? white : black) << QPoint(p.x, p.y);
  painter.setPen(Qt::black);
  painter.drawPoints(black);
  painter.setPen(Qt::white);
  painter.drawPoints(white);
}

void CImageView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // The selection's screen form depends on the new scroll position and scale, so the ranges come
  // first.
  UpdateScrollBars();
  SelectionToScreen();
}

}  // namespace pava
