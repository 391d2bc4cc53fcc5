// The bridge processes' renders on the probe: the real-time render in pieces of the frames per
// effect call with its latency-aligned bypass, the key input and the one-channel type; the
// offline render with its priming, input positions, calls of the block size the effect was told
// and dry pass-through; blocks longer than the work buffers; effects of many channels and of one
// output; the master bypass moved while the engine renders; a latency the effect tells late; and
// automation that the effect sends from inside a render.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "TestGroup.h"
#include "Watchdog.h"
#include "vsthost/PluginWrapper.h"
#include "bridge/WrapperBWPProcess.h"
#include "bridge/WrapperNIMBProcess.h"
#include "bridge/WrapperProcessGroup.h"
#include "framework/controls/PluginControl.h"
#include "probe/ProbeEffect.h"
#include "simhost/SimHost.h"
#include "identity/ModuleIdentity.h"

#if defined(__SANITIZE_ADDRESS__)
// Fresh allocations come filled with garbage, so that delay lines that are not cleared show.
extern "C" const char* __asan_default_options() { return "max_malloc_fill_size=16777216"; }
#endif

namespace {

using bridgetest::WithWatchdog;
using fwtest::GiveBackValueRequest;
using fwtest::Routine;

constexpr uint32_t kOffline = identity::kOfflineType;

// A signal that never repeats within a test and has no zeros: sample t of channel c.
float Sample(int64_t t, int c = 0) { return float((t * 7 + c * 131) % 9973 + 1) / 10000.0f * (c == 0 ? 1.0f : -1.0f); }

std::vector<float> Signal(int64_t from, int32_t n, int c = 0) {
    std::vector<float> out(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) out[size_t(i)] = Sample(from + i, c);
    return out;
}

// A real-time process whose type has a key input at port 3.
class CKeyedNIMBProcess : public CWrapperNIMBProcess {
public:
    CKeyedNIMBProcess() { fKeyInputStem = 3; }
};

// The ports of one process as the host connects them: the buffers of each block are exactly as
// long as the block, so that reading past them is caught.
class Rig {
public:
    // With inPlace the host hands the same buffer as input and output, as engines often do.
    Rig(CEffectProcessBW& process, int channels, bool key = false, bool inPlace = false)
            : fProcess(process), fChannels(channels), fInPlace(inPlace) {
        for (int c = 0; c < channels; ++c) {
            EXPECT_EQ(process.ConnectInput(c + 1, &fIn[c]), 0);
            EXPECT_EQ(process.ConnectOutput(c + 1, &fOut[c]), 0);
        }
        if (key) {
            EXPECT_EQ(process.ConnectInput(3, &fKey), 0);
        }
    }

    // Renders one block (channel 1 ignored with one channel, key ignored without a key port);
    // the outputs' produced samples are appended to output[c]. Answers RenderAndCount's count.
    int32_t Block(const std::vector<float>& left, const std::vector<float>& right = {},
                  const std::vector<float>& key = {}) {
        const int32_t n = int32_t(left.size());
        fInBuffer[0] = left;
        fInBuffer[1] = right.empty() ? left : right;
        fKeyBuffer = key.empty() ? std::vector<float>(size_t(n), 0.0f) : key;
        for (int c = 0; c < 2; ++c) {
            fOutBuffer[c].assign(size_t(n), -9.0f);
            fIn[c] = SPortRecord{fInBuffer[c].data(), n, 0, 0};
            fOut[c] = SPortRecord{fInPlace ? fInBuffer[c].data() : fOutBuffer[c].data(), n, 0, 0};
        }
        fKey = SPortRecord{fKeyBuffer.data(), n, 0, 0};
        int32_t count = 0;
        if (offlineRoutine != 0) {
            EXPECT_EQ(Routine(sel::kRenderAndCount, kOffline, offlineRoutine, &count), 0);
        } else {
            EXPECT_EQ(fProcess.RenderAndCount(&count), 0);
        }
        for (int c = 0; c < fChannels; ++c) {
            EXPECT_EQ(fIn[c].sampleCount, 0);
            EXPECT_EQ(fOut[c].sampleCount, count);
            const std::vector<float>& out = fInPlace ? fInBuffer[c] : fOutBuffer[c];
            output[c].insert(output[c].end(), out.begin(), out.begin() + count);
        }
        return count;
    }

    std::vector<float> output[2];
    // When set, the offline process of this reference renders through the routine table, as the
    // host renders it.
    ProcRef offlineRoutine = 0;

private:
    CEffectProcessBW& fProcess;
    int fChannels;
    bool fInPlace;
    SPortRecord fIn[2]{}, fOut[2]{}, fKey{};
    std::vector<float> fInBuffer[2], fOutBuffer[2], fKeyBuffer;
};

// What the effect was handed, channel by channel, in every audio call (the first four, or as
// many as it declares).
struct Seen {
    void Attach(probe::Config& config) {
        const int count = std::max({config.numInputs, config.numOutputs, 4});
        channel.resize(size_t(count));
        config.onAudio = [this, count](float* const* inputs, int32_t frames) {
            calls.push_back(frames);
            for (int c = 0; c < count; ++c)
                channel[size_t(c)].insert(channel[size_t(c)].end(), inputs[c], inputs[c] + frames);
        };
    }
    std::vector<int32_t> calls;
    std::vector<std::vector<float>> channel;
};

class RenderTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        probe::Reset();
        CWrapperProcess::SetEffectEntryForTests(&probe::Entry);
        sim_gestalt_remove(FourCC("hsds"));
        sim_engine_set_max_quantum(32);
    }
    void TearDown() override {
        process.reset();
        if (offline != nullptr) {
            EXPECT_EQ(Routine(sel::kDeleteProcess, kOffline, ref), 0);
        }
        offline = nullptr;
        FrameworkTest::TearDown();
        CWrapperProcess::SetEffectEntryForTests(nullptr);
        probe::Reset();
    }

    // A real-time process made in process (its type needs the component adaptor).
    template <class P = CWrapperNIMBProcess>
    P& RealTime(probe::Config config) {
        probe::SetNextConfig(std::move(config));
        process = std::make_unique<P>();
        // As the type does after construction: from here on the effect's notifications arrive.
        EXPECT_EQ(process->Initialize(), 0);
        return static_cast<P&>(*process);
    }
    // An offline process of the bridge's group (one channel), through the routine table.
    CWrapperBWPProcess& Offline(probe::Config config, bool messaging = false) {
        if (messaging) sim_gestalt_set(FourCC("hsds"), 0);
        probe::SetNextConfig(std::move(config));
        auto& group = MakeGroup<CWrapperProcessGroup>();
        group.EnableTypes(1);
        EXPECT_EQ(Routine(sel::kCreateProcess, kOffline, &ref), 0);
        offline = dynamic_cast<CWrapperBWPProcess*>(group.FindTypeByID(kOffline)->FindProcess(ref));
        EXPECT_NE(offline, nullptr);
        return *offline;
    }
    static void SetBypass(CWrapperProcess& p, bool on) { p.SetControlValueInternal(1, on ? INT32_MAX : INT32_MIN); }
    // The host's automation for the offline process: takes the value requests waiting now (not
    // those that they make the process send) and gives each back to its control. Answers the
    // values, in order.
    std::vector<int32_t> GiveBack() {
        std::vector<int32_t> values;
        SimValueRequest request{};
        for (int32_t n = sim_sds_value_requests(); n > 0 && GiveBackValueRequest(kOffline, ref, &request) >= 0; --n)
            values.push_back(request.value);
        return values;
    }

    std::unique_ptr<CWrapperProcess> process;
    CWrapperBWPProcess* offline = nullptr;
    ProcRef ref = 0;
};

