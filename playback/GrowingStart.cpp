#include "playback/GrowingStart.h"

// The sound is at Sound * t bytes t seconds after the start, the fetch at Fetched + Deck * t (the
// deck slowed by the margin); the sound must stay a cushion behind until the fetch is done. Both
// grow linearly, so it is enough that it holds at the start and when the fetch ends.
bool StartsNow(const GrowingCopy& copy) {
  if (copy.Fetched >= copy.Size) return true;
  if (copy.SoundBytesPerSecond <= 0 || copy.DeckBytesPerSecond <= 0) return false;
  const double cushionBytes = copy.SoundBytesPerSecond * kCushionSeconds;
  if (static_cast<double>(copy.Fetched) < cushionBytes) return false;
  const double restSeconds =
      static_cast<double>(copy.Size - copy.Fetched) / copy.DeckBytesPerSecond * kFetchMargin;
  return copy.SoundBytesPerSecond * restSeconds + cushionBytes <= static_cast<double>(copy.Size);
}
