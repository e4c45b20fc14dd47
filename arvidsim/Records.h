#pragma once
// The records the libraries fill in the caller's memory (little-endian, offsets in bytes). The
// caller owns the memory; nothing here is written beyond the sizes below.
#include <cstddef>
#include <cstdint>

namespace arvidsim::rec {

constexpr uint32_t kSectorBytes = 512;

// One directory entry, as AvdSearchPath and AvdGetNextFile return it.
namespace file {
constexpr size_t kRecordSize = 4376;
constexpr size_t kIsFolder = 0;     // int32, 1 = folder
constexpr size_t kEntryIndex = 4;   // uint32, the entry's number in the catalogue (root = 0)
constexpr size_t kSectorCount = 8;  // uint32, sectors the file occupies
constexpr size_t kFileSize = 12;    // uint32, size in bytes
constexpr size_t kFirstSector = 16; // uint32
constexpr size_t kName = 20;        // zero-terminated UTF-8, no path
constexpr size_t kNameRoom = kRecordSize - kName;
}  // namespace file

// The tape in the deck, as AvdGetTape returns it.
namespace tape {
constexpr size_t kSize = 20;
constexpr size_t kSectorCount = 0;  // uint32
constexpr size_t kTapeId = 4;       // uint32
constexpr size_t kFirstSector = 8;  // uint32, number of the first data sector (1)
constexpr size_t kPosition = 12;    // uint32, the sector under the head
constexpr size_t kReserved = 16;    // uint32, 0
}  // namespace tape

// What the deck holds and does, as AvdPosition returns it: six uint32.
namespace deck {
constexpr size_t kSize = 24;
constexpr size_t kCassetteIn = 0;   // 1 = a cassette is in the deck
constexpr size_t kTapeId = 4;       // its tape identity, 0 without one
constexpr size_t kSectorCount = 8;  // its sector count
constexpr size_t kHead = 12;        // the sector under the head; 0 = the cassette is not taken in yet
constexpr size_t kMotion = 16;      // what the deck does now: arvidsim::Motion
constexpr size_t kBusyMs = 20;      // milliseconds until it stands still
}  // namespace deck

// What one AvdRead delivered: five uint32.
namespace stats {
constexpr size_t kSize = 20;
constexpr size_t kDelivered = 0;
constexpr size_t kSingleErrors = 4;
constexpr size_t kDoubleErrors = 8;
constexpr size_t kTripleErrors = 12;
constexpr size_t kFirstDelivered = 16;
}  // namespace stats

// Drive parameters (AvdGetCDPB / AvdSetCDPB); the deck keeps them as bytes.
namespace driveparams {
constexpr size_t kSize = 16;
constexpr size_t kReserved = 12;  // uint32, must be 0
}  // namespace driveparams

// The value the caller puts into the driver handle before AvdOpen.
constexpr uint32_t kOpenMagic = 0xB54A0007u;

}  // namespace arvidsim::rec
