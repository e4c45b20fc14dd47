#pragma once
// The bytes of a play-list file (".lmb") and the rows they hold: one line per row, the fields
// separated by NUL bytes, CR LF at the end of each line. Written in UTF-8; a file that is not
// valid UTF-8 came from Windows and is read as Windows-1251. A row's tape name is written as a
// seventh field when it has one, so a saved tape list plays again; lines without it keep the
// six-field form older readers know.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "playlist/PlaylistRow.h"

// A field holds at most this many characters; reading stops at one that holds more.
constexpr int kMaxListFieldChars = 1023;
// A list holds at most this many rows: about 700 bytes of memory each, so the largest list file
// the reader takes (256 MiB of empty lines) cannot exhaust the memory before it is refused.
constexpr std::size_t kMaxListRows = 1'000'000;

std::string EncodeRows(const std::vector<PlaylistRow>& rows);

struct DecodedList {
  // As the list takes them: each row in memory of its own, the way the list holds them, at least
  // one (the empty row for an empty file), with room for one more, the list's header row. Rows
  // that need a temporary copy come back not ready, since no copy of them exists yet.
  PlaylistRows rows;
  // The line (from 1) whose over-long field stopped the reading; 0 when the file was read whole.
  int stoppedAtLine = 0;
};
DecodedList DecodeListFile(std::string_view bytes);
// The number of rows the bytes would give, without decoding them.
std::size_t CountListRows(std::string_view bytes);

// False for a row that a list file cannot give back as it is: a field with a line end, a carriage
// return, an end-of-text or a NUL in it, or one longer than kMaxListFieldChars.
bool ListFileCanHold(const PlaylistRow& row);
