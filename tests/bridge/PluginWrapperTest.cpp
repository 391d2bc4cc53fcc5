// CPluginWrapper on the in-process probe: loading and rejecting effects, the answers without an
// effect, sample rate, block size, parameters, MIDI, audio, both state layouts and the exclusion
// of audio during state transfers.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "TestOs.h"
#include "Watchdog.h"
#include "WrapperFixture.h"
#include "vsthost/HostCallback.h"

namespace {

using namespace bridgetest;
using probe::CallKind;

// Adds nothing to the fixture; deriving gives the loading tests a suite name of their own while
// they keep the inherited wrapper and Load.
class LoadTest : public WrapperTest {};

TEST_F(LoadTest, OpensTheAcceptedEffectAndRemembersItsCounts) {
    // The four counts differ from one another, so a value read from the wrong field of the record
    // shows up in the getters below.
    probe::Config config;
    config.numInputs = 3;
    config.numOutputs = 1;
    config.numParams = 5;
    config.initialDelay = 17;
    config.flags = effFlagsIsSynth;
    std::vector<testos::SShownMessage> shown;
    probe::Effect* effect = nullptr;
    shown = testos::MessagesShownDuring([&] { effect = &Load(config, true); });
    EXPECT_TRUE(shown.empty());

    const std::vector<probe::Call> calls = effect->Calls();
    // A load makes exactly these three calls, in this order: no block size is sent and the effect
    // is not switched on. The ASSERT stops the test before a shorter list could be indexed out of
    // range.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].kind, CallKind::Entry);
    EXPECT_EQ(calls[1].opcode, effOpen);
    EXPECT_EQ(calls[2].opcode, effSetSampleRate);
    EXPECT_EQ(calls[2].opt, 44100.0f);
    // The record carries the wrapper's address as an integer, hence the cast. HostCallback is
    // handed the record and no wrapper, so this field is the link back.
    EXPECT_EQ(effect->Record()->resvd1, reinterpret_cast<intptr_t>(wrapper.get()));
    EXPECT_TRUE(wrapper->EffectOpen());
    EXPECT_TRUE(wrapper->EntryReturned());
    EXPECT_EQ(wrapper->GetNumParameters(), 5);
    EXPECT_EQ(wrapper->GetLatency(), 17);
    EXPECT_EQ(wrapper->IsSynth(), 1);
    // Until the owner sets them, the host's own values read 0.
    EXPECT_EQ(wrapper->SampleRate(), 0);
    EXPECT_EQ(wrapper->GetBlockSize(), 0);
}

// The count is the maximum of inputs, outputs and 2: 3 in and 1 out give 3, 0 and 6 give 6, while
// 1 and 1 or 0 and 0 are raised to 2. The scratch buffers follow the same count, one buffer for
// each channel.
TEST_F(LoadTest, ChannelCountIsTheLargerSideAndAtLeastTwo) {
    struct {
        int32_t inputs, outputs, channels;
    } cases[] = {{3, 1, 3}, {1, 1, 2}, {0, 6, 6}, {2, 2, 2}, {0, 0, 2}};
    for (const auto& c : cases) {
        probe::Config config;
        config.numInputs = c.inputs;
        config.numOutputs = c.outputs;
        Load(config);
        int channels = 0;
        wrapper->GetNumChannels(&channels);
        EXPECT_EQ(channels, c.channels) << c.inputs << " in, " << c.outputs << " out";
        wrapper->SetBlockSize(32);
        EXPECT_EQ(wrapper->ChannelBuffers().size(), size_t(c.channels));
    }
}

// The records the entry point may hand back that open no effect; each is shown with its cause
// (an entry point handed over directly has no file to name).
TEST_F(LoadTest, RejectedRecordsLeaveAWorkingWrapperWithoutEffect) {
    // The last two columns pin the order of the checks. A null result counts as no return at all;
    // a null dispatcher is refused before the wrapper's address is stored; the magic is compared
    // after that, so a record with the wrong magic already holds the address. 0x56737451 reads
    // 'VstQ', one off the accepted 'VstP'.
    struct {
        const char* what;
        bool nullEntry, nullDispatcher;
        int32_t magic;
        const char* cause;
        bool entryReturned, instanceStored;
    } cases[] = {
        {"null entry result", true, false, kEffectMagic, "its entry point returned no effect", false, false},
        {"null dispatcher", false, true, kEffectMagic, "its effect has no dispatcher", true, false},
        {"wrong magic", false, false, 0x56737451, "bad magic 0x56737451 (an effect starts with 'VstP')", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        probe::Config config;
        config.nullEntry = c.nullEntry;
        config.nullDispatcher = c.nullDispatcher;
        config.magic = c.magic;
        // The configuration applies to the next effect that the entry point makes, so it has to be
        // set before LoadEntry runs.
        probe::SetNextConfig(config);
        wrapper = std::make_unique<CPluginWrapper>(nullptr);
        int32_t result = 0;
        const auto shown = testos::MessagesShownDuring([&] { result = wrapper->LoadEntry(&probe::Entry); });
        EXPECT_EQ(result, CPluginWrapper::kNoEffect);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, std::string("Plug-in core lib failed to load.\n") + c.cause);
        EXPECT_EQ(shown[0].caption, "");
        EXPECT_TRUE(shown[0].okButtonOnly);
        // The probe builds its effect even when its entry point hands back null, so the calls it
        // received can be counted in all three cases.
        probe::Effect* effect = probe::Last();
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(effect->CountCalls(CallKind::Dispatcher), 0u);  // never opened
        EXPECT_EQ(wrapper->EntryReturned(), c.entryReturned);
        EXPECT_EQ(effect->Record()->resvd1, c.instanceStored ? reinterpret_cast<intptr_t>(wrapper.get()) : 0);
        EXPECT_FALSE(wrapper->EffectOpen());
        ExpectBehavesWithoutEffect(*wrapper, effect);
    }
}

// Covers both ways an effect ends, UnloadPlugin and the wrapper's destructor. Each has to switch a
// resumed effect off before closing it, and a lock set on the first effect must not carry over to
// the next.
TEST_F(LoadTest, UnloadSuspendsAndClosesAndAReloadStartsAfresh) {
    probe::Effect& first = Load();
    wrapper->Resume();
    // The effect reports automation of parameter 1 with 2.0, a value outside the range 0 to 1, and
    // the parameter counts as locked from then on.
    HostCallback(first.Record(), audioMasterAutomate, 1, 0, nullptr, 2.0f);
    ASSERT_TRUE(wrapper->IsParameterLocked(1));
    // Drops the calls made by loading and resuming, so that the list read next holds what the
    // unload sent and nothing else.
    first.ClearCalls();
    wrapper->UnloadPlugin();
    std::vector<probe::Call> calls = first.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].opcode, effMainsChanged);
    EXPECT_EQ(calls[0].index, 0);
    EXPECT_EQ(calls[0].value, 0);
    EXPECT_EQ(calls[1].opcode, effClose);
    EXPECT_FALSE(wrapper->Resumed());
    ExpectBehavesWithoutEffect(*wrapper, &first);

    probe::SetNextConfig({});
    // The same wrapper object loads again, so the lock that is gone below was cleared by the
    // unload or the load and not by a new wrapper starting empty.
    ASSERT_EQ(wrapper->LoadEntry(&probe::Entry), 0);
    EXPECT_FALSE(wrapper->IsParameterLocked(1));
    EXPECT_NE(probe::Last(), &first);

    // Destruction of a resumed wrapper: suspend, then close.
    probe::Effect& second = *probe::Last();
    wrapper->Resume();
    second.ClearCalls();
    // The probe outlives the wrapper that closed it, which is why its call list can still be read
    // after this line.
    wrapper.reset();
    calls = second.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].opcode, effMainsChanged);
    EXPECT_EQ(calls[1].opcode, effClose);
    // The count of living wrappers is back at 0, so the destructor has also taken this instance
    // off the books.
    EXPECT_EQ(CPluginWrapper::InstanceCount(), 0);
}

