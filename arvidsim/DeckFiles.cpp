/*
 * Converts the deck folder's two text files into structs and back. Both parsers check the size
 * first, then give ForEachLine a callback that handles one line and returns false for a bad one.
 * They fill a local value and move it to *out only on success, so a failed parse leaves *out as it
 * was and puts the reason in *problem. The two formatters write the same syntax that the parsers
 * read.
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

// Matches the exact lower-case words or digits. The comma expression stores the value before
// returning true, and *on stays untouched when nothing matches.
bool ParseSwitch(std::string_view word, bool* on) {
  if (word == "on" || word == "1") return *on = true, true;
  if (word == "off" || word == "0") return *on = false, true;
  return false;
}

const char* ParseStateLine(std::string_view line, DeckState* state) {
  // The split is at the first '=', so a value may hold more of them: "tape=a=b" gives key "tape"
  // and value "a=b". Nothing is trimmed, so "rate = 5" has the key "rate " with a space and is
  // refused as unknown.
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return "ожидалось: ключ=значение";
  std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
  if (key == "tape") {
    state->tape = std::string(value);
  } else if (key == "shelf") {
    state->shelf = std::string(value);
  } else if (key == "autoload") {
    if (!ParseSwitch(value, &state->autoload)) return "autoload: ожидалось on или off";
  } else if (key == "rate") {
    if (!ParseNumber(value, &state->rateKiBs)) return "rate: ожидалось число КиБ/с";
  } else {
    return "неизвестный ключ (tape, shelf, autoload, rate)";
  }
  return nullptr;
}

}  // namespace

bool ParseDeckState(std::string_view text, DeckState* out, std::string* problem) {
  if (Oversized(text, problem)) return false;
  DeckState state;
  bool headerSeen = false;
  bool ok = ForEachLine(text, [&](size_t number, std::string_view line) {
    // Drops the carriage return of a CRLF line ending, which would otherwise break the exact
    // header comparison and end up inside the paths.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') return true;
    const char* why = nullptr;
    // The header must be the first line that is neither blank nor a comment, so comments may stand
    // above it.
    if (!headerSeen)
      why = line == kDeckStateHeader ? nullptr : "первая строка должна быть \"arvidsim-deck 1\"";
    else
      why = ParseStateLine(line, &state);
    headerSeen = true;
    if (why) *problem = "строка " + std::to_string(number) + ": " + why;
    return why == nullptr;
  });
  // A text of only blank lines and comments passes every line check, so the absent header can be
  // noticed only after the walk.
  if (ok && !headerSeen) {
    *problem = "пустой файл деки";
    ok = false;
  }
  if (ok) *out = std::move(state);
  return ok;
}

// Paths go out as they are, without quoting or escaping, just as ParseStateLine takes them in.
std::string FormatDeckState(const DeckState& state) {
  std::string text = std::string(kDeckStateHeader) + "\n";
  text += "tape=" + state.tape + "\n";
  text += "shelf=" + state.shelf + "\n";
  text += std::string("autoload=") + (state.autoload ? "on" : "off") + "\n";
  text += "rate=" + std::to_string(state.rateKiBs) + "\n";
  return text;
}

bool ParseAnswers(std::string_view text, Answers* out, std::string* problem) {
  if (Oversized(text, problem)) return false;
  Answers answers;
  bool ok = ForEachLine(text, [&](size_t number, std::string_view line) {
    std::vector<std::string_view> w = LineWords(line);
    if (w.empty()) return true;
    const char* why = nullptr;
    Answers::Rule rule;
    if (w.size() == 1 && w[0] == "log") {
      answers.log = true;
    } else if (w.size() == 1 && w[0] == "strict") {
      answers.strict = true;
    } else if (w.size() >= 3 && w.size() <= 4 && IsEntryPoint(w[0]) && w[1] == "wait") {
      // Zero is refused because waitMs == 0 is what marks a rule as a code rule, here and in
      // FormatAnswers. The wait form is tested before the code form, which would reject "wait" as
      // a number. "AvdRead wait 50 2" gives waitMs 50, times 2 and code 0.
      if (!ParseNumber(w[2], &rule.waitMs) || rule.waitMs == 0 || rule.waitMs > kMaxWaitMs) {
        why = "задержка должна быть от 1 до 60000 мс";
      } else if (w.size() == 4 && (!ParseNumber(w[3], &rule.times) || rule.times == 0)) {
        // An absent count leaves times at 0, meaning every call, so a written 0 is refused rather
        // than given that meaning.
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
      // Rules keep the order of the file, and several rules for the same call are all kept.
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
    // A nonzero waitMs decides the form, and code is then not written. Code 7 with times 2 for
    // AvdRead becomes "AvdRead 7 2"; with times 0 the last number is left out, since ParseAnswers
    // refuses a 0 there.
    text += rule.call + " " + (rule.waitMs ? "wait " + std::to_string(rule.waitMs) : std::to_string(rule.code));
    if (rule.times) text += " " + std::to_string(rule.times);
    text += "\n";
  }
  return text;
}

}  // namespace arvidsim
