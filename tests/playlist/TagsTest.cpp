// Rows learn their files' tags once they are in the list, on threads, whichever way they came:
// added from the disk dialog, from an m3u list (whose #EXTINF title stands where tags are
// silent), or from a list file; moved rows keep theirs. Sound by sox, tags by TagLib's writer.
#include "tests/playlist/PlaylistFixture.h"

#include <QElapsedTimer>
#include <QFile>

#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <cstdlib>

#include "playlist/DiskFiles.h"
#include "playlist/ListFile.h"
#include "tests/support/Pumping.h"

namespace {

class TagsFixture : public MainWindowFixture {
 protected:
  QString Sound(const QString& name, const QString& title = QString(), const QString& artist = QString()) {
    const QString path = tempRoot.filePath(name);
    const std::string command =
        "sox -n -r 8000 -c 1 '" + path.toStdString() + "' synth 1.5 sine 440 gain -3";
    EXPECT_EQ(std::system(command.c_str()), 0);
    if (!title.isEmpty() || !artist.isEmpty()) {
      TagLib::FileRef file(QFile::encodeName(path).constData());
      file.tag()->setTitle(TagLib::String(title.toStdString(), TagLib::String::UTF8));
      file.tag()->setArtist(TagLib::String(artist.toStdString(), TagLib::String::UTF8));
      EXPECT_TRUE(file.save());
    }
    return path;
  }

  // The window's events are handled until every row's tags are in.
  void WaitForTags() {
    EXPECT_TRUE(PumpUntil([this] { return list->TagsPending() == 0; }));
  }

  QString Shown(int row, int column) const {
    return list->data(list->index(PlaylistModel::ModelRow(row), column), Qt::DisplayRole).toString();
  }
};

TEST_F(TagsFixture, AddedDiskFilesLearnTheirTagsAndTheGridShowsThem) {
  const QString tagged = Sound("a.flac", "Полдень", "Оркестр");
  const QString plain = Sound("b.ogg");
  ASSERT_TRUE(AddDiskFiles(*list, {tagged, plain}));
  WaitForTags();

  EXPECT_EQ(Shown(1, ColumnArtist), "Оркестр");
  EXPECT_EQ(Shown(1, ColumnTagTitle), "Полдень");
  EXPECT_EQ(Shown(1, ColumnLength), "0:02");  // 1.5 s, rounded as a clock would show it
  EXPECT_EQ(TrackTitle(list->RowFields(1)), "Оркестр — Полдень");
  EXPECT_EQ(Shown(2, ColumnArtist), "");
  EXPECT_EQ(TrackTitle(list->RowFields(2)), "b.ogg");
  EXPECT_NEAR(list->RowFields(2).Tags.LengthMs, 1500, 60);
  EXPECT_EQ(list->headerData(ColumnTagTitle, Qt::Horizontal, Qt::DisplayRole).toString(),
            "Название по тегам");
}

// Rows move while their tags are read: each answer finds its own row.
TEST_F(TagsFixture, RowsMovedBeforeTheirTagsCameStillGetTheirOwn) {
  QStringList files;
  for (int i = 0; i < 6; ++i) files << Sound(QStringLiteral("%1.wav").arg(i), QStringLiteral("T%1").arg(i));
  ASSERT_TRUE(AddDiskFiles(*list, files));
  list->MoveRow(1, 6);
  list->SwapRows(2, 3);
  WaitForTags();
  for (int row = 1; row < list->RowCount(); ++row)
    EXPECT_EQ(list->RowFields(row).Tags.Title, 'T' + list->RowFields(row).Name) << row;
}

TEST_F(TagsFixture, AnM3uTitleStandsWhereTheTagsAreSilent) {
  Sound("plain.wav");
  Sound("tagged.wav", "From the tags", "Artist");
  const QString m3u = tempRoot.filePath("list.m3u8");
  QFile file(m3u);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("#EXTM3U\n#EXTINF:1,From the list\nplain.wav\n#EXTINF:1,Also the list\ntagged.wav\n");
  file.close();
  ASSERT_TRUE(OpenListFile(*list, m3u));
  WaitForTags();
  EXPECT_EQ(TrackTitle(list->RowFields(1)), "From the list");
  EXPECT_EQ(TrackTitle(list->RowFields(2)), "Artist — From the tags");
  EXPECT_NEAR(list->RowFields(1).Tags.LengthMs, 1500, 60) << "the file's own length wins";
}

// A list file keeps its format: the tags are not written, and come back from the files.
TEST_F(TagsFixture, AListFileKeepsItsFormatAndItsRowsLearnTheirTagsAgain) {
  ASSERT_TRUE(AddDiskFiles(*list, {Sound("a.wav", "Title", "Artist")}));
  WaitForTags();
  const QString saved = tempRoot.filePath("saved.lmb");
  ASSERT_TRUE(SaveListFile(*list, saved));
  QFile bytes(saved);
  ASSERT_TRUE(bytes.open(QIODevice::ReadOnly));
  const QByteArray text = bytes.readAll();
  EXPECT_FALSE(text.contains("Title")) << text.toStdString();
  EXPECT_EQ(text.count('\0'), 5) << "the row's six fields, no more";

  FillGrid(*list, {MakeRow("other", "mp3", "Disk", "+")});
  ASSERT_TRUE(OpenListFile(*list, saved));
  WaitForTags();
  EXPECT_EQ(TrackTitle(list->RowFields(1)), "Artist — Title");
}

}  // namespace
