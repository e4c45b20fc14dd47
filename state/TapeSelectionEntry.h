#pragma once
#include <QString>

#include <vector>

// One file of the tape browser's lower list: its path inside the tape and its size in bytes.
struct TapeSelectionEntry {
  QString Path;
  QString Size;
  bool operator==(const TapeSelectionEntry&) const = default;
};

// Files chosen from one tape, in the order chosen.
struct ChosenTapeFiles {
  QString Tape;
  std::vector<TapeSelectionEntry> Files;
  bool operator==(const ChosenTapeFiles&) const = default;
};
