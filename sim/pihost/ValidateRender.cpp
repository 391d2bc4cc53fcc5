// pihost validate: rendering. Every type is rendered as the host renders it (real-time types on
// the engine's render thread, offline types by RenderAndCount) at the common rates and at engine
// or offline blocks from 1 to 4096 frames, and its output is compared bit for bit with the
// reference host's: the core lib the module loaded, run directly in the calls the module makes.
// Where they differ the module is at fault; what the reference shows of the effect itself (a
// non-finite output, a DC offset, an undeclared delay, noise, a synth) is the effect's finding.
#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>

#include "Validate.h"
#include "ValidateTools.h"
#include "bridge/ControlIndex.h"
#include "driver/EffectHost.h"
#include "driver/Render.h"
#include "simhost/SimHost.h"

namespace pihost::validate {
namespace {

using Signal = std::vector<std::vector<float>>;
using simdriver::vst2::Effect;

constexpr int32_t kRates[] = {44100, 48000, 96000};
constexpr int32_t kDefaultRate = 44100;
constexpr int32_t kDefaultQuantum = 1024;
constexpr int32_t kLargestBlock = 4096;
constexpr int32_t kModuleDefaultFramesPerCall = 32;  // without an engine quantum
constexpr double kPi = 3.14159265358979323846;
// Below a 24-bit sample's smallest step: what "silence" may still hold.
constexpr float kSilence = 1.0f / 16777216.0f;
// Two outputs of an effect that is not deterministic match in level within this many decibels.
constexpr double kLevelToleranceDb = 3.0;

// The blocks of a level: a handful at level 1, more per level, then random odd sizes.
std::vector<int32_t> Blocks(const Context& c, std::mt19937_64& random) {
    static const std::vector<std::vector<int32_t>> kByLevel = {
        {1, 37, 4096},
        {64, 511, 1024},
        {2, 100, 333, 1023, 1025, 2049},
        {7, 128, 256, 257, 700, 2048, 3001},
        {3, 5, 13, 31, 32, 33, 63, 65, 127, 255, 480, 512, 513, 999, 1500, 2047, 3071, 4095}};
    std::vector<int32_t> blocks;
    for (int l = 0; l < c.level && l < int(kByLevel.size()); ++l)
        blocks.insert(blocks.end(), kByLevel[size_t(l)].begin(), kByLevel[size_t(l)].end());
    std::uniform_int_distribution<int32_t> any(0, kLargestBlock / 2 - 1);
    for (int i = 1; i < c.level; ++i) blocks.push_back(2 * any(random) + 1);
    std::sort(blocks.begin(), blocks.end());
    blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());
    return blocks;
}

std::string List(const std::vector<int32_t>& values) {
    std::string text;
    for (const int32_t v : values) text += (text.empty() ? "" : ", ") + std::to_string(v);
    return text;
}

std::string Where(uint32_t type, int32_t rate, int32_t block) {
    return Quoted(type) + " " + std::to_string(rate) + " Hz block " + std::to_string(block);
}

std::string Number(double x) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", x);
    return text;
}

// The first sample that is NaN, infinite or denormal: false with what and where, else true.
bool AllFinite(const Signal& out, std::string& what) {
    for (size_t c = 0; c < out.size(); ++c)
        for (size_t i = 0; i < out[c].size(); ++i) {
            const float x = out[c][i];
            const char* fault = std::isnan(x)                         ? "NaN"
                                : std::isinf(x)                       ? "infinity"
                                : x != 0.0f && std::fabs(x) < FLT_MIN ? "denormal"
                                                                      : nullptr;
            if (fault != nullptr) {
                what = std::string(fault) + " at frame " + std::to_string(i) + " channel " + std::to_string(c + 1);
                return false;
            }
        }
    return true;
}

// The first sample louder than silence: false with it and where, else true.
bool AllSilent(const Signal& out, std::string& what) {
    for (size_t c = 0; c < out.size(); ++c)
        for (size_t i = 0; i < out[c].size(); ++i)
            if (!(std::fabs(out[c][i]) <= kSilence)) {
                what = Number(out[c][i]) + " at frame " + std::to_string(i) + " channel " + std::to_string(c + 1);
                return false;
            }
    return true;
}

// Noise and a tone per channel, at most half of full scale, never 0 at the first frame.
Signal NoiseAndTone(size_t channels, int64_t frames, int32_t rate, std::mt19937_64& random) {
    std::uniform_real_distribution<float> noise(-0.25f, 0.25f);
    Signal in(channels, std::vector<float>(size_t(frames)));
    for (size_t c = 0; c < channels; ++c) {
        const double step = 2.0 * kPi * (440.0 * double(c + 1)) / double(rate);
        for (int64_t i = 0; i < frames; ++i)
            in[c][size_t(i)] = noise(random) + 0.25f * float(std::sin(step * double(i)));
        if (frames > 0) in[c][0] = 0.375f;
    }
    return in;
}

// Where two renders differ: the first frame and channel, the samples, and the largest difference.
struct Difference {
    bool any = false;
    size_t channel = 0;
    int64_t frame = 0;
    float module = 0, reference = 0;
    double largest = 0;
    int64_t count = 0;
    int64_t compared = 0;
};

