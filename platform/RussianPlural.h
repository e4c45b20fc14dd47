#pragma once
#include <cstdint>
#include <string>

namespace platform {

// The three forms a Russian noun takes after a number: "1 файл", "2 файла", "5 файлов".
struct RussianNoun {
  const char* one;   // 1, 21, 101 ...
  const char* few;   // 2-4, 22-24 ...
  const char* many;  // 0, 5-20, 25-30, 111-114 ...
};

// "n noun", the noun in the form the number's last digits ask for.
std::string RussianCount(uint64_t n, const RussianNoun& noun);

}  // namespace platform
