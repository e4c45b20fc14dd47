// List files byte by byte: what is written, what is read back, and how damaged or foreign files
// are taken.
#include "tests/playlist/PlaylistFixture.h"

#include <QFile>
#include <QFileDialog>
#include <QTimer>
#include <QFileInfo>

#include <cstdio>
#include <functional>

#include "app/OpenAtStart.h"
#include "playlist/ListFile.h"
#include "tests/support/CaseName.h"

namespace {

using namespace std::string_literals;

// A file that cannot be opened yields a marker instead of an empty string, so a failed comparison
// tells a missing file from an empty one.
std::string Bytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : "<missing>";
}

// A failed ASSERT leaves only this helper; the calling test goes on with the failure recorded. The
// file is closed when the helper returns, so the bytes are on disk before the code under test
// opens it.
void Write(const QString& path, const std::string& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// Only Tape rows normally pass the last argument; left out, it gives an empty tape name, which the
// writer does not put in the line.
PlaylistRow Row(const char* name, const char* type, const char* path, const char* carry,
                const char* size, const char* ready, const char* tape = "") {
  return PlaylistRow{name, type, path, carry, size, ready, tape};
}

struct WriteCase {
  const char* label;
  std::vector<PlaylistRow> rows;
  std::string bytes;
};

void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.label; }

class ListWriteTest : public MainWindowFixture, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(ListWriteTest, WritesOneLinePerRow) {
  // The case without rows leaves the list as the fixture set it up, which writes as a single blank
  // entry: five separators and a line end.
  if (!GetParam().rows.empty()) FillGrid(*list, GetParam().rows);
  EXPECT_EQ(EncodeListFile(*list), GetParam().bytes);
}

// The s suffix keeps the zero bytes, where a plain literal would end at the first one. Literals
// are split before digits because "\0" followed by "10" would be read as one octal escape. A line
// has six fields parted by zero bytes, and a seventh only when the row has a tape name. The size
// 5000000000 does not fit in 32 bits, so it must travel as text.
INSTANTIATE_TEST_SUITE_P(
    Lists, ListWriteTest,
    ::testing::Values(
        WriteCase{"EmptyList", {}, "\0\0\0\0\0\r\n"s},
        WriteCase{"ExampleLine",
                  {Row("Song", "mp3", "C:\\Music\\", "Disk", "4096", "+")},
                  "Song\0mp3\0C:\\Music\\\0Disk\0""4096\0+\r\n"s},
        WriteCase{"TapeRowKeepsItsTape",
                  {Row("A", "mp3", "\\M\\", "Tape", "10", "+", "Rock-1")},
                  "A\0mp3\0\\M\\\0Tape\0""10\0+\0Rock-1\r\n"s},
        WriteCase{"CyrillicInUtf8",
                  {Row("Песня", "mp3", "/м/", "Disk", "5000000000", "+")},
                  "Песня\0mp3\0/м/\0Disk\0""5000000000\0+\r\n"s}),
    CaseName());

struct ReadCase {
  const char* label;
  std::string bytes;
  std::vector<PlaylistRow> rows;
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.label; }

// Decoding works on bytes alone, so these cases need no window.
class ListReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ListReadTest, ReadsRowsAsTheGridTakesThem) {
  EXPECT_EQ(RowValues(DecodeListFile(GetParam().bytes).rows), GetParam().rows);
}

// The longest field that is taken and the shortest that is refused.
const std::string k1023(1023, 'a');
const std::string k1024(1024, 'b');
// 1023 letters, 2046 bytes in UTF-8: the limit counts characters.
std::string Cyrillic(int letters) {
  std::string text;
  for (int i = 0; i < letters; ++i) text += "Ж";
  return text;
}
// Plain ASCII for well over the first 512 bytes, then a Windows-1251 name: the whole file decides.
const std::string kAsciiThen1251 = std::string(600, 'a') + "\0mp3\0/\0Disk\0""1\0+\r\n"s +
                                   "\xCF\xE5\xF1\xED\xFF\0mp3\0/\0Disk\0""1\0+\r\n"s;