bool SameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

// Compares module[c][i] with reference[c][i + shift] wherever both exist.
Difference Compare(const Signal& module, const Signal& reference, int64_t shift) {
    Difference d;
    for (size_t c = 0; c < module.size() && c < reference.size(); ++c) {
        const int64_t n = int64_t(module[c].size());
        const int64_t m = int64_t(reference[c].size());
        for (int64_t i = std::max<int64_t>(0, -shift); i < n && i + shift < m; ++i) {
            const float a = module[c][size_t(i)], b = reference[c][size_t(i + shift)];
            ++d.compared;
            if (SameBits(a, b)) continue;
            if (!d.any) {
                d.any = true;
                d.channel = c;
                d.frame = i;
                d.module = a;
                d.reference = b;
            }
            ++d.count;
            const double diff = std::fabs(double(a) - double(b));
            if (!(diff <= d.largest)) d.largest = diff;  // NaN stays
        }
    }
    return d;
}

std::string Describe(const Difference& d, const char* what = "the reference") {
    return "frame " + std::to_string(d.frame) + " channel " + std::to_string(d.channel + 1) + " is " +
           Number(d.module) + ", " + what + " " + Number(d.reference) + " (difference " + Number(d.largest) +
           " at most, " + std::to_string(d.count) + " of " + std::to_string(d.compared) + " samples differ)";
}

double Rms(const Signal& s) {
    double sum = 0;
    int64_t n = 0;
    for (const auto& channel : s)
        for (const float x : channel) {
            sum += double(x) * double(x);
            ++n;
        }
    return n > 0 ? std::sqrt(sum / double(n)) : 0.0;
}

// The levels of two renders in decibels apart (0 when both are silent).
double LevelDifferenceDb(const Signal& a, const Signal& b) {
    const double x = Rms(a), y = Rms(b);
    if (x == 0 && y == 0) return 0;
    if (x == 0 || y == 0) return 1e9;
    return std::fabs(20.0 * std::log10(x / y));
}

// The dry input as a type gives it out: one channel per output, delayed by `delay` frames.
Signal Dry(const Signal& in, size_t outputs, int64_t delay) {
    Signal dry(outputs);
    for (size_t c = 0; c < outputs; ++c) {
        const auto& from = in[std::min(c, in.size() - 1)];
        dry[c].assign(from.size(), 0.0f);
        for (size_t i = size_t(std::max<int64_t>(delay, 0)); i < from.size(); ++i) dry[c][i] = from[i - size_t(delay)];
    }
    return dry;
}

// When every output channel is exactly (within float rounding) the input scaled by one factor and
// delayed by d frames (silence before it), d; -1 otherwise. A delay line is certain; a filter's or
// a reverb's response never passes.
int64_t ExactDelay(const Signal& in, const Signal& out) {
    int64_t found = -1;
    for (size_t c = 0; c < out.size(); ++c) {
        const auto& x = in[std::min(c, in.size() - 1)];
        const auto& y = out[c];
        int64_t d = 0;
        while (d < int64_t(y.size()) && y[size_t(d)] == 0.0f) ++d;
        if (d >= int64_t(y.size()) - 64 || x.empty() || x[0] == 0.0f) return -1;  // too little left to be sure
        const double k = double(y[size_t(d)]) / double(x[0]);
        if (k == 0 || !std::isfinite(k)) return -1;
        for (size_t i = size_t(d); i < y.size(); ++i) {
            const double expected = k * double(x[i - size_t(d)]);
            if (std::fabs(double(y[i]) - expected) > 1e-6 * std::fabs(expected) + 1e-9) return -1;
        }
        if (found >= 0 && found != d) return -1;
        found = d;
    }
    return found;
}

// The engine's blocks of a real-time render: as asked, the last one shorter; an engine that
// calls in blocks of its own (the largest it served differs) is followed with its size, padded.
struct EngineBlocks {
    int32_t size = 0;
    bool padded = false;
};

// The reference host opened as a trial's process is: the same core lib, rate and frames per call.
class Reference {
public:
    bool Open(const Context& c, int32_t rate, int32_t framesPerCall, Check& check, const std::string& where) {
        std::string error;
        if (!host_.Load(c.coreLib.lib.path, c.coreLib.lib.entryName, error) ||
            !host_.OpenAsProcess(nullptr, float(rate), framesPerCall, error)) {
            check.Fail(where + ": the reference host could not open " + c.coreLib.lib.path + ": " + error);
            return false;
        }
        return true;
    }
    Effect& host() { return host_; }

