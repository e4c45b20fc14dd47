/*
 * Turns the text of a fault map into one list of rules for each kind of fault. ParseFaultMap
 * splits each line into words, ParseRule chooses the kind by the first word, and the small parsers
 * above it check the single fields. The map is built locally and moved to *out only when all lines
 * are good, so a failed parse leaves *out unchanged.
 */
#include "arvidsim/FaultMap.h"

#include <string>

#include "arvidsim/TextLines.h"

namespace arvidsim {

namespace {

constexpr size_t kMaxRules = 100000;
// Upper limit for the values read by ParseCount: failures, delivered sectors, times and the three
// ecc numbers. Error codes, shifts and rates do not pass through it.
constexpr uint32_t kMaxCount = 1000000;

// Data sectors are numbered from 1, so 0 is refused. The value is looked at only after the number
// has parsed.
bool ParseSector(std::string_view word, uint32_t* sector) {
  return ParseNumber(word, sector) && *sector >= 1;
}

// "S" or "S-E" with 1 <= S <= E.
bool ParseRange(std::string_view word, SectorRange* range) {
  // "7" becomes the range 7 to 7 and "5-9" becomes 5 to 9, both ends included. "9-5" has two valid
  // sectors but fails the final comparison.
  size_t dash = word.find('-');
  if (dash == std::string_view::npos) {
    if (!ParseSector(word, &range->first)) return false;
    range->last = range->first;
    return true;
  }
  return ParseSector(word.substr(0, dash), &range->first) &&
         ParseSector(word.substr(dash + 1), &range->last) && range->first <= range->last;
}

bool ParseCount(std::string_view word, uint32_t* count) {
  return ParseNumber(word, count) && *count <= kMaxCount;
}

// An optional trailing count of times; absent means the default.
bool ParseTimes(const std::vector<std::string_view>& words, size_t at, uint32_t fallback,
                uint32_t* times) {
  // Also checks the upper word count for callers that test only n < 3. With at = 3, three words
  // give the fallback, four words are parsed, and five are an error.
  if (words.size() <= at) {
    *times = fallback;
    return true;
  }
  return words.size() == at + 1 && ParseCount(words[at], times);
}

// One line's rule; returns the reason it is wrong, or nullptr.
const char* ParseRule(const std::vector<std::string_view>& w, FaultMap* map) {
  // Needs at least one word, which ParseFaultMap ensures by skipping lines without any. In each
  // branch the test of n comes first, so that short-circuiting keeps the later word indexes in
  // range.
  std::string_view kind = w[0];
  size_t n = w.size();
  if (kind == "dead") {
    SectorRange range;
    if (n != 2 || !ParseRange(w[1], &range)) return "ожидалось: dead S[-E]";
    map->dead.push_back(range);
  } else if (kind == "weak") {
    FaultMap::Weak rule{};
    if (n != 3 || !ParseRange(w[1], &rule.sectors) || !ParseCount(w[2], &rule.failures) ||
        rule.failures == 0)
      return "ожидалось: weak S[-E] K (K >= 1 неудачных попыток)";
    map->weak.push_back(rule);
  } else if (kind == "short") {
    FaultMap::Short rule{};
    // An absent count becomes 0 here and in "error", and a written 0 is accepted with the same
    // result.
    if (n < 3 || !ParseSector(w[1], &rule.sector) || !ParseCount(w[2], &rule.delivered) ||
        rule.delivered == 0 || !ParseTimes(w, 3, 0, &rule.times))
      return "ожидалось: short S N [РАЗ] (N >= 1 секторов)";
    map->shorts.push_back(rule);
  } else if (kind == "shift") {
    FaultMap::Shift rule{};
    int32_t offset = 0;
    // The sum is taken in 64 bits so that a negative offset cannot wrap around: sector 3 with
    // offset -3 gives 0 and is refused, while -2 gives 1 and is accepted. Unlike "short" and
    // "error", an absent count means 1 and a written 0 is refused.
    if (n < 3 || !ParseSector(w[1], &rule.sector) || !ParseNumber(w[2], &offset) || offset == 0 ||
        !ParseTimes(w, 3, 1, &rule.times) || rule.times == 0 || int64_t{rule.sector} + offset < 1)
      return "ожидалось: shift S СДВИГ [РАЗ] (сдвиг не 0, S + СДВИГ >= 1, РАЗ >= 1)";
    rule.offset = offset;
    map->shifts.push_back(rule);
  } else if (kind == "error") {
    FaultMap::Error rule{};
    if (n < 3 || !ParseRange(w[1], &rule.sectors) || !ParseNumber(w[2], &rule.code) ||
        rule.code <= 0 || !ParseTimes(w, 3, 0, &rule.times))
      return "ожидалось: error S[-E] КОД [РАЗ] (КОД > 0)";
    map->errors.push_back(rule);
  } else if (kind == "ecc") {
    FaultMap::Ecc rule{};
    if (n != 5 || !ParseRange(w[1], &rule.sectors) || !ParseCount(w[2], &rule.single) ||
        !ParseCount(w[3], &rule.twofold) || !ParseCount(w[4], &rule.threefold))
      return "ожидалось: ecc S[-E] ОДИНАРНЫХ ДВОЙНЫХ ТРОЙНЫХ";
    map->ecc.push_back(rule);
  } else if (kind == "rate") {
    if (n != 2 || !ParseNumber(w[1], &map->rateKiBs)) return "ожидалось: rate КИБ/С (0 = без ограничения)";
    // Tells an explicit "rate 0" from a map without a rate line, since both leave rateKiBs at 0. A
    // later rate line replaces an earlier one.
    map->hasRate = true;
  } else {
    return "неизвестный вид сбоя (dead, weak, short, shift, error, ecc, rate)";
  }
  return nullptr;
}

}  // namespace

bool ParseFaultMap(std::string_view text, FaultMap* out, std::string* problem) {
  if (text.size() > kMaxFaultMapBytes) {
    *problem = "карта сбоев больше 1 МиБ";
    return false;
  }
  FaultMap map;
  size_t rules = 0;
  bool ok = ForEachLine(text, [&](size_t number, std::string_view line) {
    std::vector<std::string_view> words = LineWords(line);
    if (words.empty()) return true;
    // The line is counted before it is parsed, so rule 100001 is refused without being looked at.
    // Lines without words do not count.
    const char* why = ++rules > kMaxRules ? "слишком много строк" : ParseRule(words, &map);
    if (why) *problem = "строка " + std::to_string(number) + ": " + why;
    return why == nullptr;
  });
  if (ok) *out = std::move(map);
  return ok;
}

}  // namespace arvidsim
