// HostCallback: the capability table, every opcode's answer while the entry point runs, inside
// effOpen and after set-up, automation and parameter locks, idle and display updates.
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include "Watchdog.h"
#include "WrapperFixture.h"
#include "vsthost/HostCallback.h"
#include "identity/ModuleIdentity.h"

namespace {

using namespace bridgetest;
using probe::CallKind;

// Keeps what reaches the target in arrival order, so a test can compare the whole sequence at
// once, including duplicates and calls that should not have come.
class CRecordingCallback : public CPluginWrapperCallback {
public:
    void OnHostIdle() override { ++idles; }
    void OnParameterAutomated(int index, float value) override { automated.emplace_back(index, value); }

    int idles = 0;
    std::vector<std::pair<int, float>> automated;
};

// Calls HostCallback directly, with its value argument fixed at 0. The effect may be null, which
// suits the opcodes that are answered without an instance.
intptr_t Ask(AEffect* effect, int32_t opcode, int32_t index = 0, void* ptr = nullptr, float opt = 0.0f) {
    return HostCallback(effect, opcode, index, 0, ptr, opt);
}

TEST(CanDoTable, AnswersEachCapabilityExactlyAsWritten) {
    const std::pair<const char*, int32_t> table[] = {
        {"sendVstEvents", 1},
        {"sendVstMidiEvent", 1},
        {"sendVstTimeInfo", 1},
        {"receiveVstEvents", 0},
        {"receiveVstMidiEvent", 0},
        {"receiveVstTimeInfo", 0},
        {"reportConnectionChanges", 0},
        {"acceptIOChanges", 0},
        {"sizeWindow", 1},
        {"asyncProcessing", 0},
        {"offline", 0},
        {"supplyIdle", 1},
        {"supportShell", 0},
        {"end", -1},
    };
    // The expected table sets the bound, so a row inserted or moved up to "end" shifts the
    // comparison and fails here, while a row added after "end" goes unnoticed.
    for (size_t i = 0; i < std::size(table); ++i) {
        EXPECT_STREQ(kCanDoTable[i].text, table[i].first);
        EXPECT_EQ(kCanDoTable[i].answer, table[i].second);
        // The "end" row is compared as data but not asked for here: its -1 is never an answer to
        // the effect. Asked by name it gives 0, which the next loop checks.
        if (table[i].second >= 0) {
            EXPECT_EQ(Ask(nullptr, audioMasterCanDo, 0, const_cast<char*>(table[i].first)), table[i].second);
        }
    }
    // Near misses: the terminator's name, changed case, a trailing space, an empty string and a
    // capability not listed. Only an exact match of the whole name counts.
    for (const char* other : {"end", "SendVstEvents", "sendvstevents", "sizeWindow ", "", "openCloseAnyThread"})
        EXPECT_EQ(Ask(nullptr, audioMasterCanDo, 0, const_cast<char*>(other)), 0) << '"' << other << '"';
    EXPECT_EQ(Ask(nullptr, audioMasterCanDo, 0, nullptr), 0);
}

TEST(HostStrings, VendorAndProductAreCopiedWithTheirTerminatorOnly) {
    struct {
        int32_t opcode;
        const char* text;
    } cases[] = {{audioMasterGetVendorString, identity::kManufacturerName}, {audioMasterGetProductString, "Vst2Nimb"}};
    for (const auto& c : cases) {
        // The filler makes a write past the terminator visible. "Vst2Nimb" takes 9 bytes, 0 to 8,
        // so buffer[9] must still be 'x'. That check needs a text of at most 30 characters to stay
        // inside the buffer.
        char buffer[32];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(Ask(nullptr, c.opcode, 0, buffer), 0);
        const size_t length = std::strlen(c.text) + 1;
        EXPECT_EQ(std::memcmp(buffer, c.text, length), 0);
        EXPECT_EQ(buffer[length], 'x');
        // A null buffer gets the same answer and must not be written to.
        EXPECT_EQ(Ask(nullptr, c.opcode, 0, nullptr), 0);
    }
}

class HostCallbackTest : public WrapperTest {};

// Marks the answer "the instance's time info".
constexpr intptr_t kTimeInfo = -12345;

// Asks the same list at three moments and compares row by row. The first two happen inside Load,
// through the onCall hook; the third follows the set-up calls.
TEST_F(HostCallbackTest, EveryOpcodeAnswersAtEntryInsideOpenAndAfterSetUp) {
    struct SQuery {
        int32_t opcode, index;
        intptr_t atEntry, atOpen, afterSetUp;
    };
    // The columns differ only where the answer depends on the instance. The sample rate is 44100
    // during the entry point, 0 inside effOpen because nothing has been set yet, and 48000 after
    // SetSampleRate. Opcodes 99 and -1 stand for unknown ones and answer 0.
    const SQuery queries[] = {
        {audioMasterAutomate, 0, 0, 0, 0},
        {audioMasterVersion, 0, 2, 2, 2},
        {audioMasterCurrentId, 0, 0x514C5347, 0x514C5347, 0x514C5347},
        {audioMasterIdle, 0, 0, 0, 0},
        {audioMasterPinConnected, 0, 0, 0, 0},
        {audioMasterPinConnected, 1, 0, 0, 0},
        {audioMasterPinConnected, 2, 1, 1, 1},
        {audioMasterPinConnected, 7, 1, 1, 1},
        {audioMasterGetTime, 0, 0, kTimeInfo, kTimeInfo},
        {audioMasterProcessEvents, 0, 0, 0, 0},
        {audioMasterIOChanged, 0, 1, 1, 1},
        {audioMasterSizeWindow, 0, 0, 0, 0},
        {audioMasterGetSampleRate, 0, 44100, 0, 48000},
        {audioMasterGetBlockSize, 0, 1024, 0, 512},
        {audioMasterGetVendorString, 0, 0, 0, 0},
        {audioMasterGetProductString, 0, 0, 0, 0},
        {audioMasterGetVendorVersion, 0, 0, 0, 0},
        {audioMasterVendorSpecific, 0, 1, 1, 1},
        {audioMasterCanDo, 0, 0, 0, 0},
        {audioMasterUpdateDisplay, 0, 0, 0, 0},
        {audioMasterBeginEdit, 0, 0, 0, 0},
        {audioMasterEndEdit, 0, 0, 0, 0},
        {99, 0, 0, 0, 0},
        {-1, 0, 0, 0, 0},
    };
    // Answers are stored in row order, so index i of each vector belongs to queries[i].
    auto askAll = [&queries](probe::Effect& effect) {
        std::vector<intptr_t> answers;
        for (const SQuery& q : queries) answers.push_back(effect.Host(q.opcode, q.index));
        return answers;
    };
    std::vector<intptr_t> atEntry, atOpen;
    probe::Config config;
    // The hook writes to locals by reference, so both vectors are declared before Load runs it.
    // Other calls pass through without storing anything.
    config.onCall = [&](probe::Effect& effect, const probe::Call& call) {
        if (call.kind == CallKind::Entry) atEntry = askAll(effect);
        if (call.kind == CallKind::Dispatcher && call.opcode == effOpen) atOpen = askAll(effect);
    };
    probe::Effect& effect = Load(config);
    // 48000 and 512 differ from the 44100 and 1024 answered at entry, so a leftover default cannot
    // pass for the value set here.
    wrapper->SetSampleRate(48000.0f);
    wrapper->SetBlockSize(512);
    wrapper->Resume();
    const std::vector<intptr_t> after = askAll(effect);

    // If the hook missed one of the two moments its vector would be empty, and the indexing in the
    // loop below would run past its end.
    ASSERT_EQ(atEntry.size(), std::size(queries));
    ASSERT_EQ(atOpen.size(), std::size(queries));
    // The address is known only at run time, so the table holds a marker that is swapped for it
    // here. The entry column expects a plain 0 instead.
    const intptr_t timeInfo = reinterpret_cast<intptr_t>(wrapper->GetTimeInfo());
    auto expected = [timeInfo](intptr_t value) { return value == kTimeInfo ? timeInfo : value; };
    for (size_t i = 0; i < std::size(queries); ++i) {
        SCOPED_TRACE("opcode " + std::to_string(queries[i].opcode) + " index " + std::to_string(queries[i].index));
        EXPECT_EQ(atEntry[i], expected(queries[i].atEntry));
        EXPECT_EQ(atOpen[i], expected(queries[i].atOpen));
        EXPECT_EQ(after[i], expected(queries[i].afterSetUp));
    }
}

TEST_F(HostCallbackTest, AutomationInsideTheRangeGoesToTheCallbackTarget) {
    CRecordingCallback target;
    probe::Effect& effect = Load();
    wrapper->SetCallback(nullptr, &target);
    // Both ends belong to the range: exactly 0 and exactly 1 are passed on and lock nothing.
    for (float value : {0.0f, 0.25f, 1.0f}) EXPECT_EQ(effect.Host(audioMasterAutomate, 2, 0, nullptr, value), 0);
    effect.Host(audioMasterAutomate, 9, 0, nullptr, 0.5f);  // the owner decides about indices
    const std::vector<std::pair<int, float>> expected = {{2, 0.0f}, {2, 0.25f}, {2, 1.0f}, {9, 0.5f}};
    EXPECT_EQ(target.automated, expected);
    EXPECT_FALSE(wrapper->IsParameterLocked(2));
    // Automation goes to the target alone; it is not played back to the effect as a parameter
    // change.
    EXPECT_TRUE(effect.Calls().empty());

    // Without a target nothing happens.
    wrapper->SetCallback(nullptr, nullptr);
    EXPECT_EQ(effect.Host(audioMasterAutomate, 1, 0, nullptr, 0.25f), 0);
    EXPECT_EQ(target.automated.size(), 4u);
    EXPECT_FALSE(wrapper->IsParameterLocked(1));
}

TEST_F(HostCallbackTest, AutomationOutsideTheRangeLocksTheParameter) {
    CRecordingCallback target;
    probe::Config config;
    // Five parameters leave index 4 as an unlocked control and make 5 the first index past the
    // end.
    config.numParams = 5;
    probe::Effect& effect = Load(config);
    wrapper->SetCallback(nullptr, &target);
    // NaN compares false with everything, so a range check written as "below 0 or above 1" would
    // let it through. It has to count as outside.
    const float values[] = {1.5f, -0.01f, std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity()};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(effect.Host(audioMasterAutomate, i, 0, nullptr, values[i]), 0);
    // A bad value with a bad index must neither reach the target nor lock some other parameter.
    for (int index : {-1, 5, 1000}) effect.Host(audioMasterAutomate, index, 0, nullptr, 2.0f);
    EXPECT_TRUE(target.automated.empty());
    for (int i = 0; i < 5; ++i) EXPECT_EQ(wrapper->IsParameterLocked(i), i < 4) << i;

    // Parameter 3 is control 5: a host change of it no longer reaches the effect.
    effect.ClearCalls();
    wrapper->SetParameter(3, 0.9f);
    EXPECT_TRUE(effect.Calls().empty());
    // Shows that SetParameter still works, so the silence for parameter 3 comes from its lock.
    wrapper->SetParameter(4, 0.9f);
    EXPECT_EQ(effect.CountCalls(CallKind::SetParameter), 1u);
}

TEST_F(HostCallbackTest, LockRequestsBeforeTheLocksExistAreIgnored) {
    probe::Config config;
    // 3.0 would lock parameter 1 after loading. Sent during the entry point and effOpen it is
    // dropped, not kept for later, so the parameter ends up unlocked.
    config.onCall = [](probe::Effect& effect, const probe::Call& call) {
        if (call.kind == CallKind::Entry || (call.kind == CallKind::Dispatcher && call.opcode == effOpen))
            effect.Host(audioMasterAutomate, 1, 0, nullptr, 3.0f);
    };
    Load(config);
    EXPECT_FALSE(wrapper->IsParameterLocked(1));
}

// The effect reports a change of a linked parameter from inside the host's own call.
TEST_F(HostCallbackTest, AutomationFromInsideTheEffectsOwnCalls) {
    CRecordingCallback target;
    probe::Config config;
    // Setting parameter 0 to 0.75 makes the effect report 1 - 0.75 = 0.25 for parameter 1 while
    // SetParameter is still running. The report must be delivered within that nested call, as the
    // target is checked straight afterwards.
    config.onCall = [](probe::Effect& effect, const probe::Call& call) {
        if (call.kind == CallKind::SetParameter && call.index == 0)
            effect.Host(audioMasterAutomate, 1, 0, nullptr, 1.0f - call.opt);
    };
    Load(config);
    wrapper->SetCallback(nullptr, &target);
    wrapper->SetParameter(0, 0.75f);
    const std::vector<std::pair<int, float>> expected = {{1, 0.25f}};
    EXPECT_EQ(target.automated, expected);
}

TEST_F(HostCallbackTest, IdleRequestsReachTheCallbackTarget) {
    CRecordingCallback target;
    probe::Config config;
    config.onCall = [](probe::Effect& effect, const probe::Call& call) {
        if (call.kind == CallKind::Entry) effect.Host(audioMasterIdle);  // no instance yet
    };
    probe::Effect& effect = Load(config);
    wrapper->SetCallback(nullptr, &target);
    EXPECT_EQ(effect.Host(audioMasterIdle), 0);
    // One, not two: the request made during the entry point was dropped, not queued until a target
    // was set.
    EXPECT_EQ(target.idles, 1);
    wrapper->SetCallback(nullptr, nullptr);
    EXPECT_EQ(effect.Host(audioMasterIdle), 0);
    EXPECT_EQ(target.idles, 1);
}

TEST_F(HostCallbackTest, DisplayUpdatesRereadTheProgramOnceTheEntryPointHasReturned) {
    probe::Config config;
    config.onCall = [](probe::Effect& effect, const probe::Call& call) {
        if (call.kind != CallKind::Dispatcher || call.opcode != effOpen) return;
        // Changes the program through the effect's own record, so the wrapper is not told. Only a
        // later effGetProgram can show it program 2.
        effect.Record()->dispatcher(effect.Record(), effSetProgram, 0, 2, nullptr, 0.0f);
        effect.Host(audioMasterUpdateDisplay);
    };
    probe::Effect& effect = Load(config, true);
    // The update requested inside effOpen asks the effect nothing, and the wrapper still reports
    // program 0. The same request after Load causes exactly one effGetProgram and brings in
    // program 2.
    EXPECT_TRUE(effect.DispatcherCalls(effGetProgram).empty());
    EXPECT_EQ(wrapper->CurrentProgram(), 0);
    EXPECT_EQ(effect.Host(audioMasterUpdateDisplay), 0);
    EXPECT_EQ(effect.DispatcherCalls(effGetProgram).size(), 1u);
    EXPECT_EQ(wrapper->CurrentProgram(), 2);
}

TEST_F(HostCallbackTest, ARejectedRecordIsAnInstanceWithoutAnEffect) {
    probe::Config config;
    config.magic = 0;
    probe::SetNextConfig(config);
    // Built by hand because the load is expected to end in kNoEffect. The configuration has to be
    // set before LoadEntry runs the entry point.
    wrapper = std::make_unique<CPluginWrapper>(nullptr);
    ASSERT_EQ(wrapper->LoadEntry(&probe::Entry), CPluginWrapper::kNoEffect);
    probe::Effect& effect = *probe::Last();
    wrapper->SetSampleRate(48000.0f);
    // The sample rate comes from the wrapper, so it is answered even though the effect was
    // rejected.
    EXPECT_EQ(effect.Host(audioMasterGetSampleRate), 48000);
    EXPECT_EQ(effect.Host(audioMasterUpdateDisplay), 0);
    // Neither SetSampleRate nor the display update may call into the rejected effect; its entry
    // point stays the only recorded call.
    EXPECT_TRUE(effect.Calls().size() == 1 && effect.Calls()[0].kind == CallKind::Entry);
    EXPECT_EQ(wrapper->CurrentProgram(), 0);
}

// A callback target that throws: nothing comes back through the effect's call to the host, and
// clearing the target does not wait for ever for a call counted inside.
TEST_F(HostCallbackTest, ATargetThatThrowsStopsAtTheCallback) {
    struct CThrowingCallback : CPluginWrapperCallback {
        void OnHostIdle() override { throw std::runtime_error("idle"); }
        void OnParameterAutomated(int, float) override { throw std::runtime_error("automation"); }
    } target;
    probe::Effect& effect = Load();
    wrapper->SetCallback(nullptr, &target);
    EXPECT_EQ(effect.Host(audioMasterIdle), 0);
    EXPECT_EQ(effect.Host(audioMasterAutomate, 1, 0, nullptr, 0.5f), 0);
    // Comes after both throwing calls, so a count left raised by either the idle or the automation
    // path would show up as a hang here.
    WithWatchdog("clearing the callback target", [&] { wrapper->SetCallback(nullptr, nullptr); });
}

}  // namespace