// Both ends of the range, 15000 and 200000, are kept, and their neighbours 14999 and 200001 are
// replaced. NaN compares false with everything, so the range check must accept what lies inside;
// one that rejects what lies below or above would let NaN through.
TEST_F(WrapperTest, SampleRatesOutsideTheRangeBecome44100) {
    struct {
        float given, used;
    } cases[] = {{8000.0f, 44100.0f},    {96000.0f, 96000.0f}, {15000.0f, 15000.0f},
                 {200000.0f, 200000.0f}, {14999.0f, 44100.0f}, {200001.0f, 44100.0f},
                 {-48000.0f, 44100.0f},  {NAN, 44100.0f},      {48000.7f, 48000.7f}};
    probe::Effect& effect = Load();
    for (const auto& c : cases) {
        effect.ClearCalls();
        wrapper->SetSampleRate(c.given);
        EXPECT_EQ(wrapper->GetTimeInfo()->sampleRate, double(c.used)) << c.given;
        // The time info keeps the fraction while this getter cuts it off: 48000.7 is sent to the
        // effect as it is and reads 48000 here.
        EXPECT_EQ(wrapper->SampleRate(), int(c.used)) << c.given;
        const auto sent = effect.DispatcherCalls(effSetSampleRate);
        // One message goes out for each call, a replaced rate included: the substitution happens
        // before the effect is told, so it never sees the refused value.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].opt, c.used) << c.given;
    }
}

TEST_F(WrapperTest, BlockSizeGoesToTheEffectAndSizesTheScratchBuffers) {
    probe::Effect& effect = Load();
    wrapper->SetBlockSize(256);
    const auto sent = effect.DispatcherCalls(effSetBlockSize);
    ASSERT_EQ(sent.size(), 1u);
    // The size travels in both the index and the value of the same call, and both are checked.
    EXPECT_EQ(sent[0].index, 256);
    EXPECT_EQ(sent[0].value, 256);
    EXPECT_EQ(wrapper->GetBlockSize(), 256);
    ASSERT_EQ(wrapper->ChannelBuffers().size(), 2u);
    EXPECT_EQ(wrapper->ChannelBuffers()[1].size(), 256u);
    wrapper->SetBlockSize(-5);  // nothing to allocate, nothing to crash
    // A negative size must become 0 before it is used as a size_t, where -5 would turn into an
    // enormous count. The buffers themselves stay in place, merely empty, so indexing the first
    // one is valid.
    EXPECT_EQ(wrapper->ChannelBuffers()[0].size(), 0u);
}

// The state is carried in index and value alike: 1 and 1 to switch on, 0 and 0 to switch off.
TEST_F(WrapperTest, ResumeAndSuspendSwitchTheEffectOnAndOff) {
    probe::Effect& effect = Load();
    wrapper->Resume();
    wrapper->Suspend();
    const auto sent = effect.DispatcherCalls(effMainsChanged);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].index, 1);
    EXPECT_EQ(sent[0].value, 1);
    EXPECT_EQ(sent[1].index, 0);
    EXPECT_EQ(sent[1].value, 0);
}

