// The host's engine library ORB.DLL as the module calls it.
//
// Imported by name with the standard Windows convention; the decorated export names are in
// ORB.def (for example FicGestalt takes 8 bytes of arguments and is exported as _FicGestalt@8).
// Handles and gestalt answers are pointer-sized so that the same declarations serve the native
// build; on the 32-bit build they are the host's 32-bit values.
#pragma once

#include "HostTypes.h"

// Engine handles: servers, objects of a standard type (listeners, the engine object).
using FicHandle = intptr_t;

// Gestalt selectors the module asks about.
namespace Gestalt {
constexpr uint32_t kLockService = FourCC("pisi");        // answer: SPILockService*
constexpr uint32_t kServerReady = FourCC("hsds");        // must answer before the server opens
constexpr uint32_t kConnections = FourCC("cmvc");        // non-zero: connection set-up enabled
constexpr uint32_t kExtendedCallback = FourCC("fshw");   // non-zero: extended callback blocks
constexpr uint32_t kBlockSizeQuery = FourCC("vqta");     // non-zero: block-size query enabled
constexpr uint32_t kPrecision = FourCC("prec");          // answer: int32_t (HOSTCALL*)() or 0
}  // namespace Gestalt

// Standard engine object types.
namespace StandardType {
constexpr int32_t kListener = 56;
constexpr int32_t kEngineObject = 57;
}  // namespace StandardType

// The host's lock service, answered by gestalt 'pisi'. A lock is recursive: the thread that holds
// it may enter again and must leave as often as it entered.
using PILock = void*;
struct SPILockService {
    int32_t(HOSTCALL* version)(SPILockService* self);
    PILock(HOSTCALL* newLock)(SPILockService* self);                            // anonymous lock
    void(HOSTCALL* disposeLock)(SPILockService* self, PILock lock);
    void(HOSTCALL* enter)(SPILockService* self, PILock lock);                    // blocks
    int32_t(HOSTCALL* tryEnter)(SPILockService* self, PILock lock);             // 1 when entered
    void(HOSTCALL* leave)(SPILockService* self, PILock lock);
    PILock(HOSTCALL* newNamedLock)(SPILockService* self, const char* name);     // version 2 and up
};

extern "C" {
// Host facts by selector; 0 and the answer in *value, or an error code.
OSErr HOSTCALL FicGestalt(uint32_t selector, intptr_t* value);
// Non-zero while the engine runs.
OSErr HOSTCALL FicIsAlive();
// Engine servers and their objects. FicDelete disposes either kind of handle.
FicHandle HOSTCALL FicNewServer();
int32_t HOSTCALL FicFindStandardType(FicHandle server, int32_t standardType);  // type number or < 0
FicHandle HOSTCALL FicNewObject(FicHandle server, int32_t typeNumber);        // 0 on failure
OSErr HOSTCALL FicDelete(FicHandle handle);
// Lets the engine do its idle work.
void HOSTCALL FicPersonalityDoIdle();

// Connection set-up of a process's channels.
OSErr HOSTCALL FicPrepareForConnections(int32_t scope, int32_t open);
int32_t HOSTCALL FicPrepareForConnectionsStatus(int32_t scope);  // non-zero: a preparation is open
OSErr HOSTCALL FicCreatePlugInSpec(SFicPlugInSpec* spec, uint32_t manufacturerID, uint32_t productID,
                                   uint32_t typeID);
OSErr HOSTCALL FicReactivateTalker(const SFicPlugInSpec* spec, int32_t stem);
OSErr HOSTCALL FicDeactivateTalker(const SFicPlugInSpec* spec, int32_t stem);
OSErr HOSTCALL FicReactivateListener(const SFicPlugInSpec* spec, int32_t stem);
OSErr HOSTCALL FicDeactivateListener(const SFicPlugInSpec* spec, int32_t stem);

// MIDI input of a process.
OSErr HOSTCALL FicRegisterDirectMIDIClient(const SFicPlugInSpec* spec, void* client, void* readProc,
                                           int32_t* outClient);
OSErr HOSTCALL FicUnRegisterDirectMIDIClient(int32_t client);
}

// Engine exports that the module looks up by name at run time (they may be absent).
// Windows export names; a native engine exports the undecorated C names.
namespace EngineExport {
constexpr const char* kSetPlugInOpenAndCloseProcs = "SetPlugInOpenAndCloseProcs";
constexpr const char* kGetMaximumNIMBQuantum = "_FicGetMaximumNIMBQuantum@0";
constexpr const char* kGetORBIOQMUnknown = "_FicGetORBIOQMUnknown@4";
}  // namespace EngineExport

// Signatures of those exports.
using SetPlugInOpenAndCloseProcsPtr = OSErr(HOSTCALL*)(PlugInProc open, PlugInProc close);
using FicGetMaximumNIMBQuantumPtr = int32_t(HOSTCALL*)();
using FicGetORBIOQMUnknownPtr = IOQMUnknown*(HOSTCALL*)(int32_t which);
