/*
 * Formats playing times and steps the title's offset held in PlayState.
 */
#include "playback/RunningTitle.h"

#include "playback/PlayState.h"

QString TimeText(int seconds) {
  const unsigned t = seconds > 0 ? static_cast<unsigned>(seconds) : 0u;
  if (t <= 3599) return QString::asprintf("%u:%02u", t / 60, t % 60);
  return QString::asprintf("%u:%02u:%02u", t / 3600, (t % 3600) / 60, t % 60);
}

void AdvanceRunningTitle(int statusBarWidth) {
  PlayState.TitleX -= 2;
  // At width 100, an offset of -100 stays; the next tick's -102 wraps.
  if (PlayState.TitleX < -PlayState.TitleWidth)
    PlayState.TitleX = statusBarWidth - kTitleRightMargin;
  PlayState.TitleTick = 1;
}