// An empty file still gives one blank row. Tape rows, and VVS rows in whatever letter case, lose
// their "+". A short line leaves its remaining fields blank rather than taking them from the line
// before. After an over-long field nothing more is read, so row C is lost too. Without a final
// line end an incomplete row is dropped if rows precede it; as the only row it keeps the fields
// that a separator ended, so "B" and "mp3" stay and "/" goes. "\x1A" stands apart from "B" because
// B is a hex digit and would join the escape.
INSTANTIATE_TEST_SUITE_P(
    Files, ListReadTest,
    ::testing::Values(
        ReadCase{"EmptyFile", "", {PlaylistRow{}}},
        ReadCase{"SevenByteEmptyList", "\0\0\0\0\0\r\n"s, {PlaylistRow{}}},
        ReadCase{"ExampleLine", "Song\0mp3\0/m/\0Disk\0""4096\0+\r\n"s,
                 {Row("Song", "mp3", "/m/", "Disk", "4096", "+")}},
        ReadCase{"TapeRowsComeBackNotReady", "A\0mp3\0\\\0Tape\0""1\0+\0T1\r\n"s,
                 {Row("A", "mp3", "\\", "Tape", "1", "-", "T1")}},
        ReadCase{"VvsRowsComeBackNotReady", "V\0Vvs\0/m/\0Disk\0""1\0+\r\n"s,
                 {Row("V", "Vvs", "/m/", "Disk", "1", "-")}},
        ReadCase{"FieldsAfterTheSeventhAreIgnored", "A\0b\0c\0Disk\0""1\0+\0T\0x\0y\r\n"s,
                 {Row("A", "b", "c", "Disk", "1", "+", "T")}},
        ReadCase{"Windows1251Cyrillic", "\xCF\xE5\xF1\xED\xFF\0mp3\0C:\\\0Disk\0""1\0+\r\n"s,
                 {Row("Песня", "mp3", "C:\\", "Disk", "1", "+")}},
        ReadCase{"Utf8Cyrillic", "Песня\0mp3\0/\0Disk\0""1\0+\r\n"s,
                 {Row("Песня", "mp3", "/", "Disk", "1", "+")}},
        ReadCase{"LinesWithoutCarriageReturns", "A\0\0\0\0\0+\nB\0\0\0\0\0+\n"s,
                 {Row("A", "", "", "", "", "+"), Row("B", "", "", "", "", "+")}},
        ReadCase{"RepeatedFieldsAroundAShortLine", "A\0mp3\0/m/\r\nB\r\nC\0mp3\0/m/\r\n"s,
                 {Row("A", "mp3", "/m/", "", "", ""), Row("B", "", "", "", "", ""),
                  Row("C", "mp3", "/m/", "", "", "")}},
        ReadCase{"ForeignTextIsANameOnly", "hello world\r\n", {Row("hello world", "", "", "", "", "")}},
        ReadCase{"EndOfTextByteEndsTheFile", "A\0\0\0\0\0+\r\n\x1A" "B\0\0\0\0\0+\r\n"s,
                 {Row("A", "", "", "", "", "+")}},
        ReadCase{"Field1023BytesIsTaken", k1023 + "\0\0\0\0\0+\r\n"s,
                 {Row(k1023.c_str(), "", "", "", "", "+")}},
        ReadCase{"Field1023CyrillicLettersIsTaken", Cyrillic(1023) + "\0\0\0\0\0+\r\n"s,
                 {Row(Cyrillic(1023).c_str(), "", "", "", "", "+")}},
        ReadCase{"Windows1251AfterALongAsciiStart", kAsciiThen1251,
                 {Row(std::string(600, 'a').c_str(), "mp3", "/", "Disk", "1", "+"),
                  Row("Песня", "mp3", "/", "Disk", "1", "+")}},
        ReadCase{"Field1024BytesStopsReading",
                 "A\0\0\0\0\0+\r\n"s + k1024 + "\0\0\0\0\0+\r\nC\0\0\0\0\0+\r\n"s,
                 {Row("A", "", "", "", "", "+")}},
        ReadCase{"MissingLastLineEndDropsTheIncompleteRow",
                 "A\0\0\0\0\0+\r\nB\0mp3\0/"s, {Row("A", "", "", "", "", "+")}},
        ReadCase{"MissingLineEndOnTheOnlyRowKeepsItsEndedFields", "B\0mp3\0/"s,
                 {Row("B", "mp3", "", "", "", "")}}),
    CaseName());

