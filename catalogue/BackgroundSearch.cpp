/*
 * Work goes from the window's thread to two others, and each result is queued back to it, so
 * updating_, asked_ and answered_ stay on that one thread. A query travels from Search through
 * pending_, guarded by mutex_, to Searches and returns in Answer. An update runs on updater_ and
 * ends in UpdateOver.
 */
#include "catalogue/BackgroundSearch.h"

#include <QMetaObject>

BackgroundSearch::BackgroundSearch(const ArvidApi& api, const QString& cacheFolder, QObject* parent)
    : QObject(parent), index_(api, cacheFolder), searcher_([this] { Searches(); }) {}

BackgroundSearch::~BackgroundSearch() {
  // Stopped first, or the join would wait for every remaining catalogue.
  index_.Stop();
  if (updater_.joinable()) updater_.join();
  {
    // Under the lock, so quit_ cannot change between the searcher's check and its wait.
    const std::lock_guard lock(mutex_);
    quit_ = true;
  }
  queryWaiting_.notify_one();
  searcher_.join();
}

void BackgroundSearch::Update(const CatalogueSources& sources, bool readCatalogues) {
  if (updating_) return;
  if (updater_.joinable()) updater_.join();  // over: it has told so
  updating_ = true;
  if (readCatalogues)
    index_.Resume();
  else
    index_.Stop();
  updater_ = std::thread([this, sources] {
    index_.Update(sources, [this](const UpdateProgress& progress) {
      QMetaObject::invokeMethod(this, [this, progress] { emit Progress(progress); }, Qt::QueuedConnection);
    });
    // Queued behind the last Progress, so Updated follows them all.
    QMetaObject::invokeMethod(this, &BackgroundSearch::UpdateOver, Qt::QueuedConnection);
  });
}

void BackgroundSearch::UpdateOver() {
  updating_ = false;
  emit Updated();
}

void BackgroundSearch::StopUpdate() {
  if (updating_) index_.Stop();
}

void BackgroundSearch::Search(const QString& query) {
  {
    const std::lock_guard lock(mutex_);
    pending_.emplace(++asked_, query);
  }
  queryWaiting_.notify_one();
}

// The latest query waiting is the one run: those typed before it are of no more use.
void BackgroundSearch::Searches() {
  for (;;) {
    std::pair<uint64_t, QString> query;
    {
      std::unique_lock lock(mutex_);
      queryWaiting_.wait(lock, [this] { return quit_ || pending_; });
      if (quit_) return;
      query = std::move(*pending_);
      pending_.reset();
    }
    // Unlocked, so Search can replace the waiting query meanwhile.
    SearchOutcome outcome = index_.Search(query.second);
    QMetaObject::invokeMethod(
        this, [this, id = query.first, outcome = std::move(outcome)] { Answer(id, outcome); },
        Qt::QueuedConnection);
  }
}

void BackgroundSearch::Answer(uint64_t query, const SearchOutcome& outcome) {
  // If query 2 is asked while 1 runs, asked_ is 2 and outcome 1 is dropped.
  if (query != asked_) return;
  answered_ = query;
  emit Found(outcome);
}
