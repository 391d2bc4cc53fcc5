/*
 * Reads, sets, saves and renders the controls, settings chunks and audio of a module's process,
 * and decides whether a lost value is the effect's doing or the module's. The verdicts come from a
 * reference instance: the same core lib opened directly, given the same state or parameter value,
 * then read back. FetchEffectState and LoadEffectState write and parse one byte layout, so they
 * must change together. AttributeLosses ties the pieces together, trying the whole state first and
 * then single parameters, and reports through Check. Nothing is kept between calls except the
 * verdicts map its caller passes in.
 */
#include "ValidateTools.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>

#include "Controls.h"
#include "Report.h"
#include "Settings.h"
#include "SettingsFile.h"
#include "Validate.h"
#include "simhost/SimHost.h"
#include "vsthost/Vst2.h"
#include "driver/Render.h"
#include "simhost/SimWindows.h"

namespace pihost::validate {
namespace {

// The answer of the first chunk report that failed; -1 when the routines answered 0 but what
// they gave was unusable (a size or record the host cannot keep).
int32_t FirstFailure(const std::vector<ChunkReport>& reports) {
    // Reports are scanned in the order they were made, so with several failures the earliest
    // answer wins.
    for (const ChunkReport& r : reports)
        if (r.result != 0) return r.result;
    return -1;
}

}  // namespace

// An empty result means either no controls or a failed count call; callers cannot tell the two
// apart.
std::vector<ControlInfo> ReadControls(const simdriver::Module& m, uint32_t type, int32_t process) {
    std::vector<ControlInfo> controls;
    int16_t count = 0;
    if (m.Call(sel::kGetControlCount, type, process, &count) != 0) return controls;
    for (int32_t index = 1; index <= count; ++index) {
        // A fresh ControlInfo starts at zero, so a step or value call that fails and writes
        // nothing leaves 0 there; those answers are not checked.
        ControlInfo c;
        c.index = index;
        const std::vector<std::string> lines = NameLines(m, type, process, index);
        if (!lines.empty()) c.name = lines.front();
        m.Call(sel::kGetControlStepCount, type, process, index, &c.steps);
        m.Call(sel::kGetControlValue, type, process, index, &c.value);
        controls.push_back(std::move(c));
    }
    return controls;
}

// The pihost:: prefix is needed: an unqualified call would find this very function first and
// recurse without end. ValueText below needs it for the same reason.
int32_t StepValue(int32_t step, int32_t steps) { return pihost::StepValue(step, steps); }

// Maps the full signed 32-bit range evenly onto steps 0 to steps - 1. A control with fewer than
// two steps has no spacing to divide by, so it answers 0.
int32_t NearestStep(int32_t value, int32_t steps) {
    if (steps < 2) return 0;
    // Doubles hold these sums exactly, where adding 2147483648 in int32_t would overflow. With 3
    // steps, value 0 gives about 1.0 and so step 1, and 2147483647 gives exactly 2.0 and so step
    // 2. With 2 steps, -1 lands just under 0.5 and gives step 0, while 0 lands just over and gives
    // step 1.
    const double position = (double(value) + 2147483648.0) / 4294967295.0 * double(steps - 1);
    const long long step = std::llround(position);
    return int32_t(step < 0 ? 0 : step > steps - 1 ? steps - 1 : step);
}

std::string ValueText(const simdriver::Module& m, uint32_t type, int32_t process, int32_t index, int32_t value) {
    return pihost::ValueText(m, type, process, index, value);
}

// The call's answer is dropped, so a failing routine that writes nothing reads as value 0.
int32_t ControlValue(const simdriver::Module& m, uint32_t type, int32_t process, int32_t index) {
    int32_t value = 0;
    m.Call(sel::kGetControlValue, type, process, index, &value);
    return value;
}

int32_t SetControl(const simdriver::Module& m, uint32_t type, int32_t process, int32_t index, int32_t value) {
    return m.Call(sel::kSetControlValue, type, process, index, value);
}

// The list is cleared before fetching and filled only after the whole fetch succeeded, so a
// failure leaves it empty, not partly filled.
int32_t SaveChunks(const simdriver::Module& m, uint32_t type, int32_t process, std::vector<Chunk>& chunks,
                   std::string& error) {
    chunks.clear();
    Settings settings;
    std::vector<ChunkReport> reports;
    // FirstFailure can find no failed routine here and then answers -1, so a nonzero return is not
    // necessarily an error code from the module.
    if (FetchChunks(m, type, process, settings, reports, error) != kExitOk) return FirstFailure(reports);
    for (SettingsChunk& c : settings.chunks) chunks.push_back(Chunk{c.chunkID, std::move(c.record)});
    return 0;
}

// Rebuilds a Settings from copies of the records, so the caller's chunks stay untouched and can be
// loaded again.
int32_t LoadChunks(const simdriver::Module& m, uint32_t type, int32_t process, const std::vector<Chunk>& chunks,
                   std::string& error) {
    Settings settings;
    settings.typeID = type;
    for (const Chunk& c : chunks) settings.chunks.push_back(SettingsChunk{c.id, c.record});
    std::vector<ChunkReport> reports;
    std::vector<std::vector<uint32_t>> records;
    // StoreSettings is given no error string, so the message is composed below from the first
    // report with a nonzero answer.
    if (StoreSettings(m, type, process, settings, reports, records, nullptr) == kExitOk) return 0;
    for (const ChunkReport& r : reports) {
        if (r.result == 0) continue;
        error = "storing chunk " + Quoted(r.chunkID) + " (" + std::to_string(r.size) + " bytes) failed: error " +
                std::to_string(r.result);
        return r.result;
    }
    // Reached when the store failed although no report carries an error; -1 keeps the return
    // nonzero.
    error = "storing the chunks failed";
    return -1;
}

// Controls count from 1, so 0 can stand for "none" without matching a real control. A failed call
// answers 0 too.
int32_t MasterBypass(const simdriver::Module& m, uint32_t type, int32_t process) {
    int32_t control = 0;
    return m.Call(sel::kGetMasterBypassControl, type, process, &control) == 0 ? control : 0;
}

// The pointer leads into the caller's vector and dies when that vector is changed or destroyed.
// With duplicate IDs the first chunk is found.
const Chunk* FindChunk(const std::vector<Chunk>& chunks, uint32_t id) {
    for (const Chunk& c : chunks)
        if (c.id == id) return &c;
    return nullptr;
}

// Samples stay within about ±0.75: noise up to 0.25 plus a tone of 0.5. A negative frame count
// gives channels of no frames.
Signal TestSignal(size_t channels, int64_t frames, uint64_t seed) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<float> noise(-0.25f, 0.25f);
    Signal out(channels, std::vector<float>(size_t(std::max<int64_t>(frames, 0))));
    // One generator runs on from channel to channel, so the noise differs between them, and a
    // different frame count changes the noise of every channel after the first. The tone's
    // frequency rises with the channel number, which makes swapped channels show up in a
    // comparison.
    for (size_t c = 0; c < channels; ++c)
        for (size_t i = 0; i < out[c].size(); ++i)
            out[c][i] = noise(random) + 0.5f * float(std::sin(0.0371 * double(i) * double(c + 1)));
    return out;
}

