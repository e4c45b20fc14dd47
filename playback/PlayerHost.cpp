#include "playback/PlayerHost.h"

#include "playback/PlayState.h"

namespace {

std::function<bool()>& PathQuestion() {
  static std::function<bool()> question;
  return question;
}

bool AskThroughTheWindow() { return PathQuestion() && PathQuestion()(); }

}  // namespace

const PlayerLaunchHost& PlayerHost() {
  static const PlayerLaunchHost host{ProgramClosing, AskThroughTheWindow};
  return host;
}

void SetPlayerPathQuestion(std::function<bool()> question) { PathQuestion() = std::move(question); }
