// The probe effect.
#include "ProbeEffect.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <chrono>
#include <memory>
#include <stdexcept>

namespace probe {
namespace {

// A parameter value as setParameter stores it and a block reads it, on different threads.
float AudioRead(float& value) { return std::atomic_ref<float>(value).load(std::memory_order_relaxed); }
void ParameterWrite(float& value, float to) { std::atomic_ref<float>(value).store(to, std::memory_order_relaxed); }

// The probe's own program-chunk state: 'PRBC', current program, program and parameter counts,
// then per program a 32-byte name and the values (machine order).
constexpr uint32_t kStateTag = 0x50524243;
// Width of the name field in a saved state. SaveState copies at most 31 bytes into it, so a longer
// name is cut and a zero byte still ends it. Changing the width changes the layout that LoadState
// accepts.
constexpr size_t kStateNameBytes = 32;

// Guards gInstances and gNextConfig. It is not recursive, so nothing that runs while it is held
// may call Last, Instances, SetNextConfig or Reset.
std::mutex gRegistryMutex;
// Owns every effect that Entry made. effClose only marks an effect closed, so its record and calls
// can still be read until Reset.
std::vector<std::unique_ptr<Effect>> gInstances;
// Copied into each new effect and not used up, so one SetNextConfig serves all later entries until
// the next one or a Reset.
Config gNextConfig;

// Copies bytes because the target need not be aligned for T. It checks no bounds: SaveState sizes
// the buffer for all its writes beforehand.
template <typename T>
uint8_t* Put(uint8_t* out, const T& value) {
    std::memcpy(out, &value, sizeof(T));
    return out + sizeof(T);
}

// Moves the caller's pointer on past the value. Like Put it checks no bounds, so LoadState
// compares the whole size before its first Take.
template <typename T>
T Take(const uint8_t*& in) {
    T value;
    std::memcpy(&value, in, sizeof(T));
    in += sizeof(T);
    return value;
}

// Writes the terminating zero as well, so the caller's buffer must hold text.size() + 1 bytes; no
// limit is applied here. A null ptr is skipped.
void CopyOut(void* ptr, const std::string& text) {
    if (ptr != nullptr) std::memcpy(ptr, text.c_str(), text.size() + 1);
}

}  // namespace

// Raises its own count before looking at fInAudio, and Audio does the same the other way round, so
// whichever starts second normally finds the other's count above zero. One meeting can add two
// overlaps if both sides see each other.
Effect::StateCall::StateCall(Effect& effect) : fEffect(effect) {
    fEffect.fInStateCall.fetch_add(1, std::memory_order_relaxed);
    if (fEffect.fInAudio.load(std::memory_order_relaxed) != 0)
        fEffect.fOverlaps.fetch_add(1, std::memory_order_relaxed);
}

// Runs on every way out of the scope, an exception included. A count instead of a flag lets state
// calls on several threads overlap without one clearing the other's mark.
Effect::StateCall::~StateCall() { fEffect.fInStateCall.fetch_sub(1, std::memory_order_relaxed); }

namespace {

// The store is made at the first call, once for the process, and the static keeps a share in it,
// so it outlives each effect that uses it.
std::shared_ptr<std::vector<std::vector<float>>> SharedStore() {
    static const auto store = std::make_shared<std::vector<std::vector<float>>>();
    return store;
}

// Gives each instance a different number, so that two made within one clock tick still get
// different noise.
std::atomic<uint64_t> gNoiseSeeds{0};

}  // namespace

// Spreads the defaults evenly and leaves out both ends: three parameters get 0.25, 0.5 and 0.75,
// the same in every program. At least one program is always made, so fValues[fProgram] exists even
// when numPrograms is 0.
void Effect::SetDefaultValues() {
    const size_t programs = size_t(std::max(fConfig.numPrograms, 1));
    const size_t params = size_t(std::max(fConfig.numParams, 0));
    fValues.assign(programs, std::vector<float>(params, 0.0f));
    for (size_t p = 0; p < programs; ++p)
        for (size_t i = 0; i < params; ++i) fValues[p][i] = float(i + 1) / float(params + 1);
}

// The config parameter is moved from at once, so everything after it reads fConfig. That makes
// fConfig a precondition of the store's initialiser, which in turn must come before fValues.
Effect::Effect(Config config, audioMasterCallback host)
        : fConfig(std::move(config)),
          fHost(host),
          fStore(fConfig.sharedParams ? SharedStore() : std::make_shared<std::vector<std::vector<float>>>()),
          fValues(*fStore) {
    const size_t programs = size_t(std::max(fConfig.numPrograms, 1));
    SetDefaultValues();
    // The final "| 1" keeps the seed from being zero. The shifts and exclusive-ors in Audio would
    // turn a zero state into zero for ever, and the noise would be constant.
    fNoiseState = (uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                   (gNoiseSeeds.fetch_add(1) * 0x9E3779B97F4A7C15ull)) |
                  1;
    // Programs without a configured name are numbered from 0, so the second one is "Program 1".
    for (size_t p = 0; p < programs; ++p) {
        fProgramNames.push_back(p < fConfig.programNames.size() ? fConfig.programNames[p]
                                                                : "Program " + std::to_string(p));
    }
    fRect = fConfig.editorRect;
    // Length of the delay line. An explicit delaySamples wins; otherwise delayAudio takes the
    // largest delay that may come up, because an announcement can raise initialDelay later and the
    // line is not resized then. Zero means no line.
    const int32_t delay = fConfig.delaySamples > 0 ? fConfig.delaySamples
                          : fConfig.delayAudio
                              ? std::max({fConfig.initialDelay, fConfig.announceDelay, Config::kMaxAudioDelay})
                              : 0;
    // One line for each output, not each input, since several outputs may draw on the same input.
    // An empty fDelayed makes Audio take its direct path.
    if (delay > 0 && fConfig.numInputs > 0)
        fDelayed.assign(size_t(std::max(fConfig.numOutputs, 0)), std::vector<float>(size_t(delay), 0.0f));

    fRecord.magic = fConfig.magic;
    // The null switches leave single callbacks out of the record while the rest stays usable.
    fRecord.dispatcher = fConfig.nullDispatcher ? nullptr : &DispatcherProc;
    fRecord.process = &ProcessProc;
    fRecord.setParameter = fConfig.nullParameterProcs ? nullptr : &SetParameterProc;
    fRecord.getParameter = fConfig.nullParameterProcs ? nullptr : &GetParameterProc;
    fRecord.processReplacing = fConfig.nullProcessReplacing ? nullptr : &ProcessReplacingProc;
    fRecord.numPrograms = fConfig.numPrograms;
    fRecord.numParams = fConfig.numParams;
    fRecord.numInputs = fConfig.numInputs;
    fRecord.numOutputs = fConfig.numOutputs;
    // The replacing flag is set even when the processReplacing pointer was left null. noRestore
    // announces program chunks, although effSetChunk then answers 1 without loading anything.
    fRecord.flags = fConfig.flags | effFlagsCanReplacing | (fConfig.noRestore ? effFlagsProgramChunks : 0);
    fRecord.initialDelay = fConfig.initialDelay;
    fRecord.ioRatio = 1.0f;
    // The record holds this object's address, so the effect must not move. The registry keeps
    // effects by unique_ptr, so growth of its vector leaves them in place.
    fRecord.object = this;
    fRecord.uniqueID = fConfig.uniqueID;
    fRecord.version = 1;
}

// The reporter thread uses fRecord and fConfig, so it has to be joined before the members go.
// Destroying a std::thread that is still joinable would also end the process.
Effect::~Effect() { StopReporting(); }

// Called by Dispatch only when x11Editor is set. Each outcome goes to stderr, and that of an open
// also into call.text, so a recorded call shows whether the window came up.
void Effect::EditorCall(int32_t opcode, void* ptr, Call& call) {
    switch (opcode) {
        case effEditOpen: {
            const std::string error = fEditor.Open(ptr, fRect);
            call.text = error.empty() ? "x11 editor open" : "x11 error: " + error;
            // Cleared at each open, so the first idle that draws is reported once per open, not
            // once per effect.
            fEditorDrew = false;
            if (error.empty())
                std::fprintf(stderr, "probe editor: open in X window 0x%llx, its own 0x%llx\n",
                             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(ptr)),
                             static_cast<unsigned long long>(fEditor.Window()));
            else
                std::fprintf(stderr, "probe editor: error: %s\n", error.c_str());
            break;
        }
        case effEditGetRect: std::fprintf(stderr, "probe editor: asked for its rectangle\n"); break;
        case effEditIdle:
            // Idle runs first because it does the drawing; fEditorDrew only silences the message
            // after the first time.
            if (fEditor.Idle() && !fEditorDrew) {
                fEditorDrew = true;
                std::fprintf(stderr, "probe editor: drew its rectangle (0x%06X)\n", unsigned(X11Editor::kColour));
            }
            break;
        case effEditClose:
            std::fprintf(stderr, "probe editor: %s\n", fEditor.Close() ? "closed" : "close without an open editor");
            break;
        default: break;
    }
    std::fflush(stderr);
}

