#pragma once
// The mpv link a test installs as the program's player, for as long as the test runs. It owns
// every player it launches: when it goes, whatever the test's outcome, it ends them as the
// program does at its end (the player it talks to is asked to quit, then each one it launched
// that is still there is ended, stopped and unreachable ones included) and is uninstalled.
// The test must leave it installed. A test that counts what the run asks of the player gives
// it a link of its own derived from the mpv one.
#include <memory>

#include "player/MpvPlayer.h"

class OwnedMpvLink {
 public:
  explicit OwnedMpvLink(std::unique_ptr<MpvPlayer> link = std::make_unique<MpvPlayer>());
  ~OwnedMpvLink();
  OwnedMpvLink(const OwnedMpvLink&) = delete;
  OwnedMpvLink& operator=(const OwnedMpvLink&) = delete;

  MpvPlayer* operator->() const { return link_; }

 private:
  MpvPlayer* link_;  // held by the program's player slot
};
