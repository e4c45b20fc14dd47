#include "playlist/ListFile.h"

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "playlist/PlaylistModel.h"

namespace {

constexpr char kFieldEnd = '\0';
constexpr char kLineEnd = '\n';
constexpr char kDropped = '\r';
constexpr char kEndOfText = '\x1A';

void AppendLine(std::string& bytes, const PlaylistRow& row) {
  for (int field = 0; field < kShownFields; ++field) {
    if (field > 0) bytes += kFieldEnd;
    bytes += row.Field(field).toStdString();
  }
  if (!row.TapeName.isEmpty()) {
    bytes += kFieldEnd;
    bytes += row.TapeName.toStdString();
  }
  bytes += "\r\n";
}

// Reads the bytes field by field the way the list files have always been read: a field may hold
// at most kMaxListFieldBytes bytes, and reading stops at one that holds more.
class ListReader {
 public:
  explicit ListReader(bool utf8) : utf8_(utf8) {
    list_.rows.resize(1);
    for (LastField& last : last_) last.text = Decode(last.bytes);
  }

  DecodedList Read(std::string_view bytes) {
    for (const char byte : bytes) {
      if (byte == kDropped) continue;
      if (byte == kEndOfText) break;
      if (pending_.size() > kMaxListFieldBytes) {
        list_.stoppedAtLine = line_;
        break;
      }
      Take(byte);
    }
    std::vector<PlaylistRow>& rows = list_.rows;
    if (rows.size() > 1) rows.pop_back();
    for (PlaylistRow& row : rows)
      if (NeedsTempCopy(row)) row.Ready = QStringLiteral("-");
    return std::move(list_);
  }

 private:
  void Take(char byte) {
    if (byte == kFieldEnd) {
      StorePending();
      ++column_;
    } else if (byte == kLineEnd) {
      StorePending();
      list_.rows.emplace_back();
      column_ = 0;
      ++line_;
    } else {
      pending_ += byte;
    }
  }

  void StorePending() {
    if (column_ < kRowFields) list_.rows.back().Field(column_) = Text(last_[column_]);
    pending_.clear();
  }

  // A list repeats its type, carrier and ready mark on every row and one folder for a whole
  // album: a field with the bytes of the last one in its column shares that one's text.
  struct LastField {
    std::string bytes;
    QString text;
  };

  const QString& Text(LastField& last) {
    if (pending_ != last.bytes) {
      last.bytes = pending_;
      last.text = Decode(pending_);
    }
    return last.text;
  }

  QString Decode(const std::string& text) const {
    return QString::fromStdString(utf8_ ? text : platform::Cp1251ToUtf8(text));
  }

  bool utf8_;
  DecodedList list_;
  std::string pending_;
  std::array<LastField, kRowFields> last_;
  int column_ = 0;
  int line_ = 1;
};

void ReportListFailure(const QString& what, const QString& path, int error) {
  QString text = what + ' ' + path;
  if (error != 0) text += QStringLiteral(":\n") + QString::fromLocal8Bit(std::strerror(error));
  platform::ShowMessageBox(text.toStdString(), "Ошибка", platform::Buttons::Ok);
}

// The rows after an over-long field are not in the list: the user should know before saving it.
void ReportStoppedReading(const QString& path, int line) {
  platform::ShowMessageBox(
      QStringLiteral("Список %1 прочитан не полностью: в строке %2 поле длиннее %3 байт.")
          .arg(path)
          .arg(line)
          .arg(kMaxListFieldBytes)
          .toStdString(),
      "Внимание!", platform::Buttons::Ok);
}

}  // namespace

std::string EncodeListFile(const PlaylistModel& list) {
  std::string bytes;
  for (int row = 1; row < list.RowCount(); ++row) AppendLine(bytes, list.RowFields(row));
  return bytes;
}

DecodedList DecodeListFile(std::string_view bytes) {
  return ListReader(platform::IsValidUtf8(bytes)).Read(bytes);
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
  DecodedList decoded = DecodeListFile(*bytes);
  list.ReplaceEntries(std::move(decoded.rows));
  if (decoded.stoppedAtLine > 0) ReportStoppedReading(path, decoded.stoppedAtLine);
  return true;
}
