// The tape tool, run as a user runs it, and what Lumbra then reads from the registry.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <thread>

#include "arvidsim/Catalogue.h"
#include "arvidsim/DeckFiles.h"
#include "arvidsim/DeckMotion.h"
#include "arvidsim/FileBytes.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "tests/arvidsim/ArvidFixture.h"

namespace arvidsim::testing {
namespace {

namespace fs = std::filesystem;

struct ToolRun {
  int exitCode;
  std::string out, err;
};

ToolRun Tool(const QStringList& args) {
  QProcess process;
  // The tool inherits this process's environment, so the LUMBRA_REGISTRY set in SetUp leads it to
  // the test's own hive.
  process.start(QString(LUMBRA_BUILD_DIR) + "/arvid-tape", args);
  process.waitForFinished(60000);
  // A crash gives -1, which no test expects as an exit code, so it cannot pass for a refusal with
  // 1 or 2.
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
}

ToolRun Deck(const QStringList& args) { return Tool(QStringList{"deck"} + args); }

// The newline is kept, so "ab\ncd" gives "ab\n" and compares directly with DeckLine. Without a
// newline, npos + 1 wraps to 0 and the result is empty.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n') + 1); }

class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's folders. Ids
    // are reused, so anything left under the same name is removed first.
    root_ = (fs::temp_directory_path() / ("arvid-tape-test-" + std::to_string(::getpid()))).string() + "/";
    fs::remove_all(root_);
    fs::create_directories(root_ + "music/Rock");
    // The stream is a temporary that closes at the end of the statement, so the bytes are in the
    // file before any tool reads it.
    std::ofstream(root_ + "music/Rock/a.mp3") << std::string(1500, 'a');
    std::ofstream(root_ + "music/b.mp3") << "b";
    ::setenv("LUMBRA_REGISTRY", (root_ + "hive.reg").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("LUMBRA_REGISTRY");
    fs::remove_all(root_);
  }
  std::string root_;
};

TEST_F(ToolTest, InstallWritesTheKeyLumbraReads) {
  ASSERT_EQ(Tool({"install", QString::fromStdString(root_ + "arvid")}).exitCode, 0);
  platform::Registry registry(root_ + "hive.reg");
  const std::string arvidKey = "SOFTWARE\\KSI\\Arvid for Windows";
  ASSERT_EQ(registry.SubkeyName(arvidKey, 0).value_or(""), "2.0");
  std::string key = arvidKey + "\\2.0";
  char text[260] = {};
  // size goes in as the room in the buffer and is written by the call, so it has to be set again
  // before the next query into text.
  uint32_t size = sizeof text;
  ASSERT_TRUE(registry.QueryValue(key, "MAINDIRECTORY", text, &size));
  EXPECT_STREQ(text, (root_ + "arvid/").c_str());
  // The sizes are in bytes. Each value is asked for with exactly that much room, and the size that
  // comes back must be the same.
  struct Sized { const char* name; uint32_t size; } sized[] = {
      {"RETRY_READ", 1}, {"TIMEOUT", 4}, {"RATE", 4}, {"PHASE", 1}, {"CHECKREC", 1}, {"LP", 1},
      {"AUTOPHASE", 1}, {"COMPRESS", 1}, {"XOR_BLOCK_NUMBER", 1}, {"XOR_BLOCK_SIZE", 1}, {"XOR_ENABLE", 1}};
  for (const Sized& value : sized) {
    unsigned char bytes[4] = {};
    uint32_t got = value.size;
    EXPECT_TRUE(registry.QueryValue(key, value.name, bytes, &got)) << value.name;
    EXPECT_EQ(got, value.size) << value.name;
  }
  size = sizeof text;
  ASSERT_TRUE(registry.QueryValue(key, "VCR", text, &size));
  EXPECT_TRUE(fs::is_directory(text));
  // A catalogue folder is stored as the name of a subkey, with '*' standing for '/'. A name like
  // "*tmp*arvid*AVT*" is turned back into "/tmp/arvid/AVT/" before it is compared.
  std::string star = registry.SubkeyName(key + "\\AVT", 0).value_or("");
  for (char& c : star)
    if (c == '*') c = '/';
  EXPECT_EQ(star, root_ + "arvid/AVT/");
  for (const char* file : {"Avdapi.dll", "Avdhlapi.dll", "libarvidsim.so"})
    EXPECT_TRUE(fs::exists(root_ + "arvid/" + file)) << file;
}

// A kill at any moment of an installation leaves the hive without the Arvid key or with all of
// it: Lumbra never finds a version subkey that lacks its folders or its drive values. The kills
// fall at random moments over the time a whole installation takes here.
TEST_F(ToolTest, AKilledInstallLeavesNoKeyOrTheWholeKey) {
  const std::string hive = root_ + "hive.reg";
  // The extra catalogue folder gives the installation more to write into the key.
  const QStringList install = {"install", QString::fromStdString(root_ + "arvid"), "--avt-folder",
                               QString::fromStdString(root_ + "more")};
  QElapsedTimer clock;
  clock.start();
  ASSERT_EQ(Tool(install).exitCode, 0);
  const qint64 wholeRunNs = clock.nsecsElapsed();
  // This is the reference for each attempt below, which works because the same arguments must give
  // the same hive, byte for byte.
  const std::optional<std::string> whole = platform::ReadWholeFile(hive);
  ASSERT_TRUE(whole);

  const unsigned seed = std::random_device()();
  // The seed comes from random_device, so it is put into the failure messages; otherwise the drawn
  // moments would be lost.
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  // The range runs from a kill right after the start to one at about the end of a whole run, so
  // some kills may find the tool already finished. Such an attempt must show the whole key.
  std::uniform_int_distribution<qint64> killAfterNs(0, wholeRunNs);
  for (int attempt = 0; attempt < 30; ++attempt) {
    // Without this, the hive of an earlier attempt could be taken for the work of this one.
    fs::remove(hive);
    QProcess tool;
    tool.start(QString(LUMBRA_BUILD_DIR) + "/arvid-tape", install);
    ASSERT_TRUE(tool.waitForStarted());
    std::this_thread::sleep_for(std::chrono::nanoseconds(killAfterNs(random)));
    tool.kill();
    // Waits without a time limit, so the process is gone and can write nothing more when the hive
    // is read.
    tool.waitForFinished(-1);
    const std::optional<std::string> left = platform::ReadWholeFile(hive);
    // No file at all is a proper outcome, as the key is then missing altogether. A file that
    // exists must equal the reference completely.
    if (left) {
      EXPECT_EQ(*left, *whole) << "attempt " << attempt;
    }
  }
}

TEST_F(ToolTest, MadeTapeVerifiesListsAndInserts) {
  ASSERT_EQ(Tool({"install", QString::fromStdString(root_ + "arvid")}).exitCode, 0);
  ASSERT_EQ(Deck({"load", "0"}).exitCode, 0);  // the verify in the deck below takes no time
  ToolRun made = Tool({"make", "Rock 1998", QString::fromStdString(root_ + "music"), "--description", "Джаз и рок"});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  EXPECT_NE(made.out.find("): 2 файла, "), std::string::npos) << made.out;
  ToolRun verified = Tool({"verify", "Rock 1998"});
  EXPECT_EQ(verified.exitCode, 0);
  // The three records are the two files and the Rock folder, while the count printed by make above
  // is of files alone.
  EXPECT_NE(verified.out.find("(3 записи)"), std::string::npos) << verified.out;
  EXPECT_EQ(Tool({"insert", "Rock 1998"}).exitCode, 0);
  ToolRun listed = Tool({"list"});
  EXPECT_NE(listed.out.find("* Rock 1998"), std::string::npos) << listed.out;

  std::string description;
  ASSERT_EQ(ReadSmallFile(root_ + "arvid/AVT/descript.ion", 1 << 20, &description), ReadResult::Ok);
  // The tape's name is in upper case here although the catalogue file keeps the case it was given.
  // The description is in the OEM code page and the line ends in CR LF, as DOS programs expect.
  EXPECT_EQ(description, "ROCK 1998.AVT " + platform::Utf8ToOem("Джаз и рок") + "\r\n");

  std::string bytes;
  ASSERT_EQ(ReadSmallFile(root_ + "arvid/AVT/Rock 1998.avt", 1 << 20, &bytes), ReadResult::Ok);
  Catalogue catalogue;
  std::string problem;
  ASSERT_EQ(ParseCatalogue(bytes, &catalogue, &problem), 0) << problem;
  uint32_t index = 0;
  // Paths inside a catalogue use backslashes and start at the tape's root, whatever the folder on
  // disk was called.
  ASSERT_EQ(catalogue.Find("\\Rock\\a.mp3", &index), 0);
  EXPECT_EQ(catalogue.entries[index].size, 1500u);

  // A damaged image no longer verifies.
  {
    // The braces close the stream, so the changed byte is in the file before verify reads it.
    std::fstream image(root_ + "arvid/tapes/Rock 1998.tape", std::ios::in | std::ios::out | std::ios::binary);
    // Byte 522 lies ten bytes into the second 512-byte sector.
    image.seekp(512 + 10);
    image.put('Z');
  }
  EXPECT_EQ(Tool({"verify", "Rock 1998"}).exitCode, 1);
}

// Catalogues copied from DOS media are named in upper case.
TEST_F(ToolTest, ACatalogueNamedInUpperCaseIsFound) {
  ASSERT_EQ(Tool({"install", QString::fromStdString(root_ + "arvid")}).exitCode, 0);
  ASSERT_EQ(Tool({"make", "DOS", QString::fromStdString(root_ + "music")}).exitCode, 0);
  fs::rename(root_ + "arvid/AVT/DOS.avt", root_ + "arvid/AVT/DOS.AVT");
  ToolRun verified = Tool({"verify", "DOS"});
  EXPECT_EQ(verified.exitCode, 0) << verified.err;
  ToolRun listed = Tool({"list"});
  // The list has to show the file's name as it is on disk, not one put together from the tape's
  // name and ".avt".
  EXPECT_NE(listed.out.find("оглавление " + root_ + "arvid/AVT/DOS.AVT"), std::string::npos)
      << listed.out;
}

TEST_F(ToolTest, FaultAndDeckSettingsAreCheckedBeforeTheyAreWritten) {
  ASSERT_EQ(Tool({"install", QString::fromStdString(root_ + "arvid")}).exitCode, 0);
  ASSERT_EQ(Tool({"make", "T", QString::fromStdString(root_ + "music")}).exitCode, 0);
  // Each argument is one fault line, and naming the tape alone prints the lines back in the same
  // form.
  EXPECT_EQ(Tool({"fault", "T", "dead 2", "weak 3 1"}).exitCode, 0);
  EXPECT_EQ(Tool({"fault", "T"}).out, "dead 2\nweak 3 1\n");
  EXPECT_EQ(Tool({"fault", "T", "dead nowhere"}).exitCode, 1);
  // The refused line must leave the two earlier ones in place, so it has to be checked before the
  // file is touched.
  EXPECT_EQ(Tool({"fault", "T"}).out, "dead 2\nweak 3 1\n");
  EXPECT_EQ(Tool({"deck", "answer", "AvdIdentify", "5", "1"}).exitCode, 0);
  EXPECT_EQ(Tool({"deck", "answer", "AvdNothing", "5"}).exitCode, 1);
  EXPECT_EQ(Tool({"deck", "autoload", "on"}).exitCode, 0);
  EXPECT_EQ(Tool({"deck", "rate", "200"}).exitCode, 0);
  EXPECT_EQ(Tool({"deck", "log", "on"}).exitCode, 0);
  EXPECT_EQ(Tool({"insert", "T"}).exitCode, 0);
  EXPECT_EQ(Tool({"eject"}).exitCode, 0);
  ToolRun shown = Tool({"deck", "show"});
  // The tape was put in and ejected above, so the deck shows none, while the other settings made
  // before that are still there.
  EXPECT_NE(shown.out.find("лента (нет)"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("скорость 200 КиБ/с"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("журнал вызовов on"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("автозагрузка on"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("ответ AvdIdentify 5 1 раз"), std::string::npos) << shown.out;
}

TEST_F(ToolTest, BadArgumentsFailWithAMessage) {
  // A command line that is wrong in itself ends with 2, and a well-formed command that cannot be
  // carried out ends with 1. The tool is not installed in this test, so the cases with 2 also show
  // that arguments are checked without an installation. The 300 is refused because RETRY_READ is
  // one byte, which holds at most 255.
  struct Case { QStringList args; int exitCode; } cases[] = {
      {{}, 2},
      {{"frobnicate"}, 2},
      {{"install"}, 2},
      {{"install", "/tmp/x", "--retry-read", "300"}, 2},
      {{"make", "T"}, 2},
      {{"make", "T", "/no/such/folder"}, 1},  // no installation either
      {{"insert"}, 2},
      {{"insert", "../evil"}, 1},
      {{"verify", "T", "U"}, 2},
      {{"deck", "rate", "fast"}, 1},
  };
  for (const Case& c : cases) {
    ToolRun run = Tool(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args.join(' ').toStdString();
    EXPECT_FALSE(run.err.empty()) << c.args.join(' ').toStdString();
  }
  for (const char* command : {"install", "make", "insert", "eject", "list", "verify", "fault", "deck"}) {
    ToolRun help = Tool({command, "--help"});
    // Help that was asked for is a success and goes to standard output, unlike the messages above,
    // which go to standard error.
    EXPECT_EQ(help.exitCode, 0) << command;
    EXPECT_NE(help.out.find("Использование"), std::string::npos) << command;
  }
}

TEST_F(ToolTest, ANewDeckWindsAndLoadsLikeARecorderAndTakesNewFigures) {
  ASSERT_EQ(Tool({"install", QString::fromStdString(root_ + "arvid")}).exitCode, 0);
  ToolRun shown = Deck({"show"});
  // The three lines are matched as one piece of text, so their order and the line breaks between
  // them are checked as well.
  EXPECT_NE(shown.out.find("перемотка 60 скоростей чтения\nподвод 3 с\nзагрузка 5 с\n"), std::string::npos) << shown.out;
  EXPECT_EQ(Deck({"wind", "25"}).exitCode, 0);
  EXPECT_EQ(Deck({"approach", "2.5"}).exitCode, 0);
  EXPECT_EQ(Deck({"load", "0.125"}).exitCode, 0);
  shown = Deck({"show"});
  EXPECT_NE(shown.out.find("перемотка 25 скоростей чтения\nподвод 2.5 с\nзагрузка 0.125 с\n"), std::string::npos)
      << shown.out;
  // Zero does not mean an endlessly slow wind: it turns winding off, and the head is at its place
  // at once.
  EXPECT_EQ(Deck({"wind", "0"}).exitCode, 0);
  EXPECT_NE(Deck({"show"}).out.find("перемотка нет"), std::string::npos);
  // Installing again keeps what the deck was set to.
  ASSERT_EQ(Tool({"install", QString::fromStdString(root_ + "arvid")}).exitCode, 0);
  EXPECT_NE(Deck({"show"}).out.find("перемотка нет (головка сразу на месте)\nподвод 2.5 с\n"), std::string::npos);
}

TEST_F(ToolTest, WrongWindApproachAndLoadFiguresAreRefusedAndChangeNothing) {
  ASSERT_EQ(Tool({"install", QString::fromStdString(root_ + "arvid")}).exitCode, 0);
  const std::string before = Deck({"show"}).out;
  // Wind takes a whole number without a sign; approach takes decimals, but 1.2345 has one more
  // than the three that load accepts as 0.125. Missing, empty and surplus arguments are refused as
  // well, and 10001 and 601 are too large.
  const QStringList cases[] = {{"wind"},           {"wind", "-1"},       {"wind", "x"},    {"wind", "10001"},
                               {"wind", "6.5"},    {"wind", "+6"},       {"wind", "1", "2"}, {"approach"},
                               {"approach", "601"}, {"approach", "1.2345"}, {"approach", ""}, {"approach", "-1"},
                               {"load", "fast"},   {"load", "1", "2"},   {"load", "5s"}};
  for (const QStringList& args : cases) {
    ToolRun run = Deck(args);
    EXPECT_EQ(run.exitCode, 2) << args.join(' ').toStdString();
    EXPECT_NE(run.err.find("arvid-tape deck --help"), std::string::npos) << args.join(' ').toStdString();
  }
  // One comparison after the loop covers all the cases: had any of them written something, the
  // text would differ.
  EXPECT_EQ(Deck({"show"}).out, before);
}

// A deck set up before the deck wound: its state has no wind, approach or load.
TEST_F(ToolTest, AnOlderDeckNeitherWindsNorLoadsUntilToldTo) {
  ASSERT_EQ(Tool({"install", QString::fromStdString(root_ + "arvid")}).exitCode, 0);
  const std::string state = root_ + "arvid/deck/state";
  // Replaces the state that install has just written, so the figures a new deck starts with are
  // gone and show must treat the missing ones as zero.
  std::ofstream(state) << "arvidsim-deck 1\ntape=\nshelf=" << root_ << "arvid/tapes/\nautoload=off\nrate=200\n";
  EXPECT_NE(Deck({"show"}).out.find("перемотка нет (головка сразу на месте)\nподвод 0 с\nзагрузка 0 с\n"),
            std::string::npos);
  ASSERT_EQ(Tool({"install", QString::fromStdString(root_ + "arvid")}).exitCode, 0);
  EXPECT_NE(Deck({"show"}).out.find("перемотка нет"), std::string::npos) << "installing again changed the deck";
  EXPECT_EQ(Deck({"wind", "60"}).exitCode, 0);
  // Setting one figure must add it to the older state and keep the rate of 200 that was already
  // there.
  EXPECT_NE(Deck({"show"}).out.find("скорость 200 КиБ/с\nперемотка 60 скоростей чтения\n"), std::string::npos);
}

struct FileOnTape {
  uint32_t first, sectors;
};

// Lists the files in catalogue order, leaving out folders and empty files, which have no sectors
// for the head to visit. The checks are EXPECT because ASSERT cannot be used in a function that
// returns a value.
std::vector<FileOnTape> FilesOf(const std::string& cataloguePath) {
  std::string bytes, problem;
  Catalogue catalogue;
  EXPECT_EQ(ReadSmallFile(cataloguePath, 1 << 20, &bytes), ReadResult::Ok);
  EXPECT_EQ(ParseCatalogue(bytes, &catalogue, &problem), 0) << problem;
  std::vector<FileOnTape> files;
  for (const CatalogueEntry& entry : catalogue.entries)
    if (!entry.folder && entry.size > 0) files.push_back({entry.firstSector, SectorsFor(entry.size)});
  return files;
}

// What verify says the deck took: the model's figures, rounded to milliseconds.
std::string DeckLine(double loadSeconds, double windSeconds) {
  // Rounding matters because a product such as 199.9999 must become 200; a plain cast would cut it
  // to 199 and the text would not match.
  auto ms = [](double seconds) { return static_cast<uint32_t>(std::lround(seconds * 1000)); };
  return "дека: загрузка " + SecondsText(ms(loadSeconds)) + " с, перемотка " + SecondsText(ms(windSeconds)) + " с\n";
}

TEST_F(ToolTest, VerifyTakesTheDecksTimeToLoadTheCassetteAndWindToItsFiles) {
  std::ofstream(root_ + "music/m.bin") << std::string(1 << 20, 'm');  // 2048 sectors between a.mp3 and b.mp3
  ASSERT_EQ(Tool({"install", QString::fromStdString(root_ + "arvid")}).exitCode, 0);
  ASSERT_EQ(Tool({"make", "T", QString::fromStdString(root_ + "music")}).exitCode, 0);
  // These are the figures set through the tool just below: wind 10, approach 0.1 s as 100 ms, load
  // 0.2 s as 200 ms. The expected times are computed from this copy, so the two must be changed
  // together, as must rate.
  const DeckMotion motion{10, 100, 200};
  const uint32_t rate = 1000;
  for (const QStringList& args : {QStringList{"wind", "10"}, QStringList{"approach", "0.1"}, QStringList{"load", "0.2"},
                                  QStringList{"rate", "1000"}})
    ASSERT_EQ(Deck(args).exitCode, 0);
  ASSERT_EQ(Tool({"insert", "T"}).exitCode, 0);
  const std::vector<FileOnTape> files = FilesOf(root_ + "arvid/AVT/T.avt");
  ASSERT_EQ(files.size(), 3u);
  // The sector just past the last file, which is where the head stands once everything has been
  // read.
  const uint32_t end = files.back().first + files.back().sectors;

  // Taken in at its start: the files follow each other, so the head never winds.
  QElapsedTimer clock;
  clock.start();
  ToolRun first = Tool({"verify", "T"});
  // Checks that the load takes real time and is not merely printed.
  EXPECT_GE(clock.elapsed(), 200) << "the load was not waited for";
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(FirstLine(first.out), DeckLine(LoadSeconds(motion), 0));
  // The head's place is kept in a file between runs of the tool, along with the image it belongs
  // to. That is how the next verify knows that the cassette is loaded and where it stands.
  EXPECT_EQ(platform::ReadWholeFile(root_ + "arvid/deck/head").value_or(""),
            FormatDeckHead({root_ + "arvid/tapes/T.tape", end}));
  EXPECT_NE(Deck({"show"}).out.find("головка на секторе " + std::to_string(end)), std::string::npos);

  // In the deck already, wound to its end: back to the first file.
  ToolRun again = Tool({"verify", "T"});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  // The cassette is still loaded, so the load time is 0 and what remains is the way from end back
  // to the first file.
  EXPECT_EQ(FirstLine(again.out),
            DeckLine(0, HeadTravel(motion, rate, end, files.front().first).seconds));

  // Another cassette is taken in afresh, and so is one put in again.
  ASSERT_EQ(Tool({"make", "U", QString::fromStdString(root_ + "music/Rock")}).exitCode, 0);
  ASSERT_EQ(Tool({"insert", "U"}).exitCode, 0);
  // Putting a cassette in does not load it yet; the load is counted in the verify that follows.
  EXPECT_NE(Deck({"show"}).out.find("головка (кассета не загружена)"), std::string::npos);
  EXPECT_EQ(FirstLine(Tool({"verify", "U"}).out), DeckLine(LoadSeconds(motion), 0));
  // U was loaded by the verify above. Taking it out for T and putting it back must cost the load
  // time again, although the same cassette is in the deck.
  ASSERT_EQ(Tool({"insert", "T"}).exitCode, 0);
  ASSERT_EQ(Tool({"insert", "U"}).exitCode, 0);
  EXPECT_EQ(FirstLine(Tool({"verify", "U"}).out), DeckLine(LoadSeconds(motion), 0));
  ASSERT_EQ(Tool({"eject"}).exitCode, 0);
  EXPECT_FALSE(fs::exists(root_ + "arvid/deck/head")) << "the deck kept the cassette it gave out";
}

TEST_F(ToolTest, VerifyOfATapeOnTheShelfGoesThroughTheDeckOnlyWithTheAutoloader) {
  ASSERT_EQ(Tool({"install", QString::fromStdString(root_ + "arvid")}).exitCode, 0);
  ASSERT_EQ(Tool({"make", "T", QString::fromStdString(root_ + "music")}).exitCode, 0);
  ASSERT_EQ(Deck({"load", "0.05"}).exitCode, 0);
  ToolRun alone = Tool({"verify", "T"});
  ASSERT_EQ(alone.exitCode, 0) << alone.err;
  // T was not inserted and the autoloader is off, so the image is checked without the deck: no
  // deck line is printed and the deck stays empty.
  EXPECT_EQ(alone.out.find("дека:"), std::string::npos) << alone.out;
  EXPECT_EQ(Tool({"list"}).out.find("* T"), std::string::npos) << "the deck changed its cassette";

  ASSERT_EQ(Deck({"autoload", "on"}).exitCode, 0);
  ToolRun changed = Tool({"verify", "T"});
  ASSERT_EQ(changed.exitCode, 0) << changed.err;
  // With the autoloader on, the same command puts T in. The deck line then shows the 0.05 s load
  // set above, and no winding, as the head begins at the tape's start.
  EXPECT_EQ(FirstLine(changed.out), DeckLine(0.05, 0));
  EXPECT_NE(Tool({"list"}).out.find("* T"), std::string::npos) << "the changer did not put it in";
}

TEST(ArvidFixture, HiveReadsBackAsLumbraReadsIt) {
  ArvidInstallation::Options options;
  options.retryRead = 5;
  options.avtFolders = 3;
  ArvidInstallation arvid(options);
  // Opened after the fixture was made, by the default path, which has to lead to the fixture's own
  // hive.
  platform::Registry registry(platform::Registry::DefaultHivePath());
  std::string key = "SOFTWARE\\KSI\\Arvid for Windows\\2.0";
  unsigned char retry = 0;
  uint32_t size = 1;
  ASSERT_TRUE(registry.QueryValue(key, "RETRY_READ", &retry, &size));
  EXPECT_EQ(retry, 5);
  char main[260] = {};
  size = sizeof main;
  ASSERT_TRUE(registry.QueryValue(key, "MAINDIRECTORY", main, &size));
  EXPECT_EQ(main, arvid.MainDir());
  // Counts upwards until SubkeyName gives nothing: indexes 0, 1 and 2 name folders, index 3 does
  // not, and the loop ends with 3.
  int folders = 0;
  while (registry.SubkeyName(key + "\\AVT", folders)) ++folders;
  EXPECT_EQ(folders, 3);
  TapeOptions second;
  // Folder indexes start at 0, so this is the second folder.
  second.avtFolder = 1;
  arvid.AddTape("Second", {{"\\x", "x"}}, second);
  EXPECT_TRUE(fs::exists(arvid.AvtDir(1) + "Second.avt"));
}

}  // namespace
}  // namespace arvidsim::testing
