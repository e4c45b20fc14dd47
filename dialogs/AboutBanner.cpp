/*
 * Paints the banner with the program's name: a small cassette on the left, the name on the right
 * and a thin line beneath it. AboutBanner sets up the pixmap and hands each helper a rectangle in
 * logical units, from which the helper derives its own measures. Each helper sets the pen and
 * brush it needs and restores neither, so a new drawing step must set its own.
 */
#include "dialogs/AboutBanner.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace {

constexpr int kWidth = 200;
constexpr int kHeight = 45;
const QColor kInk(24, 48, 112);
const QColor kTeal(0, 128, 144);

// One reel: rim, hub and three spokes, as a tape reel is drawn on a cassette.
void DrawReel(QPainter& painter, QPointF centre, qreal radius) {
  painter.setPen(QPen(kInk, 2.0));
  painter.setBrush(Qt::white);
  painter.drawEllipse(centre, radius, radius);
  painter.setBrush(kInk);
  painter.drawEllipse(centre, radius * 0.28, radius * 0.28);
  painter.setPen(QPen(kInk, 1.6, Qt::SolidLine, Qt::RoundCap));
  for (int spoke = 0; spoke < 3; ++spoke) {
    // The y axis points down, so starting at -90 degrees puts the first spoke upright; the others
    // follow at 30 and 150 degrees.
    const qreal angle = spoke * 2.0 * std::numbers::pi / 3.0 - std::numbers::pi / 2.0;
    const QPointF direction(std::cos(angle), std::sin(angle));
    painter.drawLine(centre + direction * radius * 0.35, centre + direction * radius * 0.8);
  }
}

// A small cassette: a rounded body, a window with the two reels and the tape between them.
void DrawCassette(QPainter& painter, const QRectF& body) {
  painter.setPen(QPen(kInk, 2.0));
  painter.setBrush(QColor(232, 240, 250));
  painter.drawRoundedRect(body, 4, 4);
  // For the 52 by 35 body the radius is 7.7 and the centres lie 20.8 apart, leaving 5.4 between
  // the rims.
  const qreal radius = body.height() * 0.22;
  const QPointF left(body.left() + body.width() * 0.3, body.top() + body.height() * 0.45);
  const QPointF right(body.left() + body.width() * 0.7, left.y());
  painter.setPen(QPen(kTeal, 2.0));
  // The tape is drawn before the reels, so their filled discs and rims cover its ends.
  painter.drawLine(left + QPointF(0, radius), right + QPointF(0, radius));
  DrawReel(painter, left, radius);
  DrawReel(painter, right, radius);
  painter.setPen(QPen(kInk, 1.5));
  painter.setBrush(Qt::NoBrush);
  const QRectF label(body.left() + body.width() * 0.2, body.bottom() - body.height() * 0.2,
                     body.width() * 0.6, body.height() * 0.1);
  painter.drawRect(label);
}

void DrawName(QPainter& painter, const QRectF& area) {
  QFont font("DejaVu Serif");
  font.setStyleHint(QFont::Serif);
  font.setBold(true);
  font.setPixelSize(30);
  font.setLetterSpacing(QFont::PercentageSpacing, 104);
  QPainterPath name;
  name.addText(0, 0, font, "Lumbra");
  const QRectF bounds = name.boundingRect();
  // The text's baseline starts at the origin, so its bounds begin above zero; subtracting
  // bounds.left() and bounds.top() centres the visible letters rather than the baseline.
  name.translate(area.left() + (area.width() - bounds.width()) / 2.0 - bounds.left(),
                 area.top() + (area.height() - bounds.height()) / 2.0 - bounds.top());
  QLinearGradient fill(area.topLeft(), area.bottomLeft());
  fill.setColorAt(0.0, kTeal);
  fill.setColorAt(1.0, kInk);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawPath(name);
}

}  // namespace

QPixmap AboutBanner(qreal devicePixelRatio) {
  // At a ratio of 2 the pixmap has 400 by 90 pixels, while drawing still uses 200 by 45 units. The
  // ratio must be set before the painter is opened.
  QPixmap banner(QSize(kWidth, kHeight) * devicePixelRatio);
  banner.setDevicePixelRatio(devicePixelRatio);
  // A new pixmap's content is undefined until it is filled.
  banner.fill(Qt::white);
  QPainter painter(&banner);
  painter.setRenderHint(QPainter::Antialiasing);
  DrawCassette(painter, QRectF(6, 5, 52, 35));
  DrawName(painter, QRectF(62, 0, kWidth - 66, kHeight - 4));
  painter.setPen(QPen(kTeal, 1.0));
  // At y = 40.5 a pen one unit wide covers exactly one pixel row at ratio 1, so antialiasing does
  // not blur it.
  painter.drawLine(QPointF(72, kHeight - 4.5), QPointF(kWidth - 10, kHeight - 4.5));
  return banner;
}
