// Which file deleting a row's temporary copy removes, and that nothing outside the temporary
// folder is ever touched, whatever the row's Name and Type hold.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "playlist/PlaylistRow.h"
#include "tests/support/CaseName.h"

namespace {

struct CopyCase {
  const char* label;
  const char* name;
  const char* type;
  const char* carry;
  const char* ready;
  const char* deletedInside;  // file in the temporary folder that goes, "" for none
};

void PrintTo(const CopyCase& c, std::ostream* out) { *out << c.label; }

class TempCopyTest : public ::testing::TestWithParam<CopyCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root.isValid());
    QDir(root.path()).mkdir("copies");
    tempDir = root.filePath("copies/").toStdString();
    for (const char* name : {"Song.mp3", "Song.wav", "Song.vvs", "Song."}) Touch(Inside(name));
    Touch(root.filePath("victim.mp3"));
    Touch(root.filePath("victim.wav"));
  }

  static void Touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  QString Inside(const QString& name) const { return root.filePath("copies/" + name); }

  QTemporaryDir root;
  std::string tempDir;
};

TEST_P(TempCopyTest, DeletesOnlyTheReadyCopyInsideTheTemporaryFolder) {
  const CopyCase& c = GetParam();
  PlaylistRow row;
  row.Name = c.name;
  row.Type = c.type;
  row.Carry = c.carry;
  row.Ready = c.ready;
  const QStringList before = QDir(root.filePath("copies")).entryList(QDir::Files);

  DeleteTempCopy(row, tempDir);

  QStringList expected = before;
  expected.removeAll(c.deletedInside);
  EXPECT_EQ(QDir(root.filePath("copies")).entryList(QDir::Files), expected);
  EXPECT_TRUE(QFile::exists(root.filePath("victim.mp3")));
  EXPECT_TRUE(QFile::exists(root.filePath("victim.wav")));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TempCopyTest,
    ::testing::Values(CopyCase{"ReadyTapeMp3", "Song", "mp3", "Tape", "+", "Song.mp3"},
                      CopyCase{"ReadyDiskVvs", "Song", "vvs", "Disk", "+", "Song.wav"},
                      CopyCase{"ReadyTapeVvsInCapitals", "Song", "VVS", "Tape", "+", "Song.wav"},
                      CopyCase{"DiskMp3HasNoCopy", "Song", "mp3", "Disk", "+", ""},
                      CopyCase{"NotReady", "Song", "mp3", "Tape", "-", ""},
                      CopyCase{"CarrierInOtherCase", "Song", "mp3", "tape", "+", ""},
                      CopyCase{"NameLeadsOutside", "../victim", "mp3", "Tape", "+", ""},
                      CopyCase{"VvsNameLeadsOutside", "../victim", "vvs", "Disk", "+", ""},
                      CopyCase{"TypeLeadsOutside", "Song", "mp3/../../victim.mp3", "Tape", "+", ""},
                      CopyCase{"DotName", ".", "", "Tape", "+", ""},
                      CopyCase{"EmptyName", "", "", "Tape", "+", ""}),
    CaseName());

TEST(TempCopyName, IsTheTemporaryFolderThenNameAndTheCopysType) {
  PlaylistRow row;
  row.Name = "Song";
  row.Path = "/music/";
  row.Type = "Vvs";
  EXPECT_EQ(TempCopyName(row, "/tmp/"), "/tmp/Song.wav");
  EXPECT_EQ(SourceName(row), "/music/Song.Vvs");
  row.Type = "MP3";
  EXPECT_EQ(TempCopyName(row, "/tmp/"), "/tmp/Song.MP3");
}

}  // namespace