// SetParameter first reads the effect's value and sends the new one when the two differ. An index
// outside the effect's range ends before either procedure is called.
TEST_F(WrapperTest, SetParameterSendsOnlyChangedValuesOfValidUnlockedParameters) {
    probe::Effect& effect = Load();
    const float current = effect.Value(0, 1);
    wrapper->SetParameter(1, current);  // already the effect's value
    EXPECT_EQ(effect.CountCalls(CallKind::SetParameter), 0u);
    // The one read is the comparison with the current value; it is what keeps the unchanged value
    // from being sent.
    EXPECT_EQ(effect.CountCalls(CallKind::GetParameter), 1u);

    wrapper->SetParameter(1, 0.75f);
    // Copied before GetParameter is called below, so the last entry is still the set call and not
    // a later read.
    auto calls = effect.Calls();
    ASSERT_EQ(effect.CountCalls(CallKind::SetParameter), 1u);
    EXPECT_EQ(calls.back().index, 1);
    EXPECT_EQ(calls.back().opt, 0.75f);
    EXPECT_EQ(wrapper->GetParameter(1), 0.75f);

    effect.ClearCalls();
    // The default probe has four parameters, so 4 is the first index past the end; -1 and INT_MAX
    // are the far sides of the check.
    for (int index : {-1, 4, INT_MAX}) {
        wrapper->SetParameter(index, 0.5f);
        EXPECT_EQ(wrapper->GetParameter(index), 0.0f);
        // The text is filled beforehand so that an answer that leaves the buffer alone would fail:
        // an invalid index must write an empty string.
        char text[32] = "unchanged";
        wrapper->GetParameterName(index, text);
        EXPECT_STREQ(text, "");
    }
    EXPECT_TRUE(effect.Calls().empty());
}

// All six texts differ, so an answer taken from the wrong query or the wrong parameter is caught.
TEST_F(WrapperTest, TextQueriesReturnTheEffectsTexts) {
    probe::Config config;
    config.numParams = 2;
    config.paramNames = {"Drive", "Tone"};
    config.paramLabels = {"dB", "Hz"};
    config.paramDisplays = {"+3.0", "1200"};
    Load(config);
    char text[1024];
    wrapper->GetParameterName(1, text);
    EXPECT_STREQ(text, "Tone");
    wrapper->GetParameterLabel(0, text);
    EXPECT_STREQ(text, "dB");
    wrapper->GetParameterDisplay(0, text);
    EXPECT_STREQ(text, "+3.0");
    wrapper->GetParameterDisplayAgain(1, text);
    EXPECT_STREQ(text, "1200");
}

// Index 0 is valid here, so the 0 comes from the missing procedures and not from the index check.
// Without a test for null, either call would jump through a null pointer.
TEST_F(WrapperTest, AnEffectWithoutParameterProceduresReadsZero) {
    probe::Config config;
    config.nullParameterProcs = true;
    probe::Effect& effect = Load(config);
    EXPECT_EQ(wrapper->GetParameter(0), 0.0f);
    wrapper->SetParameter(0, 0.5f);
    EXPECT_TRUE(effect.Calls().empty());
}

TEST_F(WrapperTest, MidiEventsBeyond1024PerBlockAreDropped) {
    probe::Effect& effect = Load();
    // The event number is spread over the two data bytes, low 7 bits first, so that each event can
    // be told apart: 1023 becomes 127 and 7. The 1025th event, number 1024, is the one over the
    // limit.
    for (int i = 0; i < 1025; ++i) wrapper->QueueMidiEvent(0x90, uint8_t(i & 0x7F), uint8_t(i >> 7), 7, i);
    SAudio audio(32);
    wrapper->Process(audio.Channels(), 32, nullptr);
    auto delivered = effect.DispatcherCalls(effProcessEvents);
    ASSERT_EQ(delivered.size(), 1u);
    ASSERT_EQ(delivered[0].events.size(), 1024u);
    // The first and the last survivor are enough to show that the earliest 1024 were kept in order
    // and the newest one was dropped.
    for (int i : {0, 1023}) {
        const VstMidiEvent& event = delivered[0].events[size_t(i)];
        EXPECT_EQ(event.type, kVstMidiType);
        // VstMidiEvent is 32 bytes long, and the effect is told that size in each event.
        EXPECT_EQ(event.byteSize, 32);
        // Offset 1023 lies far beyond this block's 32 frames and still arrives unchanged: the
        // wrapper passes the offset on without limiting it to the block.
        EXPECT_EQ(event.deltaFrames, i);
        EXPECT_EQ(uint8_t(event.midiData[0]), 0x90);
        EXPECT_EQ(uint8_t(event.midiData[1]), i & 0x7F);
        EXPECT_EQ(uint8_t(event.midiData[2]), i >> 7);
        EXPECT_EQ(uint8_t(event.midiData[3]), 7);
        EXPECT_EQ(event.flags, 0);
    }
    // The events were delivered before the audio of their block.
    const auto calls = effect.Calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 1].kind, CallKind::ProcessReplacing);

    // A block without new events sends none; the next event goes with the block after it.
    effect.ClearCalls();
    // Delivery empties the queue; if it did not, the 1024 events would go out again with this
    // block.
    wrapper->Process(audio.Channels(), 32, nullptr);
    EXPECT_TRUE(effect.DispatcherCalls(effProcessEvents).empty());
    wrapper->QueueMidiEvent(0x80, 60, 0, 0, 5);
    wrapper->Process(audio.Channels(), 32, nullptr);
    delivered = effect.DispatcherCalls(effProcessEvents);
    ASSERT_EQ(delivered.size(), 1u);
    ASSERT_EQ(delivered[0].events.size(), 1u);
    EXPECT_EQ(uint8_t(delivered[0].events[0].midiData[0]), 0x80);
}

// The gain of 0.5 turns 0.5 into 0.25 on the left. The right side comes out as -0.25, so swapped
// or duplicated channels would be noticed.
TEST_F(WrapperTest, ProcessRunsTheEffectInPlaceOnTheCallersChannels) {
    probe::Config config;
    config.gain = 0.5f;
    probe::Effect& effect = Load(config);
    SAudio audio(48, 0.5f);
    float** channels = audio.Channels();
    wrapper->Process(channels, 48, nullptr);
    const auto calls = effect.Calls();
    // With no events queued a block is a single call to the effect; an empty event list is not
    // sent.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, CallKind::ProcessReplacing);
    EXPECT_EQ(calls[0].frames, 48);
    EXPECT_TRUE(calls[0].inPlace);
    EXPECT_EQ(audio.left, std::vector<float>(48, 0.25f));
    EXPECT_EQ(audio.right, std::vector<float>(48, -0.25f));
}

