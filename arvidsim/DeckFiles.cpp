/*
 * Converts the deck folder's text files to structures and back. State and head files both go
 * through ParseKeyFile, which handles the header, comment lines and line numbers and leaves each
 * key to a callback; answers files have no header and are split into words instead. The public
 * parsers fill a local value and hand it over only once the whole text is accepted, so a failed
 * parse leaves the caller's value as it was. The formatters write the syntax the parsers read, so
 * a key changed on one side must change on the other.
 */
#include "arvidsim/DeckFiles.h"

#include "arvidsim/EntryPoints.h"
#include "arvidsim/TextLines.h"

namespace arvidsim {

namespace {

bool Oversized(std::string_view text, std::string* problem) {
  if (text.size() <= kMaxDeckFileBytes) return false;
  *problem = "файл деки больше 1 МиБ";
  return true;
}

bool ParseSwitch(std::string_view word, bool* on) {
  if (word == "on" || word == "1") return *on = true, true;
  if (word == "off" || word == "0") return *on = false, true;
  return false;
}

// Returns null for an accepted line, otherwise the reason. Keys may come in any order, a repeated
// key takes its last value, and an absent one keeps its DeckState default.
const char* ParseStateLine(std::string_view key, std::string_view value, DeckState* state) {
  if (key == "tape") {
    state->tape = std::string(value);
  } else if (key == "shelf") {
    state->shelf = std::string(value);
  } else if (key == "autoload") {
    if (!ParseSwitch(value, &state->autoload)) return "autoload: ожидалось on или off";
  } else if (key == "rate") {
    if (!ParseNumber(value, &state->rateKiBs)) return "rate: ожидалось число КиБ/с";
  } else if (key == "wind") {
    // The number lands in the state before its limit is checked; that does no harm, because a
    // refused line makes ParseDeckState drop its local state.
    if (!ParseNumber(value, &state->motion.wind) || state->motion.wind > kMaxWind)
      return "wind: ожидалось число от 0 до 10000";
  } else if (key == "approach") {
    if (!ParseSeconds(value, &state->motion.approachMs)) return "approach: ожидались секунды от 0 до 600";
  } else if (key == "load") {
    if (!ParseSeconds(value, &state->motion.loadMs)) return "load: ожидались секунды от 0 до 600";
  } else {
    return "неизвестный ключ (tape, shelf, autoload, rate, wind, approach, load)";
  }
  return nullptr;
}

// A file of "key=value" lines under a header line; parseLine says what is wrong with a line.
template <class ParseLine>
bool ParseKeyFile(std::string_view text, const char* header, ParseLine parseLine, std::string* problem) {
  if (Oversized(text, problem)) return false;
  bool headerSeen = false;
  bool ok = ForEachLine(text, [&](size_t number, std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') return true;
    std::string why;
    // Only the first '=' separates, so "tape=a=b.tape" gives the value "a=b.tape".
    size_t eq = line.find('=');
    // Blank and comment lines may precede the header, but the first other line must equal it
    // exactly.
    if (!headerSeen)
      why = line == header ? "" : "первая строка должна быть \"" + std::string(header) + "\"";
    else if (eq == std::string_view::npos)
      why = "ожидалось: ключ=значение";
    else if (const char* wrong = parseLine(line.substr(0, eq), line.substr(eq + 1)))
      why = wrong;
    headerSeen = true;
    if (!why.empty()) *problem = "строка " + std::to_string(number) + ": " + why;
    return why.empty();
  });
  // Reached when the text holds nothing but blank lines and comments: no line was wrong, yet the
  // header is missing.
  if (ok && !headerSeen) {
    *problem = "пустой файл деки";
    ok = false;
  }
  return ok;
}

}  // namespace

bool ParseDeckState(std::string_view text, DeckState* out, std::string* problem) {
  DeckState state;
  auto line = [&](std::string_view key, std::string_view value) { return ParseStateLine(key, value, &state); };
  if (!ParseKeyFile(text, kDeckStateHeader, line, problem)) return false;
  *out = std::move(state);
  return true;
}

std::string FormatDeckState(const DeckState& state) {
  std::string text = std::string(kDeckStateHeader) + "\n";
  text += "tape=" + state.tape + "\n";
  text += "shelf=" + state.shelf + "\n";
  text += std::string("autoload=") + (state.autoload ? "on" : "off") + "\n";
  text += "rate=" + std::to_string(state.rateKiBs) + "\n";
  text += "wind=" + std::to_string(state.motion.wind) + "\n";
  text += "approach=" + SecondsText(state.motion.approachMs) + "\n";
  text += "load=" + SecondsText(state.motion.loadMs) + "\n";
  return text;
}

bool ParseSeconds(std::string_view text, uint32_t* ms) {
  // Works on whole numbers, without floating point: "2.5" becomes 2 seconds and 500 thousandths,
  // so 2500 ms.
  size_t dot = text.find('.');
  std::string_view whole = text.substr(0, dot);
  std::string_view fraction = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  uint32_t seconds = 0, thousandths = 0;
  if (whole.empty() || whole[0] == '+' || !ParseNumber(whole, &seconds)) return false;
  if (dot != std::string_view::npos) {
    if (fraction.empty() || fraction.size() > 3 || fraction[0] == '+' || !ParseNumber(fraction, &thousandths))
      return false;
    // Scales a short fraction to thousandths: "5" is multiplied by ten twice and gives 500, while
    // "125" stays as it is.
    for (size_t digits = fraction.size(); digits < 3; ++digits) thousandths *= 10;
  }
  // Checked before multiplying, since a large count of seconds times 1000 would wrap around in 32
  // bits. The check on the total then refuses "600.5", which passes here.
  if (seconds > kMaxMotionMs / 1000) return false;
  uint32_t total = seconds * 1000 + thousandths;
  if (total > kMaxMotionMs) return false;
  *ms = total;
  return true;
}

std::string SecondsText(uint32_t ms) {
  std::string text = std::to_string(ms / 1000);
  if (uint32_t rest = ms % 1000) {
    // Adding 1000 keeps the leading zeros: 50 becomes "1050", then "050", and finally "05", so
    // 2050 ms reads "2.05". As rest is not 0, the trimming loop always meets a digit to stop at.
    std::string fraction = std::to_string(rest + 1000).substr(1);  // three digits
    while (fraction.back() == '0') fraction.pop_back();
    text += "." + fraction;
  }
  return text;
}

bool ParseDeckHead(std::string_view text, DeckHead* out) {
  DeckHead head;
  auto line = [&](std::string_view key, std::string_view value) -> const char* {
    if (key == "tape") {
      head.tape = std::string(value);
    } else if (key != "sector" || !ParseNumber(value, &head.sector) || head.sector == 0) {
      return "ожидалось: tape=ОБРАЗ или sector=НОМЕР";
    }
    return nullptr;
  };
  // The reason is dropped here: callers learn only that the head file is unusable.
  std::string problem;
  if (!ParseKeyFile(text, kDeckHeadHeader, line, &problem)) return false;
  *out = std::move(head);
  return true;
}

std::string FormatDeckHead(const DeckHead& head) {
  return std::string(kDeckHeadHeader) + "\ntape=" + head.tape + "\nsector=" + std::to_string(head.sector) + "\n";
}

bool ParseAnswers(std::string_view text, Answers* out, std::string* problem) {
  if (Oversized(text, problem)) return false;
  Answers answers;
  bool ok = ForEachLine(text, [&](size_t number, std::string_view line) {
    std::vector<std::string_view> w = LineWords(line);
    if (w.empty()) return true;
    const char* why = nullptr;
    Answers::Rule rule;
    // The wait form is tested before the code form, because "NAME wait 500" also has three words
    // and would otherwise be refused for a code that is not a number.
    if (w.size() == 1 && w[0] == "log") {
      answers.log = true;
    } else if (w.size() == 1 && w[0] == "strict") {
      answers.strict = true;
    } else if (w.size() >= 3 && w.size() <= 4 && IsEntryPoint(w[0]) && w[1] == "wait") {
      // Zero is refused because waitMs 0 marks a code rule; likewise a written count of 0 is
      // refused, since times 0 means every call and is expressed by leaving the count out.
      if (!ParseNumber(w[2], &rule.waitMs) || rule.waitMs == 0 || rule.waitMs > kMaxWaitMs) {
        why = "задержка должна быть от 1 до 60000 мс";
      } else if (w.size() == 4 && (!ParseNumber(w[3], &rule.times) || rule.times == 0)) {
        why = "число раз должно быть больше 0";
      } else {
        rule.call = std::string(w[0]);
        answers.rules.push_back(std::move(rule));
      }
    } else if (w.size() < 2 || w.size() > 3 || !IsEntryPoint(w[0])) {
      why = "ожидалось: ИМЯ_ВЫЗОВА КОД [РАЗ], ИМЯ_ВЫЗОВА wait МС [РАЗ] или log";
    } else if (!ParseNumber(w[1], &rule.code) || rule.code == 0) {
      why = "код должен быть ненулевым числом";
    } else if (w.size() == 3 && (!ParseNumber(w[2], &rule.times) || rule.times == 0)) {
      why = "число раз должно быть больше 0";
    } else {
      rule.call = std::string(w[0]);
      answers.rules.push_back(std::move(rule));
    }
    if (why) *problem = "строка " + std::to_string(number) + ": " + why;
    return why == nullptr;
  });
  if (ok) *out = std::move(answers);
  return ok;
}

std::string FormatAnswers(const Answers& answers) {
  std::string text;
  if (answers.log) text += "log\n";
  if (answers.strict) text += "strict\n";
  for (const Answers::Rule& rule : answers.rules) {
    // A nonzero waitMs decides the form, so a rule with 500 ms and 2 times is written as its call
    // name and "wait 500 2".
    text += rule.call + " " + (rule.waitMs ? "wait " + std::to_string(rule.waitMs) : std::to_string(rule.code));
    if (rule.times) text += " " + std::to_string(rule.times);
    text += "\n";
  }
  return text;
}

}  // namespace arvidsim