// ---- Real time ---------------------------------------------------------------------------------

// The spec's render sample by sample, on a wrapper of its own: the reference for the block
// copies. Its dry history is unbounded, so it holds any latency.
class ReferenceRender {
public:
    ReferenceRender(int32_t framesPerCall, int32_t latency) : fFrames(framesPerCall), fLatency(latency) {
        EXPECT_EQ(fWrapper.LoadEntry(&probe::Entry), 0);
        fWrapper.SetSampleRate(44100.0f);
        fWrapper.SetBlockSize(framesPerCall);
        fWrapper.Resume();
        for (auto& w : fWork) w.assign(size_t(framesPerCall), 0.0f);
    }

    void Block(const float* in0, const float* in1, const float* key, int32_t n, bool bypass, float* out0, float* out1) {
        float* channels[4] = {fWork[0].data(), fWork[1].data(), fWork[2].data(), fWork[2].data()};
        int32_t i = 0, written = 0;
        for (int32_t s = 0; s < n; ++s) {
            fWork[0][size_t(i)] = in0[s];
            fWork[1][size_t(i)] = in1[s];
            fWork[2][size_t(i)] = key != nullptr ? key[s] : 0.0f;
            fDry[0].push_back(in0[s]);
            fDry[1].push_back(in1[s]);
            if (++i == fFrames || s == n - 1) {
                fWrapper.Process(channels, i, nullptr);
                if (!bypass) {
                    std::copy_n(fWork[0].data(), i, out0 + written);
                    std::copy_n(fWork[1].data(), i, out1 + written);
                    written += i;
                }
                i = 0;
            }
            if (bypass) {
                const int64_t t = int64_t(fDry[0].size()) - 1 - fLatency;
                out0[s] = t >= 0 ? fDry[0][size_t(t)] : 0.0f;
                out1[s] = t >= 0 ? fDry[1][size_t(t)] : 0.0f;
            }
        }
    }

private:
    CPluginWrapper fWrapper{nullptr};
    int32_t fFrames, fLatency;
    std::vector<float> fWork[3];
    std::vector<float> fDry[2];
};

TEST_F(RenderTest, BlocksReachTheEffectInPiecesOfTheFramesPerCall) {
    probe::Config config;
    Seen seen;
    seen.Attach(config);
    auto& p = RealTime(config);
    ASSERT_EQ(p.FramesPerEffectCall(), 32);
    Rig rig(p, 2);
    EXPECT_EQ(rig.Block(Signal(0, 100, 0), Signal(0, 100, 1)), 100);
    EXPECT_EQ(seen.calls, (std::vector<int32_t>{32, 32, 32, 4}));
    EXPECT_EQ(seen.channel[0], Signal(0, 100, 0));
    EXPECT_EQ(seen.channel[1], Signal(0, 100, 1));
    // Processed in place: the effect's output is what the host gets.
    for (int c = 0; c < 2; ++c)
        for (size_t t = 0; t < 100; ++t) ASSERT_EQ(rig.output[c][t], Sample(int64_t(t), c) * 0.5f) << c << " " << t;
    // A new block starts a new piece; an empty block calls nothing.
    EXPECT_EQ(rig.Block(Signal(100, 40, 0), Signal(100, 40, 1)), 40);
    EXPECT_EQ(rig.Block({}), 0);
    EXPECT_EQ(seen.calls, (std::vector<int32_t>{32, 32, 32, 4, 32, 8}));
    EXPECT_EQ(probe::Last()->CountCalls(probe::CallKind::Process), 0u);
}

// Bypassed, the output is the input delayed by the latency, silent before (the delay lines start
// cleared), and the effect goes on seeing every sample. 70000 is beyond 16-bit delay indices.
TEST_F(RenderTest, BypassIsTheInputDelayedByTheLatency) {
    for (int32_t latency : {0, 1, 100, 65535, 70000}) {
        probe::Config config;
        config.initialDelay = latency;
        config.record = false;
        Seen seen;
        seen.Attach(config);
        auto& p = RealTime(config);
        EXPECT_GE(p.DelayLength(), latency + 32);
        SetBypass(p, true);
        Rig rig(p, 2);
        const int32_t total = latency + 3000;
        for (int32_t at = 0; at < total; at += 4099) {
            const int32_t n = std::min(4099, total - at);
            ASSERT_EQ(rig.Block(Signal(at, n, 0), Signal(at, n, 1)), n);
        }
        for (int c = 0; c < 2; ++c) {
            ASSERT_EQ(rig.output[c].size(), size_t(total));
            for (int32_t t = 0; t < total; ++t) {
                const float expected = t < latency ? 0.0f : Sample(t - latency, c);
                ASSERT_EQ(rig.output[c][size_t(t)], expected)
                    << "latency " << latency << " channel " << c << " at " << t;
            }
        }
        EXPECT_EQ(seen.channel[0], Signal(0, total, 0)) << latency;
        process.reset();
    }
}

// Out of bypass the processed signal follows at once, in line with the bypassed one.
TEST_F(RenderTest, LeavingBypassGivesProcessedOutputAtOnce) {
    probe::Config config;
    config.initialDelay = 64;
    config.delaySamples = 64;  // the effect's output really is 64 samples late
    Seen seen;
    seen.Attach(config);
    auto& p = RealTime(config);
    Rig rig(p, 2);
    SetBypass(p, true);
    rig.Block(Signal(0, 1000, 0), Signal(0, 1000, 1));
    SetBypass(p, false);
    rig.Block(Signal(1000, 1000, 0), Signal(1000, 1000, 1));
    for (int c = 0; c < 2; ++c)
        for (int32_t t = 0; t < 2000; ++t) {
            const float dry = t < 64 ? 0.0f : Sample(t - 64, c);
            ASSERT_EQ(rig.output[c][size_t(t)], t < 1000 ? dry : dry * 0.5f) << c << " " << t;
        }
    EXPECT_EQ(seen.channel[0], Signal(0, 2000, 0));
    EXPECT_EQ(seen.channel[1], Signal(0, 2000, 1));
}

