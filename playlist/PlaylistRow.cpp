/*
 * Turns a play list row into the texts and file names the program needs, and back. A full name is
 * split into Name, Type and Path, and the source name is joined again from those three. The
 * temporary copy's name is worked out from Name, Type and CopyTag on each call and stored nowhere,
 * so all three must stay unchanged from the making of a copy to its deletion. The grid texts and
 * the track title are likewise computed from the row when asked for.
 */
#include "playlist/PlaylistRow.h"

#include <unistd.h>

#include <atomic>
#include <utility>

#include "platform/Files.h"
#include "state/CopiesFolder.h"
#include "state/GlobalState.h"

namespace {

using FieldMember = QString PlaylistRow::*;
// The order must follow PlaylistField, since Field() uses those numbers as indexes here.
constexpr std::array<FieldMember, kRowFields> kFieldMembers = {
    &PlaylistRow::Name,  &PlaylistRow::Type,  &PlaylistRow::Path,    &PlaylistRow::Medium,
    &PlaylistRow::Size,  &PlaylistRow::Ready, &PlaylistRow::TapeName,
};

}  // namespace

// Tags are left out too, so a row that learns its tags stays equal to its earlier self; Ready does
// count.
bool PlaylistRow::operator==(const PlaylistRow& other) const {
  for (int field = 0; field < kRowFields; ++field)
    if (Field(field) != other.Field(field)) return false;
  return true;
}

PlaylistRows HeldRows(std::vector<PlaylistRow> rows) {
  PlaylistRows held;
  held.reserve(rows.size());
  for (PlaylistRow& row : rows) held.push_back(std::make_unique<PlaylistRow>(std::move(row)));
  return held;
}

std::vector<PlaylistRow> RowValues(const PlaylistRows& rows) {
  std::vector<PlaylistRow> values;
  values.reserve(rows.size());
  // Copies the texts, copy tag included, and leaves the held rows intact; a null pointer among
  // them would crash here.
  for (const auto& row : rows) values.push_back(*row);
  return values;
}

uint64_t NewCopyTag() {
  static std::atomic<uint64_t> last{0};
  // The first tag given is 1, so 0 stays the mark of a row that has none yet.
  return ++last;
}

// An index outside the table, a negative one included, makes at() throw.
QString& PlaylistRow::Field(int index) { return this->*kFieldMembers.at(index); }
const QString& PlaylistRow::Field(int index) const { return this->*kFieldMembers.at(index); }

bool IsDiskRow(const PlaylistRow& row) { return row.Medium == QLatin1String("Disk"); }
bool IsTapeRow(const PlaylistRow& row) { return row.Medium == QLatin1String("Tape"); }
QString ShownMedium(const QString& medium) {
  if (medium == QLatin1String("Disk")) return QStringLiteral("Диск");
  if (medium == QLatin1String("Tape")) return QStringLiteral("Лента");
  return medium;
}
bool IsVvs(const PlaylistRow& row) { return row.Type.toUpper() == QLatin1String("VVS"); }

bool NeedsTempCopy(const PlaylistRow& row) { return IsTapeRow(row) || IsVvs(row); }

void SetNameParts(PlaylistRow& row, const QString& fullName, QChar separator) {
  const qsizetype slash = fullName.lastIndexOf(separator);
  // Without a separator slash is -1: the whole text becomes the file name and Path stays empty.
  const QString fileName = fullName.mid(slash + 1);
  const qsizetype dot = fileName.lastIndexOf('.');
  row.Name = dot >= 0 ? fileName.left(dot) : fileName;
  // "/a/b.c/song.live.mp3" gives Path "/a/b.c/", Name "song.live" and Type "mp3"; the folder's dot
  // is not looked at.
  row.Type = dot >= 0 ? fileName.mid(dot + 1) : QString();
  row.Path = fullName.left(slash + 1);
}

bool NamesAFile(const PlaylistRow& row) { return !row.Name.isEmpty() || !row.Type.isEmpty(); }

namespace {

// A file without a type has no dot in its name either.
QString DotType(const QString& type) { return type.isEmpty() ? QString() : '.' + type; }

}  // namespace

QString SourceName(const PlaylistRow& row) { return SourceName(row.Path, row.Name, row.Type); }

QString SourceName(const QString& folder, const QString& name, const QString& type) {
  return folder + name + DotType(type);
}

QString TempCopyFileName(const PlaylistRow& row) {
  // Process 1234 and tag 7 turn "song" of type "mp3" into "song.1234-7.mp3".
  const QString own = QStringLiteral(".%1-%2").arg(getpid()).arg(row.CopyTag);
  return row.Name + own + (IsVvs(row) ? QStringLiteral(".wav") : DotType(row.Type));
}

QString TempCopyName(const PlaylistRow& row, const std::string& tempDir) {
  return QString::fromStdString(platform::PathIn(tempDir, TempCopyFileName(row).toStdString()));
}

bool DeleteTempCopy(const PlaylistRow& row, const std::string& tempDir) {
  // A plain disk row may be "+" as well, but then it is the source itself that is ready, and that
  // must not be deleted.
  if (!NeedsTempCopy(row) || row.Ready != QLatin1String("+")) return false;
  // Unlinking needs no write permission on the file itself, so a read-only copy goes as well;
  // changing its mode first would follow a planted symbolic link to someone else's file.
  const std::string name = TempCopyFileName(row).toStdString();
  return platform::IsSafeComponent(name) && platform::DeleteFileIn(tempDir, name);
}

bool DeleteTempCopy(const PlaylistRow& row) { return DeleteTempCopy(row, CopiesFolder()); }

QString TimeText(int seconds) {
  const unsigned t = seconds > 0 ? static_cast<unsigned>(seconds) : 0u;
  // 3599 gives "59:59", 3600 gives "1:00:00".
  if (t <= 3599) return QString::asprintf("%u:%02u", t / 60, t % 60);
  return QString::asprintf("%u:%02u:%02u", t / 3600, (t % 3600) / 60, t % 60);
}

QString GridText(const PlaylistRow& row, int column) {
  switch (column) {
    case ColumnArtist: return row.Tags.Artist;
    case ColumnTagTitle: return row.Tags.Title;
    case ColumnLength:
      // Rounds to the nearest second: 1499 ms shows "0:01", 1500 ms "0:02".
      return row.Tags.LengthMs > 0 ? TimeText(static_cast<int>((row.Tags.LengthMs + 500) / 1000)) : QString();
    // The list keeps the medium as list files write it; the user reads it in Russian.
    case FieldMedium: return ShownMedium(row.Medium);
    // The range check keeps an unknown column from reaching Field(), which would throw.
    default: return column >= 0 && column < kShownFields ? row.Field(column) : QString();
  }
}

QString TrackTitle(const PlaylistRow& row) {
  // An artist without a title is not used.
  if (row.Tags.Title.isEmpty()) return row.Name + DotType(row.Type);
  if (row.Tags.Artist.isEmpty()) return row.Tags.Title;
  return row.Tags.Artist + QStringLiteral(" — ") + row.Tags.Title;
}

QString TagColumnCaption(int column) {
  switch (column) {
    case ColumnArtist: return QStringLiteral("Исполнитель");
    case ColumnTagTitle: return QStringLiteral("Название по тегам");
    case ColumnLength: return QStringLiteral("Длительность");
    default: return QString();
  }
}
