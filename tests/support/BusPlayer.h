#pragma once
// A real player on the desktop's media-player bus protocol for the tests: mpv with its scripts
// loaded, so that the system's bus plugin (Debian's mpv-mpris) puts it on the session bus. It is
// started through a script whose file name is not "mpv", so Lumbra drives it as any other player.
#include <QString>
#include <QStringList>

#include <memory>
#include <type_traits>
#include <string>
#include <utility>
#include <vector>

#include "state/GlobalState.h"
#include "player/ChosenPlayer.h"
#include "player/PlayerLink.h"

// Writes the script into folder and returns its path.
std::string WriteBusPlayerScript(const QString& folder);

// The processes holding a media-player name on the session bus, one per name.
std::vector<int> BusPlayerProcesses();

// The addresses a lagging bus player (tests/player/LaggingBusPlayer.cpp) was asked to open, in
// order, as it wrote them to its log.
QStringList AddressesOpened(const QString& logPath);

// A link a test installs as the program's player for as long as it runs; when it goes, whatever
// the test's outcome, it asks the player it talks to to quit, ends every player it started that
// is still there, and is uninstalled. The test must leave it installed.
// A ChosenPlayer is installed as the program installs it.
template <typename Link>
class OwnedLink {
 public:
  template <typename... Args>
  explicit OwnedLink(Args&&... args) {
    auto link = std::make_unique<Link>(std::forward<Args>(args)...);
    link_ = link.get();
    if constexpr (std::is_base_of_v<PlayerLink, Link>)
      SetPlayer(std::move(link));
    else
      SetPlayerChoice(std::move(link));
  }
  ~OwnedLink() {
    Player().Close(Global.PlayerInUse);
    Player().EndStartedPlayers();
    SetPlayer(nullptr);
  }
  OwnedLink(const OwnedLink&) = delete;
  OwnedLink& operator=(const OwnedLink&) = delete;

  Link* operator->() const { return link_; }

 private:
  Link* link_;  // held by the program's player slot
};