// Does nothing while an earlier reporter has not been joined. The stop flag is lowered before the
// thread starts, so a stop from an earlier close cannot end the new run at once.
void Effect::StartReporting() {
    if (fConfig.threadReports <= 0 || fReporter.joinable()) return;
    fStopReporting.store(false);
    fReporter = std::thread([this] {
        // At least 1, because the loop takes k modulo this number.
        const int32_t params = std::max(fConfig.numParams, 1);
        for (int64_t k = 0; k < fConfig.threadReports && !fStopReporting.load(std::memory_order_relaxed); ++k) {
            // Goes round the parameters: with three of them, report 4 is for parameter 1. The host
            // is called on this thread, not on the one that opened the effect.
            Host(audioMasterAutomate, int32_t(k % params), 0, nullptr, ThreadReportValue(k, params));
            // Stored after the host has returned, so the count covers finished reports only. A
            // reader that loads it with acquire order also sees what those reports wrote.
            fThreadReports.store(k + 1, std::memory_order_release);
            if (fConfig.threadReportGapMicros > 0)
                std::this_thread::sleep_for(std::chrono::microseconds(fConfig.threadReportGapMicros));
        }
    });
}

// The flag is looked at between reports, so the join waits for a host call in progress and for the
// gap after it. It must not be called from the reporter thread, which cannot join itself.
void Effect::StopReporting() {
    fStopReporting.store(true);
    if (fReporter.joinable()) fReporter.join();
}