    // The input through the effect as the type's process renders it.
    bool Render(const TypeInfo& type, const Signal& in, const EngineBlocks& engine, int32_t offlineBlock, Signal& out,
                Check& check, const std::string& where) {
        const int64_t frames = in.empty() ? 0 : int64_t(in[0].size());
        out.assign(size_t(std::max<int16_t>(type.outputs, 0)), std::vector<float>(size_t(frames), 0.0f));
        if (!type.realtime) {
            std::vector<float> taken;
            std::string error;
            if (!host_.RenderOffline(in[0], offlineBlock, taken, error)) {
                check.Fail(where + ": the reference render did not end: " + error);
                return false;
            }
            for (auto& channel : out) channel = taken;
            return true;
        }
        const int32_t block = std::max(engine.size, 1);
        const size_t length = static_cast<size_t>(block);
        std::vector<float> in0(length), in1(length), out0(length), out1(length);
        const auto& second = in.size() > 1 ? in[1] : in[0];
        for (int64_t offset = 0; offset < frames; offset += block) {
            const int32_t n = int32_t(std::min<int64_t>(block, frames - offset));
            std::fill(in0.begin(), in0.end(), 0.0f);
            std::fill(in1.begin(), in1.end(), 0.0f);
            std::copy_n(in[0].begin() + offset, n, in0.begin());
            std::copy_n(second.begin() + offset, n, in1.begin());
            host_.ProcessBlock(in0.data(), in1.data(), out0.data(), out1.data(), engine.padded ? block : n);
            if (out.size() == 1) {
                // A mono type gives out the channel the module takes for its second output.
                std::copy_n(out1.begin(), n, out[0].begin() + offset);
            } else {
                std::copy_n(out0.begin(), n, out[0].begin() + offset);
                std::copy_n(out1.begin(), n, out[1].begin() + offset);
            }
        }
        return true;
    }

private:
    Effect host_;
};

// One process of a type at a rate and block, rendered as the host renders its kind: the rate
// (and the engine's quantum for blocks above it) set before the process is created, both put
// back when the trial ends.
class Trial {
public:
    Trial(Context& c, const TypeInfo& type, int32_t rate, int32_t block)
            : c_(c), type_(type), rate_(rate), block_(block), quantum_(sim_FicGetMaximumNIMBQuantum()) {
        // The engine's blocks never exceed its quantum; an offline block may, and the process then
        // calls its effect in pieces of the quantum.
        const int32_t quantum = std::max(quantum_, kDefaultQuantum);
        sim_engine_set_max_quantum(type.realtime ? std::max(block_, quantum) : quantum);
    }
    ~Trial() {
        process_.reset();
        sim_engine_set_max_quantum(quantum_);
        c_.module.Call(sel::kSetSampleRate, kDefaultRate);
    }
    Trial(const Trial&) = delete;
    Trial& operator=(const Trial&) = delete;

    std::string where() const { return Where(type_.id, rate_, block_); }
    int32_t reference() const { return process_ ? process_->reference() : 0; }
    int32_t rate() const { return rate_; }
    int32_t block() const { return block_; }
    const TypeInfo& type() const { return type_; }
    const simdriver::RenderStats& stats() const { return stats_; }
    // The frames per effect call of a process made now: the engine's maximum quantum.
    int32_t FramesPerCall() const {
        const int32_t q = sim_FicGetMaximumNIMBQuantum();
        return q >= 1 ? q : kModuleDefaultFramesPerCall;
    }
    // The engine blocks of the last real-time render.
    EngineBlocks Engine(int64_t frames) const {
        const int32_t asked = int32_t(std::min<int64_t>(block_, std::max<int64_t>(frames, 1)));
        if (stats_.largestBlock == 0 || stats_.largestBlock == asked) return {block_, false};
        return {stats_.largestBlock, true};
    }

    bool Open(Check& check) {
        if (const int32_t r = c_.module.Call(sel::kSetSampleRate, rate_); r != 0)
            return check.Expect(false, where() + ": setting the sample rate failed: error " + std::to_string(r));
        process_ = std::make_unique<ScopedProcess>(c_.module, type_.id);
        return check.Expect(process_->ok(),
                            where() + ": creating a process failed: error " + std::to_string(process_->result()));
    }

    // The reference host opened as this trial's process.
    bool OpenReference(Reference& ref, Check& check) const {
        return ref.Open(c_, rate_, FramesPerCall(), check, where());
    }

    // The latency the process reports now (its long status; 0 when it answers none).
    int32_t Latency() const { return simdriver::ProcessLatency(c_.module, type_.id, reference()); }

    // Switches the master bypass on as the host does: the set, then the host's idle, which
    // delivers the value. False (with the reason in `why`) when the type has no master bypass.
    bool BypassOn(Check& check, std::string& why) {
        int32_t control = 0;
        const int32_t r = c_.module.Call(sel::kGetMasterBypassControl, type_.id, reference(), &control);
        if (r != 0 || control <= 0) {
            why = Quoted(type_.id) + " names no master bypass control (answer " + std::to_string(r) + ", control " +
                  std::to_string(control) + ")";
            return false;
        }
        if (const int32_t set = SetControl(c_.module, type_.id, reference(), control, INT32_MAX); set != 0) {
            check.Fail(where() + ": switching the master bypass (control " + std::to_string(control) +
                       ") on failed: error " + std::to_string(set));
            return false;
        }
        c_.module.HostIdle();
        const int32_t value = ControlValue(c_.module, type_.id, reference(), control);
        return check.Expect(value > 0, where() + ": the master bypass (control " + std::to_string(control) +
                                           ") reads " + std::to_string(value) + " after it was switched on");
    }

    // Sets a parameter's control as the host's editor does.
    bool SetParameterControl(int32_t parameter, int32_t value, Check& check) {
        const int32_t control = bridge::ControlIndexOfParameter(parameter);
        if (const int32_t r = SetControl(c_.module, type_.id, reference(), control, value); r != 0) {
            check.Fail(where() + ": setting control " + std::to_string(control) + " failed: error " +
                       std::to_string(r));
            return false;
        }
        c_.module.HostIdle();
        return true;
    }

