// The process's controls as the host reaches them through the routine table: the queries, the
// two value paths with and without the engine's message service, and the names, listeners and
// tokens of the messaging registration.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "TestGroup.h"
#include "framework/controls/PluginControl.h"
#include "base/CORBError.h"
#include "host/Selectors.h"
#include "simhost/SimHost.h"

namespace fwtest {

// A master bypass and three continuous controls, as the effect bridge builds them.
void BypassAndThreeLinear(CTestProcess& p) {
    // A newline in a control name separates a long form from a shorter one. The query test expects
    // "Master Bypass" when 31 characters are allowed, and with 5 it expects "Bypas", which is the
    // short form cut to fit.
    p.AddControl(new CPluginControl_OnOff(1, "Master Bypass\nBypass", 0, 0));
    // The range and step fix the step count that the query test expects: 20 to 20000 by 1 gives
    // (20000 - 20) / 1 + 1 = 19981. This is the only control here with a prefix table, so it alone
    // can show "12.3k" or read "2.5 kHz".
    auto* frequency = new CPluginControl_Linear(2, "Frequency\nFreq", 20, 20000, 1, 440, 0,
                                                &kUnitPrefixes[kUnitPrefixOne], &kUnitPrefixes[kUnitPrefixCount - 1]);
    // Precision 2 and the unit together give the expected text "440.00 Hz" for the default.
    frequency->SetPrecision(2);
    frequency->SetUnits("Hz");
    p.AddControl(frequency);
    // Half-unit steps over a range of 48 give 48 / 0.5 + 1 = 97 steps. The two null prefix
    // pointers are what make 'k' an invalid character for this control.
    p.AddControl(new CPluginControl_Linear(3, "Gain", -24, 24, 0.5, 0, 1, nullptr, nullptr));
    p.AddControl(new CPluginControl_Linear(4, "Mix", 0, 100, 1, 50, 0, nullptr, nullptr));
    // Must match the index given to the on/off control above. In the query table, attribute B is 0
    // for control 1 and 1 for the other indices, including the missing ones.
    p.SetMasterBypassControl(1);
}

}  // namespace fwtest

namespace {

using namespace fwtest;

// The process is created with this type and every routine call below passes the same one.
constexpr uint32_t kType = kOfflineMono;

class ControlPaths : public ProcessFixture {
protected:
    // Creates a process with the four controls; without the message service when asked.
    void Start(bool messaging) { ProcessFixture::Start(&BypassAndThreeLinear, messaging, kType, false); }

