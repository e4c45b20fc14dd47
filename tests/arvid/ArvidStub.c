/* Exports every Arvid entry point name as a function that does nothing; OMITTED_<name> leaves
   one out. Built twice, once per library name: the binder sees only the names it looks up. */
#include <stdint.h>

/* Defines a plain C function with external linkage, so the exported symbol is exactly the given
   name, without the mangling a C++ file would add. The function takes no arguments and answers 0
   whatever the real entry point's parameters are. That is enough for code that only asks whether a
   name can be found and stores its address; a test that needs real behaviour behind a call needs
   the simulated libraries instead. */
#define ENTRY(name) int32_t name(void) { return 0; }

#ifndef OMITTED_AvdOpenArvid
/* Each name has a guard of its own, so a build can drop exactly one export. The guard tests only
   whether the macro is defined, not its value, and the preprocessor compares whole identifiers:
   defining OMITTED_AvdOpen removes AvdOpen and leaves AvdOpenTape, AvdOpenArvid and
   AvdOpenDirectory in place. A name added here needs both its guard and its ENTRY line, or it
   cannot be left out on request. Because both builds export the full list, a name looked up in the
   wrong one of the two libraries is still found here; these stubs cannot reveal such a mix-up. */
ENTRY(AvdOpenArvid)
#endif
#ifndef OMITTED_AvdCloseArvid
ENTRY(AvdCloseArvid)
#endif
#ifndef OMITTED_AvdOpenTape
ENTRY(AvdOpenTape)
#endif
#ifndef OMITTED_AvdCreateTape
ENTRY(AvdCreateTape)
#endif
#ifndef OMITTED_AvdTestTape
ENTRY(AvdTestTape)
#endif
#ifndef OMITTED_AvdGetTapeInfo
ENTRY(AvdGetTapeInfo)
#endif
#ifndef OMITTED_AvdCloseTape
ENTRY(AvdCloseTape)
#endif
#ifndef OMITTED_AvdIdentifyTape
ENTRY(AvdIdentifyTape)
#endif
#ifndef OMITTED_AvdSearchPath
ENTRY(AvdSearchPath)
#endif
#ifndef OMITTED_AvdRenamePath
ENTRY(AvdRenamePath)
#endif
#ifndef OMITTED_AvdDeletePath
ENTRY(AvdDeletePath)
#endif
#ifndef OMITTED_AvdOpenDirectory
ENTRY(AvdOpenDirectory)
#endif
#ifndef OMITTED_AvdCloseDirectory
ENTRY(AvdCloseDirectory)
#endif
#ifndef OMITTED_AvdGetNextFile
ENTRY(AvdGetNextFile)
#endif
#ifndef OMITTED_AvdSetDescription
ENTRY(AvdSetDescription)
#endif
#ifndef OMITTED_AvdBackup
ENTRY(AvdBackup)
#endif
#ifndef OMITTED_AvdRestore
ENTRY(AvdRestore)
#endif
#ifndef OMITTED_AvdGetThreadResult
ENTRY(AvdGetThreadResult)
#endif
#ifndef OMITTED_AvdShow
ENTRY(AvdShow)
#endif
#ifndef OMITTED_AvdGetStatistics
ENTRY(AvdGetStatistics)
#endif
#ifndef OMITTED_AvdInstall
ENTRY(AvdInstall)
#endif
#ifndef OMITTED_AvdOpen
ENTRY(AvdOpen)
#endif
#ifndef OMITTED_AvdClose
ENTRY(AvdClose)
#endif
#ifndef OMITTED_AvdDeInstall
ENTRY(AvdDeInstall)
#endif
#ifndef OMITTED_AvdRead
ENTRY(AvdRead)
#endif
#ifndef OMITTED_AvdGetDPB
ENTRY(AvdGetDPB)
#endif
#ifndef OMITTED_AvdGetDHB
ENTRY(AvdGetDHB)
#endif
#ifndef OMITTED_AvdGetCDPB
ENTRY(AvdGetCDPB)
#endif
#ifndef OMITTED_AvdSetCDPB
ENTRY(AvdSetCDPB)
#endif
#ifndef OMITTED_AvdSetPhase
ENTRY(AvdSetPhase)
#endif
#ifndef OMITTED_AvdSetAutoPhase
ENTRY(AvdSetAutoPhase)
#endif
#ifndef OMITTED_AvdIsTape
ENTRY(AvdIsTape)
#endif
#ifndef OMITTED_AvdGetTape
ENTRY(AvdGetTape)
#endif
#ifndef OMITTED_AvdGetCurTPB
ENTRY(AvdGetCurTPB)
#endif
#ifndef OMITTED_AvdResetTape
ENTRY(AvdResetTape)
#endif
#ifndef OMITTED_AvdSetTape
ENTRY(AvdSetTape)
#endif
#ifndef OMITTED_AvdIdentify
ENTRY(AvdIdentify)
#endif
#ifndef OMITTED_AvdGetPTLength
ENTRY(AvdGetPTLength)
#endif
#ifndef OMITTED_AvdGetPT
ENTRY(AvdGetPT)
#endif
#ifndef OMITTED_AvdSetPT
ENTRY(AvdSetPT)
#endif
#ifndef OMITTED_AvdGetSectorTime
ENTRY(AvdGetSectorTime)
#endif
#ifndef OMITTED_AvdGetSectorTimePointer
ENTRY(AvdGetSectorTimePointer)
#endif
#ifndef OMITTED_AvdSetVCR
ENTRY(AvdSetVCR)
#endif
#ifndef OMITTED_AvdSetVCRAddr
ENTRY(AvdSetVCRAddr)
#endif
#ifndef OMITTED_AvdGetInterRecord
ENTRY(AvdGetInterRecord)
#endif
#ifndef OMITTED_AvdWriteStart
ENTRY(AvdWriteStart)
#endif
#ifndef OMITTED_AvdWrite
ENTRY(AvdWrite)
#endif
#ifndef OMITTED_AvdWriteDirectory
ENTRY(AvdWriteDirectory)
#endif
#ifndef OMITTED_AvdWriteLog
ENTRY(AvdWriteLog)
#endif
#ifndef OMITTED_AvdWritePause
ENTRY(AvdWritePause)
#endif
#ifndef OMITTED_AvdWriteEnd
ENTRY(AvdWriteEnd)
#endif
#ifndef OMITTED_AvdReadEnd
ENTRY(AvdReadEnd)
#endif
#ifndef OMITTED_AvdReadLog
ENTRY(AvdReadLog)
#endif
#ifndef OMITTED_AvdReadDirectory
ENTRY(AvdReadDirectory)
#endif
#ifndef OMITTED_AvdReadDirectoryQuick
ENTRY(AvdReadDirectoryQuick)
#endif
#ifndef OMITTED_AvdAbort
ENTRY(AvdAbort)
#endif
#ifndef OMITTED_AvdIrcKeyTrn
ENTRY(AvdIrcKeyTrn)
#endif
#ifndef OMITTED_AvdHardwareTest
ENTRY(AvdHardwareTest)
#endif
#ifndef OMITTED_AvdCheckStop
ENTRY(AvdCheckStop)
#endif
#ifndef OMITTED_AvdPowerOn
ENTRY(AvdPowerOn)
#endif
#ifndef OMITTED_AvdPowerOff
ENTRY(AvdPowerOff)
#endif
#ifndef OMITTED_AvdEject
ENTRY(AvdEject)
#endif
#ifndef OMITTED_AvdRewind
ENTRY(AvdRewind)
#endif
#ifndef OMITTED_AvdForward
ENTRY(AvdForward)
#endif
#ifndef OMITTED_AvdMoveTape
ENTRY(AvdMoveTape)
#endif
#ifndef OMITTED_AvdPosition
ENTRY(AvdPosition)
#endif
#ifndef OMITTED_AvdSetVirtualVcrState
ENTRY(AvdSetVirtualVcrState)
#endif
#ifndef OMITTED_AvdSetVcrState
ENTRY(AvdSetVcrState)
#endif
#ifndef OMITTED_AvdGetKeyName
ENTRY(AvdGetKeyName)
#endif
#ifndef OMITTED_AvdIrcKeyPress
ENTRY(AvdIrcKeyPress)
#endif
#ifndef OMITTED_AvdIrcKeyRelease
ENTRY(AvdIrcKeyRelease)
#endif
#ifndef OMITTED_AvdIrcRcv
ENTRY(AvdIrcRcv)
#endif
#ifndef OMITTED_AvdSpecFun
ENTRY(AvdSpecFun)
#endif
