// The common base of the bridge's processes: one instance of the wrapped effect presented as a
// framework process. It brings the effect up, builds the control catalogue, keeps the effect's
// parameters and the host's controls in step both ways, keeps the effect's whole state in the
// host's settings as the chunk "Complete State", and routes window and idle calls to the effect.
// The render operation is left to the real-time and the offline process.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bridge/ControlCatalogue.h"
#include "vsthost/PluginWrapper.h"
#include "vsthost/PluginWrapperInterface.h"
#include "vsthost/Vst2.h"
#include "framework/process/EffectProcess.h"
#include "identity/ModuleIdentity.h"

class CWrapperProcess : public CEffectProcessBW, public CPluginWrapperCallback {
public:
    // The core lib, by its bare file name: the system's library search decides where it is found.
    static constexpr const char* kCoreLibName = identity::kCoreLibName;
    // The effect's whole state, kept next to the framework's controls chunk.
    static constexpr uint32_t kStateChunkID = FourCC("All ");
    static constexpr const char* kStateChunkName = "Complete State";
    static constexpr int32_t kWorkBufferLength = 65536;
    // The delay lines hold the latency and one piece of audio, rounded up to a power of two of at
    // least this many samples.
    static constexpr int32_t kMinDelayLength = 64;
    // The largest latency followed: 2^19 samples, almost 3 s at 192 kHz, beyond any look-ahead
    // or linear-phase effect. A larger one is taken as this much (told to the host, bypass and
    // offline alignment), so that no delay line grows out of proportion on an effect's word.
    static constexpr int32_t kMaxLatency = 1 << 19;
    // The channels handed to the effect at least: the two of the host, then the key input twice.
    static constexpr int32_t kHostChannels = 4;
    // Automation changes that the effect makes on any thread but the main one (or inside a render)
    // wait here for the next idle. A power of two.
    static constexpr int32_t kAutomationQueueLength = 256;
    // Idles after which a value request the host has not given back is taken as lost: the control
    // then takes the effect's value at once.
    static constexpr int32_t kEchoIdles = 16;
    // Frames per effect call when the engine does not tell its maximum block size.
    static constexpr int32_t kDefaultBlockSize = 32;
    static constexpr int32_t kDefaultSampleRate = 44100;
    // The window size answered when the effect tells none.
    static constexpr int kDefaultViewSize = 330;

    CWrapperProcess();
    ~CWrapperProcess() override;
    // Stops the effect's notifications before any part of the process is destroyed, then
    // destroys it.
    void Destroy(bool deleteIt) override;

    // The engine's maximum real-time block size: 'vqta' must answer non-zero and the engine's
    // quantum query must answer at least 1; otherwise 32.
    virtual int32_t GetMaximumBlockSize();

    // Process operations.
    int32_t IdleEvent(EventRecord* event) override;
    // After a render that the effect threw out of (on any thread), the next idle answers -7401
    // (its work done as always); the one after answers as usual again.
    int32_t Idle() override;
    int32_t DrawView(Rect* area) override;
    // The host's window: the effect's editor opens in a child of the window behind the port and
    // closes when the port is withdrawn (null); the window size is the editor's.
    int32_t SetViewPort(GrafPtr port) override;
    int32_t GetViewRect(Rect* frame) override;
    int32_t MouseDown(EventRecord* event) override;
    int32_t GetChunkSize(uint32_t chunkID, int32_t* size) override;
    int32_t GetChunk(uint32_t chunkID, SFicPlugInChunk* chunk) override;
    int32_t SetChunk(uint32_t chunkID, SFicPlugInChunk* chunk) override;
    int32_t GetLongStatus(int32_t* status) override;
    void ControlValueChanged(int32_t index) override;
    void PrepareInitialize() override;
    // The framework's initialisation, then the effect's notifications begin to reach the process:
    // from here on the whole object (the most derived class) is built, so the effect's threads
    // may call into it.
    int32_t Initialize() override;

    // CPluginWrapperCallback. Idle time is given to the host only on the main thread and outside a
    // render: from any other thread (the render thread above all) the request is ignored.
    void OnHostIdle() override;
    void OnParameterAutomated(int index, float value) override;
    // Off the render thread the delay lines grow at once for a latency they cannot hold; on it,
    // at the next idle.
    void OnLatencyChanged() override;

