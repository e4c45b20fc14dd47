/*
 * Turns an errno value into a Russian phrase through a fixed lookup table, and names a code the
 * table lacks by its number. The code comes in as an argument and errno itself is not read here,
 * so a caller may save it first and ask for the text later.
 */
#include "platform/ErrorText.h"

#include <cerrno>
#include <unordered_map>

namespace platform {

std::string ErrorText(int error) {
  // Built on the first call and only read after that, so threads can share it without a lock. Keys
  // must differ: a second entry for the same number, such as EWOULDBLOCK beside EAGAIN on Linux,
  // would be dropped silently.
  static const std::unordered_map<int, const char*> texts = {
      {EPERM, "операция не разрешена"},
      {ENOENT, "нет такого файла или папки"},
      {EINTR, "прервано сигналом"},
      {EIO, "ошибка ввода-вывода"},
      {ENXIO, "нет такого устройства или адреса"},
      {E2BIG, "слишком длинный список аргументов"},
      {ENOEXEC, "это не исполняемая программа"},
      {EBADF, "неверный дескриптор файла"},
      {EAGAIN, "ресурс временно недоступен"},
      {ENOMEM, "не хватает памяти"},
      {EACCES, "нет доступа"},
      {EBUSY, "устройство или ресурс заняты"},
      {EEXIST, "файл уже существует"},
      {EXDEV, "файл нельзя перенести на другую файловую систему"},
      {ENODEV, "нет такого устройства"},
      {ENOTDIR, "часть пути не является папкой"},
      {EISDIR, "это папка"},
      // What the file layer says of a pipe or a device in a file's place, and of an unsafe name.
      {EINVAL, "это не обычный файл или недопустимое имя"},
      {ENFILE, "в системе открыто слишком много файлов"},
      {EMFILE, "открыто слишком много файлов"},
      {ETXTBSY, "файл занят"},
      {EFBIG, "файл слишком велик"},
      {ENOSPC, "нет места на диске"},
      {ESPIPE, "недопустимое позиционирование"},
      {EROFS, "файловая система только для чтения"},
      {EMLINK, "слишком много ссылок"},
      {EPIPE, "канал закрыт"},
      {ENAMETOOLONG, "слишком длинное имя файла"},
      {ENOTEMPTY, "папка не пуста"},
      {ELOOP, "слишком много уровней символических ссылок"},
      {EOVERFLOW, "значение слишком велико"},
      {ECONNREFUSED, "в соединении отказано"},
      {ETIMEDOUT, "время ожидания истекло"},
      {ESTALE, "файл на сетевом диске больше недоступен"},
      {EDQUOT, "превышена дисковая квота"},
      {ENOSYS, "функция не поддерживается"},
      {EOPNOTSUPP, "операция не поддерживается"},
  };
  const auto found = texts.find(error);
  if (found != texts.end()) return found->second;
  // Zero has no entry either, so ErrorText(0) gives "системная ошибка 0".
  return "системная ошибка " + std::to_string(error);
}

}  // namespace platform
