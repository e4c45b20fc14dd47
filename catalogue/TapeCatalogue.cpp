/*
 * Wraps the catalogue library's handles, result codes and fixed-size records in optional values
 * and TapeEntry objects. Open must succeed before Search or Folder can return anything. Both check
 * the path first, pass it on as UTF-8 and decode the records that come back.
 */
#include "catalogue/TapeCatalogue.h"

#include <QList>

#include <cstring>

namespace {

uint32_t LittleEndianWord(const TapeFileRecordBytes& record, std::size_t offset) {
  uint32_t word = 0;
  // The lowest byte comes first: 00 04 00 00 gives 1024. The cast to unsigned char keeps a byte of
  // 80 hex or more from sign-extending over the higher bits.
  for (std::size_t byte = 0; byte < 4; ++byte)
    word |= static_cast<uint32_t>(static_cast<unsigned char>(record[offset + byte])) << (8 * byte);
  return word;
}

}  // namespace

bool IsTapePathAllowed(const QString& tapePath) {
  // Counts code points, so a character stored as a surrogate pair counts once.
  return tapePath.startsWith('\\') && tapePath.toUcs4().size() <= kMaxTapePathChars;
}

TapeEntry DecodeTapeEntry(const TapeFileRecordBytes& record) {
  const char* name = record.data() + tapefilerec::kName;
  const std::size_t room = record.size() - tapefilerec::kName;
  const void* end = std::memchr(name, '\0', room);
  const std::size_t length = end ? static_cast<const char*>(end) - name : room;
  TapeEntry entry;
  entry.IsFolder = LittleEndianWord(record, tapefilerec::kIsDirectory) != 0;
  entry.Size = LittleEndianWord(record, tapefilerec::kFileSize);
  entry.Name = QString::fromUtf8(name, static_cast<qsizetype>(length));
  return entry;
}

int32_t TapeCatalogue::Open(const std::string& avtPath) {
  Close();
  int32_t handle = 0;
  const int32_t code = api_.AvdOpenTape(avtPath.c_str(), &handle);
  // A failed open leaves the handle at 0, so IsOpen stays false.
  if (code == 0) handle_ = handle;
  return code;
}

void TapeCatalogue::Close() {
  if (handle_ != 0) api_.AvdCloseTape(&handle_);
  handle_ = 0;
}

std::optional<TapeEntry> TapeCatalogue::Search(const QString& tapePath) const {
  if (!IsOpen() || !IsTapePathAllowed(tapePath)) return std::nullopt;
  TapeFileRecordBytes record{};
  if (api_.AvdSearchPath(handle_, tapePath.toStdString().c_str(), record.data()) != 0)
    return std::nullopt;
  return DecodeTapeEntry(record);
}

std::optional<std::vector<TapeEntry>> TapeCatalogue::Folder(const QString& tapePath) const {
  if (!IsOpen() || !IsTapePathAllowed(tapePath)) return std::nullopt;
  int32_t listing = 0;
  if (api_.AvdOpenDirectory(handle_, tapePath.toStdString().c_str(), &listing) != 0)
    return std::nullopt;
  std::vector<TapeEntry> entries;
  // Each call gets a zeroed record, so nothing of the previous entry remains in it. Any nonzero
  // code ends the list.
  for (TapeFileRecordBytes record{}; api_.AvdGetNextFile(listing, record.data()) == 0; record = {})
    entries.push_back(DecodeTapeEntry(record));
  api_.AvdCloseDirectory(listing);
  return entries;
}
