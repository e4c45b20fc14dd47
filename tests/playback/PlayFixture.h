#pragma once
// A play run over a play list with the in-process player: tracks advance on the player's own
// clock, which stands still while a copy is under way, so "while a track plays" is deterministic.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/MessageBox.h"
#include "playback/PlayEngine.h"
#include "playback/PlayState.h"
#include "playback/PlayView.h"
#include "playback/Transport.h"
#include "playlist/PlaylistModel.h"
#include "state/GlobalState.h"
#include "tests/fakes/FakePlayer.h"
#include "player/PlayerLink.h"

// Lists of names print as their text in a failed comparison.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

class RecordingView : public PlayView {
 public:
  void SetListCommandsEnabled(bool enabled) override { listEnabled = enabled; }
  void SetRunButtons(bool running) override {
    playEnabled = !running;
    stopEnabled = running;
  }
  void SetPauseUp() override { ++pauseUps; }
  void SetStatusText(const QString& text) override {
    status = text;
    statuses.push_back(text);
    titleShown = false;
    if (text == QStringLiteral("Ожидание команды...")) ++runEnds;
  }
  void DrawTitle(const QString& text, int x) override {
    title = text;
    titleX = x;
    titleShown = true;
    ++draws;
  }
  int TextWidth(const QString& text) override { return 5 * static_cast<int>(text.size()); }
  void ShowCounter(int row) override { counters.push_back(row); }
  void SetNextUp() override { ++nextUps; }
  void ShowMountPanel(const QString& tapeName) override {
    mountPanel = tapeName;
    mountPanels.push_back(tapeName);
  }
  void HideMountPanel() override { mountPanel.clear(); }
  void ShowCopyPanel(const QString& fileName, uint64_t totalBytes, uint32_t maxRetry) override {
    copyPanel = fileName;
    copyPanelTotal = totalBytes;
    copyPanelMaxRetry = maxRetry;
    copyPanels.push_back(fileName);
  }
  void ShowCopyProgress(const CopyProgress& shown) override { progress.push_back(shown); }
  void HideCopyPanel() override { copyPanel.clear(); }
  void ShowCassettePanel(const QString& tapeName, const QString& description) override {
    cassettePanel = tapeName;
    cassettePanels.push_back(tapeName);
    cassetteDescription = description;
  }
  void HideCassettePanel() override { cassettePanel.clear(); }
  void ShowClosingPanel(bool shown) override { closingPanelShown = shown; }
  void CloseWindow() override { ++windowCloses; }

  bool listEnabled = true;
  bool playEnabled = true;
  bool stopEnabled = false;
  int pauseUps = 0;
  QString status;
  std::vector<QString> statuses;
  QString title;
  int titleX = 0;
  bool titleShown = false;
  int draws = 0;
  int runEnds = 0;
  std::vector<int> counters;
  int nextUps = 0;
  bool closingPanelShown = false;
  int windowCloses = 0;
  QString mountPanel;  // the tape named while the mount panel is shown
  std::vector<QString> mountPanels;
  QString copyPanel;   // the file named while the copy panel is shown
  uint64_t copyPanelTotal = 0;
  uint32_t copyPanelMaxRetry = 0;
  std::vector<QString> copyPanels;
  std::vector<CopyProgress> progress;
  QString cassettePanel;  // the tape asked for while the panel asks for one
  std::vector<QString> cassettePanels;
  QString cassetteDescription;
};

// Presses Play and returns once the run has ended: false when it had to be stopped because it
// had hung (after watchdogMs), with watch called every few milliseconds meanwhile.
inline bool PlayWatching(Transport& transport, const std::function<void()>& watch, int watchdogMs) {
  bool hung = false;
  QTimer watcher;
  QObject::connect(&watcher, &QTimer::timeout, watch);
  watcher.start(5);
  // A timer of this call's own, gone with it: a pending single shot would fire in a later test's
  // run, stop it and write to this frame long after it has returned.
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [&] {
    hung = true;
    PlayState.PlayStopped = 1;
  });
  watchdog.start(watchdogMs);
  transport.Play();
  return !hung;
}

struct RowSpec {
  QString name;
  QString type;
  QString ready;
  QString carry = QStringLiteral("Disk");
  bool sourceExists = true;
  bool refused = false;  // the player never starts it (a broken file, a format it cannot play)
  bool pipe = false;     // a named pipe stands in the source's place
  const char* failure = nullptr;  // the player gives it up with this reason
  int failsAfterMs = 0;           // so far into it
};

class PlayFixture : public ::testing::Test {
 protected:
  static constexpr int kStepMs = 250;        // the player's clock per poll while no copy runs
  static constexpr int kTrackMs = 3000;
  // A run that should end and does not is stopped here; a refused row alone costs 1000 polls.
  static constexpr int kPollBound = 4000;

