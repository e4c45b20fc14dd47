#pragma once
// How many texts of a set hold each letter, and each two letters one after the other, for the
// printable characters of ASCII and the Cyrillic letters of Russian, Ukrainian and Belarusian. A word of one or two such letters is then
// counted without reading any text: the commonest are in most files, and reading every file for
// them would cost as much as the whole search. Texts are UTF-8, folded as a search folds them.
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

class LetterCounts {
 public:
  // What a word is counted under: none for a word of more than two letters, or with a letter
  // the counts leave out.
  using Key = uint32_t;
  static std::optional<Key> KeyOf(std::string_view word);

  // The counting of a set of texts, one text at a time.
  class Tally {
   public:
    Tally();
    void Add(std::string_view text);
    LetterCounts Done() const;

   private:
    struct Count {
      uint32_t Texts = 0;
      uint32_t LastText = 0;  // the number of the last text that held it, from 1
    };
    std::vector<Count> keys_;  // by key
    uint32_t texts_ = 0;
  };

  // The texts counted that hold the word counted under key.
  uint32_t TextsHolding(Key key) const;

 private:
  std::vector<std::pair<Key, uint32_t>> counts_;  // sorted by key; none of a count of 0
};
