#include "playback/RunningTitle.h"

#include "playback/PlayState.h"

void AdvanceRunningTitle(int statusBarWidth) {
  PlayState.TitleTick = 1;
  // A title that fits stands still at its start; only a longer one runs through.
  if (PlayState.TitleWidth <= statusBarWidth - kTitleLeft - kTitleRightMargin) {
    PlayState.TitleX = kTitleLeft;
    return;
  }
  PlayState.TitleX -= 2;
  if (PlayState.TitleX < -PlayState.TitleWidth)
    PlayState.TitleX = statusBarWidth - kTitleRightMargin;
}