TEST_F(WrapperTest, TransportReachesTheTimeInfoThatTheEffectReads) {
    std::vector<VstTimeInfo> seen;
    probe::Config config;
    // The time info is copied from inside processReplacing, through the host callback the effect
    // itself would use. Looking after the block would be too late, because the changed flag is
    // gone by then.
    config.onCall = [&seen](probe::Effect& e, const probe::Call& call) {
        if (call.kind == CallKind::ProcessReplacing)
            seen.push_back(*reinterpret_cast<VstTimeInfo*>(e.Host(audioMasterGetTime, 0, 0xFFFF)));
    };
    Load(config);
    SAudio audio(16);
    wrapper->Process(audio.Channels(), 16, nullptr);
    // Positions count 960000 units to a quarter note: 960000 * 3 is 3.0 quarters, and 960000 * 4 +
    // 480000 is 4.5.
    const SWrapperTransport stopped{100.0, 0, 960000 * 3};
    const SWrapperTransport playing{140.0, 1, 960000 * 4 + 480000};
    // The order gives each transition once: stopped as before, started, still playing, stopped
    // again. The changed flag is therefore expected in the second and fourth of these blocks and
    // in no other.
    for (const SWrapperTransport* transport : {&stopped, &playing, &playing, &stopped})
        wrapper->Process(audio.Channels(), 16, transport);
    ASSERT_EQ(seen.size(), 5u);
    // The first block came without a transport, so the effect reads the defaults: tempo 120, 4/4
    // and 44100.
    EXPECT_EQ(seen[0].tempo, 120.0);
    EXPECT_EQ(seen[0].sampleRate, 44100.0);
    EXPECT_EQ(seen[0].timeSigNumerator, 4);
    EXPECT_EQ(seen[0].timeSigDenominator, 4);
    EXPECT_EQ(seen[0].flags, kVstPpqPosValid | kVstTempoValid);
    EXPECT_EQ(seen[1].tempo, 100.0);
    EXPECT_EQ(seen[1].ppqPos, 3.0);
    // 0x600 is the position flag 0x200 and the tempo flag 0x400 together, the same pair as in the
    // first block.
    EXPECT_EQ(seen[1].flags, 0x600);
    EXPECT_EQ(seen[2].ppqPos, 4.5);
    EXPECT_EQ(seen[2].flags, 0x600 | kVstTransportPlaying | kVstTransportChanged);
    EXPECT_EQ(seen[3].flags, 0x600 | kVstTransportPlaying);
    EXPECT_EQ(seen[4].flags, 0x600 | kVstTransportChanged);
    EXPECT_EQ(wrapper->GetTimeInfo()->flags, 0x600);  // the change is reported for one block
}

// The failure-table row "block arrives while chunk busy": a block that comes while a transfer
// owns the effect (here from inside the transfer's own calls) leaves the effect and the
// channels alone.
TEST_F(WrapperTest, ABlockDuringAStateTransferIsSkipped) {
    int blocksTried = 0;
    std::vector<bool> unchanged;
    probe::Config config;
    config.onCall = [&](probe::Effect&, const probe::Call& call) {
        // The test block is started from within effSetProgram, on the thread that is doing the
        // transfer. Process must therefore give up when the effect is taken; if it waited for the
        // transfer it would wait for itself.
        if (call.kind != CallKind::Dispatcher || call.opcode != effSetProgram) return;
        SAudio audio(8);
        const SAudio before = audio;
        ++blocksTried;
        wrapper->Process(audio.Channels(), 8, nullptr);
        unchanged.push_back(audio.left == before.left && audio.right == before.right);
    };
    probe::Effect& effect = Load(config);
    // Ample room: four parameters and three programs take 2 + 3 x (16 + 4) + 2 = 64 words, or 256
    // bytes.
    std::vector<uint8_t> state(1024);
    int32_t size = 0;
    ASSERT_EQ(wrapper->GetChunk(state.data(), int32_t(state.size()), &size), 0);
    wrapper->SetChunk(state.data(), size);
    EXPECT_EQ(blocksTried, 3 + 1 + 3 + 1);  // every program saved and restored, then the current one
    EXPECT_EQ(effect.CountCalls(CallKind::ProcessReplacing), 0u);
    EXPECT_EQ(unchanged, std::vector<bool>(size_t(blocksTried), true));

    // Outside a transfer the effect processes again.
    SAudio audio(8);
    wrapper->Process(audio.Channels(), 8, nullptr);
    EXPECT_EQ(effect.CountCalls(CallKind::ProcessReplacing), 1u);
}

// An unload that arrives while a block runs waits until the block has ended: the effect is not
// closed under it. The block here is the probe's processReplacing, and the unload comes from
// another thread started inside it; the block goes on until that unload has suspended the effect
// and so stands at its close, then a little longer (a correct unload waits however long the
// block takes; one that does not wait has closed the effect by then).
TEST_F(WrapperTest, UnloadWaitsForTheRunningBlock) {
    std::atomic<bool> suspended{false};
    std::atomic<bool> started{false};
    // Starts as true so that the test fails if the callback never gets as far as taking the
    // reading.
    bool closedDuringBlock = true;
    std::thread unloader;
    probe::Config config;
    config.onCall = [&](probe::Effect& effect, const probe::Call& call) {
        // The unload's switch-off arrives here while the block is still running. Suspending must
        // not wait for the block, or the loop below would never end.
        if (call.kind == CallKind::Dispatcher && call.opcode == effMainsChanged && call.value == 0)
            suspended.store(true);
        // The exchange lets the first block through and turns later ones away; a second assignment
        // to a thread that is still joinable would end the program.
        if (call.kind != CallKind::ProcessReplacing || started.exchange(true)) return;
        // The unload needs a thread of its own: called from inside the block, it would wait for a
        // block that cannot end before it returns.
        unloader = std::thread([&] { wrapper->UnloadPlugin(); });
        while (!suspended.load()) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        closedDuringBlock = effect.Closed();
    };
    probe::Effect& effect = Load(config);
    wrapper->Resume();
    SAudio audio(16);
    wrapper->Process(audio.Channels(), 16, nullptr);
    // Joining a thread that was never started throws, so a callback that did not run is reported
    // here instead.
    ASSERT_TRUE(unloader.joinable());
    // The unload has to be over before the effect is examined, and before the locals that the
    // callback refers to go out of scope.
    unloader.join();
    EXPECT_FALSE(closedDuringBlock) << "the effect was closed while a block ran";
    EXPECT_TRUE(effect.Closed());
    EXPECT_FALSE(wrapper->EffectOpen());
    EXPECT_EQ(effect.CountCalls(CallKind::ProcessReplacing), 1u);
    // The close came after the block.
    const std::vector<probe::Call> calls = effect.Calls();
    const auto block = std::find_if(calls.begin(), calls.end(),
                                    [](const probe::Call& c) { return c.kind == CallKind::ProcessReplacing; });
    const auto close = std::find_if(calls.begin(), calls.end(), [](const probe::Call& c) {
        return c.kind == CallKind::Dispatcher && c.opcode == effClose;
    });
    // A search that finds nothing yields the end of the list, which would also compare as later;
    // the check of Closed above is what shows that the close took place.
    EXPECT_LT(block - calls.begin(), close - calls.begin());
}