  void SetUp() override {
    ResetPlayState();
    SetPassWaitMs(1);  // the in-process player wakes nobody: passes need not wait for it
    auto fake = std::make_unique<FakePlayer>();
    player = fake.get();
    SetPlayer(std::move(fake));
    player->SetDefaultLengthMs(kTrackMs);
    player->StartRunning();
    Global.PlayerInUse = player->CurrentWindow();
    Global.PlayerMissing = 0;
    Global.Settings.PlayerPath.clear();
    Global.Settings.TempDir = temp.path().toStdString() + "/";
    Global.Settings.ReadAhead = 3;
    Global.Settings.RunString = 0;
    platform::SetMessageBoxHandler([this](const platform::MessageBoxRequest& box) {
      boxes.push_back(box.text);
      return static_cast<int>(platform::AnswerNo);
    });
    player->SetCallHook([this](const FakePlayer::Call& call) { OnCall(FakePlayer::Call(call)); });
  }

  void TearDown() override {
    player->SetCallHook(nullptr);
    SetPlayer(nullptr);
    platform::SetMessageBoxHandler(nullptr);
    SetPassWaitMs(kRunPassWaitMs);
  }

  QString MusicDir() const { return music.path() + "/"; }
  QString TempDir() const { return temp.path() + "/"; }

  // Fills the list with the rows, making each source file that should exist.
  void MakeList(const std::vector<RowSpec>& wanted) {
    list->SetRowCount(static_cast<int>(wanted.size()) + 1);
    for (std::size_t i = 0; i < wanted.size(); ++i) {
      const RowSpec& want = wanted[i];
      PlaylistRow row;
      row.Name = want.name;
      row.Type = want.type;
      row.Path = want.name.isEmpty() ? QString() : MusicDir();
      row.Medium = want.name.isEmpty() ? QString() : want.carry;
      row.Size = want.name.isEmpty() ? QString() : QStringLiteral("4");
      row.Ready = want.ready;
      list->SetRowFields(static_cast<int>(i) + 1, row);
      if (want.sourceExists && !want.name.isEmpty()) WriteFile(SourceOf(want), want.name.toUtf8());
      if (want.refused) player->SetTrackLengthMs(SourceOf(want).toStdString(), 0);
      if (want.failure)
        player->SetTrackFailure(SourceOf(want).toStdString(), want.failure, want.failsAfterMs);
      if (want.pipe) {
        ASSERT_EQ(mkfifo(QFile::encodeName(SourceOf(want)).constData(), 0600), 0);
      }
    }
    list->SetRow(1);
  }

  static void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  QString SourceOf(const RowSpec& want) const { return MusicDir() + want.name + "." + want.type; }
  // Where the copy of the row of that name is made.
  QString CopyOf(const QString& name) const {
    for (int row = 1; row < list->RowCount(); ++row)
      if (list->Cells(FieldName, row) == name)
        return TempCopyName(list->RowFields(row), Global.Settings.TempDir);
    return QString();
  }
  bool CopyExists(const QString& name) const { return QFileInfo::exists(CopyOf(name)); }
  QStringList FilesInTemp() const { return QDir(temp.path()).entryList(QDir::Files); }

  // The names (without folder and extension) of the files the player began to play, in order.
  QStringList StartedNames() const {
    QStringList names;
    for (const std::string& path : player->Started())
      names << QFileInfo(QString::fromStdString(path)).baseName();
    return names;
  }

  // The names of the files handed to the player with the calls of that operation, in order.
  QStringList NamesOf(const std::string& op) const {
    QStringList names;
    for (const FakePlayer::Call& call : player->Calls())
      if (call.op == op) names << QFileInfo(QString::fromStdString(call.text)).baseName();
    return names;
  }

  // Runs until it ends by itself, or stops it once stopWhen holds (checked on every poll).
  void RunUntilEndOrStop(std::function<bool()> stopWhen = nullptr) {
    stopWhen_ = std::move(stopWhen);
    Play();
  }

  // Presses Play: the fixture's own list and view unless a test plays through the window.
  virtual void Play() { Transport(*list, view).Play(); }

  // Stops the run the way Stop does, without the player's own stop.
  static void RequestStop() { PlayState.PlayStopped = 1; }

  FakePlayer* player = nullptr;
  QTemporaryDir temp;
  QTemporaryDir music;
  RecordingView view;
  PlaylistModel ownList;
  PlaylistModel* list = &ownList;
  std::vector<std::string> boxes;  // texts of the message boxes shown
  bool boundHit = false;
  int polls = 0;
  // Runs on every recorded player call, after the clock and the stop conditions.
  std::function<void(const FakePlayer::Call&)> onCall;

 private:
  void OnCall(const FakePlayer::Call& call) {
    if (inHook_) return;
    inHook_ = true;
    if (call.op == "IsPlaying") {
      if (!CopyUnderWay()) player->Advance(kStepMs);
      if (++polls > kPollBound && PlayState.PlayStopped == 0) {
        boundHit = true;
        RequestStop();
      }
      if (stopWhen_ && stopWhen_()) RequestStop();
    }
    if (onCall) onCall(call);
    inHook_ = false;
  }

  // From the start of a copy until the run has taken up how it ended. A worker that has just
  // finished is not enough: the clock would move on in a pass that has not yet seen the copy
  // end, and a track would end before or after the run learns of it as the worker happened to run.
  static bool CopyUnderWay() {
    return PlayState.DiskSlot.State != SlotFree || PlayState.TapeSlot.State != SlotFree;
  }

  bool inHook_ = false;
  std::function<bool()> stopWhen_;
};
