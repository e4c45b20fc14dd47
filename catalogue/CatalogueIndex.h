#pragma once
// One search over every tape: the files of all catalogues in one SQLite database, whose
// full-text table of tape paths (trigrams, without regard to case) finds a fragment of a word
// without walking a hundred catalogues. The catalogues are read through the catalogue library,
// as the tape browser reads them, and the index is brought up to date before each search from
// each catalogue's size, modification time and inode, so a tape made, changed or removed since
// the last search is found or dropped by the next one.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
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
  std::vector<FoundFile> Files;   // the first kMaxShownFiles matches, in the tapes' order
  std::size_t Found = 0;          // every match
  int TapesSearched = 0;          // catalogues read into the index
  QStringList SkippedCatalogues;  // file names of catalogues that could not be read, sorted
};

// A word of at least three characters is found through the index; a query of shorter words only
// has every file looked at.
bool IsIndexable(const QString& word);
bool HasIndexableWord(const QString& query);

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
  // The database file inside a cache folder.
  static QString DatabasePath(const QString& cacheFolder);

  bool InMemory() const;

  // Reads every catalogue that is new or changed since the last update and forgets the ones
  // that are gone. A database found damaged on the way is made anew and filled again.
  void Update(const CatalogueSources& sources);

  // The files whose tape path, or whose tape's description, holds every word of the query
  // (words are separated by blanks; letters of any case match). No words, no files.
  SearchOutcome Search(const QString& query);

 private:
  class Database;

  // A catalogue file as it was when last read: a change of any of these is a new catalogue.
  struct FileStamp {
    int64_t Size = -1;
    int64_t ModifiedNs = 0;
    uint64_t Inode = 0;
    bool operator==(const FileStamp&) const = default;
  };
  struct Tape {
    int64_t Id = 0;
    std::string Catalogue;  // its path
    QString FileName;       // "Jazz.avt"
    QString Name;           // "Jazz"
    FileStamp Stamp;
    bool Readable = false;
    int64_t FirstFile = 0, LastFile = -1;  // the ids of its files, consecutive
    QString Description;
  };

  static FileStamp StampOf(const std::string& path);
  void Open();
  void Rebuild();
  void UseMemory();
  void UpdateOnce(const CatalogueSources& sources);
  void ReadDescriptions(const std::string& descriptionFolder);
  void LoadTapes();
  void ForgetTape(const Tape& tape);
  void FillTape(Tape& tape);
  void IndexPaths(const Tape& tape);
  SearchOutcome SearchOnce(const QString& query) const;

  const ArvidApi& api_;
  QString cacheFolder_;
  std::unique_ptr<Database> db_;
  std::vector<Tape> tapes_;  // as the database holds them, with their descriptions
  CatalogueSources lastSources_;
  FileStamp descriptionStamp_;
  TapeDescriptions descriptions_;
};