// Channels 2 and 3 are the key buffer: the key input when the process has one and it is
// connected, silence otherwise. The one-channel type gives the effect its signal twice.
TEST_F(RenderTest, KeyInputAndOneChannel) {
    struct Case {
        const char* name;
        bool keyed, connectKey;
        int channels;
    } cases[] = {{"no key input", false, false, 2},
                 {"key input not connected", true, false, 2},
                 {"key input", true, true, 2},
                 {"one channel", false, false, 1}};
    for (const Case& c : cases) {
        probe::Config config;
        Seen seen;
        seen.Attach(config);
        CWrapperProcess& p =
            c.keyed ? static_cast<CWrapperProcess&>(RealTime<CKeyedNIMBProcess>(config)) : RealTime(config);
        Rig rig(p, c.channels, c.connectKey);
        const std::vector<float> key = Signal(500, 70, 1);
        rig.Block(Signal(0, 70, 0), c.channels == 2 ? Signal(0, 70, 1) : std::vector<float>{}, key);
        const std::vector<float> expectedKey = c.connectKey ? key : std::vector<float>(70, 0.0f);
        EXPECT_EQ(seen.channel[2], expectedKey) << c.name;
        EXPECT_EQ(seen.channel[3], expectedKey) << c.name;
        EXPECT_EQ(seen.channel[0], Signal(0, 70, 0)) << c.name;
        EXPECT_EQ(seen.channel[1], c.channels == 2 ? Signal(0, 70, 1) : Signal(0, 70, 0)) << c.name;
        if (c.channels == 1) {
            EXPECT_EQ(rig.output[0].size(), 70u);
            EXPECT_EQ(rig.output[0][69], Sample(69) * 0.5f);
        }
        process.reset();
    }
}

// A host that hands the key input in the buffer of output 1: the effect still gets the key as
// the host placed it, and the output is written over it afterwards.
TEST_F(RenderTest, KeyInputInTheBufferOfAnOutput) {
    probe::Config config;
    Seen seen;
    seen.Attach(config);
    auto& p = RealTime<CKeyedNIMBProcess>(config);
    std::vector<float> left = Signal(0, 64, 0), right = Signal(0, 64, 1), out1(64), shared = Signal(300, 64, 1);
    const std::vector<float> key = shared;
    SPortRecord in0{left.data(), 64, 0, 0}, in1{right.data(), 64, 0, 0};
    SPortRecord out0{shared.data(), 64, 0, 0}, out1r{out1.data(), 64, 0, 0}, keyRecord{shared.data(), 64, 0, 0};
    ASSERT_EQ(p.ConnectInput(1, &in0), 0);
    ASSERT_EQ(p.ConnectInput(2, &in1), 0);
    ASSERT_EQ(p.ConnectInput(3, &keyRecord), 0);
    ASSERT_EQ(p.ConnectOutput(1, &out0), 0);
    ASSERT_EQ(p.ConnectOutput(2, &out1r), 0);
    int32_t count = 0;
    ASSERT_EQ(p.RenderAndCount(&count), 0);
    EXPECT_EQ(count, 64);
    EXPECT_EQ(seen.channel[2], key);
    EXPECT_EQ(seen.channel[0], left);
    for (int32_t i = 0; i < 64; ++i) ASSERT_EQ(shared[size_t(i)], left[size_t(i)] * 0.5f) << i;
}

// The block copies give exactly what the sample-by-sample render gives, over random block sizes,
// bypass switches, latencies, frames per call, one or two channels and a key input.
TEST_F(RenderTest, BlockCopiesMatchTheSampleBySampleRender) {
    std::mt19937 random(20240611);
    struct Case {
        int32_t frames, latency;
        int channels;
        bool inPlace;
    } cases[] = {{32, 0, 2, false},  {32, 31, 2, false},    {32, 33, 1, false},
                 {7, 100, 2, false}, {512, 1000, 2, false}, {32, 65600, 2, false},
                 {1, 5, 1, false},   {32, 40, 2, true},     {32, 7, 1, true}};
    for (const Case& c : cases) {
        sim_engine_set_max_quantum(c.frames);
        probe::Config config;
        config.initialDelay = c.latency;
        config.delaySamples = 37;
        config.record = false;
        auto& p = RealTime<CKeyedNIMBProcess>(config);
        ASSERT_EQ(p.FramesPerEffectCall(), c.frames);
        ReferenceRender reference(c.frames, c.latency);
        Rig rig(p, c.channels, true, c.inPlace);
        std::vector<float> expected[2];
        int64_t at = 0;
        bool bypass = false;
        while (at < c.latency + 20000) {
            if (random() % 4 == 0) bypass = !bypass;
            SetBypass(p, bypass);
            const int32_t n = int32_t(random() % 700);
            const std::vector<float> left = Signal(at, n, 0), right = Signal(at, n, 1), key = Signal(at + 9, n, 1);
            rig.Block(left, c.channels == 2 ? right : std::vector<float>{}, key);
            std::vector<float> out[2] = {std::vector<float>(size_t(n)), std::vector<float>(size_t(n))};
            if (c.channels == 2) {
                reference.Block(left.data(), right.data(), key.data(), n, bypass, out[0].data(), out[1].data());
            } else {
                reference.Block(left.data(), left.data(), key.data(), n, bypass, out[0].data(), out[0].data());
            }
            for (int ch = 0; ch < c.channels; ++ch)
                expected[ch].insert(expected[ch].end(), out[ch].begin(), out[ch].end());
            at += n;
        }
        for (int ch = 0; ch < c.channels; ++ch) {
            ASSERT_EQ(rig.output[ch].size(), expected[ch].size());
            const auto mismatch = std::mismatch(rig.output[ch].begin(), rig.output[ch].end(), expected[ch].begin());
            EXPECT_TRUE(mismatch.first == rig.output[ch].end())
                << "frames " << c.frames << " latency " << c.latency << " channel " << ch
                << (c.inPlace ? " in place" : "") << " differs at " << (mismatch.first - rig.output[ch].begin());
        }
        process.reset();
    }
}

// An engine quantum beyond the work buffers: the effect gets pieces that fit, and the output is
// that of the same audio in short blocks.
TEST_F(RenderTest, RealTimeBlockLongerThanTheWorkBuffers) {
    sim_engine_set_max_quantum(100000);
    probe::Config config;
    config.delaySamples = 300;
    Seen seen;
    seen.Attach(config);
    auto& p = RealTime(config);
    ASSERT_EQ(p.FramesPerEffectCall(), 100000);
    Rig rig(p, 2);
    EXPECT_EQ(rig.Block(Signal(0, 100000, 0), Signal(0, 100000, 1)), 100000);
    EXPECT_EQ(seen.calls, (std::vector<int32_t>{65536, 34464}));
    process.reset();

    sim_engine_set_max_quantum(32);
    probe::Config small;
    small.delaySamples = 300;
    small.record = false;
    auto& q = RealTime(small);
    Rig pieces(q, 2);
    for (int32_t at = 0; at < 100000; at += 1000) pieces.Block(Signal(at, 1000, 0), Signal(at, 1000, 1));
    EXPECT_EQ(rig.output[0], pieces.output[0]);
    EXPECT_EQ(rig.output[1], pieces.output[1]);
}

// ---- Offline -----------------------------------------------------------------------------------

