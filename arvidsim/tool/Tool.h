#pragma once
// Shared pieces of the tape tool: where the Arvid installation is, and how a command fails.
#include <optional>
#include <string>
#include <vector>

#include "arvidsim/DeckFiles.h"

namespace arvidtape {

inline constexpr const char* kArvidKey = "SOFTWARE\\KSI\\Arvid for Windows";

// The installation as the registry describes it; all folders end in "/".
struct Installation {
  std::string version;
  std::string mainDir;
  std::vector<std::string> avtDirs;  // in the order Lumbra reads them
  std::string deckDir;
  std::string AvtDir() const { return mainDir + "AVT/"; }
  std::string Shelf() const { return mainDir + "tapes/"; }
};

// Reads the Arvid key of the hive ($LUMBRA_REGISTRY or the default); nullopt with a message when
// there is no installation.
std::optional<Installation> FindInstallation(std::string* problem);

// Registry folder names store "/" as "*": "/home/u/AVT/" <-> "*home*u*AVT*".
std::string ToStarPath(const std::string& folder);
std::string FromStarPath(const std::string& name);

// The deck's state file: read (an absent file is an empty deck) and written back.
std::optional<arvidsim::DeckState> ReadDeck(const Installation& arvid, std::string* problem);
int WriteDeck(const Installation& arvid, arvidsim::DeckState state);
// Where the deck left its head: nullopt when it has taken in no cassette (or the file is damaged).
std::optional<arvidsim::DeckHead> ReadHead(const Installation& arvid);
void WriteHead(const Installation& arvid, const arvidsim::DeckHead& head);
// The deck lets its cassette go: the next one put in is taken in afresh.
void ForgetHead(const Installation& arvid);

// Prints "arvid-tape: message" to stderr; returns the exit code 1 (2 for a usage error).
int Fail(const std::string& message);
int UsageError(const std::string& message, const char* command);

// A tape name usable as a file name: not empty, no "/" or "\", not "." or "..".
bool IsValidTapeName(const std::string& name);

int InstallCommand(const std::vector<std::string>& args);
int MakeCommand(const std::vector<std::string>& args);
int InsertCommand(const std::vector<std::string>& args);
int EjectCommand(const std::vector<std::string>& args);
int ListCommand(const std::vector<std::string>& args);
int VerifyCommand(const std::vector<std::string>& args);
int FaultCommand(const std::vector<std::string>& args);
int DeckCommand(const std::vector<std::string>& args);

// Help text of one command, or of the tool when command is empty; nullptr for an unknown one.
const char* HelpText(const std::string& command);
bool WantsHelp(const std::vector<std::string>& args);

}  // namespace arvidtape