// Tests the layout used for effects that have no chunk of their own. All words are big-endian:
// parameter count and program count, then for each program a 64-byte name and its values as
// floats, and last an 8-byte trailer with a marker and the current program.
class ParameterStateTest : public WrapperTest {
protected:
    // Loads two parameters by three programs with six different values, 0.1 for program 0
    // parameter 0 up to 0.6 for program 2 parameter 1, so a value stored in the wrong place is
    // noticed.
    probe::Effect& LoadTwoByThree(int32_t current) {
        probe::Config config;
        config.numParams = 2;
        config.numPrograms = 3;
        config.programNames = {"Warm", "Bright", "Dark"};
        probe::Effect& effect = Load(config);
        for (int p = 0; p < 3; ++p)
            for (int i = 0; i < 2; ++i) effect.SetValue(p, i, 0.1f * float(p * 2 + i + 1));
        // Selects the program on the effect directly, past the wrapper, so a save has to find out
        // from the effect which one is current.
        effect.Record()->dispatcher(effect.Record(), effSetProgram, 0, current, nullptr, 0.0f);
        // Removes the selection just made from the list, so that tests which expect no
        // effSetProgram call, or look at the last one, see the wrapper's calls alone.
        effect.ClearCalls();
        return effect;
    }
};

// Each program has to be selected before it can be read, so a save moves the effect through all
// three and must put it back on program 1 afterwards.
TEST_F(ParameterStateTest, SavesEveryProgramBigEndianAndReturnsToTheCurrentOne) {
    probe::Effect& effect = LoadTwoByThree(1);
    int announced = 0;
    wrapper->GetChunkSize(&announced);
    // That is 58 words of 4 bytes.
    EXPECT_EQ(announced, 232);  // 2 + 3 x 18 + 2 words
    std::vector<uint8_t> state(232);
    int32_t size = 0;
    ASSERT_EQ(wrapper->GetChunk(state.data(), 232, &size), 0);
    EXPECT_EQ(size, 232);
    EXPECT_EQ(BE32(&state[0]), 2u);
    EXPECT_EQ(BE32(&state[4]), 3u);
    const char* names[] = {"Warm", "Bright", "Dark"};
    for (int p = 0; p < 3; ++p) {
        // A record is 72 bytes, 64 for the name and two floats of 4. Program 2 starts at 8 + 2 *
        // 72 = 152 and ends at 224, where the trailer begins.
        const uint8_t* record = &state[size_t(8 + p * 72)];
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(record)), names[p]);
        // The rest of the name field must be zeros, not leftovers of a longer name: after "Warm"
        // that is 60 bytes.
        EXPECT_EQ(std::vector<uint8_t>(record + std::strlen(names[p]), record + 64),
                  std::vector<uint8_t>(64 - std::strlen(names[p]), 0));
        EXPECT_EQ(BEFloat(record + 64), effect.Value(p, 0));
        EXPECT_EQ(BEFloat(record + 68), effect.Value(p, 1));
    }
    EXPECT_EQ(BE32(&state[224]), 0x2001u);
    EXPECT_EQ(BE32(&state[228]), 1u);
    EXPECT_EQ(effect.Program(), 1);
    EXPECT_EQ(wrapper->CurrentProgram(), 1);
    EXPECT_EQ(effect.DispatcherCalls(effSetProgram).back().value, 1);
}

TEST_F(ParameterStateTest, RestoresProgramsNamesValuesAndTheCurrentProgram) {
    LoadTwoByThree(2);
    std::vector<uint8_t> state(232);
    int32_t size = 0;
    ASSERT_EQ(wrapper->GetChunk(state.data(), 232, &size), 0);
    // Taken now because the next Load makes a newer probe the last one. The saved effect stays
    // readable and serves as the reference for the comparison.
    probe::Effect* saved = probe::Last();

    probe::Config config;
    config.numParams = 2;
    config.numPrograms = 3;
    probe::Effect& fresh = Load(config);
    wrapper->SetChunk(state.data(), size);
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(fresh.ProgramName(p), saved->ProgramName(p));
        EXPECT_EQ(fresh.Value(p, 0), saved->Value(p, 0));
        EXPECT_EQ(fresh.Value(p, 1), saved->Value(p, 1));
    }
    EXPECT_EQ(fresh.Program(), 2);
    EXPECT_EQ(wrapper->CurrentProgram(), 2);
    // The stored program is selected last, after the walk through all the programs, so the effect
    // ends on 2.
    EXPECT_EQ(fresh.DispatcherCalls(effSetProgram).back().value, 2);
    // A restore asks for two idle calls.
    EXPECT_EQ(wrapper->IdleCountdown(), 2);
    // The countdown goes from 2 to 0: the first call returns 1 because another is still wanted,
    // the second returns 0, and a further call stays at 0 instead of going below it.
    EXPECT_EQ(wrapper->Idle(), 1);
    EXPECT_EQ(wrapper->Idle(), 0);
    EXPECT_EQ(wrapper->Idle(), 0);
}