intptr_t Effect::Host(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    return fHost != nullptr ? fHost(&fRecord, opcode, index, value, ptr, opt) : 0;
}

// The lock is released before onCall runs, so the callback may itself call Calls or ClearCalls.
void Effect::Note(Call call) {
    if (fConfig.record) {
        std::lock_guard<std::mutex> lock(fCallsMutex);
        fCalls.push_back(call);
    }
    if (fConfig.onCall) fConfig.onCall(*this, call);
}

// Returns a copy made under the lock, so callers can walk it while other threads add calls.
std::vector<Call> Effect::Calls() const {
    std::lock_guard<std::mutex> lock(fCallsMutex);
    return fCalls;
}

std::vector<Call> Effect::DispatcherCalls(int32_t opcode) const {
    std::vector<Call> result;
    for (const Call& call : Calls())
        if (call.kind == CallKind::Dispatcher && call.opcode == opcode) result.push_back(call);
    return result;
}

size_t Effect::CountCalls(CallKind kind) const {
    const std::vector<Call> calls = Calls();
    return size_t(std::count_if(calls.begin(), calls.end(), [kind](const Call& c) { return c.kind == kind; }));
}

void Effect::ClearCalls() {
    std::lock_guard<std::mutex> lock(fCallsMutex);
    fCalls.clear();
}

// One line per call, for example "dispatcher 10 0 0 44100" for opcode, index, value and opt. The
// text, bytes and events of a call are left out.
std::string Effect::Describe(const Call& call) {
    char line[160];
    switch (call.kind) {
        case CallKind::Entry: return "entry";
        case CallKind::Dispatcher:
            std::snprintf(line, sizeof line, "dispatcher %d %d %lld %g", call.opcode, call.index,
                          static_cast<long long>(call.value), double(call.opt));
            return line;
        case CallKind::SetParameter:
            std::snprintf(line, sizeof line, "setParameter %d %g", call.index, double(call.opt));
            return line;
        case CallKind::GetParameter: std::snprintf(line, sizeof line, "getParameter %d", call.index); return line;
        case CallKind::ProcessReplacing:
            std::snprintf(line, sizeof line, "processReplacing %d", call.frames);
            return line;
        case CallKind::Process: std::snprintf(line, sizeof line, "process %d", call.frames); return line;
    }
    return {};
}

