// The system's reasons as the user reads them: Russian wording for the errors a file meets, the
// number for the rest, and never the C library's English.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/ErrorText.h"

namespace {

struct Wording {
  int error;
  const char* text;
};

TEST(ErrorText, TheErrorsFilesMeetAreWordedInRussian) {
  const Wording cases[] = {
      {ENOENT, "нет такого файла или папки"},
      {EACCES, "нет доступа"},
      {EPERM, "операция не разрешена"},
      {EISDIR, "это папка"},
      {ENOTDIR, "часть пути не является папкой"},
      {ENOSPC, "нет места на диске"},
      {EDQUOT, "превышена дисковая квота"},
      {EROFS, "файловая система только для чтения"},
      {ELOOP, "слишком много уровней символических ссылок"},
      {EMLINK, "слишком много ссылок"},
      {ENAMETOOLONG, "слишком длинное имя файла"},
      {EFBIG, "файл слишком велик"},
      {EIO, "ошибка ввода-вывода"},
      {4095, "системная ошибка 4095"},
      {-1, "системная ошибка -1"},
  };
  for (const Wording& c : cases) EXPECT_EQ(platform::ErrorText(c.error), c.text) << c.error;
}

// Whatever the number, the text carries no Latin letter: no English from the C library gets
// into a Russian message.
TEST(ErrorText, NoErrorNumberIsToldInEnglish) {
  for (int error = 0; error < 256; ++error) {
    const std::string text = platform::ErrorText(error);
    EXPECT_FALSE(text.empty()) << error;
    for (const char c : text)
      EXPECT_FALSE((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) << error << ": " << text;
  }
}

}  // namespace
