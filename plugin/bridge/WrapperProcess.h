// The common base of the bridge's processes: one instance of the wrapped effect presented as a
// framework process. It brings the effect up, builds the control catalogue, keeps the effect's
// parameters and the host's controls in step both ways, keeps the effect's whole state in the
// host's settings as the chunk "Complete State", and routes window and idle calls to the effect.
// The render operation is left to the real-time and the offline process.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "bridge/PluginWrapper.h"
#include "bridge/PluginWrapperInterface.h"
#include "bridge/Vst2.h"
#include "framework/process/EffectProcess.h"

class CWrapperProcess : public CEffectProcessBW, public CPluginWrapperCallback {
public:
    // The core lib, by its bare file name: the system's library search decides where it is found.
    static constexpr const char* kCoreLibName = "QEL larkSong.dll";
    // The effect's whole state, kept next to the framework's controls chunk.
    static constexpr uint32_t kStateChunkID = FourCC("All ");
    static constexpr const char* kStateChunkName = "Complete State";
    static constexpr int32_t kWorkBufferLength = 65536;
    static constexpr int32_t kDelayLength = 65536;
    // Frames per effect call when the engine does not tell its maximum block size.
    static constexpr int32_t kDefaultBlockSize = 32;
    static constexpr int32_t kDefaultSampleRate = 44100;

    CWrapperProcess();
    ~CWrapperProcess() override;

    // The engine's maximum real-time block size: 'vqta' must answer non-zero and the engine's
    // quantum query must answer at least 1; otherwise 32.
    virtual int32_t GetMaximumBlockSize();

    // Process operations.
    int32_t IdleEvent(EventRecord* event) override;
    int32_t Idle() override;
    int32_t DrawView(Rect* area) override;
    int32_t MouseDown(EventRecord* event) override;
    int32_t GetChunkSize(uint32_t chunkID, int32_t* size) override;
    int32_t GetChunk(uint32_t chunkID, SFicPlugInChunk* chunk) override;
    int32_t SetChunk(uint32_t chunkID, SFicPlugInChunk* chunk) override;
    int32_t GetLongStatus(int32_t* status) override;
    void ControlValueChanged(int32_t index) override;
    void PrepareInitialize() override;

    // CPluginWrapperCallback.
    void OnHostIdle() override;
    void OnParameterAutomated(int index, float value) override;

    // Test seam: processes built from now on open the effect from this entry point instead of
    // loading the core lib (null restores the core lib). Answers the previous one.
    static VstEntryProc SetEffectEntryForTests(VstEntryProc entry);

    // Inspection.
    CPluginWrapper* Wrapper() const { return fWrapper.get(); }
    bool Ready() const { return fReady.load() != 0; }
    int32_t FramesPerEffectCall() const { return fFramesPerEffectCall; }
    int32_t Latency() const { return fLatency; }
    uint16_t DelayWriteIndex() const { return fDelayWrite; }
    uint16_t DelayReadIndex() const { return fDelayRead; }

protected:
    // The work buffers handed to the effect: channel 0, channel 1 and the key input.
    std::unique_ptr<float[]> fWorkBuffers[3];
    std::unique_ptr<CPluginWrapper> fWrapper;
    std::atomic<int32_t> fReady{0};
    // Set by the render operations while they run; destruction waits for it to clear.
    std::atomic<int32_t> fRendering{0};
    int32_t fWorkBufferLength = 0;
    int32_t fFramesPerEffectCall = kDefaultBlockSize;
    int32_t fLatency = 0;
    int32_t fDelayLength = 0;
    // The dry signal of channel 0 and channel 1, for the latency-compensated bypass.
    std::unique_ptr<float[]> fDelayLines[2];
    uint16_t fDelayWrite = 0;
    uint16_t fDelayRead = 0;

    // Copies each connected input port to the output port of the same number, as many samples as
    // both hold; answers the samples written to the first output.
    int32_t RenderDry();

private:
    // Sets every parameter control to the effect's current value of its parameter, without
    // telling the effect (it has the value already).
    void TakeParameterValues();
    // The size of the effect's whole state as it is now.
    int32_t CurrentStateSize();

    // Bytes of effect state that the record the host last sized can hold behind its header.
    int32_t fStateCapacity = 0;
};
