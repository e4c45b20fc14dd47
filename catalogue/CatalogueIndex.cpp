#include "catalogue/CatalogueIndex.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>

#include "catalogue/TapeCatalogue.h"
#include "catalogue/TapeList.h"

namespace {

// Bumped whenever the tables change: a database of another version is made anew.
constexpr int kSchemaVersion = 1;
// Folders nested deeper than this are not read, as the tape browser does not walk them.
constexpr int kMaxFolderDepth = 64;
// Another Lumbra bringing the same index up to date holds it at most this long.
constexpr int kBusyTimeoutMs = 5000;
// The trigram index finds only fragments of at least this many characters.
constexpr qsizetype kIndexedWordChars = 3;

const char* const kSchema = R"sql(
  CREATE TABLE tapes(id INTEGER PRIMARY KEY, catalogue TEXT NOT NULL UNIQUE,
                     file_name TEXT NOT NULL, name TEXT NOT NULL,
                     size INTEGER NOT NULL, modified_ns INTEGER NOT NULL, inode INTEGER NOT NULL,
                     readable INTEGER NOT NULL, first_file INTEGER NOT NULL,
                     last_file INTEGER NOT NULL);
  CREATE TABLE files(id INTEGER PRIMARY KEY, tape INTEGER NOT NULL, path TEXT NOT NULL,
                     size INTEGER NOT NULL);
  CREATE VIRTUAL TABLE file_paths USING fts5(path, content='files', content_rowid='id',
                                             tokenize='trigram case_sensitive 0', columnsize=0);
  -- Nothing is ranked, so no column sizes are kept. Two million paths go in at a first build:
  -- a larger buffer of pending terms and fewer merges halve its time.
  INSERT INTO file_paths(file_paths, rank) VALUES('hashsize', 16777216);
  INSERT INTO file_paths(file_paths, rank) VALUES('automerge', 8);
)sql";

struct SqliteError : std::runtime_error {
  SqliteError(int code, const std::string& what) : std::runtime_error(what), code(code) {}
  int code;
};

// The database file itself is unusable, as opposed to a disk that is full or a lock held long.
bool IsDamage(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_SCHEMA ||
         primary == SQLITE_CANTOPEN || primary == SQLITE_FORMAT;
}

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    Check(sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement_, nullptr));
  }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int index, int64_t value) {
    Check(sqlite3_bind_int64(statement_, index, value));
    return *this;
  }
  Statement& Bind(int index, const std::string& text) {
    Check(sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                            SQLITE_TRANSIENT));
    return *this;
  }
  Statement& Bind(int index, const QString& text) { return Bind(index, text.toStdString()); }

  // True while there is a row to read.
  bool Step() {
    const int code = sqlite3_step(statement_);
    if (code == SQLITE_ROW) return true;
    sqlite3_reset(statement_);
    if (code != SQLITE_DONE) Check(code);
    return false;
  }
  void Run() {
    while (Step()) {
    }
  }

  int64_t Int(int column) const { return sqlite3_column_int64(statement_, column); }
  QString Text(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(statement_, column));
  }
  std::string StdText(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return std::string(text == nullptr ? "" : text, sqlite3_column_bytes(statement_, column));
  }

 private:
  void Check(int code) const {
    if (code != SQLITE_OK) throw SqliteError(code, sqlite3_errmsg(db_));
  }

  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
};

// FTS5's string syntax: the word in double quotes, a quote inside doubled.
QString QuotedForMatch(const QString& word) {
  return '"' + QString(word).replace('"', QStringLiteral("\"\"")) + '"';
}

QStringList FoldedWords(const QString& query) {
  QStringList words = query.toCaseFolded().split(QRegularExpression(QStringLiteral("\\s+")),
                                                  Qt::SkipEmptyParts);
  words.removeDuplicates();
  return words;
}

}  // namespace

bool IsIndexable(const QString& word) { return word.toUcs4().size() >= kIndexedWordChars; }

bool HasIndexableWord(const QString& query) {
  const QStringList words = FoldedWords(query);
  return std::any_of(words.begin(), words.end(), IsIndexable);
}

namespace {

QString JoinTapePath(const QString& folder, const QString& name) {
  return folder.endsWith('\\') ? folder + name : folder + '\\' + name;
}

// One catalogue of the folders, the first of its tape's name: the one the tape browser opens.
struct CatalogueFile {
  std::string Path;
  QString FileName;
  QString TapeName;
};

std::vector<CatalogueFile> CataloguesIn(const std::vector<std::string>& folders) {
  std::vector<CatalogueFile> catalogues;
  QSet<QString> names;
  for (const std::string& folder : folders) {
    QStringList fileNames = CatalogueFileNames(folder);
    fileNames.sort();
    for (const QString& fileName : fileNames) {
      const QString tape = TapeNameOf(fileName);
      if (names.contains(tape)) continue;
      names.insert(tape);
      catalogues.push_back({folder + fileName.toStdString(), fileName, tape});
    }
  }
  return catalogues;
}

}  // namespace

