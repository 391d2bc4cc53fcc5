// The stand-in host: engine, lock service, extension library and host callback, with the settings
// and inspection that tests, the driver and the command-line host use.
//
// Every program and library of the build shares the one simhost library. Each Windows module
// carries its own C++ runtime, so everything here is a C function on plain types: integers,
// pointers, zero-terminated text, fixed-size records and buffers that the caller supplies. No
// exception and no standard-library type crosses this boundary. SimHost.hpp adds a header-only
// C++ layer on top.
//
// Text that the stand-in hands back goes into a caller's buffer: the functions answer the full
// length of the text and write at most cap - 1 characters and a terminating NUL (nothing when
// cap is 0), so a caller can ask with cap 0 first.
//
// All functions are safe to call from any thread. sim_reset is meant for the moments when no
// module holds anything of the stand-in (before a module is loaded and after it is unloaded).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "Engine.h"
#include "Extension.h"
#include "HostTypes.h"
#include "ObjectService.h"

#if defined(_WIN32)
#if defined(SIMHOST_BUILDING)
#define SIMHOST_API __declspec(dllexport)
#else
#define SIMHOST_API __declspec(dllimport)
#endif
#else
#define SIMHOST_API __attribute__((visibility("default")))
#endif

extern "C" {

// ---------------------------------------------------------------------------------------------
// Error codes of the stand-in (16-bit host codes).
enum {
    SIM_ERR_GESTALT_UNKNOWN = -5551,  // gestalt selector without an answer
    SIM_ERR_PARAM = -50,              // null or malformed argument
    SIM_ERR_FILE_NOT_FOUND = -43,     // a path the file system cannot find
    SIM_ERR_NOT_OPEN = -38,           // closing a file that is not open
    SIM_ERR_BAD_RESOURCE_FILE = -39,  // a resource file that is truncated or inconsistent
    SIM_ERR_MEMORY = -108,            // allocation failed
    SIM_ERR_UNKNOWN_HANDLE = -109,    // an engine or memory handle the stand-in did not hand out
};

// ---------------------------------------------------------------------------------------------
// Defaults: gestalt 'pisi' answers the lock service (version 2), 'hsds' 0, 'cmvc' 0, 'fshw' 0,
// 'vqta' 1, 'prec' 0; the engine is alive; the maximum quantum is 1024; handles, resource files
// and the module resource file open normally; the host callback answers 0; the tick count runs.
// sim_reset restores all of that and forgets every handle, file, server, lock, log and counter.
SIMHOST_API void sim_reset(void);
// Forgets what the logs hold (the misuses and their count, host callbacks, engine calls, tokens
// sent, object events, the window log, and retired shared data once no plug-in is published) and
// keeps everything that lives: objects, locks, handles, files, settings and handlers. For a host
// that keeps one module loaded for a long time and reads its logs as it goes.
SIMHOST_API void sim_forget_logs(void);

// Faults the module made in its use of the host (a handle disposed twice, a lock left that was
// not held, a file closed that was not open, ...). The module must not crash the host for them,
// so the stand-in refuses the call, answers an error where the call has a result, and logs it.
SIMHOST_API int32_t sim_misuse_count(void);
SIMHOST_API int32_t sim_misuse_text(int32_t index, char* buffer, int32_t cap);

// ---------------------------------------------------------------------------------------------
// Gestalt.
// Makes the selector answer 0 and the value (for 'pisi' the value is handed out as the lock
// service pointer; sim_lock_service() gives the stand-in's own).
SIMHOST_API void sim_gestalt_set(uint32_t selector, intptr_t value);
// Makes the selector answer SIM_ERR_GESTALT_UNKNOWN with the value 0 (no lock service, no 'hsds'
// answer, no 'vqta' answer, ...).
SIMHOST_API void sim_gestalt_remove(uint32_t selector);
// How often the module asked for the selector since the last reset.
SIMHOST_API int32_t sim_gestalt_queries(uint32_t selector);

// ---------------------------------------------------------------------------------------------
// Lock service. Locks are recursive; the thread that holds a lock may enter it again.
typedef struct SimLockInfo {
    PILock handle;
    int32_t named;         // 1 for a lock made by newNamedLock
    int32_t disposed;      // 1 after disposeLock
    int32_t depth;         // current nesting depth of the holding thread (0: free)
    int32_t enters;        // successful enter and tryEnter calls
    int32_t leaves;        // successful leave calls
    int32_t tryFailures;   // tryEnter calls that found the lock held by another thread
    char name[128];        // the name a named lock was made with (cut to 127 characters)
} SimLockInfo;

SIMHOST_API SPILockService* sim_lock_service(void);
SIMHOST_API void sim_lock_service_set_version(int32_t version);
// Locks made since the last reset, in creation order (disposed ones stay listed).
SIMHOST_API int32_t sim_lock_count(void);
SIMHOST_API int32_t sim_lock_live_count(void);
// 1 and the record of the lock at that index, or 0 when there is none.
SIMHOST_API int32_t sim_lock_info(int32_t index, SimLockInfo* info);
// Index of a lock handle, or of the newest lock made with a name; -1 when there is none.
SIMHOST_API int32_t sim_lock_index(PILock lock);
SIMHOST_API int32_t sim_lock_find(const char* name);

// ---------------------------------------------------------------------------------------------
// Engine.
// The engine functions whose answers a test may change (all answer 0 by default) and that the
// call log records.
enum {
    SIM_FN_PREPARE_FOR_CONNECTIONS = 1,
    SIM_FN_PREPARE_FOR_CONNECTIONS_STATUS,
    SIM_FN_CREATE_PLUGIN_SPEC,
    SIM_FN_REACTIVATE_TALKER,
    SIM_FN_DEACTIVATE_TALKER,
    SIM_FN_REACTIVATE_LISTENER,
    SIM_FN_DEACTIVATE_LISTENER,
    SIM_FN_REGISTER_MIDI_CLIENT,
    SIM_FN_UNREGISTER_MIDI_CLIENT,
    SIM_FN_COUNT
};

typedef struct SimEngineCall {
    int32_t function;      // SIM_FN_*
    int32_t a;             // scope, stem or client, as the function takes
    int32_t b;             // open flag of the preparation, else 0
    int32_t hasSpec;       // 1 when the call carried a plug-in specification
    SFicPlugInSpec spec;   // copy of it as the call saw it (after filling, for CreatePlugInSpec)
    int32_t result;        // what the stand-in answered
} SimEngineCall;

SIMHOST_API void sim_engine_set_alive(int32_t alive);
SIMHOST_API void sim_engine_set_max_quantum(int32_t frames);
// The answer of a SIM_FN_* function from now on (0 restores the normal answer). A function given
// a non-zero answer does nothing else; for the status query it replaces the real status.
SIMHOST_API void sim_engine_set_result(int32_t function, int32_t result);
SIMHOST_API int32_t sim_engine_live_servers(void);
SIMHOST_API int32_t sim_engine_live_objects(void);
SIMHOST_API int32_t sim_engine_idle_calls(void);
SIMHOST_API int32_t sim_engine_call_count(void);
SIMHOST_API int32_t sim_engine_call(int32_t index, SimEngineCall* call);
// The procedures the module handed to SetPlugInOpenAndCloseProcs (null until then), and how often
// it was called.
SIMHOST_API PlugInProc sim_engine_open_proc(void);
SIMHOST_API PlugInProc sim_engine_close_proc(void);
SIMHOST_API int32_t sim_engine_handover_count(void);

// ---------------------------------------------------------------------------------------------
// Message service. Every token the module sends is recorded. The host's automation listens to
// every name: a value request ('SETV', 'CAVL') waits until the driver's next idle delivers it back
// to the module; a value report ('CURV', 'CAVL') is the automation the host saw.
typedef struct SimSentToken {
    FicHandle task;        // the sender
    SFicSDSToken token;
    int32_t delivered;     // listeners that received it
} SimSentToken;

typedef struct SimValueRequest {
    int32_t nameID;
    int32_t value;
} SimValueRequest;

typedef struct SimNameInfo {
    int32_t parent;        // 0 for the root
    char name[256];
} SimNameInfo;

typedef struct SimListenerRecord {
    FicHandle listener;
    SFicSDSListenerInfo info;
    int32_t queued;        // tokens waiting in its task's queue
} SimListenerRecord;

// A non-zero code makes every name reservation answer it.
SIMHOST_API void sim_sds_set_reserve_result(int32_t code);
// Live names (the root included); 1 and the record of a live name ID, else 0.
SIMHOST_API int32_t sim_sds_name_count(void);
SIMHOST_API int32_t sim_sds_name_info(int32_t nameID, SimNameInfo* info);
// The first live name with that text under the parent (0: under the root), or 0.
SIMHOST_API int32_t sim_sds_find_name(int32_t parent, const char* name);
SIMHOST_API int32_t sim_sds_root_id(void);
// Listeners with their info set, in handle order.
SIMHOST_API int32_t sim_sds_listener_count(void);
SIMHOST_API int32_t sim_sds_listener(int32_t index, SimListenerRecord* record);
// Tokens the module sent, oldest first.
SIMHOST_API int32_t sim_sds_sent_count(void);
SIMHOST_API int32_t sim_sds_sent(int32_t index, SimSentToken* token);
SIMHOST_API void sim_sds_clear_sent(void);
// Tokens queued for a task and tokens fetched but not finished.
SIMHOST_API int32_t sim_sds_queued(FicHandle task);
SIMHOST_API int32_t sim_sds_outstanding(void);
// The host sends a token (as another party would) to the listeners of a name; answers how many
// received it.
SIMHOST_API int32_t sim_sds_send(const SFicSDSToken* token);
// Takes the oldest value request not yet delivered: 1 and the request, or 0.
SIMHOST_API int32_t sim_sds_take_value_request(SimValueRequest* request);
SIMHOST_API int32_t sim_sds_value_requests(void);

// ---------------------------------------------------------------------------------------------
// Memory handles.
typedef struct SimHandleInfo {
    int32_t size;
    int32_t locked;      // 1 while locked
    int32_t prepared;    // 1 once PrepareHandle was called
    int32_t resource;    // 1 for a resource handle (owned by its resource file)
} SimHandleInfo;

// After `count` more successful creations every NewHandle fails (0: all fail, -1: none fail).
SIMHOST_API void sim_handles_fail_after(int32_t count);
// Handles made by NewHandle and not yet disposed.
SIMHOST_API int32_t sim_handles_live(void);
// Resource handles of open resource files not yet released.
SIMHOST_API int32_t sim_resource_handles_live(void);
// 1 and the record of a live handle, else 0.
SIMHOST_API int32_t sim_handle_info(Handle handle, SimHandleInfo* info);

// ---------------------------------------------------------------------------------------------
// Resource files.
typedef struct SimResFileInfo {
    ResFileRef ref;
    int32_t module;        // 1 for a module resource file opened by path
    int32_t resources;     // number of resources in it
    char path[512];
} SimResFileInfo;

// OpenResFileReadOnly opens the resources of the file that the specification names: they live in
// "<file>.rsr" beside it when that exists (as the module's do), else in the file itself.
// 1: OpenResFileReadOnly answers -1 for every file.
SIMHOST_API void sim_resfile_set_open_fails(int32_t fails);
// Open resource files, from the oldest to the newest.
SIMHOST_API int32_t sim_resfile_count(void);
SIMHOST_API int32_t sim_resfile_info(int32_t index, SimResFileInfo* info);
SIMHOST_API int32_t sim_resfile_opens(void);  // successful read-only opens since the last reset

// The module resource file (opened and closed by path).
// A non-zero code makes every open answer it without opening anything.
SIMHOST_API void sim_modres_set_result(int32_t code);
SIMHOST_API int32_t sim_modres_open_calls(void);
SIMHOST_API int32_t sim_modres_close_calls(void);
// Paths registered now (a path opened twice is registered once until closed twice).
SIMHOST_API int32_t sim_modres_open_count(void);
SIMHOST_API int32_t sim_modres_path(int32_t index, char* buffer, int32_t cap);
// The path of the last open call, whatever it answered.
SIMHOST_API int32_t sim_modres_last_path(char* buffer, int32_t cap);
// Calls of the flip procedure since the last reset, and how many of them answered non-zero.
SIMHOST_API int32_t sim_modres_flip_calls(void);
SIMHOST_API int32_t sim_modres_flip_handled(void);
// The bytes, as they stand now, of resource `index` (1-based, in file order) of that type in the
// registered file with that path (null: the newest one). Answers the size, or -1 when absent.
SIMHOST_API int32_t sim_modres_resource(const char* path, uint32_t type, int32_t index, void* buffer,
                                        int32_t cap);

// ---------------------------------------------------------------------------------------------
// Events, time and windows.
SIMHOST_API int32_t sim_yield_count(void);
// Optional test hook run inside every YieldEvents, on the yielding thread, as the host's own
// event processing (null: none); a reset removes it.
typedef void (*SimYieldHook)(void* context);
SIMHOST_API void sim_yield_set_hook(SimYieldHook hook, void* context);
// Sets the tick count and holds it there until advanced (or reset, which lets it run again).
SIMHOST_API void sim_tick_set(uint32_t ticks);
SIMHOST_API void sim_tick_advance(uint32_t ticks);
// The native window that NativeWindow answers for a port (null removes the mapping).
SIMHOST_API void sim_native_window_map(GrafPtr port, void* window);

// ---------------------------------------------------------------------------------------------
// Host callback: the function the host hands the module by the routine SetHostCallback.
typedef struct SimCallbackRecord {
    int32_t selector;
    ComponentRecord* component;
    int32_t blockSize;   // bytes copied from the parameter block, -1 when no known handle came
    int32_t result;      // what the callback answered
} SimCallbackRecord;

// Optional test hook run by the callback with the live parameter block (null when none); its
// answer replaces the configured result.
typedef int32_t (*SimCallbackHandler)(void* context, int32_t selector, ComponentRecord* component,
                                      void* block, int32_t blockSize);

SIMHOST_API HostCallbackProc sim_host_callback(void);
SIMHOST_API void sim_callback_set_result(int32_t result);
SIMHOST_API void sim_callback_set_handler(SimCallbackHandler handler, void* context);
SIMHOST_API int32_t sim_callback_count(void);
SIMHOST_API int32_t sim_callback_record(int32_t index, SimCallbackRecord* record);
// Copy of the parameter block bytes of a call; answers their count, -1 for no call or no block.
SIMHOST_API int32_t sim_callback_bytes(int32_t index, void* buffer, int32_t cap);

// ---------------------------------------------------------------------------------------------
// Object service: what the host callback hands out for selector 18 (see ObjectService.h). Every
// registration and message is recorded and checked; a wrong word, an unknown kind, a message from
// an unregistered object, a port or worker that was not published, or a second publication
// without an update bracket is a misuse (sim_misuse_count). The engine's picture of each plug-in
// is built only from what was published.
enum {
    SIM_ERR_NOT_PUBLISHED = -30100,  // no published plug-in for that type and process
    SIM_ERR_ENGINE_BUSY = -30101,    // the render thread is running already
};

// 0: selector 18 answers SIM_ERR_PARAM and hands out no service (a host without it).
SIMHOST_API void sim_objects_set_available(int32_t available);
// How often the module asked for the service (selector 18) since the last reset.
SIMHOST_API int32_t sim_objects_service_requests(void);
// Objects registered and not unregistered.
SIMHOST_API int32_t sim_objects_live(void);

// One registration, unregistration or message, in the order they came.
enum { SIM_OBJ_REGISTER = 1, SIM_OBJ_UNREGISTER = 2, SIM_OBJ_NOTIFY = 3 };
typedef struct SimObjectEvent {
    int32_t what;          // SIM_OBJ_*
    void* object;
    int32_t kind;          // the object's kind (as registered)
    int32_t wordCount;     // message words (SIM_OBJ_NOTIFY)
    HostWord words[64];    // the first 64 words of the message
} SimObjectEvent;
SIMHOST_API int32_t sim_objects_event_count(void);
SIMHOST_API int32_t sim_objects_event(int32_t index, SimObjectEvent* event);
SIMHOST_API void sim_objects_clear_events(void);

// The engine's picture of one published plug-in.
typedef struct SimPublishedPlugIn {
    void* object;
    HostWord identity[5];   // manufacturer ID, product ID, type ID, host context, process reference
    int32_t inputPorts;     // ports in the last description
    int32_t outputPorts;
    int32_t inputPortNumbers[48];
    int32_t outputPortNumbers[48];
    int32_t workers;
    HostRenderCallback renderCallback;  // of the first worker
    void* sharedData;       // the shared copy of its first custom data block (null: none)
    int32_t sharedLength;   // its length in bytes
    int32_t publications;   // descriptions received
} SimPublishedPlugIn;
// Plug-ins registered now, in registration order; 1 and the picture, else 0.
SIMHOST_API int32_t sim_objects_plugin_count(void);
SIMHOST_API int32_t sim_objects_plugin(int32_t index, SimPublishedPlugIn* plugin);
// Index of the plug-in published for that type ID and process reference, or -1.
SIMHOST_API int32_t sim_objects_find_plugin(uint32_t typeID, int32_t reference);

// ---------------------------------------------------------------------------------------------
// The services a module reaches through the pointers the host hands out (the lock service, the
// object service, the host callback), and the host's event yield, count the calls made on a
// watched thread: the host's check that its render thread calls none of them.
typedef struct SimWatchedCalls {
    int64_t lockService;
    int64_t objectService;
    int64_t hostCallback;
    int64_t yields;          // the extension library's YieldEvents
    int64_t messageService;  // the engine library's message service (FicSDS...)
} SimWatchedCalls;
// The calling thread is watched (1) or no longer (0).
SIMHOST_API void sim_watch_this_thread(int32_t watch);
// The calls counted since the last sim_watched_calls_reset (or sim_reset).
SIMHOST_API void sim_watched_calls(SimWatchedCalls* calls);
SIMHOST_API void sim_watched_calls_reset(void);
// Counts a call of the message service, which the engine library's exports make on the caller's
// thread before they forward it.
SIMHOST_API void sim_watched_message_service_call(void);

// ---------------------------------------------------------------------------------------------
// Real-time engine: a render thread of its own that calls the published worker's render callback
// once per engine block with the context and the block information of ObjectService.h. The port
// records must have been connected into the process (routines ConnectInput and ConnectOutput)
// before it starts. With variable block size off (custom data) every call is 32 samples.
typedef struct SimRtStream {
    uint32_t typeID;         // the published plug-in: its type ID and process reference
    int32_t reference;
    int64_t frames;          // frames to render (with loop: the length of the input)
    const float* input[2];   // per input port 1 and 2, `frames` samples each; null: silence
    const float* key;        // the key input (used when the plug-in has one); null: silence
    float* output[2];        // per output port 1 and 2, `frames` samples each; null: discarded
    int32_t blockSize;       // the engine block (0: the maximum quantum)
    int32_t realtime;        // 1: at the pace of real time at sampleRate; 0: as fast as it can
    int32_t sampleRate;
    int32_t loop;            // 1: the input repeats and the thread runs until sim_rt_stop
    // Optional, run on the render thread with hookContext: threadStart before its first block,
    // threadEnd after its last (a host's own bookkeeping of its render thread).
    void (*threadStart)(void* context);
    void (*threadEnd)(void* context);
    void* hookContext;
} SimRtStream;

typedef struct SimRtStatus {
    int32_t running;
    int64_t framesDone;      // frames served so far
    int64_t callbacks;       // render callback calls
    int64_t silentCalls;     // calls whose outputs came from the silence buffer
    int32_t firstFailure;    // the first non-zero answer of the callback (0: none)
    int32_t maxCallFrames;   // the largest sample count of one call
} SimRtStatus;

// Starts the render thread: 0, SIM_ERR_NOT_PUBLISHED, SIM_ERR_ENGINE_BUSY or SIM_ERR_PARAM.
SIMHOST_API int32_t sim_rt_start(const SimRtStream* stream);
SIMHOST_API void sim_rt_status(SimRtStatus* status);
// Waits for the render thread to finish (a looping one: until stopped); answers the first
// failure of the callback, or 0.
SIMHOST_API int32_t sim_rt_wait(void);
// Asks the render thread to stop after the current block and waits for it.
SIMHOST_API void sim_rt_stop(void);

// ---------------------------------------------------------------------------------------------
// Entry points of the host libraries. The stand-in engine and extension libraries forward every
// export to these; nothing else calls them.
SIMHOST_API OSErr sim_FicGestalt(uint32_t selector, intptr_t* value);
SIMHOST_API OSErr sim_FicIsAlive(void);
SIMHOST_API FicHandle sim_FicNewServer(void);
SIMHOST_API int32_t sim_FicFindStandardType(FicHandle server, int32_t standardType);
SIMHOST_API FicHandle sim_FicNewObject(FicHandle server, int32_t typeNumber);
SIMHOST_API OSErr sim_FicDelete(FicHandle handle);
SIMHOST_API void sim_FicPersonalityDoIdle(void);
SIMHOST_API OSErr sim_FicSDSReserveName(FicHandle server, int32_t parentID, const char* name, int32_t* nameID);
SIMHOST_API OSErr sim_FicSDSFreeName(FicHandle server, int32_t nameID);
SIMHOST_API OSErr sim_FicSDSLookupName(FicHandle server, int32_t parentID, const char* name, int32_t* nameID);
SIMHOST_API OSErr sim_FicSDSSetListenerInfo(FicHandle listener, const SFicSDSListenerInfo* info);
SIMHOST_API OSErr sim_FicSDSDispatchToken(FicHandle task, const SFicSDSToken* token);
SIMHOST_API OSErr sim_FicSDSFetchToken(FicHandle task, SFicSDSToken** token, void** taskValue);
SIMHOST_API OSErr sim_FicSDSFinishToken(FicHandle task, SFicSDSToken* token);
SIMHOST_API OSErr sim_FicPrepareForConnections(int32_t scope, int32_t open);
SIMHOST_API int32_t sim_FicPrepareForConnectionsStatus(int32_t scope);
SIMHOST_API OSErr sim_FicCreatePlugInSpec(SFicPlugInSpec* spec, uint32_t manufacturerID,
                                          uint32_t productID, uint32_t typeID);
SIMHOST_API OSErr sim_FicReactivateTalker(const SFicPlugInSpec* spec, int32_t stem);
SIMHOST_API OSErr sim_FicDeactivateTalker(const SFicPlugInSpec* spec, int32_t stem);
SIMHOST_API OSErr sim_FicReactivateListener(const SFicPlugInSpec* spec, int32_t stem);
SIMHOST_API OSErr sim_FicDeactivateListener(const SFicPlugInSpec* spec, int32_t stem);
SIMHOST_API OSErr sim_FicRegisterDirectMIDIClient(const SFicPlugInSpec* spec, void* client,
                                                  void* readProc, int32_t* outClient);
SIMHOST_API OSErr sim_FicUnRegisterDirectMIDIClient(int32_t client);
SIMHOST_API OSErr sim_SetPlugInOpenAndCloseProcs(PlugInProc open, PlugInProc close);
SIMHOST_API int32_t sim_FicGetMaximumNIMBQuantum(void);
SIMHOST_API IOQMUnknown* sim_FicGetORBIOQMUnknown(int32_t which);

SIMHOST_API Handle sim_CorvNewHandle(int32_t size);
SIMHOST_API void sim_CorvHLock(Handle h);
SIMHOST_API void sim_CorvHUnlock(Handle h);
SIMHOST_API void sim_CorvDisposeHandle(Handle h);
SIMHOST_API void sim_CorvPrepareHandle(Handle h);
SIMHOST_API int32_t sim_CorvGetHandleSize(Handle h);
SIMHOST_API void sim_CorvCToPStr(char* text);
SIMHOST_API void sim_CorvPToCStr(unsigned char* text);
SIMHOST_API OSErr sim_CorvMakeFileSpec(const unsigned char* path, SHostFileSpec* spec);
SIMHOST_API ResFileRef sim_CorvOpenResFileReadOnly(const SHostFileSpec* spec);
SIMHOST_API ResFileRef sim_CorvCurResFile(void);
SIMHOST_API void sim_CorvUseResFile(ResFileRef file);
SIMHOST_API void sim_CorvCloseResFile(ResFileRef file);
SIMHOST_API Handle sim_CorvGet1NamedResource(ResType type, const unsigned char* name);
SIMHOST_API int16_t sim_CorvCount1Resources(ResType type);
SIMHOST_API Handle sim_CorvGet1IndResource(ResType type, int16_t index);
SIMHOST_API void sim_CorvGetResInfo(Handle resource, int16_t* id, ResType* type, unsigned char* name);
SIMHOST_API void sim_CorvLoadResource(Handle resource);
SIMHOST_API void sim_CorvReleaseResource(Handle resource);
SIMHOST_API OSErr sim_CorvOpenModuleResFile(const char* path, ResourceFlipProcPtr flip);
SIMHOST_API OSErr sim_CorvCloseModuleResFile(const char* path);
SIMHOST_API void sim_CorvYieldEvents(void);
SIMHOST_API uint32_t sim_CorvTickCount(void);
SIMHOST_API void* sim_CorvNativeWindow(GrafPtr port);

}  // extern "C"
