#pragma once
// Names the cases of a parameterised test after themselves, so CTest and GoogleTest show
// "Rows/Test.Behaviour/EmptyName" rather than a number:
//   INSTANTIATE_TEST_SUITE_P(Rows, Test, ::testing::Values(...), CaseName());
// A case is named as it prints (give its struct a PrintTo that writes its label), kept to the
// letters, digits and underscores GoogleTest allows.
#include <gtest/gtest.h>

#include <string>

inline bool IsNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Each run of other characters becomes one "_", none at either end: "\"3.5\"" gives "3_5".
inline std::string CaseNameFrom(const std::string& printed) {
  std::string name;
  bool gap = false;
  for (const char c : printed) {
    if (!IsNameCharacter(c)) {
      gap = !name.empty();
      continue;
    }
    if (gap) name += '_';
    gap = false;
    name += c;
  }
  return name;
}

struct CaseName {
  template <typename Param>
  std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
    return CaseNameFrom(::testing::PrintToString(info.param));
  }
};
