/*
 * Checks how ReadArvidConfig turns the registry key of Arvid into the fields of Global.Arvid. The
 * fixture prepares the folder list, and Version() creates a version subkey and returns its path,
 * under which a test writes values before it calls the reader. The tests then compare the fields,
 * the drive parameter bytes built from them and the message boxes. The parameterised test at the
 * end covers the "AVT" subkey, whose own subkeys name the catalogue folders.
 */
#include "arvid/ArvidConfig.h"

#include "tests/app/HiveFixture.h"
#include "tests/support/CaseName.h"

namespace {

// Ends above the version, which Version() appends; one test reads values from this key directly.
const std::string kArvid = "SOFTWARE\\KSI\\Arvid for Windows";

// count is a number of pieces, not of bytes: Repeat("я", 129) is 129 letters but 258 bytes in
// UTF-8.
std::string Repeat(const std::string& piece, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += piece;
  return text;
}

class ArvidConfigTest : public HiveTest {
 protected:
  void SetUp() override {
    HiveTest::SetUp();
    Global.Arvid.AvtDirs.assign(Global.Arvid.AvtDirCount, std::string());  // as start-up allocates it
  }
  // Can be called several times in a test to create sibling versions, among which the reader has
  // to choose.
  std::string Version(const std::string& name = "2.0") {
    const std::string key = kArvid + "\\" + name;
    hive().CreateKey(key);
    return key;
  }
};

// The one box says what still works and how to get the tapes back.
TEST_F(ArvidConfigTest, AMissingKeySaysArvidIsNotInstalledWhatStillWorksAndWhatToDo) {
  EXPECT_FALSE(ReadArvidConfig(RegistryRoot(), Global.Arvid));
  ASSERT_EQ(boxes.size(), 1u);
  const std::string& box = boxes.front();
  EXPECT_EQ(box.rfind("Ошибка!|Arvid не установлен!\n", 0), 0u) << box;
  for (const char* said : {"Ленты недоступны", "Файлы с дисков", "воспроизводятся",
                           "установите программу Arvid", "arvid-tape install"})
    EXPECT_NE(box.find(said), std::string::npos) << said;
}

TEST_F(ArvidConfigTest, ReadsEveryValueOfTheVersionSubkey) {
  const std::string key = Version();
  hive().SetString(key, "MAINDIRECTORY", "/opt/arvid");
  hive().SetString(key, "VCR", "/opt/arvid/deck");
  SetByte(key, "RETRY_READ", 5);
  // Both numbers exceed 16 bits on purpose. Only the low half reaches the drive parameters:
  // 0x12345 gives 0x2345, stored as 45 23, and 0xABCD0200 gives 0x0200, stored as 00 02.
  hive().SetDword(key, "TIMEOUT", 0x12345);
  hive().SetDword(key, "RATE", 0xABCD0200);
  const char* bytes[] = {"PHASE",    "CHECKREC",         "LP",             "AUTOPHASE",
                         "COMPRESS", "XOR_BLOCK_NUMBER", "XOR_BLOCK_SIZE", "XOR_ENABLE"};
  // Counting from 1 gives each name its own value, so two swapped fields show up and none can pass
  // as an unset 0.
  uint8_t n = 1;
  for (const char* name : bytes) SetByte(key, name, n++);

  ASSERT_TRUE(ReadArvidConfig(RegistryRoot(), Global.Arvid));

  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(Global.Arvid.ArvidVersion, "2.0");
  // The stored folder has no final slash; the reader adds it, and the AVT folder below is built
  // from the result.
  EXPECT_EQ(Global.Arvid.ArvidMainDir, "/opt/arvid/");
  EXPECT_EQ(Global.Arvid.AvtDir, "/opt/arvid/AVT/");
  EXPECT_EQ(Global.Arvid.VcrName, "/opt/arvid/deck");
  EXPECT_EQ(Global.Arvid.RETRY_READ, 5);
  // After the two 16-bit words come PHASE to COMPRESS as 1 to 5. The XOR bytes then stand in the
  // reverse of the order in which they were written: XOR_ENABLE 8, XOR_BLOCK_SIZE 7,
  // XOR_BLOCK_NUMBER 6. The rest is zero.
  const std::array<uint8_t, kDriveParamsSize> expected{0x45, 0x23, 0x00, 0x02, 1, 2, 3, 4,
                                                       5,    8,    7,    6,    0, 0, 0, 0};
  EXPECT_EQ(DriveParamsFrom(Global.Arvid), expected);
  EXPECT_EQ(Global.Arvid.AvtDirCount, 0u);  // no "AVT" subkey
}

TEST_F(ArvidConfigTest, ValuesThatDoNotFitTheirFieldAreNotTaken) {
  const std::string key = Version();
  // The reader takes PHASE from a one-byte value, so a DWORD is passed over even though its number
  // would fit.
  hive().SetDword(key, "PHASE", 1);
  hive().SetString(key, "MAINDIRECTORY", "/" + std::string(300, 'a'));

  // A value that does not fit does not fail the whole read: the result is still true.
  ASSERT_TRUE(ReadArvidConfig(RegistryRoot(), Global.Arvid));

  EXPECT_EQ(Global.Arvid.PHASE, 0);
  EXPECT_EQ(Global.Arvid.ArvidMainDir, "/");  // absent or too long: a lone separator
  EXPECT_EQ(Global.Arvid.AvtDir, "/AVT/");
}

TEST_F(ArvidConfigTest, TheFirstVersionSubkeyIsTakenAndCutToFifteenCharacters) {
  hive().SetString(Version("zz-later-version"), "VCR", "later");
  // Created second but enumerated first, so the choice does not follow the order of creation.
  hive().SetString(Version("A-twenty-char-versio"), "VCR", "first");

  ASSERT_TRUE(ReadArvidConfig(RegistryRoot(), Global.Arvid));

  EXPECT_EQ(Global.Arvid.ArvidVersion, "A-twenty-char-v");
  // The name is cut only in ArvidVersion; the values still come from the subkey under its full
  // name of 20 characters.
  EXPECT_EQ(Global.Arvid.VcrName, "first");
}

// Each Cyrillic letter takes two bytes: the fifteenth byte is the first half of the "р".
TEST_F(ArvidConfigTest, AVersionNameIsCutBeforeACharacterNotInsideIt) {
  hive().SetString(Version("Верс-xВерсия"), "VCR", "deck");

  ASSERT_TRUE(ReadArvidConfig(RegistryRoot(), Global.Arvid));

  // "Верс" takes 8 bytes, "-x" 2 and "Ве" 4, which makes 14; the next letter would need bytes 15
  // and 16.
  EXPECT_EQ(Global.Arvid.ArvidVersion, "Верс-xВе");
}

TEST_F(ArvidConfigTest, WithoutAVersionSubkeyTheKeyItselfIsRead) {
  hive().CreateKey(kArvid);
  hive().SetString(kArvid, "MAINDIRECTORY", "/srv/arvid/");

  ASSERT_TRUE(ReadArvidConfig(RegistryRoot(), Global.Arvid));

  EXPECT_EQ(Global.Arvid.ArvidVersion, "");
  // A folder that already ends in a slash does not get a second one.
  EXPECT_EQ(Global.Arvid.ArvidMainDir, "/srv/arvid/");
}

struct FolderCase {
  const char* label;
  std::vector<std::string> subkeys;
  std::vector<std::string> folders;  // in enumeration order
  // The expected size of AvtDirs, in these cases one more than the folders taken: three folders
  // give 4, none gives 1.
  std::size_t capacity;
};

void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.label; }