    // Test seam: processes built from now on open the effect from this entry point instead of
    // loading the core lib (null restores the core lib). Answers the previous one.
    static VstEntryProc SetEffectEntryForTests(VstEntryProc entry);

    // Inspection.
    CPluginWrapper* Wrapper() const { return fWrapper.get(); }
    bool Ready() const { return fReady.load() != 0; }
    int32_t FramesPerEffectCall() const { return fFramesPerEffectCall; }
    // The latency the render follows (set at each block boundary), and the latency the effect
    // reports now, within kMaxLatency.
    int32_t Latency() const { return fLatency.load(std::memory_order_relaxed); }
    int32_t CurrentLatency() const;
    uint32_t DelayWriteIndex() const { return fDelayWrite & fDelayMask; }
    uint32_t DelayReadIndex() const { return (fDelayWrite - uint32_t(DryDelay())) & fDelayMask; }
    int32_t DelayLength() const { return fDelayLength; }
    // The channels handed to the effect in each call, and the effect channel that host output 1
    // takes (channel 0 for an effect with one output, so that it is heard on both).
    int32_t EffectChannels() const { return fChannelCount; }
    int32_t SecondOutputSource() const { return fSecondOutput; }

protected:
    // The work buffers handed to the effect: channel 0, channel 1 and the key input. Zeroed by
    // calloc, whose large blocks come from the system already zero: a process pays only for the
    // pages it renders through, not for clearing all of them when it is made.
    struct SFreeFloats {
        void operator()(float* p) const noexcept { std::free(p); }
    };
    std::unique_ptr<float[], SFreeFloats> fWorkBuffers[3];
    std::unique_ptr<CPluginWrapper> fWrapper;
    std::atomic<int32_t> fReady{0};
    // Set by the render operations while they run; destruction waits for it to clear.
    std::atomic<int32_t> fRendering{0};
    // Set by a render that the effect threw out of; taken by the next idle.
    std::atomic<int32_t> fRenderFailed{0};
    int32_t fWorkBufferLength = 0;
    int32_t fFramesPerEffectCall = kDefaultBlockSize;
    // The latency the render follows; written by the render at block boundaries.
    std::atomic<int32_t> fLatency{0};
    // The dry signal of channel 0 and channel 1, for the latency-compensated bypass: one block
    // of two lines of a power-of-two length. The write position runs on and wraps with the mask;
    // the read position trails it by the latency. The render owns fDelayLines; larger lines for
    // a latency announced later are made off the render thread (PrepareDelayLines), taken over
    // by the render at a block boundary, and the old ones are freed off it again.
    struct SDelayLines {
        std::unique_ptr<float[]> samples;
        int32_t length = 0;
        float* Line(int c) const { return samples.get() + size_t(c) * size_t(length); }
    };
    SDelayLines* fDelayLines = nullptr;
    int32_t fDelayLength = 0;
    uint32_t fDelayMask = 0;
    uint32_t fDelayWrite = 0;
    // Whether the process plays the dry signal through the delay lines (the real-time types).
    bool fDryDelay = true;
    // The channels handed to the effect: work buffers 0 and 1, the key buffer twice, then a
    // scratch buffer of a piece for every further channel the effect declares (silent inputs,
    // discarded outputs). fCallChannels is the same with channels 0 and 1 pointed where a stretch
    // is processed.
    std::unique_ptr<float*[]> fChannels;
    std::unique_ptr<float*[]> fCallChannels;
    std::unique_ptr<float[]> fScratch;
    int32_t fChannelCount = kHostChannels;
    int32_t fSecondOutput = 1;
    // The key buffer holds silence (kept so while no key input comes and the effect writes only
    // channels 0 and 1), and whether the effect writes channels 2 and 3 in place.
    bool fKeySilent = true;
    bool fEffectWritesKey = false;

