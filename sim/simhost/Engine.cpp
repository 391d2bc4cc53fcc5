// The stand-in engine: gestalt, servers and their objects, idle, connection set-up, MIDI clients
// and the hand-over of the module's open and close procedures.
#include <cstring>

#include "LockService.h"
#include "State.h"

namespace simhost {
namespace {

// Plays the engine for a module under test, with all state in one State object behind one mutex.
// Setters load what the entry points answer: gestalt values, the alive flag, the quantum and a
// result per function number. Entry points that look at engineResults also append to engineCalls,
// which tests read back by index; the others leave counters, handles or procedures to inspect.
// Servers and objects share one handle map whose bool tells them apart. ResetEngine brings
// everything here back to the defaults.
constexpr int32_t kTypeNumberBase = 1000;  // type number = base + standard type

// Appends to the call log and takes no lock, so the caller must already hold the state mutex. The
// specification is copied by value, which keeps the entry valid after the caller changes or frees
// its own; with a null one hasSpec stays 0.
void Record(State& s, int32_t function, int32_t a, int32_t b, const SFicPlugInSpec* spec, int32_t result) {
    SimEngineCall call{};
    call.function = function;
    call.a = a;
    call.b = b;
    if (spec != nullptr) {
        call.hasSpec = 1;
        call.spec = *spec;
    }
    call.result = result;
    s.engineCalls.push_back(call);
}

// Talker and listener changes: the specification must be given.
OSErr StemCall(int32_t function, const char* name, const SFicPlugInSpec* spec, int32_t stem) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    // Zero, the default after a reset, means success; a test can put an error here through
    // sim_engine_set_result.
    int32_t result = s.engineResults[function];
    if (spec == nullptr) {
        Misuse(s, std::string(name) + ": no plug-in specification");
        result = SIM_ERR_PARAM;
    }
    // Logged after the null check has replaced the result, so failed calls are in the log too,
    // with the value that the caller gets.
    Record(s, function, stem, 0, spec, result);
    return OSErr(result);
}

}  // namespace

// Takes no lock itself, so the caller must keep other threads away from the state meanwhile.
void ResetEngine(State& s) {
    s.gestalt.clear();
    s.gestalt[FourCC("pisi")] = reinterpret_cast<intptr_t>(LockServiceObject());
    // An entry holding 0 is not the same as no entry: FicGestalt succeeds with 0 here, but reports
    // SIM_ERR_GESTALT_UNKNOWN for a selector that is absent.
    s.gestalt[FourCC("hsds")] = 0;
    s.gestalt[FourCC("cmvc")] = 0;
    s.gestalt[FourCC("fshw")] = 0;
    s.gestalt[FourCC("vqta")] = 1;
    s.gestalt[FourCC("prec")] = 0;
    s.gestaltQueries.clear();
    s.alive = true;
    s.maxQuantum = 1024;
    // Starting well above zero leaves 0 free as the failure answer of FicNewObject. Numbers repeat
    // after a reset, so a handle kept from before it can match a new one.
    s.nextEngineHandle = 0x1000;
    s.engineHandles.clear();
    s.objectTypes.clear();
    s.idleCalls = 0;
    for (int32_t& r : s.engineResults) r = 0;
    s.preparations.clear();
    // Ids start at 1, so a 0 in the log entry of a registration means that no client was made.
    s.nextMidiClient = 1;
    s.engineCalls.clear();
    s.openProc = nullptr;
    s.closeProc = nullptr;
    s.handovers = 0;
}

}  // namespace simhost

using namespace simhost;

extern "C" {

// Settings and inspection.

void sim_gestalt_set(uint32_t selector, intptr_t value) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    // Adds or overwrites; setting 0 keeps the selector known, and only sim_gestalt_remove makes it
    // unknown.
    s.gestalt[selector] = value;
}

void sim_gestalt_remove(uint32_t selector) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    s.gestalt.erase(selector);
}

int32_t sim_gestalt_queries(uint32_t selector) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    // Looks up with find, because the index operator would insert an entry for a selector that was
    // never asked.
    const auto it = s.gestaltQueries.find(selector);
    return it == s.gestaltQueries.end() ? 0 : it->second;
}

void sim_engine_set_alive(int32_t alive) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    s.alive = alive != 0;
}

void sim_engine_set_max_quantum(int32_t frames) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    s.maxQuantum = frames;
}

void sim_engine_set_result(int32_t function, int32_t result) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    // Accepts 1 to SIM_FN_COUNT - 1; any other number is ignored, which keeps the write inside the
    // array.
    if (function > 0 && function < SIM_FN_COUNT) s.engineResults[function] = result;
}

