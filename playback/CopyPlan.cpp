#include "playback/CopyPlan.h"

#include <QStorageInfo>

#include <algorithm>

std::vector<int> CopyAheadOrder(const std::vector<PlanRow>& rows, const std::string& deckTape,
                                uint64_t roomBytes) {
  std::vector<const PlanRow*> onDeck;
  for (const PlanRow& row : rows)
    if (row.Tape == deckTape) onDeck.push_back(&row);
  std::stable_sort(onDeck.begin(), onDeck.end(), [](const PlanRow* a, const PlanRow* b) {
    return a->FirstSector < b->FirstSector;
  });
  std::vector<int> order;
  for (const PlanRow* row : onDeck) {
    if (row->Size > roomBytes) break;
    roomBytes -= row->Size;
    order.push_back(row->Row);
  }
  return order;
}

uint64_t CopyRoomBytes(int32_t roomMB, const std::string& tempDir) {
  if (roomMB > 0) return static_cast<uint64_t>(roomMB) << 20;
  const QStorageInfo storage(QString::fromStdString(tempDir));
  const qint64 free = storage.isValid() ? storage.bytesAvailable() : 0;
  return free > 0 ? static_cast<uint64_t>(free) / 4 : 0;
}
