#include "tests/support/OwnedMpvLink.h"

#include <memory>

#include "app/GlobalState.h"

OwnedMpvLink::OwnedMpvLink() {
  auto link = std::make_unique<MpvPlayer>();
  link_ = link.get();
  SetPlayer(std::move(link));
}

OwnedMpvLink::~OwnedMpvLink() {
  link_->Close(Global.WinAmpWnd);
  link_->EndStartedPlayers();
  SetPlayer(nullptr);
}
