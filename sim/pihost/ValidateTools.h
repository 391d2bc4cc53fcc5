// What the validation tests share: a process's controls and settings chunks as the host reads and
// sets them. Built on the command-line host's own routines (Controls.h, Settings.cpp) rather
// than a second copy of them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Validate.h"
#include "driver/Driver.h"
#include "driver/EffectHost.h"

namespace pihost::validate {

struct ControlInfo {
    int32_t index = 0;  // 1-based
    std::string name;   // the widest name line
    int32_t steps = 0;  // routine 42
    int32_t value = 0;  // routine 45 now
};

// Every control of a process (count from routine 40).
std::vector<ControlInfo> ReadControls(const simdriver::Module& m, uint32_t type, int32_t process);
// The 32-bit value of step `step` of a control with `steps` steps (as the host's editor spreads them).
int32_t StepValue(int32_t step, int32_t steps);
// The step nearest to a value, for a control with `steps` steps.
int32_t NearestStep(int32_t value, int32_t steps);
// The control's value text at the host's display width.
std::string ValueText(const simdriver::Module& m, uint32_t type, int32_t process, int32_t index, int32_t value);
int32_t ControlValue(const simdriver::Module& m, uint32_t type, int32_t process, int32_t index);
// Sets a value as the host's editor does (routine 46): the routine's answer. The host's idle
// (Module::HostIdle) then delivers what the module asked for.
int32_t SetControl(const simdriver::Module& m, uint32_t type, int32_t process, int32_t index, int32_t value);

// The process's master bypass control (routine 132), 0 when it names none. The host keeps it;
// settings do not carry it.
int32_t MasterBypass(const simdriver::Module& m, uint32_t type, int32_t process);

// One settings chunk, whole (its 56-byte header first), as the host keeps it.
struct Chunk {
    uint32_t id = 0;
    std::vector<uint8_t> record;
};
// Every chunk the process lists (routines 62, 63, 65, 66): 0, or the first failing answer
// with `error` saying which routine and chunk.
int32_t SaveChunks(const simdriver::Module& m, uint32_t type, int32_t process, std::vector<Chunk>& chunks,
                   std::string& error);
// Stores the chunks in order (routine 67): 0, or the first failing answer with `error`.
int32_t LoadChunks(const simdriver::Module& m, uint32_t type, int32_t process, const std::vector<Chunk>& chunks,
                   std::string& error);

// Runs `body(type, reference)` with a new process of every type (a type whose process cannot be
// made fails the check and is passed over); answers the number of types that got one.
template <class F>
int32_t ForEachProcess(Context& context, Check& check, F body) {
    int32_t done = 0;
    for (const TypeInfo& type : context.types) {
        ScopedProcess process(context.module, type.id);
        if (!check.Expect(process.ok(), Quoted(type.id) + ": creating a process failed: error " +
                                             std::to_string(process.result())))
            continue;
        ++done;
        body(type, process.reference());
    }
    return done;
}

// Audio as the validation tests hand it around: one vector per channel.
using Signal = std::vector<std::vector<float>>;

// The effect's state chunk, 'All ' ("Complete State").
constexpr uint32_t kStateChunk = 0x416c6c20;
// The chunk of that ID among `chunks`, or null.
const Chunk* FindChunk(const std::vector<Chunk>& chunks, uint32_t id);

// A deterministic test signal (noise under a tone) of `channels` channels.
Signal TestSignal(size_t channels, int64_t frames, uint64_t seed);
// Renders `in` (a channel per input of the type) through an existing process as the host renders
// its kind (offline blocks of `block` frames, or the engine's render thread): true, or false
// with the reason in `error`. The real-time render runs `threadStart` and `threadEnd` on the
// engine's render thread before its first block and after its last.
bool RenderProcess(const simdriver::Module& m, const TypeInfo& type, int32_t process, const Signal& in, Signal& out,
                   int32_t block, std::string& error, void (*threadStart)(void*) = nullptr,
                   void (*threadEnd)(void*) = nullptr);
// Where two renders first differ ("channel 1 frame 1003: 0.25 and 0.5, by 0.25"), or empty when
// they are the same bit for bit.
std::string FirstDifference(const Signal& a, const Signal& b);

// The host's idle until an idle delivers nothing and leaves no value request waiting (every change
// the module queued went out and came back), at most `rounds` times: true when it got there.
bool IdleUntilSettled(simdriver::Module& m, int32_t rounds = 256);

// A reference instance of the core lib the module loaded (Context::coreLib), opened as the
// module's process opens its effect (the module's default rate, the engine's quantum per call):
// true, or false with the reason (none was loaded, it does not open).
bool OpenReference(const Context& context, simdriver::vst2::Effect& reference, std::string& error);
// The effect's whole state as the module keeps it in 'All ' behind the chunk header: the
// effect's own chunk (effFlagsProgramChunks) or every program's name and parameter values, then
// the marker and the current program.
std::vector<uint8_t> FetchEffectState(simdriver::vst2::Effect& reference);
// Gives the effect such a state as the module restores it.
void LoadEffectState(simdriver::vst2::Effect& reference, const std::vector<uint8_t>& state);

// Whose fault a state that did not come back is: the same state loaded into a reference
// instance directly, and fetched again.
enum class StateOwner {
    kEffect,     // the reference instance loses it too: the effect's own property
    kModule,     // the reference instance keeps it: the module lost it
    kUnknown,    // no reference instance could be opened
};
// `evidence` gets a sentence of what the reference instance did.
StateOwner WhoLosesState(const Context& context, const std::vector<uint8_t>& state, std::string& evidence);

// Whose fault a parameter that does not keep a value is: a reference instance set to the same
// control value (as the module sends it) reads back another too (kEffect), or keeps it (kModule).
// `evidence` gets a sentence of what the reference instance did.
StateOwner WhoLosesParameter(const Context& context, int32_t parameter, int32_t controlValue, std::string& evidence);
// Whether the effect is deterministic: two new reference instances render the same input (in
// engine blocks of `block`) bit for bit. `evidence` says where they differ when they do; false
// also when no reference instance opens (with the reason).
bool EffectIsDeterministic(const Context& context, const Signal& in, int32_t block, std::string& evidence);
// The level (RMS) of each channel.
std::vector<double> Levels(const Signal& signal);
// Whether the effect changes its parameters by itself (reports changes nobody set, from a thread
// of its own or while it processes), as an opened reference instance does: `evidence` says so.
bool EffectMovesItself(const Context& context, std::string& evidence);
// The effect's parameter behind a process's control: the controls after the master bypass are the
// parameters in order (-1 for the bypass or a control beyond them).
int32_t ParameterOfControl(const std::vector<ControlInfo>& controls, int32_t bypass, int32_t index);
// The control of a parameter, 0 when none.
int32_t ControlOfParameter(const std::vector<ControlInfo>& controls, int32_t bypass, int32_t parameter);

// A control that did not keep its value through the settings.
struct Lost {
    ControlInfo control;
    int32_t value;         // the value it was set to
    std::string evidence;
};
// Records the losses of one load as the fault of whoever loses them: the effect's when a
// reference instance loses the same state (`state`: the state chunk, when the load held it) or
// ignores the same parameter value, else the module's. `verdicts` keeps what the reference
// instance said per parameter, for the next loads.
void AttributeLosses(const Context& context, Check& check, const std::vector<ControlInfo>& controls, int32_t bypass,
                     const std::vector<Lost>& lost, const Chunk* state, std::map<int32_t, std::string>& verdicts);

// What the stand-in holds for the module now: every count must be back where it was once the
// processes that made them are gone.
struct Holdings {
    int32_t handles, resourceHandles, objects, engineObjects, engineServers, locks, names, listeners, windows;
    std::vector<std::pair<const char*, int32_t>> Items() const;
};
Holdings ReadHoldings();

}  // namespace pihost::validate
