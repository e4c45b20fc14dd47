/*
 * Drives the parameters dialog through its named controls and checks, as the case needs, the
 * controls, the settings in Global and the hive file. Store() puts a set of values into memory,
 * Current() takes a snapshot of it, and ReloadedFromHive() empties Global and loads the settings
 * again, so what the dialog left in memory cannot reach its result. Since that reload overwrites
 * Global, checks of the values in memory have to come first. Refused or cancelled edits are
 * compared with a snapshot taken before them.
 */
#include <QToolButton>

#include <cerrno>
#include <cstring>

#include "dialogs/UpDown.h"
#include "tests/dialogs/DialogsFixture.h"
#include "tests/support/CaseName.h"

namespace {

// Plain values that can be compared and printed as one, so a single EXPECT_EQ covers all the
// fields below.
struct StoredSettings {
  std::string winAmpPath;
  std::string tempDir;
  int32_t readAhead;
  int32_t skipFile;
  int32_t showAll;
  int32_t show[6];  // Name, Type, Path, Medium, Size, Ready
  int32_t runString;
};

// Changes memory only; the hive gets these values when the dialog is confirmed.
void Store(const StoredSettings& s) {
  Global.Settings.PlayerPath = s.winAmpPath;
  Global.Settings.TempDir = s.tempDir;
  Global.Settings.ReadAhead = s.readAhead;
  Global.Settings.SkipFile = s.skipFile;
  Global.Settings.ShowAll = s.showAll;
  Global.Settings.ShowName = s.show[0];
  Global.Settings.ShowType = s.show[1];
  Global.Settings.ShowPath = s.show[2];
  Global.Settings.ShowMedium = s.show[3];
  Global.Settings.ShowSize = s.show[4];
  Global.Settings.ShowReady = s.show[5];
  Global.Settings.RunString = s.runString;
}

// The initialisers go by position, so their order must stay that of the fields, and the six flags
// that of Store() and kColumnBoxes.
StoredSettings Current() {
  return {Global.Settings.PlayerPath,
          Global.Settings.TempDir,
          Global.Settings.ReadAhead,
          Global.Settings.SkipFile,
          Global.Settings.ShowAll,
          {Global.Settings.ShowName, Global.Settings.ShowType, Global.Settings.ShowPath, Global.Settings.ShowMedium, Global.Settings.ShowSize,
           Global.Settings.ShowReady},
          Global.Settings.RunString};
}

// The flags need std::equal, because == on two arrays compares their addresses.
bool operator==(const StoredSettings& a, const StoredSettings& b) {
  return a.winAmpPath == b.winAmpPath && a.tempDir == b.tempDir && a.readAhead == b.readAhead &&
         a.skipFile == b.skipFile && a.showAll == b.showAll &&
         std::equal(std::begin(a.show), std::end(a.show), std::begin(b.show)) &&
         a.runString == b.runString;
}

// GoogleTest prints both sides of a failed EXPECT_EQ through this operator.
std::ostream& operator<<(std::ostream& out, const StoredSettings& s) {
  out << "{" << s.winAmpPath << ", " << s.tempDir << ", RA " << s.readAhead << ", skip "
      << s.skipFile << ", all " << s.showAll << ", show";
  for (int32_t flag : s.show) out << " " << flag;
  return out << ", run " << s.runString << "}";
}

// Index i names the box for show[i]; a change of order here has to be made in Store() and
// Current() as well.
const char* const kColumnBoxes[6] = {"NameCB", "TypeCB", "PathCB", "MediumCB", "SizeCB", "ReadyCB"};

// What a later start of the program reads back from the hive.
StoredSettings ReloadedFromHive() {
  // Wipes what the dialog left in memory, which would otherwise hide a value missing from the
  // hive. TempDir is then preset as the fixture does before its own load.
  Global = GlobalState{};
  Global.Settings.TempDir = platform::TempPath();
  LoadSettings();
  return Current();
}

}  // namespace

struct RoundTripCase {
  const char* label;
  StoredSettings stored;
};

