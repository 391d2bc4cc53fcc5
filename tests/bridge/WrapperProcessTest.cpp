// The bridge process on the in-process probe effect: construction as the effect sees it, the
// catalogue, both directions of control and parameter, and the effect's state in the settings.
// Processes are made and deleted through the routine table by the bridge's own group.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "TestGroup.h"
#include "bridge/WrapperBWPProcess.h"
#include "bridge/WrapperNIMBProcess.h"
#include "bridge/BridgeControls.h"
#include "bridge/WrapperProcessGroup.h"
#include "framework/controls/PluginControl.h"
#include "probe/ProbeEffect.h"
#include "simhost/SimHost.h"
#include "identity/ModuleIdentity.h"

namespace {

using fwtest::Routine;

constexpr uint32_t kOffline = identity::kOfflineType;
constexpr uint32_t kStateChunk = FourCC("All ");
constexpr uint32_t kControlsChunk = FourCC("elck");

class WrapperProcessTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        probe::Reset();
        CWrapperProcess::SetEffectEntryForTests(&probe::Entry);
    }
    void TearDown() override {
        if (process != nullptr) {
            EXPECT_EQ(Routine(20, kOffline, ref), 0);
        }
        process = nullptr;
        FrameworkTest::TearDown();
        CWrapperProcess::SetEffectEntryForTests(nullptr);
        probe::Reset();
    }

    // An offline process of the bridge's group on a probe of this configuration. Without the
    // message service unless `messaging`.
    probe::Effect& Create(probe::Config config = {}, bool messaging = false) {
        if (!messaging) sim_gestalt_remove(FourCC("hsds"));
        probe::SetNextConfig(std::move(config));
        if (group == nullptr) {
            group = &MakeGroup<CWrapperProcessGroup>();
            group->EnableTypes(1);
        }
        EXPECT_EQ(Routine(19, kOffline, &ref), 0);
        process = dynamic_cast<CWrapperProcess*>(group->FindTypeByID(kOffline)->FindProcess(ref));
        EXPECT_NE(process, nullptr);
        return *probe::Last();
    }

    int32_t Value(int32_t index) {
        int32_t value = 0x5A5A5A5A;
        EXPECT_EQ(Routine(45, kOffline, ref, index, &value), 0);
        return value;
    }

    // The host's settings: a record of the announced size, fetched through the routines.
    std::vector<uint8_t> Fetch(uint32_t chunk, int32_t* result = nullptr) {
        int32_t size = 0;
        EXPECT_EQ(Routine(65, kOffline, ref, chunk, &size), 0);
        std::vector<uint8_t> record(size_t(size), 0xEE);
        const int32_t answer = Routine(66, kOffline, ref, chunk, reinterpret_cast<SFicPlugInChunk*>(record.data()));
        if (result != nullptr) {
            *result = answer;
        } else {
            EXPECT_EQ(answer, 0);
        }
        return record;
    }
    int32_t Store(uint32_t chunk, std::vector<uint8_t>& record) {
        return Routine(67, kOffline, ref, chunk, reinterpret_cast<SFicPlugInChunk*>(record.data()));
    }

    CWrapperProcessGroup* group = nullptr;
    ProcRef ref = 0;
    CWrapperProcess* process = nullptr;
};

int32_t RecordSize(const std::vector<uint8_t>& record) {
    int32_t size;
    std::memcpy(&size, record.data(), 4);
    return size;
}

// The bridge switches the framework's views off before the process base would make its root
// view, so even with views on when it starts no view is ever made.
TEST_F(WrapperProcessTest, HasNoRootView) {
    SetViewsOff(false);
    Create();
    ASSERT_NE(process, nullptr);
    EXPECT_TRUE(ViewsOff());
    EXPECT_EQ(process->RootView(), nullptr);
    Point where{5, 5};
    int32_t index = -1;
    EXPECT_EQ(Routine(87, kOffline, ref, &where, &index), 0);
    EXPECT_EQ(index, 0);
}

