// The bridge process on the in-process probe effect: construction as the effect sees it, the
// catalogue, both directions of control and parameter, and the effect's state in the settings.
// Processes are made and deleted through the routine table by the bridge's own group.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "TestGroup.h"
#include "Watchdog.h"
#include "bridge/WrapperBWPProcess.h"
#include "bridge/WrapperNIMBProcess.h"
#include "bridge/BridgeControls.h"
#include "bridge/WrapperProcessGroup.h"
#include "framework/controls/PluginControl.h"
#include "probe/ProbeEffect.h"
#include "simhost/SimHost.h"
#include "identity/ModuleIdentity.h"

namespace {

using bridgetest::WithWatchdog;
using fwtest::GiveBackValueRequest;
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
            EXPECT_EQ(Routine(sel::kDeleteProcess, kOffline, ref), 0);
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
        EXPECT_EQ(Routine(sel::kCreateProcess, kOffline, &ref), 0);
        process = dynamic_cast<CWrapperProcess*>(group->FindTypeByID(kOffline)->FindProcess(ref));
        EXPECT_NE(process, nullptr);
        return *probe::Last();
    }

    int32_t Value(int32_t index) {
        int32_t value = 0x5A5A5A5A;
        EXPECT_EQ(Routine(sel::kGetControlValue, kOffline, ref, index, &value), 0);
        return value;
    }

    // The host's settings: a record of the announced size, fetched through the routines.
    std::vector<uint8_t> Fetch(uint32_t chunk, int32_t* result = nullptr) {
        int32_t size = 0;
        EXPECT_EQ(Routine(sel::kGetChunkSize, kOffline, ref, chunk, &size), 0);
        std::vector<uint8_t> record(size_t(size), 0xEE);
        const int32_t answer =
            Routine(sel::kGetChunk, kOffline, ref, chunk, reinterpret_cast<SFicPlugInChunk*>(record.data()));
        if (result != nullptr) {
            *result = answer;
        } else {
            EXPECT_EQ(answer, 0);
        }
        return record;
    }
    int32_t Store(uint32_t chunk, std::vector<uint8_t>& record) {
        return Routine(sel::kSetChunk, kOffline, ref, chunk, reinterpret_cast<SFicPlugInChunk*>(record.data()));
    }

    // The host's automation with a limit: gives at most limit of the value requests waiting back
    // to their controls (requests that these send meanwhile join the line). Answers how many were
    // left: 0 when the process settled.
    int32_t DeliverAtMost(int32_t limit) {
        for (int32_t n = 0; n < limit && GiveBackValueRequest(kOffline, ref) >= 0;) ++n;
        return sim_sds_value_requests();
    }
    // Renders a ramp of 64 samples through the process, in place; answers the output.
    std::vector<float> Render() {
        std::vector<float> audio(64);
        for (size_t i = 0; i < audio.size(); ++i) audio[i] = float(i) / 64.0f;
        SPortRecord in{audio.data(), 64, 0, 0}, out{audio.data(), 64, 0, 0};
        EXPECT_EQ(process->ConnectInput(1, &in), 0);
        EXPECT_EQ(process->ConnectOutput(1, &out), 0);
        int32_t count = 0;
        EXPECT_EQ(process->RenderAndCount(&count), 0);
        return audio;
    }
    void Delete() {
        EXPECT_EQ(Routine(sel::kDeleteProcess, kOffline, ref), 0);
        process = nullptr;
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
    EXPECT_EQ(Routine(sel::kGetControlAtPoint, kOffline, ref, &where, &index), 0);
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
    EXPECT_EQ(Routine(sel::kGetLongStatus, kOffline, ref, &latency), 0);
    EXPECT_EQ(latency, 100);

    std::vector<std::string> calls;
    for (const probe::Call& call : effect.Calls())
        if (call.kind == probe::CallKind::Dispatcher &&
            (call.opcode == effSetSampleRate || call.opcode == effSetBlockSize || call.opcode == effMainsChanged ||
             call.opcode == effOpen))
            calls.push_back(probe::Effect::Describe(call));
    EXPECT_EQ(calls,
              (std::vector<std::string>{"dispatcher 0 0 0 0", "dispatcher 10 0 0 44100", "dispatcher 10 0 0 44100",
                                        "dispatcher 11 32 32 0", "dispatcher 12 1 1 0"}));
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
        } rows[] = {{2, "0: Process\nProce\nPro\n", 3},
                    {4, "2: Ratio\nRatio\nRat\n", 7},
                    {6, "4: Time\nTime\nTim\n", 21},
                    {7, "5: Compression\nCompr\nCom\n", 41},
                    {8, "6: Output\nOutpu\nOut\n", 61},
                    {3, "1:  \n \n \n", 1},
                    {13, "11:  \n \n \n", 1}};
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
    EXPECT_EQ(Routine(sel::kGetControlCount, kOffline, ref, &count), 0);
    EXPECT_EQ(count, 13);
    int32_t bypass = 0;
    EXPECT_EQ(Routine(sel::kGetMasterBypassControl, kOffline, ref, &bypass), 0);
    EXPECT_EQ(bypass, 1);
    const int32_t expected[] = {3, 0, 7, 0, 21, 41, 61};
    for (int32_t i = 0; i < 7; ++i) {
        if (expected[i] == 0) continue;
        int32_t n = 0;
        EXPECT_EQ(Routine(sel::kGetControlStepCount, kOffline, ref, i + 2, &n), 0);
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
    EXPECT_EQ(Routine(sel::kSetControlValueInternal, kOffline, ref, 1, int32_t(2147483647)), 0);
    EXPECT_EQ(process->Bypass(), 1);
    EXPECT_EQ(effect.CountCalls(probe::CallKind::SetParameter), 0u);

    const auto* step = dynamic_cast<CPluginControl_Continuous*>(process->GetControl(2));
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(Routine(sel::kSetControlValueInternal, kOffline, ref, 2, int32_t(2147483647)), 0);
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
    EXPECT_EQ(Routine(sel::kGetControlCount, kOffline, ref, &count), 0);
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
        EXPECT_EQ(Routine(sel::kGetChunkSize, kOffline, ref, kStateChunk, &size), 0);
        EXPECT_EQ(size, int32_t(length) + 8 + 112) << length;
        std::vector<uint8_t> record = Fetch(kStateChunk);
        ASSERT_EQ(RecordSize(record), int32_t(length) + 8 + 56);
        EXPECT_EQ(std::vector<uint8_t>(record.begin() + 56, record.begin() + 56 + long(length)), grown);
        // Nothing past the record it announced.
        EXPECT_EQ(record.back(), 0xEE);

        EXPECT_EQ(Routine(sel::kDeleteProcess, kOffline, ref), 0);
        process = nullptr;
        probe::Effect& fresh = Create(config);
        EXPECT_EQ(Store(kStateChunk, record), 0);
        const std::vector<probe::Call> restored = fresh.DispatcherCalls(effSetChunk);
        ASSERT_EQ(restored.size(), 1u) << length;
        EXPECT_EQ(restored[0].bytes, grown) << length;
        EXPECT_EQ(Routine(sel::kDeleteProcess, kOffline, ref), 0);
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
    ASSERT_EQ(Routine(sel::kGetChunkSize, kOffline, ref, kStateChunk, &size), 0);
    std::vector<uint8_t> record(size_t(size), 0xEE);
    const_cast<probe::Config&>(effect.Settings()).chunk.assign(1000, 0x22);
    EXPECT_EQ(Routine(sel::kGetChunk, kOffline, ref, kStateChunk, reinterpret_cast<SFicPlugInChunk*>(record.data())),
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
    EXPECT_EQ(Routine(sel::kDeleteProcess, kOffline, ref), 0);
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
    EXPECT_EQ(Routine(sel::kSetControlValueInternal, kOffline, ref, 1, int32_t(2147483647)),
              0);  // bypass on: not saved
    EXPECT_EQ(Routine(sel::kSetControlValueInternal, kOffline, ref, 4, int32_t(0)), 0);
    std::vector<uint8_t> record = Fetch(kControlsChunk);
    EXPECT_EQ(Routine(sel::kDeleteProcess, kOffline, ref), 0);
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

// ---- The effect as loaded, and as saved -----------------------------------------------------------

// Building a process sets none of its effect's parameters (the catalogue learns on an instance of
// its own, shared by the module's processes), nor does showing every text of every control: the
// effect stays exactly as it was loaded.
TEST_F(WrapperProcessTest, CreatingAProcessLeavesItsEffectAsLoaded) {
    probe::Config config;
    config.numParams = 12;
    config.displayFor = [](int32_t, float v) { return "v" + std::to_string(int(v * 1000.0f + 0.5f)); };
    for (int round = 0; round < 2; ++round) {
        probe::Effect& effect = Create(config);
        int16_t count = 0;
        ASSERT_EQ(Routine(sel::kGetControlCount, kOffline, ref, &count), 0);
        for (int32_t i = 2; i <= count; ++i) {
            char text[64];
            for (int32_t value : {INT32_MIN, -12345, 0, 999999, INT32_MAX})
                process->GetControl(i)->ValueToText(text, 31, value);
        }
        EXPECT_EQ(effect.CountCalls(probe::CallKind::SetParameter), 0u) << round;
        for (int32_t i = 0; i < 12; ++i) EXPECT_EQ(effect.Value(0, i), float(i + 1) / 13.0f) << round << " " << i;
        // The texts are the effect's own, learned at the steps.
        auto* stepped = dynamic_cast<CQELPluginControl_Learn*>(process->GetControl(2));
        ASSERT_NE(stepped, nullptr);
        EXPECT_STREQ(stepped->Text(0), "v0");
        EXPECT_STREQ(stepped->Text(1), "v500");
        EXPECT_STREQ(stepped->Text(2), "v1000");
        Delete();
    }
    // The two processes and one scratch instance: the second process learned nothing anew.
    EXPECT_EQ(probe::Instances().size(), 3u);
}

// A settings load brings back exactly the state that was saved, whichever chunk the host stores
// first and with its value requests answered afterwards: the controls chunk holds the values of
// the same state, so none of them reaches the effect (a constant control of an all-zero record
// would set its parameter to 0). The controls then show the effect's values. A controls chunk
// alone still sets the effect through the controls.
TEST_F(WrapperProcessTest, SettingsLoadGivesBackTheSavedState) {
    probe::Config config;
    config.numParams = 8;
    config.flags = effFlagsProgramChunks;
    config.gainParam = 1;  // a parameter whose control is constant
    probe::Effect& saved = Create(config, true);
    // The effect moves parameters itself: stepped ones (0, 2, 4) and ones whose controls are
    // constant (1, 3: all-zero records).
    const std::vector<std::pair<int32_t, float>> moves = {{0, 0.001234f}, {1, 0.3f}, {2, 0.7f}, {3, 0.9f}, {4, 0.123f}};
    const int32_t steppedControls[] = {2, 4, 6, 8};
    for (const auto& [index, value] : moves) {
        saved.SetValue(0, index, value);
        saved.Host(audioMasterAutomate, index, 0, nullptr, value);
    }
    ASSERT_EQ(DeliverAtMost(100), 0);
    // And one without telling, as a program of its own editor would: the saved controls follow.
    saved.SetValue(0, 6, 0.45f);
    const std::vector<uint8_t> state = Fetch(kStateChunk);
    const std::vector<uint8_t> controlsRecord = Fetch(kControlsChunk);
    EXPECT_EQ(Value(8), dynamic_cast<CPluginControl_Continuous*>(process->GetControl(8))->ContinuousToValue(0.45f));
    EXPECT_EQ(saved.CountCalls(probe::CallKind::SetParameter), 0u);
    std::vector<int32_t> shown;
    for (int32_t i : steppedControls) shown.push_back(Value(i));
    const std::vector<float> rendered = Render();
    Delete();

    for (const bool stateFirst : {true, false}) {
        probe::Effect& loaded = Create(config, true);
        std::vector<uint8_t> first = stateFirst ? state : controlsRecord, second = stateFirst ? controlsRecord : state;
        ASSERT_EQ(Store(stateFirst ? kStateChunk : kControlsChunk, first), 0);
        ASSERT_EQ(Store(stateFirst ? kControlsChunk : kStateChunk, second), 0);
        ASSERT_EQ(DeliverAtMost(100), 0);
        const std::vector<uint8_t> again = Fetch(kStateChunk);
        EXPECT_EQ(std::vector<uint8_t>(again.begin() + 56, again.begin() + RecordSize(again)),
                  std::vector<uint8_t>(state.begin() + 56, state.begin() + RecordSize(state)))
            << (stateFirst ? "state first" : "controls first");
        for (const auto& [index, value] : moves) EXPECT_EQ(loaded.Value(0, index), value) << index;
        for (size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(Value(steppedControls[i]), shown[i]) << i;
        EXPECT_EQ(Render(), rendered) << (stateFirst ? "state first" : "controls first");
        Delete();
    }

    probe::Effect& controlsOnly = Create(config, true);
    std::vector<uint8_t> record = controlsRecord;
    ASSERT_EQ(Store(kControlsChunk, record), 0);
    ASSERT_EQ(DeliverAtMost(100), 0);
    EXPECT_FLOAT_EQ(controlsOnly.Value(0, 0), 0.001234f);
    EXPECT_FLOAT_EQ(controlsOnly.Value(0, 2), 0.7f);
    EXPECT_FLOAT_EQ(controlsOnly.Value(0, 4), 0.123f);
    EXPECT_FLOAT_EQ(controlsOnly.Value(0, 6), 0.45f);
}

// Linked parameters: setting one moves the other, which the effect reports. A report of what the
// module has just sent does not go back, one request per control is in flight, and a controls
// chunk whose two values disagree settles in a few requests (it once went on for ever).
TEST_F(WrapperProcessTest, LinkedParametersSettle) {
    probe::Config config;
    config.mirrorParams = true;
    probe::Effect& effect = Create(config, true);
    effect.ClearCalls();
    EXPECT_EQ(Routine(sel::kSetControlValueInternal, kOffline, ref, 2, int32_t(2147483647)), 0);
    EXPECT_EQ(effect.Value(0, 1), 1.0f);
    // The report of parameter 1 is one request; when it comes back nothing more is sent.
    EXPECT_EQ(sim_sds_value_requests(), 1);
    ASSERT_EQ(DeliverAtMost(10), 0);
    EXPECT_EQ(effect.CountCalls(probe::CallKind::SetParameter), 1u);
    std::vector<uint8_t> record = Fetch(kControlsChunk);
    Delete();

    for (int round = 0; round < 2; ++round) {
        probe::Effect& linked = Create(config, true);
        ASSERT_EQ(Store(kControlsChunk, record), 0);
        EXPECT_LE(sim_sds_value_requests(), 4 + 1);
        ASSERT_EQ(DeliverAtMost(50), 0) << "the requests never stop";
        EXPECT_EQ(linked.Value(0, 0), linked.Value(0, 1));
        EXPECT_LE(linked.CountCalls(probe::CallKind::SetParameter), 4u);
        auto* control = dynamic_cast<CPluginControl_Continuous*>(process->GetControl(2));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(Value(2), control->ContinuousToValue(linked.Value(0, 0)));
        Delete();
    }
}

// A value request for the effect's own change that the host never gives back is taken as lost
// after some idles: the control then takes the value itself, and the next change goes out again.
TEST_F(WrapperProcessTest, AValueRequestNeverGivenBackIsTakenAsLost) {
    probe::Effect& effect = Create({}, true);
    effect.ClearCalls();
    effect.Host(audioMasterAutomate, 2, 0, nullptr, 0.25f);
    effect.Host(audioMasterAutomate, 2, 0, nullptr, 0.75f);
    EXPECT_EQ(sim_sds_value_requests(), 1);
    SimValueRequest dropped{};
    ASSERT_EQ(sim_sds_take_value_request(&dropped), 1);
    for (int32_t i = 0; i <= CWrapperProcess::kEchoIdles; ++i) EXPECT_EQ(process->Idle(), 0);
    EXPECT_EQ(Value(4), controls::LinearToValue(0.0, 1.0, 0.75));
    EXPECT_EQ(sim_sds_value_requests(), 0);
    effect.Host(audioMasterAutomate, 2, 0, nullptr, 0.5f);
    EXPECT_EQ(sim_sds_value_requests(), 1);
    EXPECT_EQ(effect.CountCalls(probe::CallKind::SetParameter), 0u);
}

// An effect that throws out of a call the host's routines make: the routine answers -7401, and
// nothing is left behind: the blocks that follow are processed (no transfer left open), the
// effect is back on its program, a value that did not arrive is sent again, and the process
// deletes (the effect's calls while it closes throw into nothing).
TEST_F(WrapperProcessTest, AnEffectThatThrowsLeavesNothingSet) {
    const int32_t controlValue = 1 << 30;
    const float parameterValue = float(controls::LinearToContinuous(0.0, 1.0, controlValue));
    std::vector<uint8_t> record;
    const auto setControl = [&] { return Routine(sel::kSetControlValue, kOffline, ref, 3, controlValue); };
    const auto fetchState = [&] {
        int32_t size = 0;
        const int32_t result = Routine(sel::kGetChunkSize, kOffline, ref, kStateChunk, &size);
        if (result != 0) return result;
        std::vector<uint8_t> fetched(size_t(size), 0);
        return Routine(sel::kGetChunk, kOffline, ref, kStateChunk, reinterpret_cast<SFicPlugInChunk*>(fetched.data()));
    };
    const auto storeState = [&] { return Store(kStateChunk, record); };
    const struct {
        const char* name;
        const char* throwIn;
        std::function<int32_t()> call;
    } cases[] = {
        {"setParameter", "setparameter", setControl},
        {"getParameter before setParameter", "getparameter", setControl},
        {"getParameter while the state is read", "getparameter", fetchState},
        {"effGetProgramName while the state is read", "5", fetchState},
        {"effGetProgram", "3", fetchState},
        {"effSetProgram while the state is restored", "2", storeState},
        {"effSetProgramName while the state is restored", "4", storeState},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Create();
        probe::Effect& effect = *probe::Effect::FromRecord(process->Wrapper()->Effect());
        effect.Record()->dispatcher(effect.Record(), effSetProgram, 0, 1, nullptr, 0.0f);
        record = Fetch(kStateChunk);
        effect.ThrowIn({c.throwIn}, 1);
        EXPECT_EQ(c.call(), err::kUnexpected);
        EXPECT_EQ(effect.Thrown(), 1);
        EXPECT_EQ(effect.Program(), 1);
        EXPECT_EQ(Render()[32], 0.5f * 0.5f);
        // The control's value reaches the effect once it stops throwing.
        EXPECT_EQ(setControl(), 0);
        EXPECT_EQ(effect.Value(1, 1), parameterValue);
        EXPECT_EQ(process->Idle(), 0);
        WithWatchdog("deleting the process", [&] { Delete(); });
    }
    // The effect's calls while the process is made: the creation answers -7401 and leaves no
    // wrapper behind, and the next creation works.
    for (const char* opcode : {"0", "10", "11", "12", "8"}) {
        SCOPED_TRACE(opcode);
        const int32_t wrappers = CPluginWrapper::InstanceCount();
        probe::Config config;
        config.throwIn = {opcode};
        config.throwCount = 1;
        probe::SetNextConfig(config);
        ProcRef failed = 0;
        EXPECT_EQ(Routine(sel::kCreateProcess, kOffline, &failed), err::kUnexpected);
        EXPECT_EQ(CPluginWrapper::InstanceCount(), wrappers);
        Create();
        EXPECT_EQ(Render()[32], 0.5f * 0.5f);
        WithWatchdog("deleting the process", [&] { Delete(); });
    }
    // The effect's calls on the way out: the deletion ends, every wrapper with it.
    for (const char* opcode : {"12", "1"}) {
        SCOPED_TRACE(opcode);
        const int32_t wrappers = CPluginWrapper::InstanceCount();
        Create();
        probe::Effect& effect = *probe::Effect::FromRecord(process->Wrapper()->Effect());
        effect.ThrowIn({opcode});
        WithWatchdog("deleting the process", [&] { Delete(); });
        EXPECT_EQ(effect.Thrown(), 1);
        EXPECT_EQ(CPluginWrapper::InstanceCount(), wrappers);
        EXPECT_TRUE(effect.Closed());
    }
}

}  // namespace