    // Renders the input (one channel per input of the type) into `out`: false with the failure
    // recorded.
    bool Render(const Signal& in, Signal& out, Check& check) {
        const int64_t frames = in.empty() ? 0 : int64_t(in[0].size());
        out.assign(size_t(std::max<int16_t>(type_.outputs, 0)), std::vector<float>(size_t(frames), 0.0f));
        simdriver::RenderJob job;
        job.typeID = type_.id;
        job.reference = reference();
        job.frames = frames;
        for (const auto& channel : in) job.input.push_back(channel.data());
        for (auto& channel : out) job.output.push_back(channel.data());
        job.blockSize = block_;
        job.sampleRate = rate_;
        std::string error;
        const int32_t r = type_.realtime ? simdriver::RenderRealTime(c_.module, job, stats_, error)
                                         : simdriver::RenderOffline(c_.module, job, stats_, error);
        return check.Expect(r == 0, where() + ": rendering failed: " + error);
    }

private:
    Context& c_;
    const TypeInfo& type_;
    int32_t rate_, block_;
    int32_t quantum_;
    std::unique_ptr<ScopedProcess> process_;
    simdriver::RenderStats stats_;
};

// Frames of a short render at this level: a few blocks and never less than a fraction of a second.
int64_t Frames(const Context& c, int32_t block) { return int64_t(c.Rounds(1)) * 3000 + 2 * int64_t(block); }

// Runs `each` for every type that `wanted` accepts at every rate and block of the level.
struct Sweep {
    int32_t renders = 0;
    int64_t frames = 0;
    std::set<uint32_t> types;
};
void ForEach(Context& c, Check& check, const std::vector<int32_t>& blocks,
             const std::function<bool(const TypeInfo&)>& wanted,
             const std::function<void(const TypeInfo&, int32_t rate, int32_t block, Sweep&)>& each, Sweep& sweep) {
    for (const TypeInfo& type : c.types) {
        if (!wanted(type)) continue;
        if (type.inputs < 1 || type.outputs < 1 || type.inputs > 2 || type.outputs > 2) {
            check.Fail(Quoted(type.id) + " has " + std::to_string(type.inputs) + " inputs and " +
                       std::to_string(type.outputs) + " outputs, which the host cannot render");
            continue;
        }
        sweep.types.insert(type.id);
        for (const int32_t rate : kRates)
            for (const int32_t block : blocks) {
                each(type, rate, block, sweep);
                ++sweep.renders;
            }
    }
}

std::string Rendered(const Sweep& s, const std::vector<int32_t>& blocks) {
    return std::to_string(s.types.size()) + (s.types.size() == 1 ? " type" : " types") + " x 3 rates x " +
           std::to_string(blocks.size()) + " blocks (" + List(blocks) + "): " + std::to_string(s.renders) +
           " renders, " + std::to_string(s.frames) + " frames";
}

bool Any(const TypeInfo&) { return true; }
bool RealTime(const TypeInfo& t) { return t.realtime; }
bool Offline(const TypeInfo& t) { return !t.realtime; }

// Without the core lib there is nothing to compare with: the load tests say why.
bool HaveCoreLib(const Context& c, Check& check) {
    if (!c.coreLib.lib.path.empty()) return true;
    check.Skip("the module loaded no core lib: no reference to compare with");
    return false;
}

// The input through a fresh reference, as the trial's process renders it.
bool RenderReference(const Trial& trial, const Signal& in, Signal& out, Check& check) {
    Reference ref;
    if (!trial.OpenReference(ref, check)) return false;
    const int64_t frames = in.empty() ? 0 : int64_t(in[0].size());
    return ref.Render(trial.type(), in, trial.Engine(frames), trial.block(), out, check, trial.where());
}

// Whether two fresh references give the same output for the same input, once per type: an
// effect finding when not (it is then compared by level only).
class Determinism {
public:
    bool Deterministic(const Trial& trial, const Signal& in, const Signal& first, Check& check) {
        const auto known = known_.find(trial.type().id);
        if (known != known_.end()) return known->second;
        Signal again;
        if (!RenderReference(trial, in, again, check)) return true;
        const Difference d = Compare(again, first, 0);
        if (d.any)
            check.EffectFinding(trial.where() +
                                ": the effect is not deterministic: two instances of it render the same "
                                "input differently (" +
                                Describe(d, "the first") + "); compared by level only");
        return known_[trial.type().id] = !d.any;
    }

private:
    std::map<uint32_t, bool> known_;
};

// The module's output against the reference's, shifted: equal bit for bit, or (for an effect
// that is not deterministic) in level. False with the failure recorded.
bool MatchReference(const Trial& trial, const Signal& module, const Signal& reference, int64_t shift,
                    bool deterministic, const std::string& what, Check& check) {
    if (!deterministic) {
        const double db = LevelDifferenceDb(module, reference);
        return check.Expect(db <= kLevelToleranceDb, trial.where() + ": " + what +
                                                         ": its level differs from the "
                                                         "reference's by " +
                                                         Number(db) + " dB");
    }
    const Difference d = Compare(module, reference, shift);
    if (!d.any) return true;
    check.Fail(trial.where() + ": " + what + ": " + Describe(d));
    return false;
}

