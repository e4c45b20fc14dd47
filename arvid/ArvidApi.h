#pragma once
// The entry points of the two Arvid libraries, bound at run time, and the records they fill.
// Every entry point returns 0 for success or an Arvid result code.
#include <cstddef>
#include <cstdint>

extern "C" {
using AvdNoArgsFn = int32_t (*)();
using AvdOpenFn = int32_t (*)(int32_t zero, int32_t* driverHandle);
using AvdHandleFn = int32_t (*)(int32_t driverHandle);
using AvdHandleIntFn = int32_t (*)(int32_t driverHandle, int32_t value);
using AvdHandleOutIntFn = int32_t (*)(int32_t driverHandle, int32_t* out);
using AvdHandleOutUintFn = int32_t (*)(int32_t driverHandle, uint32_t* out);
using AvdHandleRecordFn = int32_t (*)(int32_t driverHandle, void* record);
using AvdHandleTextFn = int32_t (*)(int32_t driverHandle, const char* text);
using AvdOpenTapeFn = int32_t (*)(const char* avtPath, int32_t* tapeHandle);
using AvdCloseTapeFn = int32_t (*)(int32_t* tapeHandle);
using AvdSearchPathFn = int32_t (*)(int32_t tapeHandle, const char* path, void* tapeFileRec);
using AvdOpenDirectoryFn = int32_t (*)(int32_t tapeHandle, const char* path, int32_t* dirHandle);
using AvdGetNextFileFn = int32_t (*)(int32_t dirHandle, void* tapeFileRec);
using AvdCloseDirectoryFn = int32_t (*)(int32_t dirHandle);
using AvdReadFn = int32_t (*)(int32_t driverHandle, void* buffer, uint32_t firstSector,
                              uint32_t sectorCount, int32_t zero, void* readStats);
}

// Entry points named in the libraries; those Lumbra calls carry their real signature, the others
// are bound (all must be present) but never called.
struct ArvidApi {
  // Avdhlapi.dll
  AvdNoArgsFn AvdOpenArvid = nullptr;
  // The type AvdNoArgsFn does not prove that an entry point takes no arguments, since the ones
  // never called have it too. Give such a field its real signature before adding a call.
  AvdNoArgsFn AvdCloseArvid = nullptr;
  AvdOpenTapeFn AvdOpenTape = nullptr;
  AvdNoArgsFn AvdCreateTape = nullptr;
  AvdNoArgsFn AvdTestTape = nullptr;
  AvdNoArgsFn AvdGetTapeInfo = nullptr;
  // Takes the address of the handle, while AvdCloseDirectory and AvdClose take the handle by
  // value.
  AvdCloseTapeFn AvdCloseTape = nullptr;
  AvdNoArgsFn AvdIdentifyTape = nullptr;
  AvdSearchPathFn AvdSearchPath = nullptr;
  AvdNoArgsFn AvdRenamePath = nullptr;
  AvdNoArgsFn AvdDeletePath = nullptr;
  AvdOpenDirectoryFn AvdOpenDirectory = nullptr;
  AvdCloseDirectoryFn AvdCloseDirectory = nullptr;
  // Takes the directory handle, not the tape handle, and fills one record for each call, so copy
  // out what is needed before reusing the buffer.
  AvdGetNextFileFn AvdGetNextFile = nullptr;
  AvdNoArgsFn AvdSetDescription = nullptr;
  AvdNoArgsFn AvdBackup = nullptr;
  AvdNoArgsFn AvdRestore = nullptr;
  AvdNoArgsFn AvdGetThreadResult = nullptr;
  AvdNoArgsFn AvdShow = nullptr;
  AvdNoArgsFn AvdGetStatistics = nullptr;
  // Avdapi.dll
  AvdNoArgsFn AvdInstall = nullptr;
  AvdOpenFn AvdOpen = nullptr;
  AvdHandleFn AvdClose = nullptr;
  AvdNoArgsFn AvdDeInstall = nullptr;
  // No buffer length is passed, so the buffer must have room for every sector asked for: 16
  // sectors of 512 bytes need 8192 bytes.
  AvdReadFn AvdRead = nullptr;
  AvdNoArgsFn AvdGetDPB = nullptr;
  AvdNoArgsFn AvdGetDHB = nullptr;
  AvdHandleRecordFn AvdGetCDPB = nullptr;
  AvdHandleRecordFn AvdSetCDPB = nullptr;
  AvdNoArgsFn AvdSetPhase = nullptr;
  AvdNoArgsFn AvdSetAutoPhase = nullptr;
  AvdHandleOutIntFn AvdIsTape = nullptr;
  AvdHandleRecordFn AvdGetTape = nullptr;
  AvdNoArgsFn AvdGetCurTPB = nullptr;
  AvdHandleFn AvdResetTape = nullptr;
  AvdNoArgsFn AvdSetTape = nullptr;
  AvdHandleIntFn AvdIdentify = nullptr;
  AvdHandleOutUintFn AvdGetPTLength = nullptr;
  AvdNoArgsFn AvdGetPT = nullptr;
  AvdHandleRecordFn AvdSetPT = nullptr;
  AvdNoArgsFn AvdGetSectorTime = nullptr;
  AvdNoArgsFn AvdGetSectorTimePointer = nullptr;
  AvdHandleTextFn AvdSetVCR = nullptr;
  AvdNoArgsFn AvdSetVCRAddr = nullptr;
  AvdNoArgsFn AvdGetInterRecord = nullptr;
  AvdNoArgsFn AvdWriteStart = nullptr;
  AvdNoArgsFn AvdWrite = nullptr;
  AvdNoArgsFn AvdWriteDirectory = nullptr;
  AvdNoArgsFn AvdWriteLog = nullptr;
  AvdNoArgsFn AvdWritePause = nullptr;
  AvdNoArgsFn AvdWriteEnd = nullptr;
  AvdHandleIntFn AvdReadEnd = nullptr;
  AvdNoArgsFn AvdReadLog = nullptr;
  AvdNoArgsFn AvdReadDirectory = nullptr;
  AvdNoArgsFn AvdReadDirectoryQuick = nullptr;
  AvdNoArgsFn AvdAbort = nullptr;
  AvdNoArgsFn AvdIrcKeyTrn = nullptr;
  AvdNoArgsFn AvdHardwareTest = nullptr;
  AvdNoArgsFn AvdCheckStop = nullptr;
  AvdHandleIntFn AvdPowerOn = nullptr;
  AvdNoArgsFn AvdPowerOff = nullptr;
  AvdNoArgsFn AvdEject = nullptr;
  AvdNoArgsFn AvdRewind = nullptr;
  AvdNoArgsFn AvdForward = nullptr;
  AvdNoArgsFn AvdMoveTape = nullptr;
  AvdNoArgsFn AvdPosition = nullptr;
  AvdNoArgsFn AvdSetVirtualVcrState = nullptr;
  AvdNoArgsFn AvdSetVcrState = nullptr;
  AvdNoArgsFn AvdGetKeyName = nullptr;
  AvdNoArgsFn AvdIrcKeyPress = nullptr;
  AvdNoArgsFn AvdIrcKeyRelease = nullptr;
  AvdNoArgsFn AvdIrcRcv = nullptr;
  AvdNoArgsFn AvdSpecFun = nullptr;
};