// What the effect sees from loading to the end of construction, and the facts set up on the way.
TEST_F(WrapperProcessTest, ConstructionAsTheEffectSeesIt) {
    sim_gestalt_remove(FourCC("vqta"));
    probe::Config config;
    config.numParams = 2;
    config.initialDelay = 100;
    probe::Effect& effect = Create(config);
    EXPECT_TRUE(process->Ready());
    EXPECT_EQ(process->FramesPerEffectCall(), 32);
    EXPECT_EQ(effect.BlockSize(), 32);
    EXPECT_EQ(effect.SampleRate(), 44100.0f);
    EXPECT_EQ(process->Latency(), 100);
    EXPECT_EQ(process->DelayWriteIndex(), 0);
    // The read index trails the write index by the latency.
    EXPECT_EQ(process->DelayReadIndex(), uint32_t(process->DelayLength() - 100));
    int32_t latency = -1;
    EXPECT_EQ(Routine(145, kOffline, ref, &latency), 0);
    EXPECT_EQ(latency, 100);

    std::vector<std::string> calls;
    for (const probe::Call& call : effect.Calls())
        if (call.kind == probe::CallKind::Dispatcher &&
            (call.opcode == effSetSampleRate || call.opcode == effSetBlockSize || call.opcode == effMainsChanged ||
             call.opcode == effOpen))
            calls.push_back(probe::Effect::Describe(call));
    EXPECT_EQ(calls, (std::vector<std::string>{"dispatcher 0 0 0 0", "dispatcher 10 0 0 44100",
                                               "dispatcher 10 0 0 44100", "dispatcher 11 32 32 0",
                                               "dispatcher 12 1 1 0"}));
}

TEST_F(WrapperProcessTest, BlockSizeComesFromTheEngineWhenItTells) {
    struct Case {
        bool query;
        int32_t quantum;
        int32_t frames;
    } cases[] = {{true, 512, 512}, {true, 0, 32}, {true, -4, 32}, {false, 512, 32}};
    for (const Case& c : cases) {
        sim_reset();
        sim_gestalt_remove(FourCC("hsds"));
        if (!c.query) sim_gestalt_remove(FourCC("vqta"));
        sim_engine_set_max_quantum(c.quantum);
        probe::SetNextConfig({});
        CWrapperBWPProcess direct;
        EXPECT_EQ(direct.FramesPerEffectCall(), c.frames) << c.quantum;
        EXPECT_EQ(probe::Last()->BlockSize(), c.frames) << c.quantum;
    }
}

TEST_F(WrapperProcessTest, SampleRateComesFromTheProcessBaseOr44100) {
    sim_gestalt_remove(FourCC("hsds"));
    auto& wrapperGroup = MakeGroup<CWrapperProcessGroup>();
    for (int32_t rate : {0, 48000, 96000}) {
        wrapperGroup.SetSampleRate(rate);
        probe::SetNextConfig({});
        CWrapperNIMBProcess direct;
        EXPECT_EQ(probe::Last()->SampleRate(), rate == 0 ? 44100.0f : float(rate)) << rate;
    }
}

// The demo effect, loaded by its bare name, gives every type of process the same catalogue.
TEST_F(WrapperProcessTest, DemoEffectCatalogueOfBothProcessKinds) {
    sim_gestalt_remove(FourCC("hsds"));
    CWrapperProcess::SetEffectEntryForTests(nullptr);
    CWrapperNIMBProcess realTime;
    CWrapperBWPProcess offline;
    for (CWrapperProcess* p : {static_cast<CWrapperProcess*>(&realTime), static_cast<CWrapperProcess*>(&offline)}) {
        int16_t count = 0;
        p->GetControlCount(&count);
        ASSERT_EQ(count, 13);
        auto* bypass = dynamic_cast<CPluginControl_OnOff*>(p->GetControl(1));
        ASSERT_NE(bypass, nullptr);
        EXPECT_EQ(bypass->GetNameText(), "Master Bypass\nMstr Byp\nMBYP");
        const struct {
            int32_t index;
            const char* name;
            int32_t steps;
        } rows[] = {{2, "0: Process\nProce\nPro\n", 3}, {4, "2: Ratio\nRatio\nRat\n", 7},
                    {6, "4: Time\nTime\nTim\n", 21},   {7, "5: Compression\nCompr\nCom\n", 41},
                    {8, "6: Output\nOutpu\nOut\n", 61}, {3, "1:  \n \n \n", 1}, {13, "11:  \n \n \n", 1}};
        for (const auto& row : rows) {
            auto* control = dynamic_cast<CPluginControl_Continuous*>(p->GetControl(row.index));
            ASSERT_NE(control, nullptr) << row.index;
            EXPECT_EQ(control->GetNameText(), row.name);
            EXPECT_EQ(control->GetStepCount(), row.steps) << row.index;
            const bool stepped = row.steps > 1;
            EXPECT_EQ(dynamic_cast<CQELPluginControl_Learn*>(control) != nullptr, stepped) << row.index;
            EXPECT_EQ(dynamic_cast<CPluginControl_Linear*>(control) != nullptr, !stepped) << row.index;
        }
    }
}

