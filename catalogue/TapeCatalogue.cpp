#include "catalogue/TapeCatalogue.h"

#include <QList>

bool IsTapePathAllowed(const QString& tapePath) {
  return tapePath.startsWith('\\') && tapePath.toUcs4().size() <= kMaxTapePathChars;
}

int32_t TapeCatalogue::Open(const std::string& avtPath) {
  Close();
  int32_t handle = 0;
  const int32_t code = api_.AvdOpenTape(avtPath.c_str(), &handle);
  if (code == 0) handle_ = handle;
  return code;
}

void TapeCatalogue::Close() {
  if (handle_ != 0) api_.AvdCloseTape(&handle_);
  handle_ = 0;
}

std::optional<TapeFileEntry> TapeCatalogue::Search(const QString& tapePath) const {
  if (!IsOpen() || !IsTapePathAllowed(tapePath)) return std::nullopt;
  TapeFileRecord record{};
  if (api_.AvdSearchPath(handle_, tapePath.toStdString().c_str(), record.data()) != 0)
    return std::nullopt;
  return DecodeTapeFileRecord(record);
}

std::optional<std::vector<TapeFileEntry>> TapeCatalogue::Folder(const QString& tapePath) const {
  if (!IsOpen() || !IsTapePathAllowed(tapePath)) return std::nullopt;
  int32_t listing = 0;
  if (api_.AvdOpenDirectory(handle_, tapePath.toStdString().c_str(), &listing) != 0)
    return std::nullopt;
  std::vector<TapeFileEntry> entries;
  for (TapeFileRecord record{}; api_.AvdGetNextFile(listing, record.data()) == 0; record = {})
    entries.push_back(DecodeTapeFileRecord(record));
  api_.AvdCloseDirectory(listing);
  return entries;
}
