// The deck's text files (fault map, deck state, answers) on arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "arvidsim/DeckFiles.h"
#include "arvidsim/FaultMap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The view ends at size with no terminating zero, so the parsers have only its length to go by.
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string problem;
  arvidsim::FaultMap map;
  if (arvidsim::ParseFaultMap(text, &map, &problem)) {
    // Sector 0 and reversed ranges count as parser bugs: 5 to 5 passes, 6 to 5 traps.
    for (const arvidsim::SectorRange& range : map.dead)
      if (range.first == 0 || range.first > range.last) __builtin_trap();
  }
  arvidsim::DeckState state;
  if (arvidsim::ParseDeckState(text, &state, &problem)) {
    arvidsim::DeckState again;
    // Text formatted from an accepted state must be accepted in its turn; a refusal here traps.
    if (!arvidsim::ParseDeckState(arvidsim::FormatDeckState(state), &again, &problem)) __builtin_trap();
  }
  arvidsim::Answers answers;
  if (arvidsim::ParseAnswers(text, &answers, &problem)) {
    arvidsim::Answers again;
    if (!arvidsim::ParseAnswers(arvidsim::FormatAnswers(answers), &again, &problem)) __builtin_trap();
  }
  return 0;
}
