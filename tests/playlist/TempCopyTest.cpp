// Which file deleting a row's temporary copy removes, and that nothing outside the temporary
// folder is ever touched, whatever the row's Name and Type hold.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

#include "playlist/PlaylistModel.h"
#include "playlist/PlaylistRow.h"
#include "tests/support/CaseName.h"

namespace {

// One row's fields and the single file its deletion may remove; deletedInside is a shape that
// OwnName completes, because the process id is known only at run time.
struct CopyCase {
  const char* label;
  const char* name;
  const char* type;
  const char* carry;
  const char* ready;
  const char* deletedInside;  // file in the temporary folder that goes ("*" for the row's own
                              // part of the name), "" for none
};

// Shared by the files SetUp makes and the row under test, so that both arrive at the same copy
// names.
constexpr uint64_t kTag = 7;

// "Song*.wav" -> "Song.<pid>-7.wav": the name a copy of a row tagged kTag has in this process.
QString OwnName(const char* shape) {
  // A shape without a star comes back unchanged, so "Song.wav" stays a plain name and "" stays
  // empty.
  return QString(shape).replace('*', QStringLiteral(".%1-%2").arg(getpid()).arg(kTag));
}

void PrintTo(const CopyCase& c, std::ostream* out) { *out << c.label; }

class TempCopyTest : public ::testing::TestWithParam<CopyCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root.isValid());
    QDir(root.path()).mkdir("copies");
    tempDir = root.filePath("copies/").toStdString();
    // "Song*." ends in a bare dot and "Song.wav" lacks the row's own part; no case names either
    // for deletion, so both must outlast every row.
    for (const char* name : {"Song*.mp3", "Song*.wav", "Song*.vvs", "Song*.", "Song*", "Song.wav"})
      Touch(Inside(OwnName(name)));
    // One level above copies/, where a ../ in a row's Name or Type climbs to. A wav stands beside
    // the mp3 because the copy of a vvs row ends in .wav.
    Touch(root.filePath("victim.mp3"));
    Touch(root.filePath("victim.wav"));
  }

  static void Touch(const QString& path) {
    QFile file(path);
    // A failed ASSERT_TRUE leaves only Touch, not SetUp. Opening for writing is enough to create
    // the empty file.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  QString Inside(const QString& name) const { return root.filePath("copies/" + name); }

  // Each case gets its own fixture object, hence a fresh folder with the full set of files; it is
  // removed with the object.
  QTemporaryDir root;
  std::string tempDir;
};

TEST_P(TempCopyTest, DeletesOnlyTheReadyCopyInsideTheTemporaryFolder) {
  const CopyCase& c = GetParam();
  PlaylistRow row;
  row.Name = c.name;
  row.Type = c.type;
  row.Medium = c.carry;
  row.Ready = c.ready;
  row.CopyTag = kTag;
  const QStringList before = QDir(root.filePath("copies")).entryList(QDir::Files);

  DeleteTempCopy(row, tempDir);

  QStringList expected = before;
  // With deletedInside "" nothing in the listing matches, so the whole folder must survive.
  // Removing an entry keeps the listing's order, so the two lists compare directly.
  expected.removeAll(OwnName(c.deletedInside));
  EXPECT_EQ(QDir(root.filePath("copies")).entryList(QDir::Files), expected);
  EXPECT_TRUE(QFile::exists(root.filePath("victim.mp3")));
  EXPECT_TRUE(QFile::exists(root.filePath("victim.wav")));
}

// A vvs row has a copy even from Disk, an mp3 row only from Tape. The type matches in any letter
// case ("VVS"), the carrier does not ("tape").
INSTANTIATE_TEST_SUITE_P(
    Rows, TempCopyTest,
    ::testing::Values(CopyCase{"ReadyTapeMp3", "Song", "mp3", "Tape", "+", "Song*.mp3"},
                      CopyCase{"ReadyDiskVvs", "Song", "vvs", "Disk", "+", "Song*.wav"},
                      CopyCase{"ReadyTapeVvsInCapitals", "Song", "VVS", "Tape", "+", "Song*.wav"},
                      CopyCase{"DiskMp3HasNoCopy", "Song", "mp3", "Disk", "+", ""},
                      CopyCase{"NotReady", "Song", "mp3", "Tape", "-", ""},
                      CopyCase{"CarrierInOtherCase", "Song", "mp3", "tape", "+", ""},
                      CopyCase{"NameLeadsOutside", "../victim", "mp3", "Tape", "+", ""},
                      CopyCase{"VvsNameLeadsOutside", "../victim", "vvs", "Disk", "+", ""},
                      CopyCase{"TypeLeadsOutside", "Song", "mp3/../../victim.mp3", "Tape", "+", ""},
                      CopyCase{"ReadyTapeWithoutType", "Song", "", "Tape", "+", "Song*"},
                      CopyCase{"DotName", ".", "", "Tape", "+", ""},
                      CopyCase{"EmptyName", "", "", "Tape", "+", ""}),
    CaseName());

TEST(TempCopyName, IsTheTemporaryFolderThenNameItsOwnPartAndTheCopysType) {
  PlaylistRow row;
  row.Name = "Song";
  row.Path = "/music/";
  row.Type = "Vvs";
  row.CopyTag = kTag;
  // "Vvs" becomes "wav" in the copy's name, while the source keeps its type as written and carries
  // no process id or tag.
  EXPECT_EQ(TempCopyName(row, "/tmp/"), "/tmp/" + OwnName("Song*.wav"));
  EXPECT_EQ(TempCopyName(row, "/tmp"), "/tmp/" + OwnName("Song*.wav")) << "a folder without its /";
  EXPECT_EQ(SourceName(row), "/music/Song.Vvs");
  row.Type = "MP3";
  EXPECT_EQ(TempCopyName(row, "/tmp/"), "/tmp/" + OwnName("Song*.MP3"));
  row.Type.clear();
  EXPECT_EQ(TempCopyName(row, "/tmp/"), "/tmp/" + OwnName("Song*")) << "no dot without a type";
  EXPECT_EQ(SourceName(row), "/music/Song");
}

// The same file added twice, or two files of one name from two folders: each row its own copy.
TEST(TempCopyName, DiffersForEveryRowOfTheList) {
  PlaylistModel list;
  PlaylistRow row;
  row.Name = "track01";
  row.Type = "vvs";
  row.Path = "/music/";
  list.AppendRows({row, row});
  row.Path = "/other/";
  list.AppendRows({row});
  // Kept from before the swap, to be compared once the row stands elsewhere.
  const QString first = TempCopyFileName(list.RowFields(2));
  EXPECT_NE(first, TempCopyFileName(list.RowFields(3)));
  EXPECT_NE(first, TempCopyFileName(list.RowFields(4)));
  list.SwapRows(2, 4);
  EXPECT_EQ(TempCopyFileName(list.RowFields(4)), first) << "the copy's name goes with its row";
  // Row 3's fields bring their own CopyTag, yet row 4 must keep its tag: name and type are alike
  // here, so only the tag tells the copies apart.
  list.SetRowFields(4, list.RowFields(3));
  EXPECT_EQ(TempCopyFileName(list.RowFields(4)), first) << "new texts, still the same row";
}

}  // namespace
