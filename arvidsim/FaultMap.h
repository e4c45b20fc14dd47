#pragma once
// A tape's fault map: the text file "NAME.faults" beside its image, one fault per line. It makes the
// deck misbehave the way worn tapes do. Syntax in FORMATS.md.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace arvidsim {

constexpr size_t kMaxFaultMapBytes = 1u << 20;

struct SectorRange {
  uint32_t first = 0, last = 0;
  bool Contains(uint32_t sector) const { return sector >= first && sector <= last; }
};

struct FaultMap {
  struct Weak { SectorRange sectors; uint32_t failures; };      // reads after that many failures
  struct Short { uint32_t sector; uint32_t delivered; uint32_t times; };
  struct Shift { uint32_t sector; int64_t offset; uint32_t times; };
  struct Error { SectorRange sectors; int32_t code; uint32_t times; };
  struct Ecc { SectorRange sectors; uint32_t single, twofold, threefold; };

  std::vector<SectorRange> dead;
  std::vector<Weak> weak;
  std::vector<Short> shorts;
  std::vector<Shift> shifts;
  std::vector<Error> errors;
  std::vector<Ecc> ecc;
  uint32_t rateKiBs = 0;  // 0 = as fast as the disk
  bool hasRate = false;

  bool Empty() const {
    return dead.empty() && weak.empty() && shorts.empty() && shifts.empty() && errors.empty() &&
           ecc.empty();
  }
};

// Parses the text of a fault map. On error returns false with the line (1-based) and the reason.
bool ParseFaultMap(std::string_view text, FaultMap* out, std::string* problem);

}  // namespace arvidsim
