#include "playlist/TagReading.h"

#include <mutex>

namespace {

// A batch is answered in one delivery: the window takes a few hundred rows' tags at once, not
// one event per file.
constexpr std::size_t kRequestsPerBatch = 128;

std::mutex lookupLock;
std::shared_ptr<const TapeTagsLookup> tapeLookup;

std::shared_ptr<const TapeTagsLookup> CurrentTapeLookup() {
  const std::lock_guard lock(lookupLock);
  return tapeLookup;
}

std::optional<platform::AudioTags> TagsFor(const TagRequest& request,
                                           const std::shared_ptr<const TapeTagsLookup>& lookup) {
  if (!request.OnTape) return platform::ReadAudioTags(request.Source);
  if (!lookup || !*lookup) return std::nullopt;
  return (*lookup)(request.Tape, request.Source, request.Size);
}

}  // namespace

void SetTapeTagsLookup(TapeTagsLookup lookup) {
  auto shared = std::make_shared<const TapeTagsLookup>(std::move(lookup));
  const std::lock_guard lock(lookupLock);
  tapeLookup = std::move(shared);
}

TagReading::TagReading(QObject* receiver, Deliver deliver)
    : receiver_(receiver), deliver_(std::move(deliver)) {
  // Reading tags waits on the disk more than on the processor.
  pool_.setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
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
                 pending = pending_, stopping = stopping_] {
      std::vector<TagAnswer> answers;
      const std::shared_ptr<const TapeTagsLookup> lookup = CurrentTapeLookup();
      for (const TagRequest& request : batch) {
        if (*stopping) return;
        if (std::optional<platform::AudioTags> tags = TagsFor(request, lookup))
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
