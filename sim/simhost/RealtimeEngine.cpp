// The host's real-time engine: a render thread that calls a published worker's render callback
// once per engine block, with buffers of its own behind the context's slots.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "State.h"

namespace simhost {

namespace {

// Renders a published plug-in on a thread of its own, block by block, from the caller's input
// arrays into its output arrays. sim_rt_start reads what the thread needs under the state mutex,
// copies it into a Plan and starts RenderThread, which then works from its copies and reports
// through atomics. The engine mutex orders start, wait and stop, while the object set has a
// smaller mutex so that StopFor can tell whether a render concerns an object. Locks are taken in
// the order engine, state, object set. A thread that has ended stays joinable until the next
// start, wait or stop joins it.
constexpr int32_t kFixedBlock = 32;

// What the render thread needs of the published plug-in, read when it starts.
struct Plan {
    HostRenderCallback callback = nullptr;
    HostWord* shared = nullptr;  // the host's copy of the custom data
    // Counts the ordinary inputs only; the key, when present, takes one more slot right after
    // them.
    size_t inputs = 0;
    bool key = false;
    size_t outputs = 0;
    bool variableBlockSize = false;
};

struct Engine {
    // Start, wait and stop take it; waiting for the thread to end releases it (ended), so that a
    // stop from another thread gets in while a looping render is waited for.
    std::mutex mutex;
    std::condition_variable ended;
    std::thread thread;
    // Cleared by the render thread as its last act under the mutex, so false means that no
    // callback or hook is still to come from it.
    std::atomic<bool> running{false};
    std::atomic<bool> stop{false};
    std::atomic<int64_t> framesDone{0};
    std::atomic<int64_t> callbacks{0};
    std::atomic<int64_t> silentCalls{0};
    // The first nonzero callback result of the run; later failures leave it as it is.
    std::atomic<int32_t> firstFailure{0};
    std::atomic<int32_t> maxCallFrames{0};

