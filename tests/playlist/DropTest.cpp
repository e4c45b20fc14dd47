// Files and folders dropped on the grid from a file manager, through Qt's drag-and-drop events.
#include "tests/playlist/PlaylistFixture.h"

#include <QDropEvent>
#include <QFile>
#include <QMimeData>

#include <cstdio>

#include "playlist/DroppedFiles.h"
#include "playlist/ListFile.h"

namespace {

class DropFixture : public MainWindowFixture {
 protected:
  QString File(const QString& relative, const QByteArray& bytes = "1234") {
    const QString path = tempRoot.filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }

  // A file manager's drag entering the grid and dropped on it; whether the grid took the drag.
  bool Drop(const QStringList& names) {
    QList<QUrl> urls;
    for (const QString& name : names) urls << QUrl::fromLocalFile(name);
    return DropUrls(urls);
  }

  bool DropUrls(const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    QWidget* target = grid->viewport();
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return false;
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
  }
};

// Files as dropped, then the folder's music with what lies below it, each folder in name order
// whatever the letter case; text files, hidden files and a link back up the tree left out.
TEST_F(DropFixture, TwoFilesAndAFolderAreAppendedInTheDropsOrder) {
  const QString second = File("Песня.mp3");
  const QString first = File("x.WAV");
  for (const char* name : {"music/c.mp3", "music/b.mp3", "music/A/z.wav", "music/A/B/y.mid",
                           "music/A/a.mp3", "music/note.txt", "music/.hidden.mp3"})
    File(name);
  ASSERT_TRUE(QFile::link(tempRoot.filePath("music"), tempRoot.filePath("music/A/loop")));
  FillGrid(*list, {MakeRow("old", "mp3", "Disk", "+")});

  ASSERT_TRUE(Drop({first, second, tempRoot.filePath("music"), File("readme.txt")}));

  EXPECT_EQ(Names(*list), QStringList({"old", "x", "Песня", "a", "y", "z", "b", "c"}));
  EXPECT_EQ(list->Cells(FieldPath, 4), tempRoot.filePath("music/A/"));
  EXPECT_EQ(list->Cells(FieldSize, 4), "4");
  EXPECT_EQ(Led(), "001:008");
  EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(DropFixture, ADroppedListOpensInsteadOfJoiningTheList) {
  const QString song = File("a.mp3");
  FillGrid(*list, {MakeRow("S", "mp3", "Disk", "+")});
  const QString lumbraList = tempRoot.filePath("one.lmb");
  ASSERT_TRUE(SaveListFile(*list, lumbraList));
  const QString m3u8 = File("two.m3u8", "#EXTM3U\na.mp3\na.mp3\n");

  for (const auto& [file, names] :
       {std::pair{lumbraList, QStringList{"S"}}, std::pair{m3u8, QStringList{"a", "a"}}}) {
    FillGrid(*list, {MakeRow("other", "mp3", "Disk", "+")});
    ASSERT_TRUE(Drop({file}));
    EXPECT_EQ(Names(*list), names) << file.toStdString();
  }
  EXPECT_EQ(list->Cells(FieldPath, 1), tempRoot.path() + "/");
}

// A file manager sends a name that is not valid text with its bytes percent-encoded.
TEST_F(DropFixture, AListWhoseNameIsNotValidTextOpensByItsBytes) {
  FillGrid(*list, {MakeRow("S", "mp3", "Disk", "+")});
  const QString saved = tempRoot.filePath("saved.lmb");
  ASSERT_TRUE(SaveListFile(*list, saved));
  const QByteArray name = QFile::encodeName(tempRoot.path()) + "/caf\xe9 \xff.lmb";
  ASSERT_EQ(::rename(QFile::encodeName(saved).constData(), name.constData()), 0);
  FillGrid(*list, {MakeRow("other", "mp3", "Disk", "+")});
  ASSERT_TRUE(DropUrls({QUrl::fromEncoded("file://" + name.toPercentEncoding("/"))}));
  EXPECT_EQ(Names(*list), QStringList{"S"});
  EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(DropFixture, DragsWithoutLocalFilesAreNotTaken) {
  QMimeData data;
  data.setText(QStringLiteral("/music/a.mp3"));
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(grid->viewport(), &enter);
  EXPECT_FALSE(enter.isAccepted());
  data.setUrls({QUrl(QStringLiteral("http://radio.example/live.mp3"))});
  QDragEnterEvent remote(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(grid->viewport(), &remote);
  EXPECT_FALSE(remote.isAccepted());
}

// A run keeps the list as it stands: adding is off, by drop as by the menu.
TEST_F(DropFixture, ADropWhileTheListCommandsAreOffChangesNothing) {
  FillGrid(*list, {MakeRow("old", "mp3", "Disk", "+")});
  form->SetListCommandsEnabled(false);
  Drop({File("a.mp3")});
  EXPECT_EQ(Names(*list), QStringList{"old"});
  form->SetListCommandsEnabled(true);
  ASSERT_TRUE(Drop({tempRoot.filePath("a.mp3")}));
  EXPECT_EQ(Names(*list), QStringList({"old", "a"}));
}

}  // namespace