// ---- The tests ----------------------------------------------------------------------------------

void Finite(Context& c, Check& check) {
    std::mt19937_64 random = c.Random("render.finite");
    const std::vector<int32_t> blocks = Blocks(c, random);
    Sweep sweep;
    bool found = false;
    ForEach(
        c, check, blocks, Any,
        [&](const TypeInfo& type, int32_t rate, int32_t block, Sweep& s) {
            Trial trial(c, type, rate, block);
            if (!trial.Open(check)) return;
            const Signal in = NoiseAndTone(size_t(type.inputs), Frames(c, block), rate, random);
            Signal out;
            if (!trial.Render(in, out, check)) return;
            s.frames += int64_t(in[0].size());
            std::string what;
            if (AllFinite(out, what)) return;
            // Whose: the effect's own when the reference gives out the same.
            Signal ref;
            std::string refWhat;
            if (c.coreLib.lib.path.empty() || !RenderReference(trial, in, ref, check))
                return check.Fail(trial.where() + ": " + what);
            if (!AllFinite(ref, refWhat)) {
                if (!found) check.EffectFinding(trial.where() + ": the effect's own output is not finite: " + refWhat);
                found = true;
            } else {
                check.Fail(trial.where() + ": " + what + " where the reference's output is finite");
            }
        },
        sweep);
    check.Note(Rendered(sweep, blocks) + " of noise and tones" +
               (check.Failed() || check.HasEffectFindings() ? "" : ", every sample finite"));
}

void Silence(Context& c, Check& check) {
    std::mt19937_64 random = c.Random("render.silence");
    const std::vector<int32_t> blocks = Blocks(c, random);
    Sweep sweep;
    bool found = false;
    ForEach(
        c, check, blocks, Any,
        [&](const TypeInfo& type, int32_t rate, int32_t block, Sweep& s) {
            Trial trial(c, type, rate, block);
            if (!trial.Open(check)) return;
            const Signal in(size_t(type.inputs), std::vector<float>(size_t(Frames(c, block)), 0.0f));
            Signal out;
            if (!trial.Render(in, out, check)) return;
            s.frames += int64_t(in[0].size());
            std::string what;
            if (AllSilent(out, what)) return;
            Signal ref;
            std::string refWhat;
            if (c.coreLib.lib.path.empty() || !RenderReference(trial, in, ref, check))
                return check.Fail(trial.where() + ": silence in, " + what + " out");
            if (!AllSilent(ref, refWhat)) {
                if (!found)
                    check.EffectFinding(trial.where() +
                                        ": the effect is not silent in silence (a DC offset, noise or a "
                                        "synth): " +
                                        refWhat + " out of the reference");
                found = true;
            } else {
                check.Fail(trial.where() + ": silence in, " + what + " out, where the reference is silent");
            }
        },
        sweep);
    check.Note(Rendered(sweep, blocks) + " of silence" +
               (check.Failed() || check.HasEffectFindings() ? "" : ", all silent out"));
}

void MatchesReference(Context& c, Check& check) {
    if (!HaveCoreLib(c, check)) return;
    std::mt19937_64 random = c.Random("render.reference");
    const std::vector<int32_t> blocks = Blocks(c, random);
    Sweep sweep;
    Determinism determinism;
    ForEach(
        c, check, blocks, Any,
        [&](const TypeInfo& type, int32_t rate, int32_t block, Sweep& s) {
            Trial trial(c, type, rate, block);
            // The reference is opened first and renders last: an effect whose instances share their
            // state sees the same on both.
            Reference ref;
            if (!trial.OpenReference(ref, check) || !trial.Open(check)) return;
            const Signal in = NoiseAndTone(size_t(type.inputs), Frames(c, block), rate, random);
            Signal out, expected;
            if (!trial.Render(in, out, check)) return;
            if (!ref.Render(type, in, trial.Engine(int64_t(in[0].size())), block, expected, check, trial.where()))
                return;
            s.frames += int64_t(in[0].size());
            std::string what;
            if (!AllFinite(expected, what)) return;  // render.finite's
            MatchReference(
                trial, out, expected, 0, determinism.Deterministic(trial, in, expected, check),
                std::string(type.realtime ? "the output" : "the aligned output") + " differs from the reference",
                check);
        },
        sweep);
    check.Note(Rendered(sweep, blocks) + " of noise and tones" +
               (check.Failed() ? "" : ", each equal to the reference host's") + " (running " + c.coreLib.lib.path +
               ", entry " + c.coreLib.lib.entryName + ")");
}

