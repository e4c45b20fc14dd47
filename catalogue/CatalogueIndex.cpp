#include "catalogue/CatalogueIndex.h"

#include <QCollator>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include <sqlite3.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <future>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "arvid/CatalogueFile.h"
#include "catalogue/LetterCounts.h"
#include "catalogue/TapeBrowser.h"
#include "catalogue/TapeCatalogue.h"
#include "catalogue/TapeList.h"

namespace {

// Bumped whenever the tables change: a database of another version is made anew.
constexpr int kSchemaVersion = 2;
// Folders nested deeper than the tape browser walks are not read: named, as the browser names them.
constexpr int kMaxFolderDepth = TapeBrowser::kMaxFolderDepth;
// Another Lumbra bringing the same index up to date holds it at most this long.
constexpr int kBusyTimeoutMs = 5000;
// How often an update shows the tapes read so far: often enough to watch them come in, seldom
// enough that the searches run again for them cost little.
constexpr auto kPublishEvery = std::chrono::milliseconds(250);
// Fewer files than this are scanned on the caller's thread: starting threads would cost more.
constexpr std::size_t kFilesPerScanThread = 50'000;

const char* const kSchema = R"sql(
  CREATE TABLE tapes(id INTEGER PRIMARY KEY, catalogue TEXT NOT NULL UNIQUE,
                     file_name TEXT NOT NULL, name TEXT NOT NULL,
                     size INTEGER NOT NULL, modified_ns INTEGER NOT NULL, inode INTEGER NOT NULL,
                     readable INTEGER NOT NULL, deep_folder TEXT NOT NULL,
                     first_file INTEGER NOT NULL, last_file INTEGER NOT NULL);
  CREATE TABLE files(id INTEGER PRIMARY KEY, tape INTEGER NOT NULL, path TEXT NOT NULL,
                     size INTEGER NOT NULL);
)sql";
// What a file of this version must answer; a file that cannot is damaged.
const char* const kSchemaProbe =
    "SELECT id, catalogue, file_name, name, size, modified_ns, inode, readable, deep_folder, "
    "first_file, last_file FROM tapes LIMIT 0; SELECT id, tape, path, size FROM files LIMIT 0";

// Written by versions that kept one index for every configuration.
const char* const kOldDatabaseName = "tape-index.sqlite";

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

// The file's folder takes no more: what was written of it only fills the disk.
bool IsDiskFull(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_FULL || primary == SQLITE_IOERR;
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
  // The text must outlive the statement's next step.
  Statement& BindView(int index, std::string_view text) {
    Check(sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                            SQLITE_STATIC));
    return *this;
  }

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


// Paths and sizes as they are, and as a search compares them, each text ended by a zero byte,
// which no name holds, so a word found never runs from one file into the next.
struct TextColumn {
  std::string Text;
  std::vector<uint32_t> Starts;

  void Add(std::string_view text) {
    Starts.push_back(static_cast<uint32_t>(Text.size()));
    Text.append(text);
    Text.push_back('\0');
  }
  std::size_t Size() const { return Starts.size(); }
  std::string_view At(std::size_t row) const {
    const std::size_t end = row + 1 < Starts.size() ? Starts[row + 1] - 1 : Text.size() - 1;
    return std::string_view(Text).substr(Starts[row], end - Starts[row]);
  }
};

}  // namespace

struct CatalogueIndex::TapeRows {
  TextColumn Paths;
  TextColumn Folded;
  LetterCounts Letters;  // of the folded paths
  std::vector<uint32_t> Sizes;

  void Add(std::string_view path, uint32_t size) {
    Paths.Add(path);
    Sizes.push_back(size);
  }
  void Fold() {
    LetterCounts::Tally letters;
    for (std::size_t row = 0; row < Paths.Size(); ++row) {
      Folded.Add(FoldedPath(Paths.At(row)));
      letters.Add(Folded.At(row));
    }
    Letters = letters.Done();
  }

