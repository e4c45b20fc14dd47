// Rows made from files chosen on disks: how a full name is split, the size, the ready mark, and
// where the chosen names land in the list.
#include "tests/playlist/PlaylistFixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileDialog>
#include <QTimer>

#include "playlist/DiskFiles.h"
#include "tests/support/CaseName.h"

namespace {

struct SplitCase {
  const char* label;
  const char* relativeName;  // under the test folder
  const char* name;
  const char* type;
  bool hasPath;
  const char* ready;
};

void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.label; }

class DiskFileSplitTest : public ::testing::TestWithParam<SplitCase> {
 protected:
  QTemporaryDir root;
};

TEST_P(DiskFileSplitTest, SplitsAtTheLastSlashAndTheLastDot) {
  const SplitCase& c = GetParam();
  const QString full = root.filePath(c.relativeName);
  const PlaylistRow row = DiskFileRow(full);
  EXPECT_EQ(row.Name, c.name);
  EXPECT_EQ(row.Type, c.type);
  EXPECT_EQ(row.Path, c.hasPath ? full.left(full.lastIndexOf('/') + 1) : QString());
  EXPECT_EQ(row.Medium, "Disk");
  EXPECT_EQ(row.Ready, c.ready);
  EXPECT_TRUE(row.TapeName.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Names, DiskFileSplitTest,
    ::testing::Values(SplitCase{"Mp3", "Song.mp3", "Song", "mp3", true, "+"},
                      SplitCase{"VvsAnyCase", "Song.Vvs", "Song", "Vvs", true, "-"},
                      SplitCase{"LastDotOnly", "a.b.MP3", "a.b", "MP3", true, "+"},
                      SplitCase{"NoDot", "README", "README", "", true, "+"},
                      SplitCase{"DotOnlyInTheFolder", "x.d/README", "README", "", true, "+"},
                      SplitCase{"HiddenFile", ".hidden", "", "hidden", true, "+"}),
    CaseName());

TEST(DiskFileSize, IsTheFullSizeOrMinusOneWhenUnreadable) {
  QTemporaryDir root;
  const QString empty = root.filePath("empty.mp3");
  const QString large = root.filePath("large.wav");
  QFile(empty).open(QIODevice::WriteOnly);
  const int fd = open(large.toStdString().c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 5'000'000'000LL), 0);  // sparse: takes no disk space
  close(fd);

  EXPECT_EQ(DiskFileRow(empty).Size, "0");
  EXPECT_EQ(DiskFileRow(large).Size, "5000000000");
  EXPECT_EQ(DiskFileRow(root.filePath("missing.mp3")).Size, "-1");
}

// A named pipe without a writer: opening it to take its size must not wait for one.
TEST(DiskFileSize, OfANamedPipeIsTakenWithoutWaitingForAWriter) {
  QTemporaryDir root;
  const QString pipe = root.filePath("pipe.mp3");
  ASSERT_EQ(mkfifo(pipe.toStdString().c_str(), 0600), 0);
  EXPECT_EQ(DiskFileRow(pipe).Size, "0");
}

// The names of the chosen files, without folder and extension, in the dialog's order.
class ChosenOrderTest : public MainWindowFixture,
                        public ::testing::WithParamInterface<QStringList> {};

TEST_P(ChosenOrderTest, ChosenFilesFillTheEmptyListInTheDialogsOrder) {
  QStringList chosen;
  for (const QString& name : GetParam()) chosen << "/m/" + name + ".mp3";
  ASSERT_TRUE(AddDiskFiles(*list, chosen));
  EXPECT_EQ(Names(*list), GetParam());
  EXPECT_EQ(list->Row(), 1);
}

INSTANTIATE_TEST_SUITE_P(Choices, ChosenOrderTest,
                         ::testing::Values(QStringList{"N1"}, QStringList{"N1", "N2"},
                                           QStringList{"N1", "N2", "N3"},
                                           QStringList{"01", "02", "03", "04"}),
                         [](const auto& info) { return info.param.join('_').toStdString(); });

TEST_F(MainWindowFixture, AddingAppendsAndLeavesTheCurrentRow) {
  FillGrid(*list, {MakeRow("A", "mp3", "Disk", "+"), MakeRow("B", "mp3", "Disk", "+")});
  list->SetRow(2);
  ASSERT_TRUE(AddDiskFiles(*list, {"/m/C.mp3"}));
  EXPECT_EQ(Names(*list), QStringList({"A", "B", "C"}));
  EXPECT_EQ(list->Row(), 2);
}

TEST_F(MainWindowFixture, AnEmptyNameWithATypeIsNotTheEmptyList) {
  PlaylistRow typeOnly;
  typeOnly.Type = "mp3";
  FillGrid(*list, {typeOnly});
  ASSERT_TRUE(AddDiskFiles(*list, {"/m/C.mp3"}));
  EXPECT_EQ(Names(*list), QStringList({"", "C"}));
}

// Linux names may hold what a list file uses to end its fields and lines; such a row would come
// back split, or end the list, after the next save.
TEST_F(MainWindowFixture, NamesAListFileCannotHoldAreLeftOutWithOneMessage) {
  const QStringList chosen = {"/m/A.mp3", "/m/line\nbreak.mp3", "/m/carriage\rreturn.mp3",
                              "/m/end\x1Aof text.mp3", "/m/" + QString(1100, 'x') + ".mp3",
                              "/m/B.mp3"};
  ASSERT_TRUE(AddDiskFiles(*list, chosen));
  EXPECT_EQ(Names(*list), QStringList({"A", "B"}));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Не добавлено файлов: 4."), std::string::npos) << messages[0];
  messages.clear();
  EXPECT_FALSE(AddDiskFiles(*list, {"/m/only\nthis.mp3"}));
  EXPECT_EQ(Names(*list), QStringList({"A", "B"}));
  EXPECT_EQ(messages.size(), 1u);
}

// Rows of a long choice are made side by side: each still lands in its place with its own file's
// size, a missing file's "-1" included, and a name a list cannot hold still goes alone.
TEST_F(MainWindowFixture, AManyFilesChoiceKeepsItsOrderAndEachFilesSize) {
  constexpr int kFiles = 2000;
  QStringList chosen;
  QStringList expectedNames;
  QStringList expectedSizes;
  for (int file = 0; file < kFiles; ++file) {
    const QString name = QStringLiteral("T%1").arg(file);
    const QString full = tempRoot.filePath(name + ".mp3");
    chosen << full;
    expectedNames << name;
    if (file % 7 == 3) {
      expectedSizes << "-1";
      continue;
    }
    QFile song(full);
    ASSERT_TRUE(song.open(QIODevice::WriteOnly));
    ASSERT_TRUE(song.resize(file));
    expectedSizes << QString::number(file);
  }
  chosen.insert(kFiles / 2, tempRoot.filePath("line\nbreak.mp3"));

  ASSERT_TRUE(AddDiskFiles(*list, chosen));

  EXPECT_EQ(Names(*list), expectedNames);
  QStringList sizes;
  for (int row = 1; row < list->RowCount(); ++row) sizes << list->Cells(FieldSize, row);
  EXPECT_EQ(sizes, expectedSizes);
  EXPECT_EQ(messages.size(), 1u);
}

TEST_F(MainWindowFixture, NothingChosenChangesNothing) {
  EXPECT_FALSE(AddDiskFiles(*list, {}));
  EXPECT_EQ(list->RowCount(), 2);
}

}  // namespace

namespace {

TEST_F(MainWindowFixture, ChosenFileBecomesARowAndTheCounterAndColumnsFollow) {
  if (kThreadSanitizer) GTEST_SKIP() << "the file dialog's thread lives in Qt";
  const QString song = tempRoot.filePath("Song.mp3");
  QFile(song).open(QIODevice::WriteOnly);
  grid->SetColWidth(FieldType, 200);
  QTimer::singleShot(0, [song] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->selectFile(song);
    static_cast<QDialog*>(dialog)->accept();
  });

  form->DrivesButtonClick();

  EXPECT_EQ(Names(*list), QStringList{"Song"});
  EXPECT_EQ(list->Cells(FieldSize, 1), "0");
  EXPECT_EQ(Led(), "001:001");
  EXPECT_LT(grid->ColWidth(FieldType), 200);
}

}  // namespace
