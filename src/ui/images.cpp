/*
 * Every picture here is drawn in code. Each one is a painter callback that Draw runs on a
 * transparent, antialiased square pixmap, which is then wrapped in a QIcon. The tree and output
 * image lists are built once, on first call, into function-local statics and shared after that.
 * FormatGlyph and ButtonGlyph draw a fresh icon on each call, except ShowMap and About, which
 * reuse tree images 10 and 9. A format glyph's colour comes from that format's table entry.
 */
#include "ui/images.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

#include "formats/formattable.h"

namespace {

// Size defaults to 16 because every callback here draws in 0..16 coordinates. The painter lives in
// its own block, so it has ended and all drawing is finished before the pixmap becomes an icon.
QIcon Draw(const std::function<void(QPainter&)>& Paint, int Size = 16) {
  QPixmap pm(Size, Size);
  // Without this fill, the parts no callback covers would show whatever the new pixmap happens to
  // hold.
  pm.fill(Qt::transparent);
  {
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, true);
    Paint(p);
  }
  return QIcon(pm);
}

// This changes the painter's font and pen, so anything the same callback draws afterwards uses
// them too.
void Letter(QPainter& p, const QRect& r, const QString& s, QColor c, int px = 11) {
  QFont f = p.font();
  f.setPixelSize(px);
  f.setBold(true);
  p.setFont(f);
  p.setPen(c);
  p.drawText(r, Qt::AlignCenter, s);
}

// The body spans 1..15 by 4..14, and the tab sits on top at 1..7 by 2..4.
void Folder(QPainter& p, QColor fill) {
  p.setPen(QColor(120, 90, 20));
  p.setBrush(fill);
  p.drawRect(1, 4, 14, 10);
  p.drawRect(1, 2, 6, 2);
}

void Flag(QPainter& p) {
  p.setPen(QPen(QColor(60, 60, 60), 1.5));
  p.drawLine(QPointF(4, 15), QPointF(4, 1.5));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(220, 30, 30));
  p.drawPolygon(QPolygonF({QPointF(4.5, 2), QPointF(14, 5), QPointF(4.5, 8)}));
}

// With Dots set, each of the four vertices gets a dot in a darker shade of the line colour.
void Polyline(QPainter& p, QColor c, bool Dots) {
  const QPointF pts[] = {{2, 13}, {6, 5}, {10, 11}, {14, 3}};
  p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPolyline(pts, 4);
  if (Dots) {
    p.setPen(Qt::NoPen);
    p.setBrush(c.darker(160));
    for (const QPointF& q : pts) p.drawEllipse(q, 1.8, 1.8);
  }
}

// The append order is the ImageIndex order listed in images.h. Inserting an image shifts every
// later index, including the 9 and 10 that ButtonGlyph reads.
QList<QIcon> MakeItemImages() {
  QList<QIcon> l;
  l << Draw([](QPainter& p) { Folder(p, QColor(250, 210, 90)); });                      // 0 folder
  l << Draw(Flag);                                                                         // 1 waypoint
  l << Draw([](QPainter& p) { Polyline(p, QColor(30, 90, 220), true); });                 // 2 route
  l << Draw([](QPainter& p) {                                                             // 3 track
    QPainterPath path(QPointF(2, 14));
    path.cubicTo(QPointF(4, 2), QPointF(10, 16), QPointF(14, 2));
    p.setPen(QPen(QColor(200, 40, 160), 2.2, Qt::DashLine, Qt::RoundCap));
    p.drawPath(path);
  });
  l << Draw([](QPainter& p) {                                                             // 4 point
    p.setPen(QColor(20, 100, 20));
    p.setBrush(QColor(60, 190, 60));
    p.drawEllipse(QPointF(8, 8), 4, 4);
  });
  l << Draw([](QPainter& p) {                                                             // 5 segment
    p.setPen(QPen(QColor(200, 40, 160), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(3, 13), QPointF(13, 3));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(120, 20, 90));
    p.drawRect(QRectF(1, 11, 4, 4));
    p.drawRect(QRectF(11, 1, 4, 4));
  });
  l << Draw([](QPainter& p) {                                                             // 6 other item
    p.setPen(QColor(100, 100, 100));
    p.setBrush(QColor(235, 235, 235));
    p.drawEllipse(QRectF(1, 1, 14, 14));
    Letter(p, QRect(0, 0, 16, 16), "?", QColor(90, 90, 90));
  });
  l << Draw([](QPainter& p) { Letter(p, QRect(0, 0, 16, 16), "L", QColor(20, 60, 160), 13); });   // 7
  l << Draw([](QPainter& p) { Letter(p, QRect(0, 0, 16, 16), "A", QColor(150, 70, 10), 13); });   // 8
  l << Draw([](QPainter& p) {                                                             // 9 file information
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 110, 210));
    p.drawEllipse(QRectF(1, 1, 14, 14));
    Letter(p, QRect(0, 0, 16, 16), "i", Qt::white, 12);
  });
  l << Draw([](QPainter& p) {                                                             // 10 KML document
    p.setPen(QColor(20, 80, 140));
    p.setBrush(QColor(110, 180, 240));
    p.drawEllipse(QRectF(1, 1, 14, 14));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(5, 1, 6, 14));
    p.drawLine(QPointF(1, 8), QPointF(15, 8));
  });
  l << Draw([](QPainter& p) {                                                             // 11 device
    p.setPen(QColor(40, 40, 40));
    p.setBrush(QColor(90, 90, 100));
    p.drawRoundedRect(QRectF(3.5, 0.5, 9, 15), 2, 2);
    p.setBrush(QColor(150, 220, 150));
    p.drawRect(QRectF(5, 2.5, 6, 6));
    p.setBrush(QColor(200, 200, 200));
    p.drawEllipse(QPointF(8, 12), 1.5, 1.5);
  });
  return l;
}

