// The command-line host's own VST 2 host: an instance opened through the entry point, what it
// reads of the effect, what it answers the effect, and the records it refuses.
#include <gtest/gtest.h>

#include "probe/ProbeEffect.h"
#include "driver/EffectHost.h"

namespace {

using simdriver::vst2::Effect;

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
    EXPECT_EQ(answers, (std::vector<intptr_t>{Effect::kHostVersion, 44100, Effect::kBlockSize, 0, 0}));
    probe::Effect* effect = probe::Last();
    ASSERT_NE(effect, nullptr);
    host.Close();
    host.Close();  // once only
    std::vector<int32_t> opcodes;
    for (const probe::Call& call : effect->Calls())
        if (call.kind == probe::CallKind::Dispatcher) opcodes.push_back(call.opcode);
    EXPECT_EQ(opcodes, (std::vector<int32_t>{effOpen, effSetSampleRate, effSetBlockSize, effClose}));
    EXPECT_EQ(simdriver::vst2::FlagsText(f.flags | 0x4000), "editor replacing 0x00004000");
}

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
        if (probe::Effect* effect = probe::Last(); effect != nullptr && !c.nullEntry)
            EXPECT_EQ(effect->CountCalls(probe::CallKind::Dispatcher), 0u);
    }
}

}  // namespace
