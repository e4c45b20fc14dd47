/*
 * Shows two three-digit numbers with dots between them by swapping ready-made pictures on labels.
 * The constructor draws each picture once, sized for the first digit label and the panel's pixel
 * ratio at that time. The lit digits and dots are also remembered, so that Show and Off can spell
 * them out as the panel's accessible name.
 */
#include "playlist/LedDisplay.h"

#include <QLabel>

#include "platform/Pictures.h"
#include "playlist/PlaylistModel.h"

LedDisplay::LedDisplay(QWidget* panel, std::array<QLabel*, kPositions> digits, QLabel* blinks)
    : panel_(panel), digits_(digits), blinks_(blinks) {
  const qreal ratio = panel->devicePixelRatioF();
  const QSize size = digits_[0]->size();
  for (int digit = 0; digit < 10; ++digit) digitPictures_[digit] = LedDigitPicture(digit, size, ratio);
  darkDigit_ = LedDigitPicture(kDarkDigit, size, ratio);
  dotsOn_ = LedDotsPicture(true, blinks->size(), ratio);
  dotsOff_ = LedDotsPicture(false, blinks->size(), ratio);
  Off();
}

void LedDisplay::Show(int first, int second, int dots) {
  ShowNumber(first, 0);
  ShowNumber(second, 3);
  // Zero leaves the dots as they are; Off is what darkens them.
  if (dots != 0) SetDots(true);
  UpdateAccessibleName();
}

void LedDisplay::ShowCurrentRow(const PlaylistModel& list) { Show(list.Row(), list.RowCount() - 1, 1); }

void LedDisplay::Off() {
  for (int position = 0; position < kPositions; ++position) {
    shown_[position] = kDarkDigit;
    digits_[position]->setPixmap(darkDigit_);
  }
  SetDots(false);
  UpdateAccessibleName();
}

// Integer division and remainder keep the sign, so a negative number leaves its positions alone.
void LedDisplay::ShowNumber(int number, int firstPosition) {
  // Leading zeros are lit: 57 shows as 0, 5, 7.
  SetPosition(firstPosition, number / 100);
  SetPosition(firstPosition + 1, (number % 100) / 10);
  SetPosition(firstPosition + 2, number % 10);
}

void LedDisplay::SetPosition(int position, int digit) {
  // A digit out of range keeps the position's old picture: 1234 would give 12 for the hundreds.
  if (digit < 0 || digit > 9) return;
  shown_[position] = digit;
  digits_[position]->setPixmap(digitPictures_[digit]);
}

void LedDisplay::SetDots(bool lit) {
  dotsLit_ = lit;
  blinks_->setPixmap(lit ? dotsOn_ : dotsOff_);
}

QString LedDisplay::Text() const {
  QString text;
  for (int position = 0; position < kPositions; ++position) {
    // The separator stands between the two numbers, so 7 and 12 read "007:012"; a dark display
    // trims to an empty text.
    if (position == 3) text += dotsLit_ ? ':' : ' ';
    text += shown_[position] == kDarkDigit ? QChar(' ') : QChar('0' + shown_[position]);
  }
  return text.trimmed();
}

void LedDisplay::UpdateAccessibleName() { panel_->setAccessibleName(Text()); }