QIcon Tick(QColor c) {
  return Draw([c](QPainter& p) {
    p.setPen(QPen(c, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(3, 8), QPointF(7, 12), QPointF(13, 3)}));
  });
}

QIcon Cross(QColor c) {
  return Draw([c](QPainter& p) {
    p.setPen(QPen(c, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(4, 4), QPointF(12, 12));
    p.drawLine(QPointF(12, 4), QPointF(4, 12));
  });
}

}  // namespace

const QList<QIcon>& ItemImages() {
  // Built only on the first call, so that call must come after the application object exists,
  // because QPixmap needs it.
  static const QList<QIcon> images = MakeItemImages();
  return images;
}

const QList<QIcon>& OutImages() {
  // Index 0 is the tick and index 1 the cross, as OutImages' callers expect.
  static const QList<QIcon> images{Tick(QColor(20, 150, 40)), Cross(QColor(200, 30, 30))};
  return images;
}

// A tag with no table entry gets an empty icon, so nothing is drawn.
QIcon FormatGlyph(int Tag) {
  const TOutputFormat* f = OutputFormat(Tag);
  if (!f) return {};
  const QColor c(static_cast<QRgb>(f->colour));
  return Draw(
      [c, Tag](QPainter& p) {
        p.setPen(c.darker(150));
        p.setBrush(c);
        p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
        // Two-digit tags get a smaller font to fit 16 px. For example, tag 12 draws "12" at 8 px,
        // and tag 3 draws "3" at 10 px.
        Letter(p, QRect(0, 0, 16, 16), QString::number(Tag), Qt::white, Tag > 9 ? 8 : 10);
      });
}

// Every enumerator returns inside the switch. The final empty icon is only reached for a value
// outside the enumeration.
QIcon ButtonGlyph(TGlyph Glyph) {
  switch (Glyph) {
    case TGlyph::Open:
      return Draw([](QPainter& p) { Folder(p, QColor(250, 210, 90)); });
    case TGlyph::ShowMap:
      return ItemImages()[10];
    case TGlyph::RemoveMap:
      // This is a smaller globe than image 10 (12 px across instead of 14), leaving the
      // lower-right corner free for the red cross.
      return Draw([](QPainter& p) {
        p.setPen(QColor(20, 80, 140));
        p.setBrush(QColor(110, 180, 240));
        p.drawEllipse(QRectF(1, 1, 12, 12));
        p.setPen(QPen(QColor(200, 30, 30), 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(9, 9), QPointF(15, 15));
        p.drawLine(QPointF(15, 9), QPointF(9, 15));
      });
    case TGlyph::About:
      return ItemImages()[9];
    case TGlyph::TimeNow:
      return Draw([](QPainter& p) {
        p.setPen(QColor(40, 40, 40));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.drawLine(QPointF(8, 8), QPointF(8, 4));
        p.drawLine(QPointF(8, 8), QPointF(11, 9));
      });
    case TGlyph::ClearTime:
    case TGlyph::ClearDesc:
    case TGlyph::DeleteAll:
      return Cross(QColor(200, 30, 30));
    // Delete draws its cross in a different red from the three clearing glyphs above.
    case TGlyph::Delete:
      return Cross(QColor(160, 60, 60));
    case TGlyph::Apply:
      return Tick(QColor(20, 150, 40));
    case TGlyph::Save:
      return Draw([](QPainter& p) {
        p.setPen(QColor(30, 30, 80));
        p.setBrush(QColor(60, 80, 170));
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4, 2, 8, 5));
      });
  }
  return {};
}
