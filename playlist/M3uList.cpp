#include "playlist/M3uList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "platform/CodePage.h"
#include "platform/SharedRuns.h"
#include "playlist/MusicTypes.h"
#include "playlist/PlaylistModel.h"

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool IsAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// 0xC0..0xFF: the Cyrillic alphabet in Windows-1251, the accented Latin letters in Latin-1.
bool IsUpperHalfLetter(unsigned char c) { return c >= 0xC0; }

// Cyrillic words are whole runs of upper-half letters; Latin-1 text puts its accented letters
// among ASCII ones ("Café", "Björk"). A tie is read as Windows-1251, the page Lumbra's lists from
// Windows are in.
bool LooksLikeLatin1(std::string_view bytes) {
  int besideAscii = 0;
  int besideUpperHalf = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (!IsUpperHalfLetter(bytes[i])) continue;
    const unsigned char before = i > 0 ? bytes[i - 1] : ' ';
    const unsigned char after = i + 1 < bytes.size() ? bytes[i + 1] : ' ';
    if (IsAsciiLetter(before) || IsAsciiLetter(after))
      ++besideAscii;
    else if (IsUpperHalfLetter(before) || IsUpperHalfLetter(after))
      ++besideUpperHalf;
  }
  return besideAscii > besideUpperHalf;
}

// The cheap look first: most entries of a long list are plain file names.
bool IsAddress(const QString& entry) {
  static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
  return entry.contains(QLatin1String("://")) && scheme.match(entry).hasMatch();
}

bool IsFileAddress(const QString& entry) {
  return entry.startsWith(QLatin1String("file://"), Qt::CaseInsensitive);
}

std::optional<struct stat> Look(const QString& path) {
  struct stat info;
  if (stat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
  return info;
}

// The lines of a list, whichever of CR LF, LF or CR ends them.
QList<QStringView> Lines(const QString& text) {
  QList<QStringView> lines;
  qsizetype start = 0;
  for (qsizetype at = 0; at < text.size(); ++at) {
    if (text[at] != '\n' && text[at] != '\r') continue;
    lines << QStringView(text).sliced(start, at - start);
    if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
    start = at + 1;
  }
  if (start < text.size()) lines << QStringView(text).sliced(start);
  return lines;
}

// "#EXTINF:seconds,title" tells of the entry on the next line; other directives tell nothing.
struct Extinf {
  QString title;
  int seconds = -1;  // -1: not told
};

std::optional<Extinf> ExtinfOf(QStringView line) {
  if (!line.startsWith(QLatin1String("#EXTINF:"), Qt::CaseInsensitive)) return std::nullopt;
  const QStringView info = line.sliced(8);
  const qsizetype comma = info.indexOf(',');
  if (comma < 0) return std::nullopt;
  bool ok = false;
  const double seconds = info.left(comma).trimmed().toString().toDouble(&ok);
  const bool told = ok && seconds >= 1 && seconds < 1e9;
  return Extinf{info.sliced(comma + 1).trimmed().toString(), told ? static_cast<int>(seconds) : -1};
}

// Sorts a list's entries into files and the counts of the others. Each entry is looked at on
// its own, from any thread: a list of a hundred thousand files is mostly a hundred thousand
// stat() calls, which the machine's threads share.
class EntryReader {
 public:
  explicit EntryReader(const QString& listPath)
      : folder_(QFileInfo(listPath).absolutePath()),
        listPath_(QDir::cleanPath(QFileInfo(listPath).absoluteFilePath())),
        list_(Look(listPath_)) {}

  enum class Kind { kFile, kAddress, kItself, kNotMusic, kMissing };
  struct Verdict {
    Kind kind = Kind::kMissing;
    M3uFile file;
  };

  Verdict Sort(const QString& entry) const {
    if (IsAddress(entry) && !IsFileAddress(entry)) return {Kind::kAddress, {}};
    const QString name = IsFileAddress(entry) ? QUrl(entry).toLocalFile() : entry;
    const QString full = QDir::cleanPath(QDir::isAbsolutePath(name) ? name : folder_ + '/' + name);
    if (full == listPath_) return {Kind::kItself, {}};
    if (!IsMusicFileName(full)) return {Kind::kNotMusic, {}};
    const std::optional<struct stat> file = Look(full);
    if (!file || !S_ISREG(file->st_mode)) return {Kind::kMissing, {}};
    if (IsTheList(*file)) return {Kind::kItself, {}};
    return {Kind::kFile, {full, static_cast<qint64>(file->st_size)}};
  }

  static void Count(Verdict verdict, M3uEntries& entries) {
    switch (verdict.kind) {
      case Kind::kFile: entries.files.push_back(std::move(verdict.file)); break;
      case Kind::kAddress: ++entries.addresses; break;
      case Kind::kItself: ++entries.itself; break;
      case Kind::kNotMusic: ++entries.notMusic; break;
      case Kind::kMissing: ++entries.missing; break;
    }
  }

 private:
  // Under another name too: a link to the list, or another hard link of it.
  bool IsTheList(const struct stat& file) const {
    return list_ && list_->st_dev == file.st_dev && list_->st_ino == file.st_ino;
  }

  QString folder_;
  QString listPath_;
  std::optional<struct stat> list_;
};

// Entries are looked at in runs of this many, shared out among threads.
constexpr std::size_t kEntriesPerRun = 2048;

QString NameInList(const QString& fileName, const QString& listFolder) {
  const QString full = QDir::cleanPath(fileName);
  QString below = QDir::cleanPath(listFolder);
  if (!below.endsWith('/')) below += '/';
  if (!full.startsWith(below)) return full;
  const QString relative = full.mid(below.size());
  // A relative name must not read as a comment line.
  return relative.startsWith('#') ? QStringLiteral("./") + relative : relative;
}

}  // namespace