void PrintTo(const RoundTripCase& c, std::ostream* out) { *out << c.label; }

class ParametersRoundTrip : public DialogsTest,
                            public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(ParametersRoundTrip, ControlsShowTheSettingsAndConfirmingStoresThemUnchanged) {
  const StoredSettings stored = GetParam().stored;
  Store(stored);
  OpenParameters();

  EXPECT_EQ(Edit("PathWA")->text().toStdString(), stored.winAmpPath);
  EXPECT_EQ(Edit("PathTemp")->text().toStdString(), stored.tempDir);
  EXPECT_EQ(Edit("RA")->text().toInt(), stored.readAhead);
  EXPECT_EQ(Radio("SkpFlRGFiles")->isChecked(), stored.skipFile == 1);
  EXPECT_EQ(Radio("ColsShowRGAll")->isChecked(), stored.showAll == 1);
  // The marks show the stored flags even when ShowAll is 1; only the enabled state depends on it.
  // In the first case all six boxes are unmarked and greyed, in the last all are marked and
  // enabled.
  for (int column = 0; column < 6; ++column) {
    QCheckBox* box = Box(kColumnBoxes[column]);
    EXPECT_EQ(box->isChecked(), stored.show[column] != 0) << kColumnBoxes[column];
    EXPECT_EQ(box->isEnabled(), stored.showAll == 0) << kColumnBoxes[column];
  }
  EXPECT_EQ(Box("RunStrCB")->isChecked(), stored.runString != 0);

  Button(TheParameters, "Ok")->click();
  EXPECT_EQ(TheParameters->result(), QDialog::Accepted);
  EXPECT_FALSE(TheParameters->isVisible());
  // Memory is compared before the reload on the next line replaces it.
  EXPECT_EQ(Current(), stored);
  EXPECT_EQ(ReloadedFromHive(), stored);
}

// The 12000 lies above the 9999 at which the arrows stop, so filling the edit and confirming must
// not clamp it. The root folder must stay "/" and not become "//".
INSTANTIATE_TEST_SUITE_P(
    StoredValues, ParametersRoundTrip,
    ::testing::Values(
        RoundTripCase{"AllColumnsAndTheRunningTitle",
                      {"/usr/bin/mpv", "/var/tmp/", 3, 0, 1, {0, 0, 0, 0, 0, 0}, 1}},
        RoundTripCase{"NoPlayerAndSomeColumns",
                      {"", "/tmp/lumbra копии/", 7, 1, 0, {1, 0, 1, 0, 1, 0}, 0}},
        RoundTripCase{"LargeCountAndTheRootFolder",
                      {"/opt/плеер/mpv", "/", 12000, 1, 1, {0, 1, 0, 1, 0, 1}, 1}},
        RoundTripCase{"EveryColumnChosenOneByOne",
                      {"/usr/bin/mpv", "/data/", 1, 0, 0, {1, 1, 1, 1, 1, 1}, 0}}),
    CaseName());

// Memory and hive hold the same count after confirming, while loading may change it, hence two
// expected values.
struct TypedTexts {
  const char* label;
  const char* pathTemp;
  const char* readAhead;
  std::string expectedTempDir;
  int32_t expectedReadAhead;         // in memory and in the hive
  int32_t expectedReadAheadAtStart;  // what the next start makes of it
};

void PrintTo(const TypedTexts& c, std::ostream* out) { *out << c.label; }

class ParametersTypedTexts : public DialogsTest,
                             public ::testing::WithParamInterface<TypedTexts> {};