bool RenderProcess(const simdriver::Module& m, const TypeInfo& type, int32_t process, const Signal& in, Signal& out,
                   int32_t block, std::string& error, void (*threadStart)(void*), void (*threadEnd)(void*)) {
    // The first channel sets the length for the whole job, so the other input channels must be at
    // least as long.
    const int64_t frames = in.empty() ? 0 : int64_t(in[0].size());
    // Sized before the pointers below are taken, since resizing afterwards would leave the job
    // pointing at freed memory. The zero fill means frames the render does not write stay silent.
    out.assign(size_t(std::max<int16_t>(type.outputs, 0)), std::vector<float>(size_t(frames), 0.0f));
    simdriver::RenderJob job;
    job.typeID = type.id;
    job.reference = process;
    job.frames = frames;
    for (const auto& channel : in) job.input.push_back(channel.data());
    for (auto& channel : out) job.output.push_back(channel.data());
    job.blockSize = block;
    job.threadStart = threadStart;
    job.threadEnd = threadEnd;
    simdriver::RenderStats stats;
    const int32_t r = type.realtime ? simdriver::RenderRealTime(m, job, stats, error)
                                    : simdriver::RenderOffline(m, job, stats, error);
    return r == 0;
}

// The second signal is described after "then", so pass the earlier render as `a`. Channels are
// counted from 1 in the text, frames from 0.
std::string FirstDifference(const Signal& a, const Signal& b) {
    if (a.size() != b.size()) return std::to_string(a.size()) + " channels, then " + std::to_string(b.size());
    for (size_t c = 0; c < a.size(); ++c) {
        if (a[c].size() != b[c].size())
            return "channel " + std::to_string(c + 1) + ": " + std::to_string(a[c].size()) + " frames, then " +
                   std::to_string(b[c].size());
        for (size_t i = 0; i < a[c].size(); ++i) {
            // Comparing bytes instead of using == makes 0.0 and -0.0 differ and lets a NaN match a
            // NaN with the same bits.
            if (std::memcmp(&a[c][i], &b[c][i], sizeof(float)) == 0) continue;
            char text[160];
            // Nine significant digits are enough to tell any two different floats apart in the
            // text.
            std::snprintf(text, sizeof text, "channel %zu frame %zu: %.9g, then %.9g (by %.3g)", c + 1, i,
                          double(a[c][i]), double(b[c][i]), std::fabs(double(a[c][i]) - double(b[c][i])));
            return text;
        }
    }
    return {};
}