class CatalogueIndex::Database {
 public:
  // nullopt path: in memory.
  explicit Database(const std::optional<std::string>& path) : inMemory_(!path) {
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW;
    const int code = sqlite3_open_v2(path ? path->c_str() : ":memory:", &db_, flags, nullptr);
    if (code != SQLITE_OK) {
      const std::string why = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw SqliteError(code, why);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    try {
      PrepareSchema();
    } catch (const SqliteError&) {
      sqlite3_close_v2(db_);
      throw;
    }
  }
  ~Database() { sqlite3_close_v2(db_); }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  bool InMemory() const { return inMemory_; }
  sqlite3* Handle() const { return db_; }

  void Exec(const char* sql) {
    char* message = nullptr;
    const int code = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
    if (code == SQLITE_OK) return;
    const std::string why = message != nullptr ? message : sqlite3_errstr(code);
    sqlite3_free(message);
    throw SqliteError(code, why);
  }

  // Undoes a transaction an error left open; nothing to undo is no error.
  void RollBack() {
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }

 private:
  // A new file gets the tables; a file of another version or without them is damaged.
  void PrepareSchema() {
    if (!inMemory_) Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
    Statement version(db_, "PRAGMA user_version");
    const int64_t found = version.Step() ? version.Int(0) : 0;
    version.Run();
    if (found == kSchemaVersion) {
      Statement probe(db_, "SELECT count(*) FROM tapes");
      probe.Run();
      return;
    }
    Statement tables(db_, "SELECT count(*) FROM sqlite_schema");
    const int64_t count = tables.Step() ? tables.Int(0) : 0;
    tables.Run();
    if (found != 0 || count != 0)
      throw SqliteError(SQLITE_NOTADB, "an index of another version");
    Exec("BEGIN");
    Exec(kSchema);
    Exec(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str());
    Exec("COMMIT");
  }

  sqlite3* db_ = nullptr;
  bool inMemory_;
};

namespace {

std::optional<std::string> DatabaseFileIn(const QString& cacheFolder) {
  if (cacheFolder.isEmpty()) return std::nullopt;
  const bool existed = QDir(cacheFolder).exists();
  if (!existed && !QDir().mkpath(cacheFolder)) return std::nullopt;
  // The index names every file of the user's tapes: for the user's eyes only.
  if (!existed)
    QFile::setPermissions(cacheFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return CatalogueIndex::DatabasePath(cacheFolder).toStdString();
}

// An empty folder in the file's place goes too; anything holding more is left alone.
void RemoveDatabaseFiles(const std::string& path) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    std::error_code ignored;
    std::filesystem::remove(path + suffix, ignored);
  }
}

}  // namespace

QString CatalogueIndex::DefaultCacheFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
         QStringLiteral("/lumbra");
}

QString CatalogueIndex::DatabasePath(const QString& cacheFolder) {
  return cacheFolder + QStringLiteral("/tape-index.sqlite");
}

CatalogueIndex::CatalogueIndex(const ArvidApi& api, const QString& cacheFolder)
    : api_(api), cacheFolder_(cacheFolder) {
  Open();
}

CatalogueIndex::~CatalogueIndex() = default;

bool CatalogueIndex::InMemory() const { return db_->InMemory(); }

// A file that cannot serve is made anew once; when that fails too, the index is the session's.
void CatalogueIndex::Open() {
  db_.reset();
  tapes_.clear();
  if (const std::optional<std::string> file = DatabaseFileIn(cacheFolder_)) {
    for (int attempt = 0; attempt < 2 && !db_; ++attempt) {
      try {
        db_ = std::make_unique<Database>(file);
        LoadTapes();
      } catch (const SqliteError& error) {
        db_.reset();
        tapes_.clear();
        if (!IsDamage(error.code)) break;
        RemoveDatabaseFiles(*file);
      }
    }
  }
  if (!db_) db_ = std::make_unique<Database>(std::nullopt);
}

void CatalogueIndex::UseMemory() {
  db_ = std::make_unique<Database>(std::nullopt);
  tapes_.clear();
}

