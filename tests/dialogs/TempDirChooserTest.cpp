/*
 * Checks the folder chooser on real folders and volumes. The tests preset it with SetDrive(),
 * followed where needed by SetDirectory(), and read the answer with Directory(), either straight
 * away or after the modal exec() has been answered by a timer. The expected answers are absolute
 * paths with a single final slash, and a preset that does not exist falls back to a parent that
 * does.
 */
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTreeView>

#include <memory>

#include "tests/dialogs/DialogsFixture.h"
#include "tests/support/CaseName.h"

namespace {

struct Preset {
  const char* label;
  const char* below;     // folder preset, below a fresh temporary folder ("" = that folder)
  const char* expected;  // the answer, below the same folder
};

void PrintTo(const Preset& c, std::ostream* out) { *out << c.label; }

}  // namespace

class ChooserPresets : public DialogsTest, public ::testing::WithParamInterface<Preset> {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    // mkpath makes the parents too, so Музыка exists as the folder that the missing case falls
    // back to.
    ASSERT_TRUE(QDir(base.path()).mkpath("Музыка/альбом"));
    ASSERT_TRUE(QDir(base.path()).mkpath(".cache/lumbra"));
  }
  QTemporaryDir base;
};

// The caller presets both lists and reads the folder back: what it reads always ends in one "/".
TEST_P(ChooserPresets, AnswerIsThePresetFolderOrItsNearestExistingParentWithOneFinalSlash) {
  const std::string root = base.path().toStdString();
  const std::string preset = root + GetParam().below;
  TheTempFolderDialog->SetDrive(preset);
  TheTempFolderDialog->SetDirectory(preset);
  // Has to be scheduled first, since exec() blocks until a button is clicked.
  AnswerChooserWith("Ok");
  ASSERT_EQ(TheTempFolderDialog->exec(), QDialog::Accepted);
  EXPECT_EQ(TheTempFolderDialog->Directory(), root + GetParam().expected);
}

// In the last case neither missing level exists, so the answer climbs two levels, from
// "/Музыка/нет такой/и этой" to "/Музыка/".
INSTANTIATE_TEST_SUITE_P(
    Folders, ChooserPresets,
    ::testing::Values(Preset{"TheFolderItself", "", "/"}, Preset{"TheFolderWithItsSlash", "/", "/"},
                      Preset{"Subfolder", "/Музыка/альбом", "/Музыка/альбом/"},
                      Preset{"SubfolderWithItsSlash", "/Музыка/альбом/", "/Музыка/альбом/"},
                      Preset{"HiddenSubfolder", "/.cache/lumbra", "/.cache/lumbra/"},
                      Preset{"MissingSubfolders", "/Музыка/нет такой/и этой", "/Музыка/"}),
    CaseName());

TEST_F(DialogsTest, RootOfAVolumeAnswersWithASingleSlash) {
  TheTempFolderDialog->SetDrive("/");
  TheTempFolderDialog->SetDirectory("/");
  EXPECT_EQ(TheTempFolderDialog->Directory(), "/");
}

// Picking a volume in the drop-down shows that volume's tree at once, its root chosen.
TEST_F(DialogsTest, ChoosingAVolumeSwitchesTheFolderListToItsRoot) {
  QTemporaryDir deep;
  TheTempFolderDialog->SetDrive(deep.path().toStdString());
  TheTempFolderDialog->SetDirectory(deep.path().toStdString());
  auto* drives = Control<QComboBox>(TheTempFolderDialog, "DriveComboBox");
  ASSERT_GT(drives->count(), 0);
  const int volume = drives->findData(QStorageInfo(deep.path()).rootPath());
  ASSERT_GE(volume, 0);
  drives->setCurrentIndex(volume);
  // Qt sends activated only when the user picks an item, not on setCurrentIndex, so the test sends
  // it itself.
  emit drives->activated(volume);
  QString root = QStorageInfo(deep.path()).rootPath();
  // The root path "/" has its slash already, while one such as "/home" does not.
  if (!root.endsWith('/')) root += '/';
  EXPECT_EQ(TheTempFolderDialog->Directory(), root.toStdString());
}

TEST_F(DialogsTest, DriveListOffersOnlyVolumesThatTakeWrites) {
  TheTempFolderDialog->SetDrive("/");
  auto* drives = Control<QComboBox>(TheTempFolderDialog, "DriveComboBox");
  for (int item = 0; item < drives->count(); ++item) {
    const QStorageInfo volume(drives->itemData(item).toString());
    EXPECT_FALSE(volume.isReadOnly()) << volume.rootPath().toStdString();
    EXPECT_NE(volume.fileSystemType(), "proc");
    EXPECT_NE(volume.fileSystemType(), "sysfs");
  }
}

// A folder reached through a link onto another volume is found on that volume, not swapped for a
// volume's root behind the user's back.
TEST_F(DialogsTest, FolderThroughALinkOntoAnotherVolumeIsTheAnswer) {
  QTemporaryDir here;
  const QString hereRoot = QStorageInfo(here.path()).rootPath();
  std::unique_ptr<QTemporaryDir> there;
  for (const QString& folder : {QString("/dev/shm"), QString("/var/tmp"), QDir::homePath()}) {
    // A candidate that is not taken is destroyed at the end of its pass, and its folder is removed
    // with it.
    auto candidate = std::make_unique<QTemporaryDir>(QDir(folder).filePath("lumbra-XXXXXX"));
    if (candidate->isValid() && QStorageInfo(candidate->path()).rootPath() != hereRoot) {
      there = std::move(candidate);
      break;
    }
  }
  if (!there) GTEST_SKIP() << "no folder on a second writable volume";
  ASSERT_TRUE(QDir(there->path()).mkpath("копии"));
  ASSERT_TRUE(QFile::link(there->path(), here.path() + "/ссылка"));

  const std::string preset = (here.path() + "/ссылка/копии/").toStdString();
  TheTempFolderDialog->SetDrive(preset);
  TheTempFolderDialog->SetDirectory(preset);
  // The answer names the real folder and not the link: ссылка/копии/ below the first folder gives
  // копии/ below the second. canonicalPath() is used because the temporary path may itself contain
  // links.
  EXPECT_EQ(TheTempFolderDialog->Directory(), QDir(there->path()).canonicalPath().toStdString() + "/копии/");
}
