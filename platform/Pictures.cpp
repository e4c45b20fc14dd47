#include "platform/Pictures.h"

#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <array>
#include <functional>

namespace {

const QColor kLedLit(255, 52, 28);
const QColor kLedDark(58, 14, 10);
const QColor kLedBackground(0, 0, 0);

// Segments a (top), b (upper right), c (lower right), d (bottom), e (lower left), f (upper left),
// g (middle), as bits 0..6.
constexpr std::array<int, 10> kDigitSegments = {
    0b0111111, 0b0000110, 0b1011011, 0b1001111, 0b1100110,
    0b1101101, 0b1111101, 0b0000111, 0b1111111, 0b1101111,
};

// One segment as a six-sided bar between two points, in a 12 x 18 design box.
QPolygonF SegmentShape(QPointF from, QPointF to, qreal thickness) {
  const bool horizontal = from.y() == to.y();
  const qreal h = thickness / 2;
  if (horizontal) {
    return QPolygonF({QPointF(from.x(), from.y()), QPointF(from.x() + h, from.y() - h),
                      QPointF(to.x() - h, to.y() - h), QPointF(to.x(), to.y()),
                      QPointF(to.x() - h, to.y() + h), QPointF(from.x() + h, from.y() + h)});
  }
  return QPolygonF({QPointF(from.x(), from.y()), QPointF(from.x() + h, from.y() + h),
                    QPointF(to.x() + h, to.y() - h), QPointF(to.x(), to.y()),
                    QPointF(to.x() - h, to.y() - h), QPointF(from.x() - h, from.y() + h)});
}

std::array<QPolygonF, 7> DigitSegments() {
  const qreal left = 2.5, right = 9.5, top = 2, middle = 9, bottom = 16, t = 2;
  return {
      SegmentShape({left, top}, {right, top}, t),          // a
      SegmentShape({right, top}, {right, middle}, t),      // b
      SegmentShape({right, middle}, {right, bottom}, t),   // c
      SegmentShape({left, bottom}, {right, bottom}, t),    // d
      SegmentShape({left, middle}, {left, bottom}, t),     // e
      SegmentShape({left, top}, {left, middle}, t),        // f
      SegmentShape({left, middle}, {right, middle}, t),    // g
  };
}

QPixmap BlankPicture(QSize size, qreal devicePixelRatio, const QColor& fill) {
  QPixmap picture(size * devicePixelRatio);
  picture.setDevicePixelRatio(devicePixelRatio);
  picture.fill(fill);
  return picture;
}

void ScaleToDesignBox(QPainter& painter, QSizeF target, QSizeF design) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(target.width() / design.width(), target.height() / design.height());
}

// --- tool-bar glyphs, drawn in a 16 x 16 design box
using GlyphPainter = std::function<void(QPainter&, const QColor& ink)>;

void DrawArrow(QPainter& p, const QColor& ink, bool up, bool toEnd) {
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  const qreal tip = up ? 2.5 : 13.5, base = up ? 8.5 : 7.5;
  p.drawPolygon(QPolygonF({QPointF(8, tip), QPointF(2.5, base), QPointF(13.5, base)}));
  p.drawRect(up ? QRectF(6, 8, 4, 5.5) : QRectF(6, 2.5, 4, 5.5));
  if (toEnd) p.drawRect(up ? QRectF(2.5, 0.5, 11, 1.5) : QRectF(2.5, 14, 11, 1.5));
}

void DrawDrives(QPainter& p, const QColor& ink) {
  p.setPen(QPen(ink, 1.2));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(1.5, 4.5, 13, 7), 1.5, 1.5);
  p.drawLine(QPointF(1.5, 8.5), QPointF(14.5, 8.5));
  p.setBrush(QColor(40, 180, 60));
  p.setPen(Qt::NoPen);
  p.drawEllipse(QRectF(11, 9.3, 2, 1.6));
}

void DrawTapes(QPainter& p, const QColor& ink) {
  p.setPen(QPen(ink, 1.2));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(1, 3.5, 14, 9), 1.5, 1.5);
  p.drawEllipse(QRectF(3.5, 5.5, 3, 3));
  p.drawEllipse(QRectF(9.5, 5.5, 3, 3));
  p.drawLine(QPointF(4, 12.5), QPointF(5, 10.5));
  p.drawLine(QPointF(5, 10.5), QPointF(11, 10.5));
  p.drawLine(QPointF(11, 10.5), QPointF(12, 12.5));
}