    // The id starts at -1 so that a routine returning 0 without writing can be told from one that
    // answers 0, which is the answer for a missing control.
    int32_t NameID(int32_t index) {
        int32_t id = -1;
        EXPECT_EQ(Routine(sel::kGetControlNameID, kType, ref, index, &id), 0);
        return id;
    }
    // Copies the simulated host's log of sent tokens, so the result stays usable after
    // sim_sds_clear_sent and does not grow with later sends.
    std::vector<SimSentToken> Sent() {
        std::vector<SimSentToken> tokens(static_cast<size_t>(sim_sds_sent_count()));
        for (size_t i = 0; i < tokens.size(); ++i) sim_sds_sent(int32_t(i), &tokens[i]);
        return tokens;
    }
};

// Copying the bytes avoids reading the payload through a pointer of another type, which could be
// misaligned.
int32_t PayloadValue(const SFicSDSToken& token) {
    int32_t value;
    std::memcpy(&value, token.payload, sizeof value);
    return value;
}

// The offset counts bytes, not shorts, so the second short of a payload is at offset 2.
int16_t PayloadShort(const SFicSDSToken& token, int offset) {
    int16_t value;
    std::memcpy(&value, token.payload + offset, sizeof value);
    return value;
}

// Indices 0 and 5 lie just outside the controls 1 to 4. For them each query must still return 0
// and write its default rather than report an error or leave the output untouched.
TEST_F(ControlPaths, QueriesAnswerFromTheControlOrAsMissing) {
    Start(false);
    struct Case {
        int32_t index;
        int16_t flag;
        int32_t steps;
        const char* name;       // GetControlName, at most 31 characters
        const char* shortName;  // GetControlNameSized with 5 characters
        int32_t attributeB;
    } cases[] = {
        {1, 0, 2, "Master Bypass", "Bypas", 0},
        {2, 0, 19981, "Frequency", "Freq", 1},
        {3, 1, 97, "Gain", "Gain", 1},
        {0, 0, 0, "", "", 1},
        {5, 0, 0, "", "", 1},
    };
    for (const Case& c : cases) {
        // Adds the control index to any failure message, since the same expectations run for all
        // five cases.
        SCOPED_TRACE(c.index);
        int16_t flag = -1;
        EXPECT_EQ(Routine(sel::kGetControlFlag, kType, ref, c.index, &flag), 0);
        EXPECT_EQ(flag, c.flag);
        int32_t steps = -1;
        EXPECT_EQ(Routine(sel::kGetControlStepCount, kType, ref, c.index, &steps), 0);
        EXPECT_EQ(steps, c.steps);
        unsigned char name[256];
        // The buffer is filled with 'x' so that the empty name of a missing control passes only if
        // a terminator was really written.
        std::memset(name, 'x', sizeof name);
        EXPECT_EQ(Routine(sel::kGetControlName, kType, ref, c.index, name), 0);
        EXPECT_STREQ(reinterpret_cast<char*>(name), c.name);
        int16_t result = -1;
        // Refilled because the previous query left a terminated name behind, which could otherwise
        // pass for this answer.
        std::memset(name, 'x', sizeof name);
        EXPECT_EQ(Routine(sel::kGetControlNameSized, kType, ref, c.index, name, int32_t(5), FourCC("SfG7"), &result),
                  0);
        EXPECT_STREQ(reinterpret_cast<char*>(name), c.shortName);
        EXPECT_EQ(result, 0);
        int32_t a = -1, b = -1, cc = -1;
        EXPECT_EQ(Routine(sel::kGetControlAttributeA, kType, ref, c.index, &a), 0);
        EXPECT_EQ(Routine(sel::kGetControlAttributeB, kType, ref, c.index, &b), 0);
        EXPECT_EQ(Routine(sel::kGetControlAttributeC, kType, ref, c.index, &cc), 0);
        EXPECT_EQ(a, 0);
        EXPECT_EQ(b, c.attributeB);
        EXPECT_EQ(cc, 0);
    }

    // Value texts: a maximum length of 100 or more is reduced by 100.
    const int32_t hz440 = controls::LinearToValue(20, 20000, 440);
    // Control values are scaled integers, not the number shown to the user, so 440 has to go
    // through LinearToValue with the control's own range before comparing.
    EXPECT_EQ(Value(2), hz440) << "the default";
    unsigned char text[256] = {};
    // 110 stands for 10 characters, enough for the 9 of "440.00 Hz".
    EXPECT_EQ(Routine(sel::kGetControlValueTextSized, kType, ref, int32_t(2), hz440, text, int32_t(110)), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(text), "440.00 Hz");
    // 12346 does not fit in 5 characters with its unit and two decimals, so the text moves to the
    // kilo prefix, keeps one decimal and drops the unit: "12.3k".
    EXPECT_EQ(Routine(sel::kGetControlValueTextSized, kType, ref, int32_t(2), controls::LinearToValue(20, 20000, 12346),
                      text, int32_t(5)),
              0);
    EXPECT_STREQ(reinterpret_cast<char*>(text), "12.3k");
    EXPECT_EQ(Routine(sel::kGetControlValueTextSized, kType, ref, int32_t(1), INT32_MAX, text, int32_t(100)), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(text), "") << "a length of 100 means none";
    EXPECT_EQ(Routine(sel::kGetControlValueTextSized, kType, ref, int32_t(9), 0, text, int32_t(20)), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(text), "");

    int32_t live = 0;
    EXPECT_EQ(Routine(sel::kGetControlValueLive, kType, ref, int32_t(4), &live), 0);
    EXPECT_EQ(live, controls::LinearToValue(0, 100, 50));
    EXPECT_EQ(Value(7), 0) << "a missing control reads 0";
}

TEST_F(ControlPaths, TextConversionLeavesTheValueAloneOnMalformedText) {
    Start(false);
    int32_t value = 12345;
    // Text without a number and a number with an unknown suffix are both refused. The output must
    // keep its 12345, so conversion may write only after the whole text has been accepted.
    EXPECT_EQ(process->ControlTextToValue(2, &value, "abc"), err::kUnexpected);
    EXPECT_EQ(process->ControlTextToValue(2, &value, "2.5 x"), err::kUnexpected);
    EXPECT_EQ(value, 12345);
    // The prefix scales the number before conversion: 2.5 with k is 2500 in the control's range.
    EXPECT_EQ(process->ControlTextToValue(2, &value, "2.5 kHz"), 0);
    EXPECT_EQ(value, controls::LinearToValue(20, 20000, 2500));
    // Starts at 9, neither of the two possible answers, so the first check proves that the flag
    // was written.
    uint8_t valid = 9;
    EXPECT_EQ(process->IsControlCharValid(2, 'k', &valid), 0);
    EXPECT_EQ(valid, 1);
    EXPECT_EQ(process->IsControlCharValid(3, 'k', &valid), 0);
    EXPECT_EQ(valid, 0) << "no prefix table";

    // A missing control answers 0 and writes 0, as its neighbours do, whatever the text.
    for (const int32_t missing : {0, 5, -1}) {
        // Reset before each call, because the 0 written by the call before would hide a missing
        // write.
        value = 12345;
        EXPECT_EQ(process->ControlTextToValue(missing, &value, "2.5 kHz"), 0) << missing;
        EXPECT_EQ(value, 0) << missing;
        value = 12345;
        // For a missing control the text is not needed, so even a null one is accepted.
        EXPECT_EQ(process->ControlTextToValue(missing, &value, nullptr), 0) << missing;
        EXPECT_EQ(value, 0) << missing;
    }
    // With a missing control the output pointer may be null as well, so the 0 must not be written
    // without checking it.
    EXPECT_EQ(process->ControlTextToValue(5, nullptr, "1"), 0);
}

// Without the message service there is no round trip through the host: a set takes effect within
// the call, is recorded in the process's change list and sends no token.
TEST_F(ControlPaths, WithoutTheMessageServiceValuesChangeAtOnce) {
    Start(false);
    EXPECT_EQ(Routine(sel::kSetControlValue, kType, ref, int32_t(3), int32_t(1000)), 0);
    EXPECT_EQ(Value(3), 1000);
    EXPECT_EQ(process->changed, std::vector<int32_t>{3});
    int32_t changes = -1;
    EXPECT_EQ(Routine(sel::kGetChangeCount, kType, ref, &changes), 0);
    EXPECT_EQ(changes, 1);

    // Deltas saturate only when the sum overflows.
    EXPECT_EQ(Routine(sel::kSetControlValueInternal, kType, ref, int32_t(4), INT32_MAX - 7), 0);
    // INT32_MAX - 7 plus 10 would pass the top by 3, so the value stops at INT32_MAX instead of
    // wrapping to a negative number.
    EXPECT_EQ(Routine(sel::kAddControlDelta, kType, ref, int32_t(4), int32_t(10)), 0);
    EXPECT_EQ(Value(4), INT32_MAX);
    EXPECT_EQ(Routine(sel::kSetControlValueInternal, kType, ref, int32_t(4), INT32_MIN + 500), 0);
    // INT32_MIN + 500 less 1000 would fall 500 below the bottom, so it stops at INT32_MIN.
    EXPECT_EQ(Routine(sel::kAddControlDeltaInternal, kType, ref, int32_t(4), int32_t(-1000)), 0);
    EXPECT_EQ(Value(4), INT32_MIN);
    // INT32_MIN + INT32_MAX is exactly -1. Extreme operands alone must not trigger the clamp, only
    // a sum that does not fit.
    EXPECT_EQ(Routine(sel::kAddControlDeltaInternal, kType, ref, int32_t(4), INT32_MAX), 0);
    EXPECT_EQ(Value(4), -1);

    // A missing control changes nothing.
    EXPECT_EQ(Routine(sel::kSetControlValue, kType, ref, int32_t(9), int32_t(5)), 0);
    // Six changes: one set of control 3, then two sets and three deltas on control 4. The set on
    // missing control 9 adds none.
    EXPECT_EQ(process->changed.size(), 6u);
    EXPECT_EQ(sim_sds_sent_count(), 0);
    int32_t id = -1;
    EXPECT_EQ(Routine(sel::kGetInstanceNameID, kType, ref, &id), 0);
    EXPECT_EQ(id, 0) << "no messaging name";
}

// Names form a tree: the instance hangs below the host's root and each control below its instance.
// The control names are the long forms, without the part after the newline.
TEST_F(ControlPaths, InstanceAndControlsAreNamedWithListenersOfThreeKinds) {
    Start(true);
    int32_t instance = 0;
    EXPECT_EQ(Routine(sel::kGetInstanceNameID, kType, ref, &instance), 0);
    SimNameInfo info{};
    ASSERT_EQ(sim_sds_name_info(instance, &info), 1);
    EXPECT_STREQ(info.name, "Plug-Ins/Test Works/Test Product/7/Inst0");
    EXPECT_EQ(info.parent, sim_sds_root_id());

    const char* names[] = {"Master Bypass", "Frequency", "Gain", "Mix"};
    for (int32_t i = 1; i <= 4; ++i) {
        ASSERT_EQ(sim_sds_name_info(NameID(i), &info), 1);
        EXPECT_STREQ(info.name, names[i - 1]);
        EXPECT_EQ(info.parent, instance);
    }
    EXPECT_EQ(NameID(5), 0);

    // Four controls with three listeners each.
    ASSERT_EQ(sim_sds_listener_count(), 12);
    int32_t kinds[3] = {};
    for (int32_t i = 0; i < 12; ++i) {
        SimListenerRecord r{};
        ASSERT_EQ(sim_sds_listener(i, &r), 1);
        EXPECT_EQ(r.info.protocol, FourCC("Ctrl"));
        EXPECT_EQ(r.info.manufacturer, FourCC("KVRX"));
        EXPECT_EQ(r.info.latestOnly, 1);
        EXPECT_EQ(r.info.critical, 0);
        // The listeners share the group's engine object as their task, so their tokens wait in one
        // queue, which the idle event empties.
        EXPECT_EQ(r.info.task, group->EngineObject());
        // Tallies by type and subtype, so the order of registration does not matter; the counts
        // below require one listener of each kind per control.
        if (r.info.type == FourCC("CURV") && r.info.subtype == FourCC("CAVL")) ++kinds[0];
        if (r.info.type == FourCC("GETV") && r.info.subtype == FourCC("CAVL")) ++kinds[1];
        if (r.info.type == FourCC("SETV") && r.info.subtype == FourCC("CHIL")) ++kinds[2];
    }
    EXPECT_EQ(kinds[0], 4);
    EXPECT_EQ(kinds[1], 4);
    EXPECT_EQ(kinds[2], 4);

    // The next instance counts on.
    ProcRef second = 0;
    ASSERT_EQ(Routine(sel::kCreateProcess, kType, &second), 0);
    EXPECT_EQ(Routine(sel::kGetInstanceNameID, kType, second, &instance), 0);
    ASSERT_EQ(sim_sds_name_info(instance, &info), 1);
    EXPECT_STREQ(info.name, "Plug-Ins/Test Works/Test Product/7/Inst1");
    EXPECT_EQ(Routine(sel::kDeleteProcess, kType, second), 0);
    // Deleting an instance must remove its own listeners and leave the 12 of the first in place.
    EXPECT_EQ(sim_sds_listener_count(), 12) << "the deleted instance took its listeners along";
}

// With messaging, setting a value only sends a request. The value changes when the host delivers
// that request back, and the process then reports the new value.
TEST_F(ControlPaths, WithTheMessageServiceTheValueArrivesWhenTheHostSendsItBack) {
    Start(true);
    const int32_t before = Value(2);
    EXPECT_EQ(Routine(sel::kSetControlValue, kType, ref, int32_t(2), int32_t(777)), 0);
    EXPECT_EQ(Value(2), before) << "nothing changes until the host answers";
    EXPECT_TRUE(process->changed.empty());

    const int32_t name = NameID(2);
    const std::vector<SimSentToken> sent = Sent();
    ASSERT_EQ(sent.size(), 4u);
    // Touch, touch notice to the root, the request, release.
    EXPECT_EQ(sent[0].token.type, FourCC("SETV"));
    EXPECT_EQ(sent[0].token.subtype, FourCC("CTCH"));
    // Lengths include the payload: the notice without one is 38, the request with a four-byte
    // value 42, and the touch 44.
    EXPECT_EQ(sent[0].token.length, 44);
    EXPECT_EQ(PayloadShort(sent[0].token, 0), 1);
    EXPECT_EQ(PayloadShort(sent[0].token, 2), 1);
    EXPECT_EQ(sent[1].token.subtype, FourCC("GIAC"));
    EXPECT_EQ(sent[1].token.destination, sim_sds_root_id());
    EXPECT_EQ(sent[1].token.length, 38);
    const SFicSDSToken& request = sent[2].token;
    EXPECT_EQ(request.type, FourCC("SETV"));
    EXPECT_EQ(request.subtype, FourCC("CAVL"));
    EXPECT_EQ(request.length, 42);
    EXPECT_EQ(PayloadValue(request), 777);
    EXPECT_EQ(sent[3].token.subtype, FourCC("CTCH"));
    // The first short tells touch from release: 1 in the first token, 0 here. Both use the same
    // subtype.
    EXPECT_EQ(PayloadShort(sent[3].token, 0), 0);
    for (const SimSentToken& t : sent) {
        EXPECT_EQ(t.token.manufacturer, FourCC("KVRX"));
        EXPECT_EQ(t.token.protocol, FourCC("Ctrl"));
        EXPECT_EQ(t.token.destinationAgain, t.token.destination);
        EXPECT_EQ(t.token.zeroA, 0);
        EXPECT_EQ(t.token.zeroB, 0);
        // Only the notice goes to the root; the others go to the control's name. The test compares
        // addresses, so the loop must iterate by reference, as a copy would never match.
        if (&t != &sent[1]) {
            EXPECT_EQ(t.token.destination, name);
        }
    }

    // Drops the four tokens already checked, so that the log afterwards holds only what delivery
    // causes.
    sim_sds_clear_sent();
    EXPECT_EQ(DeliverValueRequests(kType, ref), 1);
    EXPECT_EQ(Value(2), 777);
    EXPECT_EQ(process->changed, std::vector<int32_t>{2});
    const std::vector<SimSentToken> report = Sent();
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(report[0].token.type, FourCC("CURV"));
    EXPECT_EQ(report[0].token.subtype, FourCC("CAVL"));
    EXPECT_EQ(report[0].token.destination, name);
    EXPECT_EQ(PayloadValue(report[0].token), 777);

    // The report reached the process's own value listener; the pump takes it at idle.
    EXPECT_EQ(sim_sds_queued(group->EngineObject()), 1);
    EventRecord idle{};
    // Taken beforehand so that the check is for one more engine idle call, whatever the count was.
    const int32_t idles = sim_engine_idle_calls();
    EXPECT_EQ(Routine(sel::kIdleEvent, kType, ref, &idle), 0);
    EXPECT_EQ(sim_sds_queued(group->EngineObject()), 0);
    EXPECT_EQ(sim_engine_idle_calls(), idles + 1);
}

// Touches are counted per control. Only the first touch and the last matching release send tokens,
// so the host sees one gesture however deeply callers nest.
TEST_F(ControlPaths, TouchesNest) {
    Start(true);
    EXPECT_EQ(process->TouchControl(3), 0);
    EXPECT_EQ(process->TouchControl(3), 0);
    EXPECT_EQ(sim_sds_sent_count(), 2) << "one touch and one notice";
    EXPECT_EQ(process->ReleaseControl(3), 0);
    EXPECT_EQ(sim_sds_sent_count(), 2);
    EXPECT_EQ(process->ReleaseControl(3), 0);
    ASSERT_EQ(sim_sds_sent_count(), 3);
    SimSentToken release{};
    // Index 2 is the third token, after the touch and its notice.
    sim_sds_sent(2, &release);
    EXPECT_EQ(release.token.subtype, FourCC("CTCH"));
    EXPECT_EQ(PayloadShort(release.token, 0), 0);
    EXPECT_EQ(process->ReleaseControl(3), 0);
    EXPECT_EQ(sim_sds_sent_count(), 3) << "a release without a touch sends nothing";
    EXPECT_EQ(process->TouchControl(9), 0);
    EXPECT_EQ(sim_sds_sent_count(), 3) << "no such control";
}

TEST_F(ControlPaths, QueryTokenIsAnsweredWithAValueReport) {
    Start(true);
    EXPECT_EQ(Routine(sel::kSetControlValueInternal, kType, ref, int32_t(3), int32_t(-4242)), 0);
    EventRecord idle{};
    EXPECT_EQ(Routine(sel::kIdleEvent, kType, ref, &idle), 0);  // takes the process's own report
    // The internal set has already reported its value; clearing the log leaves the answer to the
    // query as the only token in it.
    sim_sds_clear_sent();

    SFicSDSToken query{};
    // Both destination fields carry the same name, as in the tokens that the process itself sends.
    query.destination = query.destinationAgain = NameID(3);
    query.type = FourCC("GETV");
    query.subtype = FourCC("CAVL");
    query.manufacturer = FourCC("KVRX");
    query.protocol = FourCC("Ctrl");
    query.length = 38;
    EXPECT_EQ(sim_sds_send(&query), 1);
    EXPECT_EQ(Routine(sel::kIdleEvent, kType, ref, &idle), 0);
    const std::vector<SimSentToken> sent = Sent();
    // Only the answer is counted: the query passed to sim_sds_send does not appear in this log.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].token.type, FourCC("CURV"));
    EXPECT_EQ(sent[0].token.destination, NameID(3));
    EXPECT_EQ(PayloadValue(sent[0].token), -4242);
    EXPECT_EQ(sim_sds_outstanding(), 0) << "every fetched token is finished";
}

TEST_F(ControlPaths, ATokenWhoseHandlerThrowsIsStillFinished) {
    Start(true);
    EventRecord idle{};
    // Empties the queue first, so the idle call below meets only the highlight token.
    EXPECT_EQ(Routine(sel::kIdleEvent, kType, ref, &idle), 0);
    // The switch is static and so applies to every CTestProcess, not just this one.
    CTestProcess::sHighlightThrows = true;

    SFicSDSToken highlight{};
    highlight.destination = highlight.destinationAgain = NameID(3);
    highlight.type = FourCC("SETV");
    highlight.subtype = FourCC("CHIL");
    highlight.manufacturer = FourCC("KVRX");
    highlight.protocol = FourCC("Ctrl");
    highlight.length = 38 + 18;
    EXPECT_EQ(sim_sds_send(&highlight), 1);
    // The exception must not cross the routine table: the host gets it as an error code from the
    // idle call.
    EXPECT_EQ(Routine(sel::kIdleEvent, kType, ref, &idle), err::kMissing);
    EXPECT_EQ(sim_sds_outstanding(), 0) << "the token goes back to the engine although its handler threw";
}

TEST_F(ControlPaths, AFailedNameReservationFailsTheCreation) {
    Start(true);
    // Set after Start, so the first process registers normally and only the second creation meets
    // the failure.
    sim_sds_set_reserve_result(-321);
    ProcRef other = 0;
    // The host's own error code comes back unchanged as the result of the creation.
    EXPECT_EQ(Routine(sel::kCreateProcess, kType, &other), -321);
    // The half-built second process must be destroyed again, leaving only the one from Start
    // alive.
    EXPECT_EQ(CTestProcess::sLive, 1);
    EXPECT_EQ(sim_sds_listener_count(), 12) << "only the first process's listeners";
}

}  // namespace
