// The tape tool, run as a user runs it, and what Lumbra then reads from the registry.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <thread>

#include "arvidsim/Catalogue.h"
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

// Waits up to a minute and returns both outputs, so a test can show the tool's own message when it
// fails. A tool that crashed gives -1, which matches none of the exit codes expected here. The
// child inherits the environment, and with it the hive that SetUp names.
ToolRun Tool(const QStringList& args) {
  QProcess process;
  process.start(QString(LUMBRA_BUILD_DIR) + "/arvid-tape", args);
  process.waitForFinished(60000);
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
}

class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number keeps test programs running side by side out of each other's folders. The
    // path ends in a slash because the tests append names to it directly.
    root_ = (fs::temp_directory_path() / ("arvid-tape-test-" + std::to_string(::getpid()))).string() + "/";
    fs::remove_all(root_);
    fs::create_directories(root_ + "music/Rock");
    // The unnamed stream is destroyed at the end of the statement, so the file is written and
    // closed before the tool reads it. The 1500 bytes are looked for again in the catalogue.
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
  // Goes in as the room in the buffer and comes back as the bytes the value took, so it has to be
  // set again before the next query that uses it.
  uint32_t size = sizeof text;
  ASSERT_TRUE(registry.QueryValue(key, "MAINDIRECTORY", text, &size));
  EXPECT_STREQ(text, (root_ + "arvid/").c_str());
  // The width matters as much as the value being there: most of these are single bytes, while
  // TIMEOUT and RATE take four.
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
  // The catalogue folder is stored as the name of a subkey, with '*' standing where the path has a
  // slash. Turning the stars back must give the folder's full path with its closing slash.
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
  const QStringList install = {"install", QString::fromStdString(root_ + "arvid"), "--avt-folder",
                               QString::fromStdString(root_ + "more")};
  QElapsedTimer clock;
  clock.start();
  // This undisturbed run gives both measures used below: the time over which the kills are spread
  // and the exact bytes of a complete hive.
  ASSERT_EQ(Tool(install).exitCode, 0);
  const qint64 wholeRunNs = clock.nsecsElapsed();
  const std::optional<std::string> whole = platform::ReadWholeFile(hive);
  ASSERT_TRUE(whole);

  const unsigned seed = std::random_device()();
  // Shown with a failure, so that the same delays can be drawn again, although where in the tool's
  // work they fall still depends on the machine.
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<qint64> killAfterNs(0, wholeRunNs);
  for (int attempt = 0; attempt < 30; ++attempt) {
    // Without this the hive of an earlier run would still be there and pass for one written by the
    // killed run. The other installed files stay in place.
    fs::remove(hive);
    QProcess tool;
    tool.start(QString(LUMBRA_BUILD_DIR) + "/arvid-tape", install);
    ASSERT_TRUE(tool.waitForStarted());
    std::this_thread::sleep_for(std::chrono::nanoseconds(killAfterNs(random)));
    tool.kill();
    // Waits without a limit, because the hive may be read only once the process is gone and can
    // write no more.
    tool.waitForFinished(-1);
    const std::optional<std::string> left = platform::ReadWholeFile(hive);
    // No file at all is a good result. A file that exists must equal the complete one byte for
    // byte, which also requires that two installations with the same arguments write the same
    // hive.
    if (left) {
      EXPECT_EQ(*left, *whole) << "attempt " << attempt;
    }
  }
}

TEST_F(ToolTest, MadeTapeVerifiesListsAndInserts) {
  ASSERT_EQ(Tool({"install", QString::fromStdString(root_ + "arvid")}).exitCode, 0);
  ToolRun made = Tool({"make", "Rock 1998", QString::fromStdString(root_ + "music"), "--description", "Джаз и рок"});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  // The tool counts two files when it makes the tape, while verify speaks of three records, one
  // more than the files.
  EXPECT_NE(made.out.find("): 2 файла, "), std::string::npos) << made.out;
  ToolRun verified = Tool({"verify", "Rock 1998"});
  EXPECT_EQ(verified.exitCode, 0);
  EXPECT_NE(verified.out.find("(3 записи)"), std::string::npos) << verified.out;
  EXPECT_EQ(Tool({"insert", "Rock 1998"}).exitCode, 0);
  ToolRun listed = Tool({"list"});
  EXPECT_NE(listed.out.find("* Rock 1998"), std::string::npos) << listed.out;

  std::string description;
  ASSERT_EQ(ReadSmallFile(root_ + "arvid/AVT/descript.ion", 1 << 20, &description), ReadResult::Ok);
  // The line in descript.ion has the catalogue's name in capitals, the text in the OEM code page
  // and a CR LF ending, whereas the catalogue file itself keeps the spelling "Rock 1998.avt".
  EXPECT_EQ(description, "ROCK 1998.AVT " + platform::Utf8ToOem("Джаз и рок") + "\r\n");

  std::string bytes;
  ASSERT_EQ(ReadSmallFile(root_ + "arvid/AVT/Rock 1998.avt", 1 << 20, &bytes), ReadResult::Ok);
  Catalogue catalogue;
  std::string problem;
  ASSERT_EQ(ParseCatalogue(bytes, &catalogue, &problem), 0) << problem;
  uint32_t index = 0;
  // Find answers 0 when it has the path and puts the entry's place into index; the assertion keeps
  // the next line from using an index that was never set.
  ASSERT_EQ(catalogue.Find("\\Rock\\a.mp3", &index), 0);
  EXPECT_EQ(catalogue.entries[index].size, 1500u);

  // A damaged image no longer verifies.
  {
    // Opened for reading and writing together, since writing alone would empty the image. Byte 522
    // is byte 10 of sector 1. The block closes the stream, so the change is on disk before verify
    // runs.
    std::fstream image(root_ + "arvid/tapes/Rock 1998.tape", std::ios::in | std::ios::out | std::ios::binary);
    image.seekp(512 + 10);
    image.put('Z');
  }
  EXPECT_EQ(Tool({"verify", "Rock 1998"}).exitCode, 1);
}

