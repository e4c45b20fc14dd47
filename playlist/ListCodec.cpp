#include "playlist/ListCodec.h"

#include <QList>

#include <algorithm>
#include <array>
#include <memory>

#include "platform/CodePage.h"

namespace {

constexpr char kFieldEnd = '\0';
constexpr char kLineEnd = '\n';
constexpr char kDropped = '\r';
constexpr char kEndOfText = '\x1A';

void AppendLine(std::string& bytes, const PlaylistRow& row) {
  for (int field = 0; field < kListedFields; ++field) {
    if (field > 0) bytes += kFieldEnd;
    bytes += row.Field(field).toStdString();
  }
  if (!row.TapeName.isEmpty()) {
    bytes += kFieldEnd;
    bytes += row.TapeName.toStdString();
  }
  bytes += "\r\n";
}

bool ContinuesACharacter(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Reads the bytes field by field the way the list files have always been read: a field may hold
// at most kMaxListFieldChars characters, and reading stops at one that holds more. Characters,
// not bytes: a Windows list's Cyrillic name takes twice the bytes once saved in UTF-8, and must
// open again all the same.
class ListReader {
 public:
  // Each row is made where the list will hold it, all of them before any text, so that they lie
  // side by side as the grid reads them; the pointers have their room from the start. One more
  // for the row being read, one for the list's header row.
  ListReader(bool utf8, std::size_t rows) : utf8_(utf8) {
    list_.rows.reserve(rows + 2);
    while (list_.rows.size() < rows + 1) list_.rows.push_back(std::make_unique<PlaylistRow>());
    for (LastField& last : last_) last.text = Decode(last.bytes);
  }

  DecodedList Read(std::string_view bytes) {
    for (const char byte : bytes) {
      if (byte == kDropped) continue;
      if (byte == kEndOfText) break;
      if (pendingChars_ > kMaxListFieldChars) {
        list_.stoppedAtLine = line_;
        break;
      }
      Take(byte);
    }
    PlaylistRows& rows = list_.rows;
    // The row after the last line end is not one; nor are those after a field that stopped it.
    rows.resize(std::max<std::size_t>(row_, 1));
    for (const auto& row : rows)
      if (NeedsTempCopy(*row)) row->Ready = QStringLiteral("-");
    return std::move(list_);
  }

 private:
  void Take(char byte) {
    if (byte == kFieldEnd) {
      StorePending();
      ++column_;
    } else if (byte == kLineEnd) {
      StorePending();
      ++row_;
      column_ = 0;
      ++line_;
    } else {
      pending_ += byte;
      if (!utf8_ || !ContinuesACharacter(byte)) ++pendingChars_;
    }
  }

  void StorePending() {
    if (column_ < kRowFields) list_.rows.at(row_)->Field(column_) = Text(last_[column_]);
    pending_.clear();
    pendingChars_ = 0;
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
  int pendingChars_ = 0;
  std::array<LastField, kRowFields> last_;
  std::size_t row_ = 0;  // the row being read
  int column_ = 0;
  int line_ = 1;
};

bool FieldFits(const QString& text) {
  if (text.size() > kMaxListFieldChars) return text.toUcs4().size() <= kMaxListFieldChars;
  return true;
}

bool FieldHasNoBreak(const QString& text) {
  return std::none_of(text.begin(), text.end(), [](QChar c) {
    return c == QChar(kFieldEnd) || c == QChar(kLineEnd) || c == QChar(kDropped) ||
           c == QChar(kEndOfText);
  });
}

}  // namespace

std::string EncodeRows(const std::vector<PlaylistRow>& rows) {
  std::string bytes;
  for (const PlaylistRow& row : rows) AppendLine(bytes, row);
  return bytes;
}

DecodedList DecodeListFile(std::string_view bytes) {
  return ListReader(platform::IsValidUtf8(bytes), CountListRows(bytes)).Read(bytes);
}

std::size_t CountListRows(std::string_view bytes) {
  const std::size_t end = std::min(bytes.find(kEndOfText), bytes.size());
  // Each line end ends a row; what follows the last one is not read as a row.
  return std::max<std::size_t>(static_cast<std::size_t>(std::count(bytes.begin(), bytes.begin() + end, kLineEnd)), 1);
}

bool ListFileCanHold(const PlaylistRow& row) {
  for (int field = 0; field < kRowFields; ++field) {
    const QString& text = row.Field(field);
    if (!FieldFits(text) || !FieldHasNoBreak(text)) return false;
  }
  return true;
}
