// The tape list: which line of "descript.ion" describes a tape, which catalogue entries are tapes
// and in what order, and the dialog's answers.
#include <QKeyEvent>
#include <QPushButton>
#include <QTableView>
#include <QtTest/QTest>

#include "catalogue/TapeDescriptions.h"
#include "catalogue/TapeList.h"
#include "tests/catalogue/CatalogueFixture.h"
#include "tests/support/CaseName.h"

namespace {

// Tests the tape list from the bottom up: the parser of descriptions on text in memory, ListTapes
// on files created in the two catalogue folders, and finally the dialog through its grid, buttons
// and keys. The small helpers reach the grid through the global TheTapeList. Dialog tests queue
// their answer with WhenShown before exec, because exec blocks, and read the rows and ChosenTape
// after it has returned.
struct DescriptionCase {
  const char* label;
  std::vector<std::string> lines;  // UTF-8, stored in the OEM page
  const char* fileName;
  std::string description;
};

void PrintTo(const DescriptionCase& c, std::ostream* out) { *out << c.label; }

class DescriptionLineTest : public ::testing::TestWithParam<DescriptionCase> {};

TEST_P(DescriptionLineTest, GivesTheRestOfTheFirstLineNamingTheFile) {
  const DescriptionCase& c = GetParam();
  std::string text;
  // The cases are written in UTF-8, while the parser takes OEM text, so each line is converted
  // before it gets its line end.
  for (const std::string& line : c.lines) text += platform::Utf8ToOem(line) + "\r\n";
  EXPECT_EQ(TapeDescriptions::FromOemText(text).Of(QString::fromUtf8(c.fileName)).toStdString(),
            c.description);
}

// Longer than the 1023 characters that are kept of a description.
const std::string kLong(1100, 'd');

// The name must be followed by a separator: "TAPE1.AVTX" begins with "TAPE1.AVT" but names another
// file, and the search goes on to later lines. One blank or tab after the name is dropped and a
// second one stays, so two blanks before "two" give " two".
INSTANTIATE_TEST_SUITE_P(
    Lines, DescriptionLineTest,
    ::testing::Values(
        DescriptionCase{"UpperCaseLine", {"TAPE1.AVT Jazz collection"}, "tape1.avt", "Jazz collection"},
        DescriptionCase{"LowerCaseLine", {"tape1.avt Jazz"}, "TAPE1.avt", "Jazz"},
        DescriptionCase{"CyrillicName", {"РОК 1998.AVT Русский рок"}, "Рок 1998.avt", "Русский рок"},
        DescriptionCase{"NameContinues", {"TAPE1.AVTX Rock"}, "tape1.avt", ""},
        DescriptionCase{"ContinuedThenOwn", {"TAPE1.AVTX Rock", "TAPE1.AVT Jazz"}, "tape1.avt", "Jazz"},
        DescriptionCase{"Quoted", {"\"TAPE1.AVT\" Jazz"}, "tape1.avt", ""},
        DescriptionCase{"ExactlyTheName", {"TAPE1.AVT"}, "tape1.avt", ""},
        DescriptionCase{"OneBlankAfter", {"TAPE1.AVT "}, "tape1.avt", ""},
        DescriptionCase{"OnlyOneSeparatorDropped", {"TAPE1.AVT  two"}, "tape1.avt", " two"},
        DescriptionCase{"Tab", {"TAPE1.AVT\tJazz"}, "tape1.avt", "Jazz"},
        DescriptionCase{"FirstLineWins", {"TAPE1.AVT one", "TAPE1.AVT two"}, "tape1.avt", "one"},
        DescriptionCase{"OtherFile", {"TAPE2.AVT Jazz"}, "tape1.avt", ""},
        DescriptionCase{"LongCut", {"T.AVT " + kLong}, "t.avt", kLong.substr(0, 1023)},
        DescriptionCase{"LongCyrillicCut", {"T.AVT " + [] {
                                             // The letter takes two bytes in UTF-8, so it is
                                             // appended as a string and not repeated as a char.
                                             std::string s;
                                             for (int i = 0; i < 1100; ++i) s += "ж";
                                             return s;
                                           }()},
                        "t.avt", [] {
                          std::string s;
                          // The limit counts characters and not UTF-8 bytes: 1023 letters remain,
                          // which are 2046 bytes here.
                          for (int i = 0; i < 1023; ++i) s += "ж";
                          return s;
                        }()}),
    CaseName());

TEST(DescriptionText, EndsLinesAtCrLfOrCrLfAndTheTextAtAZeroByte) {
  const std::string text = std::string("A.AVT a\rB.AVT b\nC.AVT c\r\nD.AVT d\0E.AVT e\r\n", 38);
  const TapeDescriptions descriptions = TapeDescriptions::FromOemText(text);
  EXPECT_EQ(descriptions.Of("a.avt"), "a");
  // Found only if the single CR before it ends a line; the next tape depends in the same way on
  // the single LF.
  EXPECT_EQ(descriptions.Of("b.avt"), "b");
  EXPECT_EQ(descriptions.Of("c.avt"), "c");
  EXPECT_EQ(descriptions.Of("d.avt"), "d");
  EXPECT_EQ(descriptions.Of("e.avt"), "");
}

struct NamesCase {
  const char* label;
  std::vector<std::string> first, second;  // entries of the two catalogue folders; "/" = folder
  std::vector<std::string> names;         // the tape list, in order
};

void PrintTo(const NamesCase& c, std::ostream* out) { *out << c.label; }

class TapeNamesTest : public CatalogueTest, public ::testing::WithParamInterface<NamesCase> {};

TEST_P(TapeNamesTest, AreTheCatalogueNamesUpToTheLastDotSorted) {
  const NamesCase& c = GetParam();
  // The index of each list is also the number of the catalogue folder its entries go to.
  const std::vector<std::string>* folders[] = {&c.first, &c.second};
  for (size_t folder = 0; folder < 2; ++folder) {
    for (const std::string& name : *folders[folder]) {
      if (name.ends_with('/'))
        std::filesystem::create_directory(arvid.AvtDir(folder) + name);
      else
        Touch(folder, name);
    }
  }
  std::vector<std::string> names;
  for (const TapeListEntry& tape : ListTapes({arvid.AvtDir(0), arvid.AvtDir(1)}, Global.Arvid.AvtDir))
    names.push_back(tape.Name.toStdString());
  // Comparing the whole lists also checks the order and keeps a name found in both folders twice.
  EXPECT_EQ(names, c.names);
}

// Only the last extension counts: "a.b.avt" is listed as "a.b" and "c.avt.bak" is left out. The
// order ignores letter case: by character codes "Beta" would come before "alpha", and "Гамма"
// before "бета". A folder with a matching name is listed like a file.
INSTANTIATE_TEST_SUITE_P(
    Catalogues, TapeNamesTest,
    ::testing::Values(
        NamesCase{"SeveralDots", {"a.b.avt"}, {}, {"a.b"}},
        NamesCase{"FolderNamedLikeACatalogue", {"x.avt/"}, {}, {"x"}},
        NamesCase{"SameNameInBothFolders", {"Jazz.avt"}, {"Jazz.avt"}, {"Jazz", "Jazz"}},
        NamesCase{"OtherFilesLeftOut", {"a.avt", "descript.ion", "b.tape", "c.avt.bak"}, {}, {"a"}},
        NamesCase{"ExtensionInAnyLetterCase", {"ROCK.AVT", "b.avt"}, {"Mixed.Avt"},
                  {"b", "Mixed", "ROCK"}},
        NamesCase{"CaseInsensitiveOrder", {"gamma.avt", "Beta.avt"}, {"alpha.avt"},
                  {"alpha", "Beta", "gamma"}},
        NamesCase{"CyrillicOrder", {"Гамма.avt", "бета.avt", "Альфа.avt"}, {},
                  {"Альфа", "бета", "Гамма"}},
        NamesCase{"NoCatalogues", {}, {}, {}}),
    CaseName());

QTableView* Grid() { return TheTapeList->findChild<QTableView*>("TapeList"); }
// A cell outside the model reads as empty text, so tests check the row count before they rely on
// an empty cell.
QString Cell(int row, int column) { return Grid()->model()->index(row, column).data().toString(); }
// Sets the current row without a mouse click, so it gives no answer to the dialog by itself.
void ChooseRow(int row) { Grid()->setCurrentIndex(Grid()->model()->index(row, 0)); }

// What the user sees and gets back from the dialog.
using TapeListDialogTest = CatalogueTest;

TEST_F(TapeListDialogTest, ShowsEveryTapeWithItsDescriptionDecodedFromTheOemPage) {
  // The last two values are the description and the number of the catalogue folder.
  arvid.AddTape("Рок", {{"\\a.mp3", "a"}}, {0, "Русский рок", 0});
  arvid.AddTape("Jazz", {{"\\b.mp3", "b"}}, {0, "", 1});
  WhenShown(TheTapeList, [] { TheTapeList->findChild<QPushButton*>("Button2")->click(); });
  TheTapeList->exec();
  // The rows outlive the dialog's closing. An ASSERT, since the cells below mean nothing with
  // another number of rows.
  ASSERT_EQ(Grid()->model()->rowCount(), 2);
  // Comes from the second folder but stands first, because the tapes of both folders are sorted
  // together.
  EXPECT_EQ(Cell(0, 0), "Jazz");
  EXPECT_EQ(Cell(0, 1), "");
  EXPECT_EQ(Cell(1, 0), "Рок");
  EXPECT_EQ(Cell(1, 1), "Русский рок");
  EXPECT_EQ(Grid()->model()->headerData(0, Qt::Horizontal).toString(), "Лента");
  EXPECT_EQ(Grid()->model()->headerData(1, Qt::Horizontal).toString(), "Описание");
  EXPECT_EQ(Grid()->accessibleName(), "Список лент");
}

struct AnswerCase {
  const char* label;
  // Runs while the dialog is open and has to close it, or exec would not return.
  std::function<void()> answer;
  int result;
  const char* chosen;
};

void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.label; }

