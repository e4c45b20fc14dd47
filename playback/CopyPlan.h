#pragma once
// Which rows of the cassette in the deck to copy before another one is needed: the rows of that
// tape still to come, in the order they lie on it, so the head passes over the tape once, as far as
// the room allowed for copies lasts.
#include <cstdint>
#include <string>
#include <vector>

struct PlanRow {
  int Row = 0;               // the list's row
  std::string Tape;          // the tape the row's file lies on
  uint32_t FirstSector = 0;  // where the file begins on that tape
  uint64_t Size = 0;         // bytes its copy takes
};

// The rows to copy, in that order: those of deckTape, by first sector (a row of the list before
// another at the same place), up to the first one that no longer fits in roomBytes.
std::vector<int> CopyAheadOrder(const std::vector<PlanRow>& rows, const std::string& deckTape,
                                uint64_t roomBytes);

// The room for copies made ahead: roomMB mebibytes, or with 0 a quarter of what tempDir's file
// system has free now.
uint64_t CopyRoomBytes(int32_t roomMB, const std::string& tempDir);