void Latency(Context& c, Check& check) {
    if (!HaveCoreLib(c, check)) return;
    std::mt19937_64 random = c.Random("render.latency");
    const std::vector<int32_t> blocks = Blocks(c, random);
    Sweep sweep;
    std::set<int32_t> latencies;
    bool undeclared = false;
    Determinism determinism;
    ForEach(
        c, check, blocks, RealTime,
        [&](const TypeInfo& type, int32_t rate, int32_t block, Sweep& s) {
            Trial trial(c, type, rate, block);
            if (!trial.Open(check)) return;
            const int32_t reported = trial.Latency();
            if (!check.Expect(reported >= 0 && reported <= 10 * rate, trial.where() + ": the reported latency " +
                                                                          std::to_string(reported) +
                                                                          " samples is not one of 0 to ten seconds"))
                return;
            const Signal in = NoiseAndTone(size_t(type.inputs), Frames(c, block) + reported, rate, random);
            Signal out, expected;
            if (!trial.Render(in, out, check)) return;
            s.frames += int64_t(in[0].size());
            const int32_t after = trial.stats().latencyAfter;
            latencies.insert(after);
            // The reference aligned by the effect's latency (as it reads once processed), delayed by the module's.
            Reference again;
            if (!trial.OpenReference(again, check)) return;
            if (!again.Render(type, in, trial.Engine(int64_t(in[0].size())), block, expected, check, trial.where()))
                return;
            const int32_t declared = again.host().Latency();
            const int64_t shift = int64_t(declared) - after;
            std::string what;
            if (!AllFinite(expected, what)) return;
            if (determinism.Deterministic(trial, in, expected, check))
                MatchReference(trial, out, expected, shift, true,
                               "the reported latency " + std::to_string(after) + " (the effect declares " +
                                   std::to_string(declared) + "): the output is not the reference delayed by it",
                               check);
            if (!undeclared) {
                const int64_t delay = ExactDelay(in, expected);
                if (delay >= 0 && delay != declared) {
                    check.EffectFinding(trial.where() + ": the effect delays its input by " + std::to_string(delay) +
                                        " samples but declares a latency of " + std::to_string(declared));
                    undeclared = true;
                }
            }
        },
        sweep);
    if (sweep.types.empty()) return check.Skip("no real-time type");
    std::vector<int32_t> seen(latencies.begin(), latencies.end());
    check.Note(Rendered(sweep, blocks) + "; latencies reported: " + List(seen) +
               (check.Failed() ? "" : ", the output the reference delayed by each"));
}

// A setting at which the reference's output differs from the dry input: the defaults, or else a
// parameter moved to an end of its range. Answers the parameter (-1: the defaults) and the value.
struct Setting {
    int32_t parameter = -1;
    int32_t value = 0;
    bool found = false;
};

bool Differs(const Signal& out, const Signal& dry) { return Compare(out, dry, 0).any; }

void Heard(Context& c, Check& check) {
    if (!HaveCoreLib(c, check)) return;
    std::mt19937_64 random = c.Random("render.heard");
    std::vector<std::string> heard;
    bool synth = false;
    for (const TypeInfo& type : c.types) {
        if (type.inputs < 1 || type.outputs < 1 || type.inputs > 2 || type.outputs > 2) continue;
        Trial trial(c, type, kDefaultRate, kDefaultQuantum);
        const Signal in = NoiseAndTone(size_t(type.inputs), Frames(c, kDefaultQuantum), kDefaultRate, random);
        // The setting, found on the reference; the reference's output at it.
        Setting setting;
        Signal expected;
        int32_t refLatency = 0;
        const int32_t parameters = c.coreLib.lib.facts.parameters;
        for (int32_t p = -1; p < std::min(parameters, 32) && !setting.found; ++p)
            for (const int32_t value : {INT32_MAX, INT32_MIN}) {
                Reference ref;
                if (!trial.OpenReference(ref, check)) return;
                if (p >= 0) ref.host().SetControlValue(p, value);
                if (!ref.Render(type, in, {kDefaultQuantum, false}, kDefaultQuantum, expected, check, trial.where()))
                    return;
                refLatency = type.realtime ? ref.host().Latency() : 0;
                if (Differs(expected, Dry(in, expected.size(), refLatency))) {
                    setting = {p, value, true};
                    break;
                }
                if (p < 0) break;
            }
        if (!setting.found) {
            check.Note(Quoted(type.id) +
                       ": no setting of the first parameters makes the reference's output differ "
                       "from the dry input");
            continue;
        }
        if (!trial.Open(check)) return;
        if (setting.parameter >= 0 && !trial.SetParameterControl(setting.parameter, setting.value, check)) return;
        Signal out;
        if (!trial.Render(in, out, check)) return;
        const int32_t latency = type.realtime ? trial.stats().latencyAfter : 0;
        const std::string at = setting.parameter < 0 ? std::string("at the defaults")
                                                     : "with parameter " + std::to_string(setting.parameter) +
                                                           (setting.value > 0 ? " at its top" : " at its bottom");
        if (!check.Expect(Differs(out, Dry(in, out.size(), latency)),
                          trial.where() + ": " + at +
                              " the reference's output differs from the dry input, but the "
                              "module gives out the dry input (delayed by its latency " +
                              std::to_string(latency) + ")"))
            continue;
        heard.push_back(Quoted(type.id));
        // A synth: the reference gives out the same for silence as for the input.
        if (!synth) {
            Reference ref;
            if (!trial.OpenReference(ref, check)) return;
            if (setting.parameter >= 0) ref.host().SetControlValue(setting.parameter, setting.value);
            Signal quiet;
            const Signal silence(in.size(), std::vector<float>(in[0].size(), 0.0f));
            if (ref.Render(type, silence, {kDefaultQuantum, false}, kDefaultQuantum, quiet, check, trial.where()) &&
                !Compare(quiet, expected, 0).any && Rms(quiet) > 0) {
                check.EffectFinding(trial.where() +
                                    ": the effect ignores its input (a synth or a generator): its "
                                    "output for silence is the same as for noise and tones");
                synth = true;
            }
        }
    }
    if (heard.empty() && !check.Failed() && !check.HasEffectFindings())
        return check.Skip("no setting of the first parameters makes the reference's output differ from the dry input");
    if (!check.Failed() && !heard.empty()) {
        std::string list;
        for (const auto& t : heard) list += (list.empty() ? "" : ", ") + t;
        check.Note("heard in " + list + ": the module's output differs from the dry input as the reference's does");
    }
}

