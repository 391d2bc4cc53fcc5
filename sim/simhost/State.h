// Internal state of the stand-in host, shared by its parts. One instance, guarded by one mutex;
// code that calls out of the stand-in (into the module or a test hook) or blocks on a host lock
// does so without holding it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/HostTypes.h"
#include "resfork/ResFork.h"
#include "simhost/SimHost.h"

namespace simhost {

// The host's services that the module reaches through function pointers rather than imports;
// a call on the watched thread (sim_watch_this_thread) is counted.
enum WatchedService {
    kWatchedLockService,
    kWatchedObjectService,
    kWatchedHostCallback,
    kWatchedYield,
    kWatchedMessageService,
    kWatchedServiceCount
};
void NoteWatchedServiceCall(WatchedService service);

struct HostLock {
    std::mutex mutex;
    std::condition_variable released;
    std::thread::id owner;
    int32_t depth = 0;
    // Statistics, guarded by `mutex`.
    int32_t enters = 0;
    int32_t leaves = 0;
    int32_t tryFailures = 0;
    bool named = false;
    bool disposed = false;
    std::string name;
};

struct HandleRecord {
    int32_t size = 0;
    bool locked = false;
    bool prepared = false;
    ResFileRef owner = kNoResFile;  // the resource file of a resource handle
};

struct OpenResource {
    resfork::Resource resource;
    Handle handle = nullptr;  // while fetched and not released
};

struct ResFile {
    ResFileRef ref = kNoResFile;
    std::string path;
    bool module = false;  // opened by path as the module's resource file
    int32_t moduleOpens = 0;
    std::vector<OpenResource> resources;
};

// The message service.
struct SdsName {
    int32_t parent = 0;
    std::string name;
    FicHandle server = 0;
    int32_t children = 0;  // live names whose parent this is
};

struct SdsQueued {
    FicHandle listener = 0;
    void* taskValue = nullptr;
    SFicSDSToken token{};
};

// The object service: one record per registered object.
struct HostObject {
    int32_t kind = 0;
    bool published = false;  // has sent a description
    // Ports: the owner plug-in and the port number.
    void* owner = nullptr;
    int32_t number = 0;
    // Workers: the callback and lists; plug-ins: the lists of their last description.
    HostRenderCallback callback = nullptr;
    std::vector<void*> data;
    std::vector<void*> inputs;
    std::vector<void*> outputs;
    std::vector<void*> workers;
    std::vector<int32_t> inputNumbers;
    std::vector<int32_t> outputNumbers;
    // Plug-ins.
    HostWord identity[5] = {};
    bool updating = false;
    int32_t publications = 0;
    // Custom data: the host's shared copy.
    std::shared_ptr<HostWord[]> shared;
    int32_t sharedLength = 0;
};

struct CallbackEntry {
    SimCallbackRecord record{};
    std::vector<uint8_t> bytes;
};

struct State {
    std::mutex mutex;

    std::vector<std::string> misuse;

    // Gestalt: selector -> answer; absent selectors answer SIM_ERR_GESTALT_UNKNOWN.
    std::map<uint32_t, intptr_t> gestalt;
    std::map<uint32_t, int32_t> gestaltQueries;

    // Lock service. Lock records are never freed, so that a stale handle from the module is
    // recognised as one instead of touching freed memory; a reset moves them out of sight.
    int32_t lockVersion = 2;
    std::vector<HostLock*> locks;

    // Engine.
    bool alive = true;
    int32_t maxQuantum = 1024;
    intptr_t nextEngineHandle = 0x1000;
    std::map<intptr_t, bool> engineHandles;  // handle -> is a server
    int32_t idleCalls = 0;
    int32_t engineResults[SIM_FN_COUNT] = {};
    std::map<int32_t, bool> preparations;  // scope -> open
    int32_t nextMidiClient = 1;
    std::vector<SimEngineCall> engineCalls;
    PlugInProc openProc = nullptr;
    PlugInProc closeProc = nullptr;
    int32_t handovers = 0;
    std::map<intptr_t, int32_t> objectTypes;  // engine object -> standard type

