// larkSong through CPluginWrapper: in process with each state layout, and as the real core lib
// loaded by its bare file name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "identity/ModuleIdentity.h"
#include "vsthost/PluginWrapper.h"
#include "larksong/LarkSong.h"

namespace {

using namespace larksong;

AEffect* VSTCALL ChunkEntry(audioMasterCallback host) { return Create(host, StateLayout::ProgramChunk); }
AEffect* VSTCALL ParameterEntry(audioMasterCallback host) { return Create(host, StateLayout::Parameters); }

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

std::vector<float> Sine(double amplitude, double seconds, double frequency = 1000.0) {
    std::vector<float> out(size_t(seconds * kRate));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = float(amplitude * std::sin(2.0 * std::numbers::pi * frequency * double(i) / kRate));
    return out;
}

double Decibels(double amplitude) { return 20.0 * std::log10(amplitude); }

double Peak(const std::vector<float>& signal, size_t from, size_t to) {
    double peak = 0.0;
    for (size_t i = from; i < to && i < signal.size(); ++i) peak = std::max(peak, double(std::fabs(signal[i])));
    return peak;
}

class LarkSongTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        const std::string how = GetParam();
        if (how == "core lib")
            ASSERT_EQ(wrapper.LoadPlugin(identity::kCoreLibName), 0);
        else
            ASSERT_EQ(wrapper.LoadEntry(how == "chunk" ? &ChunkEntry : &ParameterEntry), 0);
        wrapper.SetSampleRate(float(kRate));
        wrapper.SetBlockSize(kBlock);
        wrapper.Resume();
    }

    void SetStep(int param, int step, int steps) { wrapper.SetParameter(param, float(step) / float(steps - 1)); }

    // Peak detection, the given ratio and threshold step, the longest release, output 0 dB.
    void Compressor(int mode, int ratioStep, int thresholdStep, int timeStep = kTimeSteps - 1) {
        SetStep(kProcess, mode, kProcessSteps);
        SetStep(kRatio, ratioStep, kRatioSteps);
        SetStep(kCompression, thresholdStep, kCompressionSteps);
        SetStep(kTime, timeStep, kTimeSteps);
        SetStep(kOutput, 30, kOutputSteps);
    }

    std::string Display(int param) {
        char text[1024];
        wrapper.GetParameterDisplay(param, text);
        return text;
    }

    // Both channels carry the signal; the left output comes back.
    std::vector<float> Render(const std::vector<float>& input) {
        std::vector<float> output(input.size()), left(kBlock), right(kBlock);
        float* channels[2] = {left.data(), right.data()};
        for (size_t at = 0; at < input.size(); at += kBlock) {
            const size_t frames = std::min(size_t(kBlock), input.size() - at);
            std::copy_n(input.begin() + long(at), frames, left.begin());
            std::copy_n(input.begin() + long(at), frames, right.begin());
            wrapper.Process(channels, int(frames), nullptr);
            std::copy_n(left.begin(), frames, output.begin() + long(at));
        }
        return output;
    }

    std::string ProgramName() {
        char name[1024] = {};
        wrapper.Dispatch(effGetProgramName, 0, 0, name, 0.0f);
        return name;
    }

    CPluginWrapper wrapper{nullptr};
};

TEST_P(LarkSongTest, OffersTheTwelveParametersWithTheirTexts) {
    const char* names[kNumParams] = {"Process", " ", "Ratio", " ", "Time", "Compression",
                                     "Output",  " ", " ",     " ", " ",    " "};
    ASSERT_EQ(wrapper.GetNumParameters(), kNumParams);
    for (int i = 0; i < kNumParams; ++i) {
        char name[32], label[64];
        wrapper.GetParameterName(i, name);
        wrapper.GetParameterLabel(i, label);
        EXPECT_STREQ(name, names[i]);
        EXPECT_STREQ(label, "");
    }
    struct {
        int param, steps, step;
        const char* text;
    } texts[] = {
        {kProcess, 3, 0, "Off"},       {kProcess, 3, 1, "Peak"},         {kProcess, 3, 2, "RMS"},
        {kRatio, 7, 0, "1:1"},         {kRatio, 7, 1, "1.5:1"},          {kRatio, 7, 6, "20:1"},
        {kTime, 21, 0, "10 ms"},       {kTime, 21, 10, "100 ms"},        {kTime, 21, 20, "1000 ms"},
        {kCompression, 41, 0, "0 dB"}, {kCompression, 41, 20, "-20 dB"}, {kCompression, 41, 40, "-40 dB"},
        {kOutput, 61, 0, "-30 dB"},    {kOutput, 61, 30, "0 dB"},        {kOutput, 61, 36, "+6 dB"},
        {kOutput, 61, 60, "+30 dB"},
    };
    for (const auto& t : texts) {
        SetStep(t.param, t.step, t.steps);
        EXPECT_EQ(Display(t.param), t.text) << t.param << " step " << t.step;
    }
    // Values between steps snap to the nearest one; every text fits 8 characters.
    wrapper.SetParameter(kProcess, 0.74f);
    EXPECT_EQ(Display(kProcess), "Peak");
    wrapper.SetParameter(kProcess, 0.76f);
    EXPECT_EQ(Display(kProcess), "RMS");
    for (int param : {kProcess, kRatio, kTime, kCompression, kOutput})
        for (int k = 0; k <= 100; ++k) {
            wrapper.SetParameter(param, float(k) / 100.0f);
            EXPECT_LE(Display(param).size(), 8u) << param << " at " << k;
        }
    EXPECT_EQ(Display(1), "");
}

