// The shared state, reset, the misuse log, events, time, windows and the host callback.
#include "State.h"
#include "Windows.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace simhost {

namespace {
// Holds the one shared state and the logs, clock, window map and host callback that work on it.
// The entry points lock the state mutex for short steps; foreign code, such as the yield hook and
// the callback handler, is copied out under the lock and called after its release, so it can call
// the host again. Counts of watched services stand apart, as atomics raised only by threads that
// asked to be watched. sim_reset brings everything back to its defaults in a fixed order, while
// sim_forget_logs drops only what was recorded.
constexpr size_t kMisuseLogLimit = 1000;
int32_t g_misuseCount = 0;  // guarded by the state mutex
}  // namespace

State& TheState() {
    // Never destroyed: modules may call in during exit. It starts with the defaults of sim_reset.
    static State* state = [] {
        // The reset functions get the state passed in and must not call TheState here: entering it
        // again while the static is being initialised is undefined.
        auto* s = new State();
        ResetEngine(*s);
        ResetMessaging(*s);
        ResetLocks(*s);
        ResetResources(*s);
        ResetMemory(*s);
        ResetObjects(*s);
        return s;
    }();
    return *state;
}

// The caller holds the state mutex. The count goes on after the log is full: the 1001st misuse
// raises it to 1001, but its text is dropped.
void Misuse(State& s, std::string text) {
    ++g_misuseCount;
    if (s.misuse.size() < kMisuseLogLimit) s.misuse.push_back(std::move(text));
}

// Returns the full length, so a caller can see that text was cut: "hello" with a cap of 4 stores
// "hel" and returns 5. A null buffer or a cap of 0 only measures.
int32_t CopyOut(const std::string& text, char* buffer, int32_t cap) {
    if (buffer != nullptr && cap > 0) {
        const size_t n = std::min(text.size(), size_t(cap - 1));
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    return int32_t(text.size());
}

namespace {

// Each thread has its own flag, off until the thread itself turns it on.
thread_local bool tWatched = false;
std::atomic<int64_t> gWatchedCalls[kWatchedServiceCount];

// Records each call with its result and a copy of the parameter block. The result comes from the
// handler when one is set, and otherwise from the value set beforehand.
OSErr HOSTCALL HostCallback(int16_t selector, ComponentRecord* component, Handle* block) {
    NoteWatchedServiceCall(kWatchedHostCallback);
    State& s = TheState();
    CallbackEntry entry;
    entry.record.selector = selector;
    entry.record.component = component;
    // -1 marks a call without a live block, as distinct from an empty block of size 0.
    entry.record.blockSize = -1;
    void* live = nullptr;
    SimCallbackHandler handler;
    void* context;
    // Answered under the mutex and without asking the handler; the call is recorded even when the
    // service is refused.
    if (selector == kHostCallbackObjectService) {
        // No parameter block: the address receives the service.
        std::lock_guard<std::mutex> guard(s.mutex);
        const int32_t result = HandOutObjectService(s, block);
        entry.record.result = result;
        s.callbacks.push_back(std::move(entry));
        return OSErr(result);
    }
    {
        std::lock_guard<std::mutex> guard(s.mutex);
        if (block != nullptr) {
            // Looked up before it is followed, so a value that isn't a live handle is logged as
            // misuse and the handler gets a null block.
            const auto it = s.handles.find(*block);
            if (it != s.handles.end()) {
                live = **block;
                entry.record.blockSize = it->second.size;
                // Copied before the handler runs, so the record shows the block as it was passed
                // in.
                entry.bytes.assign(static_cast<uint8_t*>(live), static_cast<uint8_t*>(live) + it->second.size);
            } else {
                Misuse(s, "host callback: parameter block is not a live handle");
            }
        }
        entry.record.result = s.callbackResult;
        handler = s.callbackHandler;
        context = s.callbackContext;
    }
    if (handler != nullptr)
        entry.record.result =
            handler(context, selector, component, live, entry.record.blockSize < 0 ? 0 : entry.record.blockSize);
    const OSErr result = OSErr(entry.record.result);
    std::lock_guard<std::mutex> guard(s.mutex);
    // Added after the handler returns, so a host callback made from inside the handler stands
    // before this one in the log.
    s.callbacks.push_back(std::move(entry));
    return result;
}

}  // namespace

void NoteWatchedServiceCall(WatchedService service) {
    // Relaxed order is enough, since the counts guard no other data.
    if (tWatched) gWatchedCalls[service].fetch_add(1, std::memory_order_relaxed);
}

}  // namespace simhost

using namespace simhost;

