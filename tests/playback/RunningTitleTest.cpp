// The status line's texts and the running title: formats, movement, and a title that survives
// repaints of the status bar.
#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QStatusTipEvent>

#include <gtest/gtest.h>

#include "playback/PlayState.h"
#include "playback/RunningTitle.h"
#include "playback/StatusLine.h"

namespace {

TEST(TimeText, FormatsWholeSeconds) {
  const struct {
    int seconds;
    const char* text;
  } cases[] = {{0, "0:00"},        {125, "2:05"},       {3599, "59:59"},
               {3600, "1:00:00"},  {3661, "1:01:01"},   {-1, "0:00"},
               {-3600, "0:00"},    {245, "4:05"},       {65, "1:05"}};
  for (const auto& c : cases) EXPECT_EQ(TimeText(c.seconds), QString(c.text)) << c.seconds;
}

TEST(RunningTitle, MovesTwoPixelsLeftAndReentersFromTheRightOnceGone) {
  PlayState.TitleX = -496;
  PlayState.TitleWidth = 500;  // wider than the 386 pixels of room
  PlayState.TitleTick = 0;
  const struct {
    int x;
  } expected[] = {{-498}, {-500}, {388}, {386}};  // -502 < -500: gone; it comes in at 400 - 12
  for (const auto& e : expected) {
    AdvanceRunningTitle(400);
    EXPECT_EQ(PlayState.TitleX, e.x);
    EXPECT_EQ(PlayState.TitleTick, 1);
    PlayState.TitleTick = 0;
  }
}

// A title the bar has room for is read from its start, standing still; one pixel more and it runs.
TEST(RunningTitle, StandsStillWhileItFits) {
  const int room = 400 - kTitleLeft - kTitleRightMargin;
  for (const auto& [width, x] : {std::pair{3, kTitleLeft}, std::pair{room, kTitleLeft},
                                 std::pair{room + 1, kTitleLeft - 2}}) {
    PlayState.TitleX = kTitleLeft;
    PlayState.TitleWidth = width;
    PlayState.TitleTick = 0;
    AdvanceRunningTitle(400);
    EXPECT_EQ(PlayState.TitleX, x) << width;
    EXPECT_EQ(PlayState.TitleTick, 1);
  }
}

// How many pixels of the title area differ from the background.
int InkInTitleArea(StatusLine& line) {
  const QImage image = line.grab().toImage();
  const QRect area = line.TitleArea();
  const QRgb background = image.pixel(area.right(), area.bottom());
  int ink = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) ink += image.pixel(x, y) != background;
  return ink;
}

TEST(StatusLine, PaintedTitleSurvivesRepaintsUntilATextReplacesIt) {
  QMainWindow window;
  auto* line = new StatusLine;
  line->setSizeGripEnabled(false);  // as in the main window
  window.setStatusBar(line);
  window.resize(384, 311);
  window.show();
  line->DrawTitle(QStringLiteral("/музыка/ -- 4:05 / 1:05"), 2);
  EXPECT_GT(InkInTitleArea(*line), 0);
  line->repaint();
  EXPECT_GT(InkInTitleArea(*line), 0) << "the title is part of the bar's own paint";
  EXPECT_EQ(line->accessibleName(), QStringLiteral("/музыка/ -- 4:05 / 1:05"));

  line->DrawTitle(QStringLiteral("/музыка/ -- 4:05 / 1:05"), -100000);
  EXPECT_EQ(InkInTitleArea(*line), 0) << "a title moved out on the left leaves the area blank";

  line->SetText(QStringLiteral("Ожидание команды..."));
  EXPECT_FALSE(line->TitleShown());
  EXPECT_EQ(line->currentMessage(), QStringLiteral("Ожидание команды..."));
  EXPECT_EQ(line->accessibleName(), QStringLiteral("Ожидание команды..."));
}

// A menu item under the pointer sends its status tip to the main window, which shows it in the
// status bar, and an empty tip when the pointer leaves: the status text must come back after it.
TEST(StatusLine, StatusTextComesBackAfterAMenuItemsTip) {
  QMainWindow window;
  auto* line = new StatusLine;
  window.setStatusBar(line);
  window.show();
  auto tip = [&](const QString& text) {
    QStatusTipEvent event(text);
    QCoreApplication::sendEvent(&window, &event);
  };
  line->SetText(QStringLiteral("Ожидание команды..."));
  tip(QStringLiteral("Открыть список"));
  EXPECT_EQ(line->Text(), QStringLiteral("Ожидание команды..."));
  tip(QString());
  EXPECT_EQ(line->currentMessage(), QStringLiteral("Ожидание команды..."));
  EXPECT_EQ(line->accessibleName(), QStringLiteral("Ожидание команды..."));

  line->DrawTitle(QStringLiteral("/музыка/ -- 4:05"), 2);
  tip(QString());
  EXPECT_EQ(line->currentMessage(), QString()) << "no text is put back under the title";
  EXPECT_EQ(line->Text(), QStringLiteral("/музыка/ -- 4:05"));
}

}  // namespace
