/*
 * Gates movement within a track on one state computed from the play state and, last, the player
 * itself. Both seek functions ask for that state afresh on every call, so an answer obtained
 * earlier is never relied on; the volume functions skip the check.
 */
#include "playback/TrackSeeking.h"

#include "playback/PlayState.h"
#include "state/GlobalState.h"
#include "player/PlayerLink.h"

SeekState TrackSeekState() {
  if (PlayState.TrackHeard == 0 || PlayState.PlayStopped == 1) return SeekState::NothingPlays;
  // Tested before the player is asked, so a piped track is refused whatever the player would say.
  if (PlayState.TrackFromPipe != 0) return SeekState::GrowingCopy;
  return Player().CanSeek(Global.PlayerInUse) ? SeekState::Open : SeekState::PlayerCannot;
}

QString SeekRefusal(SeekState state) {
  switch (state) {
    case SeekState::NothingPlays:
      return QStringLiteral("Ничего не воспроизводится");
    case SeekState::GrowingCopy:
      return QStringLiteral(
          "Перемотка недоступна: файл звучит, пока его копия ещё читается с ленты");
    case SeekState::PlayerCannot:
      return QStringLiteral("Проигрыватель не может перемотать этот файл");
    case SeekState::Open:
      // Open shares the empty string returned after the switch.
      break;
  }
  return QString();
}

bool SeekTrackTo(int positionMs) {
  if (TrackSeekState() != SeekState::Open) return false;
  Player().JumpTo(Global.PlayerInUse, positionMs);
  return true;
}

bool SeekTrackBy(int offsetMs) {
  if (TrackSeekState() != SeekState::Open) return false;
  Player().Seek(Global.PlayerInUse, offsetMs);
  return true;
}

int PlayerVolume() { return Player().Volume(Global.PlayerInUse); }

void SetPlayerVolume(int percent) { Player().SetVolume(Global.PlayerInUse, percent); }
