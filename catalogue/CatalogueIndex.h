#pragma once
// One search over every tape. The files of all catalogues are kept in one SQLite database per set
// of catalogue folders, so that a new session reads only the catalogues that changed, and in
// memory as packed, case-folded text that a query scans on every core: a fragment of any length,
// one letter or ten, is found in the same time. A lone word of one or two letters, which most
// files may hold, is counted from how many files of each tape hold each letter and letter pair. The catalogues are read through the catalogue
// library, as the tape browser reads them, and the index is brought up to date from each
// catalogue's size, modification time and inode, so a tape made, changed or removed since the
// last update is found or dropped by the next one.
//
// One thread updates while any other searches: a search sees the tapes read so far, each tape
// whole or not at all.
#include <QCollator>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "arvid/ArvidApi.h"
#include "catalogue/TapeDescriptions.h"

// Where the catalogues are: the Arvid software's catalogue folders (each ending in "/") and the
// folder of their "descript.ion".
struct CatalogueSources {
  std::vector<std::string> CatalogueFolders;
  std::string DescriptionFolder;
};

// One file found: its tape, its path inside the tape ("\A\B\song.mp3") and its size in bytes,
// with the tape's description.
struct FoundFile {
  QString Tape;
  QString Path;
  uint32_t Size = 0;
  QString Description;
  bool operator==(const FoundFile&) const = default;
};

struct SearchOutcome {
  std::vector<FoundFile> Files;   // the first kMaxShownFiles matches, by tape, numbers as numbers
  std::size_t Found = 0;          // every match
  int TapesSearched = 0;          // catalogues read into the index
  QStringList SkippedCatalogues;  // file names of catalogues that could not be read, sorted
  QStringList DeepFolders;        // "Tape \path" of each folder nested too deep to be read
};

// How far an update is: the tapes in the index so far, of those it will hold.
struct UpdateProgress {
  int TapesDone = 0;
  int TapesTotal = 0;
};

// Text as a search compares it: letters of any case alike, and "ё" as "е", as Russian is often
// typed; UTF-8.
std::string FoldedForSearch(const QString& text);

// Names compared as people read them: letters of any case alike, numbers as numbers ("2" before
// "10"), under the user's language, or Russian, the program's own, where the system has none
// (the C locale compares bare code points).
QCollator ReadersCollator();

class CatalogueIndex {
 public:
  // A table of more rows than this is no help to a reader: the count says how many more there are.
  static constexpr std::size_t kMaxShownFiles = 1'000;

  // The index lives in cacheFolder (made when missing); in memory when the folder cannot hold it.
  CatalogueIndex(const ArvidApi& api, const QString& cacheFolder);
  ~CatalogueIndex();
  CatalogueIndex(const CatalogueIndex&) = delete;
  CatalogueIndex& operator=(const CatalogueIndex&) = delete;

  // The default folder: $XDG_CACHE_HOME/lumbra (~/.cache/lumbra).
  static QString DefaultCacheFolder();
  // The database file inside a cache folder for this set of catalogue folders: two
  // configurations keep two indexes, and neither empties the other's.
  static QString DatabasePath(const QString& cacheFolder, const std::vector<std::string>& catalogueFolders);

  bool InMemory() const;

  // Reads every catalogue that is new or changed since the last update and forgets the ones
  // that are gone. A database found damaged on the way is made anew and filled again. progress
  // is told on this thread each time more tapes are in the index. One update at a time.
  void Update(const CatalogueSources& sources,
              const std::function<void(const UpdateProgress&)>& progress = {});

  // From any thread: ends the update in progress as soon as the catalogue call under way is
  // over, keeping the tapes read so far; when it returns, no catalogue call of the index runs,
  // and none will until Resume (an update meanwhile keeps to what the index holds).
  void Stop();
  void Resume();

  // The files whose tape path, or whose tape's name or description, holds every word of the
  // query (words are separated by blanks; see FoldedForSearch). No words, no files. From any
  // thread, also during an update: the tapes read so far are searched.
  SearchOutcome Search(const QString& query) const;

  class Shelf;
  struct TapeRows;

 private:
  class Database;
  class Reader;

  // A catalogue file as it was when last read: a change of any of these is a new catalogue.
  struct FileStamp {
    int64_t Size = -1;
    int64_t ModifiedNs = 0;
    uint64_t Inode = 0;
    bool operator==(const FileStamp&) const = default;
  };
  // A tape as the database holds it.
  struct Tape {
    int64_t Id = 0;
    std::string Catalogue;  // its path
    QString FileName;       // "Jazz.avt"
    QString Name;           // "Jazz"
    FileStamp Stamp;
    bool Readable = false;
    QString DeepFolder;     // the first folder nested too deep to be read; empty: none
    int64_t FirstFile = 0, LastFile = -1;  // the ids of its files, consecutive
  };
  struct Plan;

  static FileStamp StampOf(const std::string& path);
  void OpenFor(const std::vector<std::string>& catalogueFolders);
  void Open();
  void Rebuild();
  void UseMemory();
  void UpdateOnce(const CatalogueSources& sources,
                  const std::function<void(const UpdateProgress&)>& progress);
  void ReadDescriptions(const std::string& descriptionFolder);
  void LoadTapes();
  std::shared_ptr<TapeRows> ReadRows(const Tape& tape);
  std::shared_ptr<const TapeRows> LoadRows(const Tape& tape);
  void ForgetTape(const Tape& tape);
  void WriteTape(Tape& tape, const TapeRows& rows);
  void Publish(std::shared_ptr<const Shelf> shelf);
  std::shared_ptr<const Shelf> Shown() const;

  const ArvidApi& api_;
  QString cacheFolder_;
  std::vector<std::string> openFolders_;  // the folders the database file is named for
  bool opened_ = false;
  std::unique_ptr<Database> db_;
  std::vector<Tape> tapes_;  // as the database holds them
  std::vector<std::shared_ptr<const TapeRows>> rows_;  // tapes_'s files in memory, when loaded
  FileStamp descriptionStamp_;
  TapeDescriptions descriptions_;

  // Stop() against the reading thread: a catalogue call runs only with calls_ held and stop_ off.
  std::mutex calls_;
  std::atomic<bool> stop_{false};

  mutable std::mutex shownMutex_;
  std::shared_ptr<const Shelf> shown_;  // what a search looks at
};