// A dot anywhere in the path counts, even in a folder's name, so "/a.b/rock" stays as it is.
TEST(ListFileName, GetsTheExtensionOnlyWithoutAnyDot) {
  EXPECT_EQ(WithListExtension("/lists/rock"), "/lists/rock.lmb");
  EXPECT_EQ(WithListExtension("/lists/rock.txt"), "/lists/rock.txt");
  EXPECT_EQ(WithListExtension("/a.b/rock"), "/a.b/rock");
}

TEST_F(MainWindowFixture, SavedListOpensAsTheSameRowsWithCopiesNotReady) {
  const std::vector<PlaylistRow> rows = {
      Row("Песня", "mp3", "/м/", "Disk", "3221225472", "+"),
      Row("A", "wav", "\\B\\", "Tape", "12", "+", "Лента 1"), Row("V", "vvs", "/", "Disk", "1", "+")};
  FillGrid(*list, rows);
  const QString path = tempRoot.filePath("list.lmb");
  ASSERT_TRUE(SaveListFile(*list, path));
  // A different list goes in between, so the rows checked below can only have come from the file.
  FillGrid(*list, {Row("other", "", "", "", "", "")});
  form->LedShow(9, 9, 1);

  ASSERT_TRUE(OpenListFile(*list, path));

  // Both were saved with "+"; reading turns them to "-" because one is on tape and the other is of
  // type vvs. The plain Disk row keeps its mark.
  std::vector<PlaylistRow> expected = rows;
  expected[1].Ready = "-";
  expected[2].Ready = "-";
  // Row 0 is the header, so list row 1 is compared with expected[0].
  for (int row = 1; row < list->RowCount(); ++row) EXPECT_EQ(list->RowFields(row), expected[row - 1]);
  EXPECT_EQ(list->RowCount(), 4);
  EXPECT_EQ(list->Row(), 1);
  EXPECT_TRUE(messages.empty());
}

// The grid and the accessibility bus read the medium in Russian; the list and its file keep it as
// every earlier list has it.
TEST_F(MainWindowFixture, TheGridShowsTheMediumInRussianAndTheListFileKeepsItsWords) {
  FillGrid(*list, {Row("A", "mp3", "/", "Disk", "1", "+"), Row("B", "wav", "\\", "Tape", "2", "-", "T")});
  // The translation is looked for on the view's side, through the grid's own model, while Cells
  // below reads what the list stores.
  const QAbstractItemModel& shown = *grid->model();
  for (const int role : {int(Qt::DisplayRole), int(Qt::AccessibleTextRole)}) {
    EXPECT_EQ(shown.index(0, FieldMedium).data(role).toString(), QStringLiteral("Диск"));
    EXPECT_EQ(shown.index(1, FieldMedium).data(role).toString(), QStringLiteral("Лента"));
  }
  EXPECT_EQ(list->Cells(FieldMedium, 1), "Disk");
  const QString path = tempRoot.filePath("media.lmb");
  ASSERT_TRUE(SaveListFile(*list, path));
  // Checked both ways: the stored words must be in the file and the translated one must not.
  // Finding only the first would not rule out a mixture.
  const QByteArray bytes = QByteArray::fromStdString(Bytes(path));
  EXPECT_TRUE(bytes.contains("Disk") && bytes.contains("Tape"));
  EXPECT_FALSE(bytes.contains(QStringLiteral("Лента").toUtf8()));
}

