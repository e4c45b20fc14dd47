#pragma once
// The tapes the Arvid software knows: one per ".avt" entry in its catalogue folders, with the
// description "descript.ion" gives the entry's file name.
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

struct TapeListEntry {
  QString Name;  // the file name up to its last dot
  QString Description;
  bool operator==(const TapeListEntry&) const = default;
};

// Every entry named "*.avt" (folders too) in the folders in turn, then sorted by name and, for
// equal names, by description, without regard to letter case under the user's locale. The
// descriptions come from descriptionFolder + "descript.ion".
std::vector<TapeListEntry> ListTapes(const std::vector<std::string>& catalogueFolders,
                                     const std::string& descriptionFolder);

// The entries in the order the tape list shows them.
void SortTapes(std::vector<TapeListEntry>& tapes);

// The names of a folder's entries that the tape list shows as tapes ("*.avt"), in no order.
QStringList CatalogueFileNames(const std::string& folder);
// A catalogue's tape: its file name up to the last dot.
QString TapeNameOf(const QString& catalogueFileName);