// The host's side of an offline pass: for each block it asks where the input of the next output
// sample is, places the block from there and renders. Answers the output of the pass.
std::vector<float> OfflinePass(CWrapperBWPProcess& p, Rig& rig, const std::vector<int32_t>& blocks, int32_t length,
                               std::vector<int32_t>* renders = nullptr, std::vector<int32_t>* positions = nullptr) {
    int32_t produced = 0;
    for (size_t b = 0; produced < length; ++b) {
        int32_t input = -1;
        EXPECT_EQ(Routine(sel::kGetInputPosition, kOffline, p.GetProcessReference(), int16_t(1), produced, &input), 0);
        if (positions) positions->push_back(input);
        const int32_t n = blocks[std::min(b, blocks.size() - 1)];
        const int32_t count = rig.Block(Signal(input, n));
        if (renders) renders->push_back(count);
        produced += count;
        if (b > 10000) break;
    }
    rig.output[0].resize(size_t(std::min<int64_t>(int64_t(rig.output[0].size()), length)));
    return rig.output[0];
}

// Priming takes the latency from the samples the blocks hold, however short they are; the input
// position follows what has been fed, then adds the latency; the processed result lines up with
// the unprocessed audio.
TEST_F(RenderTest, OfflinePrimingAndInputPositions) {
    struct Case {
        int32_t latency;
        std::vector<int32_t> blocks;
        std::vector<int32_t> renders;    // the first counts
        std::vector<int32_t> positions;  // the first input positions asked
        std::vector<int32_t> calls;      // the first effect calls (frames), at most the block size told
    } cases[] = {
        {64, {1024}, {0, 1024, 1024}, {0, 64, 1088}, {32, 32, 32}},
        {20, {1024}, {0, 1024, 1024}, {0, 20, 1044}, {20, 32}},
        {0, {1024}, {1024, 1024}, {0, 1024}, {32}},
        {64, {40, 1024}, {0, 0, 1024}, {0, 40, 64}, {32, 8, 24, 32}},
        {64, {1}, {0, 0, 0}, {0, 1, 2}, {1, 1}},
        {100, {30, 30, 30, 30, 500}, {0, 0, 0, 0, 500}, {0, 30, 60, 90, 100}, {30, 30, 30, 10, 32}},
    };
    for (const Case& c : cases) {
        probe::Config config;
        config.initialDelay = c.latency;
        config.delaySamples = c.latency;
        config.record = false;
        Seen seen;
        seen.Attach(config);
        auto& p = Offline(config);
        EXPECT_EQ(p.PrimingPending(), c.latency > 0);
        Rig rig(p, 1);
        std::vector<int32_t> renders, positions;
        const std::vector<float> out = OfflinePass(p, rig, c.blocks, 5000, &renders, &positions);
        EXPECT_FALSE(p.PrimingPending());
        EXPECT_EQ(p.InputOffset(), c.latency);
        ASSERT_GE(renders.size(), c.renders.size());
        EXPECT_EQ(std::vector<int32_t>(renders.begin(), renders.begin() + long(c.renders.size())), c.renders)
            << c.latency << " " << c.blocks[0];
        EXPECT_EQ(std::vector<int32_t>(positions.begin(), positions.begin() + long(c.positions.size())), c.positions)
            << c.latency << " " << c.blocks[0];
        ASSERT_GE(seen.calls.size(), c.calls.size());
        EXPECT_EQ(std::vector<int32_t>(seen.calls.begin(), seen.calls.begin() + long(c.calls.size())), c.calls)
            << c.latency << " " << c.blocks[0];
        EXPECT_LE(*std::max_element(seen.calls.begin(), seen.calls.end()), 32);
        for (int32_t k = 0; k < 5000; ++k) ASSERT_EQ(out[size_t(k)], Sample(k) * 0.5f) << c.latency << " at " << k;
        // Positions after priming: p + latency.
        int32_t input = -1;
        EXPECT_EQ(p.GetInputPosition(1, 777, &input), 0);
        EXPECT_EQ(input, 777 + c.latency);
        EXPECT_EQ(Routine(sel::kDeleteProcess, kOffline, ref), 0);
        offline = nullptr;
    }
}

// Bypass switched on in the middle of a pass: the bypassed stretch is the input where it stands,
// not the input the latency ahead; after it, the processed output lines up again once the
// effect's own delay has been refilled.
TEST_F(RenderTest, OfflineBypassInTheMiddleOfAPassStaysAligned) {
    probe::Config config;
    config.initialDelay = 64;
    config.delaySamples = 64;
    config.record = false;
    auto& p = Offline(config);
    Rig rig(p, 1);
    int32_t produced = 0;
    for (int32_t block = 0; block < 9; ++block) {
        SetBypass(p, block >= 3 && block < 6);
        int32_t input = -1;
        EXPECT_EQ(Routine(sel::kGetInputPosition, kOffline, p.GetProcessReference(), int16_t(1), produced, &input), 0);
        produced += rig.Block(Signal(input, 1024));
    }
    const std::vector<float>& out = rig.output[0];
    ASSERT_EQ(out.size(), size_t(8 * 1024));  // the first block primed
    for (int32_t k = 0; k < 8 * 1024; ++k) {
        const bool bypassed = k >= 2 * 1024 && k < 5 * 1024;
        if (k >= 5 * 1024 && k < 5 * 1024 + 64) continue;  // the effect's delay refills
        ASSERT_EQ(out[size_t(k)], bypassed ? Sample(k) : Sample(k) * 0.5f) << "at " << k;
    }
}

TEST_F(RenderTest, OfflineInputPositionOnlyForInputPorts) {
    probe::Config config;
    config.initialDelay = 64;
    auto& p = Offline(config);
    Rig rig(p, 1);
    rig.Block(Signal(0, 1024));
    for (int16_t port : {int16_t(0), int16_t(2), int16_t(-1), int16_t(48)}) {
        int32_t input = -1;
        EXPECT_EQ(p.GetInputPosition(port, 100, &input), 0);
        EXPECT_EQ(input, 0) << port;
    }
    EXPECT_EQ(p.GetInputPosition(1, 100, nullptr), 0);
}

// Bypassed, or without an effect, the offline output is the input unchanged, without delay and
// without priming.
TEST_F(RenderTest, OfflineBypassAndNoEffectPassTheInputThrough) {
    for (bool noEffect : {false, true}) {
        probe::Config config;
        config.initialDelay = 64;
        if (noEffect) config.magic = 0;
        Seen seen;
        seen.Attach(config);
        auto& p = Offline(config);
        if (!noEffect) SetBypass(p, true);
        Rig rig(p, 1);
        EXPECT_EQ(rig.Block(Signal(0, 1024)), 1024);
        EXPECT_EQ(rig.Block(Signal(1024, 1024)), 1024);
        EXPECT_EQ(rig.output[0], Signal(0, 2048));
        EXPECT_TRUE(seen.calls.empty());
        EXPECT_EQ(Routine(sel::kDeleteProcess, kOffline, ref), 0);
        offline = nullptr;
    }
}

// One channel: the effect gets the same signal on channels 0 and 1, in calls of at most the
// block size it was told, and silence on the key channels.
TEST_F(RenderTest, OfflineOneChannelGivesTheEffectOneSignalTwice) {
    probe::Config config;
    Seen seen;
    seen.Attach(config);
    auto& p = Offline(config);
    ASSERT_EQ(probe::Last()->BlockSize(), 32);
    Rig rig(p, 1);
    EXPECT_EQ(rig.Block(Signal(0, 3000)), 3000);
    std::vector<int32_t> calls(93, 32);
    calls.push_back(3000 - 93 * 32);
    EXPECT_EQ(seen.calls, calls);
    EXPECT_EQ(seen.channel[0], Signal(0, 3000));
    EXPECT_EQ(seen.channel[1], Signal(0, 3000));
    EXPECT_EQ(seen.channel[2], std::vector<float>(3000, 0.0f));
}

