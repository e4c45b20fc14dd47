#pragma once
// The tape descriptions of a "descript.ion" file. The file is written in the OEM page (CP866) by
// DOS and Windows file managers, one line per described file: the file's name, one blank or tab,
// the description. Names are compared without regard to letter case, in Unicode, after the line
// is decoded, so a Cyrillic tape name finds its line as a Latin one does.
#include <QHash>
#include <QString>

#include <string>
#include <string_view>

// The file beside the catalogues that describes them.
inline constexpr char kDescriptionFileName[] = "descript.ion";

// Limits of the texts the tape list keeps, in characters (never cutting one in two).
constexpr int kMaxTapeFileNameChars = 259;
constexpr int kMaxDescriptionChars = 1023;

// At most count characters of text; a character outside the basic plane is never split.
QString LeftCharacters(const QString& text, int count);

class TapeDescriptions {
 public:
  // Lines end at CR, LF or CR LF; a zero byte ends the text.
  static TapeDescriptions FromOemText(std::string_view oemText);
  // An absent or unreadable file describes nothing.
  static TapeDescriptions FromFile(const std::string& path);

  // The description of a file name ("TAPE1.avt"): the rest of the first line that begins with
  // the name followed by a blank, a tab or the line's end, without that one separator. Empty
  // when no line names the file.
  QString Of(const QString& fileName) const;

 private:
  void AddLine(const QString& line);

  // Every way a line can be read as "name separator description", by the case-folded name;
  // the first line giving a name keeps it.
  QHash<QString, QString> byName_;
};
