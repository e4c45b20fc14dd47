#include "playlist/TagReading.h"

#include <mutex>

#include "playlist/PlaylistRow.h"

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
  if (request.OnTape && !hooks.Lookup) return std::nullopt;
  const QString source = SourceName(request.Folder, request.Name, request.Type);
  if (!request.OnTape) return platform::ReadAudioTags(source);
  return hooks.Lookup(request.Tape, source, request.Size);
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

// The batches share the requests, each taking its own run of them: a long list's requests are
// held once, not again in batches beside them.
void TagReading::Read(std::vector<TagRequest> requests) {
  const auto shared = std::make_shared<const std::vector<TagRequest>>(std::move(requests));
  for (std::size_t first = 0; first < shared->size(); first += kRequestsPerBatch) {
    const std::size_t end = std::min(shared->size(), first + kRequestsPerBatch);
    const int count = static_cast<int>(end - first);
    *pending_ += count;
    pool_.start([requests = shared, first, end, count, receiver = receiver_, deliver = deliver_,
                 pending = pending_, stopping = stopping_, generation = generation_,
                 asked = generation_->load()]() mutable {
      if (*generation != asked) {
        requests.reset();
        *pending -= count;
        return;
      }
      std::vector<TagAnswer> answers;
      const std::shared_ptr<const TapeTagsHooks> hooks = CurrentTapeHooks();
      for (std::size_t request = first; request < end; ++request) {
        if (*stopping) return;
        if (std::optional<platform::AudioTags> tags = TagsFor((*requests)[request], *hooks))
          answers.push_back({(*requests)[request].CopyTag, std::move(*tags)});
      }
      // Its share of the requests goes before the answers do: with none pending, none is held.
      requests.reset();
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
