/*
 * Gathers the ".avt" entries of several folders into one sorted list of tapes. ListTapes reads the
 * description file once, walks the folders in turn, and leaves the order to SortTapes. A name
 * found in two folders gives two entries with the same description.
 */
#include "catalogue/TapeList.h"

#include <QCollator>
#include <QDir>

#include <algorithm>

#include "catalogue/TapeDescriptions.h"

// Hidden and system entries count as the Arvid software's own search finds them; the extension
// in any letter case, as catalogues from DOS media have it ("ROCK.AVT").
QStringList CatalogueFileNames(const std::string& folder) {
  return QDir(QString::fromStdString(folder))
      .entryList({QStringLiteral("*.avt")},
                 QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                 QDir::NoSort);
}

// Without a dot lastIndexOf gives -1, and left(-1) keeps the whole name; "Rock.1.avt" gives
// "Rock.1".
QString TapeNameOf(const QString& catalogueFileName) {
  return LeftCharacters(catalogueFileName.left(catalogueFileName.lastIndexOf('.')),
                        kMaxTapeFileNameChars);
}

std::vector<TapeListEntry> ListTapes(const std::vector<std::string>& catalogueFolders,
                                     const std::string& descriptionFolder) {
  // The two parts are joined as they are, so descriptionFolder must end with its own separator.
  const TapeDescriptions descriptions =
      TapeDescriptions::FromFile(descriptionFolder + kDescriptionFileName);
  std::vector<TapeListEntry> tapes;
  for (const std::string& folder : catalogueFolders) {
    // The lookup takes the full file name, extension included, not the shortened tape name.
    for (const QString& fileName : CatalogueFileNames(folder))
      tapes.push_back({TapeNameOf(fileName), descriptions.Of(fileName)});
  }
  SortTapes(tapes);
  return tapes;
}

void SortTapes(std::vector<TapeListEntry>& tapes) {
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  // Entries equal in both texts keep the order of their folders.
  std::stable_sort(tapes.begin(), tapes.end(), [&](const TapeListEntry& a, const TapeListEntry& b) {
    const int byName = collator.compare(a.Name, b.Name);
    return byName != 0 ? byName < 0 : collator.compare(a.Description, b.Description) < 0;
  });
}