 private:
  // Most names are plain ASCII, which folds byte by byte.
  static std::string FoldedPath(std::string_view utf8) {
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
      std::string folded(utf8);
      for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      return folded;
    }
    return FoldedForSearch(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
  }
};

namespace {

// A tape as a search sees it.
struct ShelfTape {
  QString Name, FileName, Description, DeepFolder;
  std::string Label;  // name and description, folded
  bool Readable = false;
  std::shared_ptr<const CatalogueIndex::TapeRows> Rows;
};

}  // namespace

class CatalogueIndex::Shelf {
 public:
  std::vector<ShelfTape> Tapes;
};

std::string FoldedForSearch(const QString& text) {
  QString folded = text.toCaseFolded();
  folded.replace(QChar(0x0451), QChar(0x0435));  // ё, е
  return folded.toStdString();
}

QCollator ReadersCollator() {
  const QLocale system;
  QCollator collator(system.language() == QLocale::C ? QLocale(QLocale::Russian) : system);
  collator.setNumericMode(true);
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  return collator;
}

namespace {

std::vector<std::string> FoldedWords(const QString& query) {
  QString text = query;
  text.remove(QChar(0));
  std::vector<std::string> words;
  for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
    std::string folded = FoldedForSearch(word);
    if (std::find(words.begin(), words.end(), folded) == words.end()) words.push_back(std::move(folded));
  }
  return words;
}

// One catalogue for each tape the folders name: the one the tape browser opens for it.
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
      const std::string path = CataloguePathIn(folders, tape.toStdString());
      catalogues.push_back({path, QString::fromStdString(std::filesystem::path(path).filename()), tape});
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
      try {
        Exec(kSchemaProbe);
      } catch (const SqliteError& error) {
        if (IsDamage(error.code) || (error.code & 0xff) != SQLITE_ERROR) throw;
        throw SqliteError(SQLITE_NOTADB, "an index whose tables are not this version's");
      }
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