int32_t sim_engine_live_servers(void) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    int32_t n = 0;
    // The mapped bool is true for a server and false for an object, so this count and that of
    // sim_engine_live_objects add up to the size of the map.
    for (const auto& [handle, server] : s.engineHandles) n += server ? 1 : 0;
    return n;
}

int32_t sim_engine_live_objects(void) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    int32_t n = 0;
    for (const auto& [handle, server] : s.engineHandles) n += server ? 0 : 1;
    return n;
}

int32_t sim_engine_idle_calls(void) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    return s.idleCalls;
}

int32_t sim_engine_call_count(void) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    return int32_t(s.engineCalls.size());
}

int32_t sim_engine_call(int32_t index, SimEngineCall* call) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    // Returns 0 and leaves the caller's struct untouched when the index is out of range, so a test
    // can count up from 0 until it gets 0.
    if (call == nullptr || index < 0 || size_t(index) >= s.engineCalls.size()) return 0;
    *call = s.engineCalls[size_t(index)];
    return 1;
}

PlugInProc sim_engine_open_proc(void) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    return s.openProc;
}

PlugInProc sim_engine_close_proc(void) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    return s.closeProc;
}

int32_t sim_engine_handover_count(void) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    return s.handovers;
}

// Engine library entry points.

OSErr sim_FicGestalt(uint32_t selector, intptr_t* value) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    // Counted before the pointer check, so a query without an answer pointer and one for an
    // unknown selector count as well.
    ++s.gestaltQueries[selector];
    if (value == nullptr) {
        Misuse(s, "FicGestalt '" + FourCCText(selector) + "': no answer pointer");
        return SIM_ERR_PARAM;
    }
    const auto it = s.gestalt.find(selector);
    if (it == s.gestalt.end()) {
        *value = 0;
        // The answer has been set to 0 by now, so a caller that ignores the error still reads a
        // defined value.
        return SIM_ERR_GESTALT_UNKNOWN;
    }
    *value = it->second;
    return 0;
}

OSErr sim_FicIsAlive(void) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    // The OSErr carries a truth value here, not an error code: 1 means alive.
    return s.alive ? 1 : 0;
}

FicHandle sim_FicNewServer(void) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    // Servers and objects draw from the same sequence: after a reset the first server gets 0x1000
    // and an object made next gets 0x1001.
    const FicHandle h = s.nextEngineHandle++;
    s.engineHandles[h] = true;
    return h;
}

int32_t sim_FicFindStandardType(FicHandle server, int32_t standardType) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    const auto it = s.engineHandles.find(server);
    // Both halves matter: the handle must exist, and it must be a server, since an object's handle
    // is in the same map with false.
    if (it == s.engineHandles.end() || !it->second) {
        Misuse(s, "FicFindStandardType: not a live server");
        return -1;
    }
    // An unsupported type is a legitimate question, so it gets -1 without a misuse entry.
    if (standardType != StandardType::kListener && standardType != StandardType::kEngineObject) return -1;
    // Standard type n becomes 1000 + n; FicNewObject takes the base off again before it stores the
    // type.
    return kTypeNumberBase + standardType;
}

FicHandle sim_FicNewObject(FicHandle server, int32_t typeNumber) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    const auto it = s.engineHandles.find(server);
    if (it == s.engineHandles.end() || !it->second) {
        Misuse(s, "FicNewObject: not a live server");
        return 0;
    }
    // Accepts just the two numbers that FicFindStandardType can give out; its -1 therefore ends
    // here with handle 0.
    if (typeNumber != kTypeNumberBase + StandardType::kListener &&
        typeNumber != kTypeNumberBase + StandardType::kEngineObject)
        return 0;
    const FicHandle h = s.nextEngineHandle++;
    s.engineHandles[h] = false;
    s.objectTypes[h] = typeNumber - kTypeNumberBase;
    return h;
}

OSErr sim_FicDelete(FicHandle handle) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    // Erasing doubles as the liveness check: a second delete of the same handle removes nothing
    // and is logged as misuse.
    if (s.engineHandles.erase(handle) == 0) {
        Misuse(s, "FicDelete: not a live server or object");
        return SIM_ERR_UNKNOWN_HANDLE;
    }
    ForgetEngineObject(s, handle);
    // Does nothing for a server, which never gets an entry in objectTypes.
    s.objectTypes.erase(handle);
    return 0;
}

void sim_FicPersonalityDoIdle(void) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    ++s.idleCalls;
}

