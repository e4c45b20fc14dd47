/*
 * Checks ArvidErrorText against a table that mixes codes having a text of their own with codes
 * outside the known ones.
 */
#include "arvid/ArvidErrors.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

TEST(ArvidErrorsTest, CodesMapToTheirTexts) {
  // 277 has its own entry, one word shorter than the text that 5, 278, 0 and -1 share.
  const std::pair<int32_t, const char*> cases[] = {
      {1, "- не было успешного вызова AvdInstall"},
      {5, "тоже неизвестная ошибка"},
      {10, "- невозможно считать никакой информации с ленты (истек тайм-аут)"},
      {27, "- не все сектора, указанные в функции"},
      {34, "- истек внутренний счетчик откатов при поиске необходимого сектора"},
      {256, "задан неверный хендл"},
      {277, "неизвестная ошибка"},
      {278, "тоже неизвестная ошибка"},
      {0, "тоже неизвестная ошибка"},
      {-1, "тоже неизвестная ошибка"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(ArvidErrorText(code), text) << code;
}

}  // namespace