TEST_P(LarkSongTest, ProgramsAreNamedAndEachKeepsItsOwnValues) {
    const char* names[kNumPrograms] = {"Gentle Glue", "Vocal Leveler", "Drum Smash",
                                       "Bus Limiter", "Deep Squeeze",  "Straight Through"};
    std::vector<float> ratios;
    for (int p = 0; p < kNumPrograms; ++p) {
        wrapper.Dispatch(effSetProgram, 0, p, nullptr, 0.0f);
        EXPECT_EQ(wrapper.Dispatch(effGetProgram, 0, 0, nullptr, 0.0f), p);
        EXPECT_EQ(ProgramName(), names[p]);
        ratios.push_back(wrapper.GetParameter(kRatio));
    }
    EXPECT_GT(std::set<float>(ratios.begin(), ratios.end()).size(), 3u);
    wrapper.Dispatch(effSetProgram, 0, 2, nullptr, 0.0f);
    wrapper.SetParameter(kOutput, 1.0f);
    wrapper.Dispatch(effSetProgramName, 0, 0, const_cast<char*>("A name longer than the interface allows"), 0.0f);
    EXPECT_EQ(ProgramName().size(), 23u);
    wrapper.Dispatch(effSetProgram, 0, 3, nullptr, 0.0f);
    EXPECT_NE(wrapper.GetParameter(kOutput), 1.0f);
    wrapper.Dispatch(effSetProgram, 0, kNumPrograms, nullptr, 0.0f);  // no such program
    EXPECT_EQ(wrapper.Dispatch(effGetProgram, 0, 0, nullptr, 0.0f), 3);
    wrapper.Dispatch(effSetProgram, 0, 2, nullptr, 0.0f);
    EXPECT_EQ(wrapper.GetParameter(kOutput), 1.0f);
}

TEST_P(LarkSongTest, TheLookAheadIsTheLatency) {
    struct {
        float rate;
        int latency;
    } cases[] = {{44100.0f, 66}, {48000.0f, 72}, {96000.0f, 144}, {200000.0f, 300}};
    for (const auto& c : cases) {
        wrapper.Suspend();
        wrapper.SetSampleRate(c.rate);
        wrapper.Resume();
        EXPECT_EQ(wrapper.GetLatency(), c.latency) << c.rate;
    }
    // Below the threshold at 0 dB output gain, every mode hands back the input, delayed.
    wrapper.Suspend();
    wrapper.SetSampleRate(float(kRate));
    wrapper.Resume();
    const std::vector<float> quiet = Sine(0.001, 0.05);
    for (int mode = 0; mode < kProcessSteps; ++mode) {
        Compressor(mode, 6, 10);
        wrapper.Resume();  // a clean delay line
        const std::vector<float> out = Render(quiet);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], i < 72 ? 0.0f : quiet[i - 72]) << "mode " << mode << " at " << i;
    }
}

// A 0 dBFS sine against a -20 dB threshold settles where the ratio puts it: peak detection
// sees 0 dB, RMS detection -3 dB.
TEST_P(LarkSongTest, CompressesALoudSineByTheRatio) {
    struct {
        int mode, ratioStep;
        double expectedPeakDb;
    } cases[] = {
        {1, 0, 0.0},                    // 1:1
        {1, 2, -10.0},                  // 2:1
        {1, 4, -15.0},                  // 4:1
        {1, 6, -19.0},                  // 20:1
        {2, 4, -(20.0 - 3.01) * 0.75},  // RMS: the sine reads 3 dB lower
    };
    const std::vector<float> loud = Sine(1.0, 1.0);
    for (const auto& c : cases) {
        Compressor(c.mode, c.ratioStep, 20);
        wrapper.Resume();
        const std::vector<float> out = Render(loud);
        const double peak = Decibels(Peak(out, out.size() - 4800, out.size()));
        EXPECT_NEAR(peak, c.expectedPeakDb, 1.0) << "mode " << c.mode << " ratio step " << c.ratioStep;
        // The look-ahead brings the gain down before the first peak reaches the output.
        if (c.mode == 1) {
            EXPECT_LT(Decibels(Peak(out, 0, out.size())), c.expectedPeakDb + 1.5) << "ratio step " << c.ratioStep;
        }
    }
}

