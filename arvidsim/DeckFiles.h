#pragma once
// The deck folder's text files: "state" (which tape is inserted, where the tapes are kept, the
// auto-loader, the deck's speed and how it winds and loads), "head" (where the deck left the head
// of its cassette) and "answers" (codes the deck answers instead of doing a call, for tests of
// failure paths). Syntax in FORMATS.md.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "arvidsim/DeckMotion.h"

namespace arvidsim {

constexpr size_t kMaxDeckFileBytes = 1u << 20;
constexpr uint32_t kMaxWaitMs = 60000;
constexpr uint32_t kMaxWind = 10000;         // play speeds
constexpr uint32_t kMaxMotionMs = 600000;    // an approach or a load of ten minutes at most

struct DeckState {
  std::string tape;   // image path; empty = no tape inserted; relative = to the deck folder
  std::string shelf;  // folder of the tape images, for the auto-loader; relative = to the deck
  bool autoload = false;
  uint32_t rateKiBs = 0;  // for tapes whose fault map sets none; 0 = unlimited
  // A state written before the deck wound has none of its keys: such a deck neither winds nor
  // loads, as it did when it was written, so its reads keep their time.
  DeckMotion motion;
};

bool ParseDeckState(std::string_view text, DeckState* out, std::string* problem);
std::string FormatDeckState(const DeckState& state);

// Seconds with up to three decimals ("3", "2.5", "0.125") <-> milliseconds, at most kMaxMotionMs.
bool ParseSeconds(std::string_view text, uint32_t* ms);
std::string SecondsText(uint32_t ms);

// Where the head of the deck's cassette is: kept across programs, so that the next one to use the
// deck (Lumbra, or the tool's verify) winds from there.
struct DeckHead {
  std::string tape;  // the image the deck has taken in; empty = none
  uint32_t sector = 1;
};

bool ParseDeckHead(std::string_view text, DeckHead* out);
std::string FormatDeckHead(const DeckHead& head);

struct Answers {
  struct Rule {
    std::string call;
    int32_t code = 0;
    uint32_t times = 0;  // 0 = every call; otherwise the next that many calls
    uint32_t waitMs = 0;  // a "wait" rule: the call is held this long, then done (code stays 0)
  };
  std::vector<Rule> rules;
  bool log = false;  // append every call and its result to "calls.log" in the deck folder
  // Report in "calls.log" every call that begins while another thread's call is still running
  // (held by a wait rule or by the deck's time included): the driver is one caller's at a time.
  // AvdPosition, which only reports, is not counted either way.
  bool strict = false;
};

bool ParseAnswers(std::string_view text, Answers* out, std::string* problem);
std::string FormatAnswers(const Answers& answers);

// The file names inside a deck folder.
inline constexpr const char* kDeckStateFile = "state";
inline constexpr const char* kDeckHeadFile = "head";
inline constexpr const char* kDeckAnswersFile = "answers";
inline constexpr const char* kDeckCallLogFile = "calls.log";
inline constexpr const char* kDeckStateHeader = "arvidsim-deck 1";
inline constexpr const char* kDeckHeadHeader = "arvidsim-head 1";

}  // namespace arvidsim