// A fixed text wins, then the displayFor function, then the value with three decimals, such as
// "0.500". The index must have passed ValidParam, since it is used on the value row unchecked.
std::string Effect::DisplayText(int32_t index) const {
    if (size_t(index) < fConfig.paramDisplays.size()) return fConfig.paramDisplays[size_t(index)];
    if (fConfig.displayFor) return fConfig.displayFor(index, fValues[size_t(fProgram)][size_t(index)]);
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", double(fValues[size_t(fProgram)][size_t(index)]));
    return text;
}

// The size is worked out first and Put then fills it exactly: two programs of three parameters
// take 16 + 2 * (32 + 12) = 104 bytes.
std::vector<uint8_t> Effect::SaveState() const {
    const size_t params = fValues.empty() ? 0 : fValues[0].size();
    std::vector<uint8_t> out(16 + fValues.size() * (kStateNameBytes + 4 * params));
    uint8_t* at = out.data();
    at = Put(at, kStateTag);
    at = Put(at, fProgram);
    at = Put(at, int32_t(fValues.size()));
    at = Put(at, int32_t(params));
    for (size_t p = 0; p < fValues.size(); ++p) {
        // The buffer starts zeroed, so the bytes after a short name, and the last byte of a full
        // field, are zero without being written.
        std::memcpy(at, fProgramNames[p].c_str(), std::min(fProgramNames[p].size(), kStateNameBytes - 1));
        at += kStateNameBytes;
        for (float value : fValues[p]) at = Put(at, value);
    }
    return out;
}

// Size, tag and both counts are checked before anything is changed, so a state of another shape is
// ignored as a whole. The refusal is silent.
void Effect::LoadState(const uint8_t* data, size_t size) {
    const size_t programs = fValues.size(), params = fValues.empty() ? 0 : fValues[0].size();
    if (data == nullptr || size != 16 + programs * (kStateNameBytes + 4 * params)) return;
    const uint8_t* in = data;
    if (Take<uint32_t>(in) != kStateTag) return;
    const int32_t program = Take<int32_t>(in);
    // The left side of || is evaluated first, so the program count is read before the parameter
    // count, as SaveState wrote them.
    if (Take<int32_t>(in) != int32_t(programs) || Take<int32_t>(in) != int32_t(params)) return;
    for (size_t p = 0; p < programs; ++p) {
        // strnlen stops at the field's end, so a name without a zero byte cannot run on into the
        // values.
        fProgramNames[p].assign(reinterpret_cast<const char*>(in),
                                strnlen(reinterpret_cast<const char*>(in), kStateNameBytes));
        in += kStateNameBytes;
        for (size_t i = 0; i < params; ++i) fValues[p][i] = Take<float>(in);
    }
    // A program number out of range keeps the current program, though names and values have been
    // loaded by then.
    if (program >= 0 && size_t(program) < programs) fProgram = program;
}

