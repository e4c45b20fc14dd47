#pragma once
// The player link served by any player on the desktop's media-player bus protocol (MPRIS2), for
// a configured player other than mpv. Lumbra starts the program and knows it on the session bus
// by its process: a "window" is the bus connection of a player Lumbra started, numbered anew
// each time one is found, so a handle kept from a player that has since gone answers nothing.
// The protocol has no play list to fill: the files added are remembered here, and the first is
// opened when play starts.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>
#include <string>
#include <vector>

#include "player/PlayerLink.h"
#include "player/StartedPlayers.h"

// What Lumbra reads of a player's track description.
struct MprisTrackInfo {
  QString trackId;    // the track's object path; empty when the player names no track
  qint64 lengthUs = 0;  // 0 while the length is not known
  bool named = false;   // the player says which track it has (its file, title or length)
  QString file;         // the local file it names, as a path; empty for none or another kind

  bool operator==(const MprisTrackInfo&) const = default;
};

class MprisPlayer : public PlayerLink {
 public:
  // A player that does not answer a request within this bound is taken as gone.
  static constexpr int kRequestTimeoutMs = 1000;

  // Without a connected bus no player can be found, and none is started.
  // started is where the players it starts are recorded (one of its own unless shared).
  explicit MprisPlayer(QDBusConnection bus,
                       std::shared_ptr<StartedPlayers> started = std::make_shared<StartedPlayers>());
  ~MprisPlayer() override;

  PlayerHandle FindWindow() override;
  bool MayBeFound() override;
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
  bool EndIfStartedHere(PlayerHandle window) override;
  void EndStartedPlayers() override;

  // The player's bus connection (":1.42"), empty when the window does not answer.
  QString BusName(PlayerHandle window) const;
  // The process behind the window as it was when found, 0 for none.
  int ProcessId(PlayerHandle window) const;

  // The file:// address the protocol opens a file by, every byte that needs it escaped.
  static QString FileUri(const std::string& absolutePath);
  // The track a player describes in its Metadata property.
  static MprisTrackInfo ReadTrackInfo(const QVariantMap& metadata);

 private:
  bool Answers(PlayerHandle window) const;
  QString PublishedNameOf(int pid, const QStringList& names);
  std::optional<QDBusMessage> AskBus(const QString& method, const QVariantList& args);
  std::optional<QDBusMessage> Call(PlayerHandle window, const char* interface, const char* method,
                                   const QVariantList& args = {});
  std::optional<QVariant> Property(PlayerHandle window, const char* interface, const char* name);
  std::optional<MprisTrackInfo> Track(PlayerHandle window);
  void AwaitTrackNamed(PlayerHandle window, const QString& file);
  void Disconnect();

  QDBusConnection bus_;
  std::vector<std::string> files_;
  std::shared_ptr<StartedPlayers> started_;
  QString busName_;        // the player's own connection
  QString publishedName_;  // the media-player name it holds there
  PlayerHandle window_ = 0;
};
