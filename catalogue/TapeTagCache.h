#pragma once
// The tags learnt from the copies of tape files, kept beside the index of every tape's files in
// the same cache folder, so that the next list, run and search know a tape file's title and
// length before it is copied again. A file of its own: the index is remade from the catalogues
// whenever it is damaged or of another version, while these tags cost a tape copy each to learn.
// Safe to use from several threads at once.
#include <QString>

#include <cstdint>
#include <mutex>
#include <optional>

#include "platform/AudioTags.h"

struct sqlite3;

class TapeTagCache {
 public:
  // The cache lives in cacheFolder (made when missing, for the user's eyes only); in memory when
  // the folder cannot hold it. It is opened at its first use, not at the program's start.
  explicit TapeTagCache(const QString& cacheFolder) : folder_(cacheFolder) {}
  ~TapeTagCache();
  TapeTagCache(const TapeTagCache&) = delete;
  TapeTagCache& operator=(const TapeTagCache&) = delete;

  static QString DatabasePath(const QString& cacheFolder);
  bool InMemory();

  // The tags of the file at path ("\A\song.mp3") on tape, as learnt when it had this size; a file
  // written anew under the same name has another size, and its old tags are not taken.
  std::optional<platform::AudioTags> Find(const QString& tape, const QString& path, qint64 size);
  void Keep(const QString& tape, const QString& path, qint64 size, const platform::AudioTags& tags);

 private:
  // With lock_ held.
  void OpenOnce();
  bool OpenFile(const std::string& path);
  void OpenMemory();
  bool PrepareSchema();

  const QString folder_;
  std::mutex lock_;
  bool opened_ = false;
  sqlite3* db_ = nullptr;
  bool inMemory_ = false;
};