// The idle runs before the request count is read, so a request raised during that idle is seen and
// forces another round. With `rounds` at 0 no idle runs and the answer is false.
bool IdleUntilSettled(simdriver::Module& m, int32_t rounds) {
    for (int32_t round = 0; round < rounds; ++round)
        if (m.HostIdle() == 0 && sim_sds_value_requests() == 0) return true;
    return false;
}

namespace {

// How the module lays out a state: big-endian words, program names in 64 bytes, 8 bytes of trailer.
constexpr size_t kStateNameBytes = 64;
// The trailer is two words: the marker, then the current program.
constexpr size_t kTrailerBytes = 8;
// Loading accepts both markers; fetching writes 0x2001.
constexpr uint32_t kStateMarker = 0x2001, kStateMarkerOld = 0x2000;

// The highest byte goes first: 0x2001 becomes 00 00 20 01.
void PutBE32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}
// Each byte is widened before shifting, because a plain uint8_t would be promoted to signed int
// and a top byte of 0x80 or more would reach the sign bit. The caller must guarantee four readable
// bytes.
uint32_t GetBE32(const uint8_t* in) {
    return uint32_t(in[0]) << 24 | uint32_t(in[1]) << 16 | uint32_t(in[2]) << 8 | uint32_t(in[3]);
}

bool ProgramChunks(simdriver::vst2::Effect& e) { return (e.Facts().flags & effFlagsProgramChunks) != 0; }

}  // namespace

// The effect is loaded first and opened second; either step can fail, and `error` then holds the
// reason.
bool OpenReference(const Context& context, simdriver::vst2::Effect& reference, std::string& error) {
    const simdriver::CoreLib& lib = context.coreLib.lib;
    if (lib.path.empty()) {
        error = "the module loaded no core lib";
        return false;
    }
    if (!reference.Load(lib.path, lib.entryName, error)) return false;
    // A quantum that is zero or negative cannot serve as a block size, so 32 frames are used
    // instead.
    const int32_t quantum = sim_FicGetMaximumNIMBQuantum();
    return reference.OpenAsProcess(nullptr, simdriver::vst2::Effect::kSampleRate, quantum > 0 ? quantum : 32, error);
}

// A closed effect gives an empty vector, not even a trailer. In the per-program layout, 2 programs
// of 3 parameters take 8 + 2 * (64 + 12) + 8 = 168 bytes.
std::vector<uint8_t> FetchEffectState(simdriver::vst2::Effect& e) {
    std::vector<uint8_t> out;
    if (!e.IsOpen()) return out;
    // Read before anything else, because the loop below selects every program in turn and would
    // lose it.
    const int32_t current = int32_t(e.Dispatch(effGetProgram, 0, 0, nullptr, 0.0f));
    if (ProgramChunks(e)) {
        // The effect hands out a pointer to its own memory, so the bytes are copied at once. If it
        // gives nothing, the state is the 8-byte trailer alone, which LoadEffectState ignores as
        // too short.
        void* data = nullptr;
        const intptr_t length = e.Dispatch(effGetChunk, 0, 0, &data, 0.0f);
        if (length > 0 && data != nullptr)
            out.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
    } else {
        const int32_t params = std::max(e.Facts().parameters, 0), programs = std::max(e.Facts().programs, 0);
        PutBE32(out, uint32_t(params));
        PutBE32(out, uint32_t(programs));
        for (int32_t program = 0; program < programs; ++program) {
            e.Dispatch(effSetProgram, 0, program, nullptr, 0.0f);
            // Much larger than the 64 bytes stored, which leaves room for an effect that writes a
            // longer name than it should.
            char name[256] = {};
            e.Dispatch(effGetProgramName, 0, 0, name, 0.0f);
            // A name of 64 characters or more fills the field with no terminating zero; shorter
            // ones are padded with zeros so every record has the same size.
            const size_t length = strnlen(name, kStateNameBytes);
            out.insert(out.end(), name, name + length);
            out.insert(out.end(), kStateNameBytes - length, uint8_t(0));
            for (int32_t param = 0; param < params; ++param)
                PutBE32(out, std::bit_cast<uint32_t>(e.GetParameter(param)));
        }
        // Puts back the program that was selected on entry, so fetching does not leave the effect
        // on its last program.
        e.Dispatch(effSetProgram, 0, current, nullptr, 0.0f);
    }
    PutBE32(out, kStateMarker);
    PutBE32(out, uint32_t(current));
    return out;
}

