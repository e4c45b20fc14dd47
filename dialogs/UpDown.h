#pragma once
// A pair of arrow buttons bound to an edit that holds a number: each press (or the Up and Down keys
// in the edit) steps the number by one inside a range, without wrapping. The range binds the arrows
// only; whatever the user types stays in the edit as typed, for the dialog to judge.
#include <QWidget>

class QLineEdit;
class QToolButton;

class UpDown : public QWidget {
  Q_OBJECT

 public:
  explicit UpDown(QWidget* parent = nullptr);

  void setBuddy(QLineEdit* buddy);
  void setRange(int minimum, int maximum);
  void setPosition(int position);
  int position() const { return position_; }

  // One step up (+1) or down (-1) from the number in the edit.
  void stepBy(int steps);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int PositionFromBuddy() const;

  QToolButton* up_;
  QToolButton* down_;
  QLineEdit* buddy_ = nullptr;
  int minimum_ = 0;
  int maximum_ = 100;
  int position_ = 0;
};
