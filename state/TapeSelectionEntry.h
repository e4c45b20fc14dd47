#pragma once
#include <QString>

// One file of the tape browser's lower list: its path inside the tape and its size in bytes.
struct TapeSelectionEntry {
  QString Path;
  QString Size;
  bool operator==(const TapeSelectionEntry&) const = default;
};