extern "C" {

// Changes the calling thread only, so a render thread has to call it itself.
void sim_watch_this_thread(int32_t watch) { tWatched = watch != 0; }

void sim_watched_calls(SimWatchedCalls* calls) {
    if (calls == nullptr) return;
    calls->lockService = gWatchedCalls[kWatchedLockService].load();
    calls->objectService = gWatchedCalls[kWatchedObjectService].load();
    calls->hostCallback = gWatchedCalls[kWatchedHostCallback].load();
    calls->yields = gWatchedCalls[kWatchedYield].load();
    calls->messageService = gWatchedCalls[kWatchedMessageService].load();
}

void sim_watched_message_service_call(void) { NoteWatchedServiceCall(kWatchedMessageService); }

void sim_watched_calls_reset(void) {
    // Clears the counts; threads that are being watched stay so.
    for (auto& count : gWatchedCalls) count.store(0);
}

void sim_reset(void) {
    // Done before the state mutex is taken: the stop waits for the render thread, which could
    // itself be waiting for that mutex, and sim_rt_start takes the engine mutex before the
    // state's.
    StopRealtimeEngine();
    sim_watched_calls_reset();
    ResetToolbox();  // its own lock, never taken inside the state's
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    ResetObjects(s);
    s.misuse.clear();
    g_misuseCount = 0;
    ResetEngine(s);
    ResetMessaging(s);
    ResetLocks(s);
    ResetResources(s);  // before memory: resource handles belong to their files
    ResetMemory(s);
    s.yields = 0;
    s.yieldHook = nullptr;
    s.yieldContext = nullptr;
    s.tickHeld = false;
    s.tickBase = 0;
    s.tickStart = std::chrono::steady_clock::now();
    s.windows.clear();
    windows::Reset();
    s.callbackResult = 0;
    s.callbackHandler = nullptr;
    s.callbackContext = nullptr;
    s.callbacks.clear();
}

// Published plug-ins, open files, the clock and the handlers stay; only the records and the misuse
// count start again.
void sim_forget_logs(void) {
    windows::ForgetLog();
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    s.misuse.clear();
    g_misuseCount = 0;
    s.callbacks.clear();
    s.engineCalls.clear();
    s.sdsSent.clear();
    s.objectEvents.clear();
    // The shared copies stay while any plug-in is published: an engine may still read them.
    if (s.plugins.empty()) s.retiredShared.clear();
}

int32_t sim_misuse_count(void) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    return g_misuseCount;
}

int32_t sim_misuse_text(int32_t index, char* buffer, int32_t cap) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    // CopyOut gives 0 for the empty text, so this returns -1. An index below the misuse count can
    // still end here once the log is full.
    if (index < 0 || size_t(index) >= s.misuse.size()) return CopyOut("", buffer, cap) - 1;
    return CopyOut(s.misuse[size_t(index)], buffer, cap);
}

// Events, time, windows.

void sim_CorvYieldEvents(void) {
    NoteWatchedServiceCall(kWatchedYield);
    State& s = TheState();
    SimYieldHook hook;
    void* context;
    {
        std::lock_guard<std::mutex> guard(s.mutex);
        ++s.yields;
        hook = s.yieldHook;
        context = s.yieldContext;
    }
    // Outside the state mutex: the hook may call the host like anything else.
    if (hook != nullptr) hook(context);
}

void sim_yield_set_hook(SimYieldHook hook, void* context) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    s.yieldHook = hook;
    s.yieldContext = context;
}

int32_t sim_yield_count(void) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    return s.yields;
}

// Counts milliseconds from the base, or returns the base alone while the clock is held.
uint32_t sim_CorvTickCount(void) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    if (s.tickHeld) return s.tickBase;
    const auto elapsed = std::chrono::steady_clock::now() - s.tickStart;
    return s.tickBase + uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

void sim_tick_set(uint32_t ticks) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    // The clock then stands still until sim_reset; only setting or advancing moves it.
    s.tickHeld = true;
    s.tickBase = ticks;
}

void sim_tick_advance(uint32_t ticks) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    // Moves a held clock and a running one alike: set to 100 and advanced by 50, it reads 150.
    // Past the largest value it wraps to a small one.
    s.tickBase += ticks;
}

void sim_native_window_map(GrafPtr port, void* window) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    // A null window removes the mapping, and later lookups of the port give null.
    if (window == nullptr)
        s.windows.erase(port);
    else
        s.windows[port] = window;
}

void* sim_CorvNativeWindow(GrafPtr port) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    const auto it = s.windows.find(port);
    return it == s.windows.end() ? nullptr : it->second;
}

// Host callback.

HostCallbackProc sim_host_callback(void) { return &HostCallback; }

void sim_callback_set_result(int32_t result) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    // Used only while no handler is set.
    s.callbackResult = result;
}

void sim_callback_set_handler(SimCallbackHandler handler, void* context) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    s.callbackHandler = handler;
    s.callbackContext = context;
}

int32_t sim_callback_count(void) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    return int32_t(s.callbacks.size());
}

int32_t sim_callback_record(int32_t index, SimCallbackRecord* record) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    if (record == nullptr || index < 0 || size_t(index) >= s.callbacks.size()) return 0;
    *record = s.callbacks[size_t(index)].record;
    return 1;
}

// Returns the whole size of the recorded block even when less was copied, 0 for an empty block,
// and -1 for a bad index or a call without a live block.
int32_t sim_callback_bytes(int32_t index, void* buffer, int32_t cap) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    if (index < 0 || size_t(index) >= s.callbacks.size()) return -1;
    const CallbackEntry& entry = s.callbacks[size_t(index)];
    if (entry.record.blockSize < 0) return -1;
    if (buffer != nullptr && cap > 0)
        std::memcpy(buffer, entry.bytes.data(), std::min(entry.bytes.size(), size_t(cap)));
    return int32_t(entry.bytes.size());
}

}  // extern "C"
