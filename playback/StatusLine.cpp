#include "playback/StatusLine.h"

#include <QPainter>

#include <algorithm>

#include "playback/RunningTitle.h"

namespace {

constexpr int kTitleTop = 4;
constexpr int kTitleBottomMargin = 2;

}  // namespace

StatusLine::StatusLine(QWidget* parent) : QStatusBar(parent) {
  connect(this, &QStatusBar::messageChanged, this, &StatusLine::RestoreText);
}

void StatusLine::SetText(const QString& text) {
  text_ = text;
  if (!titleShown_ && currentMessage() == text) return;  // the play loop sets it on every pass
  titleShown_ = false;
  title_.clear();
  showMessage(text);
  UpdateAccessibleName();
  update();
}

void StatusLine::DrawTitle(const QString& text, int x) {
  text_.clear();
  if (!currentMessage().isEmpty()) clearMessage();
  const bool textChanged = !titleShown_ || title_ != text;
  titleShown_ = true;
  title_ = text;
  titleX_ = x;
  if (textChanged) UpdateAccessibleName();
  update(TitleArea());
}

QString StatusLine::Text() const { return titleShown_ ? title_ : text_; }

QRect StatusLine::TitleArea() const {
  return QRect(QPoint(kTitleLeft, kTitleTop),
               QPoint(MessageRight() - kTitleRightMargin - 1, height() - kTitleBottomMargin - 1));
}

// The widgets the bar holds on its right (the seek bar) are not painted over.
int StatusLine::MessageRight() const {
  int right = width();
  for (const QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (child->isVisible()) right = std::min(right, child->x());
  return right;
}

void StatusLine::paintEvent(QPaintEvent* event) {
  QStatusBar::paintEvent(event);
  if (!titleShown_) return;
  QPainter painter(this);
  const QRect area = TitleArea();
  painter.setClipRect(area);
  painter.fillRect(area, palette().button());
  painter.setPen(palette().buttonText().color());
  const QRect textBox(titleX_, area.top(), painter.fontMetrics().horizontalAdvance(title_) + 1,
                      area.height());
  painter.drawText(textBox, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, title_);
}

// The main window shows a menu item's status tip here while the pointer is on the item, and an
// empty tip when it leaves; the status text then comes back instead of staying wiped out.
void StatusLine::RestoreText(const QString& message) {
  if (message.isEmpty() && !text_.isEmpty()) showMessage(text_);
}

void StatusLine::UpdateAccessibleName() { setAccessibleName(Text()); }