// Every file dialog of the window names its filters in Russian.
TEST_F(MainWindowFixture, TheFileDialogsNameTheirFiltersInRussian) {
  if (kThreadSanitizer) GTEST_SKIP() << "the file dialog's thread lives in Qt";
  // A filter reads as a label followed by patterns in brackets; cutting at " (" leaves the label,
  // so the patterns may change without breaking this test.
  const auto labels = [](QFileDialog* dialog) {
    QStringList words;
    for (const QString& filter : dialog->nameFilters()) words << filter.section(QStringLiteral(" ("), 0, 0);
    return words;
  };
  // Each case holds the window's method as a member pointer, so one loop can drive all three
  // commands.
  const struct {
    const char* command;
    void (MainWindow::*click)();
    QStringList labels;
  } cases[] = {
      {"disk files", &MainWindow::DrivesButtonClick, {"Все музыкальные файлы", "Все файлы"}},
      {"open list", &MainWindow::OpenListMnClick,
       {"Списки воспроизведения", "Списки Lumbra", "Списки M3U", "Все файлы"}},
      {"save list as", &MainWindow::SaveListAsMnClick,
       {"Списки воспроизведения", "Списки Lumbra", "Списки M3U", "Все файлы"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    QStringList seen;
    // Arranged before the click that opens the dialog. Rejecting it cancels the command once the
    // labels are taken. If no dialog appears, seen stays empty and the comparison fails.
    AnswerNextFileDialog([&](QFileDialog* dialog) {
      seen = labels(dialog);
      dialog->reject();
    });
    (form.get()->*c.click)();
    EXPECT_EQ(seen, c.labels);
  }
}

TEST_F(MainWindowFixture, OpeningStoppedByAnOverLongFieldKeepsTheRowsBeforeAndSaysSo) {
  const QString path = tempRoot.filePath("long.lmb");
  Write(path, "A\0\0\0\0\0+\r\nB\0\0\0\0\0+\r\n"s + std::string(1024, 'p') + "\0\0\0\0\0+\r\n"s);
  ASSERT_TRUE(OpenListFile(*list, path));
  EXPECT_EQ(Names(*list), QStringList({"A", "B"}));
  // An ASSERT, because the next line reads messages[0] and must not run on an empty list.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("в строке 3"), std::string::npos) << messages[0];
}

// A Windows list's 600-letter Cyrillic name is 600 bytes there and 1200 once Lumbra has saved it.
TEST_F(MainWindowFixture, AWindowsListSavedByLumbraOpensAgainUnchanged) {
  const QString path = tempRoot.filePath("windows.lmb");
  const std::string letter1251 = "\xC6";  // Ж
  std::string name1251;
  for (int i = 0; i < 600; ++i) name1251 += letter1251;
  // A byte C6 followed by another C6 is not valid UTF-8, so the file is taken as Windows-1251 and
  // each byte becomes one letter.
  Write(path, name1251 + "\0mp3\0/\0Disk\0""1\0+\r\nB\0mp3\0/\0Disk\0""1\0+\r\n"s);
  ASSERT_TRUE(OpenListFile(*list, path));
  // Copied out before saving, since the second opening replaces the rows they are compared with.
  const std::vector<PlaylistRow> opened = {list->RowFields(1), list->RowFields(2)};
  ASSERT_EQ(opened[0].Name, QString::fromStdString(Cyrillic(600)));

  // Saving writes UTF-8, where the name takes 1200 bytes. A limit of 1023 counted in bytes would
  // stop the second opening at the first row; counted in characters, 600 fits.
  ASSERT_TRUE(SaveListFile(*list, path));
  ASSERT_TRUE(OpenListFile(*list, path));

  EXPECT_EQ(list->RowCount(), 3);
  EXPECT_EQ(list->RowFields(1), opened[0]);
  EXPECT_EQ(list->RowFields(2), opened[1]);
  // The streamed part is evaluated only when the check fails, which is when there is a message, so
  // front() is not called on an empty list.
  EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(MainWindowFixture, AListOfMoreRowsThanAListHoldsIsRefusedAndTheListStays) {
  const QString path = tempRoot.filePath("huge.lmb");
  std::string lines;
  // Each bare line end is a blank row, so this file has exactly one row too many.
  for (std::size_t row = 0; row < kMaxListRows + 1; ++row) lines += "\r\n";
  Write(path, lines);
  // A row that can be recognised afterwards. Unlike an over-long field, which keeps the rows
  // before it, too many rows refuse the whole file and leave this list in place.
  FillGrid(*list, {Row("S", "mp3", "/", "Disk", "1", "+")});
  EXPECT_FALSE(OpenListFile(*list, path));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("не открыт"), std::string::npos) << messages[0];
  EXPECT_EQ(Names(*list), QStringList{"S"});
}

TEST_F(MainWindowFixture, AListOfAsManyRowsAsAListHoldsOpens) {
  const QString path = tempRoot.filePath("full.lmb");
  std::string lines;
  for (std::size_t row = 0; row < kMaxListRows; ++row) lines += "\r\n";
  Write(path, lines);
  EXPECT_TRUE(OpenListFile(*list, path));
  EXPECT_TRUE(messages.empty());
  // RowCount includes the header, hence one more than the limit on entries.
  EXPECT_EQ(static_cast<std::size_t>(list->RowCount()), kMaxListRows + 1);
}

TEST_F(MainWindowFixture, SaveReplacesTheWholeFile) {
  const QString path = tempRoot.filePath("list.lmb");
  // Far longer than the list to be saved, so a save that wrote over the start without cutting the
  // rest would leave a tail of x.
  Write(path, std::string(5000, 'x'));
  FillGrid(*list, {Row("S", "mp3", "/", "Disk", "1", "+")});
  ASSERT_TRUE(SaveListFile(*list, path));
  EXPECT_EQ(Bytes(path), "S\0mp3\0/\0Disk\0""1\0+\r\n"s);
  // The list is the only file in the folder, so saving leaves no helper file beside it.
  EXPECT_EQ(QDir(tempRoot.path()).entryList(QDir::Files), QStringList{"list.lmb"});
}

TEST_F(MainWindowFixture, FailedOpenAndSaveSaySoAndKeepTheList) {
  FillGrid(*list, {Row("S", "mp3", "/", "Disk", "1", "+")});
  EXPECT_FALSE(OpenListFile(*list, tempRoot.filePath("missing.lmb")));
  // The missing folders are not created for the save; it fails with the same reason as opening a
  // missing file.
  EXPECT_FALSE(SaveListFile(*list, tempRoot.filePath("no/such/folder/list.lmb")));
  // One message for each failure, in the order of the calls; the checks below index both.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[0].find("Не удалось открыть список"), std::string::npos);
  EXPECT_NE(messages[1].find("Не удалось сохранить список"), std::string::npos);
  // The reason in Russian, as the rest of the sentence.
  for (const std::string& message : messages)
    EXPECT_NE(message.find(":\nнет такого файла или папки"), std::string::npos) << message;
  EXPECT_EQ(Names(*list), QStringList{"S"});
}

// With Global.ListFileName set, the menu command saves straight to that path and then puts the
// same name in ListFileNameCopy.
TEST_F(MainWindowFixture, SaveWithANameSetWritesThereWithoutADialog) {
  const QString path = tempRoot.filePath("named.lmb");
  Global.ListFileName = path.toStdString();
  form->SaveListMnClick();
  EXPECT_EQ(Bytes(path), "\0\0\0\0\0\r\n"s);
  EXPECT_EQ(Global.ListFileNameCopy, path.toStdString());
}

// A Linux name is bytes: one that is not valid text opens as well.
TEST_F(MainWindowFixture, ListFileNamedAtStartOpensIntoTheWindow) {
  // The bytes E9 and FF in the second name do not form valid UTF-8, so the path has to reach the
  // opening code as raw bytes.
  for (const QByteArray& name : {QByteArray("start.lmb"), QByteArray("caf\xe9-\xff.lmb")}) {
    const QString written = tempRoot.filePath("written.lmb");
    Write(written, "A\0mp3\0/\0Disk\0""1\0+\r\nB\0mp3\0/\0Disk\0""1\0+\r\n"s);
    const QByteArray path = QFile::encodeName(tempRoot.path()) + '/' + name;
    // Write takes a QString, which may not carry such a name unchanged. The file is therefore made
    // under a plain name and renamed with the system call, which takes the bytes as they are.
    ASSERT_EQ(::rename(QFile::encodeName(written).constData(), path.constData()), 0);
    // Puts another list in the window on each pass, so the second name cannot pass on the rows
    // left by the first.
    FillGrid(*list, {MakeRow("other", "mp3", "Disk", "+")});
    OpenListFileAtStart(path);
    EXPECT_EQ(Names(*list), QStringList({"A", "B"})) << name.toHex().toStdString();
    // Row 1 of 2 is current after opening. The path is not taken over as the list's name:
    // Global.ListFileName stays empty.
    EXPECT_EQ(Led(), "001:002");
    EXPECT_TRUE(Global.ListFileName.empty());
    EXPECT_TRUE(messages.empty()) << messages.front();
  }
}

TEST_F(MainWindowFixture, SaveAsCancelledKeepsTheEarlierNameAndWritesNothing) {
  if (kThreadSanitizer) GTEST_SKIP() << "the file dialog's thread lives in Qt";
  const QString earlier = tempRoot.filePath("earlier.lmb");
  Global.ListFileName = earlier.toStdString();
  AnswerNextFileDialog([](QFileDialog* dialog) { dialog->reject(); });
  form->SaveListAsMnClick();
  EXPECT_EQ(Global.ListFileName, earlier.toStdString());
  // The earlier file was never created, so finding it here would mean that cancelling had fallen
  // back on saving under the old name.
  EXPECT_FALSE(QFile::exists(earlier));
}

TEST_F(MainWindowFixture, SaveAsWritesToTheChosenNameWithTheExtensionAndKeepsIt) {
  if (kThreadSanitizer) GTEST_SKIP() << "the file dialog's thread lives in Qt";
  Global.ListFileName = tempRoot.filePath("earlier.lmb").toStdString();
  const QString chosen = tempRoot.filePath("rock");
  AnswerNextFileDialog([chosen](QFileDialog* dialog) {
    dialog->selectFile(chosen);
    // QFileDialog makes accept protected while QDialog has it public, so the call goes through the
    // base; being virtual, it still runs the file dialog's own version.
    static_cast<QDialog*>(dialog)->accept();
  });
  form->SaveListAsMnClick();
  // The name kept is the one with the extension, the same as the file written, not the "rock" that
  // was chosen.
  EXPECT_EQ(Global.ListFileName, (chosen + ".lmb").toStdString());
  EXPECT_EQ(Bytes(chosen + ".lmb"), "\0\0\0\0\0\r\n"s);
  // Named in Global.ListFileName but never written, so its absence shows that the save went to the
  // new name alone.
  EXPECT_FALSE(QFile::exists(tempRoot.filePath("earlier.lmb")));
}

// The answer is what the message box returns; replaced tells whether the list already on disk
// gives way to the new one.
struct ReplaceCase {
  const char* label;
  int answer;
  bool replaced;
};

class ExtendedNameTakenTest : public MainWindowFixture,
                              public ::testing::WithParamInterface<ReplaceCase> {};

// The dialog was given "rock" and had nothing to ask; "rock.lmb", which the extension makes of
// it, is a list already.
TEST_P(ExtendedNameTakenTest, SaveAsAsksBeforeReplacingTheFileTheExtensionNames) {
  if (kThreadSanitizer) GTEST_SKIP() << "the file dialog's thread lives in Qt";
  const ReplaceCase& c = GetParam();
  const QString earlier = tempRoot.filePath("earlier.lmb");
  Global.ListFileName = earlier.toStdString();
  const QString chosen = tempRoot.filePath("rock");
  const QString named = chosen + ".lmb";
  Write(named, "old list");
  std::vector<platform::MessageBoxRequest> asked;
  // Stands in for the user: it records each question and gives the case's answer, so the text and
  // the number of questions can be checked after the click.
  platform::SetMessageBoxHandler([&](const platform::MessageBoxRequest& box) {
    asked.push_back(box);
    return c.answer;
  });
  AnswerNextFileDialog([chosen](QFileDialog* dialog) {
    dialog->selectFile(chosen);
    static_cast<QDialog*>(dialog)->accept();
  });

  form->SaveListAsMnClick();

  // Exactly one question, and it names "rock.lmb", the file that would be lost, rather than the
  // name typed.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].caption, "Внимание!");
  EXPECT_EQ(asked[0].buttons, platform::Buttons::YesNo);
  EXPECT_NE(asked[0].text.find(named.toStdString()), std::string::npos) << asked[0].text;
  // Yes puts the empty list's seven bytes in the file and keeps the new name. No leaves both the
  // old contents and the earlier name, so the name never points to a file that was not saved.
  EXPECT_EQ(Bytes(named), c.replaced ? "\0\0\0\0\0\r\n"s : "old list"s);
  EXPECT_EQ(Global.ListFileName, (c.replaced ? named : earlier).toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ExtendedNameTakenTest,
    ::testing::Values(ReplaceCase{"YesReplacesIt", platform::AnswerYes, true},
                      ReplaceCase{"NoKeepsItAndTheEarlierName", platform::AnswerNo, false}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
