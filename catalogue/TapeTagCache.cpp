/*
 * Keeps audio tags in a one-table SQLite database, one row per tape and path. InMemory, Find and
 * Keep take lock_ and then call OpenOnce, which on the first call settles on the folder's file, a
 * remade file or a memory database. After that db_ is either a connection whose table has been
 * read once or null; with null, Find returns nothing and Keep drops the tags, so callers see a
 * miss rather than an error.
 */
#include "catalogue/TapeTagCache.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <utility>

namespace {

constexpr int kBusyTimeoutMs = 5000;

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS tape_tags(tape TEXT NOT NULL, path TEXT NOT NULL, "
    "size INTEGER NOT NULL, title TEXT NOT NULL, artist TEXT NOT NULL, album TEXT NOT NULL, "
    "track INTEGER NOT NULL, length_ms INTEGER NOT NULL, PRIMARY KEY(tape, path)) WITHOUT ROWID";

// The side files must go too: SQLite could replay a leftover -wal or -journal into the new
// database of the same name.
void RemoveDatabaseFiles(const std::string& path) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    std::error_code ignored;
    std::filesystem::remove(path + suffix, ignored);
  }
}

// One statement, finalized however its use ends.
class Statement {
 public:
  // A failed prepare leaves statement_ null, which Ready reports and sqlite3_finalize accepts.
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr); }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool Ready() const { return statement_ != nullptr; }
  void Bind(int at, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since utf8 is gone when Bind returns, before
    // Step runs.
    sqlite3_bind_text(statement_, at, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
  }
  void Bind(int at, qint64 value) { sqlite3_bind_int64(statement_, at, value); }
  int Step() { return sqlite3_step(statement_); }
  QString Text(int column) const {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return QString::fromUtf8(bytes, sqlite3_column_bytes(statement_, column));
  }
  qint64 Int(int column) const { return sqlite3_column_int64(statement_, column); }

 private:
  sqlite3_stmt* statement_ = nullptr;
};

}  // namespace

QString TapeTagCache::DatabasePath(const QString& cacheFolder) {
  return cacheFolder + QStringLiteral("/tape-tags.sqlite");
}

// A file that cannot serve is made anew once; when that fails too, the cache is the session's.
void TapeTagCache::OpenOnce() {
  // Marked before trying, so a failed opening is not repeated at the next call.
  if (std::exchange(opened_, true)) return;
  // Asked before mkpath, so that a folder already there keeps its own permissions.
  const bool existed = QDir(folder_).exists();
  if (!folder_.isEmpty() && (existed || QDir().mkpath(folder_))) {
    // Which tape holds which music: for the user's eyes only.
    if (!existed) QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const std::string file = DatabasePath(folder_).toStdString();
    if (OpenFile(file)) return;
    RemoveDatabaseFiles(file);
    if (OpenFile(file)) return;
  }
  OpenMemory();
}

bool TapeTagCache::InMemory() {
  const std::lock_guard guard(lock_);
  OpenOnce();
  return inMemory_;
}

TapeTagCache::~TapeTagCache() { sqlite3_close_v2(db_); }

bool TapeTagCache::OpenFile(const std::string& path) {
  // With NOFOLLOW a symbolic link at this path fails to open; OpenOnce then removes the link, not
  // its target, and makes a real file.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW;
  if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    sqlite3_exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
    if (PrepareSchema()) return true;
  }
  // SQLite usually hands back a handle even when opening fails, so it is closed here before the
  // next attempt overwrites db_.
  sqlite3_close_v2(db_);
  db_ = nullptr;
  return false;
}

void TapeTagCache::OpenMemory() {
  // Set before opening, so InMemory answers true even if the memory database fails too.
  inMemory_ = true;
  if (sqlite3_open(":memory:", &db_) != SQLITE_OK || !PrepareSchema()) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

// The table is made when missing and read once, so that a damaged file shows now, not later.
bool TapeTagCache::PrepareSchema() {
  if (sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) return false;
  Statement probe(db_, "SELECT count(*) FROM tape_tags");
  // An empty table still gives one row, holding 0; any other result means the table cannot be
  // read.
  return probe.Ready() && probe.Step() == SQLITE_ROW;
}

std::optional<platform::AudioTags> TapeTagCache::Find(const QString& tape, const QString& path, qint64 size) {
  const std::lock_guard guard(lock_);
  OpenOnce();
  if (db_ == nullptr) return std::nullopt;
  Statement find(db_,
                 "SELECT title, artist, album, track, length_ms FROM tape_tags "
                 "WHERE tape = ?1 AND path = ?2 AND size = ?3");
  if (!find.Ready()) return std::nullopt;
  find.Bind(1, tape);
  find.Bind(2, path);
  find.Bind(3, size);
  if (find.Step() != SQLITE_ROW) return std::nullopt;
  return platform::AudioTags{find.Text(0), find.Text(1), find.Text(2), static_cast<int>(find.Int(3)),
                             find.Int(4)};
}

void TapeTagCache::Keep(const QString& tape, const QString& path, qint64 size,
                        const platform::AudioTags& tags) {
  const std::lock_guard guard(lock_);
  OpenOnce();
  if (db_ == nullptr) return;
  // The key leaves size out, so a file kept at 4000 bytes and again at 4100 has one row, and Find
  // with 4000 then misses.
  Statement keep(db_,
                 "INSERT OR REPLACE INTO tape_tags(tape, path, size, title, artist, album, track, "
                 "length_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  if (!keep.Ready()) return;
  keep.Bind(1, tape);
  keep.Bind(2, path);
  keep.Bind(3, size);
  keep.Bind(4, tags.Title);
  keep.Bind(5, tags.Artist);
  keep.Bind(6, tags.Album);
  keep.Bind(7, qint64{tags.Track});
  keep.Bind(8, tags.LengthMs);
  keep.Step();
}
