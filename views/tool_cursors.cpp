// The editing tools' cursors (see tool_cursors.h).
#include "views/tool_cursors.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <array>
#include <optional>

namespace pava {

namespace {

// Paints each tool cursor on a 32 by 32 transparent pixmap, the arrow first and the badge after
// it, and keeps the result per role. CursorFor looks the role up in a static table and calls Make
// only when the slot is still empty. Make paints nothing for the pointing role, which takes Qt's
// cross cursor. The two drawing functions share one painter, so whatever pen, brush and hints one
// leaves behind the next must set again.
constexpr int kSize = 32;

// The half coordinates put the 1-pixel outline on pixel centres, so the tip at (0.5, 0.5) colours
// pixel (0, 0), the hot spot Make passes on.
void DrawArrow(QPainter& p) {
  QPainterPath arrow;
  arrow.moveTo(0.5, 0.5);
  arrow.lineTo(0.5, 15.5);
  arrow.lineTo(4.5, 11.5);
  arrow.lineTo(7.5, 17.5);
  arrow.lineTo(9.5, 16.5);
  arrow.lineTo(6.5, 10.5);
  arrow.lineTo(11.5, 10.5);
  arrow.closeSubpath();
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::white);
  p.drawPath(arrow);
}

// The badges live in the square (13, 13) .. (31, 31).
void DrawBadge(QPainter& p, ToolCursor role) {
  p.setRenderHint(QPainter::Antialiasing, true);
  const QPen outline(Qt::black, 1.5);
  switch (role) {
    case ToolCursor::Pick: {  // a dropper pointing down-left
      p.setPen(QPen(Qt::black, 4, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(17, 28), QPointF(27, 18));
      p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
      // White, 2 wide, over black, 4 wide, leaves a 1-pixel dark edge on both sides.
      p.drawLine(QPointF(17, 28), QPointF(26, 19));
      p.setPen(outline);
      p.setBrush(Qt::black);
      p.drawEllipse(QPointF(27.5, 17.5), 3, 3);
      break;
    }
    case ToolCursor::Change:
    case ToolCursor::ChangeInSel: {  // a tilted bucket with a drop
      QPainterPath bucket;
      bucket.moveTo(16, 20);
      bucket.lineTo(23, 15);
      bucket.lineTo(29, 22);
      bucket.lineTo(22, 28);
      bucket.closeSubpath();
      p.setPen(outline);
      p.setBrush(Qt::white);
      p.drawPath(bucket);
      p.setBrush(Qt::black);
      p.drawEllipse(QPointF(16, 25), 1.8, 2.5);
      break;
    }
    case ToolCursor::Add:
    case ToolCursor::AddInSel: {  // a plus sign
      p.setRenderHint(QPainter::Antialiasing, false);
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::black);
      // With no pen and no antialiasing a rectangle fills exact pixels: this one covers columns 20
      // to 24, and the white one, inset by 1, covers 21 to 23.
      p.drawRect(20, 15, 5, 15);
      p.drawRect(15, 20, 15, 5);
      p.setBrush(Qt::white);
      p.drawRect(21, 16, 3, 13);
      p.drawRect(16, 21, 13, 3);
      break;
    }
    case ToolCursor::Adjust: {  // two sliders
      p.setPen(QPen(Qt::black, 2));
      p.drawLine(QPointF(15, 19), QPointF(30, 19));
      p.drawLine(QPointF(15, 26), QPointF(30, 26));
      p.setPen(outline);
      p.setBrush(Qt::white);
      p.drawRect(QRectF(18, 16, 4, 6));
      p.drawRect(QRectF(24, 23, 4, 6));
      break;
    }
    case ToolCursor::Pen: {  // a pencil
      QPainterPath pencil;
      pencil.moveTo(15, 30);
      pencil.lineTo(16.5, 25);
      pencil.lineTo(26, 15.5);
      pencil.lineTo(29.5, 19);
      pencil.lineTo(20, 28.5);
      pencil.closeSubpath();
      p.setPen(outline);
      p.setBrush(Qt::white);
      p.drawPath(pencil);
      p.setBrush(Qt::black);
      p.drawEllipse(QPointF(16, 29), 1.2, 1.2);
      break;
    }
    case ToolCursor::Lock: {  // a padlock
      p.setPen(QPen(Qt::black, 2));
      p.setBrush(Qt::NoBrush);
      // Qt counts arc angles in sixteenths of a degree, so this is the upper half circle; it ends
      // at y = 18, where the two straight lines take over.
      p.drawArc(QRectF(18, 13, 9, 10), 0, 180 * 16);
      p.drawLine(QPointF(18, 18), QPointF(18, 21));
      p.drawLine(QPointF(27, 18), QPointF(27, 21));
      p.setPen(outline);
      p.setBrush(Qt::black);
      p.drawRect(QRectF(15.5, 20.5, 14, 10));
      break;
    }
    case ToolCursor::Pointing:
      break;
  }
  if (role == ToolCursor::ChangeInSel || role == ToolCursor::AddInSel) {
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(Qt::NoBrush);
    // The solid white frame goes first so that the gaps between the black dashes stay visible on
    // dark pictures.
    p.setPen(QPen(Qt::white, 1));
    p.drawRect(12, 12, 19, 19);
    p.setPen(QPen(Qt::black, 1, Qt::DashLine));
    p.drawRect(12, 12, 19, 19);
  }
}

QCursor Make(ToolCursor role) {
  if (role == ToolCursor::Pointing) return QCursor(Qt::CrossCursor);
  QPixmap pix(kSize, kSize);
  pix.fill(Qt::transparent);
  {
    // The inner block ends the painter before the pixmap is handed to the cursor.
    QPainter p(&pix);
    DrawArrow(p);
    DrawBadge(p, role);
  }
  return QCursor(pix, 0, 0);
}

}  // namespace

const QCursor& CursorFor(ToolCursor role) {
  // One slot per enumerator, Pick = 0 to Pointing = 8; a new role needs a larger array. Filling on
  // demand matters, as a QPixmap needs a running QGuiApplication.
  static std::array<std::optional<QCursor>, 9> made;
  std::optional<QCursor>& c = made[static_cast<size_t>(role)];
  if (!c) c = Make(role);
  return *c;
}

}  // namespace pava
