#pragma once
// The LED counter: six digit positions and the separator, each a label whose picture is swapped.
// A position whose new digit is out of 0..9 keeps the picture it had. The panel's accessible name
// is the number shown ("003:012"), empty when the counter is dark.
#include <QPixmap>
#include <QString>

#include <array>

class PlaylistModel;
class QLabel;
class QWidget;

class LedDisplay {
 public:
  static constexpr int kPositions = 6;

  LedDisplay(QWidget* panel, std::array<QLabel*, kPositions> digits, QLabel* blinks);

  // Shows first on positions 1-3 and second on 4-6, three digits each, no blanking of zeros.
  void Show(int first, int second, int dots);
  // The list's current row and the number of its entries, dots lit.
  void ShowCurrentRow(const PlaylistModel& list);
  void Off();
  QString Text() const;

 private:
  void ShowNumber(int number, int firstPosition);
  void SetPosition(int position, int digit);
  void SetDots(bool lit);
  void UpdateAccessibleName();

  QWidget* panel_;
  std::array<QLabel*, kPositions> digits_;
  QLabel* blinks_;
  // The picture holders: D0 .. D9, DOff, DotsOn, DotsOff.
  std::array<QPixmap, 10> digitPictures_;
  QPixmap darkDigit_;
  QPixmap dotsOn_;
  QPixmap dotsOff_;
  std::array<int, kPositions> shown_;
  bool dotsLit_ = false;
};
