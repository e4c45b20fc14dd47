#include "catalogue/TapeDescriptions.h"

#include "platform/CodePage.h"
#include "platform/Posix.h"

namespace {

// A description file larger than this is not one a file manager wrote.
constexpr std::size_t kMaxDescriptionFileBytes = 64u << 20;

bool IsSeparator(QChar c) { return c == ' ' || c == '\t'; }

}  // namespace

QString LeftCharacters(const QString& text, int count) {
  qsizetype end = 0;
  for (int taken = 0; taken < count && end < text.size(); ++taken) {
    const bool pair = text[end].isHighSurrogate() && end + 1 < text.size() &&
                      text[end + 1].isLowSurrogate();
    end += pair ? 2 : 1;
  }
  return text.left(end);
}

TapeDescriptions TapeDescriptions::FromOemText(std::string_view oemText) {
  const std::string_view beforeZero = oemText.substr(0, oemText.find('\0'));
  const QString text = QString::fromStdString(platform::OemToUtf8(beforeZero));
  TapeDescriptions descriptions;
  qsizetype start = 0;
  while (start < text.size()) {
    qsizetype end = start;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    descriptions.AddLine(text.mid(start, end - start));
    if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
  return descriptions;
}

TapeDescriptions TapeDescriptions::FromFile(const std::string& path) {
  const std::optional<std::string> bytes =
      platform::posix::ReadRegularFile(path, kMaxDescriptionFileBytes);
  return bytes ? FromOemText(*bytes) : TapeDescriptions();
}

// A name may hold blanks itself ("Rock 1998.avt"), so every blank of the line's start could end
// it; names are no longer than a file name can be, which bounds the work per line.
void TapeDescriptions::AddLine(const QString& line) {
  if (line.startsWith('"')) return;  // quoted names are not ours to unquote
  const QString start = LeftCharacters(line, kMaxTapeFileNameChars + 1);
  for (qsizetype end = 1; end <= start.size(); ++end) {
    if (end < line.size() && !IsSeparator(line[end])) continue;
    const QString name = line.left(end).toCaseFolded();
    if (!byName_.contains(name))
      byName_.insert(name, LeftCharacters(line.mid(end + 1), kMaxDescriptionChars));
  }
}

QString TapeDescriptions::Of(const QString& fileName) const {
  return byName_.value(fileName.toCaseFolded());
}
