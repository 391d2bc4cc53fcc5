// pihost validate: rendering. Every type is rendered as the host renders it (real-time types on
// the engine's render thread, offline types by RenderAndCount) at the common rates and at engine
// or offline blocks from 1 to 4096 frames, and every output sample is looked at.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <set>

#include "Validate.h"
#include "ValidateTools.h"
#include "driver/Render.h"
#include "simhost/SimHost.h"

namespace pihost::validate {
namespace {

using Signal = std::vector<std::vector<float>>;

constexpr int32_t kRates[] = {44100, 48000, 96000};
constexpr int32_t kDefaultRate = 44100;
constexpr int32_t kDefaultQuantum = 1024;
constexpr int32_t kLargestBlock = 4096;
constexpr float kImpulse = 0.5f;
constexpr double kPi = 3.14159265358979323846;
// Below a 24-bit sample's smallest step: what "silence" may still hold.
constexpr float kSilence = 1.0f / 16777216.0f;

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

// Noise and a tone per channel, at most half of full scale.
Signal NoiseAndTone(size_t channels, int64_t frames, int32_t rate, std::mt19937_64& random) {
    std::uniform_real_distribution<float> noise(-0.25f, 0.25f);
    Signal in(channels, std::vector<float>(size_t(frames)));
    for (size_t c = 0; c < channels; ++c) {
        const double step = 2.0 * kPi * (440.0 * double(c + 1)) / double(rate);
        for (int64_t i = 0; i < frames; ++i) in[c][size_t(i)] = noise(random) + 0.25f * float(std::sin(step * double(i)));
    }
    return in;
}

Signal Impulse(size_t channels, int64_t frames, int64_t at) {
    Signal in(channels, std::vector<float>(size_t(frames), 0.0f));
    for (auto& channel : in) channel[size_t(at)] = kImpulse;
    return in;
}

// The frame of a channel's largest magnitude (the first of equals), or -1 when it is all zero.
int64_t Peak(const std::vector<float>& channel) {
    int64_t at = -1;
    float largest = 0.0f;
    for (size_t i = 0; i < channel.size(); ++i)
        if (std::fabs(channel[i]) > largest) {
            largest = std::fabs(channel[i]);
            at = int64_t(i);
        }
    return at;
}

// One process of a type at a rate and block, rendered as the host renders its kind: the rate
// (and the engine's quantum for blocks above it) set before the process is created, both put
// back when the trial ends.
class Trial {
public:
    Trial(Context& c, const TypeInfo& type, int32_t rate, int32_t block)
        : c_(c), type_(type), rate_(rate), block_(block), quantum_(sim_FicGetMaximumNIMBQuantum()) {}
    ~Trial() {
        process_.reset();
        sim_engine_set_max_quantum(quantum_);
        c_.module.Call(simdriver::RenderSelector::kSetSampleRate, kDefaultRate);
    }
    Trial(const Trial&) = delete;
    Trial& operator=(const Trial&) = delete;

    std::string where() const { return Where(type_.id, rate_, block_); }
    int32_t reference() const { return process_ ? process_->reference() : 0; }

    bool Open(Check& check) {
        sim_engine_set_max_quantum(std::max(block_, std::max(quantum_, kDefaultQuantum)));
        if (const int32_t r = c_.module.Call(simdriver::RenderSelector::kSetSampleRate, rate_); r != 0)
            return check.Expect(false, where() + ": setting the sample rate failed: error " + std::to_string(r));
        process_ = std::make_unique<ScopedProcess>(c_.module, type_.id);
        return check.Expect(process_->ok(),
                            where() + ": creating a process failed: error " + std::to_string(process_->result()));
    }

    // The latency the process reports (its long status; 0 when it answers none): true, or false
    // with the failure when it is negative or longer than ten seconds at the rate, which no
    // effect has and no render here is sized for.
    bool Latency(Check& check, int32_t& latency) const {
        int32_t status = 0;
        latency = c_.module.Call(simdriver::RenderSelector::kGetLongStatus, type_.id, reference(), &status) == 0 ? status : 0;
        return check.Expect(latency >= 0 && latency <= 10 * rate_,
                            where() + ": the reported latency " + std::to_string(latency) +
                                " samples is not one of 0 to ten seconds (" + std::to_string(10 * rate_) + ")");
    }

