#pragma once
// The main window's pictures, painted rather than stored, so they stay crisp at every scale: the
// seven-segment glyphs of the LED counter, the tool-bar and transport glyphs.
#include <QIcon>
#include <QPixmap>
#include <QSize>

class QToolButton;

enum class Glyph {
  Drives,
  Tapes,
  Up,
  Down,
  Top,
  Bottom,
  Delete,
  Off,
  Play,
  Stop,
  Next,
  Pause,
};

constexpr int kDarkDigit = -1;

// A digit 0..9, or kDarkDigit for the unlit position, at the logical size given.
QPixmap LedDigitPicture(int digit, QSize size, qreal devicePixelRatio);
// The two dots between the numbers, lit or dark.
QPixmap LedDotsPicture(bool lit, QSize size, qreal devicePixelRatio);

QIcon GlyphIcon(Glyph glyph);
// Puts the glyph on the button, drawn to fill the room inside the button's frame, and keeps it
// filling that room when the button's size or style changes.
void SetButtonGlyph(QToolButton& button, Glyph glyph);