// Carries out the opcode, then records the call, then throws if asked, so a throwing call has
// already had its effect and is in the list. The cases add text, bytes or events to the record,
// and their StateCall scopes end before Note runs the callback.
intptr_t Effect::Dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    Call call;
    call.kind = CallKind::Dispatcher;
    call.opcode = opcode;
    call.index = index;
    call.value = value;
    call.opt = opt;
    intptr_t result = 0;
    switch (opcode) {
        case effOpen: {
            StateCall state(*this);
            fOpened = true;
            if (fConfig.sharedParams) SetDefaultValues();
            if (fConfig.threadReportsFromOpen) StartReporting();
            break;
        }
        case effClose: {
            // Comes before the StateCall, so that no report reaches the host after the close and
            // the wait for the thread is not counted as part of a state call.
            StopReporting();
            StateCall state(*this);
            fClosed = true;
            break;
        }
        case effSetProgram: {
            StateCall state(*this);
            // Both limits are needed: fValues has one row even when numPrograms is 0, and the
            // second test then refuses program 0.
            if (value >= 0 && value < intptr_t(fValues.size()) && value < fConfig.numPrograms)
                fProgram = int32_t(value);
            break;
        }
        case effGetProgram: result = fProgram; break;
        case effSetProgramName: {
            StateCall state(*this);
            if (ptr != nullptr) {
                call.text = static_cast<const char*>(ptr);
                fProgramNames[size_t(fProgram)] = call.text;
            }
            break;
        }
        case effGetProgramName: {
            StateCall state(*this);
            CopyOut(ptr, fProgramNames[size_t(fProgram)]);
            break;
        }
        case effGetParamLabel:
            // An invalid index leaves the caller's buffer untouched.
            if (ValidParam(index))
                CopyOut(ptr, size_t(index) < fConfig.paramLabels.size() ? fConfig.paramLabels[size_t(index)] : "");
            break;
        case effGetParamDisplay:
            if (ValidParam(index)) CopyOut(ptr, DisplayText(index));
            break;
        case effGetParamName:
            if (ValidParam(index))
                CopyOut(ptr, size_t(index) < fConfig.paramNames.size() ? fConfig.paramNames[size_t(index)]
                                                                       : "Param " + std::to_string(index));
            break;
        case effSetSampleRate: fSampleRate = opt; break;
        case effSetBlockSize: fBlockSize = value; break;
        case effEditOpen:
            call.pointer = ptr;
            if (fConfig.x11Editor) EditorCall(opcode, ptr, call);
            break;
        case effEditGetRect:
            if (fConfig.x11Editor) EditorCall(opcode, ptr, call);
            // Hands out the address of a member, so the rectangle stays valid for as long as the
            // effect exists.
            if (ptr != nullptr) *static_cast<ERect**>(ptr) = &fRect;
            result = 1;
            break;
        case effEditIdle:
        case effEditClose:
            if (fConfig.x11Editor) EditorCall(opcode, ptr, call);
            break;
        case effGetChunk:
            if (fConfig.fixedChunk)
                fChunkOut = fConfig.chunk;
            else
                fChunkOut = SaveState();
            // The bytes stay in fChunkOut after the call returns, so the host's pointer holds
            // until the next effGetChunk replaces them.
            if (ptr != nullptr) *static_cast<void**>(ptr) = fChunkOut.empty() ? nullptr : fChunkOut.data();
            // chunkLength changes only the length answered, not the buffer behind the pointer.
            result = fConfig.chunkLength ? *fConfig.chunkLength : intptr_t(fChunkOut.size());
            break;
        case effSetChunk:
            if (ptr != nullptr && value > 0) {
                const auto* bytes = static_cast<const uint8_t*>(ptr);
                // Recorded before the decision to load, so fixedChunk and noRestore effects still
                // show what the host sent.
                call.bytes.assign(bytes, bytes + value);
                if (!fConfig.fixedChunk && !fConfig.noRestore) LoadState(bytes, size_t(value));
            }
            result = 1;
            break;
        case effGetVendorString:
        case effGetProductString:
            if (const std::string& text = opcode == effGetVendorString ? fConfig.vendor : fConfig.product;
                !text.empty()) {
                CopyOut(ptr, text);
                result = 1;
            }
            break;
        case effProcessEvents:
            if (ptr != nullptr) {
                const auto* list = static_cast<const VstEvents*>(ptr);
                VstEvent* const* events = list->events;
                for (int32_t i = 0; i < list->numEvents; ++i) {
                    if (events[i]->type != kVstMidiType) continue;
                    // The cast is valid only after the type test above. The event is copied, so
                    // the record does not depend on the host's list after the call.
                    if (fConfig.record) call.events.push_back(*reinterpret_cast<const VstMidiEvent*>(events[i]));
                    fEventsReceived.fetch_add(1, std::memory_order_relaxed);
                }
            }
            result = 1;
            break;
        default: break;
    }
    Note(std::move(call));
    ThrowIfAsked(CallKind::Dispatcher, opcode);
    return result;
}

