// m3u lists: which entries of a foreign list become rows, in which code page, and what a saved
// m3u8 list holds and gives back.
#include "tests/playlist/PlaylistFixture.h"

#include <QFile>
#include <QFileDialog>
#include <QTimer>

#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include "playlist/DiskFiles.h"
#include "playlist/ListFile.h"
#include "playlist/M3uList.h"
#include "tests/support/CaseName.h"

// Found by the test framework beside the type.
void PrintTo(const M3uFile& file, std::ostream* out) {
  *out << file.path.toStdString() << " (" << file.size << " bytes)";
}

namespace {

using namespace std::string_literals;

// A list that was never written gives "<missing>", while an empty one gives "", so a failed
// comparison tells the two apart.
std::string Bytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : "<missing>";
}

// QFile makes no folders, so the parent is created first. An existing file is replaced. The bytes
// are on the disk when this returns, because the QFile is closed as it leaves scope. A failed
// ASSERT leaves only this helper, and the calling test runs on.
void Write(const QString& path, const std::string& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// "@" in a case's bytes stands for the test folder, so absolute names can be written down.
std::string WithFolder(std::string bytes, const QString& folder) {
  for (std::size_t at = bytes.find('@'); at != std::string::npos; at = bytes.find('@', at))
    bytes.replace(at, 1, folder.toStdString());
  return bytes;
}

// The four counters come last and default to zero, so a case writes them only as far as the last
// one it needs: {"a.mp3"}, 0, 4 means one row, no addresses and four missing files.
struct ReadCase {
  const char* label;
  std::string bytes;  // of the list "list.m3u" in the test folder
  QStringList files;  // relative to the test folder
  int addresses = 0;
  int missing = 0;
  int notMusic = 0;
  int itself = 0;
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.label; }

// TEST_F uses this fixture too, and such a test has no parameter, so SetUp must not call
// GetParam().
class M3uReadTest : public ::testing::TestWithParam<ReadCase> {
 protected:
  // Each file holds its own name, so its size tells it from the others.
  void SetUp() override {
    ASSERT_TRUE(root.isValid());
    for (const char* name : {"a.mp3", "sub/b.mp3", "Кино/Песня.mp3", "Песня.mp3", "Café.mp3",
                             "Motörhead Ærø.mp3", "Ànima.mp3", "#1.mp3", "Я.mp3", "LOUD.WAV", "notes.txt",
                             "x.flac", "y.opus", "z.m4a", "w.WV"})
      Write(root.filePath(QString::fromUtf8(name)), name);
    // A folder and a pipe with music names: a check of the extension alone would let both through.
    // They have to be counted as missing, and without opening the pipe, since a plain open for
    // reading waits until a writer comes.
    QDir(root.path()).mkdir("folder.mp3");
    ASSERT_EQ(mkfifo(QFile::encodeName(root.filePath("pipe.mp3")).constData(), 0600), 0);
    // The link points to a list that is not there yet. It leads somewhere only after a test has
    // written list.m3u.
    ASSERT_TRUE(QFile::link(root.filePath("list.m3u"), root.filePath("link.m3u")));
  }
  QTemporaryDir root;
};

TEST_P(M3uReadTest, OnlyMusicFilesThatExistBecomeEntriesAndTheRestAreCounted) {
  const ReadCase& c = GetParam();
  const std::string bytes = WithFolder(c.bytes, root.path());
  const QString list = root.filePath("list.m3u");
  // DecodeM3u gets the bytes directly, but the list must lie on the disk as well, or link.m3u
  // would lead nowhere in the case that counts links to the list itself.
  Write(list, bytes);
  const M3uEntries entries = DecodeM3u(bytes, list);
  // Vectors of pairs compare in order, so an entry that is swapped, doubled or lost fails the test
  // just as a wrong size does.
  std::vector<std::pair<QString, qint64>> expected, found;
  // SetUp wrote each name as UTF-8 bytes, so the size is counted in bytes, not letters: "Я.mp3"
  // has 5 characters but 6 bytes.
  for (const QString& file : c.files) expected.emplace_back(root.filePath(file), file.toUtf8().size());
  for (const M3uFile& file : entries.files) found.emplace_back(file.path, file.size);
  EXPECT_EQ(found, expected);
  EXPECT_EQ(entries.addresses, c.addresses);
  EXPECT_EQ(entries.missing, c.missing);
  EXPECT_EQ(entries.notMusic, c.notMusic);
  EXPECT_EQ(entries.itself, c.itself);
}

// Where two reasons could apply, the counts fix which one wins. "a.MP3.txt" does not exist, yet it
// counts among the 7 of other types and not as missing. "list.m3u" is no music type, yet it counts
// as the list itself. The literal after the byte order mark is split in two because a hex escape
// takes in all hex digits that follow, and the "a" of "a.mp3" is one.
INSTANTIATE_TEST_SUITE_P(
    Lists, M3uReadTest,
    ::testing::Values(
        ReadCase{"ExtendedWithCrLf",
                 "#EXTM3U\r\n#EXTINF:12,A\r\na.mp3\r\n#EXTINF:-1,B\r\nsub/b.mp3\r\n",
                 {"a.mp3", "sub/b.mp3"}},
        ReadCase{"PlainWithoutDirectives", "a.mp3\nsub/b.mp3", {"a.mp3", "sub/b.mp3"}},
        ReadCase{"LinesEndedByCrAlone", "#EXTM3U\r#EXTINF:12,A\ra.mp3\r\rsub/b.mp3\r",
                 {"a.mp3", "sub/b.mp3"}},
        ReadCase{"LineEndsMixed", "a.mp3\r\nsub/b.mp3\r#1.mp3\n./#1.mp3", {"a.mp3", "sub/b.mp3", "#1.mp3"}},
        ReadCase{"MusicTypesInAnyLetterCase", "LOUD.WAV\n", {"LOUD.WAV"}},
        ReadCase{"TodaysTypes", "#EXTM3U\nx.flac\ny.opus\nz.m4a\nw.WV\n", {"x.flac", "y.opus", "z.m4a", "w.WV"}},
        ReadCase{"AbsoluteAndDotted", "@/sub/b.mp3\n./sub/../a.mp3\n", {"sub/b.mp3", "a.mp3"}},
        ReadCase{"Utf8Cyrillic", "#EXTM3U\nКино/Песня.mp3\n", {"Кино/Песня.mp3"}},
        ReadCase{"Utf8WithByteOrderMark", "\xEF\xBB\xBF" "a.mp3\n", {"a.mp3"}},
        ReadCase{"Windows1251Cyrillic", "\xCA\xE8\xED\xEE/\xCF\xE5\xF1\xED\xFF.mp3\r\n",
                 {"Кино/Песня.mp3"}},
        // A letter alone between separators leans neither way: Windows-1251 wins the tie.
        ReadCase{"Windows1251LoneLetter", "@/\xDF.mp3\n", {"Я.mp3"}},
        ReadCase{"Latin1Accents", "Caf\xE9.mp3\nMot\xF6rhead \xC6r\xF8.mp3\n",
                 {"Café.mp3", "Motörhead Ærø.mp3"}},
        // The lowest of the upper-half letters: Latin-1's "À", Windows-1251's "А".
        ReadCase{"Latin1LowestLetter", "\xC0nima.mp3\n", {"\u00C0nima.mp3"}},
        ReadCase{"FileAddressIsLocal",
                 "file://@/sub/b.mp3\nfile://@/%D0%9F%D0%B5%D1%81%D0%BD%D1%8F.mp3\n",
                 {"sub/b.mp3", "Песня.mp3"}},
        ReadCase{"NetworkAddressesAreCounted",
                 "http://radio.example/stream\na.mp3\nHTTPS://x/y.mp3\n", {"a.mp3"}, 2, 0},
        ReadCase{"MissingFilesFoldersAndPipesAreCounted",
                 "gone.mp3\na.mp3\nfolder.mp3\n@/gone/x.mp3\npipe.mp3\n", {"a.mp3"}, 0, 4},
        ReadCase{"FilesOfOtherTypesAreCounted",
                 "../../../../../../../../../../etc/passwd\n/proc/self/mem\nnotes.txt\n"
                 "file:///etc/shadow\nfolder.mp3/..\na.MP3.txt\n@/sub\na.mp3\n",
                 {"a.mp3"}, 0, 0, 7},
        ReadCase{"TheListItselfIsLeftOut",
                 "list.m3u\n./sub/../list.m3u\nfile://@/list.m3u\nlink.m3u\na.mp3\n",
                 {"a.mp3"}, 0, 0, 0, 4},
        ReadCase{"CommentsAndBlankLinesAreNoEntries", "#EXTM3U\n\n   \n# a.mp3\n#1.mp3\n./#1.mp3\n",
                 {"#1.mp3"}},
        ReadCase{"EmptyFile", "", {}}),
    CaseName());

// "#EXTINF:seconds,title" tells of the next entry only; a length of -1 or none tells nothing.
TEST_F(M3uReadTest, ExtinfTellsTheNextEntrysTitleAndLength) {
  // Four entries with three directives. "a.mp3" has none of its own and must not inherit "Кино —
  // Песня" and 125 from the entry before it. "Bee" keeps its title although its length is -1, and
  // "broken" has neither a number nor a comma, so it gives an empty title and -1.
  const std::string bytes =
      "#EXTM3U\n#EXTINF:125,Кино — Песня\nКино/Песня.mp3\na.mp3\n#EXTINF:-1,Bee\nsub/b.mp3\n"
      "#EXTINF:broken\nЯ.mp3\n";
  // This list is never written to the disk; its path only gives the folder that the relative names
  // start from.
  const M3uEntries entries = DecodeM3u(bytes, root.filePath("list.m3u8"));
  // The loop below indexes four entries, so a shorter result has to stop the test here.
  ASSERT_EQ(entries.files.size(), 4u);
  const std::pair<QString, int> expected[] = {
      {"Кино — Песня", 125}, {"", -1}, {"Bee", -1}, {"", -1}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(entries.files[i].title, expected[i].first) << i;
    EXPECT_EQ(entries.files[i].lengthSeconds, expected[i].second) << i;
  }
}

// Only the last extension decides: "rock.m3u8.lmb" ends in .lmb and is no m3u name.
TEST(M3uName, IsTheExtensionInAnyCase) {
  EXPECT_TRUE(IsM3uName("/l/rock.m3u8"));
  EXPECT_TRUE(IsM3uName("/l/rock.M3U"));
  EXPECT_FALSE(IsM3uName("/l/rock.lmb"));
  EXPECT_FALSE(IsM3uName("/l/rock.m3u8.lmb"));
}

class M3uListFixture : public MainWindowFixture {
 protected:
  // Each file is four bytes long, which is the "4" expected later in the size column.
  QString File(const QString& relative) {
    const QString path = tempRoot.filePath(relative);
    Write(path, "1234");
    return path;
  }
};

// Rows added from the disk, saved as m3u8 and opened again: the same rows, whether the files lie
// below the list's folder, elsewhere, or have Cyrillic names.
TEST_F(M3uListFixture, SavedM3u8ListOpensAsTheSameDiskRows) {
  // One file for each way a name can be written: below the list's folder it is relative, elsewhere
  // it is absolute, and "#c.mp3" becomes "./#c.mp3", because a line starting with "#" would be
  // read back as a comment.
  const QStringList files = {File("lists/Кино/Песня.mp3"), File("elsewhere/b.wav"),
                             File("lists/a.mp3"), File("lists/#c.mp3")};
  ASSERT_TRUE(AddDiskFiles(*list, files));
  std::vector<PlaylistRow> rows;
  // Row 0 holds the captions, so list row 1 is kept as rows[0].
  for (int row = 1; row < list->RowCount(); ++row) rows.push_back(list->RowFields(row));
  const QString path = tempRoot.filePath("lists/rock.m3u8");

  ASSERT_TRUE(SaveListFile(*list, path));
  EXPECT_EQ(Bytes(path), "#EXTM3U\n#EXTINF:-1,Песня\nКино/Песня.mp3\n#EXTINF:-1,b\n" +
                             tempRoot.filePath("elsewhere/b.wav").toStdString() +
                             "\n#EXTINF:-1,a\na.mp3\n#EXTINF:-1,#c\n./#c.mp3\n");
  // A different row replaces the saved ones, so an open that changed nothing could not pass the
  // comparison below.
  FillGrid(*list, {MakeRow("other", "mp3", "Disk", "+")});
  ASSERT_TRUE(OpenListFile(*list, path));

  ASSERT_EQ(list->RowCount(), 5);
  for (int row = 1; row < list->RowCount(); ++row) EXPECT_EQ(list->RowFields(row), rows[row - 1]);
  EXPECT_EQ(list->Cells(FieldSize, 1), "4");
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // vector.
  EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(M3uListFixture, TapeRowsAreLeftOutOfAnM3u8ListAndCounted) {
  // Two tape rows, one disk row and one empty row. The message must say 2: the empty row is
  // neither written nor counted as left out.
  FillGrid(*list, {MakeRow("T1", "mp3", "Tape", "-", "Лента"), MakeRow("D", "mp3", "Disk", "+"),
                   MakeRow("T2", "wav", "Tape", "-", "Лента"), PlaylistRow{}});
  const QString path = tempRoot.filePath("mixed.m3u8");
  ASSERT_TRUE(SaveListFile(*list, path));
  EXPECT_EQ(Bytes(path), "#EXTM3U\n#EXTINF:-1,D\n/music/D.mp3\n");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("не записано строк: 2"), std::string::npos) << messages[0];
}

TEST_F(M3uListFixture, EntriesThatAreNoFilesHereAreLeftOutWithOneMessage) {
  File("a.mp3");
  const QString path = tempRoot.filePath("radio.m3u");
  // Of four entries one is taken. The address counts once, and "gone.mp3" and the Windows path
  // count as the two missing files: the path has a music extension but names no file here.
  Write(path, "#EXTM3U\r\nhttp://radio.example/live\r\na.mp3\r\ngone.mp3\r\nC:\\Music\\x.mp3\r\n");
  FillGrid(*list, {MakeRow("other", "mp3", "Disk", "+")});
  ASSERT_TRUE(OpenListFile(*list, path));
  EXPECT_EQ(Names(*list), QStringList{"a"});
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("не взято записей: 3 (адресов в сети: 1, файлов, которых нет: 2"),
            std::string::npos)
      << messages[0];
}

