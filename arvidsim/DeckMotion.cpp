/*
 * Turns sector distances and the tape's rate into seconds; HeadTravel prices both playing on and
 * winding with PlaySeconds.
 */
#include "arvidsim/DeckMotion.h"

#include "arvidsim/Records.h"

namespace arvidsim {

double PlaySeconds(uint64_t sectors, uint32_t rateKiBs) {
  if (rateKiBs == 0) return 0;
  return static_cast<double>(sectors) * rec::kSectorBytes / (static_cast<double>(rateKiBs) * 1024);
}

Travel HeadTravel(const DeckMotion& deck, uint32_t rateKiBs, uint32_t from, uint32_t to) {
  if (deck.wind == 0 || from == to) return {};
  const uint64_t distance = to > from ? to - from : from - to;
  const double winding = deck.approachMs / 1000.0 + PlaySeconds(distance, rateKiBs) / deck.wind;
  const double playingOn = PlaySeconds(distance, rateKiBs);
  // Only forward travel can play on, and a tie favours it. At 512 KiB/s with kRecorderMotion, 2048
  // sectors ahead take 2 s playing against about 3.03 s winding.
  if (to > from && playingOn <= winding) return {Motion::Plays, playingOn};
  return {Motion::Winds, winding};
}

double LoadSeconds(const DeckMotion& deck) { return deck.loadMs / 1000.0; }

}  // namespace arvidsim