// The cache folder, made for the user's eyes only when missing (the index names every file of
// the user's tapes); nothing when it cannot be made.
bool PrepareCacheFolder(const QString& cacheFolder) {
  if (cacheFolder.isEmpty()) return false;
  const bool existed = QDir(cacheFolder).exists();
  if (!existed && !QDir().mkpath(cacheFolder)) return false;
  if (!existed)
    QFile::setPermissions(cacheFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return true;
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

QString CatalogueIndex::DatabasePath(const QString& cacheFolder,
                                     const std::vector<std::string>& catalogueFolders) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  for (const std::string& folder : catalogueFolders) {
    hash.addData(QByteArrayView(folder.data(), static_cast<qsizetype>(folder.size())));
    hash.addData(QByteArrayView("\n", 1));
  }
  return cacheFolder + QStringLiteral("/tape-index-") +
         QString::fromLatin1(hash.result().toHex().left(16)) + QStringLiteral(".sqlite");
}

CatalogueIndex::CatalogueIndex(const ArvidApi& api, const QString& cacheFolder)
    : api_(api), cacheFolder_(cacheFolder) {
  if (!PrepareCacheFolder(cacheFolder_)) UseMemory();
}

CatalogueIndex::~CatalogueIndex() = default;

bool CatalogueIndex::InMemory() const { return db_ != nullptr && db_->InMemory(); }

// The file is named after the folders: other folders, another file.
void CatalogueIndex::OpenFor(const std::vector<std::string>& catalogueFolders) {
  if (opened_ && (InMemory() || openFolders_ == catalogueFolders)) return;
  opened_ = true;
  openFolders_ = catalogueFolders;
  RemoveDatabaseFiles((cacheFolder_ + '/' + kOldDatabaseName).toStdString());
  Open();
}

// A file that cannot serve is made anew once; when that fails too, the index is the session's.
void CatalogueIndex::Open() {
  db_.reset();
  tapes_.clear();
  rows_.clear();
  if (PrepareCacheFolder(cacheFolder_)) {
    const std::string file = DatabasePath(cacheFolder_, openFolders_).toStdString();
    for (int attempt = 0; attempt < 2 && !db_; ++attempt) {
      try {
        db_ = std::make_unique<Database>(file);
        LoadTapes();
      } catch (const SqliteError& error) {
        db_.reset();
        tapes_.clear();
        if (IsDiskFull(error.code)) RemoveDatabaseFiles(file);
        if (!IsDamage(error.code)) break;
        RemoveDatabaseFiles(file);
      }
    }
  }
  if (!db_) UseMemory();
}

void CatalogueIndex::UseMemory() {
  db_ = std::make_unique<Database>(std::nullopt);
  opened_ = true;
  tapes_.clear();
  rows_.clear();
}

void CatalogueIndex::Rebuild() {
  if (!db_->InMemory()) {
    db_.reset();
    RemoveDatabaseFiles(DatabasePath(cacheFolder_, openFolders_).toStdString());
  }
  Open();
}

void CatalogueIndex::LoadTapes() {
  tapes_.clear();
  rows_.clear();
  Statement read(db_->Handle(),
                 "SELECT id, catalogue, file_name, name, size, modified_ns, inode, readable, "
                 "deep_folder, first_file, last_file FROM tapes ORDER BY id");
  while (read.Step()) {
    Tape tape;
    tape.Id = read.Int(0);
    tape.Catalogue = read.StdText(1);
    tape.FileName = read.Text(2);
    tape.Name = read.Text(3);
    tape.Stamp = {read.Int(4), read.Int(5), static_cast<uint64_t>(read.Int(6))};
    tape.Readable = read.Int(7) != 0;
    tape.DeepFolder = read.Text(8);
    tape.FirstFile = read.Int(9);
    tape.LastFile = read.Int(10);
    tapes_.push_back(std::move(tape));
  }
  rows_.resize(tapes_.size());
}

std::shared_ptr<CatalogueIndex::TapeRows> CatalogueIndex::ReadRows(const Tape& tape) {
  auto rows = std::make_shared<TapeRows>();
  Statement read(db_->Handle(), "SELECT path, size FROM files WHERE id BETWEEN ?1 AND ?2 ORDER BY id");
  read.Bind(1, tape.FirstFile).Bind(2, tape.LastFile);
  while (read.Step()) {
    rows->Add(read.StdText(0), static_cast<uint32_t>(read.Int(1)));
  }
  return rows;
}

std::shared_ptr<const CatalogueIndex::TapeRows> CatalogueIndex::LoadRows(const Tape& tape) {
  std::shared_ptr<TapeRows> rows = ReadRows(tape);
  rows->Fold();
  return rows;
}

namespace {

// Folds the rows of tapes on threads of their own, as many at once as there are cores, while the
// database gives the next tapes: folding takes most of a new session's load. Each tape's rows are
// handed back in the order they came.
class FoldingLine {
 public:
  using Rows = std::shared_ptr<CatalogueIndex::TapeRows>;
  using Folded = std::function<void(std::size_t slot, std::shared_ptr<const CatalogueIndex::TapeRows>)>;

  explicit FoldingLine(Folded folded)
      : folded_(std::move(folded)), width_(std::max(1u, std::thread::hardware_concurrency())) {}
  ~FoldingLine() {
    for (UnderWay& fold : underWay_) fold.Fold.wait();
  }

  void Add(std::size_t slot, Rows rows) {
    if (underWay_.size() == width_) HandBackOldest();
    underWay_.push_back({slot, std::async(std::launch::async, [rows = std::move(rows)] {
                           rows->Fold();
                           return rows;
                         })});
  }
  void Finish() {
    while (!underWay_.empty()) HandBackOldest();
  }

 private:
  struct UnderWay {
    std::size_t Slot;
    std::future<Rows> Fold;
  };

  void HandBackOldest() {
    UnderWay oldest = std::move(underWay_.front());
    underWay_.pop_front();
    folded_(oldest.Slot, oldest.Fold.get());
  }

  Folded folded_;
  const std::size_t width_;
  std::deque<UnderWay> underWay_;
};

}  // namespace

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
// again; a file on a full disk goes, so that it does not keep the disk full.
void CatalogueIndex::Update(const CatalogueSources& sources,
                            const std::function<void(const UpdateProgress&)>& progress) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    try {
      OpenFor(sources.CatalogueFolders);
      UpdateOnce(sources, progress);
      return;
    } catch (const SqliteError& error) {
      db_->RollBack();
      const bool onDisk = !db_->InMemory();
      if (attempt == 0 && IsDamage(error.code) && onDisk) {
        Rebuild();
        continue;
      }
      if (onDisk && IsDiskFull(error.code)) {
        db_.reset();
        RemoveDatabaseFiles(DatabasePath(cacheFolder_, openFolders_).toStdString());
      }
      UseMemory();
    }
  }
}

