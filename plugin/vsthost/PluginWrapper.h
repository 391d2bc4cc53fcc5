// The host side of the VST 2 interface for one instance of the wrapped effect: loads the core
// lib, opens its effect and forwards parameters, programs, state, audio and editor calls to it.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vsthost/PluginWrapperInterface.h"
#include "vsthost/Vst2.h"
#include "os/Os.h"
#include "os/Window.h"

class CEffectProcess;

class CPluginWrapper : public CPluginWrapperInterface {
public:
    // Events that can wait for the next block; later ones are dropped.
    static constexpr int kMaxEvents = 1024;
    // What the user is shown when no effect could be opened: this line, then a second one that
    // names the file and the cause (LoadFailureText).
    static constexpr const char* kLoadFailureText = "Plug-in core lib failed to load.";
    // Why no effect could be opened.
    enum class ELoadFailure {
        kNotFound,         // the library search found no loadable library of that name
        kNoEntryPoint,     // it exports none of main, Main and VSTPluginMain
        kNullEntryResult,  // its entry point returned no effect record
        kBadMagic,         // the record does not start with 'VstP'
        kNullDispatcher,   // the record has no dispatcher
    };
    // The whole message for a cause. fileName: the bare name asked for (empty for an entry point
    // handed over directly); foundAt: where the library search found it (empty when it did
    // not); detail: the system's reason for kNotFound; magic: the record's for kBadMagic.
    static std::string LoadFailureText(ELoadFailure cause, const std::string& fileName, const std::string& foundAt,
                                       const std::string& detail, int32_t magic);
    // Markers behind the state; SetChunk accepts both, GetChunk writes the second.
    static constexpr int32_t kStateMarkerOld = 0x2000;
    static constexpr int32_t kStateMarker = 0x2001;
    // Sample rates outside this range are replaced by the default.
    static constexpr float kMinSampleRate = 15000.0f;
    static constexpr float kMaxSampleRate = 200000.0f;
    static constexpr float kDefaultSampleRate = 44100.0f;
    // Bytes of one program name in the parameter layout of the state.
    static constexpr int kStateNameBytes = 64;
    // The editor's child window: its class (registered while any wrapper exists) and title.
    static constexpr const char* kWindowClassName = "CPluginWrapperWindowClass2";
    static constexpr const char* kWindowTitle = "PluginWindow";
    // The size of the window of an effect without an editor: this wide, and this high per
    // started group of kDefaultEditorGroup parameters.
    static constexpr int16_t kDefaultEditorWidth = 480;
    static constexpr int16_t kDefaultEditorRowHeight = 60;
    static constexpr int32_t kDefaultEditorGroup = 6;
    // Idle calls that the editor is given after it opens (or is opened again).
    static constexpr int32_t kEditorIdleCountdown = 2;

    explicit CPluginWrapper(CEffectProcess* owner);
    ~CPluginWrapper() override;
    CPluginWrapper(const CPluginWrapper&) = delete;
    CPluginWrapper& operator=(const CPluginWrapper&) = delete;

    // CPluginWrapperInterface.
    void SetCallback(void* ignored, CPluginWrapperCallback* callback) override;
    int32_t LoadPlugin(const char* fileName) override;
    void UnloadPlugin() override;
    void GetEditorSize(int* width, int* height) override;
    void OpenEditor(void* parentWindow) override;
    int32_t CloseEditor() override;
    void GetNumChannels(int* count) override;
    void SetSampleRate(float rate) override;
    void SetBlockSize(int size) override;
    int GetBlockSize() override;
    int GetNumParameters() override;
    float GetParameter(int index) override;
    void GetParameterDisplay(int index, char* out) override;
    void SetParameter(int index, float value) override;
    void GetParameterName(int index, char* out) override;
    void GetParameterLabel(int index, char* out) override;
    void GetParameterDisplayAgain(int index, char* out) override;
    void Resume() override;
    void Suspend() override;
    void QueueMidiEvent(uint8_t status, uint8_t data1, uint8_t data2, uint8_t data3, int deltaFrames) override;
    void Process(float** channels, int frames, const SWrapperTransport* transport) override;
    void GetChunkSize(int* size) override;
    int32_t GetChunk(void* destination, int32_t capacity, int32_t* size) override;
    void SetChunk(const void* data, int size) override;
    int Idle() override;
    void EditorEvent(int32_t x, int32_t y) override;
    void RedrawEditor() override;
    int IsSynth() override;
    int GetLatency() override;

    // Calls into the effect without checks of index or state (a null procedure is skipped).
    virtual float CallGetParameter(int index);
    virtual void CallSetParameter(int index, float value);
    // processReplacing with the same channels as inputs and outputs.
    virtual void CallProcessReplacing(float** channels, int frames);
    // The effect's dispatcher; 0 when it has none.
    virtual intptr_t Dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
    virtual VstTimeInfo* GetTimeInfo();
    // Channel-count scratch arrays of block-size floats, and their release.
    virtual void AllocateBuffers();
    virtual void FreeBuffers();
    virtual void Reserved();