    // The ports a render reads and writes: the second ones fall back to the first when absent
    // (one channel), and the key input is null without one.
    struct SRenderPorts {
        SPortRecord* in[2];
        SPortRecord* out[2];
        SPortRecord* key;
    };
    SRenderPorts RenderPorts() const;
    // The longest piece of audio that one effect call gets: the frames per effect call, never
    // more than the work buffers hold.
    int32_t PieceLength() const;
    // Brackets a render: the rendering flag, and the thread that renders, so that automation
    // from inside the effect is queued instead of sent from the audio thread. Both are cleared
    // however the render ends.
    void BeginRender();
    void EndRender();
    class CRenderScope {
    public:
        explicit CRenderScope(CWrapperProcess& process) : fProcess(process) { fProcess.BeginRender(); }
        ~CRenderScope() { fProcess.EndRender(); }
        CRenderScope(const CRenderScope&) = delete;
        CRenderScope& operator=(const CRenderScope&) = delete;

    private:
        CWrapperProcess& fProcess;
    };
    // The effect threw out of a render: the first frames of the outputs become silence, and the
    // next idle tells the host (it answers -7401 once). Nothing here allocates, locks or calls
    // the system.
    void RenderFailed(const SRenderPorts& ports, int32_t frames);
    // Copies frames (at most a work buffer) from the ports at offset into the channels (the key
    // input or silence into the key buffer) and runs the effect on them in place.
    void ProcessPiece(const SRenderPorts& ports, int32_t offset, int32_t frames);
    // Whether the effect may process frames samples straight in the outputs: two outputs that
    // share no sample with each other, with the other channel's input or with the key input (each
    // may be its own input). The result is then the same as through the work buffers, with two copies fewer.
    static bool OutputsSeparate(const SRenderPorts& ports, int32_t frames);
    // Runs the effect over frames samples (at most a work buffer) from the ports at offset, in
    // effect calls of at most piece samples, and leaves the result in the outputs: processed
    // straight in the outputs when inOutputs (OutputsSeparate must hold), else in the work
    // buffers and copied out. The same output as ProcessPiece and CopyPieceOut piece by piece.
    void ProcessStretch(const SRenderPorts& ports, int32_t offset, int32_t frames, int32_t piece, bool inOutputs);
    // The key buffer for a piece: the key input, or silence.
    void FillKey(const SRenderPorts& ports, int32_t offset, int32_t frames);
    // The dry signal through the delay lines: writes frames input samples at the write index,
    // reads as many at the read index into the outputs, and advances both. Frames must not exceed
    // the piece length when reading; when only writing, any length (the newest samples stay).
    void DelayPiece(const SRenderPorts& ports, int32_t offset, int32_t frames, bool toOutputs);
    // Copies the processed channels 0 and 1 to the outputs at offset.
    void CopyPieceOut(const SRenderPorts& ports, int32_t offset, int32_t frames);
    // Sets the counts at the end of a render: inputs consumed, outputs produced.
    static void FinishCounts(const SRenderPorts& ports, int32_t produced);
    // At a block boundary on the render thread: takes over larger delay lines made meanwhile and
    // follows the effect's current latency.
    void BeginBlock();
    // The delay of the dry signal: the latency, as far as the delay lines hold it (until larger
    // ones are taken over).
    int32_t DryDelay() const {
        return std::min(fLatency.load(std::memory_order_relaxed), fDelayLength - PieceLength());
    }
    // Off the render thread: makes delay lines for the effect's current latency when the newest
    // ones cannot hold it, and frees lines the render has given back.
    void PrepareDelayLines();

private:
    void StopNotifications();
    // One cell of the automation queue: a bounded queue of many producers (the threads of the
    // effect) and one consumer (the main thread at idle). A cell is free for the producer of
    // position p when its sequence is p, and holds that change when its sequence is p + 1.
    struct SAutomationCell {
        std::atomic<uint32_t> sequence{0};
        int32_t index = 0;
        float value = 0.0f;
    };
    // An automation change of the effect, on whatever thread it came.
    void TakeAutomation(int32_t index, float value);
    // Any thread's side of the automation queue: never waits, never allocates.
    void QueueAutomation(int32_t index, float value);
    // The main thread's side: every queued change in order, then the latest values kept while
    // the queue was full.
    void DeliverAutomation();
    // The main thread's path for an automation change of the effect.
    void Automate(int32_t index, float value);
    bool OnMainThread() const { return os::CurrentThreadId() == fMainThread; }

