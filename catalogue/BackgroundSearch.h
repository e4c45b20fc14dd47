#pragma once
// The search over every tape beside the window: the index is brought up to date on a thread of
// its own and queries run on another, so that the window answers while two million paths are
// read or scanned. What comes back is told by signals on the window's thread; a search asked
// while an update runs is answered from the tapes read so far.
#include <QObject>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "catalogue/CatalogueIndex.h"

class BackgroundSearch : public QObject {
  Q_OBJECT

 public:
  BackgroundSearch(const ArvidApi& api, const QString& cacheFolder, QObject* parent = nullptr);
  // Ends the update under way, keeping the tapes read so far, and waits for both threads.
  ~BackgroundSearch() override;

  // Starts bringing the index up to date, unless an update runs already. Without reading
  // catalogues, it takes up what the index's database holds and drops the tapes that are gone.
  void Update(const CatalogueSources& sources, bool readCatalogues);
  bool Updating() const { return updating_; }
  // Ends the update under way, keeping what it has read; once this returns, no catalogue call
  // of the index runs until the next Update.
  void StopUpdate();

  // Runs the query on the search thread; Found tells the outcome of the latest query asked only.
  void Search(const QString& query);
  bool Searching() const { return answered_ != asked_; }

 signals:
  void Progress(UpdateProgress progress);
  void Updated();
  void Found(const SearchOutcome& outcome);

 private:
  void Searches();
  void Answer(uint64_t query, const SearchOutcome& outcome);
  void UpdateOver();

  CatalogueIndex index_;
  std::thread updater_;
  bool updating_ = false;

  std::mutex mutex_;
  std::condition_variable queryWaiting_;
  std::optional<std::pair<uint64_t, QString>> pending_;
  bool quit_ = false;
  uint64_t asked_ = 0, answered_ = 0;  // on the window's thread
  std::thread searcher_;  // last: it starts once the rest is made
};
