#pragma once
// The commands that rearrange and shorten the play list. The moves act on the current row and
// carry every field of a row with it, the tape's name included; delete acts on the selected range.
#include <string>

class PlaylistModel;

// Each move returns true when the row moved.
bool MoveRowUp(PlaylistModel& list);      // the moved row stays current
bool MoveRowDown(PlaylistModel& list);    // the moved row stays current
bool MoveRowToTop(PlaylistModel& list);   // the current index stays where it was
bool MoveRowToBottom(PlaylistModel& list);

enum class ListAfterDelete { HasRows, Empty };
// Removes the selected rows, deleting the ready temporary copies of those that have one inside
// tempDir. An emptied list is the one empty row.
ListAfterDelete DeleteSelectedRows(PlaylistModel& list, const std::string& tempDir);
