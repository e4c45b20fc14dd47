#pragma once
// When a tape row's copy that is still being fetched may be handed to the player: only when the
// rest of the fetch, at the rate the deck has shown so far, stays ahead of the sound to the
// track's end. Once heard, the player must never stand still waiting for bytes.
#include <cstdint>

struct GrowingCopy {
  uint64_t Size = 0;                // the whole file, from the catalogue
  uint64_t Fetched = 0;             // the bytes already in the copy
  double SoundBytesPerSecond = 0;   // what the player eats; 0 while not known
  double DeckBytesPerSecond = 0;    // what the deck has delivered so far; 0 while not known
};

// Seconds of sound that are always there before the player gets to them: room for what the
// player buffers and for a deck that stalls a moment.
constexpr double kCushionSeconds = 2.0;
// The rest of the fetch is taken to last this much longer than the deck's rate so far says: room
// for retries of damaged sectors, and for passages of a variable-rate file denser than its average.
constexpr double kFetchMargin = 1.5;

// True when the copy may be played now: it is whole, or both rates are known and the fetch stays
// ahead of the sound with the margins above.
bool StartsNow(const GrowingCopy& copy);
