#pragma once
// Small helpers for the line-oriented text files of the deck (fault maps, deck state, answers).
#include <charconv>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <vector>

namespace arvidsim {

// Words of one line, blanks and tabs between them, "#" to the end of the line a comment.
inline std::vector<std::string_view> LineWords(std::string_view line) {
  if (size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// Calls visit(lineNumber, line) for each "\n"-separated line; stops when visit returns false.
template <class Visit>
bool ForEachLine(std::string_view text, Visit visit) {
  size_t number = 0;
  while (!text.empty()) {
    size_t cut = text.find('\n');
    std::string_view line = text.substr(0, cut);
    if (!visit(++number, line)) return false;
    if (cut == std::string_view::npos) break;
    text.remove_prefix(cut + 1);
  }
  return true;
}

// A decimal number that fits the type, with nothing else around it ("+5" allowed for signed).
template <class Number>
bool ParseNumber(std::string_view word, Number* out) {
  bool plus = !word.empty() && word[0] == '+';
  if (plus) word.remove_prefix(1);
  if (word.empty() || word[0] == '+' || (word[0] == '-' && (plus || !std::is_signed_v<Number>))) return false;
  auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), *out);
  return error == std::errc() && end == word.data() + word.size();
}

}  // namespace arvidsim
