// Rendering audio through one process of a loaded module, the two ways the host does it.
//
// Offline: the host owns one port record per input and output port, connects them into the
// process, and per block asks the process where to read input for the output produced so far,
// places those samples (zeros past the end of the input) in the input records and renders. The
// process may hold output back at the start (it primes its effect with the latency); the host
// keeps rendering until it has as many output frames as there are input frames (and the tail
// asked for, silence in), so the output is aligned with the input.
//
// Real time: the host connects the records the same way and hands the whole input and output to
// the engine's render thread, which drives the process through its published worker. The output
// is then what a host records: delayed by the process's latency, as long as the input and the
// tail asked for (silence in), so that a tail as long as the latency keeps the input's end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "driver/Driver.h"

namespace simdriver {

// Failures of the render orchestration itself (the module's own codes are passed on as they are).
enum : int32_t {
    kErrRenderArguments = -30201,  // no channels, buffers missing or too short, a bad block size
    kErrNoOutput = -30202,         // the process produced nothing for too many blocks in a row
    kErrTooMuchOutput = -30203,    // the process claimed more samples than its output records hold
    kErrInputPosition = -30204,    // an input position outside what the host can place
};

struct RenderJob {
    uint32_t typeID = 0;
    int32_t reference = 0;
    int64_t frames = 0;               // input frames
    int64_t tail = 0;                 // frames rendered past the input, silence in
    std::vector<const float*> input;  // per input port (1, 2, ...): `frames` samples each
    std::vector<float*> output;       // per output port: room for `frames` + `tail` samples each
    int32_t blockSize = 1024;         // the offline block, or the engine block (0: the quantum)
    int32_t sampleRate = 44100;       // real time: for the engine
    int32_t maxSilentBlocks = 64;     // offline: blocks in a row without output before failing
    // Called now and then with the frames done so far (on the calling thread).
    std::function<void(int64_t done, int64_t total)> progress;
    // The host's own work between blocks, on the calling thread (automation): offline before
    // every block, with the output frame it starts at; real time every `pollMilliseconds` while
    // the engine renders, with the frames it has done.
    std::function<void(int64_t frame)> betweenBlocks;
    int32_t pollMilliseconds = 20;
    bool paced = false;  // real time: the engine renders at the pace of real time
    // Real time: run on the engine's render thread before its first block and after its last (a
    // host's own bookkeeping of its render thread: which calls that thread makes).
    void (*threadStart)(void* context) = nullptr;
    void (*threadEnd)(void* context) = nullptr;
    void* hookContext = nullptr;
};

struct RenderStats {
    int64_t blocks = 0;        // render calls: offline RenderAndCount, real time callbacks
    int64_t framesOut = 0;     // output frames written
    int32_t largestBlock = 0;  // offline: largest sample count rendered in one call; real time:
                               // largest sample count of one callback
    int32_t latency = 0;       // the long status before rendering
    int32_t latencyAfter = 0;  // the long status after rendering (an effect may tell its latency late)
    bool keyInput = false;     // the type has a key input, fed with silence
    int64_t silentCalls = 0;   // real time: callbacks served from silence
};

// The process's latency in samples (its long status), or 0 when it answers none.
int32_t ProcessLatency(const Module& module, uint32_t typeID, int32_t reference);

// Both answer 0, a driver code (kErr...) or the module's first failing code, with a message.
int32_t RenderOffline(const Module& module, const RenderJob& job, RenderStats& stats, std::string& error);
int32_t RenderRealTime(const Module& module, const RenderJob& job, RenderStats& stats, std::string& error);

}  // namespace simdriver
