#pragma once
// One tape's directory, read through the catalogue library: open it, find a path, list a folder.
// The handle is the browser's own, so browsing never touches the tape a play run has mounted;
// it is closed when the object closes another tape or goes.
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "arvid/ArvidApi.h"

// A path inside a tape has at most this many characters; a longer one names no file of ours.
constexpr int kMaxTapePathChars = 259;
bool IsTapePathAllowed(const QString& tapePath);

struct TapeEntry {
  bool IsFolder = false;
  uint32_t Size = 0;  // bytes; the record's word is unsigned
  QString Name;       // no path
  bool operator==(const TapeEntry&) const = default;
};

using TapeFileRecordBytes = std::array<char, tapefilerec::kSize>;

// The name ends at its terminator, or at the record's end when the library wrote none.
TapeEntry DecodeTapeEntry(const TapeFileRecordBytes& record);

class TapeCatalogue {
 public:
  explicit TapeCatalogue(const ArvidApi& api) : api_(api) {}
  ~TapeCatalogue() { Close(); }
  TapeCatalogue(const TapeCatalogue&) = delete;
  TapeCatalogue& operator=(const TapeCatalogue&) = delete;

  // Closes the tape open before, then opens this catalogue; the library's code, 0 when open.
  int32_t Open(const std::string& avtPath);
  void Close();
  bool IsOpen() const { return handle_ != 0; }

  // The entry at a path ("\" is the root); nothing when the library finds none.
  std::optional<TapeEntry> Search(const QString& tapePath) const;
  // The entries of the folder at a path, as far as the library lists them; nothing when the
  // path is not a folder it can list.
  std::optional<std::vector<TapeEntry>> Folder(const QString& tapePath) const;

 private:
  const ArvidApi& api_;
  int32_t handle_ = 0;
};
