#pragma once
// The tags of rows entering a list, learnt on threads of their own so that adding ten thousand
// files or opening a long list never holds the window: disk rows from their files, tape rows
// from what earlier copies of the same tape file told (the program says where that is kept).
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/AudioTags.h"

struct TagRequest {
  uint64_t CopyTag = 0;  // the row it is for, wherever it has moved in the meantime
  bool OnTape = false;
  // The row's folder, name and type, shared with it: asking for a million rows' tags makes no new
  // text, and the file's whole name (on disk, or its path on the tape) is put together where it
  // is read.
  QString Folder;
  QString Name;
  QString Type;
  QString Tape;
  qint64 Size = 0;
};

struct TagAnswer {
  uint64_t CopyTag = 0;
  platform::AudioTags Tags;
};

// Where tape rows' tags are kept: the tags learnt from an earlier copy of the file of this size
// at this path on this tape, if any. Called on the reading threads. Process-wide; without one,
// tape rows learn their tags only from their copies.
using TapeTagsLookup =
    std::function<std::optional<platform::AudioTags>(const QString& tape, const QString& path, qint64 size)>;
void SetTapeTagsLookup(TapeTagsLookup lookup);
// Where the tags a tape file's whole copy told are kept for the next time.
using TapeTagsKeeper = std::function<void(const QString& tape, const QString& path, qint64 size,
                                          const platform::AudioTags& tags)>;
void SetTapeTagsKeeper(TapeTagsKeeper keeper);
void KeepTapeTags(const QString& tape, const QString& path, qint64 size, const platform::AudioTags& tags);

class TagReading {
 public:
  using Deliver = std::function<void(std::vector<TagAnswer>)>;

  // Answers are delivered in batches on receiver's thread, by its event loop.
  TagReading(QObject* receiver, Deliver deliver);
  // Lets the requests not begun go, and waits for those being read.
  ~TagReading();
  TagReading(const TagReading&) = delete;
  TagReading& operator=(const TagReading&) = delete;

  void Read(std::vector<TagRequest> requests);
  // The rows asked for so far have left the list: what is not read yet is not read at all.
  void Forget() { ++*generation_; }
  // Requests not yet delivered.
  int Pending() const { return *pending_; }

 private:
  QObject* receiver_;
  Deliver deliver_;
  std::shared_ptr<std::atomic<int>> pending_ = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<std::atomic<bool>> stopping_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<uint64_t>> generation_ = std::make_shared<std::atomic<uint64_t>>(0);
  QThreadPool pool_;
};
