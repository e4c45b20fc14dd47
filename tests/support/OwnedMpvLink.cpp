/*
 * Keeps a raw pointer before ownership moves to the player slot, so teardown still reaches the
 * link.
 */
#include "tests/support/OwnedMpvLink.h"

#include "state/GlobalState.h"

OwnedMpvLink::OwnedMpvLink(std::unique_ptr<MpvPlayer> link) {
  link_ = link.get();
  SetPlayer(std::move(link));
}

OwnedMpvLink::~OwnedMpvLink() {
  link_->Close(Global.PlayerInUse);
  link_->EndStartedPlayers();
  SetPlayer(nullptr);
}
