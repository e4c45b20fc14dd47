#include "playback/RunningTitle.h"

#include "playback/PlayState.h"

void AdvanceRunningTitle(int statusBarWidth) {
  PlayState.TitleX -= 2;
  if (PlayState.TitleX < -PlayState.TitleWidth)
    PlayState.TitleX = statusBarWidth - kTitleRightMargin;
  PlayState.TitleTick = 1;
}
