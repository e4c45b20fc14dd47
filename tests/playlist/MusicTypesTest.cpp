// The one table of music types, as each way of picking music among files applies it: the disk
// dialog's first filter, a dropped folder, an m3u8 list. Every type of the table, in either
// letter case, is taken by each; a file of another type by none.
#include "tests/playlist/PlaylistFixture.h"

#include <QFile>
#include <QFileDialog>
#include <QRegularExpression>

#include "playlist/DroppedFiles.h"
#include "playlist/M3uList.h"
#include "playlist/MusicTypes.h"

namespace {

class MusicTypesFixture : public MainWindowFixture {
 protected:
  // A file for each type of the table, half of them in capitals, and two that are no music.
  void SetUp() override {
    MainWindowFixture::SetUp();
    QDir().mkpath(tempRoot.filePath("music"));
    bool capitals = false;
    for (const QString& type : MusicFileTypes()) {
      music << "track-" + type + '.' + (capitals ? type.toUpper() : type);
      capitals = !capitals;
    }
    for (const QString& name : music + QStringList{"notes.txt", "cover.jpg"}) {
      QFile file(tempRoot.filePath("music/" + name));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write("x");
    }
  }

  QStringList Sorted(QStringList names) const {
    names.sort(Qt::CaseInsensitive);
    return names;
  }

  QStringList music;
};

TEST_F(MusicTypesFixture, TheTableHasTodaysCollections) {
  for (const char* type : {"mp3", "wav", "flac", "ogg", "oga", "opus", "m4a", "aac", "wma", "ape",
                           "wv", "mka", "mpc", "aif", "aiff", "dsf", "vvs", "mid"})
    EXPECT_TRUE(MusicFileTypes().contains(QString::fromLatin1(type))) << type;
  EXPECT_FALSE(IsMusicFileName(QStringLiteral("/music.flac/notes")));
  EXPECT_FALSE(IsMusicFileName(QStringLiteral("flac")));
}

TEST_F(MusicTypesFixture, ADroppedFolderGivesEveryTypeAndNothingElse) {
  const QStringList dropped = DroppedMusicFiles({QUrl::fromLocalFile(tempRoot.filePath("music"))});
  QStringList names;
  for (const QString& path : dropped) names << QFileInfo(path).fileName();
  EXPECT_EQ(Sorted(names), Sorted(music));
}

TEST_F(MusicTypesFixture, AnM3u8ListGivesEveryTypeAndCountsTheRest) {
  std::string bytes = "#EXTM3U\n";
  for (const QString& name : music + QStringList{"notes.txt", "cover.jpg"})
    bytes += "music/" + name.toStdString() + '\n';
  const M3uEntries entries = DecodeM3u(bytes, tempRoot.filePath("list.m3u8"));
  QStringList names;
  for (const M3uFile& file : entries.files) names << QFileInfo(file.path).fileName();
  EXPECT_EQ(Sorted(names), Sorted(music));
  EXPECT_EQ(entries.notMusic, 2);
}

// The dialog's first filter, read back from the dialog itself as Qt applies it.
TEST_F(MusicTypesFixture, TheDiskDialogsFirstFilterShowsEveryType) {
  if (kThreadSanitizer) GTEST_SKIP() << "the file dialog's thread lives in Qt";
  QStringList patterns;
  AnswerNextFileDialog([&patterns](QFileDialog* dialog) {
    const QString first = dialog->nameFilters().value(0);
    const QRegularExpression inParentheses(QStringLiteral("\\(([^)]*)\\)"));
    patterns = inParentheses.match(first).captured(1).split(' ', Qt::SkipEmptyParts);
    static_cast<QDialog*>(dialog)->reject();
  });
  form->DrivesButtonClick();
  ASSERT_FALSE(patterns.isEmpty());
  const QDir folder(tempRoot.filePath("music"));
  EXPECT_EQ(Sorted(folder.entryList(patterns, QDir::Files)), Sorted(music));
}

}  // namespace
