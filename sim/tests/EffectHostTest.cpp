// The command-line host's own VST 2 host: an instance opened through the entry point, what it
// reads of the effect, what it answers the effect, and the records it refuses.
#include <gtest/gtest.h>

#include <cmath>

#include "probe/ProbeEffect.h"
#include "driver/EffectHost.h"

namespace {

using simdriver::vst2::Effect;

// The probe effect asks its questions during effOpen, while Open is still running, so the host has
// to be able to answer before Open returns. The answers are kept in the order asked, and the
// indices 0 to 4 below follow the opcode list.
TEST(EffectHost, OpensReadsTheFactsAnswersTheEffectAndClosesIt) {
    probe::Config config;
    config.numParams = 7;
    config.numPrograms = 5;
    config.numInputs = 1;
    config.numOutputs = 3;
    config.flags = effFlagsHasEditor | effFlagsCanReplacing;
    config.initialDelay = 99;
    std::vector<intptr_t> answers;
    // What the effect learns from the host while it opens.
    config.onCall = [&](probe::Effect& effect, const probe::Call& call) {
        if (call.kind == probe::CallKind::Dispatcher && call.opcode == effOpen)
            for (int32_t opcode : {audioMasterVersion, audioMasterGetSampleRate, audioMasterGetBlockSize,
                                   audioMasterGetTime, audioMasterCanDo})
                answers.push_back(effect.Host(opcode));
    };
    // The entry point takes no settings from the test, so the configuration has to be left for it
    // before each Open.
    probe::SetNextConfig(config);
    Effect host;
    std::string error;
    ASSERT_TRUE(host.Open(reinterpret_cast<void*>(&probe::Entry), error)) << error;
    const auto& f = host.Facts();
    EXPECT_EQ(f.uniqueID, 0x50726231);
    EXPECT_EQ(f.inputs, 1);
    EXPECT_EQ(f.outputs, 3);
    EXPECT_EQ(f.parameters, 7);
    EXPECT_EQ(f.programs, 5);
    EXPECT_EQ(f.flags, effFlagsHasEditor | effFlagsCanReplacing);
    EXPECT_EQ(f.latency, 99);
    ASSERT_EQ(answers.size(), 5u);
    EXPECT_EQ(answers[0], Effect::kHostVersion);
    EXPECT_EQ(answers[1], 44100);
    EXPECT_EQ(answers[2], Effect::kBlockSize);
    // The time info the module answers while it renders: 120 beats per minute, 4/4, at the start.
    ASSERT_NE(answers[3], 0);
    // The callback can only return an integer, so the time info travels as a pointer inside it. It
    // is read here while the host is still open.
    const auto* time = reinterpret_cast<const VstTimeInfo*>(answers[3]);
    EXPECT_EQ(time->tempo, 120.0);
    EXPECT_EQ(time->samplePos, 0.0);
    // The question came without the text naming an ability, and the answer is 0.
    EXPECT_EQ(answers[4], 0);
    // Fetched before closing, because the calls are read afterwards and must include effClose.
    probe::Effect* effect = probe::Last();
    ASSERT_NE(effect, nullptr);
    host.Close();
    host.Close();  // once only
    std::vector<int32_t> opcodes;
    for (const probe::Call& call : effect->Calls())
        if (call.kind == probe::CallKind::Dispatcher) opcodes.push_back(call.opcode);
    EXPECT_EQ(opcodes, (std::vector<int32_t>{effOpen, effSetSampleRate, effSetBlockSize, effClose}));
    // Known flags are written as words and what remains as eight hexadecimal digits, so the bit
    // 0x4000 becomes 0x00004000.
    EXPECT_EQ(simdriver::vst2::FlagsText(f.flags | 0x4000), "editor replacing 0x00004000");
}

// Each case spoils one part of what the entry point returns. Open must fail with the exact text,
// stay closed and not have called the effect's dispatcher, not even to close it.
TEST(EffectHost, RefusesRecordsItCannotOpen) {
    struct {
        bool nullEntry, nullDispatcher;
        int32_t magic;
        const char* error;
    } cases[] = {{true, false, kEffectMagic, "the entry point returned no effect"},
                 {false, false, 0x12345678, "bad magic 0x12345678"},
                 {false, true, kEffectMagic, "the effect has no dispatcher"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        probe::Config config;
        config.nullEntry = c.nullEntry;
        config.nullDispatcher = c.nullDispatcher;
        config.magic = c.magic;
        probe::SetNextConfig(config);
        Effect host;
        std::string error;
        EXPECT_FALSE(host.Open(reinterpret_cast<void*>(&probe::Entry), error));
        EXPECT_EQ(error, c.error);
        EXPECT_FALSE(host.IsOpen());
        // With a null entry this case has no effect of its own, so the probe's last one is not
        // examined.
        if (probe::Effect* effect = probe::Last(); effect != nullptr && !c.nullEntry)
            EXPECT_EQ(effect->CountCalls(probe::CallKind::Dispatcher), 0u);
    }
}

using simdriver::vst2::CallSite;

std::vector<int32_t> DispatcherOpcodes(const probe::Effect& effect) {
    std::vector<int32_t> opcodes;
    for (const probe::Call& call : effect.Calls())
        if (call.kind == probe::CallKind::Dispatcher) opcodes.push_back(call.opcode);
    return opcodes;
}

// The frame count of each processReplacing call in order, which shows how the host cut its blocks.
std::vector<int32_t> ProcessFrames(const probe::Effect& effect) {
    std::vector<int32_t> frames;
    for (const probe::Call& call : effect.Calls())
        if (call.kind == probe::CallKind::ProcessReplacing) frames.push_back(call.frames);
    return frames;
}

// Opened as the module's process opens it, processed in the module's pieces and channels.
TEST(EffectHost, OpensAndProcessesAsTheModulesProcess) {
    probe::Config config;
    config.numInputs = 6;  // six channels: the key twice and two of scratch
    config.numOutputs = 2;
    std::vector<std::vector<float>> seen;
    // Each call replaces what the one before left, so only the last piece remains. The samples are
    // copied because the effect works in place and its output overwrites them.
    config.onAudio = [&](float* const* inputs, int32_t frames) {
        seen.assign(6, {});
        for (int c = 0; c < 6; ++c) seen[size_t(c)].assign(inputs[c], inputs[c] + frames);
    };
    probe::SetNextConfig(config);
    Effect host;
    std::string error;
    ASSERT_TRUE(host.OpenAsProcess(reinterpret_cast<void*>(&probe::Entry), 48000.0f, 32, error)) << error;
    probe::Effect* effect = probe::Last();
    // The sample rate is set twice: first the 44100 that a plain Open uses, then the process's own
    // 48000. The block size follows, and switching on comes last.
    EXPECT_EQ(DispatcherOpcodes(*effect),
              (std::vector<int32_t>{effOpen, effSetSampleRate, effSetSampleRate, effSetBlockSize, effMainsChanged}));
    const auto calls = effect->DispatcherCalls(effSetSampleRate);
    EXPECT_EQ(calls[0].opt, 44100.0f);
    EXPECT_EQ(calls[1].opt, 48000.0f);
    EXPECT_EQ(effect->DispatcherCalls(effSetBlockSize)[0].value, 32);
    EXPECT_EQ(effect->DispatcherCalls(effMainsChanged)[0].value, 1);

    // A block of 100 is 32, 32, 32 and 4; the next block starts a piece anew.
    std::vector<float> in0(100), in1(100), out0(100), out1(100);
    // Each sample carries its position, index 32 holding 33, and the second channel is negated, so
    // a shifted piece or swapped channels would show.
    for (int i = 0; i < 100; ++i) in0[size_t(i)] = float(i + 1), in1[size_t(i)] = -float(i + 1);
    // Drops the calls made while opening, so that only the two blocks are examined.
    effect->ClearCalls();
    host.ProcessBlock(in0.data(), in1.data(), out0.data(), out1.data(), 100);
    host.ProcessBlock(in0.data(), in1.data(), out0.data(), out1.data(), 40);
    EXPECT_EQ(ProcessFrames(*effect), (std::vector<int32_t>{32, 32, 32, 4, 32, 8}));
    for (const probe::Call& call : effect->Calls())
        if (call.kind == probe::CallKind::ProcessReplacing) {
            EXPECT_TRUE(call.inPlace);
        }
    // The last call: 8 frames from 32 on; the key and scratch silent.
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[0][0], 33.0f);
    EXPECT_EQ(seen[1][0], -33.0f);
    for (int c = 2; c < 6; ++c)
        for (float x : seen[size_t(c)]) EXPECT_EQ(x, 0.0f) << "channel " << c;
    // The probe halves its input: the first sample, 1, gives 0.5, and the second channel's last
    // sample of the 40, -40, gives -20.
    EXPECT_EQ(out0[0], 0.5f);
    EXPECT_EQ(out1[39], -20.0f);
}

TEST(EffectHost, TakesTheOneOutputTwiceAndReadsLatencyAsTheModule) {
    probe::Config config;
    config.numInputs = 2;
    config.numOutputs = 1;
    config.initialDelay = 5;
    config.announceDelay = 9;
    // The new latency is due after 64 frames. The first block uses them up and still reads 5; the
    // second block brings the announcement and 9.
    config.announceAfter = 64;
    probe::SetNextConfig(config);
    Effect host;
    std::string error;
    ASSERT_TRUE(host.OpenAsProcess(reinterpret_cast<void*>(&probe::Entry), 44100.0f, 64, error)) << error;
    EXPECT_EQ(host.SecondOutput(), 0);
    EXPECT_EQ(host.Latency(), 5);
    std::vector<float> in(64, 1.0f), out0(64), out1(64);
    // The second input may be null. With a single output, both of the caller's buffers receive the
    // same samples.
    host.ProcessBlock(in.data(), nullptr, out0.data(), out1.data(), 64);
    EXPECT_EQ(out1, out0);
    EXPECT_EQ(host.Latency(), 5);
    host.ProcessBlock(in.data(), nullptr, out0.data(), out1.data(), 64);  // announces, told through the callback
    EXPECT_EQ(host.Latency(), 9);
    EXPECT_EQ(host.Log().Count(audioMasterIOChanged, CallSite::kProcessReplacing), 1);
}

TEST(EffectHost, SetsAParameterOnlyWhenItDiffersAndMapsControlValuesAsTheModule) {
    probe::SetNextConfig(probe::Config{});
    Effect host;
    std::string error;
    ASSERT_TRUE(host.OpenAsProcess(reinterpret_cast<void*>(&probe::Entry), 44100.0f, 512, error)) << error;
    probe::Effect* effect = probe::Last();
    host.SetControlValue(1, INT32_MAX);
    host.SetControlValue(1, INT32_MAX);
    host.SetParameter(2, host.GetParameter(2));  // its value already: no call
    // Four requests reach the effect as one call. The first changes the parameter, the second
    // repeats it and the third sets the value already there.
    EXPECT_EQ(effect->CountCalls(probe::CallKind::SetParameter), 1u);
    EXPECT_EQ(host.GetParameter(1), 1.0f);
    EXPECT_EQ(simdriver::vst2::ParameterFromControlValue(INT32_MIN), 0.0f);
    EXPECT_EQ(simdriver::vst2::ParameterFromControlValue(INT32_MAX), 1.0f);
    // The whole 32-bit range maps onto 0 to 1 by adding 2^31 and dividing by 2^32 - 1. Control
    // value 0 thus gives 2147483648 / 4294967295, a touch over one half before rounding to float.
    EXPECT_EQ(simdriver::vst2::ParameterFromControlValue(0), float(2147483648.0 / 4294967295.0));
}

// Who called the host, on which thread and from inside which call.
TEST(EffectHost, LogsTheEffectsCallsWithThreadAndSite) {
    probe::Config config;
    config.mirrorParams = true;
    config.idleInProcess = true;
    // Fifty callbacks come from a thread other than the main one. The loop below waits for all of
    // them, as the exact counts would otherwise depend on timing.
    config.threadReports = 50;
    config.record = false;
    probe::SetNextConfig(config);
    Effect host;
    std::string error;
    ASSERT_TRUE(host.OpenAsProcess(reinterpret_cast<void*>(&probe::Entry), 44100.0f, 512, error)) << error;
    probe::Effect* effect = probe::Last();
    while (effect->ThreadReports() < 50) std::this_thread::yield();
    host.SetParameter(0, 0.25f);
    std::vector<float> in(16, 0.0f), out(16);
    host.ProcessBlock(in.data(), in.data(), out.data(), out.data(), 16);
    const auto& log = host.Log();
    EXPECT_EQ(log.CountOffMain(audioMasterAutomate), 50);
    EXPECT_EQ(log.Count(audioMasterAutomate, CallSite::kSetParameter), 1);
    // The 50 from the other thread and the one that the effect sends back from inside
    // setParameter.
    EXPECT_EQ(log.Count(audioMasterAutomate), 51);
    // The block of 16 frames fits the 512 the effect was opened with, so it is one piece and gives
    // one idle call.
    EXPECT_EQ(log.Count(audioMasterIdle, CallSite::kProcessReplacing), 1);
    EXPECT_EQ(log.CountOffMain(audioMasterIdle), 0);
    EXPECT_NE(log.Summary().find("audioMasterAutomate x51 (50 on other threads, 1 inside setParameter)"),
              std::string::npos)
        << log.Summary();
}

// The offline type's calls: priming with the latency, dropped, and the output aligned.
TEST(EffectHost, RendersOfflineAlignedWithAnnouncedLatency) {
    struct {
        // An announced latency of -1 means that none is announced. The cases cover a latency
        // longer than the block (70 against 32), one that appears or grows while rendering, and a
        // block that does not divide the input: 1000 frames in sevens leave 6.
        int32_t initial, announced, block;
    } cases[] = {{0, -1, 100}, {70, -1, 32}, {70, -1, 1000}, {0, 50, 64}, {30, 200, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.initial) + " then " + std::to_string(c.announced) + " block " +
                     std::to_string(c.block));
        probe::Config config;
        config.numInputs = config.numOutputs = 1;
        config.initialDelay = c.initial;
        // The probe really delays its audio, so a wrong count of dropped frames would shift the
        // output.
        config.delayAudio = true;
        config.announceDelay = c.announced;
        config.record = false;
        probe::SetNextConfig(config);
        Effect host;
        std::string error;
        ASSERT_TRUE(host.OpenAsProcess(reinterpret_cast<void*>(&probe::Entry), 44100.0f, 64, error)) << error;
        std::vector<float> in(1000), out;
        for (size_t i = 0; i < in.size(); ++i) in[i] = std::sin(float(i));
        ASSERT_TRUE(host.RenderOffline(in, c.block, out, error)) << error;
        ASSERT_EQ(out.size(), in.size());
        // Halving these floats is exact, so equality can be asked for. Neighbouring sine values
        // differ, and a shift of one frame fails at once.
        for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], 0.5f * in[i]) << "frame " << i;
    }
}

TEST(EffectHost, LoadsALibraryAndFindsItsEntry) {
    Effect host;
    std::string error;
    EXPECT_FALSE(host.Load("/nonexistent/effect.so", "", error));
    // The message has to name the path, so that whoever started the host can see which file
    // failed.
    EXPECT_NE(error.find("/nonexistent/effect.so"), std::string::npos);
}

}  // namespace
