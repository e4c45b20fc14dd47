#include "platform/Pictures.h"

#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QStyle>
#include <QToolButton>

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

// The part of the 16 x 16 design box a glyph is fitted to. The transport glyphs sit on buttons
// far wider than tall: their ink alone is fitted to the height, so they are as large as the
// button allows; the tool-bar glyphs keep the whole box, their margins included.
QRectF DesignBoxOf(Glyph glyph) {
  switch (glyph) {
    case Glyph::Play:
    case Glyph::Stop:
    case Glyph::Next:
    case Glyph::Pause: return QRectF(2, 2, 12, 12);
    default: return QRectF(0, 0, 16, 16);
  }
}

// An icon painted at whatever size and scale it is asked for; disabled it is drawn grey.
class PaintedIcon : public QIconEngine {
 public:
  PaintedIcon(GlyphPainter painter, QRectF designBox)
      : painter_(std::move(painter)), designBox_(designBox) {}

  // The design box is fitted into the rectangle, its aspect kept, and centred there.
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    const qreal scale =
        std::min(rect.width() / designBox_.width(), rect.height() / designBox_.height());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate(QRectF(rect).center());
    painter->scale(scale, scale);
    painter->translate(-designBox_.center());
    painter_(*painter, mode == QIcon::Disabled ? QColor(Qt::gray) : QColor(30, 34, 32));
    painter->restore();
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Rendered(size, 1.0, mode, state);
  }

  // Qt asks for a scaled picture by its size in the screen's own pixels: drawn at exactly that
  // many pixels, the glyph stays sharp on a scaled screen instead of shrunk from a larger one.
  QPixmap scaledPixmap(const QSize& devicePixels, QIcon::Mode mode, QIcon::State state,
                       qreal scale) override {
    return Rendered(devicePixels, scale, mode, state);
  }

  QIconEngine* clone() const override { return new PaintedIcon(painter_, designBox_); }

 private:
  QPixmap Rendered(const QSize& devicePixels, qreal scale, QIcon::Mode mode, QIcon::State state) {
    QPixmap picture(devicePixels);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    paint(&painter, QRect(QPoint(0, 0), devicePixels), mode, state);
    painter.end();
    picture.setDevicePixelRatio(scale);
    return picture;
  }

  GlyphPainter painter_;
  QRectF designBox_;
};

// The style draws a tool button's icon inside its frame, no larger than the icon size.
void FitIconToButton(QToolButton& button) {
  const int frame = button.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &button);
  button.setIconSize(button.size().shrunkBy(QMargins(frame, frame, frame, frame)));
}

class IconFitter : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize || event->type() == QEvent::StyleChange)
      FitIconToButton(static_cast<QToolButton&>(*watched));
    return false;
  }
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

QIcon GlyphIcon(Glyph glyph) {
  return QIcon(new PaintedIcon(PainterFor(glyph), DesignBoxOf(glyph)));
}

void SetButtonGlyph(QToolButton& button, Glyph glyph) {
  button.setIcon(GlyphIcon(glyph));
  FitIconToButton(button);
  button.installEventFilter(new IconFitter(&button));
}