class AvtFoldersTest : public ArvidConfigTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(AvtFoldersTest, SubkeyNamesBecomeFolders) {
  const std::string avt = Version() + "\\AVT";
  hive().CreateKey(avt);
  // A name the hive refuses would never reach the reader's own limits.
  for (const std::string& name : GetParam().subkeys) ASSERT_TRUE(hive().CreateKey(avt + "\\" + name)) << name;

  ASSERT_TRUE(ReadArvidConfig(RegistryRoot(), Global.Arvid));

  // An ASSERT, because the loop below indexes AvtDirs up to the expected number of folders.
  ASSERT_EQ(Global.Arvid.AvtDirCount, GetParam().folders.size());
  EXPECT_EQ(Global.Arvid.AvtDirs.size(), GetParam().capacity);
  for (std::size_t i = 0; i < GetParam().folders.size(); ++i)
    EXPECT_EQ(Global.Arvid.AvtDirs[i], GetParam().folders[i]);
}

// The limit is tested from both sides: "*" and 129 two-byte letters make 259 bytes and are taken,
// while one more "a" makes 260 and is refused, though that is only 131 characters. The refused
// name also ends the list, so "*ё", which comes after it, is missing from the result while "*ok"
// before it stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, AvtFoldersTest,
    ::testing::Values(
        FolderCase{"NoSubkey", {}, {}, 1},
        FolderCase{"StarsBecomeSlashes", {"*home*arvid*TAPES"}, {"/home/arvid/TAPES/"}, 2},
        FolderCase{"FinalStarGivesOneFinalSlash", {"*data*AVT*"}, {"/data/AVT/"}, 2},
        FolderCase{"InEnumerationOrder", {"*c", "*a", "*b*"}, {"/a/", "/b/", "/c/"}, 4},
        // The hive allows 255 characters, the entry 259 bytes: two-byte letters tell them apart.
        FolderCase{"ANameThatFillsTheEntryIsTaken", {"*" + Repeat("я", 129)}, {"/" + Repeat("я", 129) + "/"}, 2},
        FolderCase{"ANameTooLongForTheEntryEndsTheList", {"*ok", "*" + Repeat("я", 129) + "a", "*ё"}, {"/ok/"},
                   2}),
    CaseName());

}  // namespace