    // Process for a block longer than one effect call: inside one processing bracket, the effect
    // is called in place on consecutive pieces of at most `piece` samples of the channelCount
    // channels. A piece of at least frames is one call, as Process. Channels from scratchFrom on
    // are scratch of at least `piece` samples, handed unchanged to every call; those of them that
    // the effect reads as inputs are cleared before each call (inputs the host does not have are
    // silent). The effect is never handed fewer channels than it declares: with fewer (or more
    // than kMaxChannels) nothing is processed.
    void ProcessInPieces(float** channels, int channelCount, int frames, int piece, const SWrapperTransport* transport,
                         int scratchFrom);
    void ProcessInPieces(float** channels, int channelCount, int frames, int piece,
                         const SWrapperTransport* transport) {
        ProcessInPieces(channels, channelCount, frames, piece, transport, channelCount);
    }
    // The most channels (inputs or outputs) of an effect that is processed; beyond, the channel
    // arrays would be out of all proportion.
    static constexpr int32_t kMaxChannels = 256;
    // The channels the effect declares, inputs or outputs, whichever are more (0 without an
    // effect), as it declared them when opened.
    int32_t EffectChannelCount() const { return std::max({fInputCount, fOutputCount, 0}); }
    int32_t EffectOutputCount() const { return fEffect != nullptr ? std::max(fOutputCount, 0) : 0; }
    // The effect tells that its latency (or its inputs and outputs) changed: the latency is read
    // again, on the calling thread (the effect has just written it there).
    void OnIOChanged();

    // LoadPlugin after the library is loaded: calls the entry point with HostCallback and opens
    // the effect it returns. Same result as LoadPlugin.
    int32_t LoadEntry(VstEntryProc entry);

    // What the host callback reads and changes.
    // Calls f(callback) with the callback set now, if any. Setting the callback to null waits
    // for every call in here to end, so that no thread of the effect's is still calling into the
    // process that cleared it.
    // The effect is calling the host here: whatever the callback throws stops here and does not
    // unwind through the effect's code, and the count is given back however it ends.
    template <class F>
    void Notify(F&& f) noexcept {
        fCallbackUsers.fetch_add(1);
        try {
            if (CPluginWrapperCallback* callback = fCallback.load()) f(*callback);
        } catch (...) {
        }
        fCallbackUsers.fetch_sub(1);
    }
    bool EntryReturned() const { return fEntryReturned; }
    // Sets the lock of a parameter, after which SetParameter ignores it (while the effect stays
    // loaded). Out-of-range indices and a wrapper without locks are ignored.
    void LockParameter(int index);
    // Re-reads the current program from the effect (effGetProgram).
    void UpdateCurrentProgram();

    // Inspection.
    AEffect* Effect() const { return fEffect; }
    bool EffectOpen() const { return fEffectOpen; }
    bool Resumed() const { return fResumed; }
    bool IsParameterLocked(int index) const;
    int SampleRate() const { return fSampleRate; }
    int32_t CurrentProgram() const { return fCurrentProgram.load(); }
    int32_t IdleCountdown() const { return fIdleCountdown; }
    bool EditorOpen() const { return fEditorOpen; }
    os::Window EditorWindow() const { return fEditorWindow; }
    os::Window ParentWindow() const { return fParentWindow; }
    const ERect& EditorRect() const { return fEditorRect; }
    int32_t EditorWidth() const { return fEditorWidth; }
    int32_t EditorHeight() const { return fEditorHeight; }
    const std::vector<std::vector<float>>& ChannelBuffers() const { return fChannelBuffers; }
    CEffectProcess* Owner() const { return fOwner; }
    // CPluginWrapper objects alive in the module.
    static int32_t InstanceCount() { return sInstanceCount.load(); }

private:
    // One event list as the effect receives it: a VstEvents header and kMaxEvents pointers.
    struct SEventList {
        int32_t numEvents;
        intptr_t reserved;
        VstEvent* events[kMaxEvents];
    };
    static_assert(offsetof(SEventList, events) == offsetof(VstEvents, events));

    // A state transfer owns the effect from BeginTransfer to EndTransfer: no block is processed
    // in between.
    void BeginTransfer();
    // The block's side of the exclusion: raises "processing", ordered before the look at "chunk
    // busy".
    void EnterProcessing();
    // The spin lock of the MIDI event lists, held only to add an event or to swap the lists.
    void LockEvents();
    // The audio thread's form: takes the lock only when it is free.
    bool TryLockEvents();
    void UnlockEvents();
    void EndTransfer();
    // A transfer for the scope: EndTransfer however the effect's calls in it end.
    class CTransfer {
    public:
        explicit CTransfer(CPluginWrapper& wrapper) : fWrapper(wrapper) { fWrapper.BeginTransfer(); }
        ~CTransfer() { fWrapper.EndTransfer(); }
        CTransfer(const CTransfer&) = delete;
        CTransfer& operator=(const CTransfer&) = delete;