// The effect may write a program name far longer than the 64 bytes that the state keeps. It
// writes into the wrapper's own room, never beyond it (AddressSanitizer reports an overrun of
// that room) and never into the state: the state keeps the name's first 64 bytes, and the
// values and names around it are intact.
TEST_F(ParameterStateTest, AnOverLongProgramNameKeepsItsFirst64Bytes) {
    std::string longName;
    for (int i = 0; i < 1000; ++i) longName += char('a' + i % 26);
    probe::Config config;
    config.numParams = 2;
    config.numPrograms = 2;
    config.programNames = {longName, "Short"};
    probe::Effect& effect = Load(config);
    for (int p = 0; p < 2; ++p)
        for (int i = 0; i < 2; ++i) effect.SetValue(p, i, 0.125f * float(p * 2 + i + 1));
    int announced = 0;
    wrapper->GetChunkSize(&announced);
    ASSERT_EQ(announced, 160);  // 2 + 2 x 18 + 2 words
    // Filled with 0xEE so that a byte the save left out cannot pass for one of the zeros that are
    // expected.
    std::vector<uint8_t> state(160, 0xEE);
    int32_t size = 0;
    ASSERT_EQ(wrapper->GetChunk(state.data(), 160, &size), 0);
    EXPECT_EQ(size, 160);
    // The name fills its whole field and has no terminating zero, so the length is given; reading
    // it as a C string would run on into the values.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&state[8]), 64), longName.substr(0, 64));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&state[80])), "Short");
    // The second record starts at 8 + 72 = 80. "Short" takes 80 to 84, and the remaining 59 bytes
    // up to the values at 144 are zeros.
    EXPECT_EQ(std::vector<uint8_t>(&state[85], &state[144]), std::vector<uint8_t>(59, 0));
    for (int p = 0; p < 2; ++p) {
        EXPECT_EQ(BEFloat(&state[size_t(8 + p * 72 + 64)]), effect.Value(p, 0));
        EXPECT_EQ(BEFloat(&state[size_t(8 + p * 72 + 68)]), effect.Value(p, 1));
    }
    EXPECT_EQ(BE32(&state[152]), 0x2001u);
    EXPECT_EQ(BE32(&state[156]), 0u);
    EXPECT_EQ(effect.ProgramName(0), longName) << "the effect's own name is untouched";
}

TEST_F(ParameterStateTest, AStateThatDoesNotFitIsRefusedWithNothingWritten) {
    probe::Effect& effect = LoadTwoByThree(0);
    // One byte less than the 232 that are needed.
    std::vector<uint8_t> state(231, 0x5A);
    int32_t size = 0;
    EXPECT_EQ(wrapper->GetChunk(state.data(), 231, &size), CPluginWrapper::kStateTooLarge);
    EXPECT_EQ(size, 232);
    EXPECT_EQ(state, std::vector<uint8_t>(231, 0x5A));
    // The size is checked before the first program is selected, so a refused save does not disturb
    // the effect's current program.
    EXPECT_TRUE(effect.DispatcherCalls(effSetProgram).empty());
    // The size alone can be asked for.
    EXPECT_EQ(wrapper->GetChunk(nullptr, 0, &size), CPluginWrapper::kStateTooLarge);
    // A null destination with no room is a valid question: it gives the same refusal and the size
    // to allocate.
    EXPECT_EQ(size, 232);
}

TEST_F(ParameterStateTest, RestoreTakesWhatFitsTheEffectAndReadsNothingBeyondTheState) {
    probe::Config config;
    config.numParams = 2;
    config.numPrograms = 2;
    probe::Effect& effect = Load(config);
    const float untouched = effect.Value(1, 0);

    // Four stored parameters: the first two of each program apply, every name is found.
    std::vector<uint8_t> state =
        ParameterState({"One", "Two", "Three"},
                       {{0.1f, 0.2f, 0.3f, 0.4f}, {0.5f, 0.6f, 0.7f, 0.8f}, {0.9f, 0.9f, 0.9f, 0.9f}}, 1, 0x2000);
    // The step from program to program follows the count stored in the state, not the effect's
    // own: 64 + 4 * 4 = 80 bytes, which puts "Two" at 88. Stepping by the effect's 72 bytes would
    // read the tail of the values as a name. The marker 0x2000 is accepted here as well as 0x2001.
    wrapper->SetChunk(state.data(), int(state.size()));
    EXPECT_EQ(effect.ProgramName(0), "One");
    EXPECT_EQ(effect.ProgramName(1), "Two");
    EXPECT_EQ(effect.Value(0, 0), 0.1f);
    EXPECT_EQ(effect.Value(0, 1), 0.2f);
    EXPECT_EQ(effect.Value(1, 0), 0.5f);
    EXPECT_EQ(effect.Value(1, 1), 0.6f);
    EXPECT_EQ(effect.Program(), 1);

    // A state cut inside its second program (trailer kept): only the whole first program applies.
    effect.SetValue(1, 0, untouched);
    std::vector<uint8_t> cut = ParameterState({"Uno", "Due"}, {{0.25f, 0.35f}, {0.45f, 0.55f}}, 0);
    // The full state has 160 bytes. Removing 120 to 151 leaves 40 of the second record's 72 bytes
    // and then the intact trailer, so the marker is still found at the end although the announced
    // two programs are not all there.
    cut.erase(cut.begin() + 8 + 72 + 40, cut.end() - 8);
    wrapper->SetChunk(cut.data(), int(cut.size()));
    EXPECT_EQ(effect.ProgramName(0), "Uno");
    EXPECT_EQ(effect.Value(0, 1), 0.35f);
    // "Two" is left from the restore before: a record that is not whole contributes nothing, not
    // even the name bytes that are present.
    EXPECT_EQ(effect.ProgramName(1), "Two");
    EXPECT_EQ(effect.Value(1, 0), untouched);
}

