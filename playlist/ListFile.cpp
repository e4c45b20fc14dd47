#include "playlist/ListFile.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "playlist/PlaylistModel.h"

namespace {

void ReportListFailure(const QString& what, const QString& path, int error) {
  QString text = what + ' ' + path;
  if (error != 0) text += QStringLiteral(":\n") + QString::fromLocal8Bit(std::strerror(error));
  platform::ShowMessageBox(text.toStdString(), "Ошибка", platform::Buttons::Ok);
}

// The rows after an over-long field are not in the list: the user should know before saving it.
void ReportStoppedReading(const QString& path, int line) {
  platform::ShowMessageBox(
      QStringLiteral("Список %1 прочитан не полностью: в строке %2 поле длиннее %3 символов.")
          .arg(path)
          .arg(line)
          .arg(kMaxListFieldChars)
          .toStdString(),
      "Внимание!", platform::Buttons::Ok);
}

void ReportTooManyRows(const QString& path, std::size_t rows) {
  platform::ShowMessageBox(
      QStringLiteral("Список %1 не открыт: в нём %2 строк, а список вмещает не больше %3.")
          .arg(path)
          .arg(rows)
          .arg(kMaxListRows)
          .toStdString(),
      "Ошибка", platform::Buttons::Ok);
}

void ReportNoMemory(const QString& path) {
  platform::ShowMessageBox(
      QStringLiteral("Список %1 не открыт: не хватает памяти.").arg(path).toStdString(), "Ошибка",
      platform::Buttons::Ok);
}

}  // namespace

std::string EncodeListFile(const PlaylistModel& list) {
  std::vector<PlaylistRow> rows;
  rows.reserve(list.RowCount() - 1);
  for (int row = 1; row < list.RowCount(); ++row) rows.push_back(list.RowFields(row));
  return EncodeRows(rows);
}

QString WithListExtension(const QString& name) {
  return name.contains('.') ? name : name + QStringLiteral(".lmb");
}

bool SaveListFile(const PlaylistModel& list, const QString& path) {
  errno = 0;
  if (platform::WriteFileAtomically(path.toStdString(), EncodeListFile(list))) return true;
  ReportListFailure(QStringLiteral("Не удалось сохранить список"), path, errno);
  return false;
}

bool OpenListFile(PlaylistModel& list, const QString& path) {
  errno = 0;
  const auto bytes = platform::ReadWholeFile(path.toStdString());
  if (!bytes) {
    ReportListFailure(QStringLiteral("Не удалось открыть список"), path, errno);
    return false;
  }
  if (const std::size_t rows = CountListRows(*bytes); rows > kMaxListRows) {
    ReportTooManyRows(path, rows);
    return false;
  }
  try {
    DecodedList decoded = DecodeListFile(*bytes);
    list.ReplaceEntries(std::move(decoded.rows));
    if (decoded.stoppedAtLine > 0) ReportStoppedReading(path, decoded.stoppedAtLine);
  } catch (const std::bad_alloc&) {
    ReportNoMemory(path);
    return false;
  }
  return true;
}