TEST_F(WrapperProcessTest, CatalogueAndItsValues) {
    probe::Config config;
    config.numParams = 12;
    config.paramNames = {"Process", " ", "Ratio"};
    probe::Effect& effect = Create(config);
    int16_t count = 0;
    EXPECT_EQ(Routine(40, kOffline, ref, &count), 0);
    EXPECT_EQ(count, 13);
    int32_t bypass = 0;
    EXPECT_EQ(Routine(132, kOffline, ref, &bypass), 0);
    EXPECT_EQ(bypass, 1);
    const int32_t expected[] = {3, 0, 7, 0, 21, 41, 61};
    for (int32_t i = 0; i < 7; ++i) {
        if (expected[i] == 0) continue;
        int32_t n = 0;
        EXPECT_EQ(Routine(42, kOffline, ref, i + 2, &n), 0);
        EXPECT_EQ(n, expected[i]) << "parameter " << i;
    }
    // Each control shows what the effect runs with, not the catalogue's default.
    effect.ClearCalls();
    for (int32_t i : {0, 2, 4, 5, 6}) {
        auto* continuous = dynamic_cast<CPluginControl_Continuous*>(process->GetControl(i + 2));
        ASSERT_NE(continuous, nullptr);
        EXPECT_NEAR(continuous->GetContinuousValue(), effect.Value(0, i), 1e-6) << i;
    }
    EXPECT_TRUE(effect.Calls().empty());
}

// A change of the master bypass never reaches the effect; control 2 sets parameter 0, and the
// effect's own automation comes back through the host once.
TEST_F(WrapperProcessTest, ControlsAndParametersStayInStep) {
    probe::Effect& effect = Create({}, true);
    effect.ClearCalls();
    EXPECT_EQ(Routine(99, kOffline, ref, 1, int32_t(2147483647)), 0);
    EXPECT_EQ(process->Bypass(), 1);
    EXPECT_EQ(effect.CountCalls(probe::CallKind::SetParameter), 0u);

    const auto* step = dynamic_cast<CPluginControl_Continuous*>(process->GetControl(2));
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(Routine(99, kOffline, ref, 2, int32_t(2147483647)), 0);
    ASSERT_EQ(effect.CountCalls(probe::CallKind::SetParameter), 1u);
    EXPECT_EQ(effect.Value(0, 0), 1.0f);

    // The effect moves parameter 2 itself: a value request goes to the host, which sends it back.
    effect.ClearCalls();
    sim_sds_clear_sent();
    effect.SetValue(0, 2, 0.25f);
    effect.Host(audioMasterAutomate, 2, 0, nullptr, 0.25f);
    EXPECT_EQ(fwtest::DeliverValueRequests(kOffline, ref), 1);
    EXPECT_EQ(effect.CountCalls(probe::CallKind::SetParameter), 0u);  // it has the value already
    auto* control = dynamic_cast<CPluginControl_Continuous*>(process->GetControl(4));
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(Value(4), control->ContinuousToValue(0.25));
    // An index outside the effect's parameters changes no control.
    effect.Host(audioMasterAutomate, 4, 0, nullptr, 0.5f);
    effect.Host(audioMasterAutomate, -1, 0, nullptr, 0.5f);
    EXPECT_EQ(fwtest::DeliverValueRequests(kOffline, ref), 0);
}

TEST_F(WrapperProcessTest, WithoutAnEffectOnlyTheBypassRemains) {
    probe::Config config;
    config.magic = 0x56737451;  // a record that is no effect: rejected without a message
    Create(config);
    int16_t count = 0;
    EXPECT_EQ(Routine(40, kOffline, ref, &count), 0);
    EXPECT_EQ(count, 1);
    // The state is the eight empty bytes, and a restore of them is harmless.
    std::vector<uint8_t> record = Fetch(kStateChunk);
    EXPECT_EQ(RecordSize(record), 56 + 8);
    EXPECT_EQ(Store(kStateChunk, record), 0);
}