void CatalogueIndex::Stop() {
  stop_ = true;
  const std::lock_guard waitForTheCallUnderWay(calls_);
}

void CatalogueIndex::Resume() { stop_ = false; }

void CatalogueIndex::ReadDescriptions(const std::string& descriptionFolder) {
  const std::string path = descriptionFolder + kDescriptionFileName;
  const FileStamp stamp = StampOf(path);
  if (stamp == descriptionStamp_ && stamp.Size >= 0) return;
  descriptionStamp_ = stamp;
  descriptions_ = TapeDescriptions::FromFile(path);
}

namespace {

std::string JoinTapePath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!folder.ends_with('\\')) path += '\\';
  path.append(name);
  return path;
}

// The tape browser's limit on a path, counted in characters of the UTF-8 text.
bool IsAllowedTapePath(std::string_view utf8) {
  const auto characters = std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  });
  return utf8.starts_with('\\') && characters <= kMaxTapePathChars;
}

}  // namespace

// The catalogues an update reads, on a thread of their own, in the order asked, while the
// updating thread writes what is read. The catalogue library takes one call at a time, so they
// are read one after the other; each catalogue is read whole with the index's call lock held.
class CatalogueIndex::Reader {
 public:
  struct Job {
    std::size_t Slot;
    std::string Catalogue;
  };
  struct Read {
    std::size_t Slot;
    bool Readable = false;
    QString DeepFolder;
    std::shared_ptr<TapeRows> Rows;
  };

