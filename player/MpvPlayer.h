#pragma once
// The player link served by mpv over its JSON control socket. A "window" is one live connection
// to a player at our private socket; it is numbered anew on every connect, so a handle kept from
// a player that has since died or gone silent simply answers nothing.
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "player/PlayerLink.h"
#include "player/PlayerReplies.h"
#include "player/StartedPlayers.h"

class QLocalSocket;

class MpvPlayer : public PlayerLink {
 public:
  // A player that does not answer a request within this bound is taken as gone.
  static constexpr int kRequestTimeoutMs = 1000;

  // started is where the players it starts are recorded (one of its own unless shared).
  explicit MpvPlayer(std::shared_ptr<StartedPlayers> started = std::make_shared<StartedPlayers>());
  ~MpvPlayer() override;

  PlayerHandle FindWindow() override;
  bool MayBeFound() override;
  bool TellsTrackEnds() const override { return true; }
  bool ReadsGrowingFiles() const override { return true; }
  int Launch(const std::string& program, const std::string& workingDir) override;
  void ClearList(PlayerHandle window) override;
  void AddFile(PlayerHandle window, const std::string& absolutePath) override;
  void StartPlay(PlayerHandle window) override;
  int IsPlaying(PlayerHandle window) override;
  int PositionMs(PlayerHandle window) override;
  int LengthSeconds(PlayerHandle window) override;
  void JumpTo(PlayerHandle window, int positionMs) override;
  bool CanSeek(PlayerHandle window) override;
  void Seek(PlayerHandle window, int offsetMs) override;
  int Volume(PlayerHandle window) override;
  void SetVolume(PlayerHandle window, int percent) override;
  void Stop(PlayerHandle window) override;
  void TogglePause(PlayerHandle window) override;
  void Close(PlayerHandle window) override;
  std::optional<std::string> Version(PlayerHandle window) override;
  bool IsGone(PlayerHandle window) override;
  // From the end of its entry that mpv reports on the socket.
  std::optional<std::string> TrackFailure(PlayerHandle window) override;
  // Appended to mpv's own list, which moves on to it by itself; followed by the entry id mpv gives
  // it, through the events on the socket.
  std::unique_ptr<QueuedTrack> QueueNext(PlayerHandle window,
                                         const std::string& absolutePath) override;
  bool EndIfStartedHere(PlayerHandle window) override;
  void EndStartedPlayers() override;

  // The player's process, 0 when the window does not answer (for a caller that must end it).
  int ProcessId(PlayerHandle window);

  // The words the player is started with after its program name.
  static std::vector<std::string> LaunchArguments(const std::string& socketPath);

 private:
  struct FollowingEntry;
  class Following;

  bool Answers(PlayerHandle window) const;
  std::optional<QJsonObject> Request(PlayerHandle window, const QJsonArray& command);
  std::optional<QJsonObject> AwaitReply(qint64 requestId);
  void Command(PlayerHandle window, const QJsonArray& command);
  std::optional<QJsonValue> Property(PlayerHandle window, const char* name);
  void Disconnect();
  void LearnDrainBound(PlayerHandle window);
  bool MayBePlayingOutItsBuffer() const;
  void ForgetTrack();

  void Follow(PlayerHandle window, FollowingEntry& entry);
  void TakeEvents();
  void OnEvent(const QJsonObject& event);
  void NoteEndOfAddedEntry(const QJsonObject& event);
  bool AudioClockPastStart(PlayerHandle window);
  void RemovePlayedEntries(PlayerHandle window);
  void DropFollowing(bool keepTheOnePlaying);
  void Withdraw(PlayerHandle window, FollowingEntry& entry);
  std::optional<int> PlaylistIndexOf(PlayerHandle window, qint64 entryId);

  std::unique_ptr<QLocalSocket> socket_;
  // Lines read from socket_ that no request has used up yet.
  PlayerReplies replies_;
  std::shared_ptr<StartedPlayers> started_;
  PlayerHandle window_ = 0;
  qint64 lastRequestId_ = 0;
  // How long the player may stay silent while it plays out its audio buffer, beyond a request's
  // own bound.
  int drainBoundMs_ = 0;
  PlayerHandle drainBoundWindow_ = 0;  // the window drainBoundMs_ was learnt from
  // The track (as counted by replies_.TracksBegun()) whose play-out a request last waited for.
  static constexpr int kNoTrackWaitedFor = -1;
  int drainWaitedFor_ = kNoTrackWaitedFor;
  // The track's length and position as the player last told them; 0 when not known.
  int trackLengthMs_ = 0;
  int trackPositionMs_ = 0;
  // Tracks handed over ahead whose fate is still open; the caller holds them.
  std::vector<std::weak_ptr<FollowingEntry>> following_;
  // The entry the last AddFile made, and how mpv ended it: its reason and its error text, empty
  // while it has not ended.
  qint64 addedEntryId_ = 0;
  QString addedEndReason_;
  QString addedFileError_;
  // The request whose answer last said the player was idle.
  qint64 idleAnswerId_ = 0;
  // What a handed-over track reaches this link through; empty once the link is gone.
  std::shared_ptr<MpvPlayer*> self_;
};
