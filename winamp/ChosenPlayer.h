#pragma once
// The program's player link: mpv over its own socket when the configured player program is mpv,
// any other player over the desktop's media-player bus protocol. The backend is chosen each time
// a player is looked for or started, so a player path changed in the parameters takes effect at
// the next search; a window found before keeps going to the backend that found it.
#include <QDBusConnection>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "winamp/PlayerLink.h"

class MpvPlayer;
class MprisPlayer;

class ChosenPlayer : public PlayerLink {
 public:
  // configuredProgram tells the player path as it is now; bus is where other players are found.
  ChosenPlayer(std::function<std::string()> configuredProgram, QDBusConnection bus);
  ~ChosenPlayer() override;

  WindowHandle FindWindow() override;
  bool MayBeFound() override;
  int Launch(const std::string& program, const std::string& workingDir) override;
  void ClearList(WindowHandle window) override;
  void AddFile(WindowHandle window, const std::string& absolutePath) override;
  void StartPlay(WindowHandle window) override;
  int IsPlaying(WindowHandle window) override;
  int PositionMs(WindowHandle window) override;
  int LengthSeconds(WindowHandle window) override;
  void JumpTo(WindowHandle window, int positionMs) override;
  void Stop(WindowHandle window) override;
  void TogglePause(WindowHandle window) override;
  void Close(WindowHandle window) override;
  std::unique_ptr<QueuedTrack> QueueNext(WindowHandle window,
                                         const std::string& absolutePath) override;
  std::optional<std::string> Version(WindowHandle window) override;
  bool IsGone(WindowHandle window) override;
  std::optional<std::string> TrackFailure(WindowHandle window) override;
  bool EndIfStartedHere(WindowHandle window) override;
  void EndStartedPlayers() override;

 private:
  // A window as one backend numbered it, under the number this link gave it.
  struct Issued {
    WindowHandle window;
    PlayerLink* backend;
    WindowHandle backendWindow;
  };

  PlayerLink& BackendFor(const std::string& program);
  WindowHandle Issue(PlayerLink& backend, WindowHandle backendWindow);
  const Issued* Find(WindowHandle window) const;

  std::function<std::string()> configuredProgram_;
  std::unique_ptr<MpvPlayer> mpv_;
  std::unique_ptr<MprisPlayer> mpris_;
  std::vector<Issued> issued_;
  WindowHandle lastIssued_ = 0;
};