// A smaller peak that arrives while a larger one is still inside the look-ahead window must have
// the gain down for itself when it reaches the output: once the larger peak leaves the window,
// the detector falls back to the smaller one, not to whatever sample comes next. A 1.0 click, then
// a 0.9 click the given number of samples later, at 20:1 above -20 dB with the fastest release;
// 0.9 (-0.92 dB) calls for a reduction of (20 - 0.92) * 0.95 dB. The window is 66 samples at
// 44.1 kHz (so 71 lies just past it there) and 72 at 48 kHz.
TEST_P(LarkSongTest, ASmallerPeakWithinTheWindowOfALargerOneIsStillCompressed) {
    struct {
        float rate;
        int offset;
    } cases[] = {{44100.0f, 10}, {44100.0f, 36}, {44100.0f, 50}, {44100.0f, 65}, {44100.0f, 71}, {48000.0f, 71}};
    const double expectedDb = Decibels(0.9) - (Decibels(0.9) + 20.0) * 0.95;
    for (const auto& c : cases) {
        wrapper.Suspend();
        wrapper.SetSampleRate(c.rate);
        Compressor(1, 6, 20, 0);
        wrapper.Resume();
        const size_t first = 1000, second = first + size_t(c.offset);
        std::vector<float> clicks(4096, 0.0f);
        clicks[first] = 1.0f;
        clicks[second] = 0.9f;
        const std::vector<float> out = Render(clicks);
        const double outDb = Decibels(std::fabs(out[second + size_t(wrapper.GetLatency())]));
        EXPECT_LE(outDb, expectedDb + 0.1) << c.rate << " Hz, " << c.offset << " samples after the 1.0 peak";
    }
}

TEST_P(LarkSongTest, OutputGainScalesTheProcessedSignal) {
    Compressor(1, 4, 20);
    SetStep(kOutput, 36, kOutputSteps);  // +6 dB
    const std::vector<float> quiet = Sine(0.01, 0.05);
    const std::vector<float> out = Render(quiet);
    for (size_t i = 1000; i < out.size(); i += 97)
        EXPECT_NEAR(out[i], quiet[i - 72] * std::pow(10.0, 6.0 / 20.0), 1e-6) << i;
    // Switched off, the effect passes the input with no gain at all.
    SetStep(kProcess, 0, kProcessSteps);
    const std::vector<float> off = Render(quiet);
    EXPECT_EQ(off[2000], quiet[2000 - 72]);
}

TEST_P(LarkSongTest, TimeSetsHowFastTheGainRecovers) {
    std::vector<float> signal = Sine(1.0, 0.5);
    const std::vector<float> after = Sine(0.03, 0.5);
    signal.insert(signal.end(), after.begin(), after.end());
    const size_t window = size_t(0.1 * kRate) + 72;  // 100 ms after the burst left the output
    double gainDb[2];
    for (int i = 0; i < 2; ++i) {
        Compressor(1, 6, 20, i == 0 ? 0 : kTimeSteps - 1);
        wrapper.Resume();
        const std::vector<float> out = Render(signal);
        const size_t from = size_t(0.5 * kRate) + window;
        gainDb[i] = Decibels(Peak(out, from, from + 480) / 0.03);
    }
    EXPECT_GT(gainDb[0], -0.5);   // 10 ms: long recovered
    EXPECT_LT(gainDb[1], -10.0);  // 1000 ms: still holding most of the 19 dB
}