    // Message service: names (the root has ID 1), listeners, queues per task, tokens handed out
    // and not yet finished, every token the module sent, and the value requests that the host's
    // automation has still to deliver.
    std::map<int32_t, SdsName> sdsNames;
    // Every live name but the root under its parent and its text, for lookups that do not walk
    // all names (effects with many thousands of parameters reserve a name for each).
    std::map<std::pair<int32_t, std::string>, std::set<int32_t>> sdsNameIndex;
    int32_t nextNameID = 2;
    int32_t sdsReserveResult = 0;
    std::map<FicHandle, SFicSDSListenerInfo> sdsListeners;
    // The listeners of each name, for delivering a token without looking at every listener.
    std::map<int32_t, std::set<FicHandle>> sdsListenersByName;
    std::map<FicHandle, std::deque<SdsQueued>> sdsQueues;
    // How many tokens wait in the queues for each listener (none: no entry), so that a
    // latest-only listener's older token is looked for only when it has one.
    std::map<FicHandle, int32_t> sdsQueuedFor;
    std::map<SFicSDSToken*, FicHandle> sdsFetched;
    std::vector<SimSentToken> sdsSent;
    std::deque<SimValueRequest> sdsValueRequests;

    // Memory handles: master pointer -> record.
    std::map<Handle, HandleRecord> handles;
    int32_t handlesFailAfter = -1;

    // Resource files, oldest first; the current one by reference.
    std::vector<std::unique_ptr<ResFile>> resFiles;
    ResFileRef currentResFile = kNoResFile;
    ResFileRef lastResFileRef = 0;
    bool resFileOpenFails = false;
    int32_t resFileOpens = 0;
    int32_t moduleResult = 0;
    int32_t moduleOpenCalls = 0;
    int32_t moduleCloseCalls = 0;
    std::string moduleLastPath;
    int32_t flipCalls = 0;
    int32_t flipHandled = 0;

    // Events, time, windows.
    int32_t yields = 0;
    SimYieldHook yieldHook = nullptr;
    void* yieldContext = nullptr;
    bool tickHeld = false;
    uint32_t tickBase = 0;  // held value, or offset added to the running clock
    std::chrono::steady_clock::time_point tickStart = std::chrono::steady_clock::now();
    std::map<GrafPtr, void*> windows;

    // Host callback.
    int32_t callbackResult = 0;
    SimCallbackHandler callbackHandler = nullptr;
    void* callbackContext = nullptr;
    std::deque<CallbackEntry> callbacks;

    // Object service: registered objects, the plug-ins in registration order, every event, and
    // the shared copies of custom data that are gone from the module but may still be read.
    bool objectsAvailable = true;
    int32_t objectServiceRequests = 0;
    std::map<void*, HostObject> objects;
    std::vector<void*> plugins;
    std::vector<SimObjectEvent> objectEvents;
    std::vector<std::shared_ptr<HostWord[]>> retiredShared;
};

// The one state; its mutex must be held for every access.
State& TheState();

// Restores the defaults of each part (called with the mutex held).
void ResetEngine(State& s);
void ResetLocks(State& s);
void ResetMemory(State& s);
void ResetResources(State& s);
void ResetMessaging(State& s);
void ResetObjects(State& s);
// Selector 18 of the host callback: writes the service to the address (mutex held); answers 0 or
// SIM_ERR_PARAM.
int32_t HandOutObjectService(State& s, Handle* address);
// The engine's picture of a registered plug-in, and every object its rendering goes through
// (mutex held).
bool Picture(State& s, void* object, SimPublishedPlugIn* plugin);
std::vector<void*> RenderObjects(State& s, void* plugin);
// Index of the published plug-in with that type ID and process reference, or -1 (mutex held).
int32_t FindPlugIn(State& s, uint32_t typeID, int32_t reference);
// Forgets the toolbox's objects, log and settings (mutex not held: the toolbox has its own).
void ResetToolbox();
// Stops the real-time engine and waits for it (mutex not held).
void StopRealtimeEngine();
// Stops the real-time engine when its thread renders through this object (mutex not held).
void StopRealtimeEngineFor(void* object);

// Forgets a deleted engine object's listener and queue (mutex held).
void ForgetEngineObject(State& s, FicHandle object);

// Logs a fault of the module (mutex held).
void Misuse(State& s, std::string text);

// Shared by memory and resource code (mutex held).
Handle NewHandleLocked(State& s, const void* bytes, size_t size, ResFileRef owner);
void FreeHandleLocked(State& s, Handle h);

// The resource of the current resource file with that type and ID, or null (mutex not held).
Handle Get1ResourceByID(ResType type, int16_t id);

// Copies text into a caller's buffer as described in SimHost.h; answers the full length.
int32_t CopyOut(const std::string& text, char* buffer, int32_t cap);

}  // namespace simhost