TEST_F(ToolTest, FaultAndDeckSettingsAreCheckedBeforeTheyAreWritten) {
  ASSERT_EQ(Tool({"install", QString::fromStdString(root_ + "arvid")}).exitCode, 0);
  ASSERT_EQ(Tool({"make", "T", QString::fromStdString(root_ + "music")}).exitCode, 0);
  EXPECT_EQ(Tool({"fault", "T", "dead 2", "weak 3 1"}).exitCode, 0);
  EXPECT_EQ(Tool({"fault", "T"}).out, "dead 2\nweak 3 1\n");
  // One bad line must leave the settings as they were: the listing after it has to show the same
  // two faults as before.
  EXPECT_EQ(Tool({"fault", "T", "dead nowhere"}).exitCode, 1);
  EXPECT_EQ(Tool({"fault", "T"}).out, "dead 2\nweak 3 1\n");
  EXPECT_EQ(Tool({"deck", "answer", "AvdIdentify", "5", "1"}).exitCode, 0);
  // The name of the call is checked as well, so a misspelt one is refused here instead of being
  // stored and never used.
  EXPECT_EQ(Tool({"deck", "answer", "AvdNothing", "5"}).exitCode, 1);
  EXPECT_EQ(Tool({"deck", "autoload", "on"}).exitCode, 0);
  EXPECT_EQ(Tool({"deck", "rate", "200"}).exitCode, 0);
  EXPECT_EQ(Tool({"deck", "log", "on"}).exitCode, 0);
  EXPECT_EQ(Tool({"insert", "T"}).exitCode, 0);
  EXPECT_EQ(Tool({"eject"}).exitCode, 0);
  // The settings were made by separate runs of the tool, so seeing them all here proves that each
  // was stored and that none wiped out another. The recorder shows no tape because the eject came
  // last.
  ToolRun shown = Tool({"deck", "show"});
  EXPECT_NE(shown.out.find("лента (нет)"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("скорость 200 КиБ/с"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("журнал вызовов on"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("автозагрузка on"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("ответ AvdIdentify 5 1 раз"), std::string::npos) << shown.out;
}

TEST_F(ToolTest, BadArgumentsFailWithAMessage) {
  // Exit code 2 stands for a command line that does not fit the command, such as a missing or
  // surplus argument; 1 stands for one that was understood but could not be carried out. A retry
  // count of 300 gets 2: RETRY_READ is a single byte and holds no more than 255.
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
  // Help has to work with no installation present, and it goes to the standard output with exit
  // code 0, unlike the messages above, which go to the error output.
  for (const char* command : {"install", "make", "insert", "eject", "list", "verify", "fault", "deck"}) {
    ToolRun help = Tool({command, "--help"});
    EXPECT_EQ(help.exitCode, 0) << command;
    EXPECT_NE(help.out.find("Использование"), std::string::npos) << command;
  }
}

TEST(ArvidFixture, HiveReadsBackAsLumbraReadsIt) {
  ArvidInstallation::Options options;
  options.retryRead = 5;
  options.avtFolders = 3;
  // Made before the registry is opened, because the hive read below is the one this object writes.
  ArvidInstallation arvid(options);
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
  // Counts up from index 0 until no subkey has that index, so the indexes must run without gaps.
  int folders = 0;
  while (registry.SubkeyName(key + "\\AVT", folders)) ++folders;
  EXPECT_EQ(folders, 3);
  TapeOptions second;
  // Folders count from 0, so this is the second of the three, and the catalogue must appear there.
  second.avtFolder = 1;
  arvid.AddTape("Second", {{"\\x", "x"}}, second);
  EXPECT_TRUE(fs::exists(arvid.AvtDir(1) + "Second.avt"));
}

}  // namespace
}  // namespace arvidsim::testing
