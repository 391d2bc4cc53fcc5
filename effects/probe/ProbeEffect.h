// The probe: a VST 2 effect for tests. Every instance is built from a configuration (counts,
// flags, latency, texts, what its entry point hands back, ...) and records every call it
// receives with its arguments. Tests use it in process through Entry, or as a loadable library
// (ProbeLibrary.cpp) that is configured by text.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ProbeEditor.h"
#include "vsthost/Vst2.h"

namespace probe {

class Effect;

enum class CallKind { Entry, Dispatcher, SetParameter, GetParameter, ProcessReplacing, Process };

// One call the probe received.
struct Call {
    CallKind kind = CallKind::Dispatcher;
    int32_t opcode = 0;  // dispatcher calls
    int32_t index = 0;   // dispatcher index, parameter index
    intptr_t value = 0;
    float opt = 0.0f;                  // the dispatcher's float argument, or the parameter value set
    int32_t frames = 0;                // audio calls
    bool inPlace = false;              // audio calls: inputs and outputs were the same array
    void* pointer = nullptr;           // effEditOpen: the window handed over
    std::string text;                  // effSetProgramName: the name handed over
    std::vector<uint8_t> bytes;        // effSetChunk: the state handed over
    std::vector<VstMidiEvent> events;  // effProcessEvents: the MIDI events handed over
};

struct Config {
    // With delayAudio, the delay line holds at least this much, so that a test may change
    // initialDelay while the probe runs.
    static constexpr int32_t kMaxAudioDelay = 4096;
    int32_t numParams = 4;
    int32_t numPrograms = 3;
    int32_t numInputs = 2;
    int32_t numOutputs = 2;
    int32_t flags = 0;
    int32_t initialDelay = 0;
    int32_t magic = kEffectMagic;
    int32_t uniqueID = 0x50726231;  // 'Prb1'
    bool nullDispatcher = false;
    bool nullEntry = false;           // the entry point returns null
    bool nullParameterProcs = false;  // no setParameter / getParameter
    bool nullProcessReplacing = false;
    bool record = true;  // keep the call list (off for tests that race threads)
    // Per parameter; missing entries: name "Param i", label "", display the value as "%.3f".
    std::vector<std::string> paramNames;
    std::vector<std::string> paramLabels;
    std::vector<std::string> paramDisplays;
    // When set, the display text of every parameter without a fixed one: (index, value) -> text.
    std::function<std::string(int32_t, float)> displayFor;
    // Per program; missing entries are "Program p".
    std::vector<std::string> programNames;
    // With fixedChunk, effGetChunk hands out chunk (null when empty) instead of the probe's own
    // state, and effSetChunk only records what it gets. chunkLength replaces the length reported.
    bool fixedChunk = false;
    std::vector<uint8_t> chunk;
    std::optional<intptr_t> chunkLength;
    // The editor rectangle that effEditGetRect hands out (a rectangle of the probe's own); the
    // window opens it only with effFlagsHasEditor in flags.
    ERect editorRect{0, 0, 200, 300};
    // processReplacing multiplies every sample by this.
    float gain = 0.5f;
    // processReplacing delays every channel by this many samples before the gain (silence at
    // first): an effect whose output depends on every earlier block. Nothing is allocated while
    // processing.
    int32_t delaySamples = 0;
    // Runs at the start of every audio call with the channels as they were handed over.
    std::function<void(float* const* inputs, int32_t frames)> onAudio;
    // Sets delaySamples to initialDelay when that is 0: an effect whose latency is real.
    bool delayAudio = false;
    // From this many processed frames on, processReplacing writes NaN (negative: never): an effect
    // that breaks.
    int64_t nanAfter = -1;
    // At the start of the processing call from which announceAfter frames have been processed,
    // initialDelay becomes announceDelay (negative: never) and, unless announceQuietly, the host
    // is told with audioMasterIOChanged: an effect whose latency shows only once it runs. With
    // delayAudio the output's delay follows initialDelay, up to kMaxAudioDelay or either delay.
    int32_t announceDelay = -1;
    int64_t announceAfter = 0;
    bool announceQuietly = false;
    // setParameter on this parameter is ignored: it keeps its value (negative: none). An effect
    // parameter that does not keep what it is set to.
    int32_t stuckParam = -1;
    // The effect keeps its state as a program chunk (effFlagsProgramChunks), but effSetChunk
    // answers 1 and changes nothing: an effect that accepts a state it ignores.
    bool noRestore = false;
    // setParameter sleeps this many microseconds first: an effect whose parameter changes are
    // slow (it reloads files, rebuilds tables).
    int32_t slowSetMicros = 0;
    // Parameters 0 and 1 mirror each other: setting one sets the other to the same value and
    // reports that to the host (audioMasterAutomate), as linked parameters do.
    bool mirrorParams = false;
    // From effOpen to effClose a thread of the effect's own sends this many automation reports
    // (parameter k % numParams, value (k / numParams % 101) / 100 for k = 0, 1, ...), one every
    // threadReportGapMicros; effClose stops and joins it. ThreadReports counts those sent.
    int32_t threadReports = 0;
    // processReplacing asks the host for idle time (audioMasterIdle) before it processes.
    bool idleInProcess = false;
    // processReplacing takes this parameter's value as its gain (negative: none): an effect whose
    // output shows what its parameters hold.
    int32_t gainParam = -1;
    // Runs after each recorded call, inside it; lets a test make host calls from the effect.
    std::function<void(Effect&, const Call&)> onCall;
    // The editor (with effFlagsHasEditor) is an X11 editor of the probe's own (ProbeEditor.h):
    // effEditOpen opens it in the X window handed over, effEditIdle draws, effEditClose closes.
    // The outcome of effEditOpen is the call's text ("x11 editor open" or "x11 error: ..."), and
    // every editor call is also told on standard error as a line "probe editor: ...", for
    // programs that load the probe without reading its log.
    bool x11Editor = false;
    // Properties of the effect's own for the render tests: noise of this peak level added to
    // every output sample, from a generator seeded anew per instance (an effect that is not
    // deterministic); this constant added to every output sample (a DC offset, not silent in
    // silence); the parameter values kept in one store that every instance with sharedParams
    // shares and that effOpen sets back to the defaults (an effect with global state).
    float noise = 0.0f;
    float dcOffset = 0.0f;
    bool sharedParams = false;
    // Automation made while processing: the first processReports processReplacing calls each
    // set parameter n % numParams to (n % 101) / 100 for call n = 0, 1, ... and report it
    // (audioMasterAutomate), as an effect whose parameters follow its audio does.
    int32_t processReports = 0;
    // An effect that dies or never returns while it processes: processReplacing writes through
    // a null pointer (crashInProcess), or sleeps for ever (hangInProcess), from its first call.
    bool crashInProcess = false;
    bool hangInProcess = false;
    // The pause between two of threadReports' reports, in microseconds (0: none, an effect whose
    // thread reports without pause).
    int32_t threadReportGapMicros = 20;
    // Calls that throw (a std::runtime_error) once they have done their work: "process"
    // (processReplacing, after it wrote its outputs), "setparameter", "getparameter", or a
    // dispatcher opcode as a number; an effect whose code lets exceptions out of its calls.
    // throwCount of them throw, then the effect behaves again (0: every one throws).
    std::vector<std::string> throwIn;
    int32_t throwCount = 0;
    // Whether threadReports' thread starts at effOpen; without, it starts when a test calls
    // StartReporting (reports that begin only once the host has the process).
    bool threadReportsFromOpen = true;
    // The vendor and product strings the effect answers (effGetVendorString, effGetProductString);
    // empty: it answers none.
    std::string vendor, product;
};

class Effect {
public:
    Effect(Config config, audioMasterCallback host);
    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;