    // Switches the master bypass on as the host does: the set, then the host's idle, which
    // delivers the value. False (with the reason in `why`) when the type has no master bypass.
    bool BypassOn(Check& check, std::string& why) {
        int32_t control = 0;
        const int32_t r = c_.module.Call(simdriver::Selector::kGetMasterBypassControl, type_.id, reference(), &control);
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
        if (!check.Expect(value > 0, where() + ": the master bypass (control " + std::to_string(control) +
                                         ") reads " + std::to_string(value) + " after it was switched on"))
            return false;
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
        simdriver::RenderStats stats;
        std::string error;
        const int32_t r = type_.realtime ? simdriver::RenderRealTime(c_.module, job, stats, error)
                                         : simdriver::RenderOffline(c_.module, job, stats, error);
        return check.Expect(r == 0, where() + ": rendering failed: " + error);
    }

private:
    Context& c_;
    const TypeInfo& type_;
    int32_t rate_, block_;
    int32_t quantum_;
    std::unique_ptr<ScopedProcess> process_;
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
        if (type.inputs < 1 || type.outputs < 1 || (type.realtime && (type.inputs > 2 || type.outputs > 2))) {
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

void Finite(Context& c, Check& check) {
    std::mt19937_64 random = c.Random("render.finite");
    const std::vector<int32_t> blocks = Blocks(c, random);
    Sweep sweep;
    ForEach(c, check, blocks, Any, [&](const TypeInfo& type, int32_t rate, int32_t block, Sweep& s) {
        Trial trial(c, type, rate, block);
        if (!trial.Open(check)) return;
        const Signal in = NoiseAndTone(size_t(type.inputs), Frames(c, block), rate, random);
        Signal out;
        if (!trial.Render(in, out, check)) return;
        s.frames += int64_t(in[0].size());
        std::string what;
        if (!AllFinite(out, what)) check.Fail(trial.where() + ": " + what);
    }, sweep);
    check.Note(Rendered(sweep, blocks) + " of noise and tones" + (check.Failed() ? "" : ", every sample finite"));
}

void Silence(Context& c, Check& check) {
    std::mt19937_64 random = c.Random("render.silence");
    const std::vector<int32_t> blocks = Blocks(c, random);
    Sweep sweep;
    ForEach(c, check, blocks, Any, [&](const TypeInfo& type, int32_t rate, int32_t block, Sweep& s) {
        Trial trial(c, type, rate, block);
        if (!trial.Open(check)) return;
        const Signal in(size_t(type.inputs), std::vector<float>(size_t(Frames(c, block)), 0.0f));
        Signal out;
        if (!trial.Render(in, out, check)) return;
        s.frames += int64_t(in[0].size());
        std::string what;
        if (!AllFinite(out, what)) return check.Fail(trial.where() + ": " + what);
        for (size_t ch = 0; ch < out.size(); ++ch) {
            const int64_t at = Peak(out[ch]);
            if (at >= 0 && std::fabs(out[ch][size_t(at)]) > kSilence) {
                check.Fail(trial.where() + ": silence in, " + std::to_string(out[ch][size_t(at)]) + " out at frame " +
                           std::to_string(at) + " channel " + std::to_string(ch + 1));
                return;
            }
        }
    }, sweep);
    check.Note(Rendered(sweep, blocks) + " of silence" + (check.Failed() ? "" : ", all silent out"));
}

// An impulse through a fresh process: the frame of each output channel's peak, -1 for a silent
// channel; false when rendering failed (recorded).
bool ImpulsePeaks(Trial& trial, const TypeInfo& type, int64_t frames, int64_t at, std::vector<int64_t>& peaks,
                  Check& check) {
    Signal out;
    if (!trial.Render(Impulse(size_t(type.inputs), frames, at), out, check)) return false;
    std::string what;
    if (!AllFinite(out, what)) {
        check.Fail(trial.where() + ": " + what);
        return false;
    }
    peaks.clear();
    for (const auto& channel : out) peaks.push_back(Peak(channel));
    return true;
}

// Where the impulse goes in: past the first blocks, at a random place within a block.
int64_t ImpulseAt(int32_t block, std::mt19937_64& random) {
    return 1000 + int64_t(std::uniform_int_distribution<int32_t>(0, block - 1)(random));
}

void Latency(Context& c, Check& check) {
    std::mt19937_64 random = c.Random("render.latency");
    const std::vector<int32_t> blocks = Blocks(c, random);
    Sweep sweep;
    std::set<int32_t> latencies;
    ForEach(c, check, blocks, RealTime, [&](const TypeInfo& type, int32_t rate, int32_t block, Sweep& s) {
        Trial trial(c, type, rate, block);
        if (!trial.Open(check)) return;
        int32_t reported = 0;
        if (!trial.Latency(check, reported)) return;
        latencies.insert(reported);
        const int64_t at = ImpulseAt(block, random);
        const int64_t frames = at + reported + 2048 + 2 * int64_t(block);
        std::vector<int64_t> peaks;
        if (!ImpulsePeaks(trial, type, frames, at, peaks, check)) return;
        s.frames += frames;
        for (size_t ch = 0; ch < peaks.size(); ++ch) {
            if (peaks[ch] < 0) {
                check.Fail(trial.where() + ": channel " + std::to_string(ch + 1) + " is silent after an impulse at frame " +
                           std::to_string(at));
                return;
            }
            const int64_t measured = peaks[ch] - at;
            if (!check.Expect(measured == reported, trial.where() + ": latency reported " + std::to_string(reported) +
                                                        ", measured " + std::to_string(measured) + " (impulse at frame " +
                                                        std::to_string(at) + ", peak at " + std::to_string(peaks[ch]) +
                                                        " channel " + std::to_string(ch + 1) + ")"))
                return;
        }
    }, sweep);
    if (sweep.types.empty()) return check.Skip("no real-time type");
    std::vector<int32_t> seen(latencies.begin(), latencies.end());
    check.Note(Rendered(sweep, blocks) + "; latencies reported: " + List(seen) + (check.Failed() ? "" : ", as measured"));
}

void BypassAligned(Context& c, Check& check) {
    std::mt19937_64 random = c.Random("render.bypass-aligned");
    const std::vector<int32_t> blocks = Blocks(c, random);
    Sweep sweep;
    std::string noBypass;
    ForEach(c, check, blocks, Any, [&](const TypeInfo& type, int32_t rate, int32_t block, Sweep& s) {
        const int64_t at = ImpulseAt(block, random);
        std::vector<int64_t> plain, bypassed;
        int64_t frames = 0;
        {
            Trial trial(c, type, rate, block);
            if (!trial.Open(check)) return;
            int32_t latency = 0;
            if (!trial.Latency(check, latency)) return;
            frames = at + latency + 2048 + 2 * int64_t(block);
            if (!ImpulsePeaks(trial, type, frames, at, plain, check)) return;
        }
        Trial trial(c, type, rate, block);
        if (!trial.Open(check)) return;
        std::string why;
        if (!trial.BypassOn(check, why)) {
            if (!why.empty()) noBypass = why;
            return;
        }
        if (!ImpulsePeaks(trial, type, frames, at, bypassed, check)) return;
        s.frames += 2 * frames;
        for (size_t ch = 0; ch < plain.size(); ++ch)
            if (!check.Expect(plain[ch] == bypassed[ch],
                              trial.where() + ": impulse at frame " + std::to_string(at) + " channel " +
                                  std::to_string(ch + 1) + " comes out at " + std::to_string(plain[ch]) +
                                  " without bypass and at " + std::to_string(bypassed[ch]) + " with it"))
                return;
    }, sweep);
    if (sweep.frames == 0 && !noBypass.empty() && !check.Failed()) return check.Skip(noBypass);
    check.Note(Rendered(sweep, blocks) + ", each with and without the master bypass" + (check.Failed() ? "" : ": aligned") +
               (noBypass.empty() ? "" : "; " + noBypass));
}

void OfflineAligned(Context& c, Check& check) {
    std::mt19937_64 random = c.Random("render.offline-aligned");
    const std::vector<int32_t> blocks = Blocks(c, random);
    Sweep sweep;
    ForEach(c, check, blocks, Offline, [&](const TypeInfo& type, int32_t rate, int32_t block, Sweep& s) {
        Trial trial(c, type, rate, block);
        if (!trial.Open(check)) return;
        int32_t latency = 0;
        if (!trial.Latency(check, latency)) return;
        const int64_t at = ImpulseAt(block, random);
        const int64_t frames = at + latency + 2048 + 2 * int64_t(block);
        std::vector<int64_t> peaks;
        if (!ImpulsePeaks(trial, type, frames, at, peaks, check)) return;
        s.frames += frames;
        for (size_t ch = 0; ch < peaks.size(); ++ch)
            if (!check.Expect(peaks[ch] == at, trial.where() + ": impulse at frame " + std::to_string(at) +
                                                   " comes out at " + std::to_string(peaks[ch]) + " channel " +
                                                   std::to_string(ch + 1) + " (latency " + std::to_string(latency) +
                                                   ")"))
                return;
    }, sweep);
    if (sweep.types.empty()) return check.Skip("no offline type");
    check.Note(Rendered(sweep, blocks) + (check.Failed() ? "" : ": every impulse out where it went in"));
}

}  // namespace

std::vector<TestCase> RenderTests() {
    return {
        {"render.finite", "no NaN, infinity or denormal out for finite input, at every rate and block", Finite},
        {"render.silence", "silence in gives silence out", Silence},
        {"render.latency", "the reported latency equals the measured delay of an impulse (real-time types)", Latency},
        {"render.bypass-aligned", "with the master bypass on, the impulse comes out where it does without it",
         BypassAligned},
        {"render.offline-aligned", "the offline render is aligned with its input", OfflineAligned},
    };
}

}  // namespace pihost::validate