// A list from anywhere reaches no file but music: what else it names is counted in the message.
TEST_F(M3uListFixture, AHostileListOpensOnlyItsMusicFiles) {
  File("lists/a.mp3");
  const QString path = tempRoot.filePath("lists/hostile.m3u");
  // Lines end in CR alone. The first two entries are of other types, the third is the list itself
  // and the fourth is the one row expected.
  Write(path, "../../../../../../../../../../etc/passwd\r/proc/self/mem\rhostile.m3u\ra.mp3\r");
  FillGrid(*list, {MakeRow("other", "mp3", "Disk", "+")});
  ASSERT_TRUE(OpenListFile(*list, path));
  EXPECT_EQ(Names(*list), QStringList{"a"});
  // The whole vector is compared, so there is exactly one message, and it names only the kinds
  // that occurred: no addresses and no missing files are mentioned.
  EXPECT_EQ(messages, std::vector<std::string>({"Внимание!: Из списка " + path.toStdString() +
                                                " не взято записей: 3 (файлов не музыкальных "
                                                "типов: 2, ссылок на сам список: 1)."}));
}

TEST_F(M3uListFixture, AListOfNoFilesHereLeavesAnEmptyList) {
  const QString path = tempRoot.filePath("gone.m3u8");
  Write(path, "gone.mp3\n");
  FillGrid(*list, {MakeRow("other", "mp3", "Disk", "+")});
  ASSERT_TRUE(OpenListFile(*list, path));
  // An empty list still has two rows, the captions and one empty row. The open succeeds although
  // no entry was taken, and the old row "other" is gone.
  EXPECT_EQ(list->RowCount(), 2);
  EXPECT_EQ(list->RowFields(1), PlaylistRow{});
  EXPECT_EQ(messages.size(), 1u);
}

