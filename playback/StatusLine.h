#pragma once
// The main window's status bar: a plain status text, or, while a track plays with the running
// title on, a title painted over it at a horizontal offset. The title is part of the bar's own
// paint, so it survives any repaint between two moves; its text is the bar's accessible name too.
#include <QStatusBar>

class StatusLine : public QStatusBar {
  Q_OBJECT

 public:
  explicit StatusLine(QWidget* parent = nullptr);

  // Shows a plain text and takes the painted title away. A menu item's status tip may cover the
  // text for a while; it comes back when the tip ends.
  void SetText(const QString& text);
  // Paints text with its left edge at x, clipped to the title area, over an opaque background.
  void DrawTitle(const QString& text, int x);

  QString Text() const;
  bool TitleShown() const { return titleShown_; }
  int TitleX() const { return titleX_; }
  // The area the title is painted in, in the bar's coordinates.
  QRect TitleArea() const;
  // Where the text ends on the right: the bar's edge, or the first widget it holds there.
  int MessageRight() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void RestoreText(const QString& message);
  void UpdateAccessibleName();

  QString text_;  // the status text, also while a menu item's tip covers it
  bool titleShown_ = false;
  QString title_;
  int titleX_ = 0;
};
