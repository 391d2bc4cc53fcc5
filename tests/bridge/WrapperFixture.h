// A CPluginWrapper on an in-process probe effect, and helpers shared by the wrapper tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "probe/ProbeEffect.h"
#include "vsthost/PluginWrapper.h"

namespace bridgetest {

inline uint32_t BE32(const uint8_t* in) {
    return uint32_t(in[0]) << 24 | uint32_t(in[1]) << 16 | uint32_t(in[2]) << 8 | uint32_t(in[3]);
}

inline float BEFloat(const uint8_t* in) {
    const uint32_t bits = BE32(in);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

inline void PutBE32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

inline void PutBEFloat(std::vector<uint8_t>& out, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    PutBE32(out, bits);
}

// A parameter-layout state written by hand: counts, then per program a 64-byte name and the
// values, then marker and current program.
inline std::vector<uint8_t> ParameterState(const std::vector<std::string>& names,
                                           const std::vector<std::vector<float>>& values, int32_t current,
                                           uint32_t marker = 0x2001) {
    std::vector<uint8_t> out;
    PutBE32(out, uint32_t(values.empty() ? 0 : values[0].size()));
    PutBE32(out, uint32_t(values.size()));
    for (size_t p = 0; p < values.size(); ++p) {
        std::vector<uint8_t> name(64, 0);
        std::memcpy(name.data(), names[p].data(), names[p].size());
        out.insert(out.end(), name.begin(), name.end());
        for (float value : values[p]) PutBEFloat(out, value);
    }
    PutBE32(out, marker);
    PutBE32(out, uint32_t(current));
    return out;
}

// Two channels of audio that the tests hand to Process.
struct SAudio {
    explicit SAudio(int frames, float level = 0.25f) : left(size_t(frames), level), right(size_t(frames), -level) {}
    float** Channels() {
        pointers[0] = left.data();
        pointers[1] = right.data();
        return pointers;
    }
    std::vector<float> left, right;
    float* pointers[2] = {};
};

// Everything a wrapper without an effect answers, and that it sends nothing to the record
// (when there is one) whatever it is asked.
inline void ExpectBehavesWithoutEffect(CPluginWrapper& w, probe::Effect* record) {
    if (record != nullptr) record->ClearCalls();
    EXPECT_EQ(w.Effect(), nullptr);
    EXPECT_EQ(w.GetNumParameters(), 0);
    EXPECT_EQ(w.GetParameter(0), 0.0f);
    for (auto query : {&CPluginWrapper::GetParameterDisplay, &CPluginWrapper::GetParameterName,
                       &CPluginWrapper::GetParameterLabel, &CPluginWrapper::GetParameterDisplayAgain}) {
        char text[64] = "unchanged";
        (w.*query)(0, text);
        EXPECT_STREQ(text, "");
    }
    int size = -1;
    w.GetChunkSize(&size);
    EXPECT_EQ(size, 8);
    EXPECT_EQ(w.GetLatency(), 0);
    EXPECT_EQ(w.IsSynth(), 0);
    int width = -1, height = -1;
    w.GetEditorSize(&width, &height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);

    // The state is eight bytes that hold nothing; a restore of any state is ignored.
    std::vector<uint8_t> state(16, 0xAA);
    int32_t written = -1;
    EXPECT_EQ(w.GetChunk(state.data(), int32_t(state.size()), &written), 0);
    EXPECT_EQ(written, 8);
    EXPECT_EQ(std::vector<uint8_t>(state.begin(), state.begin() + 8), std::vector<uint8_t>(8, 0));
    EXPECT_EQ(state[8], 0xAA);
    const std::vector<uint8_t> valid = ParameterState({"A"}, {{0.5f}}, 0);
    w.SetChunk(valid.data(), int(valid.size()));
    EXPECT_EQ(w.IdleCountdown(), 0);

    w.SetSampleRate(48000.0f);
    w.SetBlockSize(64);
    w.Resume();
    w.SetParameter(0, 0.5f);
    w.QueueMidiEvent(0x90, 60, 100, 0, 0);
    SAudio audio(64);
    const SAudio before = audio;
    w.Process(audio.Channels(), 64, nullptr);
    EXPECT_EQ(audio.left, before.left);
    EXPECT_EQ(audio.right, before.right);
    w.Suspend();
    if (record != nullptr) {
        EXPECT_TRUE(record->Calls().empty()) << probe::Effect::Describe(record->Calls()[0]);
    }
}

class WrapperTest : public ::testing::Test {
protected:
    void SetUp() override { probe::Reset(); }
    void TearDown() override { Restart(); }

    // No wrapper and no probe instances (in this order: the wrapper still talks to its effect).
    void Restart() {
        wrapper.reset();
        probe::Reset();
    }

    // A wrapper with the probe of this configuration loaded; the probe's calls so far cleared
    // unless keepCalls.
    probe::Effect& Load(probe::Config config = {}, bool keepCalls = false) {
        probe::SetNextConfig(std::move(config));
        wrapper = std::make_unique<CPluginWrapper>(nullptr);
        EXPECT_EQ(wrapper->LoadEntry(&probe::Entry), 0);
        probe::Effect& effect = *probe::Last();
        if (!keepCalls) effect.ClearCalls();
        return effect;
    }

    std::unique_ptr<CPluginWrapper> wrapper;
};

}  // namespace bridgetest
