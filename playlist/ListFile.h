#pragma once
// Play-list files (".lmb"): one line per row, the fields separated by NUL bytes, CR LF at the end
// of each line. Written in UTF-8; a file that is not valid UTF-8 came from Windows and is read as
// Windows-1251. A row's tape name is written as a seventh field when it has one, so a saved tape
// list plays again; lines without it keep the six-field form older readers know.
#include <QString>

#include <string>
#include <string_view>
#include <vector>

#include "playlist/PlaylistRow.h"

class PlaylistModel;

constexpr std::size_t kMaxListFieldBytes = 1023;

std::string EncodeListFile(const PlaylistModel& list);

struct DecodedList {
  // As the grid takes them: at least one (the empty row for an empty file). Rows that need a
  // temporary copy come back not ready, since no copy of them exists yet.
  std::vector<PlaylistRow> rows;
  // The line (from 1) whose over-long field stopped the reading; 0 when the file was read whole.
  int stoppedAtLine = 0;
};
DecodedList DecodeListFile(std::string_view bytes);

// A chosen name without any dot, its folders included, gets the ".lmb" extension.
QString WithListExtension(const QString& name);

// Both say what went wrong in a message box and return false on failure. A file whose reading
// stopped at an over-long field opens with the rows before it, and the user is told so.
bool SaveListFile(const PlaylistModel& list, const QString& path);
bool OpenListFile(PlaylistModel& list, const QString& path);