    std::mutex objectsMutex;
    // Guarded by objectsMutex, not by mutex. It is filled at start and emptied by the thread when
    // it ends.
    std::set<void*> objects;  // what the running thread renders through
};

Engine& TheEngine() {
    static Engine* engine = new Engine();  // never destroyed, as the state
    return *engine;
}

void RenderThread(Engine& e, SimRtStream stream, Plan plan) {
    const int32_t block = stream.blockSize;
    // A plug-in without variable block size gets 32 frames in each call, whatever block size the
    // stream asks for.
    const int32_t callFrames = plan.variableBlockSize ? block : kFixedBlock;
    // Holds the larger of both sizes: with a stream block of 16, a fixed-block plug-in still
    // writes 32 frames.
    const size_t bufferFrames = size_t(std::max(block, kFixedBlock));
    const size_t inputSlots = plan.inputs + (plan.key ? 1 : 0);
    // Slots run inputs, key, outputs. With two inputs, a key and two outputs, slots 0 and 1 are
    // inputs, 2 is the key, and 3 and 4 are outputs.
    const size_t slots = inputSlots + plan.outputs;

    // Everything is made before the first block.
    std::vector<std::vector<float>> buffers(slots, std::vector<float>(bufferFrames, 0.0f));
    std::vector<float> silence(bufferFrames, 0.0f);
    std::vector<float*> pointers(slots, nullptr);
    std::vector<HostWord> context(kHostContextFirstSlotWord + slots, 0);
    context[kHostContextCustomDataWord] = reinterpret_cast<HostWord>(plan.shared);
    // Each context word holds the address of an entry in pointers, not of a buffer, so the
    // callback can repoint a slot. Neither vector may be resized after this, or the addresses
    // would dangle.
    for (size_t k = 0; k < slots; ++k)
        context[kHostContextFirstSlotWord + k] = reinterpret_cast<HostWord>(&pointers[k]);
    SHostBlockInfo info{};
    info.silence = silence.data();

    if (stream.threadStart != nullptr) stream.threadStart(stream.hookContext);
    const auto start = std::chrono::steady_clock::now();
    int64_t done = 0;
    while (!e.stop.load() && (stream.loop != 0 || done < stream.frames)) {
        const int64_t remaining = stream.loop != 0 ? stream.frames : stream.frames - done;
        // With 100 frames and fixed blocks, the fourth call starts at 96 and still asks for 32
        // frames, but only 4 are served. With variable blocks of 64, the calls are 64 and 36
        // frames long.
        const int32_t frames = plan.variableBlockSize ? int32_t(std::min<int64_t>(callFrames, remaining)) : callFrames;
        const int64_t served = std::min<int64_t>(frames, remaining);

        // Pointers are set again for each block because the callback may have replaced them in the
        // last one.
        for (size_t k = 0; k < slots; ++k) {
            pointers[k] = buffers[k].data();
            std::fill(buffers[k].begin(), buffers[k].end(), 0.0f);
        }
        for (size_t k = 0; k < inputSlots; ++k) {
            const bool isKey = plan.key && k == plan.inputs;
            // Only the first two inputs and the key have a source; further inputs stay at zero.
            const float* source = isKey ? stream.key : (k < 2 ? stream.input[k] : nullptr);
            if (source == nullptr) continue;
            // The modulo wraps a looping stream: at 96 of 100 frames, a block of 32 reads 96 to 99
            // and then 0 to 27. The loop condition and the check at start keep frames above zero
            // here.
            for (int64_t i = 0; i < served; ++i) buffers[k][size_t(i)] = source[(done + i) % stream.frames];
        }

        info.counterStart = int32_t(done);
        info.sampleCount = frames;
        const int32_t result = plan.callback(context.data(), &info);
        e.callbacks.fetch_add(1);
        if (result != 0) {
            int32_t none = 0;
            // The exchange succeeds only while the stored value is still 0, which keeps the first
            // failure.
            e.firstFailure.compare_exchange_strong(none, result);
        }
        bool silent = false;
        for (size_t j = 0; j < plan.outputs; ++j) {
            const float* from = pointers[inputSlots + j];
            // An output counts as silent when the callback has pointed its slot at the shared
            // silence buffer. The call is counted once, however many outputs do so.
            if (from == silence.data()) silent = true;
            float* to = j < 2 ? stream.output[j] : nullptr;
            if (to == nullptr || from == nullptr) continue;
            for (int64_t i = 0; i < served; ++i) to[(done + i) % stream.frames] = from[i];
        }
        if (silent) e.silentCalls.fetch_add(1);
        if (frames > e.maxCallFrames.load()) e.maxCallFrames.store(frames);
        done += served;
        e.framesDone.store(done);
        if (stream.realtime != 0) {
            // The due time comes from the total frames since the start, so late wake-ups don't add
            // up: at 48000 Hz, 480 frames are due 10 ms after the start.
            const auto due = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                         std::chrono::duration<double>(double(done) / stream.sampleRate));
            std::this_thread::sleep_until(due);
        }
    }
    if (stream.threadEnd != nullptr) stream.threadEnd(stream.hookContext);
    {
        // Emptied after the end hook has returned, so a stop for one of these objects waits for
        // the hook too.
        std::lock_guard<std::mutex> guard(e.objectsMutex);
        e.objects.clear();
    }
    std::lock_guard<std::mutex> guard(e.mutex);
    e.running.store(false);
    e.ended.notify_all();
}

// With the engine's mutex held: waits until the thread has ended and joins it.
void JoinLocked(Engine& e, std::unique_lock<std::mutex>& lock) {
    // The wait gives up the mutex, which the thread needs to clear running. Once the wait returns,
    // the thread has let go of the mutex and the join can't block on it.
    e.ended.wait(lock, [&] { return !e.running.load(); });
    if (e.thread.joinable()) e.thread.join();
}

bool UsesLocked(Engine& e, void* object) {
    std::lock_guard<std::mutex> guard(e.objectsMutex);
    return object == nullptr || e.objects.count(object) != 0;
}

// Stops the render thread when it renders through the object (any thread when null).
void StopFor(void* object) {
    Engine& e = TheEngine();
    std::unique_lock<std::mutex> lock(e.mutex);
    if (!e.running.load()) {
        if (e.thread.joinable()) e.thread.join();
        return;
    }
    // A render that doesn't go through the object is left running.
    if (!UsesLocked(e, object)) return;
    e.stop.store(true);
    JoinLocked(e, lock);
}

}  // namespace

