/*
 * Checks a call name against two fixed lists, which lets ParseAnswers refuse a rule for a name the
 * libraries do not export. The lists are compile-time views of string literals, so they need no
 * set-up and stay valid for the whole run.
 */
#pragma once
// The names the two libraries export, in the order a binder looks them up.
#include <array>
#include <string_view>

namespace arvidsim {

// The size is written out and must be changed together with the names. Too many names do not
// compile, but too few leave empty views at the end, and IsEntryPoint would then accept an empty
// name.
inline constexpr std::array<std::string_view, 20> kHighLevelEntryPoints = {
    "AvdOpenArvid",     "AvdCloseArvid",     "AvdOpenTape",     "AvdCreateTape",  "AvdTestTape",
    "AvdGetTapeInfo",   "AvdCloseTape",      "AvdIdentifyTape", "AvdSearchPath",  "AvdRenamePath",
    "AvdDeletePath",    "AvdOpenDirectory",  "AvdCloseDirectory", "AvdGetNextFile", "AvdSetDescription",
    "AvdBackup",        "AvdRestore",        "AvdGetThreadResult", "AvdShow",     "AvdGetStatistics"};

// The same rule holds for this size. IsEntryPoint does not depend on the order of the names.
inline constexpr std::array<std::string_view, 53> kDriverEntryPoints = {
    "AvdInstall",        "AvdOpen",           "AvdClose",          "AvdDeInstall",
    "AvdRead",           "AvdGetDPB",         "AvdGetDHB",         "AvdGetCDPB",
    "AvdSetCDPB",        "AvdSetPhase",       "AvdSetAutoPhase",   "AvdIsTape",
    "AvdGetTape",        "AvdGetCurTPB",      "AvdResetTape",      "AvdSetTape",
    "AvdIdentify",       "AvdGetPTLength",    "AvdGetPT",          "AvdSetPT",
    "AvdGetSectorTime",  "AvdGetSectorTimePointer", "AvdSetVCR",   "AvdSetVCRAddr",
    "AvdGetInterRecord", "AvdWriteStart",     "AvdWrite",          "AvdWriteDirectory",
    "AvdWriteLog",       "AvdWritePause",     "AvdWriteEnd",       "AvdReadEnd",
    "AvdReadLog",        "AvdReadDirectory",  "AvdReadDirectoryQuick", "AvdAbort",
    "AvdIrcKeyTrn",      "AvdHardwareTest",   "AvdCheckStop",      "AvdPowerOn",
    "AvdPowerOff",       "AvdEject",          "AvdRewind",         "AvdForward",
    "AvdMoveTape",       "AvdPosition",       "AvdSetVirtualVcrState", "AvdSetVcrState",
    "AvdGetKeyName",     "AvdIrcKeyPress",    "AvdIrcKeyRelease",  "AvdIrcRcv",
    "AvdSpecFun"};

// Compares exactly, with case, so "AvdRead" is found and "avdread" is not. A name from either list
// is accepted, without telling which one it came from.
inline bool IsEntryPoint(std::string_view name) {
  for (std::string_view known : kHighLevelEntryPoints)
    if (known == name) return true;
  for (std::string_view known : kDriverEntryPoints)
    if (known == name) return true;
  return false;
}

}  // namespace arvidsim
