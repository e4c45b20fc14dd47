// The tags kept for tape files: found again by a cache opened anew on the same folder, for the
// same tape, path and size only; a damaged file is made anew, a folder that cannot be written
// leaves a cache that lasts the session.
#include "catalogue/TapeTagCache.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const platform::AudioTags kTags{QStringLiteral("Полночь"), QStringLiteral("Квартет"),
                                QStringLiteral("Ночь"), 4, 183'500};

TEST(TapeTagCache, KeptTagsAreFoundByTheNextSessionForThatFileOnly) {
  QTemporaryDir folder;
  {
    TapeTagCache cache(folder.path());
    cache.Keep("Jazz", "\\A\\song.mp3", 1000, kTags);
    EXPECT_FALSE(cache.InMemory());
  }
  TapeTagCache next(folder.path());
  EXPECT_EQ(next.Find("Jazz", "\\A\\song.mp3", 1000), kTags);
  EXPECT_FALSE(next.Find("Jazz", "\\A\\song.mp3", 1001)) << "written anew: another file";
  EXPECT_FALSE(next.Find("Rock", "\\A\\song.mp3", 1000));
  EXPECT_FALSE(next.Find("Jazz", "\\a\\song.mp3", 1000));
  platform::AudioTags changed = kTags;
  changed.Title = QStringLiteral("Рассвет");
  next.Keep("Jazz", "\\A\\song.mp3", 1000, changed);
  EXPECT_EQ(next.Find("Jazz", "\\A\\song.mp3", 1000), changed);
}

TEST(TapeTagCache, ADamagedFileIsMadeAnew) {
  QTemporaryDir folder;
  QFile damaged(TapeTagCache::DatabasePath(folder.path()));
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
  damaged.write(QByteArray(8192, '\x5A'));
  damaged.close();
  TapeTagCache cache(folder.path());
  cache.Keep("Jazz", "\\song.mp3", 1, kTags);
  EXPECT_FALSE(cache.InMemory());
  EXPECT_EQ(TapeTagCache(folder.path()).Find("Jazz", "\\song.mp3", 1), kTags);
}

TEST(TapeTagCache, AFolderThatCannotBeMadeLeavesASessionsCache) {
  QTemporaryDir folder;
  QFile blocker(folder.filePath("file"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  TapeTagCache cache(folder.filePath("file/cache"));
  cache.Keep("Jazz", "\\song.mp3", 1, kTags);
  EXPECT_TRUE(cache.InMemory());
  EXPECT_EQ(cache.Find("Jazz", "\\song.mp3", 1), kTags);
}

}  // namespace
