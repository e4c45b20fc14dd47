// Avdhlapi.dll: tape catalogues and their directory trees.
#include "arvidsim/Codes.h"
#include "arvidsim/Deck.h"

using arvidsim::Deck;

#define AVD_ENTRY extern "C" __attribute__((visibility("default"))) int32_t

// The handle is written only on success. Opening a catalogue may also change the cassette in the
// deck when its auto-loader is on.
AVD_ENTRY AvdOpenTape(const char* cataloguePath, int32_t* tapeHandle) {
  return Deck::Instance().OpenTape(cataloguePath, tapeHandle);
}
// Takes the handle by pointer because it is set to 0 on closing, even when the result says that
// directories were still open.
AVD_ENTRY AvdCloseTape(int32_t* tapeHandle) { return Deck::Instance().CloseTape(tapeHandle); }
AVD_ENTRY AvdSearchPath(int32_t tapeHandle, const char* path, void* tapeFileRec) {
  return Deck::Instance().SearchPath(tapeHandle, path, tapeFileRec);
}
AVD_ENTRY AvdOpenDirectory(int32_t tapeHandle, const char* path, int32_t* dirHandle) {
  return Deck::Instance().OpenDirectory(tapeHandle, path, dirHandle);
}
// The end of a listing is reported as kListingEnded with the record left untouched, so the code
// has to be tested before the record is used.
AVD_ENTRY AvdGetNextFile(int32_t dirHandle, void* tapeFileRec) {
  return Deck::Instance().GetNextFile(dirHandle, tapeFileRec);
}
AVD_ENTRY AvdCloseDirectory(int32_t dirHandle) { return Deck::Instance().CloseDirectory(dirHandle); }

// Creating, changing and backing up catalogues needs a tape to write to: refused as an invalid
// catalogue operation.
#define AVD_UNSUPPORTED(name) \
  AVD_ENTRY name() { return Deck::Instance().Unsupported(#name, arvidsim::code::kUnsupportedCatalogueOperation); }

// The names reach the deck as text, so these refusals appear in the call log like served calls.
AVD_UNSUPPORTED(AvdOpenArvid)
AVD_UNSUPPORTED(AvdCloseArvid)
AVD_UNSUPPORTED(AvdCreateTape)
AVD_UNSUPPORTED(AvdTestTape)
AVD_UNSUPPORTED(AvdGetTapeInfo)
AVD_UNSUPPORTED(AvdIdentifyTape)
AVD_UNSUPPORTED(AvdRenamePath)
AVD_UNSUPPORTED(AvdDeletePath)
AVD_UNSUPPORTED(AvdSetDescription)
AVD_UNSUPPORTED(AvdBackup)
AVD_UNSUPPORTED(AvdRestore)
AVD_UNSUPPORTED(AvdGetThreadResult)
AVD_UNSUPPORTED(AvdShow)
AVD_UNSUPPORTED(AvdGetStatistics)