void CatalogueIndex::Rebuild() {
  if (!db_->InMemory()) {
    if (const std::optional<std::string> file = DatabaseFileIn(cacheFolder_)) {
      db_.reset();
      RemoveDatabaseFiles(*file);
    }
  }
  Open();
}

void CatalogueIndex::LoadTapes() {
  tapes_.clear();
  Statement read(db_->Handle(),
                 "SELECT id, catalogue, file_name, name, size, modified_ns, inode, readable, "
                 "first_file, last_file FROM tapes ORDER BY id");
  while (read.Step()) {
    Tape tape;
    tape.Id = read.Int(0);
    tape.Catalogue = read.StdText(1);
    tape.FileName = read.Text(2);
    tape.Name = read.Text(3);
    tape.Stamp = {read.Int(4), read.Int(5), static_cast<uint64_t>(read.Int(6))};
    tape.Readable = read.Int(7) != 0;
    tape.FirstFile = read.Int(8);
    tape.LastFile = read.Int(9);
    tapes_.push_back(std::move(tape));
  }
}

// Size -1: the file cannot be looked at.
CatalogueIndex::FileStamp CatalogueIndex::StampOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  return {static_cast<int64_t>(info.st_size),
          static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
          static_cast<uint64_t>(info.st_ino)};
}

// A damaged database is found by whichever statement reads the damaged page: then the file is
// made anew and filled from the catalogues once more. A file that fails otherwise (a full disk,
// a lock held by another program) gives way to an index in memory, as does a new file that fails
// again.
void CatalogueIndex::Update(const CatalogueSources& sources) {
  lastSources_ = sources;
  for (int attempt = 0; attempt < 3; ++attempt) {
    try {
      UpdateOnce(sources);
      return;
    } catch (const SqliteError& error) {
      db_->RollBack();
      if (attempt == 0 && IsDamage(error.code) && !db_->InMemory())
        Rebuild();
      else
        UseMemory();
    }
  }
}

void CatalogueIndex::ReadDescriptions(const std::string& descriptionFolder) {
  const std::string path = descriptionFolder + kDescriptionFileName;
  const FileStamp stamp = StampOf(path);
  if (stamp == descriptionStamp_ && stamp.Size >= 0) return;
  descriptionStamp_ = stamp;
  descriptions_ = TapeDescriptions::FromFile(path);
}

// An index filled from nothing has its full-text table built in one pass at the end, which takes
// a third less time than adding the paths file by file.
void CatalogueIndex::UpdateOnce(const CatalogueSources& sources) {
  ReadDescriptions(sources.DescriptionFolder);
  const bool fromNothing = tapes_.empty();
  QHash<QString, Tape> known;
  for (Tape& tape : tapes_) known.insert(QString::fromStdString(tape.Catalogue), std::move(tape));
  tapes_.clear();
  db_->Exec("BEGIN IMMEDIATE");
  for (const CatalogueFile& catalogue : CataloguesIn(sources.CatalogueFolders)) {
    const FileStamp stamp = StampOf(catalogue.Path);
    std::optional<Tape> old;
    if (auto found = known.find(QString::fromStdString(catalogue.Path)); found != known.end()) {
      old = std::move(found.value());
      known.erase(found);
    }
    if (old && old->Stamp == stamp && old->Name == catalogue.TapeName) {
      tapes_.push_back(std::move(*old));
      continue;
    }
    if (old) ForgetTape(*old);
    Tape tape;
    tape.Catalogue = catalogue.Path;
    tape.FileName = catalogue.FileName;
    tape.Name = catalogue.TapeName;
    tape.Stamp = stamp;
    FillTape(tape);
    if (!fromNothing) IndexPaths(tape);
    tapes_.push_back(std::move(tape));
  }
  for (const Tape& gone : std::as_const(known)) ForgetTape(gone);
  if (fromNothing) db_->Exec("INSERT INTO file_paths(file_paths) VALUES('rebuild')");
  db_->Exec("COMMIT");
  for (Tape& tape : tapes_) tape.Description = descriptions_.Of(tape.FileName);
}

void CatalogueIndex::ForgetTape(const Tape& tape) {
  Statement unindex(db_->Handle(),
                    "INSERT INTO file_paths(file_paths, rowid, path) "
                    "SELECT 'delete', id, path FROM files WHERE id BETWEEN ?1 AND ?2");
  unindex.Bind(1, tape.FirstFile).Bind(2, tape.LastFile).Run();
  Statement files(db_->Handle(), "DELETE FROM files WHERE id BETWEEN ?1 AND ?2");
  files.Bind(1, tape.FirstFile).Bind(2, tape.LastFile).Run();
  Statement row(db_->Handle(), "DELETE FROM tapes WHERE id = ?1");
  row.Bind(1, tape.Id).Run();
}