bool IsM3uName(const QString& path) {
  return path.endsWith(QLatin1String(".m3u"), Qt::CaseInsensitive) ||
         path.endsWith(QLatin1String(".m3u8"), Qt::CaseInsensitive);
}

QString M3uText(std::string_view bytes) {
  if (bytes.starts_with(kUtf8Bom)) bytes.remove_prefix(kUtf8Bom.size());
  if (platform::IsValidUtf8(bytes)) return QString::fromUtf8(bytes.data(), bytes.size());
  if (LooksLikeLatin1(bytes)) return QString::fromLatin1(bytes.data(), bytes.size());
  return QString::fromStdString(platform::Cp1251ToUtf8(bytes));
}

M3uEntries DecodeM3u(std::string_view bytes, const QString& listPath) {
  const EntryReader reader(listPath);
  const QString text = M3uText(bytes);  // the lines are views of it
  std::vector<QString> names;
  std::vector<Extinf> infos;  // by entry, what the line before it told
  Extinf told;
  for (QStringView line : Lines(text)) {
    if (line.trimmed().isEmpty()) continue;
    if (line.startsWith('#')) {
      told = ExtinfOf(line).value_or(told);
      continue;
    }
    names.push_back(line.toString());
    infos.push_back(std::exchange(told, Extinf{}));
  }
  std::vector<EntryReader::Verdict> verdicts(names.size());
  const std::size_t runs = (names.size() + kEntriesPerRun - 1) / kEntriesPerRun;
  platform::ShareRuns(runs, [&](const auto& nextRun, std::size_t) {
    for (std::size_t run = nextRun(); run < runs; run = nextRun())
      for (std::size_t entry = run * kEntriesPerRun; entry < std::min(names.size(), (run + 1) * kEntriesPerRun); ++entry)
        verdicts[entry] = reader.Sort(names[entry]);
  });
  M3uEntries entries;
  for (std::size_t entry = 0; entry < verdicts.size(); ++entry) {
    verdicts[entry].file.title = infos[entry].title;
    verdicts[entry].file.lengthSeconds = infos[entry].seconds;
    EntryReader::Count(std::move(verdicts[entry]), entries);
  }
  return entries;
}

EncodedM3u EncodeM3u8(const PlaylistModel& list, const QString& listFolder) {
  EncodedM3u encoded;
  encoded.bytes = "#EXTM3U\n";
  for (int row = 1; row < list.RowCount(); ++row) {
    const PlaylistRow& fields = list.RowFields(row);
    if (!NamesAFile(fields)) continue;
    if (!IsDiskRow(fields)) {
      ++encoded.leftOut;
      continue;
    }
    encoded.bytes += "#EXTINF:-1," + fields.Name.toStdString() + '\n';
    encoded.bytes += NameInList(SourceName(fields), listFolder).toStdString() + '\n';
  }
  return encoded;
}