TEST_F(ParameterStateTest, StatesTooShortOrWithoutAKnownMarkerAreIgnored) {
    probe::Effect& effect = LoadTwoByThree(0);
    const std::vector<uint8_t> good = ParameterState({"A", "B", "C"}, {{0, 0}, {0, 0}, {0, 0}}, 1);
    std::vector<uint8_t> badMarker = good;
    // The marker is the first word of the 8-byte trailer, so its lowest byte is the fifth from the
    // end.
    badMarker[good.size() - 5] = 0x02;  // 0x2002
    // The last 11 bytes hold a complete trailer with a good marker, so it is the length alone that
    // must turn this state away.
    const std::vector<uint8_t> shortState(good.end() - 11, good.end());
    for (const std::vector<uint8_t>* state :
         std::initializer_list<const std::vector<uint8_t>*>{&badMarker, &shortState}) {
        wrapper->SetChunk(state->data(), int(state->size()));
        EXPECT_TRUE(effect.Calls().empty());
        EXPECT_EQ(wrapper->IdleCountdown(), 0);
    }
    // A null pointer is refused even though the size claims 300 bytes.
    wrapper->SetChunk(nullptr, 300);
    EXPECT_TRUE(effect.Calls().empty());
}

TEST_F(ParameterStateTest, LockedParametersAreNotRestored) {
    probe::Effect& effect = LoadTwoByThree(0);
    // -1.0 lies below the range of a parameter value, and like 2.0 in the reload test it locks the
    // parameter.
    HostCallback(effect.Record(), audioMasterAutomate, 1, 0, nullptr, -1.0f);
    const float locked = effect.Value(0, 1);
    const std::vector<uint8_t> state = ParameterState({"A", "B", "C"}, {{0.9f, 0.9f}, {0.9f, 0.9f}, {0.9f, 0.9f}}, 0);
    wrapper->SetChunk(state.data(), int(state.size()));
    EXPECT_EQ(effect.Value(0, 0), 0.9f);
    // Parameter 1 keeps its 0.2 while its neighbour takes the stored 0.9: the lock holds back one
    // parameter and not the whole program.
    EXPECT_EQ(effect.Value(0, 1), locked);
}

// Tests the layout for effects that supply their own chunk: the effect's bytes come first, with no
// header, followed by the same 8-byte trailer of marker and current program.
class ChunkStateTest : public WrapperTest {
protected:
    // The probe's own state as its chunk, or the given data.
    probe::Effect& LoadChunked(const std::vector<uint8_t>* chunk = nullptr,
                               std::optional<intptr_t> length = std::nullopt) {
        probe::Config config;
        config.flags = effFlagsProgramChunks;
        config.fixedChunk = chunk != nullptr;
        if (chunk != nullptr) config.chunk = *chunk;
        // The length reported to the wrapper is set apart from the data, so the two can disagree,
        // as with a negative length or a length without data.
        config.chunkLength = length;
        return Load(config);
    }
};

TEST_F(ChunkStateTest, SavesTheEffectsDataAndATrailerAndRestoresThroughTheEffect) {
    probe::Effect& effect = LoadChunked();
    effect.SetValue(2, 3, 0.125f);
    effect.Record()->dispatcher(effect.Record(), effSetProgram, 0, 2, nullptr, 0.0f);
    effect.Record()->dispatcher(effect.Record(), effSetProgramName, 0, 0, const_cast<char*>("Kept"), 0.0f);
    int32_t size = 0;
    ASSERT_EQ(wrapper->GetChunk(nullptr, 0, &size), CPluginWrapper::kStateTooLarge);
    std::vector<uint8_t> state(static_cast<size_t>(size));
    ASSERT_EQ(wrapper->GetChunk(state.data(), size, &size), 0);
    const auto handedOut = effect.DispatcherCalls(effGetChunk);
    // Asking for the size and fetching the state each request the chunk from the effect, so a
    // caller pays for it twice.
    ASSERT_EQ(handedOut.size(), 2u);
    EXPECT_EQ(handedOut[1].index, 0);  // the whole bank
    EXPECT_EQ(BE32(&state[size_t(size) - 8]), 0x2001u);
    EXPECT_EQ(BE32(&state[size_t(size) - 4]), 2u);
    // Names are not queried in this layout; they travel inside the effect's own data, as "Kept"
    // shows after the restore.
    EXPECT_TRUE(effect.DispatcherCalls(effGetProgramName).empty());

    probe::Config config;
    config.flags = effFlagsProgramChunks;
    probe::Effect& fresh = Load(config);
    wrapper->SetChunk(state.data(), size);
    const auto restored = fresh.DispatcherCalls(effSetChunk);
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_EQ(restored[0].index, 0);
    // The trailer belongs to the wrapper and is taken off before the effect gets its data back.
    EXPECT_EQ(restored[0].value, size - 8);
    EXPECT_EQ(restored[0].bytes, std::vector<uint8_t>(state.begin(), state.end() - 8));
    EXPECT_EQ(fresh.Value(2, 3), 0.125f);
    EXPECT_EQ(fresh.ProgramName(2), "Kept");
    EXPECT_EQ(fresh.Program(), 2);
    EXPECT_EQ(fresh.DispatcherCalls(effSetProgram).back().value, 2);
    EXPECT_EQ(wrapper->IdleCountdown(), 2);
}