    private:
        CPluginWrapper& fWrapper;
    };
    // Spins until no block is being processed.
    void WaitUntilNotProcessing() const;
    // The size of the parameter layout of the state; 0 when it cannot be represented.
    int64_t ParameterStateSize() const;
    int32_t GetProgramChunkState(uint8_t* destination, int32_t capacity, int32_t* size);
    int32_t GetParameterState(uint8_t* destination, int32_t capacity, int32_t* size);
    void SetParameterState(const uint8_t* data, int size);
    int32_t OpenEffect(VstEntryProc entry);
    // Reads the effect's initialDelay into fLatency.
    void ReadLatency();
    // Shows the load failure for the file of the current load (LoadFailureText).
    void ShowLoadFailure(ELoadFailure cause, const std::string& detail = {}, int32_t magic = 0);
    void ReleaseLibrary();
    // A text query of parameter index with the given opcode.
    void ParameterText(int32_t opcode, int index, char* out);
    bool ValidParameter(int index) const;
    bool ProgramChunks() const;
    // What the plug-in window shows: the effect's own editor; nothing of the effect (it has no
    // editor: an empty window of the default size); or, for an effect with an editor where the
    // windows are not real (natively without a display), no editor at all: an empty size, no
    // window, and no editor call reaches the effect.
    enum class EEditor { kNone, kEffect, kUnshowable };
    EEditor EditorKind() const;
    // The effect's editor rectangle through effEditGetRect (an effect with an editor), else the
    // default size. The effect may answer a rectangle of its own; it is copied at once.
    ERect AskEditorRect();
    // The module's part of the editor window's procedure: the close message closes the editor of
    // the wrapper stored in the window.
    static void EditorWindowMessage(os::Window window, void* userData, os::EWindowMessage message);
    // Whether the editor's window is still there and still of the editor's class. A host may
    // destroy its window, and with it ours, without withdrawing its port first: no message tells
    // us, and the handle of a window gone may by now name another.
    bool EditorWindowAlive() const;
    // An open editor whose window is gone is closed (the effect is told; nothing is destroyed).
    void CloseLostEditor();

    std::atomic<int32_t> fProcessing{0};
    bool fEffectOpen = false;
    bool fEditorOpen = false;
    bool fResumed = false;
    bool fEntryReturned = false;
    VstEntryProc fEntry = nullptr;
    AEffect* fEffect = nullptr;
    AEffectDispatcherProc fDispatcher = nullptr;
    AEffectProcessProc fProcessReplacing = nullptr;
    AEffectSetParameterProc fSetParameter = nullptr;
    AEffectGetParameterProc fGetParameter = nullptr;
    std::unique_ptr<SEventList> fEventLists[2];
    std::unique_ptr<VstMidiEvent[]> fEvents;  // 2 x kMaxEvents, the lists point into it
    SEventList* fDeliverList = nullptr;
    SEventList* fCollectList = nullptr;
    std::atomic<int32_t> fEventLock{0};
    // Set when the collecting list holds events, cleared by the block that takes them.
    std::atomic<int32_t> fEventsQueued{0};
    VstTimeInfo fTimeInfo{};
    ERect fEditorRect{};
    os::LibraryHandle fLibrary = nullptr;
    // The bare name of the current load and where the library search found it (both empty for
    // an entry point handed over by LoadEntry), for the failure message.
    std::string fFileName;
    std::string fLibraryPath;
    os::Window fEditorWindow = nullptr;
    os::Window fParentWindow = nullptr;
    int32_t fInputCount = 2;
    int32_t fOutputCount = 2;
    int32_t fChannelCount = 2;
    std::unique_ptr<std::atomic<int32_t>[]> fParameterLocks;
    int32_t fParameterLockCount = 0;
    std::atomic<int32_t> fChunkBusy{0};
    // The audio thread enters without a fence of its own: transfers make every thread pass one
    // (os::ProcessWideBarrier). Decided once, at construction.
    bool fLightEntry = false;
    int32_t fEditorWidth = 0;
    int32_t fEditorHeight = 0;
    std::vector<std::vector<float>> fChannelBuffers;
    std::atomic<int32_t> fCurrentProgram{0};  // also re-read from the effect's audio thread
    // The effect's latency as last read from its record (never negative): when it is opened, set
    // up or resumed, when it announces a change, and after the first processing call once
    // resumed (many effects set it only then). Read by any thread.
    std::atomic<int32_t> fLatency{0};
    // Whether a block has been processed since the effect was resumed (render thread).
    bool fProcessedSinceResume = false;
    // The piece pointers of ProcessInPieces: as many as the effect declares channels, at least 4.
    std::unique_ptr<float*[]> fPieceChannels;
    int32_t fPieceChannelCount = 0;
    int32_t fIdleCountdown = 0;
    int32_t fBlockSize = 0;
    int32_t fSampleRate = 0;
    std::atomic<CPluginWrapperCallback*> fCallback{nullptr};
    std::atomic<int32_t> fCallbackUsers{0};  // threads inside Notify
    CEffectProcess* fOwner = nullptr;

    static std::atomic<int32_t> sInstanceCount;
};