namespace {

// Every file below a folder, depth first in the catalogue's order, as "Все" gathers them.
void WalkFolder(const TapeCatalogue& catalogue, const QString& path, int depth,
                const std::function<void(const QString&, uint32_t)>& file) {
  const std::optional<std::vector<TapeFileEntry>> entries = catalogue.Folder(path);
  if (!entries) return;
  for (const TapeFileEntry& entry : *entries) {
    const QString child = JoinTapePath(path, QString::fromStdString(entry.Name));
    if (entry.IsDirectory) {
      if (depth < kMaxFolderDepth) WalkFolder(catalogue, child, depth + 1, file);
    } else if (IsTapePathAllowed(child)) {
      file(child, entry.Size);
    }
  }
}

}  // namespace

// The tape's files get the ids after the last one given, so they stay one range.
void CatalogueIndex::FillTape(Tape& tape) {
  Statement last(db_->Handle(), "SELECT coalesce(max(id), 0) FROM files");
  tape.FirstFile = last.Step() ? last.Int(0) + 1 : 1;
  last.Run();
  tape.LastFile = tape.FirstFile - 1;
  TapeCatalogue catalogue(api_);
  tape.Readable = api_.AvdOpenTape != nullptr && catalogue.Open(tape.Catalogue) == 0;
  Statement add(db_->Handle(),
                "INSERT INTO tapes(catalogue, file_name, name, size, modified_ns, inode, readable, "
                "first_file, last_file) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?8 - 1)");
  add.Bind(1, tape.Catalogue).Bind(2, tape.FileName).Bind(3, tape.Name);
  add.Bind(4, tape.Stamp.Size).Bind(5, tape.Stamp.ModifiedNs);
  add.Bind(6, static_cast<int64_t>(tape.Stamp.Inode)).Bind(7, int64_t{tape.Readable});
  add.Bind(8, tape.FirstFile).Run();
  tape.Id = sqlite3_last_insert_rowid(db_->Handle());
  if (!tape.Readable) return;

  Statement addFile(db_->Handle(), "INSERT INTO files(id, tape, path, size) VALUES(?1, ?2, ?3, ?4)");
  WalkFolder(catalogue, QStringLiteral("\\"), 0, [&](const QString& path, uint32_t size) {
    addFile.Bind(1, ++tape.LastFile).Bind(2, tape.Id).Bind(3, path).Bind(4, int64_t{size}).Run();
  });
  Statement close(db_->Handle(), "UPDATE tapes SET last_file = ?1 WHERE id = ?2");
  close.Bind(1, tape.LastFile).Bind(2, tape.Id).Run();
}

void CatalogueIndex::IndexPaths(const Tape& tape) {
  Statement index(db_->Handle(), "INSERT INTO file_paths(rowid, path) "
                                 "SELECT id, path FROM files WHERE id BETWEEN ?1 AND ?2");
  index.Bind(1, tape.FirstFile).Bind(2, tape.LastFile).Run();
}

SearchOutcome CatalogueIndex::Search(const QString& query) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      return SearchOnce(query);
    } catch (const SqliteError&) {
      Rebuild();
      Update(lastSources_);
    }
  }
  return {};
}

namespace {

struct Candidate {
  int64_t Tape;
  QString Path;
  uint32_t Size;
};

// What a found file shows of its tape, and where the tape's files lie.
struct TapeShown {
  QString Name;
  QString Description;
  int64_t FirstFile, LastFile;
};

const char* const kByPath =
    "SELECT f.tape, f.path, f.size FROM file_paths JOIN files f ON f.id = file_paths.rowid "
    "WHERE file_paths MATCH ?1";
const char* const kFirstByPath =
    "SELECT f.tape, f.path, f.size FROM file_paths JOIN files f ON f.id = file_paths.rowid "
    "WHERE file_paths MATCH ?1 LIMIT ?2";

// One query over the index: its words, the tapes whose descriptions hold each, and what it found.
class QueryRun {
 public:
  QueryRun(sqlite3* db, const QStringList& words, const QHash<int64_t, TapeShown>& tapes,
           SearchOutcome& outcome)
      : db_(db), words_(words), tapes_(tapes), outcome_(outcome), described_(words.size()) {
    for (qsizetype word = 0; word < words.size(); ++word)
      for (auto tape = tapes.begin(); tape != tapes.end(); ++tape)
        if (tape->Description.contains(words[word], Qt::CaseInsensitive))
          described_[word].insert(tape.key());
  }