// An entry of throwIn is either one of three names or a dispatcher opcode written as a number.
// Process and Entry calls have neither, so they do not throw.
void Effect::ThrowIfAsked(CallKind kind, int32_t opcode) {
    if (fConfig.throwIn.empty()) return;
    const char* name = kind == CallKind::ProcessReplacing ? "process"
                       : kind == CallKind::SetParameter   ? "setparameter"
                       : kind == CallKind::GetParameter   ? "getparameter"
                                                          : nullptr;
    if (kind != CallKind::Dispatcher && name == nullptr) return;
    const auto named = [&](const std::string& entry) {
        if (name != nullptr) return entry == name;
        char* end = nullptr;
        // Base 0 takes decimal, 0x and leading-zero octal forms, so "0x18" matches opcode 24. The
        // whole entry must be a number; "24x" matches nothing.
        const long number = std::strtol(entry.c_str(), &end, 0);
        return end != entry.c_str() && *end == '\0' && number == opcode;
    };
    if (std::none_of(fConfig.throwIn.begin(), fConfig.throwIn.end(), named)) return;
    // A throwCount of 0 or less means no limit; otherwise calls succeed again once that many have
    // thrown.
    if (fConfig.throwCount > 0 && fThrown.load() >= fConfig.throwCount) return;
    fThrown.fetch_add(1);
    throw std::runtime_error(name != nullptr ? std::string("probe: ") + name + " throws"
                                             : "probe: dispatcher " + std::to_string(opcode) + " throws");
}