    // Sends the value of control index to the effect, unless the effect has it already (the
    // control holds the value last known to be in step with the effect).
    void PushControl(int32_t index);
    // Asks the host to set the control of parameter to the value in step with the effect, as
    // the effect's own change, and waits for it to come back before another such request.
    void SendEcho(int32_t parameter);
    // Idles pass for the requests not given back yet; one waiting too long is taken as lost.
    void AgeEchoes();

    // Sets every parameter control to the effect's current value of its parameter, without
    // telling the effect (it has the value already).
    void TakeParameterValues();
    // Sets the controls of parameters that the effect changed without telling (the control's value
    // would send it another value) to the effect's values, as changes of the effect's own.
    void FollowUntoldChanges();
    // The size of the effect's whole state as it is now.
    int32_t CurrentStateSize();

    // Bytes of effect state that the record the host last sized can hold behind its header.
    int32_t fStateCapacity = 0;

    // Delay lines for a longer latency, made off the render thread and waiting for it; the lines
    // it gave back in exchange; the latency the newest lines hold; and the flag of whoever makes
    // them (the main thread at idle, or a thread of the effect that announces a latency).
    std::atomic<SDelayLines*> fPendingLines{nullptr};
    std::atomic<SDelayLines*> fRetiredLines{nullptr};
    std::atomic<int32_t> fLinesCapacity{0};
    std::atomic_flag fPreparingLines = ATOMIC_FLAG_INIT;
    static SDelayLines* NewDelayLines(int32_t latency, int32_t piece);
    // Set when destruction begins; the notifications of the effect inside the process meanwhile.
    std::atomic<int32_t> fClosing{0};
    std::atomic<int32_t> fNotifying{0};
    // The thread that built the process: the host's main thread.
    uintptr_t fMainThread = 0;
    // What the control catalogue learned of the effect (on an instance of its own), shared with
    // the module's other processes.
    std::shared_ptr<bridge::CEffectKnowledge> fKnowledge;
    // Per parameter: the control value last known to be in step with the effect (taken from it,
    // reported by it or sent to it). A control change that arrives with this value is not sent
    // to the effect again: the effect's own changes coming back, and a controls chunk loaded
    // beside the effect's state, leave the effect as it is.
    std::vector<int32_t> fInStep;
    // Per parameter, with the message service: the one value request sent for the effect's own
    // changes that the host has not given back yet (later changes wait in fInStep and go out when
    // it comes back), and the idles it has waited.
    struct SEcho {
        int32_t value = 0;
        int32_t idles = 0;
        bool pending = false;
    };
    std::vector<SEcho> fEchoes;
    int32_t fEchoesPending = 0;

    // The thread inside a render (0: none).
    std::atomic<uintptr_t> fRenderThread{0};
    SAutomationCell fAutomationQueue[kAutomationQueueLength];
    std::atomic<uint32_t> fAutomationWrite{0};
    // Written by the main thread only.
    std::atomic<uint32_t> fAutomationRead{0};
    // Per parameter, when the queue is full: the latest value (its bits), whether one waits, and
    // the queue position before which all its queued changes lie. A parameter that has one
    // waiting keeps going there, so that the queue never holds a value newer than it; order is
    // kept per parameter and thread.
    int32_t fAutomatedParameters = 0;
    std::unique_ptr<std::atomic<uint32_t>[]> fLatestValue;
    std::unique_ptr<std::atomic<uint32_t>[]> fLatestWaiting;
    std::unique_ptr<std::atomic<uint32_t>[]> fLatestAfter;
};

// ---- The render's small steps, inline: they run for every block on the audio thread. ----------

namespace bridge_detail {

inline bool Overlap(const float* a, const float* b, int32_t frames) { return a < b + frames && b < a + frames; }

}  // namespace bridge_detail

