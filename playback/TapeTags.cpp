/*
 * Installs one shared tag cache as both the lookup and the keeper that tag reading calls.
 */
#include "playback/TapeTags.h"

#include <memory>

#include "catalogue/TapeTagCache.h"
#include "playlist/TagReading.h"

void KeepTapeTagsIn(const QString& cacheFolder) {
  // Each lambda holds its own reference, so the cache outlives this call.
  auto cache = std::make_shared<TapeTagCache>(cacheFolder);
  SetTapeTagsLookup([cache](const QString& tape, const QString& path, qint64 size) {
    return cache->Find(tape, path, size);
  });
  SetTapeTagsKeeper([cache](const QString& tape, const QString& path, qint64 size,
                            const platform::AudioTags& tags) { cache->Keep(tape, path, size, tags); });
}
