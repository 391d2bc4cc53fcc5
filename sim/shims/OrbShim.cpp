// The stand-in engine library: every export forwards to the stand-in host.
//
// The message service's exports count their calls on a thread the host watches (its render
// thread) before they forward them.
//
// Built twice from this file: the full engine, and (with SIM_ENGINE_WITHOUT_HANDOVER) an engine
// without SetPlugInOpenAndCloseProcs, with which the module opens itself. The Windows export
// names come from the .def file; natively the C names are the exports.
#include "Engine.h"
#include "simhost/SimHost.h"

extern "C" {

// The answer goes through an intptr_t, wide enough for a pointer as well as a number; the return
// value carries only the error code.
HOST_EXPORT OSErr HOSTCALL FicGestalt(uint32_t selector, intptr_t* value) { return sim_FicGestalt(selector, value); }
HOST_EXPORT OSErr HOSTCALL FicIsAlive() { return sim_FicIsAlive(); }
HOST_EXPORT FicHandle HOSTCALL FicNewServer() { return sim_FicNewServer(); }
// Maps a standard type to the type number that FicNewObject takes; the two int32_t values are not
// interchangeable.
HOST_EXPORT int32_t HOSTCALL FicFindStandardType(FicHandle server, int32_t standardType) {
    return sim_FicFindStandardType(server, standardType);
}
HOST_EXPORT FicHandle HOSTCALL FicNewObject(FicHandle server, int32_t typeNumber) {
    return sim_FicNewObject(server, typeNumber);
}
HOST_EXPORT OSErr HOSTCALL FicDelete(FicHandle handle) { return sim_FicDelete(handle); }
HOST_EXPORT void HOSTCALL FicPersonalityDoIdle() { sim_FicPersonalityDoIdle(); }

// Counting comes before forwarding, so a call that then fails is counted too. The counter gets no
// arguments and cannot tell the exports apart. A new message service export needs the same first
// line, or the host would miss its calls.
HOST_EXPORT OSErr HOSTCALL FicSDSReserveName(FicHandle server, int32_t parentID, const char* name, int32_t* nameID) {
    sim_watched_message_service_call();
    return sim_FicSDSReserveName(server, parentID, name, nameID);
}
HOST_EXPORT OSErr HOSTCALL FicSDSFreeName(FicHandle server, int32_t nameID) {
    sim_watched_message_service_call();
    return sim_FicSDSFreeName(server, nameID);
}
HOST_EXPORT OSErr HOSTCALL FicSDSLookupName(FicHandle server, int32_t parentID, const char* name, int32_t* nameID) {
    sim_watched_message_service_call();
    return sim_FicSDSLookupName(server, parentID, name, nameID);
}
HOST_EXPORT OSErr HOSTCALL FicSDSSetListenerInfo(FicHandle listener, const SFicSDSListenerInfo* info) {
    sim_watched_message_service_call();
    return sim_FicSDSSetListenerInfo(listener, info);
}
HOST_EXPORT OSErr HOSTCALL FicSDSDispatchToken(FicHandle task, const SFicSDSToken* token) {
    sim_watched_message_service_call();
    return sim_FicSDSDispatchToken(task, token);
}
// Hands out a token through a pointer to a pointer. That same pointer is what FicSDSFinishToken
// takes once the caller is done with it.
HOST_EXPORT OSErr HOSTCALL FicSDSFetchToken(FicHandle task, SFicSDSToken** token, void** taskValue) {
    sim_watched_message_service_call();
    return sim_FicSDSFetchToken(task, token, taskValue);
}
HOST_EXPORT OSErr HOSTCALL FicSDSFinishToken(FicHandle task, SFicSDSToken* token) {
    sim_watched_message_service_call();
    return sim_FicSDSFinishToken(task, token);
}

// From here on the exports forward without counting, as do those before FicSDSReserveName.
HOST_EXPORT OSErr HOSTCALL FicPrepareForConnections(int32_t scope, int32_t open) {
    return sim_FicPrepareForConnections(scope, open);
}
HOST_EXPORT int32_t HOSTCALL FicPrepareForConnectionsStatus(int32_t scope) {
    return sim_FicPrepareForConnectionsStatus(scope);
}
// Fills the spec that the talker, listener and direct MIDI calls below take as const, so it comes
// before them.
HOST_EXPORT OSErr HOSTCALL FicCreatePlugInSpec(SFicPlugInSpec* spec, uint32_t manufacturerID, uint32_t productID,
                                               uint32_t typeID) {
    return sim_FicCreatePlugInSpec(spec, manufacturerID, productID, typeID);
}
// This and the next three exports have identical signatures, so forwarding to the wrong one would
// still compile.
HOST_EXPORT OSErr HOSTCALL FicReactivateTalker(const SFicPlugInSpec* spec, int32_t stem) {
    return sim_FicReactivateTalker(spec, stem);
}
HOST_EXPORT OSErr HOSTCALL FicDeactivateTalker(const SFicPlugInSpec* spec, int32_t stem) {
    return sim_FicDeactivateTalker(spec, stem);
}
HOST_EXPORT OSErr HOSTCALL FicReactivateListener(const SFicPlugInSpec* spec, int32_t stem) {
    return sim_FicReactivateListener(spec, stem);
}
HOST_EXPORT OSErr HOSTCALL FicDeactivateListener(const SFicPlugInSpec* spec, int32_t stem) {
    return sim_FicDeactivateListener(spec, stem);
}

// Both client and readProc are void*, so the compiler cannot catch a swap. The number written to
// outClient, not the client pointer, is what the unregister call takes.
HOST_EXPORT OSErr HOSTCALL FicRegisterDirectMIDIClient(const SFicPlugInSpec* spec, void* client, void* readProc,
                                                       int32_t* outClient) {
    return sim_FicRegisterDirectMIDIClient(spec, client, readProc, outClient);
}
HOST_EXPORT OSErr HOSTCALL FicUnRegisterDirectMIDIClient(int32_t client) {
    return sim_FicUnRegisterDirectMIDIClient(client);
}

// Looked up by name by the module.
#if !defined(SIM_ENGINE_WITHOUT_HANDOVER)
HOST_EXPORT OSErr HOSTCALL SetPlugInOpenAndCloseProcs(PlugInProc open, PlugInProc close) {
    // Both procedures have the same type; only their order tells opening from closing.
    return sim_SetPlugInOpenAndCloseProcs(open, close);
}
#endif
// Outside the conditional block, so both builds of the engine export it.
HOST_EXPORT int32_t HOSTCALL FicGetMaximumNIMBQuantum() { return sim_FicGetMaximumNIMBQuantum(); }
// The interface pointer is returned as the host gives it; the shim itself neither adds nor
// releases a reference.
HOST_EXPORT IOQMUnknown* HOSTCALL FicGetORBIOQMUnknown(int32_t which) { return sim_FicGetORBIOQMUnknown(which); }

}  // extern "C"