OSErr sim_FicPrepareForConnections(int32_t scope, int32_t open) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    const int32_t result = s.engineResults[SIM_FN_PREPARE_FOR_CONNECTIONS];
    // The flag of the scope changes only on success; with an error configured, the earlier state
    // stays and the call is merely logged.
    if (result == 0) s.preparations[scope] = open != 0;
    Record(s, SIM_FN_PREPARE_FOR_CONNECTIONS, scope, open, nullptr, result);
    return OSErr(result);
}

int32_t sim_FicPrepareForConnectionsStatus(int32_t scope) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    int32_t result = s.engineResults[SIM_FN_PREPARE_FOR_CONNECTIONS_STATUS];
    // A configured non-zero result replaces the answer altogether; with 0 the answer comes from
    // the map. After a successful prepare of scope 2 with open 1, scope 2 answers 1 and a scope
    // never prepared answers 0.
    if (result == 0) {
        const auto it = s.preparations.find(scope);
        result = (it != s.preparations.end() && it->second) ? 1 : 0;
    }
    Record(s, SIM_FN_PREPARE_FOR_CONNECTIONS_STATUS, scope, 0, nullptr, result);
    return result;
}

OSErr sim_FicCreatePlugInSpec(SFicPlugInSpec* spec, uint32_t manufacturerID, uint32_t productID, uint32_t typeID) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    int32_t result = s.engineResults[SIM_FN_CREATE_PLUGIN_SPEC];
    if (spec == nullptr) {
        Misuse(s, "FicCreatePlugInSpec: no specification to fill");
        result = SIM_ERR_PARAM;
    } else if (result == 0) {
        // Clears the whole struct first, so fields other than the three ids are zero and not
        // leftovers of the caller's memory.
        std::memset(spec, 0, sizeof *spec);
        spec->manufacturerID = manufacturerID;
        spec->productID = productID;
        spec->typeID = typeID;
    }
    Record(s, SIM_FN_CREATE_PLUGIN_SPEC, 0, 0, spec, result);
    return OSErr(result);
}

// The four stem functions differ only in the function number and the name used for misuse;
// StemCall does the locking, checking and logging.
OSErr sim_FicReactivateTalker(const SFicPlugInSpec* spec, int32_t stem) {
    return StemCall(SIM_FN_REACTIVATE_TALKER, "FicReactivateTalker", spec, stem);
}
OSErr sim_FicDeactivateTalker(const SFicPlugInSpec* spec, int32_t stem) {
    return StemCall(SIM_FN_DEACTIVATE_TALKER, "FicDeactivateTalker", spec, stem);
}
OSErr sim_FicReactivateListener(const SFicPlugInSpec* spec, int32_t stem) {
    return StemCall(SIM_FN_REACTIVATE_LISTENER, "FicReactivateListener", spec, stem);
}
OSErr sim_FicDeactivateListener(const SFicPlugInSpec* spec, int32_t stem) {
    return StemCall(SIM_FN_DEACTIVATE_LISTENER, "FicDeactivateListener", spec, stem);
}

OSErr sim_FicRegisterDirectMIDIClient(const SFicPlugInSpec* spec, void* client, void* readProc, int32_t* outClient) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    int32_t result = s.engineResults[SIM_FN_REGISTER_MIDI_CLIENT];
    int32_t id = 0;
    if (spec == nullptr || outClient == nullptr) {
        Misuse(s, "FicRegisterDirectMIDIClient: no specification or no client pointer");
        result = SIM_ERR_PARAM;
    } else if (result == 0) {
        // An id is used up only on success; otherwise the counter and the caller's variable both
        // stay as they were.
        id = s.nextMidiClient++;
        *outClient = id;
    }
    Record(s, SIM_FN_REGISTER_MIDI_CLIENT, id, 0, spec, result);
    return OSErr(result);
}

OSErr sim_FicUnRegisterDirectMIDIClient(int32_t client) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    const int32_t result = s.engineResults[SIM_FN_UNREGISTER_MIDI_CLIENT];
    // The id goes into field a, where the registration logged the one it handed out, so a test can
    // pair the two entries.
    Record(s, SIM_FN_UNREGISTER_MIDI_CLIENT, client, 0, nullptr, result);
    return OSErr(result);
}

OSErr sim_SetPlugInOpenAndCloseProcs(PlugInProc open, PlugInProc close) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    s.openProc = open;
    s.closeProc = close;
    // Each call replaces both procedures, so only this counter shows that a hand-over happened
    // more than once.
    ++s.handovers;
    return 0;
}

int32_t sim_FicGetMaximumNIMBQuantum(void) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    return s.maxQuantum;
}

IOQMUnknown* sim_FicGetORBIOQMUnknown(int32_t which) { return nullptr; }

}  // extern "C"