TEST_P(ParametersTypedTexts, ConfirmingNormalisesTheFolderAndTakesTheCountAsTyped) {
  const TypedTexts typed = GetParam();
  OpenParameters();
  Edit("PathTemp")->setText(QString::fromUtf8(typed.pathTemp));
  Edit("RA")->setText(QString::fromUtf8(typed.readAhead));
  Button(TheParameters, "Ok")->click();

  EXPECT_EQ(TheParameters->result(), QDialog::Accepted);
  EXPECT_EQ(Global.Settings.TempDir, typed.expectedTempDir);
  EXPECT_EQ(Global.Settings.ReadAhead, typed.expectedReadAhead);
  // Starts at a value that no case expects, so a query that leaves it untouched cannot pass.
  int32_t inHive = -1;
  uint32_t size = sizeof inHive;
  // Asked before ReloadedFromHive(), which replaces Global together with the SettingsKey used
  // here.
  ASSERT_TRUE(hive().QueryValue(Global.SettingsKey, "ReadAhead", &inHive, &size));
  EXPECT_EQ(inHive, typed.expectedReadAhead);
  const StoredSettings reloaded = ReloadedFromHive();
  EXPECT_EQ(reloaded.tempDir, typed.expectedTempDir);
  EXPECT_EQ(reloaded.readAhead, typed.expectedReadAheadAtStart);
}

// The count is taken as typed and only the next load corrects it: 0 is stored as 0 and read back
// as 1, while -2 comes back as -2. The text " 42 " shows that spaces around the number are
// accepted, and "/data/music" gains its final slash before it is stored.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParametersTypedTexts,
    ::testing::Values(
        TypedTexts{"EmptyFolderGivesTheDefault", "", "3", platform::TempPath(), 3, 3},
        TypedTexts{"FinalSlashAddedAndZeroCount", "/data/music", "0", "/data/music/", 0, 1},
        TypedTexts{"CountWithSpacesAround", "/data/music/", " 42 ", "/data/music/", 42, 42},
        TypedTexts{"RootFolderAndLargeCount", "/", "20000", "/", 20000, 20000},
        TypedTexts{"CyrillicFolderAndNegativeCount", "/tmp/ещё", "-2", "/tmp/ещё/", -2, -2}),
    CaseName());

struct RefusedCount {
  const char* label;
  const char* text;
};

void PrintTo(const RefusedCount& c, std::ostream* out) { *out << c.label; }

class ParametersRefusal : public DialogsTest, public ::testing::WithParamInterface<RefusedCount> {};

// A count that is no integer used to close the dialog half applied and unsaved; now the user is
// told, the dialog stays open and nothing has changed anywhere.
TEST_P(ParametersRefusal, TextThatIsNoIntegerKeepsTheDialogOpenAndChangesNothing) {
  OpenParameters();
  const StoredSettings before = Current();
  // The whole file is kept, so a change to any of its bytes shows, not only one to a compared
  // setting.
  const std::string hiveBefore = HiveText();
  // Other controls are edited as well, so a confirmation that stored them before reaching the bad
  // count would show up as a difference from the snapshot.
  Edit("PathWA")->setText("/usr/bin/mpv");
  Edit("PathTemp")->setText("/elsewhere");
  Radio("SkpFlRGFiles")->click();
  Radio("ColsShowRGSelected")->click();
  Box("NameCB")->click();
  Box("RunStrCB")->click();
  Edit("RA")->setText(QString::fromUtf8(GetParam().text));

  Button(TheParameters, "Ok")->click();

  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0],
            "Ошибка!|Количество файлов для упреждающего чтения должно быть целым числом.");
  EXPECT_TRUE(TheParameters->isVisible());
  EXPECT_EQ(Current(), before);
  EXPECT_EQ(HiveText(), hiveBefore);

  // The other edits are still in the controls, so correcting the count alone is enough. RunString
  // ends as 0 because its box was marked on opening and has been clicked once.
  Edit("RA")->setText("5");
  Button(TheParameters, "Ok")->click();
  EXPECT_FALSE(TheParameters->isVisible());
  EXPECT_EQ(Global.Settings.ReadAhead, 5);
  EXPECT_EQ(Global.Settings.TempDir, "/elsewhere/");
  EXPECT_EQ(Global.Settings.RunString, 0);
}

