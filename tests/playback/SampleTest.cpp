// The ready-made sample, made by scripts/make-sample into a folder of the test's own and opened
// as run-sample opens it: Play plays every disk row and every row of the first tape through a
// real mpv (silent); the second tape's list plays after it, the other tape mounted in its place.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <stdlib.h>

#include <gtest/gtest.h>

#include "app/ProgramWindows.h"
#include "app/OpenAtStart.h"
#include "app/Startup.h"
#include "app/MainWindow.h"
#include "platform/MessageBox.h"
#include "playback/PlayState.h"
#include "playlist/PlaylistModel.h"
#include "state/GlobalState.h"
#include "ui_MainWindow.h"
#include "tests/support/OwnedMpvLink.h"

namespace {

constexpr int kWatchdogMs = 120000;  // a run that has not ended by then has hung

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class Sample : public testing::Test {
 protected:
  QTemporaryDir dataHome;
  QTemporaryDir runtime;
  // The player the window finds at its start and plays through ends with the test, whatever
  // its outcome.
  OwnedMpvLink link;
};

TEST_F(Sample, IsMadeOnceAndPlayPlaysItsDiskAndTapeRows) {
  ASSERT_TRUE(dataHome.isValid() && runtime.isValid());
  QProcess make;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_DATA_HOME", dataHome.path());
  make.setProcessEnvironment(env);
  make.start("bash", {LUMBRA_SOURCE_DIR "/scripts/make-sample", LUMBRA_BUILD_DIR});
  ASSERT_TRUE(make.waitForFinished(120000));
  ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();
  const QString sample = QString::fromUtf8(make.readAllStandardOutput()).trimmed();
  ASSERT_EQ(sample, dataHome.path() + "/lumbra-sample");
  const QByteArray vvsBefore = ReadAll(sample + "/disk/Закат.vvs");
  ASSERT_FALSE(vvsBefore.isEmpty());

  // A second run finds everything made and changes nothing.
  const QByteArray listBefore = ReadAll(sample + "/sample.lmb");
  make.start("bash", {LUMBRA_SOURCE_DIR "/scripts/make-sample", LUMBRA_BUILD_DIR});
  ASSERT_TRUE(make.waitForFinished(120000));
  ASSERT_EQ(make.exitCode(), 0);
  EXPECT_EQ(ReadAll(sample + "/sample.lmb"), listBefore);
  EXPECT_EQ(ReadAll(sample + "/disk/Закат.vvs"), vvsBefore);

  // The sample's deck reads, winds and loads as a recorder does; this test reads at full speed
  // on a deck that never waits.
  QProcess deck;
  QProcessEnvironment hive = QProcessEnvironment::systemEnvironment();
  hive.insert("LUMBRA_REGISTRY", sample + "/registry.reg");
  deck.setProcessEnvironment(hive);
  deck.start(LUMBRA_BUILD_DIR "/arvid-tape", {"deck", "show"});
  ASSERT_TRUE(deck.waitForFinished(120000));
  const QString shown = QString::fromUtf8(deck.readAllStandardOutput());
  EXPECT_TRUE(shown.contains(QStringLiteral("скорость 200 КиБ/с"))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("перемотка 60 скоростей чтения\nподвод 3 с\nзагрузка 5 с")))
      << shown.toStdString();
  for (const QStringList& quick : {QStringList{"deck", "rate", "0"}, QStringList{"deck", "wind", "0"},
                                   QStringList{"deck", "load", "0"}}) {
    deck.start(LUMBRA_BUILD_DIR "/arvid-tape", quick);
    ASSERT_TRUE(deck.waitForFinished(120000));
    ASSERT_EQ(deck.exitCode(), 0) << deck.readAllStandardError().toStdString();
  }

  setenv("LUMBRA_REGISTRY", (sample + "/registry.reg").toUtf8().constData(), 1);
  setenv("XDG_RUNTIME_DIR", runtime.path().toUtf8().constData(), 1);
  setenv("LUMBRA_PLAYER_ARGS", "--ao=null --vo=null", 1);
  std::vector<std::string> boxes;
  platform::SetMessageBoxHandler([&](const platform::MessageBoxRequest& box) {
    boxes.push_back(box.caption + ": " + box.text);
    return static_cast<int>(platform::AnswerOk);
  });
  CreateWindows();
  StartupInit();
  TheMainWindow->show();
  OpenListFileAtStart(QFile::encodeName(sample + "/sample.lmb"));

  EXPECT_EQ(Global.ArvidMissing, 0) << "the sample's Arvid installation was not taken";
  EXPECT_EQ(Global.Settings.PlayerPath, QStandardPaths::findExecutable("mpv").toStdString());
  EXPECT_EQ(Global.Settings.TempDir, (sample + "/temp/").toStdString());
  PlaylistModel& list = TheMainWindow->List();
  ASSERT_EQ(list.RowCount(), 7);

  // Presses Play and returns the rows in the order they played.
  const auto playRows = [&] {
    std::vector<int> rowsPlayed;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (PlayState.PlayStopped == 0 && !TheMainWindow->ui->StatusBar1->Text().isEmpty() &&
          PlayState.PlayingPath == list.RowFields(list.Row()).Path.toStdString() &&
          (rowsPlayed.empty() || rowsPlayed.back() != list.Row()))
        rowsPlayed.push_back(list.Row());
    });
    watch.start(20);
    bool hung = false;
    QTimer watchdog;  // goes with this run: a free single shot would stop the next one
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
      hung = true;
      PlayState.PlayStopped = 1;
    });
    watchdog.start(kWatchdogMs);
    TheMainWindow->ui->Play->click();
    EXPECT_FALSE(hung);
    return rowsPlayed;
  };
  EXPECT_EQ(playRows(), std::vector<int>({1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(QDir(sample + "/temp").entryList(QDir::Files), QStringList()) << "a copy was left";
  EXPECT_EQ(ReadAll(sample + "/disk/Закат.vvs"), vvsBefore);
  for (int row : {3, 5, 6}) EXPECT_EQ(list.Cells(FieldReady, row), QStringLiteral("-")) << row;
  EXPECT_EQ(PlayState.MountedTape, "SAMPLE1");

  OpenListFileAtStart(QFile::encodeName(sample + "/sample-2.lmb"));
  ASSERT_EQ(list.RowCount(), 3);
  EXPECT_EQ(playRows(), std::vector<int>({1, 2}));
  EXPECT_EQ(PlayState.MountedTape, "SAMPLE2");
  EXPECT_EQ(QDir(sample + "/temp").entryList(QDir::Files), QStringList()) << "a copy was left";
  EXPECT_EQ(boxes, std::vector<std::string>());

  TheMainWindow->OffButtonClick();
  EXPECT_FALSE(TheMainWindow->isVisible());
  Shutdown();
  platform::SetMessageBoxHandler(nullptr);
}

}  // namespace