  Reader(const ArvidApi& api, std::mutex& calls, const std::atomic<bool>& stop, std::vector<Job> jobs)
      : api_(api), calls_(calls), stop_(stop), jobs_(std::move(jobs)), thread_([this] { ReadAll(); }) {}
  ~Reader() {
    quit_ = true;
    thread_.join();
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // The next catalogue read, waiting for it; nothing once every one is read or the reading stopped.
  std::optional<Read> Next() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return !done_.empty() || finished_; });
    if (done_.empty()) return std::nullopt;
    Read read = std::move(done_.front());
    done_.pop_front();
    return read;
  }

 private:
  bool Stopped() const { return quit_ || stop_; }

  void ReadAll() {
    for (const Job& job : jobs_) {
      std::optional<Read> read;
      {
        const std::lock_guard held(calls_);
        if (Stopped()) break;
        read = ReadOne(job);
      }
      if (!read) break;
      const std::lock_guard lock(mutex_);
      done_.push_back(std::move(*read));
      ready_.notify_one();
    }
    const std::lock_guard lock(mutex_);
    finished_ = true;
    ready_.notify_one();
  }

  // Nothing when the reading stopped half-way.
  std::optional<Read> ReadOne(const Job& job) {
    Read read{job.Slot, false, {}, std::make_shared<TapeRows>()};
    TapeCatalogue catalogue(api_);
    read.Readable = api_.AvdOpenTape != nullptr && catalogue.Open(job.Catalogue) == 0;
    if (read.Readable && !Walk(catalogue, "\\", 0, read)) return std::nullopt;
    return read;
  }

  // Every file below a folder, depth first in the catalogue's order, as "Все" gathers them. A
  // catalogue open is read to its end, which takes milliseconds, when the update is stopped:
  // only the update's own end leaves it.
  bool Walk(const TapeCatalogue& catalogue, const std::string& path, int depth, Read& read) {
    if (quit_) return false;
    const std::optional<std::vector<TapeFileEntry>> entries = catalogue.Folder(QString::fromStdString(path));
    if (!entries) return true;
    if (depth == kMaxFolderDepth) {
      if (read.DeepFolder.isEmpty() && !entries->empty()) read.DeepFolder = QString::fromStdString(path);
      return true;
    }
    for (const TapeFileEntry& entry : *entries) {
      const std::string child = JoinTapePath(path, entry.Name);
      if (entry.IsDirectory) {
        if (!Walk(catalogue, child, depth + 1, read)) return false;
      } else if (IsAllowedTapePath(child)) {
        read.Rows->Add(child, entry.Size);
      }
    }
    return true;
  }

  const ArvidApi& api_;
  std::mutex& calls_;
  const std::atomic<bool>& stop_;
  const std::vector<Job> jobs_;
  std::atomic<bool> quit_{false};
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Read> done_;
  bool finished_ = false;
  std::thread thread_;  // last: it starts once the rest is made
};

// What an update does with each catalogue the folders hold, in the order the tapes are shown.
struct CatalogueIndex::Plan {
  struct Slot {
    CatalogueFile Catalogue;
    FileStamp Stamp;
    std::optional<std::size_t> Known;  // in tapes_
    bool Unchanged = false;
    std::optional<Tape> Written;  // read anew and written
    std::shared_ptr<const TapeRows> Rows;  // what a search sees of it now
  };
  std::vector<Slot> Slots;
  std::vector<std::size_t> Gone;  // in tapes_
};