// Texts such as 12x and 0x10 begin with digits, so a conversion that stops at the first bad
// character would let them through. The last one has only digits, but 99999999999 is larger than
// 2147483647, the top of int32_t.
INSTANTIATE_TEST_SUITE_P(Texts, ParametersRefusal,
                         ::testing::Values(RefusedCount{"Empty", ""},
                                           RefusedCount{"Letters", "abc"},
                                           RefusedCount{"Fraction", "3.5"},
                                           RefusedCount{"TrailingLetter", "12x"},
                                           RefusedCount{"Hexadecimal", "0x10"},
                                           RefusedCount{"BeyondTheIntegerRange", "99999999999"}),
                         CaseName());

// Settings that could not be stored are not used either: the user is told why, and the dialog
// stays open with the edits, to try again or cancel.
TEST_F(DialogsTest, AFailedSaveKeepsTheDialogOpenAndTheSettingsAsTheyWere) {
  OpenParameters();
  const StoredSettings before = Current();
  const std::string hiveBefore = HiveText();
  Edit("PathWA")->setText("/usr/bin/mpv");
  Edit("RA")->setText("8");
  Box("RunStrCB")->click();

  {
    // Lives only for this block, so that the second press of Ok below can write again.
    NoRoomForWrites noRoom;
    Button(TheParameters, "Ok")->click();
  }

  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Ошибка!|Настройки не сохранены: " + hivePath + ": файл слишком велик.");
  EXPECT_TRUE(TheParameters->isVisible());
  EXPECT_EQ(Current(), before);
  EXPECT_EQ(HiveText(), hiveBefore);

  Button(TheParameters, "Ok")->click();
  EXPECT_FALSE(TheParameters->isVisible());
  EXPECT_EQ(Global.Settings.PlayerPath, "/usr/bin/mpv");
  EXPECT_EQ(ReloadedFromHive().readAhead, 8);
}

TEST_F(DialogsTest, PathTooLongToReadBackIsRefused) {
  OpenParameters();
  const StoredSettings before = Current();
  // The text has kPathBufferSize characters even before a final slash is added.
  Edit("PathTemp")->setText(QString(kPathBufferSize, 'a'));
  Button(TheParameters, "Ok")->click();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(TheParameters->isVisible());
  EXPECT_EQ(Current(), before);
}

TEST_F(DialogsTest, CancelAfterEditsLeavesSettingsAndHiveAloneAndTheNextShowingRefills) {
  OpenParameters();
  const StoredSettings before = Current();
  const std::string hiveBefore = HiveText();
  Edit("PathWA")->setText("/usr/bin/mpv");
  Edit("PathTemp")->setText("/elsewhere/");
  Edit("RA")->setText("77");
  Radio("ColsShowRGSelected")->click();
  Box("SizeCB")->click();

  Button(TheParameters, "Cancel")->click();

  EXPECT_EQ(TheParameters->result(), QDialog::Rejected);
  EXPECT_EQ(Current(), before);
  EXPECT_EQ(HiveText(), hiveBefore);
  // A new showing fills the controls from the settings again, so none of the edits above may
  // survive in them.
  OpenParameters();
  EXPECT_EQ(Edit("PathTemp")->text().toStdString(), before.tempDir);
  EXPECT_EQ(Edit("RA")->text().toInt(), before.readAhead);
  EXPECT_FALSE(Box("SizeCB")->isChecked());
}

// With "Все" the column boxes are greyed but keep their marks, and those marks are what is stored.
TEST_F(DialogsTest, ColumnChoiceGreysTheBoxesWithoutLosingTheirMarks) {
  OpenParameters();
  Radio("ColsShowRGSelected")->click();
  for (const char* name : kColumnBoxes) EXPECT_TRUE(Box(name)->isEnabled()) << name;
  Box("TypeCB")->click();
  Box("ReadyCB")->click();
  Radio("ColsShowRGAll")->click();
  for (const char* name : kColumnBoxes) EXPECT_FALSE(Box(name)->isEnabled()) << name;
  EXPECT_TRUE(Box("TypeCB")->isChecked());

  Button(TheParameters, "Ok")->click();
  EXPECT_EQ(Global.Settings.ShowAll, 1);
  EXPECT_EQ(Global.Settings.ShowType, 1);
  EXPECT_EQ(Global.Settings.ShowReady, 1);
  EXPECT_EQ(Global.Settings.ShowName, 0);
}