inline CWrapperProcess::SRenderPorts CWrapperProcess::RenderPorts() const {
    SRenderPorts ports{};
    ports.in[0] = fInputs[0];
    ports.out[0] = fOutputs[0];
    ports.in[1] = fInputs[1] != nullptr ? fInputs[1] : fInputs[0];
    ports.out[1] = fOutputs[1] != nullptr ? fOutputs[1] : fOutputs[0];
    if (IsPort(fKeyInputStem)) {
        SPortRecord* key = fInputs[fKeyInputStem - 1];
        if (key != nullptr && key->buffer != nullptr) ports.key = key;
    }
    return ports;
}

inline int32_t CWrapperProcess::PieceLength() const {
    return std::max(std::min(fFramesPerEffectCall, fWorkBufferLength), 1);
}

inline void CWrapperProcess::BeginRender() {
    // Destruction only waits for a render to end: release suffices both ways, and the audio
    // thread pays for no fence here.
    fRendering.store(1, std::memory_order_release);
    fRenderThread.store(os::CurrentThreadId(), std::memory_order_release);
}

inline void CWrapperProcess::EndRender() {
    fRenderThread.store(0, std::memory_order_release);
    fRendering.store(0, std::memory_order_release);
}

inline void CWrapperProcess::RenderFailed(const SRenderPorts& ports, int32_t frames) {
    for (int c = 0; c < 2 && frames > 0; ++c)
        if (ports.out[c] != nullptr && ports.out[c]->buffer != nullptr)
            std::memset(ports.out[c]->buffer, 0, size_t(frames) * sizeof(float));
    fRenderFailed.store(1, std::memory_order_release);
}

inline bool CWrapperProcess::OutputsSeparate(const SRenderPorts& ports, int32_t frames) {
    const float* in0 = ports.in[0]->buffer;
    const float* in1 = ports.in[1]->buffer;
    const float* out0 = ports.out[0]->buffer;
    const float* out1 = ports.out[1]->buffer;
    using bridge_detail::Overlap;
    // Each output may be its own input (the host renders in place), never the other channel's
    // input, nor the key input, which is read after the inputs have been copied.
    if (ports.key != nullptr && (Overlap(out0, ports.key->buffer, frames) || Overlap(out1, ports.key->buffer, frames)))
        return false;
    return !Overlap(out0, out1, frames) && !Overlap(out0, in1, frames) && !Overlap(out1, in0, frames) &&
           (out0 == in0 || !Overlap(out0, in0, frames)) && (out1 == in1 || !Overlap(out1, in1, frames));
}

inline int32_t CWrapperProcess::CurrentLatency() const {
    return fWrapper ? std::clamp(fWrapper->GetLatency(), 0, kMaxLatency) : 0;
}

inline void CWrapperProcess::BeginBlock() {
    if (SDelayLines* lines = fPendingLines.load(std::memory_order_acquire)) {
        // The newest history moves over; the older part of the longer lines stays silent.
        const int32_t keep = std::min(fDelayLength, lines->length);
        const uint32_t mask = uint32_t(lines->length - 1);
        for (int c = 0; c < 2; ++c) {
            const float* from = fDelayLines->Line(c);
            float* to = lines->Line(c);
            for (uint32_t at = fDelayWrite - uint32_t(keep); at != fDelayWrite; ++at)
                to[at & mask] = from[at & fDelayMask];
        }
        // Given back before the slot is cleared: whoever sees the slot empty sees the lines to free.
        fRetiredLines.store(fDelayLines, std::memory_order_release);
        fDelayLines = lines;
        fDelayLength = lines->length;
        fDelayMask = mask;
        fPendingLines.store(nullptr, std::memory_order_release);
    }
    fLatency.store(CurrentLatency(), std::memory_order_relaxed);
}

inline void CWrapperProcess::FinishCounts(const SRenderPorts& ports, int32_t produced) {
    if (ports.in[0] != nullptr) ports.in[0]->sampleCount = 0;
    if (ports.in[1] != nullptr) ports.in[1]->sampleCount = 0;
    if (ports.key != nullptr) ports.key->sampleCount = 0;
    if (ports.out[0] != nullptr) ports.out[0]->sampleCount = produced;
    if (ports.out[1] != nullptr) ports.out[1]->sampleCount = produced;
}
