// The process base of an audio effect, and its port-driven variant that the real-time and
// offline types create.
#pragma once

#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "base/CORBError.h"
#include "framework/controls/ChunkDataParser.h"
#include "framework/process/DSPProcess.h"

class CEffectProcess : public CDSPProcess {
public:
    // The framework's own settings chunk: every control's value.
    static constexpr uint32_t kControlsChunkID = FourCC("elck");
    static constexpr const char* kControlsChunkName = "Complete Controls State";

    CEffectProcess();
    ~CEffectProcess() override;

    // Operations for subclasses.
    // Declares the master bypass control. A discrete control with a non-zero ID is left out of
    // the controls chunk (answers true); the index is kept in either case.
    bool SetMasterBypassControl(int32_t index);
    // Registers a settings chunk after the ones registered before.
    void AddChunk(uint32_t chunkID, const std::string& name, int32_t dataLength);
    // The dialog resource the root view is made of (views on only).
    void SetDialogResourceID(int16_t id) { fDialogResourceID = id; }

    // Operations added by the effect process.
    virtual int32_t HandleEffectEvent(EventRecord* event) { return 0; }
    // Runs in Initialize before the process base is initialised.
    virtual void PrepareInitialize() {}
    virtual bool HandleUnhandledKey(EventRecord* event) { return false; }
    // Sets one control from the chunk the parser holds; a missing key leaves it as it is.
    virtual int32_t LoadControlFromChunk(int32_t index, bool internal);
    virtual void ParseChunk(const SFicPlugInChunk* chunk) { fParser.Read(chunk); }
    virtual void SetKeyInputActive() { fKeyInputActive = 1; }
    virtual void ClearKeyInputActive() { fKeyInputActive = 0; }

    // Process operations.
    int32_t Initialize() override;
    int32_t KeyDown(EventRecord* event, uint8_t* handled) override;
    int32_t SetBypassState(int32_t value, uint8_t on) override;
    int32_t GetBypassState(int32_t value, uint8_t* on) override;
    int32_t GetMasterBypassControl(int32_t* index) override;
    int32_t GetInputChannelCount(int16_t* count) override;
    int32_t GetOutputChannelCount(int16_t* count) override;
    int32_t GetChunkCount(int32_t* count) override;
    int32_t GetChunkID(int32_t index, uint32_t* chunkID) override;
    int32_t GetChunkName(uint32_t chunkID, unsigned char* name) override;
    int32_t GetChunkSize(uint32_t chunkID, int32_t* size) override;
    int32_t GetChunk(uint32_t chunkID, SFicPlugInChunk* chunk) override;
    int32_t SetChunk(uint32_t chunkID, SFicPlugInChunk* chunk) override;
    int32_t CompareChunk(SFicPlugInChunk* chunk, uint8_t* equal) override;
    int32_t GetBaseName(char* text) override;
    int32_t GetNamedString(int32_t id, unsigned char* text) override;
    int32_t GetStemInfoCount(int32_t* count) override;
    int32_t GetStemInfo(int32_t index, SFicPlugInStemInfo* info) override;
    int32_t HasClipped(uint8_t* clipped) override;
    int32_t ClearClip() override;
    CPlugInView* CreateRootView() override;

    // Inspection.
    uint8_t KeyInputActive() const { return fKeyInputActive; }
    int32_t KeyInputStem() const { return fKeyInputStem; }
    int32_t SavedControlCount() const { return fSavedControlCount; }
    int32_t EnableCode() const { return fEnableCode; }

protected:
    struct SChunkEntry {
        uint32_t id;
        std::string name;
    };
    struct SStemInfo {
        int32_t count;
        int32_t value;
        int32_t format;
        std::string name;
    };
    struct SNamedString {
        int32_t id;
        std::string text;
    };

    // Fills the parser with every saved control's value.
    void BuildControlsChunk();

