// What a start clears from the temporary folder: the copies of a Lumbra that was killed, and
// nothing that may still be a live process's copy, another user's file or any other file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "playlist/LeftCopies.h"
#include "playlist/PlaylistRow.h"

namespace {

// A process id no process has: a child that has ended and been collected.
int GonePid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

// A process that started after every file below was last written; ended with the test.
class YoungProcess {
 public:
  YoungProcess() : pid_(fork()) {
    if (pid_ == 0) {
      pause();
      _exit(0);
    }
  }
  ~YoungProcess() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  int Pid() const { return pid_; }

 private:
  pid_t pid_;
};

enum class Kind { File, Folder, Link };

struct LeftCase {
  const char* shape;  // "{gone}", "{young}", "{old}" stand for a process id
  Kind kind;
  bool writtenLongAgo;
  bool ofAnotherUser;
  bool deleted;
};

class LeftCopiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root.isValid());
    QDir(root.path()).mkdir("temp");
    temp = root.filePath("temp/").toStdString();
  }

  std::string NameFor(const char* shape) const {
    return QString::fromUtf8(shape)
        .replace("{gone}", QString::number(gone))
        .replace("{young}", QString::number(young.Pid()))
        .replace("{old}", QString::number(getpid()))
        .toStdString();
  }

  // False when the case cannot be made here (another user's file needs the right to give it away).
  bool Make(const LeftCase& c) {
    const std::string path = temp + NameFor(c.shape);
    if (c.kind == Kind::Folder) std::filesystem::create_directory(path);
    if (c.kind == Kind::File) {
      QFile file(QString::fromStdString(path));
      EXPECT_TRUE(file.open(QIODevice::WriteOnly));
      file.write("partial copy");
    }
    if (c.kind == Kind::Link) std::filesystem::create_symlink(outside, path);
    if (c.writtenLongAgo) {
      const timespec hourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
      EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), hourAgo, AT_SYMLINK_NOFOLLOW), 0);
    }
    return !c.ofAnotherUser || lchown(path.c_str(), 65534, 65534) == 0;
  }

  QTemporaryDir root;
  std::string temp;
  std::string outside = root.filePath("outside.mp3").toStdString();
  const int gone = GonePid();
  YoungProcess young;
};

TEST_F(LeftCopiesTest, ClearsTheCopiesOfEndedLumbrasOnly) {
  const LeftCase cases[] = {
      {"Song.{gone}-3.mp3", Kind::File, false, false, true},
      {"Song.{gone}-3", Kind::File, false, false, true},          // a copy of a file without a type
      {"Три.точки.{gone}-12.wav", Kind::File, true, false, true},
      {".{gone}-1.ogg", Kind::File, false, false, true},          // a row without a name
      {"Song.{young}-4.mp3", Kind::File, true, false, true},      // the id was given out again since
      {"Song.{young}-5.mp3", Kind::File, false, false, false},    // its process may be writing it
      {"Song.{old}-6.mp3", Kind::File, false, false, false},      // a live Lumbra's copy
      {"x.{old}-1.{gone}-2", Kind::File, false, false, false},    // one reading names a live process
      {"Song.{gone}-3.mp3.part", Kind::File, false, false, false},
      {"Song.{gone}.mp3", Kind::File, false, false, false},
      {"Song-{gone}-3.mp3", Kind::File, false, false, false},
      {"Song.{gone}-0.mp3", Kind::File, false, false, false},
      {"Song.{gone}-8.mp3", Kind::Link, false, false, false},
      {"Song.{gone}-9.mp3", Kind::Folder, false, false, false},
      {"Song.{gone}-10.mp3", Kind::File, false, true, false},
  };
  { QFile(QString::fromStdString(outside)).open(QIODevice::WriteOnly); }
  int expectedDeleted = 0;
  std::vector<const LeftCase*> made;
  for (const LeftCase& c : cases) {
    if (!Make(c)) continue;  // not root: another user's file cannot be made
    made.push_back(&c);
    expectedDeleted += c.deleted ? 1 : 0;
  }

  EXPECT_EQ(DeleteLeftCopies(temp), expectedDeleted);

  for (const LeftCase* c : made) {
    const std::string path = temp + NameFor(c->shape);
    EXPECT_EQ(!std::filesystem::exists(std::filesystem::symlink_status(path)), c->deleted) << c->shape;
  }
  EXPECT_TRUE(std::filesystem::exists(outside)) << "a link's target is never touched";
}

// The names the copies are made under are the names a start clears.
TEST(CopyNameTest, ACopyNameCarriesTheProcessThatMadeIt) {
  const std::pair<const char*, const char*> rows[] = {
      {"Песня", "mp3"}, {"Песня", "VVS"}, {"Песня", ""}, {"", "ogg"}, {"a.1-2", "flac"}};
  for (const auto& [name, type] : rows) {
    PlaylistRow row{name, type, "\\", "Tape", "10", "+", "ЛЕНТА", NewCopyTag()};
    const QString copy = TempCopyFileName(row);
    const std::vector<int> owners = CopyOwnerCandidates(copy);
    EXPECT_NE(std::find(owners.begin(), owners.end(), getpid()), owners.end()) << copy.toStdString();
  }
  EXPECT_TRUE(CopyOwnerCandidates(QStringLiteral("Песня.mp3")).empty());
}

}  // namespace
