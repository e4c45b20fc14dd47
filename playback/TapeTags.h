#pragma once
// Tape rows learn their tags from their copies, and know them in every later list, run and
// search from the tags kept in the cache folder.
#include <QString>

// From now on the tags of tape files are found in, and kept in, the cache in cacheFolder.
void KeepTapeTagsIn(const QString& cacheFolder);
