#include "catalogue/LetterCounts.h"

#include <algorithm>

namespace {

// The letters counted, as case folding leaves them: the printable ASCII characters, then the
// lower-case Russian, Ukrainian and Belarusian letters (а to я, ѐ to џ). Few enough that the
// counts of every pair stay in the processor's cache while a tape is counted.
constexpr uint32_t kAsciiFirst = 0x20, kAsciiEnd = 0x80;
constexpr uint32_t kCyrillicFirst = 0x430, kCyrillicEnd = 0x460;
constexpr uint32_t kAsciiLetters = kAsciiEnd - kAsciiFirst;
constexpr uint32_t kLetters = kAsciiLetters + (kCyrillicEnd - kCyrillicFirst);
// A pair is counted under first * kLetters + second, a letter alone after every pair.
constexpr uint32_t kKeys = kLetters * kLetters + kLetters;
constexpr uint32_t kNotCounted = kLetters;

// The next character of UTF-8 text, as its place among the letters counted, or kNotCounted;
// at moves past it.
uint32_t NextLetter(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) {
    ++at;
    return lead >= kAsciiFirst ? lead - kAsciiFirst : kNotCounted;
  }
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (length != 2 || at + 1 >= text.size()) {
    at = std::min(text.size(), at + length);
    return kNotCounted;
  }
  const uint32_t character = (lead & 0x1Fu) << 6 | (static_cast<unsigned char>(text[at + 1]) & 0x3Fu);
  at += 2;
  if (character < kCyrillicFirst || character >= kCyrillicEnd) return kNotCounted;
  return kAsciiLetters + character - kCyrillicFirst;
}

}  // namespace

std::optional<LetterCounts::Key> LetterCounts::KeyOf(std::string_view word) {
  std::size_t at = 0;
  if (word.empty()) return std::nullopt;
  const uint32_t first = NextLetter(word, at);
  if (first == kNotCounted) return std::nullopt;
  if (at == word.size()) return kLetters * kLetters + first;
  const uint32_t second = NextLetter(word, at);
  if (second == kNotCounted || at != word.size()) return std::nullopt;
  return first * kLetters + second;
}

LetterCounts::Tally::Tally() : keys_(kKeys) {}

void LetterCounts::Tally::Add(std::string_view text) {
  ++texts_;
  const auto count = [&](Key key) {
    Count& counted = keys_[key];
    if (counted.LastText == texts_) return;
    counted.LastText = texts_;
    ++counted.Texts;
  };
  uint32_t previous = kNotCounted;
  for (std::size_t at = 0; at < text.size();) {
    const uint32_t letter = NextLetter(text, at);
    if (letter != kNotCounted) {
      count(kLetters * kLetters + letter);
      if (previous != kNotCounted) count(previous * kLetters + letter);
    }
    previous = letter;
  }
}

LetterCounts LetterCounts::Tally::Done() const {
  LetterCounts done;
  for (Key key = 0; key < kKeys; ++key)
    if (keys_[key].Texts > 0) done.counts_.emplace_back(key, keys_[key].Texts);
  done.counts_.shrink_to_fit();
  return done;
}

uint32_t LetterCounts::TextsHolding(Key key) const {
  const auto found = std::lower_bound(counts_.begin(), counts_.end(), std::pair<Key, uint32_t>(key, 0));
  return found != counts_.end() && found->first == key ? found->second : 0;
}