// A closed effect, a short state or an unknown marker is ignored silently; to learn whether a load
// took effect, fetch the state again and compare.
void LoadEffectState(simdriver::vst2::Effect& e, const std::vector<uint8_t>& state) {
    // Twelve bytes keep the reads of both count words inside the buffer. In a 12-byte state the
    // second count overlaps the marker, but `end` is then 4 and the loop admits no record.
    if (!e.IsOpen() || state.size() < 12) return;
    const uint8_t* in = state.data();
    const size_t size = state.size();
    const uint32_t marker = GetBE32(in + size - 8);
    if (marker != kStateMarker && marker != kStateMarkerOld) return;
    const int32_t program = int32_t(GetBE32(in + size - 4));
    if (ProgramChunks(e)) {
        // A copy, because the effect takes a non-const pointer; the trailer is left off since the
        // effect did not write it.
        std::vector<uint8_t> chunk(in, in + size - kTrailerBytes);
        e.Dispatch(effSetChunk, 0, intptr_t(chunk.size()), chunk.data(), 0.0f);
    } else {
        const size_t end = size - kTrailerBytes;
        const int32_t storedParams = std::max(int32_t(GetBE32(in)), 0);
        // Only parameters that both the state and the effect have are set; any further ones of the
        // effect keep their values.
        const int32_t params = std::min(storedParams, std::max(e.Facts().parameters, 0));
        const int32_t programs = std::min(std::max(int32_t(GetBE32(in + 4)), 0), std::max(e.Facts().programs, 0));
        // The stride follows the stored count, not the reduced one. With 5 stored parameters and
        // an effect that has 3, a record is 64 + 20 = 84 bytes, of which the name and 12 bytes of
        // values are used, and program 1 still starts at 8 + 84 = 92.
        const size_t record = kStateNameBytes + 4 * size_t(storedParams);
        size_t offset = 8;
        // The bound stops a truncated state, or one with an exaggerated program count, before a
        // read would run into the trailer.
        for (int32_t p = 0; p < programs && offset + kStateNameBytes + 4 * size_t(params) <= end;
             ++p, offset += record) {
            // Name and parameter calls act on the current program, so it has to be selected before
            // they are made.
            e.Dispatch(effSetProgram, 0, p, nullptr, 0.0f);
            // The extra byte keeps a name that fills all 64 bytes terminated.
            char name[kStateNameBytes + 1] = {};
            std::memcpy(name, in + offset, kStateNameBytes);
            e.Dispatch(effSetProgramName, 0, 0, name, 0.0f);
            for (int32_t param = 0; param < params; ++param)
                e.SetParameter(param, std::bit_cast<float>(GetBE32(in + offset + kStateNameBytes + 4 * size_t(param))));
        }
    }
    // Comes last because restoring the programs above moves the selection.
    e.Dispatch(effSetProgram, 0, program, nullptr, 0.0f);
}

// The comparison covers every byte, trailer included, so a different current program counts as a
// loss as well.
StateOwner WhoLosesState(const Context& context, const std::vector<uint8_t>& state, std::string& evidence) {
    simdriver::vst2::Effect reference;
    std::string error;
    if (!OpenReference(context, reference, error)) {
        evidence = "no reference instance to tell whose fault it is (" + error + ")";
        return StateOwner::kUnknown;
    }
    LoadEffectState(reference, state);
    const std::vector<uint8_t> back = FetchEffectState(reference);
    if (back == state) {
        evidence = "a reference instance given the same state keeps it";
        return StateOwner::kModule;
    }
    // Finds the first differing offset, counted from 0. When one state is merely the start of the
    // other, this is the shorter one's length.
    size_t at = 0;
    while (at < back.size() && at < state.size() && back[at] == state[at]) ++at;
    evidence = "a reference instance given the same state (" + std::to_string(state.size()) +
               " bytes) loses it too: fetched again it differs from byte " + std::to_string(at);
    return StateOwner::kEffect;
}