class TapeListAnswerTest : public TapeListDialogTest,
                           public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(TapeListAnswerTest, OkAndDoubleClickChooseTheRowCancelAndEscChooseNothing) {
  // One tape in each folder: sorted, alpha is row 0 and beta row 1, so the expected "beta" cannot
  // come from a default choice of the first row.
  Touch(0, "alpha.avt");
  Touch(1, "beta.avt");
  WhenShown(TheTapeList, [] {
    // A row is chosen before every answer, so Cancel and Esc must drop an existing choice and not
    // merely find none.
    ChooseRow(1);
    GetParam().answer();
  });
  EXPECT_EQ(TheTapeList->exec(), GetParam().result);
  EXPECT_EQ(TheTapeList->ChosenTape(), GetParam().chosen);
  EXPECT_FALSE(TheTapeList->isVisible());
}

// Return and Escape are sent to the dialog and not to a button. The double click lands in column
// 1, the description, which must choose the tape just as its name would.
INSTANTIATE_TEST_SUITE_P(
    Answers, TapeListAnswerTest,
    ::testing::Values(
        AnswerCase{"Ok", [] { TheTapeList->findChild<QPushButton*>("Button1")->click(); }, 1, "beta"},
        AnswerCase{"Enter", [] { QTest::keyClick(TheTapeList, Qt::Key_Return); }, 1, "beta"},
        AnswerCase{"DoubleClick",
                   [] { CatalogueTest::DoubleClick(Grid(), Grid()->visualRect(Grid()->model()->index(1, 1)).center()); },
                   1, "beta"},
        AnswerCase{"Cancel", [] { TheTapeList->findChild<QPushButton*>("Button2")->click(); }, 2, ""},
        AnswerCase{"Esc", [] { QTest::keyClick(TheTapeList, Qt::Key_Escape); }, 2, ""}),
    CaseName());

