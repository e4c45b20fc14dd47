#pragma once
// How long the deck takes to bring a sector under its head and to take in a cassette. A pure
// model: the deck library sleeps by it, the tape tool's verify sleeps by it, and a benchmark can
// set what it measures beside it. The play speed is the tape's rate; winding covers `wind` times
// as many sectors a second, after an approach (stopping, winding off, finding the recording
// again) that every wind costs. A sector a little ahead is reached by playing on to it when that
// is sooner than winding, as a recorder does.
#include <cstdint>

namespace arvidsim {

// The deck's mechanics, as its state file sets them. All 0: the head is wherever it is asked to
// be at once, and a cassette is taken in at once.
struct DeckMotion {
  uint32_t wind = 0;        // the wind speed in play speeds; 0 = the deck does not wind
  uint32_t approachMs = 0;  // the cost of every wind, over its distance
  uint32_t loadMs = 0;      // taking in a cassette until it plays
};

// What a video recorder shows, and what "arvid-tape install" gives a new deck.
inline constexpr DeckMotion kRecorderMotion{60, 3000, 5000};

// What the deck is doing (AvdPosition reports it with these numbers).
enum class Motion : uint32_t { Stands = 0, Loads = 1, Winds = 2, Plays = 3 };

struct Travel {
  Motion how = Motion::Stands;
  double seconds = 0;
};

// The time sectors take to pass the head at rateKiBs (0 = unlimited: no time).
double PlaySeconds(uint64_t sectors, uint32_t rateKiBs);

// From the sector under the head to the sector `to`, on a tape played at rateKiBs: standing,
// playing on, or winding.
Travel HeadTravel(const DeckMotion& deck, uint32_t rateKiBs, uint32_t from, uint32_t to);

// Seconds from a cassette put in until it plays.
double LoadSeconds(const DeckMotion& deck);

}  // namespace arvidsim