// Unchanged tapes keep their rows (read from the database in a new session); new and changed
// ones are read on the reader's thread and written here as they come; what a search sees is
// shown every kPublishEvery. Stopped half-way, the tapes read so far are kept and the others
// wait for the next update.
void CatalogueIndex::UpdateOnce(const CatalogueSources& sources,
                                const std::function<void(const UpdateProgress&)>& progress) {
  ReadDescriptions(sources.DescriptionFolder);
  Plan plan;
  QHash<QString, std::size_t> known;
  for (std::size_t tape = 0; tape < tapes_.size(); ++tape)
    known.insert(QString::fromStdString(tapes_[tape].Catalogue), tape);
  std::vector<Reader::Job> jobs;
  for (CatalogueFile& catalogue : CataloguesIn(sources.CatalogueFolders)) {
    Plan::Slot slot;
    slot.Stamp = StampOf(catalogue.Path);
    if (auto found = known.find(QString::fromStdString(catalogue.Path)); found != known.end()) {
      slot.Known = found.value();
      known.erase(found);
      const Tape& old = tapes_[*slot.Known];
      slot.Unchanged = old.Stamp == slot.Stamp && old.Name == catalogue.TapeName;
      slot.Rows = rows_[*slot.Known];
    }
    if (!slot.Unchanged) jobs.push_back({plan.Slots.size(), catalogue.Path});
    slot.Catalogue = std::move(catalogue);
    plan.Slots.push_back(std::move(slot));
  }
  for (const std::size_t gone : std::as_const(known)) plan.Gone.push_back(gone);

  const int total = static_cast<int>(plan.Slots.size());

  int done = 0;
  auto lastShown = std::chrono::steady_clock::now();
  const auto show = [&](bool now) {
    if (!now && std::chrono::steady_clock::now() - lastShown < kPublishEvery) return;
    lastShown = std::chrono::steady_clock::now();
    auto shelf = std::make_shared<Shelf>();
    for (const Plan::Slot& slot : plan.Slots) {
      if (!slot.Rows) continue;
      const Tape& tape = slot.Written ? *slot.Written : tapes_[*slot.Known];
      ShelfTape shown{tape.Name, tape.FileName, descriptions_.Of(tape.FileName), tape.DeepFolder, {},
                      tape.Readable, slot.Rows};
      shown.Label = FoldedForSearch(shown.Name + '\n' + shown.Description);
      shelf->Tapes.push_back(std::move(shown));
    }
    Publish(std::move(shelf));
    if (progress) progress({done, total});
  };

  db_->Exec("BEGIN IMMEDIATE");
  Reader reader(api_, calls_, stop_, std::move(jobs));
  const auto loaded = [&](std::size_t slot, std::shared_ptr<const TapeRows> rows) {
    plan.Slots[slot].Rows = std::move(rows);
    ++done;
    show(false);
  };
  FoldingLine folding(loaded);
  for (std::size_t slot = 0; slot < plan.Slots.size(); ++slot) {
    if (!plan.Slots[slot].Unchanged) continue;
    if (plan.Slots[slot].Rows)
      loaded(slot, plan.Slots[slot].Rows);
    else
      folding.Add(slot, ReadRows(tapes_[*plan.Slots[slot].Known]));
  }
  folding.Finish();
  for (std::optional<Reader::Read> read; (read = reader.Next());) {
    Plan::Slot& slot = plan.Slots[read->Slot];
    if (slot.Known) ForgetTape(tapes_[*slot.Known]);
    Tape tape;
    tape.Catalogue = slot.Catalogue.Path;
    tape.FileName = slot.Catalogue.FileName;
    tape.Name = slot.Catalogue.TapeName;
    tape.Stamp = slot.Stamp;
    tape.Readable = read->Readable;
    tape.DeepFolder = read->DeepFolder;
    WriteTape(tape, *read->Rows);
    read->Rows->Fold();
    slot.Written = std::move(tape);
    slot.Rows = std::move(read->Rows);
    ++done;
    show(false);
  }
  // Changed tapes the update stopped before: searched as they were until the next update.
  for (Plan::Slot& slot : plan.Slots)
    if (slot.Known && !slot.Written && !slot.Rows) slot.Rows = LoadRows(tapes_[*slot.Known]);
  for (const std::size_t gone : plan.Gone) ForgetTape(tapes_[gone]);
  db_->Exec("COMMIT");
  show(true);

  std::vector<Tape> tapes;
  std::vector<std::shared_ptr<const TapeRows>> rows;
  for (Plan::Slot& slot : plan.Slots) {
    if (!slot.Written && !slot.Known) continue;  // new, not read before the update stopped
    // A known tape not read anew keeps its row as the database does, with its files in memory
    // or not yet taken up from there.
    tapes.push_back(slot.Written ? std::move(*slot.Written) : tapes_[*slot.Known]);
    rows.push_back(std::move(slot.Rows));
  }
  tapes_ = std::move(tapes);
  rows_ = std::move(rows);
}

void CatalogueIndex::ForgetTape(const Tape& tape) {
  Statement files(db_->Handle(), "DELETE FROM files WHERE id BETWEEN ?1 AND ?2");
  files.Bind(1, tape.FirstFile).Bind(2, tape.LastFile).Run();
  Statement row(db_->Handle(), "DELETE FROM tapes WHERE id = ?1");
  row.Bind(1, tape.Id).Run();
}