    ChunkDataParser fParser;
    uint8_t fKeyInputActive = 0;
    int32_t fMasterBypass = 0;
    int32_t fClipTableSize = 0;
    std::vector<int32_t> fClipValues;
    std::vector<uint8_t> fClipFlags;
    uint8_t fClipped = 0;
    std::vector<SStemInfo> fStemInfos;
    std::vector<SChunkEntry> fChunks;
    std::vector<int32_t> fChunkLengths;
    uint8_t fCustomChunks = 0;
    // The controls chunk's size as last answered (0: not asked yet), and the controls version it
    // was computed for.
    int32_t fControlsChunkSize = 0;
    uint32_t fControlsChunkVersion = 0;
    std::set<uint32_t> fExcludedControls;
    int32_t fSavedControlCount = 0;
    int16_t fDialogResourceID = -1;
    std::vector<SNamedString> fNamedStrings;
    int16_t fInputChannels = 0;
    int16_t fOutputChannels = 0;
    int32_t fEnableCode = 0;
    int32_t fStemFormats[3] = {0, 0, 0};
    int32_t fKeyInputStem = 0;
};

// One input or output of a port-driven process, as far as the process reads and writes it.
using SPortRecord = SHostPortRecord;

class CAdaptorPlugIn;

class CEffectProcessBW : public virtual CEffectProcess {
public:
    static constexpr int32_t kPortCount = 48;

    CEffectProcessBW();
    // Deletes the component adaptor of a real-time process.
    ~CEffectProcessBW() override;

    // Operations added by the port-driven process.
    virtual void InitializeOffline() {}
    // Renders one block from the input ports into the output ports; answers the samples produced.
    virtual int32_t Render(uint8_t bypass) = 0;
    virtual int32_t RenderAlternative(uint8_t bypass) { return 0; }
    virtual int32_t GetNamedStringFive(char* text) { return err::kReserved; }

    // Process operations.
    int32_t Initialize() override;
    int32_t IsInputConnected(int32_t port, uint8_t* connected) override;
    int32_t IsOutputAvailable(int32_t port, uint8_t* available) override;
    int32_t IsOutputConnected(int32_t port, uint8_t* connected) override;
    int32_t ConnectInput(int32_t port, void* record) override;
    int32_t ConnectOutput(int32_t port, void* record) override;
    int32_t DisconnectInput(int32_t port) override;
    int32_t DisconnectOutput(int32_t port) override;
    int32_t GetDefaultFormat(int16_t a, int16_t b, SFicAudioFormat* format) override;
    int32_t CheckFormat(int16_t a, int16_t b, SFicAudioFormat* format) override;
    int32_t PropagateRegion(int32_t value) override;
    int32_t RenderAndCount(int32_t* count) override;
    int32_t RenderAltAndCount(int32_t* count) override;
    int32_t SetControlValueInternal(int32_t index, int32_t value) override;
    int32_t GetNamedString(int32_t id, unsigned char* text) override;
    int32_t GetShortStatus(int16_t* status) override;

    // Wraps the process in a component adaptor over its port slots and publishes it (real-time
    // types only): -9006 when the adaptor cannot be made, the code of a CORBError thrown on the
    // way.
    int32_t AttachAdaptor(uint32_t manufacturerID, uint32_t productID, uint32_t typeID, void* hostContext,
                          int32_t reference);

    // The record in a port slot (null when empty or outside 1 ... 48).
    SPortRecord* InputPort(int32_t port) const;
    SPortRecord* OutputPort(int32_t port) const;
    uint8_t Bypass() const { return fBypass.load(std::memory_order_relaxed); }
    CAdaptorPlugIn* Adaptor() const { return fAdaptor; }
    // Takes the adaptor down now (it unregisters, so the engine stops rendering through it). A
    // most-derived process calls it first in its destructor, before anything a render uses goes.
    void DetachAdaptor();

protected:
    static bool IsPort(int32_t port) { return port >= 1 && port <= kPortCount; }

    SPortRecord* fInputs[kPortCount] = {};
    SPortRecord* fOutputs[kPortCount] = {};
    // The master bypass: set on the main thread, read by the render on the audio thread. Nothing
    // else is published with it, so relaxed order suffices.
    std::atomic<uint8_t> fBypass{0};
    CAdaptorPlugIn* fAdaptor = nullptr;
};
