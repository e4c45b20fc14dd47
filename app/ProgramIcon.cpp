/*
 * Supplies the icon as drawing steps instead of a stored picture. Both entry points of the engine,
 * paint and pixmap, end in DrawSign, whose fixed coordinates are scaled to the requested size.
 */
#include "app/ProgramIcon.h"

#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>

namespace {

// The note has the colour of the LED counter's lit segments.
const QColor kSignNote(255, 52, 28);

// The program's sign: a cassette with a note over it, in a 64 x 64 design box.
void DrawSign(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient body(0, 8, 0, 56);
  body.setColorAt(0, QColor(188, 203, 188));
  body.setColorAt(1, QColor(134, 134, 124));
  p.setPen(QPen(QColor(73, 82, 75), 2.5));
  p.setBrush(body);
  p.drawRoundedRect(QRectF(4, 14, 56, 38), 6, 6);
  p.setBrush(QColor(73, 82, 75));
  p.drawEllipse(QRectF(14, 25, 10, 10));
  p.drawEllipse(QRectF(40, 25, 10, 10));
  p.setBrush(Qt::NoBrush);
  p.drawLine(QPointF(19, 35), QPointF(45, 35));
  p.setPen(Qt::NoPen);
  p.setBrush(kSignNote);
  p.drawEllipse(QRectF(24, 2, 10, 8));
  p.drawRect(QRectF(32, 0, 3, 7));
  p.drawRect(QRectF(32, 0, 10, 2.5));
}

class SignIcon : public QIconEngine {
 public:
  // The origin moves before the scaling, so the rectangle's offset is not scaled too. For 32 x 32
  // the factor is 0.5, and the cassette's left edge at 4 lands 2 units in. Save and restore give
  // the caller its painter back unchanged.
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
    painter->save();
    painter->translate(rect.topLeft());
    painter->scale(rect.width() / 64.0, rect.height() / 64.0);
    DrawSign(*painter);
    painter->restore();
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QPixmap picture(size);
    // A new QPixmap has undefined content; without this fill the area around the sign could show
    // garbage.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return picture;
  }
  QIconEngine* clone() const override { return new SignIcon; }
};

}  // namespace

// QIcon takes ownership of the engine and deletes it.
QIcon ProgramIcon() { return QIcon(new SignIcon); }
