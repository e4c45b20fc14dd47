/*
 * Stores two values as "key=value" lines in one small text file: Qt's geometry blob in base64 and
 * the column widths in decimal. Saving and restoring share the path and the two key constants, so
 * a line is read back under the key it was written with. Restoring takes each line on its own, so
 * a missing or rejected one leaves the other in force.
 */
#include "app/WindowState.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <string>

#include "app/MainWindow.h"
#include "platform/Files.h"
#include "playlist/StringGrid.h"

namespace {

const QByteArray kGeometryKey = "geometry=";
const QByteArray kColumnsKey = "columns=";
// The file is a few hundred bytes; anything far larger is not ours.
constexpr qint64 kLongestFile = 64 * 1024;

QByteArray ColumnsText(const ColumnWidths& widths) {
  QStringList words;
  for (const int width : widths) words << QString::number(width);
  return words.join(',').toLatin1();
}

// A list of another length (a version with other columns) or with a word that is no width is
// left alone.
bool ReadColumns(const QByteArray& text, ColumnWidths* widths) {
  // Splitting an empty text still yields one empty word, which toInt refuses.
  const QList<QByteArray> words = text.split(',');
  if (words.size() != static_cast<qsizetype>(widths->size())) return false;
  for (qsizetype column = 0; column < words.size(); ++column) {
    bool number = false;
    const int width = words[column].toInt(&number);
    // Columns before the bad word are already written by now, so widths is usable only after true.
    if (!number || width < 0 || width > 10000) return false;
    (*widths)[column] = width;
  }
  return true;
}

}  // namespace

QString WindowStatePath() {
  QString folder = qEnvironmentVariable("XDG_STATE_HOME");
  // A relative value would depend on the directory the program was started from.
  if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
    folder = QDir::homePath() + QStringLiteral("/.local/state");
  return folder + QStringLiteral("/lumbra/window");
}

void RestoreWindowState(MainWindow& window) {
  QFile file(WindowStatePath());
  if (!file.open(QIODevice::ReadOnly) || file.size() > kLongestFile) return;
  for (const QByteArray& line : file.readAll().split('\n')) {
    // Lines with neither key are skipped, as is the empty piece after the last newline.
    if (line.startsWith(kGeometryKey)) {
      window.restoreGeometry(QByteArray::fromBase64(line.mid(kGeometryKey.size())));
    } else if (line.startsWith(kColumnsKey)) {
      ColumnWidths widths{};
      if (ReadColumns(line.mid(kColumnsKey.size()), &widths)) window.Grid()->SetUserWidths(widths);
    }
  }
}

void SaveWindowState(const MainWindow& window) {
  const QString path = WindowStatePath();
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return;
  // Base64 has no newline, so the binary geometry stays on one line.
  const QByteArray text = kGeometryKey + window.saveGeometry().toBase64() + '\n' + kColumnsKey +
                          ColumnsText(window.Grid()->UserWidths()) + '\n';
  platform::WriteFileAtomically(QFile::encodeName(path).toStdString(), text.toStdString(), 0600);
}