void Untouched(Context& c, Check& check) {
    if (!HaveCoreLib(c, check)) return;
    std::mt19937_64 random = c.Random("render.untouched");
    std::vector<std::string> done;
    Determinism determinism;
    for (const TypeInfo& type : c.types) {
        if (type.inputs < 1 || type.outputs < 1 || type.inputs > 2 || type.outputs > 2) continue;
        Trial trial(c, type, kDefaultRate, kDefaultQuantum);
        if (!trial.Open(check)) return;
        // What a host does with a new process before it plays: every control's name and value
        // text read (which the module may learn on an instance of its own).
        for (const ControlInfo& control : ReadControls(c.module, type.id, trial.reference()))
            ValueText(c.module, type.id, trial.reference(), control.index, control.value);
        const Signal in = NoiseAndTone(size_t(type.inputs), Frames(c, kDefaultQuantum), kDefaultRate, random);
        Signal out, expected;
        if (!trial.Render(in, out, check)) return;
        // Opened only now, after whatever the module did while it made the process.
        if (!RenderReference(trial, in, expected, check)) return;
        std::string what;
        if (!AllFinite(expected, what)) continue;
        if (MatchReference(trial, out, expected, 0, determinism.Deterministic(trial, in, expected, check),
                           "the first render of a new process differs from a fresh instance's (no parameter set): "
                           "the module changed the effect",
                           check))
            done.push_back(Quoted(type.id));
    }
    std::string list;
    for (const auto& t : done) list += (list.empty() ? "" : ", ") + t;
    if (!check.Failed() && !list.empty())
        check.Note("a new process of " + list + " renders as a fresh instance of the effect");
}

void LateLatency(Context& c, Check& check) {
    if (!HaveCoreLib(c, check)) return;
    std::mt19937_64 random = c.Random("render.late-latency");
    std::string seen;
    bool any = false;
    Determinism determinism;
    for (const TypeInfo& type : c.types) {
        if (type.inputs < 1 || type.outputs < 1 || type.inputs > 2 || type.outputs > 2) continue;
        any = true;
        Trial trial(c, type, kDefaultRate, kDefaultQuantum);
        Reference ref;
        if (!trial.OpenReference(ref, check) || !trial.Open(check)) return;
        const int32_t before = ref.host().Latency();
        const Signal in = NoiseAndTone(size_t(type.inputs), Frames(c, kDefaultQuantum) + 4096, kDefaultRate, random);
        Signal out, expected;
        if (!trial.Render(in, out, check)) return;
        if (!ref.Render(type, in, trial.Engine(int64_t(in[0].size())), kDefaultQuantum, expected, check, trial.where()))
            return;
        const int32_t after = ref.host().Latency();
        const int32_t reported = trial.Latency();
        // A latency changed after the first processing call without a word to the host: no host
        // can know it.
        if (const int32_t declared = std::clamp(ref.host().DeclaredLatency(), 0, Effect::kMaxLatency);
            declared != after)
            check.EffectFinding(trial.where() + ": the effect's initialDelay became " + std::to_string(declared) +
                                " while it processed, but it told the host " + std::to_string(after) +
                                " (it did not call audioMasterIOChanged)");
        seen += (seen.empty() ? "" : "; ") + Quoted(type.id) + " " + std::to_string(before) + " then " +
                std::to_string(after);
        if (!check.Expect(reported == std::min(after, int32_t(Effect::kMaxLatency)),
                          trial.where() + ": the effect's latency is " + std::to_string(after) +
                              " once it processed (" + std::to_string(before) + " before), the module reports " +
                              std::to_string(reported)))
            continue;
        std::string what;
        if (!AllFinite(expected, what) || !type.realtime) continue;  // the offline type: render.offline-aligned
        // The output lines up with the latency reported: past the first block, the reference
        // delayed by it.
        Signal tail = out, refTail = expected;
        const size_t skip = size_t(std::min<int64_t>(kDefaultQuantum, int64_t(in[0].size())));
        for (auto& ch : tail) ch.erase(ch.begin(), ch.begin() + ptrdiff_t(skip));
        for (auto& ch : refTail) ch.erase(ch.begin(), ch.begin() + ptrdiff_t(skip));
        MatchReference(trial, tail, refTail, 0, determinism.Deterministic(trial, in, expected, check),
                       "after the latency became " + std::to_string(after) + ", the output past the first block",
                       check);
    }
    if (!any) return check.Skip("no type to render");
    if (!check.Failed())
        check.Note("latency before and after the first processing call: " + seen + "; reported as such");
}