// A block longer than the work buffers: stretches that fit, each in calls of the block size the
// effect was told, and the output of the same audio in short blocks.
TEST_F(RenderTest, OfflineBlockLongerThanTheWorkBuffers) {
    probe::Config config;
    config.delaySamples = 300;
    Seen seen;
    seen.Attach(config);
    auto& p = Offline(config);
    Rig rig(p, 1);
    EXPECT_EQ(rig.Block(Signal(0, 100000)), 100000);
    EXPECT_EQ(seen.calls, std::vector<int32_t>(100000 / 32, 32));
    const std::vector<float> whole = rig.output[0];
    EXPECT_EQ(Routine(sel::kDeleteProcess, kOffline, ref), 0);
    offline = nullptr;

    probe::Config small;
    small.delaySamples = 300;
    small.record = false;
    auto& q = Offline(small);
    Rig pieces(q, 1);
    for (int32_t at = 0; at < 100000; at += 1000) pieces.Block(Signal(at, 1000));
    EXPECT_EQ(whole, pieces.output[0]);
}

// ---- Effects of any shape ------------------------------------------------------------------------

// An effect gets as many channels as it declares, each a buffer of its own: the host's inputs,
// the key input after them (twice), and silence on every further input in every call, also
// where the effect wrote its outputs the call before; its outputs 0 and 1 reach the host, the
// rest are dropped. Real time with a key input, and offline.
TEST_F(RenderTest, EffectsWithManyChannels) {
    struct Case {
        int32_t inputs, outputs;
    } cases[] = {{2, 6}, {2, 18}, {64, 64}, {6, 2}, {4, 4}};
    for (const Case& c : cases) {
        for (bool offlineType : {false, true}) {
            SCOPED_TRACE(std::to_string(c.inputs) + " in / " + std::to_string(c.outputs) + " out" +
                         (offlineType ? ", offline" : ", real time"));
            probe::Config config;
            config.numInputs = c.inputs;
            config.numOutputs = c.outputs;
            config.record = false;
            Seen seen;
            seen.Attach(config);
            // Like an effect that writes its outputs before it reads its inputs: whatever is
            // left in an extra input must not reach the next call.
            const auto record = config.onAudio;
            const int32_t written = std::min(c.inputs, c.outputs);
            config.onAudio = [record, written](float* const* channels, int32_t frames) {
                record(channels, frames);
                for (int32_t ch = 4; ch < written; ++ch) std::fill_n(channels[ch], frames, 1.0f);
            };
            CWrapperProcess& p =
                offlineType ? static_cast<CWrapperProcess&>(Offline(config)) : RealTime<CKeyedNIMBProcess>(config);
            EXPECT_EQ(p.EffectChannels(), std::max({c.inputs, c.outputs, 4}));
            const int hostChannels = offlineType ? 1 : 2;
            Rig rig(p, hostChannels, !offlineType);
            for (int32_t at = 0; at < 300; at += 100)
                ASSERT_EQ(rig.Block(Signal(at, 100, 0), Signal(at, 100, 1), Signal(at + 50, 100, 1)), 100);
            const int32_t total = 300;
            EXPECT_EQ(seen.channel[0], Signal(0, total, 0));
            EXPECT_EQ(seen.channel[1], Signal(0, total, offlineType ? 0 : 1));
            std::vector<float> key = offlineType ? std::vector<float>(size_t(total), 0.0f) : Signal(50, total, 1);
            EXPECT_EQ(seen.channel[2], key);
            EXPECT_EQ(seen.channel[3], key);
            for (int32_t ch = 4; ch < c.inputs; ++ch)
                EXPECT_EQ(seen.channel[size_t(ch)], std::vector<float>(size_t(total), 0.0f)) << "input " << ch;
            for (int h = 0; h < hostChannels; ++h) {
                ASSERT_EQ(rig.output[h].size(), size_t(total));
                // Offline (one host channel) the output is channel 1's, the copy of channel 0.
                const int from = offlineType ? 0 : h;
                for (int32_t t = 0; t < total; ++t)
                    ASSERT_EQ(rig.output[h][size_t(t)], Sample(t, from) * 0.5f) << "host channel " << h << " at " << t;
            }
            if (offlineType) {
                EXPECT_EQ(Routine(sel::kDeleteProcess, kOffline, ref), 0);
                offline = nullptr;
            }
            process.reset();
        }
    }
}

// An effect is never handed fewer channels than its record declares: one of more than the most
// channels processed, or one that declares more after it was opened, is left out of the render
// (the host hears the input), without a write past the channel arrays.
TEST_F(RenderTest, EffectsWithMoreChannelsThanTheyAreGivenAreNotProcessed) {
    for (bool grows : {false, true}) {
        SCOPED_TRACE(grows ? "grows after opening" : "too many channels");
        probe::Config config;
        config.numInputs = config.numOutputs = grows ? 2 : CPluginWrapper::kMaxChannels + 1;
        config.record = false;
        config.onCall = [grows](probe::Effect& effect, const probe::Call& call) {
            if (grows && call.kind == probe::CallKind::ProcessReplacing) effect.Record()->numOutputs = 40;
        };
        auto& p = RealTime(config);
        EXPECT_EQ(p.EffectChannels(), 4);
        Rig rig(p, 2);
        ASSERT_EQ(rig.Block(Signal(0, 32, 0), Signal(0, 32, 1)), 32);  // processed when it fits
        ASSERT_EQ(rig.Block(Signal(32, 32, 0), Signal(32, 32, 1)), 32);
        for (int ch = 0; ch < 2; ++ch)
            for (int32_t t = 0; t < 64; ++t) {
                const bool processed = grows && t < 32;
                ASSERT_EQ(rig.output[ch][size_t(t)], Sample(t, ch) * (processed ? 0.5f : 1.0f)) << ch << " at " << t;
            }
        process.reset();
    }
}

// An effect with one output is heard: through the mono and offline types alone, through the
// stereo type on both channels. With two outputs the types keep their channels.
TEST_F(RenderTest, OneOutputEffectsAreHeard) {
    struct Case {
        int32_t inputs, outputs;
        bool offlineType;
        int hostChannels;
        int right;  // the host input whose processed signal host output 1 carries
    } cases[] = {{1, 1, false, 2, 0}, {2, 1, false, 2, 0}, {1, 1, false, 1, 0}, {2, 1, false, 1, 0}, {1, 1, true, 1, 0},
                 {2, 1, true, 1, 0},  {2, 2, false, 2, 1}, {2, 2, false, 1, 0}, {2, 2, true, 1, 0}};
    for (const Case& c : cases) {
        for (bool inPlace : {false, true}) {
            SCOPED_TRACE(std::to_string(c.inputs) + " in / " + std::to_string(c.outputs) + " out, " +
                         std::to_string(c.hostChannels) + " host channel(s)" + (c.offlineType ? ", offline" : "") +
                         (inPlace ? ", in place" : ""));
            probe::Config config;
            config.numInputs = c.inputs;
            config.numOutputs = c.outputs;
            config.record = false;
            CWrapperProcess& p = c.offlineType ? static_cast<CWrapperProcess&>(Offline(config)) : RealTime(config);
            Rig rig(p, c.hostChannels, false, inPlace);
            ASSERT_EQ(rig.Block(Signal(0, 100, 0), Signal(0, 100, 1)), 100);
            for (int32_t t = 0; t < 100; ++t) {
                ASSERT_EQ(rig.output[0][size_t(t)], Sample(t, 0) * 0.5f) << t;
                if (c.hostChannels == 2) {
                    ASSERT_EQ(rig.output[1][size_t(t)], Sample(t, c.right) * 0.5f) << t;
                }
            }
            if (c.offlineType) {
                EXPECT_EQ(Routine(sel::kDeleteProcess, kOffline, ref), 0);
                offline = nullptr;
            }
            process.reset();
        }
    }
}

