// The host's engine library ORB.DLL as the module calls it.
//
// Imported by name with the standard Windows convention; the decorated export names are in
// ORB.def (for example FicGestalt takes 8 bytes of arguments and is exported as _FicGestalt@8).
// Handles and gestalt answers are pointer-sized so that the same declarations serve the native
// build; on the 32-bit build they are the host's 32-bit values.
#pragma once

#include <cstddef>

#include "host/HostTypes.h"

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

// The engine's message service: a tree of names, listeners on names, and tokens sent to names.
// A listener is an engine object of standard type kListener; what it listens for is set with
// FicSDSSetListenerInfo. Tokens that reach a listener queue up for its task (an engine object)
// and are fetched from there, each with the listener's task value, until finished.
namespace Messaging {
constexpr uint32_t kManufacturer = FourCC("KVRX");
constexpr uint32_t kProtocol = FourCC("Ctrl");
constexpr uint32_t kValueReport = FourCC("CURV");   // type of a value report
constexpr uint32_t kValueQuery = FourCC("GETV");    // type of a value query
constexpr uint32_t kSetRequest = FourCC("SETV");    // type of value requests, touches, highlights
constexpr uint32_t kControlValue = FourCC("CAVL");  // subtype: a control value
constexpr uint32_t kHighlight = FourCC("CHIL");     // subtype: highlight a control
constexpr uint32_t kTouch = FourCC("CTCH");         // subtype: touch or release a control
constexpr uint32_t kTouchNotice = FourCC("GIAC");   // subtype: a control was touched
constexpr int16_t kHeaderLength = 38;               // a token without payload
constexpr int32_t kMaxTokenLength = 96;
}  // namespace Messaging

// A token: a fixed header and up to 58 bytes of payload. Payload values are in the machine's
// order and may lie unaligned; read and write them with memcpy.
struct SFicSDSToken {
    int32_t destination;    // name ID
    uint32_t type;
    uint32_t subtype;
    uint32_t manufacturer;
    uint32_t protocol;
    int32_t destinationAgain;
    int32_t zeroA;
    int32_t zeroB;
    int32_t reserved;
    int16_t length;         // bytes of the whole record, header included
    uint8_t payload[Messaging::kMaxTokenLength - Messaging::kHeaderLength];
};
static_assert(offsetof(SFicSDSToken, length) == 36 && offsetof(SFicSDSToken, payload) == 38 &&
              sizeof(SFicSDSToken) == Messaging::kMaxTokenLength);

// What a listener listens for and what it hands back with each token.
struct SFicSDSListenerInfo {
    int32_t nameID;
    int32_t goal;
    uint8_t critical;
    uint8_t latestOnly;     // 1: a new token replaces one still queued from this listener
    int16_t spare;
    void* taskValue;
    FicHandle task;         // the engine object whose queue receives the tokens
    uint32_t protocol;
    uint32_t manufacturer;
    uint32_t type;
    uint32_t subtype;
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

// Message service. Names are zero-terminated text; parent 0 is the root of the tree, whose own
// ID FicSDSLookupName(server, 0, "") answers.
OSErr HOSTCALL FicSDSReserveName(FicHandle server, int32_t parentID, const char* name, int32_t* nameID);
OSErr HOSTCALL FicSDSFreeName(FicHandle server, int32_t nameID);
OSErr HOSTCALL FicSDSLookupName(FicHandle server, int32_t parentID, const char* name, int32_t* nameID);
OSErr HOSTCALL FicSDSSetListenerInfo(FicHandle listener, const SFicSDSListenerInfo* info);
// Sends a token from a task to the listeners of its destination name.
OSErr HOSTCALL FicSDSDispatchToken(FicHandle task, const SFicSDSToken* token);
// The next token queued for the task and its listener's task value; 0 and a null token when the
// queue is empty. A fetched token stays valid until FicSDSFinishToken.
OSErr HOSTCALL FicSDSFetchToken(FicHandle task, SFicSDSToken** token, void** taskValue);
OSErr HOSTCALL FicSDSFinishToken(FicHandle task, SFicSDSToken* token);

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