    AEffect* Record() { return &fRecord; }
    static Effect* FromRecord(AEffect* record) { return static_cast<Effect*>(record->object); }
    const Config& Settings() const { return fConfig; }
    // Starts threadReports' thread (at effOpen unless threadReportsFromOpen is off; once only).
    void StartReporting();
    // Calls the host as the effect.
    intptr_t Host(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f);

    // Records a call (when recording) and runs the configured hook.
    void Note(Call call);
    std::vector<Call> Calls() const;
    std::vector<Call> DispatcherCalls(int32_t opcode) const;
    size_t CountCalls(CallKind kind) const;
    void ClearCalls();
    // A compact text of the calls, one line each ("dispatcher 10 0 0 44100", "setParameter 1 0.5").
    static std::string Describe(const Call& call);

    int32_t Program() const { return fProgram; }
    float Value(int32_t program, int32_t param) const { return fValues[size_t(program)][size_t(param)]; }
    void SetValue(int32_t program, int32_t param, float value) { fValues[size_t(program)][size_t(param)] = value; }
    const std::string& ProgramName(int32_t program) const { return fProgramNames[size_t(program)]; }
    bool Opened() const { return fOpened; }
    bool Closed() const { return fClosed; }
    float SampleRate() const { return fSampleRate; }
    intptr_t BlockSize() const { return fBlockSize; }