// The master bypass moves on the main thread while the engine's thread renders: under
// ThreadSanitizer (make test-tsan) a plain byte here is a data race.
TEST_F(RenderTest, BypassMovesWhileTheEngineRenders) {
    probe::Config config;
    config.initialDelay = 16;
    config.record = false;
    auto& p = RealTime(config);
    std::atomic<bool> done{false};
    std::thread renderer([&] {
        Rig rig(p, 2);
        for (int32_t b = 0; b < 2000; ++b) rig.Block(Signal(b * 64, 64, 0), Signal(b * 64, 64, 1));
        done.store(true);
    });
    int32_t switches = 0;
    while (!done.load()) SetBypass(p, ++switches % 2 == 1);
    renderer.join();
    EXPECT_GT(switches, 0);
}

// ---- Latency the effect tells late ------------------------------------------------------------------

// Effects that tell their latency only once they run: from inside the first call (through
// audioMasterIOChanged, or only written to their record), later from inside a call (longer or
// shorter), or on the main thread from setParameter. The host is told the new latency, and the
// bypassed signal lines up with the processed one again (from the next block on, once the
// delay lines have grown at an idle, or at once when the change came off the render thread).
TEST_F(RenderTest, RealTimeFollowsALatencyToldLate) {
    struct Case {
        const char* name;
        int32_t initial, announced;
        int64_t after;
        bool quietly, fromSetParameter;
    } cases[] = {
        {"told in the first call", 0, 480, 0, false, false}, {"written in the first call", 0, 480, 0, true, false},
        {"grown later", 64, 3000, 5000, false, false},       {"shrunk later", 3000, 64, 5000, false, false},
        {"told from setParameter", 0, 2000, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        probe::Config config;
        config.initialDelay = c.initial;
        config.delayAudio = true;
        config.record = false;
        // The control catalogue sets parameters while the process is built: only later ones count.
        auto armed = std::make_shared<bool>(false);
        if (c.fromSetParameter) {
            config.onCall = [announced = c.announced, armed](probe::Effect& effect, const probe::Call& call) {
                if (!*armed || call.kind != probe::CallKind::SetParameter || call.index != 0) return;
                effect.Record()->initialDelay = announced;
                effect.Host(audioMasterIOChanged);
            };
        } else {
            config.announceDelay = c.announced;
            config.announceAfter = c.after;
            config.announceQuietly = c.quietly;
        }
        auto& p = RealTime(config);
        Rig rig(p, 2);
        int32_t at = 0;
        const auto block = [&](int32_t n) {
            ASSERT_EQ(rig.Block(Signal(at, n, 0), Signal(at, n, 1)), n);
            at += n;
        };
        while (at < c.after + 1000) {
            block(1000);
            // The host idles between blocks; a change from the main thread needs none.
            if (!c.fromSetParameter) p.Idle();
        }
        if (c.fromSetParameter) {
            EXPECT_EQ(p.CurrentLatency(), 0);
            *armed = true;
            p.SetControlValueInternal(2, 0);
        }
        int32_t status = -1;
        EXPECT_EQ(p.GetLongStatus(&status), 0);
        EXPECT_EQ(status, c.announced);
        block(4000);  // the delay lines fill with the longer history
        EXPECT_EQ(p.Latency(), c.announced);
        EXPECT_GE(p.DelayLength(), c.announced + 32);
        const int32_t from = at;
        SetBypass(p, true);
        block(3000);
        SetBypass(p, false);
        block(3000);
        for (int ch = 0; ch < 2; ++ch)
            for (int32_t t = from; t < at; ++t) {
                const float dry = Sample(t - c.announced, ch);
                ASSERT_EQ(rig.output[ch][size_t(t)], t < from + 3000 ? dry : dry * 0.5f) << ch << " at " << t;
            }
        process.reset();
    }
}

// A latency beyond the largest followed is taken as the largest; a negative one as none.
TEST_F(RenderTest, LatencyIsKeptWithinTheLargestFollowed) {
    for (const auto& [reported, followed] :
         {std::pair{CWrapperProcess::kMaxLatency + 5, CWrapperProcess::kMaxLatency}, std::pair{-20, 0}}) {
        probe::Config config;
        config.initialDelay = reported;
        config.record = false;
        auto& p = RealTime(config);
        int32_t status = -1;
        EXPECT_EQ(p.GetLongStatus(&status), 0);
        EXPECT_EQ(status, followed) << reported;
        EXPECT_EQ(p.Latency(), followed) << reported;
        EXPECT_LE(p.DelayLength(), 2 * (CWrapperProcess::kMaxLatency + 32)) << reported;
        process.reset();
    }
}

// Offline, a latency told in the first call is primed away in that very call: the output lines up
// with the input from its first sample. A latency that grows later drops what the effect delays
// more; one that shrinks has the host place the input again from the new offset; either way the
// output lines up again after the change. No call exceeds the block size the effect was told.
TEST_F(RenderTest, OfflineFollowsALatencyToldLate) {
    struct Case {
        const char* name;
        int32_t initial, announced;
        int64_t after;
        bool quietly;
        int32_t block;
    } cases[] = {
        {"told in the first call", 0, 480, 0, false, 1024},
        {"written in the first call", 0, 480, 0, true, 1024},
        {"told in the first call, short blocks", 0, 480, 0, false, 100},
        {"grown later", 64, 3000, 5000, false, 1024},
        {"shrunk later", 3000, 64, 5000, false, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        probe::Config config;
        config.initialDelay = c.initial;
        config.delayAudio = true;
        config.announceDelay = c.announced;
        config.announceAfter = c.after;
        config.announceQuietly = c.quietly;
        Seen seen;
        seen.Attach(config);
        auto& p = Offline(config);
        Rig rig(p, 1);
        constexpr int32_t kLength = 20000;
        const std::vector<float> out = OfflinePass(p, rig, {c.block}, kLength);
        ASSERT_EQ(out.size(), size_t(kLength));
        EXPECT_EQ(p.InputOffset(), c.announced);
        EXPECT_FALSE(p.PrimingPending());
        EXPECT_LE(*std::max_element(seen.calls.begin(), seen.calls.end()), probe::Last()->BlockSize());
        int32_t status = -1;
        EXPECT_EQ(Routine(sel::kGetLongStatus, kOffline, ref, &status), 0);
        EXPECT_EQ(status, c.announced);
        // Around a change in the middle of the pass the output is in transition.
        const int64_t settled = c.after == 0 ? 0 : c.after + 2 * c.block + std::max(c.initial, c.announced);
        const int64_t unsettled = c.after == 0 ? 0 : c.after - c.block - std::max(c.initial, c.announced);
        for (int32_t k = 0; k < kLength; ++k) {
            if (k >= unsettled && k < settled) continue;
            ASSERT_EQ(out[size_t(k)], Sample(k) * 0.5f) << "at " << k;
        }
        EXPECT_EQ(Routine(sel::kDeleteProcess, kOffline, ref), 0);
        offline = nullptr;
    }
}

// ---- Automation from inside a render ---------------------------------------------------------------

// The effect moves parameters from inside processReplacing: nothing reaches the controls or the
// host on the rendering thread; the next idle delivers the changes in order, one request per
// control in flight: a parameter's later change goes out when the host gives the first back.
TEST_F(RenderTest, AutomationFromARenderWaitsForTheNextIdle) {
    const std::vector<std::pair<int32_t, float>> changes = {{0, 0.25f}, {1, 0.5f}, {0, 0.75f}, {3, 0.125f}};
    probe::Config config;
    config.onCall = [&](probe::Effect& effect, const probe::Call& call) {
        if (call.kind != probe::CallKind::ProcessReplacing) return;
        for (const auto& [index, value] : changes) effect.Host(audioMasterAutomate, index, 0, nullptr, value);
    };
    auto& p = Offline(config, true);
    auto control = [&](int32_t i) { return dynamic_cast<CPluginControl_Continuous*>(p.GetControl(i)); };
    const int32_t before = control(2)->GetControlValue();
    sim_sds_clear_sent();
    Rig rig(p, 1);
    rig.Block(Signal(0, 32));  // one effect call
    EXPECT_EQ(sim_sds_sent_count(), 0);
    EXPECT_EQ(sim_sds_value_requests(), 0);
    EXPECT_EQ(control(2)->GetControlValue(), before);

    EXPECT_EQ(p.Idle(), 0);
    const auto q = [](float v) { return controls::LinearToValue(0.0, 1.0, double(v)); };
    EXPECT_EQ(GiveBack(), (std::vector<int32_t>{q(0.25f), q(0.5f), q(0.125f)}));
    EXPECT_EQ(GiveBack(), (std::vector<int32_t>{q(0.75f)}));
    EXPECT_EQ(GiveBack(), std::vector<int32_t>{});
    EXPECT_EQ(control(2)->GetControlValue(), q(0.75f));
    EXPECT_EQ(control(3)->GetControlValue(), q(0.5f));
    EXPECT_EQ(control(5)->GetControlValue(), q(0.125f));

    // From the main thread the change still goes out at once; the value the control already has
    // does not.
    probe::Last()->Host(audioMasterAutomate, 0, 0, nullptr, 0.75f);
    EXPECT_EQ(sim_sds_value_requests(), 0);
    probe::Last()->Host(audioMasterAutomate, 2, 0, nullptr, 0.5f);
    EXPECT_EQ(sim_sds_value_requests(), 1);
}

// More changes in one render than the queue holds: the queued ones go out in order, then the
// latest value of every parameter that did not fit, so that each control ends where the effect
// left it.
TEST_F(RenderTest, FullAutomationQueueKeepsTheLatestValuePerParameter) {
    constexpr int32_t kQueue = CWrapperProcess::kAutomationQueueLength;
    constexpr int32_t kChanges = kQueue + 103;
    const auto value = [](int32_t i) { return float(i + 1) / float(kChanges + 1); };
    probe::Config config;
    config.numParams = 4;
    config.onCall = [&](probe::Effect& effect, const probe::Call& call) {
        if (call.kind != probe::CallKind::ProcessReplacing) return;
        for (int32_t i = 0; i < kChanges; ++i) effect.Host(audioMasterAutomate, i % 4, 0, nullptr, value(i));
    };
    auto& p = Offline(config, true);
    Rig rig(p, 1);
    for (int round = 0; round < 2; ++round) {
        rig.Block(Signal(32 * round, 32));
        EXPECT_EQ(sim_sds_value_requests(), 0);
        p.Idle();
        // Each parameter's first change goes out; the rest wait behind it, and its latest value
        // goes out when that comes back.
        for (int32_t given = 0; given < 3 && sim_sds_value_requests() > 0; ++given) EXPECT_EQ(GiveBack().size(), 4u);
        EXPECT_EQ(sim_sds_value_requests(), 0) << round;
        for (int32_t param = 0; param < 4; ++param) {
            int32_t last = kChanges - 1;
            while (last % 4 != param) --last;
            EXPECT_EQ(p.GetControl(param + 2)->GetControlValue(), controls::LinearToValue(0.0, 1.0, value(last)))
                << round << " " << param;
        }
        // Nothing is left for the next idle; the queue takes changes again in the next round.
        p.Idle();
        EXPECT_EQ(sim_sds_value_requests(), 0);
        if (round == 0)
            for (int32_t param = 0; param < 4; ++param) p.SetControlValueInternal(param + 2, INT32_MIN);
    }
}

// A rendering thread that keeps moving parameters while the main thread idles: per parameter the
// host hears the values in the order the effect sent them, and last the effect's last value.
TEST_F(RenderTest, AutomationFromARenderingThreadWhileTheMainThreadIdles) {
    constexpr int32_t kBlocks = 400, kPerBlock = 300;
    int32_t sent = 0;  // written on the rendering thread only
    const auto value = [](int32_t i) { return float(i + 1) / float(kBlocks * kPerBlock + 1); };
    probe::Config config;
    config.numParams = 4;
    config.record = false;
    config.onCall = [&](probe::Effect& effect, const probe::Call& call) {
        if (call.kind != probe::CallKind::ProcessReplacing) return;
        for (int32_t i = 0; i < kPerBlock; ++i, ++sent)
            effect.Host(audioMasterAutomate, sent % 4, 0, nullptr, value(sent));
    };
    auto& p = Offline(config, true);
    std::map<int32_t, int32_t> parameterOf;  // name ID -> parameter
    for (int32_t i = 2; i <= 5; ++i) {
        int32_t id = 0;
        ASSERT_EQ(Routine(sel::kGetControlNameID, kOffline, ref, i, &id), 0);
        parameterOf[id] = i - 2;
    }
    std::vector<float> in(16, 0.1f), out(16);
    SPortRecord input{}, output{};
    ASSERT_EQ(p.ConnectInput(1, &input), 0);
    ASSERT_EQ(p.ConnectOutput(1, &output), 0);

    std::atomic<bool> done{false};
    std::thread renderer([&] {
        for (int32_t b = 0; b < kBlocks; ++b) {
            input = SPortRecord{in.data(), 16, 0, 0};
            output = SPortRecord{out.data(), 16, 0, 0};
            int32_t count = 0;
            p.RenderAndCount(&count);
        }
        done.store(true);
    });
    std::vector<int32_t> heard[4];
    // As the host: every request is heard and given back (which lets the next one of its control go).
    const auto collect = [&] {
        SimValueRequest request{};
        while (sim_sds_take_value_request(&request) != 0) {
            heard[parameterOf.at(request.nameID)].push_back(request.value);
            EXPECT_EQ(Routine(sel::kSetControlValueInternal, kOffline, ref, parameterOf.at(request.nameID) + 2,
                              request.value),
                      0);
        }
    };
    while (!done.load()) {
        p.Idle();
        collect();
    }
    renderer.join();
    p.Idle();
    collect();

    for (int32_t param = 0; param < 4; ++param) {
        ASSERT_FALSE(heard[param].empty()) << param;
        EXPECT_TRUE(std::is_sorted(heard[param].begin(), heard[param].end())) << param;
        int32_t last = kBlocks * kPerBlock - 1;
        while (last % 4 != param) --last;
        EXPECT_EQ(heard[param].back(), controls::LinearToValue(0.0, 1.0, value(last))) << param;
    }
}

// A thread of the effect's own (an editor's, a worker's) keeps reporting changes while the main
// thread idles: the control path never runs on that thread, and every control ends at the last
// value the effect sent.
TEST_F(RenderTest, AutomationFromAThreadOfTheEffectsOwn) {
    constexpr int32_t kReports = 3000;
    probe::Config config;
    config.numParams = 4;
    config.record = false;
    config.threadReports = kReports;
    // The thread starts once the process exists. Reports made while the process is being made
    // are not delivered (the process reads the effect's own values at its end), and the probe's
    // reports do not change its values: started at effOpen, a thread that sent every report
    // before the process was ready (as under load, seen under Wine) left the controls unmoved.
    config.threadReportsFromOpen = false;
    auto& p = Offline(config, true);
    probe::Effect& effect = *probe::Last();
    effect.StartReporting();
    while (effect.ThreadReports() < kReports) {
        p.Idle();
        GiveBack();
    }
    for (int32_t round = 0; round < 4; ++round) {
        p.Idle();
        GiveBack();
    }
    EXPECT_EQ(sim_sds_value_requests(), 0);
    for (int32_t param = 0; param < 4; ++param) {
        int32_t last = kReports - 1;
        while (last % 4 != param) --last;
        EXPECT_EQ(p.GetControl(param + 2)->GetControlValue(),
                  controls::LinearToValue(0.0, 1.0, probe::Effect::ThreadReportValue(last, 4)))
            << param;
    }
}

// ---- An effect that throws ---------------------------------------------------------------------

// An effect that throws out of processReplacing (once, then it behaves), in both kinds of
// process: the block is silence, the next idle answers -7401 and the one after 0, the blocks after
// it render as before (the bypass's dry history and the offline priming stay in line), and the
// process deletes.
TEST_F(RenderTest, AnEffectThatThrowsWhileItProcesses) {
    struct Case {
        const char* name;
        bool offline;
        bool bypass;
        int32_t latency;
        bool deleteAtOnce = false;  // the process is deleted right after the failed block
    } cases[] = {
        {"real time", false, false, 0},
        {"real time, deleted at once", false, false, 0, true},
        {"real time, bypassed", false, true, 100},
        {"offline", true, false, 0},
        {"offline, deleted at once", true, false, 0, true},
        {"offline, while priming", true, false, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        probe::Config config;
        config.initialDelay = c.latency;
        config.delaySamples = c.latency;
        config.throwIn = {"process"};
        config.throwCount = 1;
        const std::vector<float> silence(100, 0.0f);
        if (!c.offline) {
            auto& p = RealTime(config);
            if (c.bypass) SetBypass(p, true);
            Rig rig(p, 2);
            EXPECT_EQ(rig.Block(Signal(0, 100, 0), Signal(0, 100, 1)), 100);
            EXPECT_EQ(probe::Last()->Thrown(), 1);
            EXPECT_EQ(rig.output[0], silence);
            EXPECT_EQ(rig.output[1], silence);
            if (c.deleteAtOnce) {
                WithWatchdog("deleting the real-time process", [&] { process.reset(); });
                continue;
            }
            EXPECT_EQ(p.Idle(), err::kUnexpected);
            EXPECT_EQ(p.Idle(), 0);
            for (int32_t at = 100; at < 300; at += 100) rig.Block(Signal(at, 100, 0), Signal(at, 100, 1));
            for (int ch = 0; ch < 2; ++ch) {
                // Bypassed: the input a latency earlier, the failed block's included.
                std::vector<float> expected;
                for (int64_t t = 100; t < 300; ++t)
                    expected.push_back(c.bypass ? Sample(t - c.latency, ch) : Sample(t, ch) * 0.5f);
                EXPECT_EQ(std::vector<float>(rig.output[ch].begin() + 100, rig.output[ch].end()), expected) << ch;
            }
            EXPECT_EQ(p.Idle(), 0);
            WithWatchdog("deleting the real-time process", [&] { process.reset(); });
            continue;
        }
        auto& p = Offline(config);
        Rig rig(p, 1);
        rig.offlineRoutine = ref;
        EventRecord event{};
        if (c.latency == 0) {
            EXPECT_EQ(rig.Block(Signal(0, 100)), 100);
            EXPECT_EQ(rig.output[0], silence);
            if (c.deleteAtOnce) {
                WithWatchdog("deleting the offline process",
                             [&] { EXPECT_EQ(Routine(sel::kDeleteProcess, kOffline, ref), 0); });
                offline = nullptr;
                continue;
            }
            EXPECT_EQ(Routine(sel::kIdleEvent, kOffline, ref, &event), err::kUnexpected);
            EXPECT_EQ(Routine(sel::kIdleEvent, kOffline, ref, &event), 0);
            rig.Block(Signal(100, 100));
            std::vector<float> expected;
            for (int64_t t = 0; t < 100; ++t) expected.push_back(Sample(100 + t) * 0.5f);
            EXPECT_EQ(
                std::vector<float>(rig.output[0].end() - std::min<ptrdiff_t>(100, ptrdiff_t(rig.output[0].size())),
                                   rig.output[0].end()),
                expected);
        } else {
            // The failed priming block counts as fed: the host places the input that follows it,
            // and the output lines up with the input from the first sample on.
            std::vector<int32_t> renders, positions;
            const std::vector<float> out = OfflinePass(p, rig, {32}, 500, &renders, &positions);
            positions.resize(3);
            renders.resize(3);
            EXPECT_EQ(positions, (std::vector<int32_t>{0, 32, 64}));
            EXPECT_EQ(renders, (std::vector<int32_t>{0, 0, 32}));
            std::vector<float> expected;
            for (int32_t k = 0; k < 500; ++k) expected.push_back(Sample(k) * 0.5f);
            EXPECT_EQ(out, expected);
            EXPECT_EQ(Routine(sel::kIdleEvent, kOffline, ref, &event), err::kUnexpected);
            EXPECT_EQ(Routine(sel::kIdleEvent, kOffline, ref, &event), 0);
        }
        WithWatchdog("deleting the offline process",
                     [&] { EXPECT_EQ(Routine(sel::kDeleteProcess, kOffline, ref), 0); });
        offline = nullptr;
    }
}

}  // namespace