// Records exchanged with the libraries (little-endian; offsets in bytes).
namespace tapefilerec {
// The fields named below end long before this size, but a buffer cut down to them could be overrun
// by the library.
constexpr std::size_t kSize = 4376;  // what the caller provides
// Takes bytes 0 to 3; bytes 4 to 11, before the file size, have no name here.
constexpr std::size_t kIsDirectory = 0;  // int32, nonzero = directory
// Keep it unsigned: read as int32, a value of 2147483648 or more would turn negative.
constexpr std::size_t kFileSize = 12;    // uint32
// Has the same type as the firstSector argument of AvdRead, so it can be passed on without
// conversion.
constexpr std::size_t kFirstSector = 16; // uint32
// Starts right after the first sector (16 + 4 = 20), which leaves at most 4356 bytes of the record
// for the name and its terminator.
constexpr std::size_t kName = 20;        // zero-terminated, no path
}  // namespace tapefilerec

namespace tapeinfo {
constexpr std::size_t kSize = 20;
constexpr std::size_t kTapeId = 4;  // uint32
constexpr std::size_t kHeadSector = 12;  // uint32: the sector under the head
}  // namespace tapeinfo

// Five uint32: sectors delivered, single-, double-, triple-error counts, first sector delivered.
struct ReadStats {
  // The member order is the library's layout. It writes through a void pointer, so swapping two
  // members would still compile but mix up the counts.
  uint32_t SectorsDelivered;
  uint32_t SingleErrors;
  uint32_t DoubleErrors;
  uint32_t TripleErrors;
  uint32_t FirstSector;
};
// Five members of 4 bytes make 20. This catches an added member or padding, but not a changed
// order.
static_assert(sizeof(ReadStats) == 20);

constexpr std::size_t kDriveParamsSize = 16;
// Multiplying by a uint32_t sector count wraps at 8388608 sectors (4 GiB), so widen to 64 bits
// first where counts can get that large.
constexpr uint32_t kSectorBytes = 512;
