#include "playlist/ListFile.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include <QFile>
#include <QFileInfo>

#include "platform/ErrorText.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "playlist/DiskFiles.h"
#include "playlist/M3uList.h"
#include "playlist/PlaylistModel.h"

namespace {

// An error of 0 means no cause is known, and the message then ends at the path.
void ReportListFailure(const QString& what, const QString& path, int error) {
  QString text = what + ' ' + path;
  if (error != 0) text += QStringLiteral(":\n") + QString::fromStdString(platform::ErrorText(error));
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

// An m3u list often comes from another machine, names radio streams or files of any kind: the
// user learns how many of its entries did not become rows, and why.
void ReportLeftOutEntries(const QString& path, const M3uEntries& entries, int unnamable) {
  const std::pair<QString, int> reasons[] = {
      {QStringLiteral("адресов в сети"), entries.addresses},
      {QStringLiteral("файлов, которых нет"), entries.missing},
      {QStringLiteral("файлов не музыкальных типов"), entries.notMusic},
      {QStringLiteral("ссылок на сам список"), entries.itself},
      {QStringLiteral("имён, которых не сохранить в списке"), unnamable},
  };
  QStringList counted;
  int total = 0;
  // Only reasons that occurred are named: 3 addresses and 1 missing file give a total of 4 and two
  // items in the brackets. The caller comes here only when the total is above 0, so the brackets
  // are not empty.
  for (const auto& [reason, count] : reasons) {
    if (count == 0) continue;
    counted << QStringLiteral("%1: %2").arg(reason).arg(count);
    total += count;
  }
  platform::ShowMessageBox(QStringLiteral("Из списка %1 не взято записей: %2 (%3).")
                               .arg(path)
                               .arg(total)
                               .arg(counted.join(QStringLiteral(", ")))
                               .toStdString(),
                           "Внимание!", platform::Buttons::Ok);
}

void ReportRowsNotSaved(const QString& path, int count) {
  platform::ShowMessageBox(
      QStringLiteral("В список %1 не записано строк: %2. Файлы с лент в списке m3u не сохранить.")
          .arg(path)
          .arg(count)
          .toStdString(),
      "Внимание!", platform::Buttons::Ok);
}

QString FolderOf(const QString& path) { return QFileInfo(path).absolutePath(); }

bool CannotBeSaved(const std::unique_ptr<PlaylistRow>& row) { return !ListFileCanHold(*row); }

// Must add up the same counters as the table in ReportLeftOutEntries; a reason added to the table
// alone would go unreported when it is the only one.
int LeftOut(const M3uEntries& entries, int unnamable) {
  return entries.addresses + entries.missing + entries.notMusic + entries.itself + unnamable;
}

// The file's bytes go once read: a long list is not held as bytes beside its rows.
void Release(std::string& bytes) { std::string().swap(bytes); }

bool OpenM3uList(PlaylistModel& list, const QString& path, std::string bytes) {
  const M3uEntries entries = DecodeM3u(bytes, path);
  Release(bytes);
  if (entries.files.size() > kMaxListRows) {
    ReportTooManyRows(path, entries.files.size());
    return false;
  }
  // The rows are made as the list holds them: a long list is never held in two forms at once.
  PlaylistRows rows;
  rows.reserve(entries.files.size() + 1);  // and the list's header row
  for (const M3uFile& file : entries.files) {
    rows.push_back(std::make_unique<PlaylistRow>(DiskFileRowOfSize(file.path, file.size)));
    PlaylistRow& row = *rows.back();
    // What the list says of the file stands until the file's own tags say otherwise.
    row.Tags.Title = file.title;
    row.Tags.LengthMs = file.lengthSeconds > 0 ? file.lengthSeconds * qint64{1000} : 0;
  }
  const auto unnamable = static_cast<int>(std::erase_if(rows, CannotBeSaved));
  if (rows.empty()) rows.push_back(std::make_unique<PlaylistRow>());
  list.TakeEntries(std::move(rows));
  if (LeftOut(entries, unnamable) > 0) ReportLeftOutEntries(path, entries, unnamable);
  return true;
}

bool OpenLumbraList(PlaylistModel& list, const QString& path, std::string bytes) {
  if (const std::size_t rows = CountListRows(bytes); rows > kMaxListRows) {
    ReportTooManyRows(path, rows);
    return false;
  }
  DecodedList decoded = DecodeListFile(bytes);
  Release(bytes);
  list.TakeEntries(std::move(decoded.rows));
  if (decoded.stoppedAtLine > 0) ReportStoppedReading(path, decoded.stoppedAtLine);
  return true;
}

bool WriteList(const std::string& bytes, const QString& path) {
  // Cleared so that a failure that sets no errno is not explained with an error left by an earlier
  // call.
  errno = 0;
  if (platform::WriteFileAtomically(path.toStdString(), bytes)) return true;
  ReportListFailure(QStringLiteral("Не удалось сохранить список"), path, errno);
  return false;
}

}  // namespace

QByteArray LocalPathOf(const QUrl& url) {
  if (!url.isLocalFile()) return QByteArray();
  // The path as sent, its bytes unchanged: toLocalFile() would read them as text.
  return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
}

std::string EncodeListFile(const PlaylistModel& list) {
  std::vector<PlaylistRow> rows;
  rows.reserve(list.RowCount() - 1);
  // Starts at 1 because row 0 is the header. An empty list still has its one blank entry, which is
  // written as a line and reads back as that same single row.
  for (int row = 1; row < list.RowCount(); ++row) rows.push_back(list.RowFields(row));
  return EncodeRows(rows);
}

QString WithListExtension(const QString& name, const QString& extension) {
  // "/music/rock" becomes "/music/rock.lmb", while "/music.old/rock" stays as it is because its
  // folder has a dot.
  return name.contains('.') ? name : name + extension;
}

bool SaveListFile(PlaylistModel& list, const QString& path) {
  if (!IsM3uName(path)) {
    if (!WriteList(EncodeListFile(list), path)) return false;
    list.MarkSaved();
    return true;
  }
  const EncodedM3u encoded = EncodeM3u8(list, FolderOf(path));
  if (!WriteList(encoded.bytes, path)) return false;
  list.MarkSaved();
  if (encoded.leftOut > 0) ReportRowsNotSaved(path, encoded.leftOut);
  return true;
}

bool OpenListFile(PlaylistModel& list, const QString& path) {
  return OpenListFileAt(list, QFile::encodeName(path));
}

// A Linux name is bytes, and not every name is valid text: such a file is read by its own bytes,
// while the messages and the m3u's own entries go by the name as it reads.
bool OpenListFileAt(PlaylistModel& list, const QByteArray& nativePath) {
  const QString path = QFile::decodeName(nativePath);
  errno = 0;
  auto bytes = platform::ReadWholeFile(nativePath.toStdString());
  if (!bytes) {
    ReportListFailure(QStringLiteral("Не удалось открыть список"), path, errno);
    return false;
  }
  try {
    const bool opened = IsM3uName(path) ? OpenM3uList(list, path, std::move(*bytes))
                                        : OpenLumbraList(list, path, std::move(*bytes));
    if (opened) list.MarkSaved();
    return opened;
  } catch (const std::bad_alloc&) {
    ReportNoMemory(path);
    return false;
  }
}