// With the m3u filter chosen, a name given without an extension is saved as an m3u8 list.
TEST_F(M3uListFixture, SaveAsWithTheM3uFilterWritesAnM3u8List) {
  if (kThreadSanitizer) GTEST_SKIP() << "the file dialog's thread lives in Qt";
  ASSERT_TRUE(AddDiskFiles(*list, {File("a.mp3")}));
  const QString chosen = tempRoot.filePath("rock");
  // The answer has to be set up before the click that opens the dialog. The path is captured by
  // value, so the lambda does not depend on the local variable.
  AnswerNextFileDialog([chosen](QFileDialog* dialog) {
    const QStringList filters = dialog->nameFilters();
    const auto m3u = std::find_if(filters.begin(), filters.end(), [](const QString& filter) {
      return filter.startsWith("Списки M3U");
    });
    ASSERT_NE(m3u, filters.end());
    dialog->selectNameFilter(*m3u);
    dialog->selectFile(chosen);
    // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the file
    // dialog's own version still runs.
    static_cast<QDialog*>(dialog)->accept();
  });
  form->SaveListAsMnClick();
  // The list is saved beside a.mp3, so the entry is the bare name. The extension must show up in
  // the remembered name too, or a later save would go to another file.
  EXPECT_EQ(Bytes(chosen + ".m3u8"), "#EXTM3U\n#EXTINF:-1,a\na.mp3\n");
  EXPECT_EQ(Global.ListFileName, (chosen + ".m3u8").toStdString());
}

}  // namespace
