// Avdapi.dll: the driver, the deck and sector reads.
#include "arvidsim/Codes.h"
#include "arvidsim/Deck.h"

using arvidsim::Deck;

// C linkage keeps the exported names unmangled, and default visibility exports them even in a
// build that hides symbols. The linker then matches by name alone: a changed parameter list here
// goes unnoticed by callers that bind the old one.
#define AVD_ENTRY extern "C" __attribute__((visibility("default"))) int32_t

// Every entry point forwards to the one Deck instance, so what one call leaves there is what the
// next one meets.
AVD_ENTRY AvdInstall() { return Deck::Instance().Install(); }
AVD_ENTRY AvdOpen(int32_t zero, int32_t* driverHandle) { return Deck::Instance().Open(zero, driverHandle); }
AVD_ENTRY AvdClose(int32_t driverHandle) { return Deck::Instance().Close(driverHandle); }
AVD_ENTRY AvdDeInstall() { return Deck::Instance().DeInstall(); }
// Lumbra passes firstSector 0 to go on from where the tape stands. It places the data by the
// delivered count and first sector in readStats, not by the returned code alone.
AVD_ENTRY AvdRead(int32_t driverHandle, void* buffer, uint32_t firstSector, uint32_t sectorCount,
                  int32_t zero, void* readStats) {
  return Deck::Instance().Read(driverHandle, buffer, firstSector, sectorCount, zero, readStats);
}
AVD_ENTRY AvdReadEnd(int32_t driverHandle, int32_t zero) { return Deck::Instance().ReadEnd(driverHandle, zero); }
AVD_ENTRY AvdGetCDPB(int32_t driverHandle, void* params) { return Deck::Instance().GetCDPB(driverHandle, params); }
AVD_ENTRY AvdSetCDPB(int32_t driverHandle, const void* params) {
  return Deck::Instance().SetCDPB(driverHandle, params);
}
AVD_ENTRY AvdIsTape(int32_t driverHandle, int32_t* flag) { return Deck::Instance().IsTape(driverHandle, flag); }
AVD_ENTRY AvdGetTape(int32_t driverHandle, void* tapeInfo) { return Deck::Instance().GetTape(driverHandle, tapeInfo); }
AVD_ENTRY AvdResetTape(int32_t driverHandle) { return Deck::Instance().ResetTape(driverHandle); }
// Lumbra tries mode 0 first and mode 1 only when that fails.
AVD_ENTRY AvdIdentify(int32_t driverHandle, int32_t mode) { return Deck::Instance().Identify(driverHandle, mode); }
// AvdSetPT gets a bare pointer with no length, so the caller must learn the size here first;
// Lumbra cuts exactly that many bytes out of the catalogue.
AVD_ENTRY AvdGetPTLength(int32_t driverHandle, uint32_t* length) {
  return Deck::Instance().GetPTLength(driverHandle, length);
}
AVD_ENTRY AvdSetPT(int32_t driverHandle, const void* table) { return Deck::Instance().SetPT(driverHandle, table); }
// In a full mount Lumbra chooses the recorder after setting the drive parameters and before
// AvdPowerOn and AvdResetTape.
AVD_ENTRY AvdSetVCR(int32_t driverHandle, const char* deckFolder) {
  return Deck::Instance().SetVCR(driverHandle, deckFolder);
}
AVD_ENTRY AvdPowerOn(int32_t driverHandle, int32_t on) { return Deck::Instance().PowerOn(driverHandle, on); }
AVD_ENTRY AvdRewind(int32_t driverHandle) { return Deck::Instance().Rewind(driverHandle); }
AVD_ENTRY AvdForward(int32_t driverHandle) { return Deck::Instance().Forward(driverHandle); }
AVD_ENTRY AvdMoveTape(int32_t driverHandle, uint32_t sector) { return Deck::Instance().MoveTape(driverHandle, sector); }
AVD_ENTRY AvdPosition(int32_t driverHandle, void* deckRecord) {
  return Deck::Instance().Position(driverHandle, deckRecord);
}

// Writing, the remote control and the rest of the transport have no use without a board: they
// answer "unknown error" like a driver that lacks them.
#define AVD_UNSUPPORTED(name) \
  AVD_ENTRY name() { return Deck::Instance().Unsupported(#name, arvidsim::code::kUnknownError); }

// Each line defines an exported function without parameters and hands its own name to the deck as
// text, here "AvdGetDPB". To support one of these calls, take its line out of this list before
// defining it with parameters: two C functions of one name with different parameter lists do not
// compile.
AVD_UNSUPPORTED(AvdGetDPB)
AVD_UNSUPPORTED(AvdGetDHB)
AVD_UNSUPPORTED(AvdSetPhase)
AVD_UNSUPPORTED(AvdSetAutoPhase)
AVD_UNSUPPORTED(AvdGetCurTPB)
AVD_UNSUPPORTED(AvdSetTape)
AVD_UNSUPPORTED(AvdGetPT)
AVD_UNSUPPORTED(AvdGetSectorTime)
AVD_UNSUPPORTED(AvdGetSectorTimePointer)
AVD_UNSUPPORTED(AvdSetVCRAddr)
AVD_UNSUPPORTED(AvdGetInterRecord)
AVD_UNSUPPORTED(AvdWriteStart)
AVD_UNSUPPORTED(AvdWrite)
AVD_UNSUPPORTED(AvdWriteDirectory)
AVD_UNSUPPORTED(AvdWriteLog)
AVD_UNSUPPORTED(AvdWritePause)
AVD_UNSUPPORTED(AvdWriteEnd)
AVD_UNSUPPORTED(AvdReadLog)
AVD_UNSUPPORTED(AvdReadDirectory)
AVD_UNSUPPORTED(AvdReadDirectoryQuick)
AVD_UNSUPPORTED(AvdAbort)
AVD_UNSUPPORTED(AvdIrcKeyTrn)
AVD_UNSUPPORTED(AvdHardwareTest)
AVD_UNSUPPORTED(AvdCheckStop)
AVD_UNSUPPORTED(AvdPowerOff)
AVD_UNSUPPORTED(AvdEject)
AVD_UNSUPPORTED(AvdSetVirtualVcrState)
AVD_UNSUPPORTED(AvdSetVcrState)
AVD_UNSUPPORTED(AvdGetKeyName)
AVD_UNSUPPORTED(AvdIrcKeyPress)
AVD_UNSUPPORTED(AvdIrcKeyRelease)
AVD_UNSUPPORTED(AvdIrcRcv)
AVD_UNSUPPORTED(AvdSpecFun)
