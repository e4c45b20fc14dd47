#include "app/KeptList.h"

#include <QDir>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Files.h"
#include "playlist/ListCodec.h"
#include "playlist/ListFile.h"
#include "playlist/PlaylistModel.h"

namespace {

const char* const kListName = "list.lmb";
// There while the kept list holds changes not saved to its file.
const char* const kUnsavedName = "list.unsaved";

// The state folder of the XDG base directories: a relative XDG_STATE_HOME is to be ignored.
std::string StateHome() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return state;
  return QFile::encodeName(QDir::homePath()).toStdString() + "/.local/state";
}

// Made for the user alone: the list names the user's music and where it lies.
bool MakeFolder(const std::string& folder) {
  if (!QDir().mkpath(QFile::decodeName(QByteArray::fromStdString(folder)))) return false;
  return ::chmod(folder.c_str(), 0700) == 0;
}

// The mark goes before a list with changes and after a list without: a crash between the two
// writes leaves it standing, and a question asked once too often loses nothing.
bool WriteUnsavedMark(const std::string& folder, bool unsaved) {
  const std::string mark = platform::PathIn(folder, kUnsavedName);
  if (!unsaved) return ::unlink(mark.c_str()) == 0 || errno == ENOENT;
  return platform::WriteFileAtomically(mark, "", 0600);
}

}  // namespace

std::string KeptListFolder() { return StateHome() + "/lumbra"; }

bool KeepListForNextStart(const PlaylistModel& list) {
  const std::string folder = KeptListFolder();
  if (!MakeFolder(folder)) return false;
  const bool unsaved = list.HoldsUnsavedChanges();
  if (unsaved && !WriteUnsavedMark(folder, true)) return false;
  if (!platform::WriteFileAtomically(platform::PathIn(folder, kListName), EncodeListFile(list), 0600))
    return false;
  return unsaved || WriteUnsavedMark(folder, false);
}

bool BringBackKeptList(PlaylistModel& list) {
  const std::string folder = KeptListFolder();
  const auto bytes = platform::ReadWholeFile(platform::PathIn(folder, kListName));
  if (!bytes || CountListRows(*bytes) > kMaxListRows) return false;
  DecodedList decoded = DecodeListFile(*bytes);
  for (const auto& row : decoded.rows)
    if (NeedsTempCopy(*row)) row->Ready = QStringLiteral("-");
  list.TakeEntries(std::move(decoded.rows));
  if (!platform::FileExists(platform::PathIn(folder, kUnsavedName))) list.MarkSaved();
  return true;
}
