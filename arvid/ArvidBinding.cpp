/*
 * Loads the two Arvid libraries from one folder and fills a table of typed function pointers with
 * their entry points. BindArvidLibraries takes the libraries in turn and stores each module handle
 * before looking up names in it. The lookups are chained with &&, so the first missing name ends
 * the work with false. Both libraries write into the same ArvidApi, which is complete only when
 * the result is true.
 */
#include "arvid/ArvidBinding.h"

#include <string>

#include "platform/Module.h"

namespace {

// Looks name up and stores it in the entry point's typed slot; false when it is missing.
template <typename Fn>
bool Bind(platform::ModuleHandle module, const char* name, Fn& slot) {
  void* symbol = platform::ModuleSymbol(module, name);
  // Fn is deduced from the slot, so the symbol takes whatever signature ArvidApi declares for it,
  // and that declaration has to match the library's function. A missing symbol leaves null in the
  // slot.
  slot = reinterpret_cast<Fn>(symbol);
  return symbol != nullptr;
}

// If AvdOpenTape is missing, its slot becomes null and the slots after it, from AvdCreateTape on,
// keep what they held before. A new entry point needs a slot in ArvidApi and its own Bind here,
// and from then on a library without it is refused.
bool BindHighLevel(platform::ModuleHandle m, ArvidApi& a) {
  return Bind(m, "AvdOpenArvid", a.AvdOpenArvid) && Bind(m, "AvdCloseArvid", a.AvdCloseArvid) &&
         Bind(m, "AvdOpenTape", a.AvdOpenTape) && Bind(m, "AvdCreateTape", a.AvdCreateTape) &&
         Bind(m, "AvdTestTape", a.AvdTestTape) && Bind(m, "AvdGetTapeInfo", a.AvdGetTapeInfo) &&
         Bind(m, "AvdCloseTape", a.AvdCloseTape) &&
         Bind(m, "AvdIdentifyTape", a.AvdIdentifyTape) &&
         Bind(m, "AvdSearchPath", a.AvdSearchPath) && Bind(m, "AvdRenamePath", a.AvdRenamePath) &&
         Bind(m, "AvdDeletePath", a.AvdDeletePath) &&
         Bind(m, "AvdOpenDirectory", a.AvdOpenDirectory) &&
         Bind(m, "AvdCloseDirectory", a.AvdCloseDirectory) &&
         Bind(m, "AvdGetNextFile", a.AvdGetNextFile) &&
         Bind(m, "AvdSetDescription", a.AvdSetDescription) && Bind(m, "AvdBackup", a.AvdBackup) &&
         Bind(m, "AvdRestore", a.AvdRestore) &&
         Bind(m, "AvdGetThreadResult", a.AvdGetThreadResult) && Bind(m, "AvdShow", a.AvdShow) &&
         Bind(m, "AvdGetStatistics", a.AvdGetStatistics);
}

// Each name is searched only in the module passed in, so moving a Bind between the two chains
// changes which library must export it.
bool BindLowLevel(platform::ModuleHandle m, ArvidApi& a) {
  return Bind(m, "AvdInstall", a.AvdInstall) && Bind(m, "AvdOpen", a.AvdOpen) &&
         Bind(m, "AvdClose", a.AvdClose) && Bind(m, "AvdDeInstall", a.AvdDeInstall) &&
         Bind(m, "AvdRead", a.AvdRead) && Bind(m, "AvdGetDPB", a.AvdGetDPB) &&
         Bind(m, "AvdGetDHB", a.AvdGetDHB) && Bind(m, "AvdGetCDPB", a.AvdGetCDPB) &&
         Bind(m, "AvdSetCDPB", a.AvdSetCDPB) && Bind(m, "AvdSetPhase", a.AvdSetPhase) &&
         Bind(m, "AvdSetAutoPhase", a.AvdSetAutoPhase) && Bind(m, "AvdIsTape", a.AvdIsTape) &&
         Bind(m, "AvdGetTape", a.AvdGetTape) && Bind(m, "AvdGetCurTPB", a.AvdGetCurTPB) &&
         Bind(m, "AvdResetTape", a.AvdResetTape) && Bind(m, "AvdSetTape", a.AvdSetTape) &&
         Bind(m, "AvdIdentify", a.AvdIdentify) && Bind(m, "AvdGetPTLength", a.AvdGetPTLength) &&
         Bind(m, "AvdGetPT", a.AvdGetPT) && Bind(m, "AvdSetPT", a.AvdSetPT) &&
         Bind(m, "AvdGetSectorTime", a.AvdGetSectorTime) &&
         Bind(m, "AvdGetSectorTimePointer", a.AvdGetSectorTimePointer) &&
         Bind(m, "AvdSetVCR", a.AvdSetVCR) && Bind(m, "AvdSetVCRAddr", a.AvdSetVCRAddr) &&
         Bind(m, "AvdGetInterRecord", a.AvdGetInterRecord) &&
         Bind(m, "AvdWriteStart", a.AvdWriteStart) && Bind(m, "AvdWrite", a.AvdWrite) &&
         Bind(m, "AvdWriteDirectory", a.AvdWriteDirectory) &&
         Bind(m, "AvdWriteLog", a.AvdWriteLog) && Bind(m, "AvdWritePause", a.AvdWritePause) &&
         Bind(m, "AvdWriteEnd", a.AvdWriteEnd) && Bind(m, "AvdReadEnd", a.AvdReadEnd) &&
         Bind(m, "AvdReadLog", a.AvdReadLog) && Bind(m, "AvdReadDirectory", a.AvdReadDirectory) &&
         Bind(m, "AvdReadDirectoryQuick", a.AvdReadDirectoryQuick) &&
         Bind(m, "AvdAbort", a.AvdAbort) && Bind(m, "AvdIrcKeyTrn", a.AvdIrcKeyTrn) &&
         Bind(m, "AvdHardwareTest", a.AvdHardwareTest) &&
         Bind(m, "AvdCheckStop", a.AvdCheckStop) && Bind(m, "AvdPowerOn", a.AvdPowerOn) &&
         Bind(m, "AvdPowerOff", a.AvdPowerOff) && Bind(m, "AvdEject", a.AvdEject) &&
         Bind(m, "AvdRewind", a.AvdRewind) && Bind(m, "AvdForward", a.AvdForward) &&
         Bind(m, "AvdMoveTape", a.AvdMoveTape) && Bind(m, "AvdPosition", a.AvdPosition) &&
         Bind(m, "AvdSetVirtualVcrState", a.AvdSetVirtualVcrState) &&
         Bind(m, "AvdSetVcrState", a.AvdSetVcrState) &&
         Bind(m, "AvdGetKeyName", a.AvdGetKeyName) &&
         Bind(m, "AvdIrcKeyPress", a.AvdIrcKeyPress) &&
         Bind(m, "AvdIrcKeyRelease", a.AvdIrcKeyRelease) && Bind(m, "AvdIrcRcv", a.AvdIrcRcv) &&
         Bind(m, "AvdSpecFun", a.AvdSpecFun);
}

}  // namespace

bool BindArvidLibraries(const std::string& mainDir, ArvidModules& modules) {
  // The folder and the file name are joined as they are, so mainDir must end with its separator:
  // "/arvid/" gives "/arvid/Avdhlapi.dll", while "/arvid" would give "/arvidAvdhlapi.dll".
  modules.hlModule = platform::LoadModule(mainDir + "Avdhlapi.dll");
  // A return here comes before llModule is assigned, so the caller's cleanup must cope with only
  // one library loaded.
  if (!modules.hlModule || !BindHighLevel(modules.hlModule, modules.Api)) return false;
  modules.llModule = platform::LoadModule(mainDir + "Avdapi.dll");
  return modules.llModule && BindLowLevel(modules.llModule, modules.Api);
}