// Serves both audio callbacks, but output is written for ProcessReplacing only; a Process call
// just reads the gain, runs the hooks and is counted and recorded.
void Effect::Audio(CallKind kind, float** inputs, float** outputs, int32_t frames) {
    if (kind == CallKind::ProcessReplacing && fConfig.crashInProcess) {
        // An address no process maps (not null: a null store would be caught before it faults).
        volatile uintptr_t nowhere = 16;
        *reinterpret_cast<volatile int32_t*>(nowhere) = frames;
    }
    // Sleeps in steps so that the hanging thread takes little processor time. Nothing below is
    // reached while the setting holds.
    while (kind == CallKind::ProcessReplacing && fConfig.hangInProcess)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (fConfig.idleInProcess && kind == CallKind::ProcessReplacing) Host(audioMasterIdle);
    if (kind == CallKind::ProcessReplacing && fProcessCalls < fConfig.processReports && fConfig.numParams > 0) {
        // One report per block, going round the parameters: with three, block 4 sets parameter 1
        // to 0.04. The value is stored before the host is told, so a host that reads it back gets
        // the new one.
        const int32_t param = int32_t(fProcessCalls % fConfig.numParams);
        const float value = float(fProcessCalls % 101) / 100.0f;
        ParameterWrite(fValues[size_t(fProgram)][size_t(param)], value);
        Host(audioMasterAutomate, param, 0, nullptr, value);
    }
    if (kind == CallKind::ProcessReplacing) ++fProcessCalls;
    // Read once, so the gain is constant within a block.
    if (ValidParam(fConfig.gainParam)) fConfig.gain = AudioRead(fValues[size_t(fProgram)][size_t(fConfig.gainParam)]);
    // The host calls above come before this mark, so state calls the host makes from inside them
    // are not counted as overlaps.
    fInAudio.fetch_add(1, std::memory_order_relaxed);
    if (fInStateCall.load(std::memory_order_relaxed) != 0) fOverlaps.fetch_add(1, std::memory_order_relaxed);
    // Reads what the state calls write, so that a block running beside one is a data race that
    // ThreadSanitizer reports. setParameter alone is no state transfer: a host may set a parameter
    // while a block runs, so its store and this read are atomic (a chunk or a program switch is
    // still a race, seen by ThreadSanitizer; an overlap of any of them is counted).
    fSeenByAudio = fConfig.numParams > 0 ? AudioRead(fValues[size_t(fProgram)][0]) : float(fProgram);
    // Runs before any output is written, because in place the inputs would be overwritten by then.
    if (fConfig.onAudio && inputs != nullptr) fConfig.onAudio(inputs, frames);
    // fFramesProcessed still holds the block's start here: with blocks of 512 and announceAfter
    // 1000, the third block, starting at 1024, announces. The new delay already applies to that
    // block unless delaySamples is set.
    if (kind == CallKind::ProcessReplacing && !fAnnounced && fConfig.announceDelay >= 0 &&
        fFramesProcessed >= fConfig.announceAfter) {
        fAnnounced = true;
        fRecord.initialDelay = fConfig.announceDelay;
        if (!fConfig.announceQuietly) Host(audioMasterIOChanged);
    }
    // Every declared output is written, output c from input c (from input c mod inputs beyond
    // them), and every declared input is read, so that a channel array shorter than declared shows.
    // Outputs go from the last down: in place, an output's source is then not yet overwritten.
    const int32_t inputCount = std::max(fConfig.numInputs, 0);
    // Zero without inputs, so source never takes a remainder by zero.
    const int32_t outputCount = inputCount > 0 ? std::max(fConfig.numOutputs, 0) : 0;
    const auto source = [inputCount](int32_t c) { return c < inputCount ? c : c % inputCount; };
    if (kind == CallKind::ProcessReplacing && inputs != nullptr && outputs != nullptr) {
        // Reads only the inputs that no output draws on; the others are read as sources below.
        for (int32_t c = outputCount; c < inputCount; ++c)
            for (int32_t i = 0; i < frames; ++i) fInputTouch += inputs[c][i];
        if (!fDelayed.empty()) {
            const size_t length = fDelayed[0].size();
            const size_t delay = size_t(std::clamp<int64_t>(
                fConfig.delaySamples > 0 ? fConfig.delaySamples : fRecord.initialDelay, 0, int64_t(length)));
            size_t at = fDelayedAt;
            for (int32_t i = 0; i < frames; ++i) {
                // Adding the length first keeps the unsigned subtraction from wrapping: with
                // length 8, position 2 and delay 5 the slot is 5.
                const size_t from = (at + length - delay) % length;
                for (int32_t c = outputCount - 1; c >= 0; --c) {
                    const float in = inputs[source(c)][i];
                    // Read before the slot is overwritten, so a delay equal to the full length,
                    // where from equals at, still yields the oldest sample. Delay 0 gives the same
                    // slot and therefore has to bypass the line.
                    const float out = delay == 0 ? in : fDelayed[size_t(c)][from];
                    fDelayed[size_t(c)][at] = in;
                    // The line holds samples without gain, so a gain change also applies at once
                    // to those already waiting.
                    outputs[c][i] = out * fConfig.gain;
                }
                at = at + 1 == length ? 0 : at + 1;
            }
            // Kept for the next block, so the delay runs on across block borders of any size.
            fDelayedAt = at;
        } else {
            for (int32_t c = outputCount - 1; c >= 0; --c) {
                const float* in = inputs[source(c)];
                for (int32_t i = 0; i < frames; ++i) outputs[c][i] = in[i] * fConfig.gain;
            }
        }
    }
    // nanAfter counts frames over the effect's whole life: with 700 and blocks of 512, the second
    // block turns to NaN at its frame 188.
    if (kind == CallKind::ProcessReplacing && outputs != nullptr && fConfig.nanAfter >= 0) {
        for (int32_t c = 0; c < outputCount; ++c)
            for (int32_t i = 0; i < frames; ++i)
                if (fFramesProcessed + i >= fConfig.nanAfter) outputs[c][i] = std::numeric_limits<float>::quiet_NaN();
    }
    // Comes after the gain, so neither offset nor noise is scaled by it. Samples already NaN stay
    // NaN.
    if (kind == CallKind::ProcessReplacing && outputs != nullptr &&
        (fConfig.noise != 0.0f || fConfig.dcOffset != 0.0f)) {
        for (int32_t c = 0; c < outputCount; ++c)
            for (int32_t i = 0; i < frames; ++i) {
                fNoiseState ^= fNoiseState << 13;
                fNoiseState ^= fNoiseState >> 7;
                fNoiseState ^= fNoiseState << 17;
                // The top 53 bits, divided by 2 to the 53rd, give a fraction from 0 up to 1, which
                // is stretched to about -1 to 1; 0.25 becomes -0.5.
                const float unit = float(double(fNoiseState >> 11) / 9007199254740992.0) * 2.0f - 1.0f;
                outputs[c][i] += fConfig.dcOffset + fConfig.noise * unit;
            }
    }
    // Advanced only now, since the announcement and the NaN test both need the block's start.
    if (kind == CallKind::ProcessReplacing) fFramesProcessed += frames;
    fBlocks.fetch_add(1, std::memory_order_relaxed);
    // Must come before Note and ThrowIfAsked: an exception would otherwise leave the count raised,
    // and state calls made from onCall would count as overlaps.
    fInAudio.fetch_sub(1, std::memory_order_relaxed);

    Call call;
    call.kind = kind;
    call.frames = frames;
    // Compares the two channel arrays, not the buffers they point to, so separate arrays naming
    // the same buffers do not count as in place.
    call.inPlace = inputs == outputs;
    Note(std::move(call));
    ThrowIfAsked(kind, 0);
}

