#pragma once
// One entry of the play list: seven text fields, the last the tape that holds a tape row's file.
// All fields are text, as the list files store them.
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/AudioTags.h"

enum PlaylistField : int {
  FieldName = 0,
  FieldType = 1,
  FieldPath = 2,
  FieldMedium = 3,
  FieldSize = 4,
  FieldReady = 5,
  FieldTapeName = 6,
};

constexpr int kShownFields = 7;
constexpr int kRowFields = 7;
// A list file's line holds these fields, then the tape's name when the row has one.
constexpr int kListedFields = 6;

// The grid's columns beyond the stored fields: what the file tells of itself.
enum TagColumn : int {
  ColumnArtist = kShownFields,
  ColumnTagTitle,
  ColumnLength,
};
constexpr int kGridColumns = ColumnLength + 1;
// "Исполнитель", "Название по тегам", "Длительность"; empty for the stored fields.
QString TagColumnCaption(int column);

struct PlaylistRow {
  QString Name;
  QString Type;
  QString Path;
  QString Medium;    // exactly "Disk" or "Tape" for the rows any command acts on
  QString Size;      // decimal bytes, "-1" when unreadable
  QString Ready;     // "+" the player can take the file, "-" a copy must be made first
  QString TapeName;  // the tape holding a "Tape" row's file; empty otherwise
  // Tells this row's temporary copy from that of any other row, the same file added twice
  // included. Given by the list when the row enters it; not stored in list files.
  uint64_t CopyTag = 0;
  // What the file's tags tell, learnt once the row is in the list (an m3u list's #EXTINF title
  // and length stand where the tags are silent). Not stored in list files: the file tells again.
  platform::AudioTags Tags{};

  QString& Field(int index);
  const QString& Field(int index) const;
  // Rows are equal when their texts are: the copy tag says where a row is, not what it is.
  bool operator==(const PlaylistRow& other) const;
};

// Rows each in memory of its own, as the list holds them: inserting, deleting or moving a row of
// a long list shifts pointers, not the rows' texts. A long list is read straight into this form.
using PlaylistRows = std::vector<std::unique_ptr<PlaylistRow>>;
PlaylistRows HeldRows(std::vector<PlaylistRow> rows);
std::vector<PlaylistRow> RowValues(const PlaylistRows& rows);

// A grid column's text: a stored field, or the artist, the tags' title or the length ("m:ss").
QString GridText(const PlaylistRow& row, int column);

// How the row's track is named where it plays: "Artist — Title" from the tags (the title alone
// without an artist), else the file's name with its type.
QString TrackTitle(const PlaylistRow& row);

// "m:ss" below an hour, "h:mm:ss" from an hour on; "0:00" for a negative count.
QString TimeText(int seconds);

// A tag no other row of this process has had.
uint64_t NewCopyTag();

bool IsDiskRow(const PlaylistRow& row);
bool IsTapeRow(const PlaylistRow& row);
bool IsVvs(const PlaylistRow& row);  // type "VVS" in any letter case
// The medium as the grid shows it: "Диск" and "Лента"; anything else as it is stored.
QString ShownMedium(const QString& medium);

// Tape files and VVS files are played through a copy in the temporary folder.
bool NeedsTempCopy(const PlaylistRow& row);

// Name, Type and Path of a file's full name, split at the last separator and the file name's last
// dot; a name without a dot keeps it whole with an empty Type.
void SetNameParts(PlaylistRow& row, const QString& fullName, QChar separator);

// False for a row without name and type, whose source would be its folder, not a file.
bool NamesAFile(const PlaylistRow& row);

// The file on the disk, or the file's path on the tape; a row without a type names a file
// without a dot.
QString SourceName(const PlaylistRow& row);
// The same of a row's folder, name and type.
QString SourceName(const QString& folder, const QString& name, const QString& type);
// The copy's file name inside the temporary folder, the one name every step that makes, plays or
// deletes the copy uses: Name, a part of its own for this row of this process, then ".wav" for
// VVS, else "." + Type (nothing for an empty Type). Two rows never share a copy, nor do two
// Lumbras sharing the folder.
QString TempCopyFileName(const PlaylistRow& row);
// The copy's full name: the temporary folder (with or without its final "/") and the file name.
QString TempCopyName(const PlaylistRow& row, const std::string& tempDir);

// Deletes the row's temporary copy when it has one ready ("+"). The name is used only as one path
// component inside tempDir: a Name or Type that would reach outside deletes nothing. True when a
// file was deleted.
bool DeleteTempCopy(const PlaylistRow& row, const std::string& tempDir);
// The same, in the run's CopiesFolder().
bool DeleteTempCopy(const PlaylistRow& row);