// The effect's state of any size goes to the host whole and comes back into a new process; the
// size the host is told holds the state as it is when the host asks.
TEST_F(WrapperProcessTest, StateOfEverySizeRoundTrips) {
    for (size_t length : {size_t(4), size_t(16), size_t(2238), size_t(300000)}) {
        probe::Config config;
        config.flags = effFlagsProgramChunks;
        config.fixedChunk = true;
        config.chunk.resize(16);
        for (size_t i = 0; i < config.chunk.size(); ++i) config.chunk[i] = uint8_t(i * 7);
        probe::Effect& effect = Create(config);
        // The state grows after construction (more presets, a longer path).
        std::vector<uint8_t> grown(length);
        for (size_t i = 0; i < length; ++i) grown[i] = uint8_t(i * 13 + 1);
        const_cast<probe::Config&>(effect.Settings()).chunk = grown;

        int32_t size = 0;
        EXPECT_EQ(Routine(65, kOffline, ref, kStateChunk, &size), 0);
        EXPECT_EQ(size, int32_t(length) + 8 + 112) << length;
        std::vector<uint8_t> record = Fetch(kStateChunk);
        ASSERT_EQ(RecordSize(record), int32_t(length) + 8 + 56);
        EXPECT_EQ(std::vector<uint8_t>(record.begin() + 56, record.begin() + 56 + long(length)), grown);
        // Nothing past the record it announced.
        EXPECT_EQ(record.back(), 0xEE);

        EXPECT_EQ(Routine(20, kOffline, ref), 0);
        process = nullptr;
        probe::Effect& fresh = Create(config);
        EXPECT_EQ(Store(kStateChunk, record), 0);
        const std::vector<probe::Call> restored = fresh.DispatcherCalls(effSetChunk);
        ASSERT_EQ(restored.size(), 1u) << length;
        EXPECT_EQ(restored[0].bytes, grown) << length;
        EXPECT_EQ(Routine(20, kOffline, ref), 0);
        process = nullptr;
    }
}

// A state that grows between the size query and the fetch does not fit what the host allocated:
// it is refused whole, and nothing is written past the record.
TEST_F(WrapperProcessTest, StateGrownPastTheAnnouncedSizeIsRefused) {
    probe::Config config;
    config.flags = effFlagsProgramChunks;
    config.fixedChunk = true;
    config.chunk.assign(100, 0x11);
    probe::Effect& effect = Create(config);
    int32_t size = 0;
    ASSERT_EQ(Routine(65, kOffline, ref, kStateChunk, &size), 0);
    std::vector<uint8_t> record(size_t(size), 0xEE);
    const_cast<probe::Config&>(effect.Settings()).chunk.assign(1000, 0x22);
    EXPECT_EQ(Routine(66, kOffline, ref, kStateChunk, reinterpret_cast<SFicPlugInChunk*>(record.data())),
              err::kChunk);
    EXPECT_EQ(std::count(record.begin() + 56, record.end(), 0xEE), long(size - 56));
}

// The parameter layout: programs, values and the current program come back in a new process;
// the controls then show the restored values.
TEST_F(WrapperProcessTest, ParameterLayoutRestoresProgramsAndControls) {
    probe::Effect& effect = Create();
    effect.SetValue(0, 2, 0.625f);
    effect.Record()->dispatcher(effect.Record(), effSetProgram, 0, 2, nullptr, 0.0f);
    std::vector<uint8_t> record = Fetch(kStateChunk);
    EXPECT_EQ(Routine(20, kOffline, ref), 0);
    process = nullptr;

    probe::Effect& fresh = Create();
    ASSERT_EQ(Store(kStateChunk, record), 0);
    EXPECT_EQ(fresh.Program(), 2);
    EXPECT_EQ(fresh.Value(0, 2), 0.625f);
    auto* control = dynamic_cast<CPluginControl_Continuous*>(process->GetControl(4));
    ASSERT_NE(control, nullptr);
    EXPECT_NEAR(control->GetContinuousValue(), fresh.Value(2, 2), 1e-6);
}

// The controls chunk: the values come back and every control but the bypass reaches the effect.
TEST_F(WrapperProcessTest, ControlsChunkReachesTheEffect) {
    Create();
    EXPECT_EQ(Routine(99, kOffline, ref, 1, int32_t(2147483647)), 0);  // bypass on: not saved
    EXPECT_EQ(Routine(99, kOffline, ref, 4, int32_t(0)), 0);
    std::vector<uint8_t> record = Fetch(kControlsChunk);
    EXPECT_EQ(Routine(20, kOffline, ref), 0);
    process = nullptr;

    probe::Effect& fresh = Create();
    fresh.ClearCalls();
    ASSERT_EQ(Store(kControlsChunk, record), 0);
    EXPECT_EQ(Value(4), 0);
    EXPECT_EQ(process->Bypass(), 0);
    EXPECT_NEAR(fresh.Value(0, 2), 0.5f, 1e-6);
    // Parameter 2 is the one that changed; it reached the effect, once.
    size_t sets = 0;
    for (const probe::Call& call : fresh.Calls())
        if (call.kind == probe::CallKind::SetParameter && call.index == 2) ++sets;
    EXPECT_EQ(sets, 1u);
    // Another chunk type is ignored.
    EXPECT_EQ(Store(FourCC("xxxx"), record), 0);
}

}  // namespace