intptr_t VSTCALL Effect::DispatcherProc(AEffect* e, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                        float opt) {
    return FromRecord(e)->Dispatch(opcode, index, value, ptr, opt);
}

void VSTCALL Effect::ProcessProc(AEffect* e, float** inputs, float** outputs, int32_t frames) {
    FromRecord(e)->Audio(CallKind::Process, inputs, outputs, frames);
}

void VSTCALL Effect::ProcessReplacingProc(AEffect* e, float** inputs, float** outputs, int32_t frames) {
    FromRecord(e)->Audio(CallKind::ProcessReplacing, inputs, outputs, frames);
}

void VSTCALL Effect::SetParameterProc(AEffect* e, int32_t index, float value) {
    Effect* self = FromRecord(e);
    if (self->fConfig.slowSetMicros > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(self->fConfig.slowSetMicros));
    {
        // Opened after the configured delay, so the wait does not count as time in a state call. A
        // call for stuckParam changes nothing but is still recorded.
        StateCall state(*self);
        if (self->ValidParam(index) && index != self->fConfig.stuckParam)
            ParameterWrite(self->fValues[size_t(self->fProgram)][size_t(index)], value);
    }
    Call call;
    call.kind = CallKind::SetParameter;
    call.index = index;
    call.opt = value;
    self->Note(std::move(call));
    // The linked parameter follows, and the effect tells the host, as it would for its own change.
    if (self->fConfig.mirrorParams && (index == 0 || index == 1) && self->ValidParam(1)) {
        // Parameter 0 pairs with 1. The partner is written directly rather than through this
        // callback, which would otherwise bounce between the two without end.
        const int32_t other = 1 - index;
        ParameterWrite(self->fValues[size_t(self->fProgram)][size_t(other)], value);
        self->Host(audioMasterAutomate, other, 0, nullptr, value);
    }
    self->ThrowIfAsked(CallKind::SetParameter, 0);
}

float VSTCALL Effect::GetParameterProc(AEffect* e, int32_t index) {
    Effect* self = FromRecord(e);
    float value = 0.0f;
    {
        // The scope ends before Note, so the callback is not counted as part of the state call. An
        // invalid index reads as 0.
        StateCall state(*self);
        if (self->ValidParam(index)) value = self->fValues[size_t(self->fProgram)][size_t(index)];
    }
    Call call;
    call.kind = CallKind::GetParameter;
    call.index = index;
    self->Note(std::move(call));
    self->ThrowIfAsked(CallKind::GetParameter, 0);
    return value;
}

// Reaches only effects made afterwards; existing ones hold their own copy.
void SetNextConfig(Config config) {
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    gNextConfig = std::move(config);
}

AEffect* VSTCALL Entry(audioMasterCallback host) {
    Effect* effect = nullptr;
    {
        std::lock_guard<std::mutex> lock(gRegistryMutex);
        gInstances.push_back(std::make_unique<Effect>(gNextConfig, host));
        effect = gInstances.back().get();
    }
    // The registry lock is released by now, so an onCall callback may use Last or Instances. With
    // nullEntry the effect is registered and recorded too, and only the answer is null.
    Call call;
    call.kind = CallKind::Entry;
    effect->Note(std::move(call));
    return effect->Settings().nullEntry ? nullptr : effect->Record();
}

// The pointers are not owned by the caller and hold only until Reset.
std::vector<Effect*> Instances() {
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    std::vector<Effect*> result;
    for (const auto& instance : gInstances) result.push_back(instance.get());
    return result;
}

Effect* Last() {
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    return gInstances.empty() ? nullptr : gInstances.back().get();
}

// Destroys all effects, each waiting for its reporter thread, so every Effect and AEffect pointer
// handed out before is dead afterwards.
void Reset() {
    std::lock_guard<std::mutex> lock(gRegistryMutex);
    gInstances.clear();
    gNextConfig = Config{};
}

}  // namespace probe
