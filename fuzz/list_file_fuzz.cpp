// The list-file reader on arbitrary bytes: it never crashes, and a list it reads whole comes back
// as the same rows once saved and opened again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "playlist/ListCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const DecodedList opened = DecodeListFile(bytes);
  if (opened.rows.empty()) std::abort();
  if (opened.stoppedAtLine != 0) return 0;
  const std::vector<PlaylistRow> rows = RowValues(opened.rows);
  for (const PlaylistRow& row : rows)
    if (!ListFileCanHold(row)) std::abort();
  const DecodedList reopened = DecodeListFile(EncodeRows(rows));
  if (reopened.stoppedAtLine != 0 || RowValues(reopened.rows) != rows) std::abort();
  return 0;
}