void BypassAligned(Context& c, Check& check) {
    std::mt19937_64 random = c.Random("render.bypass-aligned");
    const std::vector<int32_t> blocks = Blocks(c, random);
    Sweep sweep;
    std::string noBypass;
    ForEach(
        c, check, blocks, RealTime,
        [&](const TypeInfo& type, int32_t rate, int32_t block, Sweep& s) {
            Trial trial(c, type, rate, block);
            if (!trial.Open(check)) return;
            std::string why;
            if (!trial.BypassOn(check, why)) {
                if (!why.empty()) noBypass = why;
                return;
            }
            // A few blocks of silence first, then the host's idle: an effect that tells its latency only
            // once it processes has the lines of its new latency from then on.
            const Signal prime(size_t(type.inputs), std::vector<float>(size_t(2 * block + 1024), 0.0f));
            Signal primed;
            if (!trial.Render(prime, primed, check)) return;
            c.module.HostIdle();
            const int32_t latency = trial.Latency();
            const Signal in = NoiseAndTone(size_t(type.inputs), Frames(c, block) + latency, rate, random);
            Signal out;
            if (!trial.Render(in, out, check)) return;
            s.frames += int64_t(in[0].size());
            const int32_t after = trial.stats().latencyAfter;
            if (after != latency)
                check.Note(trial.where() + ": the latency changed from " + std::to_string(latency) + " to " +
                           std::to_string(after) + " while rendering; compared past the first block");
            const Signal dry = Dry(in, out.size(), after);
            Signal tail = out, dryTail = dry;
            const size_t skip = after != latency ? size_t(std::min<int64_t>(block, int64_t(in[0].size()))) : 0;
            for (auto& ch : tail) ch.erase(ch.begin(), ch.begin() + ptrdiff_t(skip));
            for (auto& ch : dryTail) ch.erase(ch.begin(), ch.begin() + ptrdiff_t(skip));
            const Difference d = Compare(tail, dryTail, 0);
            if (d.any)
                check.Fail(trial.where() +
                           ": with the master bypass on, the output is not the dry input delayed by the "
                           "latency " +
                           std::to_string(after) + ": " + Describe(d, "the dry input"));
        },
        sweep);
    if (sweep.frames == 0 && !noBypass.empty() && !check.Failed()) return check.Skip(noBypass);
    if (sweep.types.empty()) return check.Skip("no real-time type");
    check.Note(Rendered(sweep, blocks) + " with the master bypass on" +
               (check.Failed() ? "" : ": the dry input delayed by the latency") +
               (noBypass.empty() ? "" : "; " + noBypass));
}

void OfflineAligned(Context& c, Check& check) {
    std::mt19937_64 random = c.Random("render.offline-aligned");
    const std::vector<int32_t> blocks = Blocks(c, random);
    Sweep sweep;
    Determinism determinism;
    const bool reference = !c.coreLib.lib.path.empty();
    ForEach(
        c, check, blocks, Offline,
        [&](const TypeInfo& type, int32_t rate, int32_t block, Sweep& s) {
            Trial trial(c, type, rate, block);
            if (!trial.Open(check)) return;
            const Signal in = NoiseAndTone(size_t(type.inputs), Frames(c, block), rate, random);
            Signal out;
            if (!trial.Render(in, out, check)) return;
            s.frames += int64_t(in[0].size());
            if (!reference) return;
            // The effect's own output with its latency taken off, as long as the input.
            Signal expected;
            if (!RenderReference(trial, in, expected, check)) return;
            std::string what;
            if (!AllFinite(expected, what)) return;
            MatchReference(trial, out, expected, 0, determinism.Deterministic(trial, in, expected, check),
                           "the output is not the reference's aligned with the input (latency " +
                               std::to_string(trial.Latency()) + ")",
                           check);
        },
        sweep);
    if (sweep.types.empty()) return check.Skip("no offline type");
    if (!reference) return check.Skip("the module loaded no core lib: no reference to align with");
    check.Note(Rendered(sweep, blocks) + (check.Failed() ? "" : ": aligned with the input, as the reference"));
}

}  // namespace

std::vector<TestCase> RenderTests() {
    return {
        {"render.finite", "no NaN, infinity or denormal out for finite input, at every rate and block", Finite},
        {"render.silence", "silence in gives silence out", Silence},
        {"render.reference", "every type's output equals the reference host's bit for bit, at every rate and block",
         MatchesReference},
        {"render.latency",
         "the output is the reference delayed by the latency reported (real-time types); the effect's delays declared",
         Latency},
        {"render.heard", "with a setting the reference hears, the module's output differs from the dry input", Heard},
        {"render.untouched", "a new process's first render equals a fresh instance's", Untouched},
        {"render.late-latency", "a latency the effect tells once it processes is the one reported afterwards",
         LateLatency},
        {"render.bypass-aligned", "with the master bypass on, the dry input delayed by the latency comes out",
         BypassAligned},
        {"render.offline-aligned", "the offline render equals the reference's, aligned with its input", OfflineAligned},
    };
}

}  // namespace pihost::validate