TEST_P(LarkSongTest, StateRoundTripsProgramsNamesValuesAndTheCurrentProgram) {
    wrapper.Dispatch(effSetProgram, 0, 4, nullptr, 0.0f);
    wrapper.SetParameter(kTime, 0.35f);
    wrapper.SetParameter(9, 0.8f);
    wrapper.Dispatch(effSetProgramName, 0, 0, const_cast<char*>("Saved"), 0.0f);
    wrapper.Dispatch(effSetProgram, 0, 1, nullptr, 0.0f);
    int announced = 0;
    wrapper.GetChunkSize(&announced);
    EXPECT_EQ(announced, (kNumParams + 16) * kNumPrograms * 4 + 16);
    std::vector<uint8_t> state(static_cast<size_t>(announced));
    int32_t size = 0;
    ASSERT_EQ(wrapper.GetChunk(state.data(), announced, &size), 0);
    EXPECT_LE(size, announced);  // the bank chunk fits the size the host is told
    state.resize(size_t(size));

    // Change everything, then restore.
    wrapper.Dispatch(effSetProgram, 0, 4, nullptr, 0.0f);
    wrapper.SetParameter(kTime, 0.9f);
    wrapper.SetParameter(9, 0.1f);
    wrapper.Dispatch(effSetProgramName, 0, 0, const_cast<char*>("Changed"), 0.0f);
    wrapper.SetChunk(state.data(), size);
    EXPECT_EQ(wrapper.Dispatch(effGetProgram, 0, 0, nullptr, 0.0f), 1);
    wrapper.Dispatch(effSetProgram, 0, 4, nullptr, 0.0f);
    EXPECT_EQ(ProgramName(), "Saved");
    EXPECT_EQ(wrapper.GetParameter(kTime), 0.35f);
    EXPECT_EQ(wrapper.GetParameter(9), 0.8f);
}

TEST_P(LarkSongTest, AChunkThatIsNotItsOwnIsIgnored) {
    if (!(wrapper.Effect()->flags & effFlagsProgramChunks)) GTEST_SKIP() << "keeps no chunk";
    void* data = nullptr;
    const intptr_t length = wrapper.Dispatch(effGetChunk, 0, 0, &data, 0.0f);
    ASSERT_GT(length, 16);
    std::vector<uint8_t> bank(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + length);
    const float before = wrapper.GetParameter(kRatio);
    std::vector<uint8_t> wrong = bank;
    wrong[0] ^= 0xFF;
    for (size_t i = 16; i < wrong.size(); ++i) wrong[i] = 0x3F;  // values 0.75-ish, names '?'
    EXPECT_EQ(wrapper.Dispatch(effSetChunk, 0, intptr_t(wrong.size()), wrong.data(), 0.0f), 0);
    EXPECT_EQ(wrapper.Dispatch(effSetChunk, 0, intptr_t(bank.size() - 1), bank.data(), 0.0f), 0);
    EXPECT_EQ(wrapper.GetParameter(kRatio), before);

    // One program's chunk (index 1) moves between programs.
    wrapper.Dispatch(effSetProgram, 0, 5, nullptr, 0.0f);
    const std::string name = ProgramName();
    const float ratio = wrapper.GetParameter(kRatio);
    const intptr_t programLength = wrapper.Dispatch(effGetChunk, 1, 0, &data, 0.0f);
    std::vector<uint8_t> program(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + programLength);
    wrapper.Dispatch(effSetProgram, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(wrapper.Dispatch(effSetChunk, 1, programLength, program.data(), 0.0f), 1);
    EXPECT_EQ(ProgramName(), name);
    EXPECT_EQ(wrapper.GetParameter(kRatio), ratio);
}

TEST_P(LarkSongTest, ChunkValuesAreReadFromZeroToOneAndNotANumberAsZero) {
    if (!(wrapper.Effect()->flags & effFlagsProgramChunks)) GTEST_SKIP() << "keeps no chunk";
    const struct {
        uint32_t bits;
        float read;
    } cases[] = {
        {0x7FC00000u, 0.0f},  // not a number
        {0xFFFFFFFFu, 0.0f},  // not a number, sign set
        {0x7F800001u, 0.0f},  // signalling not a number
        {0x7F800000u, 1.0f},  // infinity
        {0x40000000u, 1.0f},  // 2
        {0xBF800000u, 0.0f},  // -1
        {0x3E800000u, 0.25f},
    };
    // The ratio of program 0 in the bank (index 0) and in a program chunk (index 1).
    const size_t offsets[2] = {16 + 24 + 4 * kRatio, 8 + 24 + 4 * kRatio};
    for (int32_t index = 0; index < 2; ++index) {
        for (const auto& c : cases) {
            wrapper.Dispatch(effSetProgram, 0, 0, nullptr, 0.0f);
            void* data = nullptr;
            const intptr_t length = wrapper.Dispatch(effGetChunk, index, 0, &data, 0.0f);
            ASSERT_GT(length, intptr_t(offsets[index] + 4));
            std::vector<uint8_t> chunk(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + length);
            for (int b = 0; b < 4; ++b) chunk[offsets[index] + size_t(b)] = uint8_t(c.bits >> (24 - 8 * b));
            EXPECT_EQ(wrapper.Dispatch(effSetChunk, index, length, chunk.data(), 0.0f), 1);
            EXPECT_EQ(wrapper.GetParameter(kRatio), c.read) << "index " << index << std::hex << ", bits " << c.bits;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Loaded, LarkSongTest, ::testing::Values("chunk", "parameters", "core lib"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

}  // namespace
