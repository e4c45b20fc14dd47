#include "platform/RussianPlural.h"

namespace platform {

namespace {

// The teens take the "many" form whatever their last digit: "11 файлов", "112 файлов".
const char* FormFor(uint64_t n, const RussianNoun& noun) {
  uint64_t lastTwo = n % 100, last = n % 10;
  if (lastTwo >= 11 && lastTwo <= 14) return noun.many;
  if (last == 1) return noun.one;
  if (last >= 2 && last <= 4) return noun.few;
  return noun.many;
}

}  // namespace

std::string RussianCount(uint64_t n, const RussianNoun& noun) {
  return std::to_string(n) + " " + FormFor(n, noun);
}

}  // namespace platform