void StopRealtimeEngine() { StopFor(nullptr); }

void StopRealtimeEngineFor(void* object) { StopFor(object); }

}  // namespace simhost

using namespace simhost;

extern "C" {

int32_t sim_rt_start(const SimRtStream* stream) {
    if (stream == nullptr || stream->frames < 0 || stream->blockSize < 0 ||
        (stream->realtime != 0 && stream->sampleRate <= 0) || (stream->loop != 0 && stream->frames == 0))
        return SIM_ERR_PARAM;
    Engine& e = TheEngine();
    std::lock_guard<std::mutex> guard(e.mutex);
    if (e.running.load()) return SIM_ERR_ENGINE_BUSY;
    if (e.thread.joinable()) e.thread.join();  // ended: running is cleared last

    SimRtStream copy = *stream;
    Plan plan;
    {
        State& s = TheState();
        std::lock_guard<std::mutex> state(s.mutex);
        // A block size of 0 means the host's largest quantum.
        if (copy.blockSize == 0) copy.blockSize = s.maxQuantum;
        if (copy.blockSize <= 0) return SIM_ERR_PARAM;
        const int32_t index = FindPlugIn(s, copy.typeID, copy.reference);
        SimPublishedPlugIn plugin{};
        if (index < 0 || !Picture(s, s.plugins[size_t(index)], &plugin) || plugin.renderCallback == nullptr ||
            plugin.sharedData == nullptr || plugin.sharedLength < int32_t(sizeof(SHostNIMBCustomData)))
            return SIM_ERR_NOT_PUBLISHED;
        const auto* data = static_cast<const SHostNIMBCustomData*>(plugin.sharedData);
        plan.callback = plugin.renderCallback;
        plan.shared = static_cast<HostWord*>(plugin.sharedData);
        plan.inputs = data->inputCount;
        plan.key = data->keyInputPort != 0;
        plan.outputs = data->outputCount;
        plan.variableBlockSize = data->variableBlockSize != 0;
        const std::vector<void*> objects = RenderObjects(s, plugin.object);
        // Filled before the thread exists and with the state mutex still held.
        std::lock_guard<std::mutex> set(e.objectsMutex);
        e.objects.clear();
        e.objects.insert(objects.begin(), objects.end());
    }

    e.stop.store(false);
    e.framesDone.store(0);
    e.callbacks.store(0);
    e.silentCalls.store(0);
    e.firstFailure.store(0);
    e.maxCallFrames.store(0);
    // The thread needs the engine mutex to clear this, so even an empty render can't end it before
    // this function is done.
    e.running.store(true);
    try {
        e.thread = std::thread(&RenderThread, std::ref(e), copy, plan);
    } catch (...) {
        // No thread was made, so nothing else would clear running, and a later wait would never
        // return.
        e.running.store(false);
        std::lock_guard<std::mutex> set(e.objectsMutex);
        e.objects.clear();
        return SIM_ERR_MEMORY;
    }
    return 0;
}

// Reads the atomics without the mutex, so it doesn't block behind a start or stop; while
// rendering, the fields may come from slightly different moments.
void sim_rt_status(SimRtStatus* status) {
    if (status == nullptr) return;
    Engine& e = TheEngine();
    status->running = e.running.load() ? 1 : 0;
    status->framesDone = e.framesDone.load();
    status->callbacks = e.callbacks.load();
    status->silentCalls = e.silentCalls.load();
    status->firstFailure = e.firstFailure.load();
    status->maxCallFrames = e.maxCallFrames.load();
}

// Returns at once when nothing runs, with the first failure of the last run or 0. A looping render
// ends this wait only when another thread stops it.
int32_t sim_rt_wait(void) {
    Engine& e = TheEngine();
    std::unique_lock<std::mutex> lock(e.mutex);
    JoinLocked(e, lock);
    return e.firstFailure.load();
}

void sim_rt_stop(void) { StopRealtimeEngine(); }

}  // extern "C"