// The effect decides how long its chunk is; nothing may be written beyond the destination.
TEST_F(ChunkStateTest, OnlyAStateThatFitsIsWritten) {
    std::vector<uint8_t> data(1000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
    const std::vector<uint8_t> none;
    // A complete state is the effect's 1000 bytes plus the 8 of the trailer. Without usable data
    // the trailer alone is written, while a negative length is an error of its own with size 0. A
    // capacity of 0 in the table stands for the announced size.
    struct {
        const char* what;
        const std::vector<uint8_t>* chunk;
        std::optional<intptr_t> length;
        int32_t capacity;
        int32_t result, size;
    } cases[] = {
        {"fits exactly", &data, std::nullopt, 1008, 0, 1008},
        {"one byte short", &data, std::nullopt, 1007, CPluginWrapper::kStateTooLarge, 1008},
        {"larger than the announced size", &data, std::nullopt, 0, CPluginWrapper::kStateTooLarge, 1008},
        {"negative length", &data, -1, 2000, CPluginWrapper::kStateMalformed, 0},
        {"no data", &none, 50, 8, 0, 8},
        {"zero length", &data, 0, 8, 0, 8},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        LoadChunked(c.chunk, c.length);
        int announced = 0;
        wrapper->GetChunkSize(&announced);
        // Four values and 16 words of name for each of three programs, 4 bytes a word, plus 16 for
        // header and trailer: 256. The announcement takes no account of the chunk, so callers must
        // go by the size that GetChunk reports.
        EXPECT_EQ(announced, (4 + 16) * 3 * 4 + 16);  // the parameter layout's size
        const int32_t capacity = c.capacity > 0 ? c.capacity : announced;
        // Exactly the capacity, so that any write beyond it is caught.
        std::vector<uint8_t> destination(size_t(capacity), 0xEE);
        // Starts at -1 so that the 0 expected for a malformed chunk must really have been written.
        int32_t size = -1;
        EXPECT_EQ(wrapper->GetChunk(destination.data(), capacity, &size), c.result);
        EXPECT_EQ(size, c.size);
        if (c.result != 0) {
            // Refusal comes before any copying: not even the part that would have fitted is
            // written.
            EXPECT_EQ(destination, std::vector<uint8_t>(size_t(capacity), 0xEE));
        } else {
            const size_t dataBytes = size_t(c.size - 8);
            EXPECT_EQ(std::vector<uint8_t>(destination.begin(), destination.begin() + long(dataBytes)),
                      std::vector<uint8_t>(data.begin(), data.begin() + long(dataBytes)));
            EXPECT_EQ(BE32(&destination[dataBytes]), 0x2001u);
        }
    }
}

// Parameters are laid out in rows of six, 60 high, with at least one row: 7 parameters need two
// rows and give 120, and 0 still gives 60.
TEST_F(WrapperTest, EditorSizeWithoutAnEditorGrowsBySixParameters) {
    struct {
        int32_t params, height;
    } cases[] = {{12, 120}, {6, 60}, {7, 120}, {1, 60}, {0, 60}};
    for (const auto& c : cases) {
        probe::Config config;
        config.numParams = c.params;
        Load(config);
        int width = 0, height = 0;
        wrapper->GetEditorSize(&width, &height);
        EXPECT_EQ(width, 480) << c.params;
        EXPECT_EQ(height, c.height) << c.params;
    }
    probe::Config config;
    config.flags = effFlagsHasEditor;
    // The order is top, left, bottom, right, so the expected 420 by 210 are the last two values in
    // reverse.
    config.editorRect = {10, 20, 210, 420};
    probe::Effect& effect = Load(config);
    int width = 0, height = 0;
    wrapper->GetEditorSize(&width, &height);
    if (os::EditorWindowsAvailable()) {
        EXPECT_EQ(width, 420);  // right and bottom, not the rectangle's width and height
        EXPECT_EQ(height, 210);
    } else {
        // Natively without real windows (no stand-in with an X display here) the editor is not
        // offered: an empty size, and nothing asked of the effect.
        EXPECT_EQ(width, 0);
        EXPECT_EQ(height, 0);
        EXPECT_TRUE(effect.DispatcherCalls(effEditGetRect).empty());
        EXPECT_TRUE(effect.DispatcherCalls(effEditOpen).empty());
    }
}

// processReplacing throws: the block's events went to the effect once (the next block does not
// hand them again), no block counts as running (a transfer begins at once), and the next block
// is processed.
TEST_F(WrapperTest, AnEffectThatThrowsWhileItProcesses) {
    probe::Config config;
    config.throwIn = {"process"};
    // One throw and no more, so that the block after it shows whether the wrapper recovered.
    config.throwCount = 1;
    probe::Effect& effect = Load(config);
    wrapper->QueueMidiEvent(0x90, 60, 100, 0, 0);
    SAudio audio(32);
    EXPECT_ANY_THROW(wrapper->Process(audio.Channels(), 32, nullptr));
    const std::vector<uint8_t> state = ParameterState({"A"}, {{0.5f}}, 0);
    // A transfer waits for a running block. If the exception had left the block marked as running,
    // this call would hang; the watchdog bounds that wait.
    WithWatchdog("restoring a state", [&] { wrapper->SetChunk(state.data(), int(state.size())); });
    wrapper->Process(audio.Channels(), 32, nullptr);
    EXPECT_EQ(effect.DispatcherCalls(effProcessEvents).size(), 1u);
    // The block that threw is counted too, so 2 means that the later one reached the effect.
    EXPECT_EQ(effect.CountCalls(CallKind::ProcessReplacing), 2u);
}

// effClose throws while the wrapper loads another effect: the first one is closed for the
// wrapper all the same, the exception goes on to the caller, and the next load starts afresh.
TEST_F(WrapperTest, AnEffectThatThrowsWhileItCloses) {
    probe::Effect& first = Load();
    // Calls are named by their opcode number here, and 1 is effClose.
    first.ThrowIn({"1"});
    // Loading closes the earlier effect first, so the throw comes out of LoadEntry before a new
    // effect has been taken over.
    EXPECT_ANY_THROW(wrapper->LoadEntry(&probe::Entry));
    EXPECT_TRUE(first.Closed());
    EXPECT_EQ(wrapper->Effect(), nullptr);
    EXPECT_FALSE(wrapper->EffectOpen());
    // Succeeds because the wrapper has let go of the first effect; closing that one a second time
    // would be wrong.
    EXPECT_EQ(wrapper->LoadEntry(&probe::Entry), 0);
    EXPECT_EQ(wrapper->Effect(), probe::Last()->Record());
    EXPECT_NE(probe::Last(), &first);
}

}  // namespace
