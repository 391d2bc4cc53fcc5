// The bridge's contract with one instance of the wrapped VST 2 effect, and the notifications
// that come back from the effect.
#pragma once

#include <cstdint>

#include "base/CORBError.h"

// Implemented by the owner of a CPluginWrapper (the bridge process). HostCallback calls it on
// whatever thread the effect calls the host from.
class CPluginWrapperCallback {
public:
    // The effect asks the host for idle time.
    virtual void OnHostIdle() = 0;
    // The effect changed one of its parameters itself (value 0.0 to 1.0).
    virtual void OnParameterAutomated(int index, float value) = 0;
    // The effect announced a change of its latency (already read into the wrapper's GetLatency).
    virtual void OnLatencyChanged() {}

protected:
    ~CPluginWrapperCallback() = default;
};

// The transport that Process may pass on to the effect's time info.
struct SWrapperTransport {
    double tempo;      // beats per minute
    uint8_t playing;   // non-zero while the transport runs
    int64_t position;  // in host ticks of 1/960000 quarter note
};

// Operations in the order of the virtual table: a destructor and 29 abstract operations.
class CPluginWrapperInterface {
public:
    // Result of GetChunk for a state that does not fit the destination.
    static constexpr int32_t kStateTooLarge = err::kChunk;
    // Result of GetChunk when the effect hands back a state it cannot have (negative length).
    static constexpr int32_t kStateMalformed = err::kUnexpected;
    // Result of LoadPlugin when no effect could be opened.
    static constexpr int32_t kNoEffect = err::kMissing;

    virtual ~CPluginWrapperInterface() = default;

    // The first argument is ignored.
    virtual void SetCallback(void* ignored, CPluginWrapperCallback* callback) = 0;
    // Loads the core lib by its bare file name and opens its effect. 0 when an effect is open,
    // else kNoEffect (the failure, or the rejection of the effect's record, has then been shown to
    // the user).
    virtual int32_t LoadPlugin(const char* fileName) = 0;
    virtual void UnloadPlugin() = 0;
    virtual void GetEditorSize(int* width, int* height) = 0;
    virtual void OpenEditor(void* parentWindow) = 0;
    virtual int32_t CloseEditor() = 0;
    virtual void GetNumChannels(int* count) = 0;
    virtual void SetSampleRate(float rate) = 0;
    virtual void SetBlockSize(int size) = 0;
    virtual int GetBlockSize() = 0;
    virtual int GetNumParameters() = 0;
    virtual float GetParameter(int index) = 0;
    // The text queries write a zero-terminated text into out, which must hold what the effect
    // writes: 32 bytes for names, 64 for labels, 1024 for display texts.
    virtual void GetParameterDisplay(int index, char* out) = 0;
    virtual void SetParameter(int index, float value) = 0;
    virtual void GetParameterName(int index, char* out) = 0;
    virtual void GetParameterLabel(int index, char* out) = 0;
    // A second entry for GetParameterDisplay; the same operation.
    virtual void GetParameterDisplayAgain(int index, char* out) = 0;
    virtual void Resume() = 0;
    virtual void Suspend() = 0;
    virtual void QueueMidiEvent(uint8_t status, uint8_t data1, uint8_t data2, uint8_t data3, int deltaFrames) = 0;
    // Runs one block through the effect in place; channels holds GetNumChannels arrays of at
    // least frames samples. transport may be null.
    virtual void Process(float** channels, int frames, const SWrapperTransport* transport) = 0;
    // The size of the parameter layout of the effect's state (8 without an effect). For an
    // effect that keeps its state in a program chunk, the state's real size is what GetChunk
    // reports.
    virtual void GetChunkSize(int* size) = 0;
    // Writes the effect's state to destination when it fits in capacity bytes. *size (when not
    // null) receives the state's real size, also when it does not fit. Result 0, or
    // kStateTooLarge with nothing written, or kStateMalformed.
    virtual int32_t GetChunk(void* destination, int32_t capacity, int32_t* size) = 0;
    virtual void SetChunk(const void* data, int size) = 0;
    virtual int Idle() = 0;
    virtual void EditorEvent(int32_t x, int32_t y) = 0;
    virtual void RedrawEditor() = 0;
    virtual int IsSynth() = 0;
    virtual int GetLatency() = 0;
};
