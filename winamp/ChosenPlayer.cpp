/*
 * Puts two player backends behind one link and forwards each call to the one concerned. A search
 * or a launch picks its backend from a program path; a later call picks it from the window number
 * it is given. The backends number their windows independently, so FindWindow passes each result
 * through Issue, which gives it a number of this link's own, and the other methods translate that
 * back with Find. A number that Find does not know reaches no backend and yields an empty result.
 */
#include "winamp/ChosenPlayer.h"

#include "winamp/MprisPlayer.h"
#include "winamp/MpvPlayer.h"
#include "winamp/PlayerProgram.h"

ChosenPlayer::ChosenPlayer(std::function<std::string()> configuredProgram, QDBusConnection bus)
    : configuredProgram_(std::move(configuredProgram)),
      mpv_(std::make_unique<MpvPlayer>()),
      mpris_(std::make_unique<MprisPlayer>(std::move(bus))) {}

// Defined here, where both backend types are complete: the header only declares them, and
// unique_ptr needs the full type to delete one.
ChosenPlayer::~ChosenPlayer() = default;

// With no path set yet, a player to be found can only be mpv: only Lumbra starts one at its
// socket.
PlayerLink& ChosenPlayer::BackendFor(const std::string& program) {
  if (program.empty() || IsMpvProgram(program)) return *mpv_;
  return *mpris_;
}

// Each backend keeps one window at a time: a new one from it replaces its earlier one here too.
WindowHandle ChosenPlayer::Issue(PlayerLink& backend, WindowHandle backendWindow) {
  // A repeated search that finds the same window returns the number already given, so handles held
  // by callers stay valid.
  for (const Issued& issued : issued_)
    if (issued.backend == &backend && issued.backendWindow == backendWindow) return issued.window;
  std::erase_if(issued_, [&backend](const Issued& issued) { return issued.backend == &backend; });
  // Counting starts at 1, since 0 means no window. If mpv reports its window 1 and then the other
  // backend its own window 1, they become 1 and 2; a new mpv window 2 then becomes 3 and the old 1
  // is forgotten.
  issued_.push_back({++lastIssued_, &backend, backendWindow});
  return lastIssued_;
}

// The pointer leads into issued_, so it must not be kept across a call to Issue, which erases and
// appends.
const ChosenPlayer::Issued* ChosenPlayer::Find(WindowHandle window) const {
  for (const Issued& issued : issued_)
    if (window != 0 && issued.window == window) return &issued;
  return nullptr;
}

WindowHandle ChosenPlayer::FindWindow() {
  PlayerLink& backend = BackendFor(configuredProgram_());
  const WindowHandle found = backend.FindWindow();
  // A failed search leaves issued_ as it was, so an earlier number still reaches its backend.
  return found == 0 ? 0 : Issue(backend, found);
}

bool ChosenPlayer::MayBeFound() { return BackendFor(configuredProgram_()).MayBeFound(); }

int ChosenPlayer::Launch(const std::string& program, const std::string& workingDir) {
  // The program passed in decides here, not the configured one.
  return BackendFor(program).Launch(program, workingDir);
}

void ChosenPlayer::ClearList(WindowHandle window) {
  if (const Issued* issued = Find(window)) issued->backend->ClearList(issued->backendWindow);
}

void ChosenPlayer::AddFile(WindowHandle window, const std::string& absolutePath) {
  if (const Issued* issued = Find(window)) issued->backend->AddFile(issued->backendWindow, absolutePath);
}

void ChosenPlayer::StartPlay(WindowHandle window) {
  if (const Issued* issued = Find(window)) issued->backend->StartPlay(issued->backendWindow);
}

int ChosenPlayer::IsPlaying(WindowHandle window) {
  const Issued* issued = Find(window);
  return issued ? issued->backend->IsPlaying(issued->backendWindow) : 0;
}

int ChosenPlayer::PositionMs(WindowHandle window) {
  const Issued* issued = Find(window);
  return issued ? issued->backend->PositionMs(issued->backendWindow) : 0;
}

int ChosenPlayer::LengthSeconds(WindowHandle window) {
  const Issued* issued = Find(window);
  return issued ? issued->backend->LengthSeconds(issued->backendWindow) : 0;
}

void ChosenPlayer::JumpTo(WindowHandle window, int positionMs) {
  if (const Issued* issued = Find(window)) issued->backend->JumpTo(issued->backendWindow, positionMs);
}

void ChosenPlayer::Stop(WindowHandle window) {
  if (const Issued* issued = Find(window)) issued->backend->Stop(issued->backendWindow);
}

void ChosenPlayer::TogglePause(WindowHandle window) {
  if (const Issued* issued = Find(window)) issued->backend->TogglePause(issued->backendWindow);
}

void ChosenPlayer::Close(WindowHandle window) {
  if (const Issued* issued = Find(window)) issued->backend->Close(issued->backendWindow);
}

std::unique_ptr<QueuedTrack> ChosenPlayer::QueueNext(WindowHandle window,
                                                     const std::string& absolutePath) {
  const Issued* issued = Find(window);
  return issued ? issued->backend->QueueNext(issued->backendWindow, absolutePath) : nullptr;
}

std::optional<std::string> ChosenPlayer::Version(WindowHandle window) {
  const Issued* issued = Find(window);
  return issued ? issued->backend->Version(issued->backendWindow) : std::nullopt;
}

std::optional<std::string> ChosenPlayer::TrackFailure(WindowHandle window) {
  const Issued* issued = Find(window);
  return issued ? issued->backend->TrackFailure(issued->backendWindow) : std::nullopt;
}

bool ChosenPlayer::IsGone(WindowHandle window) {
  const Issued* issued = Find(window);
  // An unknown or replaced number counts as gone, so callers do not wait for it.
  return issued == nullptr || issued->backend->IsGone(issued->backendWindow);
}

bool ChosenPlayer::EndIfStartedHere(WindowHandle window) {
  const Issued* issued = Find(window);
  return issued != nullptr && issued->backend->EndIfStartedHere(issued->backendWindow);
}

void ChosenPlayer::EndStartedPlayers() {
  // Both are asked, because the path may have changed between two launches and left players with
  // each backend.
  mpv_->EndStartedPlayers();
  mpris_->EndStartedPlayers();
}