void DrawDelete(QPainter& p, const QColor& ink) {
  const QColor red = ink == Qt::gray ? ink : QColor(190, 30, 30);
  p.setPen(QPen(red, 2.2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(4, 4), QPointF(12, 12));
  p.drawLine(QPointF(12, 4), QPointF(4, 12));
}

void DrawOff(QPainter& p, const QColor& ink) {
  p.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawArc(QRectF(3, 3.5, 10, 10), 120 * 16, 300 * 16);
  p.drawLine(QPointF(8, 2), QPointF(8, 8));
}

void DrawPlay(QPainter& p, const QColor& ink) {
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  p.drawPolygon(QPolygonF({QPointF(4, 2), QPointF(13, 8), QPointF(4, 14)}));
}

void DrawStop(QPainter& p, const QColor& ink) {
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  p.drawRect(QRectF(3.5, 3.5, 9, 9));
}

void DrawNext(QPainter& p, const QColor& ink) {
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  p.drawPolygon(QPolygonF({QPointF(2.5, 2), QPointF(10.5, 8), QPointF(2.5, 14)}));
  p.drawRect(QRectF(11, 2, 2.5, 12));
}

void DrawPause(QPainter& p, const QColor& ink) {
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  p.drawRect(QRectF(3.5, 2, 3, 12));
  p.drawRect(QRectF(9.5, 2, 3, 12));
}

GlyphPainter PainterFor(Glyph glyph) {
  switch (glyph) {
    case Glyph::Drives: return DrawDrives;
    case Glyph::Tapes: return DrawTapes;
    case Glyph::Up: return [](QPainter& p, const QColor& ink) { DrawArrow(p, ink, true, false); };
    case Glyph::Down: return [](QPainter& p, const QColor& ink) { DrawArrow(p, ink, false, false); };
    case Glyph::Top: return [](QPainter& p, const QColor& ink) { DrawArrow(p, ink, true, true); };
    case Glyph::Bottom: return [](QPainter& p, const QColor& ink) { DrawArrow(p, ink, false, true); };
    case Glyph::Delete: return DrawDelete;
    case Glyph::Off: return DrawOff;
    case Glyph::Play: return DrawPlay;
    case Glyph::Stop: return DrawStop;
    case Glyph::Next: return DrawNext;
    case Glyph::Pause: return DrawPause;
  }
  return DrawStop;
}

// An icon painted at whatever size and scale it is asked for; disabled it is drawn grey.
class PaintedIcon : public QIconEngine {
 public:
  explicit PaintedIcon(GlyphPainter painter) : painter_(std::move(painter)) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    const qreal side = std::min(rect.width(), rect.height());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2);
    painter->scale(side / 16.0, side / 16.0);
    painter_(*painter, mode == QIcon::Disabled ? QColor(Qt::gray) : QColor(30, 34, 32));
    painter->restore();
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return scaledPixmap(size, mode, state, 1.0);
  }

  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                       qreal scale) override {
    QPixmap picture(size * scale);
    picture.setDevicePixelRatio(scale);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return picture;
  }

  QIconEngine* clone() const override { return new PaintedIcon(painter_); }

 private:
  GlyphPainter painter_;
};

// The program's sign: a cassette with a note over it, in a 64 x 64 design box.
void DrawLumbraSign(QPainter& p) {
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
  p.setBrush(kLedLit);
  p.drawEllipse(QRectF(24, 2, 10, 8));
  p.drawRect(QRectF(32, 0, 3, 7));
  p.drawRect(QRectF(32, 0, 10, 2.5));
}

class SignIcon : public QIconEngine {
 public:
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
    painter->save();
    painter->translate(rect.topLeft());
    painter->scale(rect.width() / 64.0, rect.height() / 64.0);
    DrawLumbraSign(*painter);
    painter->restore();
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QPixmap picture(size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return picture;
  }
  QIconEngine* clone() const override { return new SignIcon; }
};

}  // namespace

QPixmap LedDigitPicture(int digit, QSize size, qreal devicePixelRatio) {
  QPixmap picture = BlankPicture(size, devicePixelRatio, kLedBackground);
  QPainter painter(&picture);
  ScaleToDesignBox(painter, size, QSizeF(12, 18));
  painter.setPen(Qt::NoPen);
  const int lit = digit >= 0 && digit <= 9 ? kDigitSegments[digit] : 0;
  const auto segments = DigitSegments();
  for (int segment = 0; segment < 7; ++segment) {
    painter.setBrush((lit >> segment) & 1 ? kLedLit : kLedDark);
    painter.drawPolygon(segments[segment]);
  }
  return picture;
}

QPixmap LedDotsPicture(bool lit, QSize size, qreal devicePixelRatio) {
  QPixmap picture = BlankPicture(size, devicePixelRatio, kLedBackground);
  QPainter painter(&picture);
  ScaleToDesignBox(painter, size, QSizeF(12, 18));
  painter.setPen(Qt::NoPen);
  painter.setBrush(lit ? kLedLit : kLedDark);
  painter.drawEllipse(QRectF(4.75, 4.5, 2.5, 2.5));
  painter.drawEllipse(QRectF(4.75, 11.5, 2.5, 2.5));
  return picture;
}

QIcon GlyphIcon(Glyph glyph) { return QIcon(new PaintedIcon(PainterFor(glyph))); }

QIcon LumbraIcon() { return QIcon(new SignIcon); }
