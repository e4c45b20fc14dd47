#pragma once
// One entry of the play list: six shown text fields and the tape's name, which travels with the
// row but is never shown. All fields are text, as the list files store them.
#include <QString>

#include <array>
#include <optional>
#include <string>

enum PlaylistField : int {
  FieldName = 0,
  FieldType = 1,
  FieldPath = 2,
  FieldCarry = 3,
  FieldSize = 4,
  FieldReady = 5,
  FieldTapeName = 6,
};

constexpr int kShownFields = 6;
constexpr int kRowFields = 7;

struct PlaylistRow {
  QString Name;
  QString Type;
  QString Path;
  QString Carry;     // exactly "Disk" or "Tape" for the rows any command acts on
  QString Size;      // decimal bytes, "-1" when unreadable
  QString Ready;     // "+" the player can take the file, "-" a copy must be made first
  QString TapeName;  // the tape holding a "Tape" row's file; empty otherwise

  QString& Field(int index);
  const QString& Field(int index) const;
  bool operator==(const PlaylistRow&) const = default;
};

bool IsDiskRow(const PlaylistRow& row);
bool IsTapeRow(const PlaylistRow& row);
bool IsVvs(const PlaylistRow& row);  // type "VVS" in any letter case

// Tape files and VVS files are played through a copy in the temporary folder.
bool NeedsTempCopy(const PlaylistRow& row);

// False for a row without name and type, whose source would be its folder, not a file.
bool NamesAFile(const PlaylistRow& row);

// The file on the disk, or the file's path on the tape.
QString SourceName(const PlaylistRow& row);
// The copy's file name inside the temporary folder: Name + ".wav" for VVS, else Name + "." + Type.
QString TempCopyFileName(const PlaylistRow& row);
// TempDir + TempCopyFileName; tempDir ends with the separator.
QString TempCopyName(const PlaylistRow& row, const QString& tempDir);

// Deletes the row's temporary copy when it has one ready ("+"). The name is used only as one path
// component inside tempDir: a Name or Type that would reach outside deletes nothing. True when a
// file was deleted.
bool DeleteTempCopy(const PlaylistRow& row, const std::string& tempDir);
// The same, in Global.TempDir.
bool DeleteTempCopy(const PlaylistRow& row);