  // The index narrows the files down by the words that must be in the path; the rest of the
  // query is checked on what it finds.
  void Run() {
    QStringList pathWords;
    qsizetype describedIndexed = -1;
    for (qsizetype word = 0; word < words_.size(); ++word) {
      if (!IsIndexable(words_[word])) continue;
      if (described_[word].isEmpty())
        pathWords.append(QuotedForMatch(words_[word]));
      else if (describedIndexed < 0)
        describedIndexed = word;
    }
    const QString expression = pathWords.join(QStringLiteral(" AND "));
    if (pathWords.size() == words_.size())
      CountAndShow(expression);
    else if (!pathWords.isEmpty())
      ByPath(expression);
    else if (describedIndexed >= 0)
      ByPathOrDescription(describedIndexed);
    else
      ByEveryFile();
  }

 private:
  // The index answers the whole query: it counts the files and reads only those shown.
  void CountAndShow(const QString& expression) {
    Statement count(db_, "SELECT count(*) FROM file_paths WHERE file_paths MATCH ?1");
    count.Bind(1, expression);
    const std::size_t found = count.Step() ? static_cast<std::size_t>(count.Int(0)) : 0;
    count.Run();
    Statement shown(db_, kFirstByPath);
    shown.Bind(1, expression).Bind(2, static_cast<int64_t>(CatalogueIndex::kMaxShownFiles));
    Read(shown, [this](const Candidate& file) { Show(file); });
    outcome_.Found = found;
  }

  void ByPath(const QString& expression) {
    Statement found(db_, kByPath);
    found.Bind(1, expression);
    Read(found, [this](const Candidate& file) { Collect(file); });
  }

  // In the path or in the description: the index's finds on the other tapes, then the
  // described tapes whole.
  void ByPathOrDescription(qsizetype word) {
    const QSet<int64_t>& described = described_[word];
    Statement found(db_, kByPath);
    found.Bind(1, QuotedForMatch(words_[word]));
    Read(found, [&](const Candidate& file) {
      if (!described.contains(file.Tape)) Collect(file);
    });
    Statement range(db_, "SELECT tape, path, size FROM files WHERE id BETWEEN ?1 AND ?2");
    for (const int64_t tape : described) {
      range.Bind(1, tapes_[tape].FirstFile).Bind(2, tapes_[tape].LastFile);
      Read(range, [this](const Candidate& file) { Collect(file); });
    }
  }

  // Words too short for trigrams: every file is looked at.
  void ByEveryFile() {
    Statement all(db_, "SELECT tape, path, size FROM files");
    Read(all, [this](const Candidate& file) { Collect(file); });
  }

  static void Read(Statement& statement, const std::function<void(const Candidate&)>& sink) {
    while (statement.Step())
      sink({statement.Int(0), statement.Text(1), static_cast<uint32_t>(statement.Int(2))});
  }

  bool Matches(const Candidate& file) const {
    for (qsizetype word = 0; word < words_.size(); ++word)
      if (!described_[word].contains(file.Tape) &&
          !file.Path.contains(words_[word], Qt::CaseInsensitive))
        return false;
    return true;
  }

  void Collect(const Candidate& file) {
    if (!tapes_.contains(file.Tape) || !Matches(file)) return;
    ++outcome_.Found;
    if (outcome_.Files.size() < CatalogueIndex::kMaxShownFiles) Show(file);
  }

  void Show(const Candidate& file) {
    const auto tape = tapes_.find(file.Tape);
    if (tape != tapes_.end())
      outcome_.Files.push_back({tape->Name, file.Path, file.Size, tape->Description});
  }

  sqlite3* db_;
  const QStringList& words_;
  const QHash<int64_t, TapeShown>& tapes_;
  SearchOutcome& outcome_;
  std::vector<QSet<int64_t>> described_;  // per word: the tapes whose description holds it
};

}  // namespace

SearchOutcome CatalogueIndex::SearchOnce(const QString& query) const {
  SearchOutcome outcome;
  QHash<int64_t, TapeShown> readable;
  for (const Tape& tape : tapes_) {
    if (tape.Readable)
      readable.insert(tape.Id, {tape.Name, tape.Description, tape.FirstFile, tape.LastFile});
    else
      outcome.SkippedCatalogues.append(tape.FileName);
  }
  outcome.TapesSearched = static_cast<int>(readable.size());
  outcome.SkippedCatalogues.sort();
  const QStringList words = FoldedWords(query);
  if (!words.isEmpty()) QueryRun(db_->Handle(), words, readable, outcome).Run();
  return outcome;
}