namespace {

// The parameter changes an open reference instance reported of its own (not inside a
// setParameter), waiting up to 200 ms for the first.
int64_t OwnChanges(simdriver::vst2::Effect& reference) {
    // The log is read from its start each round, yet nothing is counted twice: a further round
    // happens only while the count is still 0.
    int64_t own = 0;
    for (int waited = 0; waited < 20 && own == 0; ++waited) {
        for (const simdriver::vst2::HostCall& call : reference.Log().Calls())
            if (call.opcode == audioMasterAutomate && call.site != simdriver::vst2::CallSite::kSetParameter) ++own;
        if (own == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return own;
}

}  // namespace

// Needs at least one input channel, a second one no shorter than the first, and a positive block,
// since a block of 0 would never advance the loop. `evidence` is also the error string for
// OpenReference.
bool EffectIsDeterministic(const Context& context, const Signal& in, int32_t block, std::string& evidence) {
    Signal outs[2];
    for (Signal& out : outs) {
        // Declared inside the loop so that each pass starts from a newly loaded instance, with no
        // tails or state from the pass before.
        simdriver::vst2::Effect reference;
        if (!OpenReference(context, reference, evidence)) return false;
        out.assign(2, std::vector<float>(in.front().size(), 0.0f));
        const std::vector<float>& left = in.front();
        // A mono input feeds both sides of the stereo effect.
        const std::vector<float>& right = in.size() > 1 ? in[1] : in.front();
        for (size_t at = 0; at < left.size(); at += size_t(block)) {
            // The last block may be short: 1000 frames in blocks of 512 run as 512 and then 488.
            const int32_t frames = int32_t(std::min(left.size() - at, size_t(block)));
            reference.ProcessBlock(left.data() + at, right.data() + at, out[0].data() + at, out[1].data() + at, frames);
        }
    }
    const std::string differs = FirstDifference(outs[0], outs[1]);
    if (differs.empty()) return true;
    evidence = "two new reference instances render the same input differently (" + differs +
               "): the effect is not deterministic";
    return false;
}

std::vector<double> Levels(const Signal& signal) {
    std::vector<double> levels;
    for (const std::vector<float>& channel : signal) {
        double sum = 0.0;
        for (const float x : channel) sum += double(x) * double(x);
        levels.push_back(channel.empty() ? 0.0 : std::sqrt(sum / double(channel.size())));
    }
    return levels;
}

// False also covers a reference that does not open, and `evidence` is then left as it was, so read
// it only after true.
bool EffectMovesItself(const Context& context, std::string& evidence) {
    simdriver::vst2::Effect reference;
    std::string error;
    if (!OpenReference(context, reference, error)) return false;
    const int64_t own = OwnChanges(reference);
    if (own == 0) return false;
    evidence = "a reference instance reports " + std::to_string(own) +
               " parameter changes of its own: the effect moves its parameters by itself";
    return true;
}

// The value is read back at once and compared exactly, so an effect that rounds to its own steps
// counts as losing it. If it does match, OwnChanges still waits for later moves; the SetParameter
// here does not count there, because changes reported inside it are filtered out.
StateOwner WhoLosesParameter(const Context& context, int32_t parameter, int32_t controlValue, std::string& evidence) {
    simdriver::vst2::Effect reference;
    std::string error;
    if (!OpenReference(context, reference, error)) {
        evidence = "no reference instance to tell whose fault it is (" + error + ")";
        return StateOwner::kUnknown;
    }
    const float value = simdriver::vst2::ParameterFromControlValue(controlValue);
    const float before = reference.GetParameter(parameter);
    reference.SetParameter(parameter, value);
    const float back = reference.GetParameter(parameter);
    char text[200];
    if (back == value) {
        // An effect that changes its parameters by itself (and tells the host) moves what the host
        // set: that is its own doing too.
        const int64_t own = OwnChanges(reference);
        if (own > 0) {
            std::snprintf(text, sizeof text,
                          "a reference instance reports %lld parameter changes of its own: the effect moves its "
                          "parameters by itself",
                          static_cast<long long>(own));
            evidence = text;
            return StateOwner::kEffect;
        }
        std::snprintf(text, sizeof text, "a reference instance set parameter %d to %.6g keeps it", int(parameter),
                      double(value));
        evidence = text;
        return StateOwner::kModule;
    }
    std::snprintf(text, sizeof text,
                  "a reference instance set parameter %d to %.6g reads back %.6g (%.6g before): the effect ignores "
                  "what the parameter is set to",
                  int(parameter), double(value), double(back), double(before));
    evidence = text;
    return StateOwner::kEffect;
}

// Counts the controls in list order and leaves out the bypass. With bypass 1, control 3 is
// parameter 1; with no bypass (0), control 3 is parameter 2.
int32_t ParameterOfControl(const std::vector<ControlInfo>& controls, int32_t bypass, int32_t index) {
    int32_t parameter = 0;
    for (const ControlInfo& c : controls) {
        if (c.index == bypass) continue;
        if (c.index == index) return parameter;
        ++parameter;
    }
    return -1;
}

// Searches with ParameterOfControl so that both directions share one numbering rule. With bypass
// 2, parameter 1 belongs to control 3.
int32_t ControlOfParameter(const std::vector<ControlInfo>& controls, int32_t bypass, int32_t parameter) {
    for (const ControlInfo& c : controls)
        if (c.index != bypass && ParameterOfControl(controls, bypass, c.index) == parameter) return c.index;
    return 0;
}

// The whole state is tried first because one finding can then explain every loss. If the reference
// keeps the state, or cannot be opened, each loss is judged on its own.
void AttributeLosses(const Context& context, Check& check, const std::vector<ControlInfo>& controls, int32_t bypass,
                     const std::vector<Lost>& lost, const Chunk* state, std::map<int32_t, std::string>& verdicts) {
    if (lost.empty()) return;
    // A record that is no longer than its header holds no effect data to try.
    if (state != nullptr && state->record.size() > size_t(kChunkHeaderSize)) {
        std::string whose;
        const std::vector<uint8_t> data(state->record.begin() + kChunkHeaderSize, state->record.end());
        if (WhoLosesState(context, data, whose) == StateOwner::kEffect) {
            // One finding stands for the whole load: it quotes the first loss and counts the
            // others, so 4 losses read as the first "(and 3 more)".
            check.EffectFinding(
                lost.front().evidence +
                (lost.size() > 1 ? " (and " + std::to_string(lost.size() - 1) + " more)" : std::string()) + "; " +
                whose + ": the effect does not restore its state");
            return;
        }
    }
    for (const Lost& l : lost) {
        const int32_t parameter = ParameterOfControl(controls, bypass, l.control.index);
        // The bypass, or a control missing from the list, has no parameter to try on a reference,
        // so the loss is reported without a verdict.
        if (parameter < 0) {
            check.Fail(l.evidence);
            continue;
        }
        // Verdicts are kept per parameter, not per value: the first value tried decides for later
        // losses of the same parameter, and spares opening another instance.
        auto known = verdicts.find(parameter);
        if (known == verdicts.end()) {
            std::string whose;
            const StateOwner owner = WhoLosesParameter(context, parameter, l.value, whose);
            // An empty string records "not shown to be the effect's", which covers both the
            // module's loss and an unknown owner.
            known = verdicts.emplace(parameter, owner == StateOwner::kEffect ? whose : std::string()).first;
            if (owner != StateOwner::kEffect) {
                check.Fail(l.evidence + "; " + whose);
                // Skips the shared reporting below, which would otherwise record this loss a
                // second time.
                continue;
            }
        }
        // A remembered verdict against the module repeats without the reference's sentence, which
        // was given with the first loss.
        if (known->second.empty())
            check.Fail(l.evidence);
        else
            check.EffectFinding(l.evidence + "; " + known->second);
    }
}

// Pairs each count with a label for messages; a new field in Holdings has to be added here too, or
// it goes unlisted.
std::vector<std::pair<const char*, int32_t>> Holdings::Items() const {
    return {{"memory handles", handles},       {"resource handles", resourceHandles}, {"host objects", objects},
            {"engine objects", engineObjects}, {"engine servers", engineServers},     {"locks", locks},
            {"message names", names},          {"message listeners", listeners},      {"windows", windows}};
}

Holdings ReadHoldings() {
    // The values are matched to the fields of Holdings by position, and all are int32_t, so a
    // swapped pair would still compile and show up under the wrong label.
    return Holdings{sim_handles_live(),        sim_resource_handles_live(), sim_objects_live(),
                    sim_engine_live_objects(), sim_engine_live_servers(),   sim_lock_live_count(),
                    sim_sds_name_count(),      sim_sds_listener_count(),    simwin_window_count()};
}

}  // namespace pihost::validate