TEST_F(TapeListDialogTest, IsBuiltAfreshAtEveryShowing) {
  Touch(0, "alpha.avt");
  Touch(0, "beta.avt");
  WriteDescriptions({"ALPHA.AVT first", "BETA.AVT second"});
  WhenShown(TheTapeList, [] { TheTapeList->findChild<QPushButton*>("Button2")->click(); });
  TheTapeList->exec();
  ASSERT_EQ(Grid()->model()->rowCount(), 2);

  // The description lines stay on disk, so the second showing also proves that a description
  // without its catalogue makes no row.
  std::filesystem::remove(arvid.AvtDir() + "alpha.avt");
  std::filesystem::remove(arvid.AvtDir() + "beta.avt");
  WhenShown(TheTapeList, [] { TheTapeList->findChild<QPushButton*>("Button1")->click(); });
  // OK on the empty list still returns 1, so the result alone does not tell a caller that a tape
  // was chosen: the name must be checked too.
  EXPECT_EQ(TheTapeList->exec(), 1);
  ASSERT_EQ(Grid()->model()->rowCount(), 1);  // the header and one empty row
  EXPECT_EQ(Cell(0, 0), "");
  EXPECT_EQ(Cell(0, 1), "");
  EXPECT_EQ(TheTapeList->ChosenTape(), "");
}

}  // namespace