// The tape's files get the ids after the last one given, so they stay one range.
void CatalogueIndex::WriteTape(Tape& tape, const TapeRows& rows) {
  Statement last(db_->Handle(), "SELECT coalesce(max(id), 0) FROM files");
  tape.FirstFile = last.Step() ? last.Int(0) + 1 : 1;
  last.Run();
  tape.LastFile = tape.FirstFile + static_cast<int64_t>(rows.Sizes.size()) - 1;
  Statement add(db_->Handle(),
                "INSERT INTO tapes(catalogue, file_name, name, size, modified_ns, inode, readable, "
                "deep_folder, first_file, last_file) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
  add.Bind(1, tape.Catalogue).Bind(2, tape.FileName).Bind(3, tape.Name);
  add.Bind(4, tape.Stamp.Size).Bind(5, tape.Stamp.ModifiedNs);
  add.Bind(6, static_cast<int64_t>(tape.Stamp.Inode)).Bind(7, int64_t{tape.Readable});
  add.Bind(8, tape.DeepFolder).Bind(9, tape.FirstFile).Bind(10, tape.LastFile).Run();
  tape.Id = sqlite3_last_insert_rowid(db_->Handle());
  Statement addFile(db_->Handle(), "INSERT INTO files(id, tape, path, size) VALUES(?1, ?2, ?3, ?4)");
  for (std::size_t row = 0; row < rows.Sizes.size(); ++row) {
    addFile.Bind(1, tape.FirstFile + static_cast<int64_t>(row)).Bind(2, tape.Id);
    addFile.BindView(3, rows.Paths.At(row)).Bind(4, int64_t{rows.Sizes[row]}).Run();
  }
}

void CatalogueIndex::Publish(std::shared_ptr<const Shelf> shelf) {
  const std::lock_guard lock(shownMutex_);
  shown_ = std::move(shelf);
}

std::shared_ptr<const CatalogueIndex::Shelf> CatalogueIndex::Shown() const {
  const std::lock_guard lock(shownMutex_);
  return shown_;
}

namespace {

// The matches of one tape: how many, and the first of them.
struct TapeHits {
  std::size_t Tape = 0;
  std::size_t Count = 0;
  std::vector<uint32_t> Rows;
};

// Every word is in the tape's name or description, or in the file's path. The longest word
// that must be in the path is looked for through the whole tape at once; each file it is in is
// then checked for the others. A lone word of one or two letters (counted: its key) is counted
// from the tape's letter counts, and looked for only until keep files are found.
void MatchTape(const ShelfTape& tape, const std::vector<std::string>& words, std::size_t keep,
               std::optional<LetterCounts::Key> counted, TapeHits& hits) {
  std::vector<std::string_view> pathWords;
  for (const std::string& word : words)
    if (tape.Label.find(word) == std::string::npos) pathWords.push_back(word);
  const CatalogueIndex::TapeRows& rows = *tape.Rows;
  const std::size_t files = rows.Sizes.size();
  if (pathWords.empty()) {
    hits.Count = files;
    for (std::size_t row = 0; row < std::min(files, keep); ++row) hits.Rows.push_back(static_cast<uint32_t>(row));
    return;
  }
  if (counted) {
    hits.Count = rows.Letters.TextsHolding(*counted);
    if (hits.Count == 0 || keep == 0) return;
  }
  std::sort(pathWords.begin(), pathWords.end(),
            [](std::string_view a, std::string_view b) { return a.size() > b.size(); });
  const std::string_view lead = pathWords.front();
  const std::string& text = rows.Folded.Text;
  const std::vector<uint32_t>& starts = rows.Folded.Starts;
  std::size_t row = 0;
  for (std::size_t from = 0; from < text.size();) {
    const void* found = ::memmem(text.data() + from, text.size() - from, lead.data(), lead.size());
    if (found == nullptr) break;
    // The finds come in order and most are near the last: a step forward beats a binary search.
    const auto at = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
    while (row + 1 < files && starts[row + 1] <= at) ++row;
    const std::string_view path = rows.Folded.At(row);
    if (std::all_of(pathWords.begin() + 1, pathWords.end(),
                    [&](std::string_view word) { return path.find(word) != std::string_view::npos; })) {
      if (!counted) ++hits.Count;
      if (hits.Rows.size() < keep) hits.Rows.push_back(static_cast<uint32_t>(row));
      if (counted && hits.Rows.size() == keep) break;
    }
    from = static_cast<std::size_t>(path.data() - text.data()) + path.size() + 1;
  }
}

// The tapes first to last, in as many runs of about equal files as there are cores.
std::vector<TapeHits> MatchShelf(const std::vector<ShelfTape>& tapes, const std::vector<std::string>& words) {
  std::vector<std::size_t> readable;
  std::size_t files = 0;
  for (std::size_t tape = 0; tape < tapes.size(); ++tape)
    if (tapes[tape].Readable) {
      readable.push_back(tape);
      files += tapes[tape].Rows->Sizes.size();
    }
  const std::size_t threads = std::clamp<std::size_t>(files / kFilesPerScanThread, 1,
                                                      std::max(1u, std::thread::hardware_concurrency()));
  const std::optional<LetterCounts::Key> counted =
      words.size() == 1 ? LetterCounts::KeyOf(words.front()) : std::nullopt;
  std::vector<std::vector<TapeHits>> runs(threads);
  const auto matchRun = [&](std::size_t run) {
    std::size_t kept = 0;
    for (std::size_t at = readable.size() * run / threads; at < readable.size() * (run + 1) / threads; ++at) {
      TapeHits hits;
      hits.Tape = readable[at];
      MatchTape(tapes[hits.Tape], words, CatalogueIndex::kMaxShownFiles - kept, counted, hits);
      kept += hits.Rows.size();
      if (hits.Count > 0) runs[run].push_back(std::move(hits));
    }
  };
  if (threads == 1) {
    matchRun(0);
  } else {
    std::vector<std::jthread> workers;
    for (std::size_t run = 0; run < threads; ++run) workers.emplace_back(matchRun, run);
  }
  std::vector<TapeHits> all;
  for (std::vector<TapeHits>& run : runs)
    for (TapeHits& hits : run) all.push_back(std::move(hits));
  return all;
}

}  // namespace

SearchOutcome CatalogueIndex::Search(const QString& query) const {
  SearchOutcome outcome;
  const std::shared_ptr<const Shelf> shelf = Shown();

  if (!shelf) return outcome;
  for (const ShelfTape& tape : shelf->Tapes) {
    if (!tape.Readable) {
      outcome.SkippedCatalogues.append(tape.FileName);
      continue;
    }
    ++outcome.TapesSearched;
    if (!tape.DeepFolder.isEmpty()) outcome.DeepFolders.append(tape.Name + ' ' + tape.DeepFolder);
  }
  outcome.SkippedCatalogues.sort();
  const std::vector<std::string> words = FoldedWords(query);
  if (words.empty()) return outcome;
  const QCollator collator = ReadersCollator();
  for (const TapeHits& hits : MatchShelf(shelf->Tapes, words)) {
    outcome.Found += hits.Count;
    const ShelfTape& tape = shelf->Tapes[hits.Tape];
    const std::size_t first = outcome.Files.size();
    for (const uint32_t row : hits.Rows) {
      if (outcome.Files.size() == kMaxShownFiles) break;
      const std::string_view path = tape.Rows->Paths.At(row);
      outcome.Files.push_back({tape.Name, QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())),
                               tape.Rows->Sizes[row], tape.Description});
    }
    std::stable_sort(outcome.Files.begin() + static_cast<std::ptrdiff_t>(first), outcome.Files.end(),
                     [&](const FoundFile& a, const FoundFile& b) { return collator.compare(a.Path, b.Path) < 0; });
  }
  return outcome;
}