TEST_F(DialogsTest, StoredChoicesOutsideTheListShowAsTheNearestChoice) {
  // Both settings have two choices, 0 and 1, so 5 is shown as 1 and -3 as 0. Ok stores the choice
  // shown, which replaces the odd values.
  Global.Settings.SkipFile = 5;
  Global.Settings.ShowAll = -3;
  OpenParameters();
  EXPECT_TRUE(Radio("SkpFlRGFiles")->isChecked());
  EXPECT_TRUE(Radio("ColsShowRGSelected")->isChecked());
  Button(TheParameters, "Ok")->click();
  EXPECT_EQ(Global.Settings.SkipFile, 1);
  EXPECT_EQ(Global.Settings.ShowAll, 0);
}

struct ArrowStep {
  const char* label;
  const char* typed;
  const char* arrow;  // accessible name of the arrow pressed
  const char* shown;
};

void PrintTo(const ArrowStep& c, std::ostream* out) { *out << c.label; }

class ReadAheadArrows : public DialogsTest, public ::testing::WithParamInterface<ArrowStep> {};

// A step starts from the typed text, brought into the range first: 20000 counts as 9999, and one
// down gives 9998. The edit itself may hold a number outside the range.
TEST_P(ReadAheadArrows, ArrowsStepInsideOneTo9999WithoutGrouping) {
  OpenParameters();
  Edit("RA")->setText(GetParam().typed);
  QToolButton* arrow = nullptr;
  // The arrow is found by its accessible name, and a name that matches no button leaves the null
  // that the ASSERT below catches.
  for (QToolButton* button : Control<UpDown>(TheParameters, "RAUpDown")->findChildren<QToolButton*>())
    if (button->accessibleName() == QString::fromUtf8(GetParam().arrow)) arrow = button;
  ASSERT_NE(arrow, nullptr);
  arrow->click();
  EXPECT_EQ(Edit("RA")->text().toStdString(), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ReadAheadArrows,
    ::testing::Values(ArrowStep{"UpFromFive", "5", "Больше", "6"},
                      ArrowStep{"UpToAThousandWithoutGrouping", "999", "Больше", "1000"},
                      ArrowStep{"UpStopsAt9999", "9999", "Больше", "9999"},
                      ArrowStep{"DownStopsAtOne", "1", "Меньше", "1"},
                      ArrowStep{"DownFromAboveTheRange", "20000", "Меньше", "9998"},
                      ArrowStep{"DownFromTwoThousand", "2000", "Меньше", "1999"}),
    CaseName());

// The chooser's answer ends in "/" already, a volume's root too, so the edit never gets "//".
TEST_F(DialogsTest, ChosenFolderGoesIntoTheEditWithOneFinalSlash) {
  QTemporaryDir music;
  const std::string musicDir = music.path().toStdString() + "/";
  for (const std::string& stored : {musicDir, std::string("/")}) {
    // The chooser is expected to answer with this folder and not with the text typed into the
    // edit.
    Global.Settings.TempDir = stored;
    OpenParameters();
    Edit("PathTemp")->setText("typed but not confirmed");
    // Scheduled before the click, which does not return until the modal chooser has been answered.
    AnswerChooserWith("Ok");
    Button(TheParameters, "BitBtn2")->click();
    EXPECT_EQ(Edit("PathTemp")->text().toStdString(), stored);
  }
}

TEST_F(DialogsTest, ChooserCancelledLeavesTheEditAsTyped) {
  OpenParameters();
  Edit("PathTemp")->setText("/typed/");
  AnswerChooserWith("Cancel");
  Button(TheParameters, "BitBtn2")->click();
  EXPECT_EQ(TheTempFolderDialog->result(), QDialog::Rejected);
  EXPECT_EQ(Edit("PathTemp")->text(), "/typed/");
}
