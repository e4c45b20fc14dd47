#pragma once
// Result codes of the two libraries (0 = success). The numbers are the ones Lumbra knows texts for.
#include <cstdint>

namespace arvidsim::code {

constexpr int32_t kOk = 0;
constexpr int32_t kNotInstalled = 1;         // no successful AvdInstall
constexpr int32_t kBadDriverHandle = 2;      // no successful AvdOpen, or a wrong handle
constexpr int32_t kNoTapeMounted = 4;        // nothing identified in the deck
constexpr int32_t kUnknownFormat = 7;        // the inserted image (or its fault map) is unreadable
constexpr int32_t kNothingReadable = 10;     // the deck is empty
constexpr int32_t kForeignTape = 11;         // the tape is not the one the catalogue describes
constexpr int32_t kBadParameters = 24;
constexpr int32_t kEndOfRecording = 26;      // a sector past the end of the tape was asked for
constexpr int32_t kPartialRead = 27;         // not all sectors asked for were delivered
constexpr int32_t kBadTapeHandle = 256;
constexpr int32_t kCatalogueOpenError = 257;
constexpr int32_t kBadCatalogue = 258;
constexpr int32_t kBadPositioningTable = 261;
constexpr int32_t kUnsupportedCatalogueOperation = 262;
constexpr int32_t kDirectoriesStillOpen = 264;
constexpr int32_t kNoSuchDirectory = 265;
constexpr int32_t kNoSuchFile = 267;
constexpr int32_t kListingEnded = 269;
constexpr int32_t kDriverAlreadyOpen = 270;
constexpr int32_t kDriverAlreadyClosed = 271;
constexpr int32_t kUnknownError = 277;       // also what the driver's unsupported calls answer

}  // namespace arvidsim::code
