#include "dialogs/UpDown.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QToolButton* ArrowButton(Qt::ArrowType arrow, const QString& name, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setArrowType(arrow);
  button->setAutoRepeat(true);
  button->setFocusPolicy(Qt::NoFocus);  // the edit keeps the focus, as with any spin control
  button->setAccessibleName(name);
  button->setToolTip(name);
  button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
  return button;
}

}  // namespace

UpDown::UpDown(QWidget* parent)
    : QWidget(parent),
      up_(ArrowButton(Qt::UpArrow, "Больше", this)),
      down_(ArrowButton(Qt::DownArrow, "Меньше", this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(up_);
  layout->addWidget(down_);
  connect(up_, &QToolButton::clicked, this, [this] { stepBy(1); });
  connect(down_, &QToolButton::clicked, this, [this] { stepBy(-1); });
}

void UpDown::setBuddy(QLineEdit* buddy) {
  if (buddy_) buddy_->removeEventFilter(this);
  buddy_ = buddy;
  if (buddy_) buddy_->installEventFilter(this);
}

void UpDown::setRange(int minimum, int maximum) {
  minimum_ = minimum;
  maximum_ = std::max(minimum, maximum);
  position_ = std::clamp(position_, minimum_, maximum_);
}

void UpDown::setPosition(int position) { position_ = std::clamp(position, minimum_, maximum_); }

void UpDown::stepBy(int steps) {
  position_ = std::clamp(PositionFromBuddy() + steps, minimum_, maximum_);
  if (buddy_) buddy_->setText(QString::number(position_));  // plain digits, no group separator
}

// The edit is the truth when it holds a number; a typed number outside the range steps from the
// nearest end of the range, and text that is no number steps from the last position.
int UpDown::PositionFromBuddy() const {
  if (!buddy_) return position_;
  bool isNumber = false;
  const int typed = buddy_->text().trimmed().toInt(&isNumber);
  return isNumber ? std::clamp(typed, minimum_, maximum_) : position_;
}

bool UpDown::eventFilter(QObject* watched, QEvent* event) {
  if (watched == buddy_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
      stepBy(key == Qt::Key_Up ? 1 : -1);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}
