// A player that a killed Lumbra left is taken over only when it is the very process that Lumbra
// noted, and only once that Lumbra has gone: anything else belongs to someone else, and Off
// would end it.
#include "player/LeftPlayer.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/ProcessStart.h"
#include "player/StartedPlayers.h"
#include "tests/support/CaseName.h"

namespace {

enum class Starter { Gone, Running, IdTakenByAnother };

struct LeftCase {
  const char* what;
  Starter starter;
  bool playerMarkRight;  // false: the id is the player's, its start is not: a recycled id
  bool notedPlayerAnswers;
  bool takenOver;
};

void PrintTo(const LeftCase& c, std::ostream* out) { *out << c.what; }

const LeftCase kCases[] = {
    {"the player of a Lumbra gone", Starter::Gone, true, true, true},
    {"the player of a Lumbra whose id another process has now", Starter::IdTakenByAnother, true, true, true},
    {"the player of a Lumbra still running", Starter::Running, true, true, false},
    {"a process under the player's id started later", Starter::Gone, false, true, false},
    {"another process answering the socket", Starter::Gone, true, false, false},
};

class LeftPlayerTakeOver : public testing::TestWithParam<LeftCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    for (QProcess* process : {&player, &other}) {
      process->start(QStringLiteral("sleep"), {QStringLiteral("600")});
      ASSERT_TRUE(process->waitForStarted());
    }
    QProcess ended;
    ended.start(QStringLiteral("true"), {});
    ASSERT_TRUE(ended.waitForFinished());
    endedPid = static_cast<int>(ended.processId());
  }

  void TearDown() override {
    for (QProcess* process : {&player, &other}) {
      process->kill();
      process->waitForFinished();
    }
  }

  static uint64_t MarkOf(qint64 pid) { return platform::ProcessStartMark(static_cast<int>(pid)).value_or(0); }

  void WriteNote(int playerPid, uint64_t playerMark, int starterPid, uint64_t starterMark) const {
    std::ofstream note(SocketPath() + ".started");
    note << "player " << playerPid << ' ' << playerMark << '\n'
         << "starter " << starterPid << ' ' << starterMark << '\n';
  }

  std::string SocketPath() const { return folder.filePath(QStringLiteral("player.sock")).toStdString(); }

  QTemporaryDir folder;
  QProcess player, other;
  int endedPid = 0;
};

TEST_P(LeftPlayerTakeOver, TakesOnlyTheVeryPlayerOfALumbraGone) {
  const LeftCase& c = GetParam();
  const int playerPid = static_cast<int>(player.processId());
  const uint64_t playerMark = MarkOf(playerPid) + (c.playerMarkRight ? 0 : 1);
  const int self = static_cast<int>(getpid());
  switch (c.starter) {
    case Starter::Gone: WriteNote(playerPid, playerMark, endedPid, 1); break;
    case Starter::Running: WriteNote(playerPid, playerMark, self, MarkOf(self)); break;
    case Starter::IdTakenByAnother: WriteNote(playerPid, playerMark, self, MarkOf(self) + 1); break;
  }
  const int answering = c.notedPlayerAnswers ? playerPid : static_cast<int>(other.processId());

  StartedPlayers started;
  EXPECT_EQ(TakeOverLeftPlayer(SocketPath(), answering, started), c.takenOver);
  EXPECT_EQ(started.Holds(playerPid), c.takenOver);
  EXPECT_FALSE(started.Holds(static_cast<int>(other.processId())));
  if (c.takenOver) {
    // Noted as this Lumbra's own now, so that the next start after a kill of this one takes it too.
    StartedPlayers next;
    EXPECT_FALSE(TakeOverLeftPlayer(SocketPath(), playerPid, next)) << "taken from a Lumbra running";
  }
}

INSTANTIATE_TEST_SUITE_P(Notes, LeftPlayerTakeOver, testing::ValuesIn(kCases), CaseName());

}  // namespace
