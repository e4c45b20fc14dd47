#include "playlist/TagReading.h"

#include <mutex>

namespace {

// A batch is answered in one delivery: the window takes a few hundred rows' tags at once, not
// one event per file.
constexpr std::size_t kRequestsPerBatch = 128;

struct TapeTagsHooks {
  TapeTagsLookup Lookup;
  TapeTagsKeeper Keeper;
};

std::mutex hooksLock;
std::shared_ptr<const TapeTagsHooks> tapeHooks = std::make_shared<TapeTagsHooks>();

std::shared_ptr<const TapeTagsHooks> CurrentTapeHooks() {
  const std::lock_guard lock(hooksLock);
  return tapeHooks;
}

template <typename Change>
void ChangeTapeHooks(const Change& change) {
  const std::lock_guard lock(hooksLock);
  auto changed = std::make_shared<TapeTagsHooks>(*tapeHooks);
  change(*changed);
  tapeHooks = std::move(changed);
}

std::optional<platform::AudioTags> TagsFor(const TagRequest& request, const TapeTagsHooks& hooks) {
  if (!request.OnTape) return platform::ReadAudioTags(request.Source);
  if (!hooks.Lookup) return std::nullopt;
  return hooks.Lookup(request.Tape, request.Source, request.Size);
}

}  // namespace

void SetTapeTagsLookup(TapeTagsLookup lookup) {
  ChangeTapeHooks([&](TapeTagsHooks& hooks) { hooks.Lookup = std::move(lookup); });
}

void SetTapeTagsKeeper(TapeTagsKeeper keeper) {
  ChangeTapeHooks([&](TapeTagsHooks& hooks) { hooks.Keeper = std::move(keeper); });
}

void KeepTapeTags(const QString& tape, const QString& path, qint64 size, const platform::AudioTags& tags) {
  const std::shared_ptr<const TapeTagsHooks> hooks = CurrentTapeHooks();
  if (hooks->Keeper) hooks->Keeper(tape, path, size, tags);
}

TagReading::TagReading(QObject* receiver, Deliver deliver)
    : receiver_(receiver), deliver_(std::move(deliver)) {
  // Reading tags waits on the disk more than on the processor, and must leave the window and
  // the play run the processor they need: half the machine, at a low priority.
  pool_.setMaxThreadCount(std::max(2, QThread::idealThreadCount() / 2));
  pool_.setThreadPriority(QThread::LowPriority);
}

TagReading::~TagReading() {
  *stopping_ = true;
  pool_.clear();
  pool_.waitForDone();
}

void TagReading::Read(std::vector<TagRequest> requests) {
  for (std::size_t first = 0; first < requests.size(); first += kRequestsPerBatch) {
    const std::size_t end = std::min(requests.size(), first + kRequestsPerBatch);
    std::vector<TagRequest> batch(std::make_move_iterator(requests.begin() + first),
                                  std::make_move_iterator(requests.begin() + end));
    *pending_ += static_cast<int>(batch.size());
    pool_.start([batch = std::move(batch), receiver = receiver_, deliver = deliver_,
                 pending = pending_, stopping = stopping_, generation = generation_,
                 asked = generation_->load()] {
      if (*generation != asked) {
        *pending -= static_cast<int>(batch.size());
        return;
      }
      std::vector<TagAnswer> answers;
      const std::shared_ptr<const TapeTagsHooks> hooks = CurrentTapeHooks();
      for (const TagRequest& request : batch) {
        if (*stopping) return;
        if (std::optional<platform::AudioTags> tags = TagsFor(request, *hooks))
          answers.push_back({request.CopyTag, std::move(*tags)});
      }
      const int count = static_cast<int>(batch.size());
      // The receiver outlives the pool, which it owns; a call still queued goes with it.
      QMetaObject::invokeMethod(
          receiver,
          [answers = std::move(answers), deliver, pending, count]() mutable {
            deliver(std::move(answers));
            *pending -= count;
          },
          Qt::QueuedConnection);
    });
  }
}