    // Kept without a lock, so that they can be read while threads race: blocks processed, MIDI
    // events received, and how often a block and a state call (program, program name,
    // parameter, open, close) were seen running at the same time.
    int64_t ProcessedBlocks() const { return fBlocks.load(std::memory_order_relaxed); }
    int64_t EventsReceived() const { return fEventsReceived.load(std::memory_order_relaxed); }
    int64_t Overlaps() const { return fOverlaps.load(std::memory_order_relaxed); }
    int64_t ThreadReports() const { return fThreadReports.load(std::memory_order_acquire); }
    // Calls that have thrown as throwIn asked.
    int32_t Thrown() const { return fThrown.load(); }
    // From now on the calls named throw as throwIn and throwCount tell (the count starts anew):
    // for a test that lets the effect come up first. Not while another thread calls the effect.
    void ThrowIn(std::vector<std::string> calls, int32_t count = 0) {
        fConfig.throwIn = std::move(calls);
        fConfig.throwCount = count;
        fThrown.store(0);
    }
    // The value the reporting thread sends as its k-th report.
    static float ThreadReportValue(int64_t k, int32_t numParams) {
        return float(k / std::max(numParams, 1) % 101) / 100.0f;
    }

    ~Effect();

private:
    static intptr_t VSTCALL DispatcherProc(AEffect* e, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                           float opt);
    static void VSTCALL ProcessProc(AEffect* e, float** inputs, float** outputs, int32_t frames);
    static void VSTCALL ProcessReplacingProc(AEffect* e, float** inputs, float** outputs, int32_t frames);
    static void VSTCALL SetParameterProc(AEffect* e, int32_t index, float value);
    static float VSTCALL GetParameterProc(AEffect* e, int32_t index);

    intptr_t Dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
    void Audio(CallKind kind, float** inputs, float** outputs, int32_t frames);
    std::string DisplayText(int32_t index) const;
    std::vector<uint8_t> SaveState() const;
    void LoadState(const uint8_t* data, size_t size);
    bool ValidParam(int32_t index) const { return index >= 0 && index < fConfig.numParams; }

    // Marks a call that belongs to a state transfer for the overlap count.
    class StateCall {
    public:
        explicit StateCall(Effect& effect);
        ~StateCall();

    private:
        Effect& fEffect;
    };

    Config fConfig;
    audioMasterCallback fHost;
    AEffect fRecord{};
    int32_t fProgram = 0;
    // [program][param]: the instance's own, or the store shared by every sharedParams instance.
    std::shared_ptr<std::vector<std::vector<float>>> fStore;
    std::vector<std::vector<float>>& fValues;
    void SetDefaultValues();
    uint64_t fNoiseState = 0;  // the noise generator (audio calls only)
    std::vector<std::string> fProgramNames;
    std::vector<uint8_t> fChunkOut;  // what effGetChunk handed out last
    ERect fRect{};
    bool fOpened = false;
    bool fClosed = false;
    float fSampleRate = 0.0f;
    intptr_t fBlockSize = 0;
    float fSeenByAudio = 0.0f;     // written by the audio calls only
    int64_t fFramesProcessed = 0;  // written by the audio calls only
    int64_t fProcessCalls = 0;     // processReplacing calls so far (audio calls only)
    // The delay of delaySamples (or of initialDelay): per output, a ring of at least that many
    // samples and its position.
    std::vector<std::vector<float>> fDelayed;
    size_t fDelayedAt = 0;
    bool fAnnounced = false;   // announceDelay has been set (audio calls only)
    float fInputTouch = 0.0f;  // inputs that feed no output are read into it (audio calls only)

    mutable std::mutex fCallsMutex;
    std::vector<Call> fCalls;

    std::atomic<int32_t> fInAudio{0};
    std::atomic<int32_t> fInStateCall{0};
    std::atomic<int64_t> fOverlaps{0};
    std::atomic<int64_t> fBlocks{0};
    std::atomic<int64_t> fEventsReceived{0};

    void StopReporting();
    std::thread fReporter;
    std::atomic<bool> fStopReporting{false};
    std::atomic<int64_t> fThreadReports{0};
    // Throws at the end of a call that throwIn names, while throwCount allows.
    void ThrowIfAsked(CallKind kind, int32_t opcode);
    std::atomic<int32_t> fThrown{0};

    // The X11 editor of x11Editor, and whether it has drawn since it opened.
    void EditorCall(int32_t opcode, void* ptr, Call& call);
    X11Editor fEditor;
    bool fEditorDrew = false;
};

// The configuration of the next instance that Entry builds (kept until replaced or Reset).
void SetNextConfig(Config config);
// The probe's entry point: builds an instance from the next configuration, records the entry
// call, and hands back its record (null when the configuration says so).
AEffect* VSTCALL Entry(audioMasterCallback host);
// Instances built so far, oldest first; they stay alive until Reset.
std::vector<Effect*> Instances();
Effect* Last();
void Reset();

}  // namespace probe
