// The component adaptor of a real-time process: what it registers and sends to the host's object
// service (as the stand-in recorded and checked it), its render callbacks called as the engine
// calls them, its port counts, the defaults of its slots and its teardown.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "TestGroup.h"
#include "base/CORBError.h"
#include "base/ModuleGlobals.h"
#include "framework/adaptor/AdaptorPlugIn.h"
#include "framework/process/RenderPortHooks.h"
#include "host/Selectors.h"
#include "simhost/SimHost.h"

namespace fwtest {
namespace {

// Seven of these make up the custom data block, which is the length its message must carry in the
// publishing test.
constexpr HostWord kWord = sizeof(HostWord);
// What the default callback answers when the record of an input or an output port is not
// connected; the render is then not called.
constexpr int32_t kPortMissing = -9013;

// The host's messages carry pointers as plain words, so expected addresses are turned into words
// before they are compared.
HostWord W(const void* p) { return reinterpret_cast<HostWord>(p); }

// A recorded event with its own copy of the words, so it stays valid after the record is cleared
// or grows, and a whole event can be compared in one step.
struct SEvent {
    int32_t what;
    const void* object;
    int32_t kind;
    std::vector<HostWord> words;

    // Memberwise: the object is compared by address, and the words must agree in number as well as
    // in value.
    bool operator==(const SEvent&) const = default;
};

// GoogleTest finds this operator when an event comparison fails and prints the readable form
// instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const SEvent& e) {
    out << "{what " << e.what << ", kind " << e.kind << ", " << e.object << ", words";
    for (HostWord w : e.words) out << " " << w;
    return out << "}";
}

std::vector<SEvent> Events() {
    std::vector<SEvent> events;
    for (int32_t i = 0; i < sim_objects_event_count(); ++i) {
        SimObjectEvent e{};
        sim_objects_event(i, &e);
        // At most 64 words are copied, even when the recorded count is larger.
        events.push_back(
            {e.what, e.object, e.kind, std::vector<HostWord>(e.words, e.words + std::min(e.wordCount, 64))});
    }
    return events;
}

// Kind and first word of every message, in order.
std::vector<std::pair<int32_t, HostWord>> Messages() {
    std::vector<std::pair<int32_t, HostWord>> messages;
    // Registrations and unregistrations are dropped. A message without words gives 0 as its first
    // word, so the access is not made on an empty vector.
    for (const SEvent& e : Events())
        if (e.what == SIM_OBJ_NOTIFY) messages.emplace_back(e.kind, e.words.empty() ? 0 : e.words[0]);
    return messages;
}

// The engine's side of one render call: its buffers behind the context's slots, the silence
// buffer and the block information.
struct SEngineCall {
    // Each slot word holds the address of pointers[k], not of the buffer itself. This second step
    // lets a callback swap the buffer behind a slot, which is what Silent looks for. The words
    // point into this object's own vectors, so the vectors must not be resized, and a copy would
    // still point into the original.
    SEngineCall(const void* shared, size_t slots)
            : storage(slots, std::vector<float>(256, 0.0f)),
              pointers(slots),
              words(kHostContextFirstSlotWord + slots, 0) {
        words[kHostContextCustomDataWord] = W(shared);
        for (size_t k = 0; k < slots; ++k) {
            pointers[k] = storage[k].data();
            words[kHostContextFirstSlotWord + k] = W(&pointers[k]);
        }
        info.silence = silence.data();
    }
    // Returns the callback's own result. Slots are not reset between calls, so one that was turned
    // to silence stays so; a test that needs fresh slots makes a new object.
    int32_t Call(HostRenderCallback callback, int32_t sampleCount, int32_t counterStart = 0) {
        info.sampleCount = sampleCount;
        info.counterStart = counterStart;
        return callback(words.data(), &info);
    }
    // Compares addresses, not samples: the slot counts as silent only when the callback has
    // pointed it at the silence buffer. A buffer filled with zeros does not count.
    bool Silent(size_t slot) const { return pointers[slot] == silence.data(); }
    // The buffer the slot started with, whatever the callback has done to its pointer since.
    float* Own(size_t slot) { return storage[slot].data(); }

    std::vector<std::vector<float>> storage;
    std::vector<float*> pointers;
    std::vector<HostWord> words;
    std::vector<float> silence = std::vector<float>(256, 0.0f);
    SHostBlockInfo info{};
};

class AdaptorTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        sim_gestalt_remove(FourCC("hsds"));  // no messaging: only the object service is looked at
        CTestGroup::sRealTimeFactory = &NewTestProcess;
        // Creation reaches the object service through this callback; one test sets it to null to
        // see a creation without it.
        gHostCallback = sim_host_callback();
    }
    void TearDown() override {
        Close();
        FrameworkTest::TearDown();
    }

    // The first call builds the group, its real-time type with the extra capabilities and stem.
    void Build(std::vector<int32_t> capabilities = {}, int32_t stem = StemFormat::kMono) {
        // The settings are static and must be in place before the group is made below.
        CTestGroup::sRealTimeCapabilities = std::move(capabilities);
        CTestGroup::sRealTimeStem = stem;
        group = &MakeGroup<CTestGroup>();
        group->EnableTypes(3);
    }
    // Capabilities and stem count only when no group exists yet; later calls ignore them and add
    // another process of the same type. To change them, call Close first. Returns null when no
    // process was made or when it is not a CTestProcess.
    CTestProcess* Create(std::vector<int32_t> capabilities = {}, int32_t stem = StemFormat::kMono) {
        if (group == nullptr) Build(std::move(capabilities), stem);
        ProcRef ref = 0;
        EXPECT_EQ(Routine(sel::kCreateProcess, kRealTime, &ref), 0);
        if (ref <= 0) return nullptr;
        // Kept in order of creation, so refs[0] is the first process, and Close knows what to
        // delete.
        refs.push_back(ref);
        return dynamic_cast<CTestProcess*>(group->FindTypeByID(kRealTime)->FindProcess(ref));
    }
    // Deletes the processes and the group.
    void Close() {
        // Processes go before the group that holds their type. Clearing the list and the group
        // pointer lets a test call Close itself, with TearDown calling it again, without deleting
        // a process twice.
        for (ProcRef ref : refs) EXPECT_EQ(Routine(sel::kDeleteProcess, kRealTime, ref), 0);
        refs.clear();
        DeleteGroup();
        group = nullptr;
    }
    // What the host sees of the process's plug-in.
    SimPublishedPlugIn Picture(ProcRef ref) {
        // A snapshot by value: it does not follow later publications, so a test takes a new one
        // after a change.
        SimPublishedPlugIn plugin{};
        const int32_t index = sim_objects_find_plugin(kRealTime, ref);
        EXPECT_GE(index, 0);
        sim_objects_plugin(index, &plugin);
        return plugin;
    }

    // Also the mark that Build has run: Create builds a group only while this is null.
    CTestGroup* group = nullptr;
    std::vector<ProcRef> refs;
};

TEST_F(AdaptorTest, PublishesItsObjectsWithTheirWordLayouts) {
    int hostContext = 0;
    Build();
    // Set before the process is created, so that its address appears as the fifth word of the
    // plug-in's publication. Without it that word is 0, as in the destruction test.
    ASSERT_EQ(Routine(sel::kSetHostContext, static_cast<void*>(&hostContext)), 0);
    CTestProcess* process = Create();
    ASSERT_NE(process, nullptr);
    CAdaptorPlugIn* adaptor = process->Adaptor();
    ASSERT_NE(adaptor, nullptr);
    // The events hold the address of the base object. With several bases that can differ from the
    // adaptor's own address, so the cast has to come before the conversion to a plain pointer.
    const void* plugin = static_cast<CPlugIn*>(adaptor);
    const void* worker = &adaptor->Worker();
    const void* data = static_cast<CPlugInData*>(&adaptor->CustomData());
    ASSERT_EQ(adaptor->InputPorts().size(), 1u);
    ASSERT_EQ(adaptor->OutputPorts().size(), 1u);
    const void* in = adaptor->InputPorts()[0];
    const void* out = adaptor->OutputPorts()[0];
    const HostWord callback = W(reinterpret_cast<const void*>(&CAdaptorPlugIn::DefaultRender));
    const std::vector<SEvent> events = Events();
    // Has to stop the test on failure, because the lines below index the events up to 11.
    ASSERT_EQ(events.size(), 12u);
    // This address cannot be known from outside, so it is taken from the event itself. The
    // comparison below therefore says nothing about it; the checks on the field further down do.
    const HostWord field = events[9].words.size() == 4 ? events[9].words[3] : 0;
    // First come five registrations, then seven messages framed by the plug-in's 2 and 3. In a
    // message, a count stands before the pointers it covers: the worker's 12 words hold 1 and the
    // data, 1 and the input, 1 and the output. With no ports the same message has 10 words, since
    // each count becomes 0 and its pointer is gone.
    const std::vector<SEvent> expected = {
        {SIM_OBJ_REGISTER, plugin, kHostObjectPlugIn, {}},
        {SIM_OBJ_REGISTER, worker, kHostObjectWorker, {}},
        {SIM_OBJ_REGISTER, data, kHostObjectCustomData, {}},
        {SIM_OBJ_REGISTER, in, kHostObjectInputPort, {}},
        {SIM_OBJ_REGISTER, out, kHostObjectOutputPort, {}},
        {SIM_OBJ_NOTIFY, plugin, kHostObjectPlugIn, {2}},
        {SIM_OBJ_NOTIFY, in, kHostObjectInputPort, {1, W(plugin), 1}},
        {SIM_OBJ_NOTIFY, out, kHostObjectOutputPort, {1, W(plugin), 1}},
        {SIM_OBJ_NOTIFY,
         worker,
         kHostObjectWorker,
         {1, callback, 4, 1, W(data), 1, W(in), 1, W(out), 0, W(adaptor->Name()), 0}},
        {SIM_OBJ_NOTIFY, data, kHostObjectCustomData, {1, 0, 7 * kWord, field}},
        {SIM_OBJ_NOTIFY,
         plugin,
         kHostObjectPlugIn,
         {1, kManufacturer, kProduct, kRealTime, W(&hostContext), HostWord(refs[0]), 1, W(in), 1, W(out), 1,
          W(worker)}},
        {SIM_OBJ_NOTIFY, plugin, kHostObjectPlugIn, {3}},
    };
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(events[i], expected[i]) << "event " << i;
    EXPECT_STREQ(adaptor->Name(), "Test Real Time");

    // The host's picture, and the shared copy it handed over, holding the local block.
    const SimPublishedPlugIn picture = Picture(refs[0]);
    EXPECT_EQ(picture.object, plugin);
    EXPECT_EQ(picture.inputPorts, 1);
    EXPECT_EQ(picture.outputPorts, 1);
    EXPECT_EQ(picture.workers, 1);
    EXPECT_EQ(picture.publications, 1);
    EXPECT_EQ(picture.renderCallback, HostRenderCallback(&CAdaptorPlugIn::DefaultRender));
    ASSERT_NE(picture.sharedData, nullptr);
    ASSERT_NE(field, 0u);
    EXPECT_EQ(*reinterpret_cast<void**>(field), adaptor->CustomData().SharedCopy()) << "the field the host wrote";
    EXPECT_EQ(picture.sharedData, adaptor->CustomData().SharedCopy());
    EXPECT_EQ(std::memcmp(picture.sharedData, adaptor->CustomData().LocalCopy(), sizeof(SHostNIMBCustomData)), 0);
    SHostNIMBCustomData shared{};
    // Copied out before any port is connected. The checks below still find the new records,
    // because the block holds the address of the slot tables and not their contents, so connecting
    // a port needs no new publication.
    std::memcpy(&shared, picture.sharedData, sizeof shared);
    EXPECT_EQ(shared.process, W(static_cast<CProcess*>(process)));
    SPortRecord in1{}, out1{};
    ASSERT_EQ(process->ConnectInput(1, &in1), 0);
    ASSERT_EQ(process->ConnectOutput(1, &out1), 0);
    EXPECT_EQ(reinterpret_cast<SPortRecord**>(shared.inputSlots)[0], &in1);
    EXPECT_EQ(reinterpret_cast<SPortRecord**>(shared.outputSlots)[0], &out1);
    EXPECT_EQ(shared.inputCount, 1u);
    EXPECT_EQ(shared.outputCount, 1u);
    // 0 stands for no key input; the key input test gets the port number 2 here.
    EXPECT_EQ(shared.keyInputPort, 0u);
    EXPECT_EQ(shared.variableBlockSize, 0u);
    // The records are locals and the process lives until TearDown, so they are disconnected before
    // they go out of scope.
    process->ConnectInput(1, nullptr);
    process->ConnectOutput(1, nullptr);

    // The fields register in declaration order at the host's offsets.
    S_NIMBP_CustomDataAdmin& admin = adaptor->CustomData();
    // The shared block is read by these offsets, so the admin's fields and the host's structure
    // must agree field by field. The length check below also catches a field added to only one of
    // them.
    const struct {
        int32_t offset;
        size_t expected;
    } offsets[] = {{admin.process.Offset(), offsetof(SHostNIMBCustomData, process)},
                   {admin.inputSlots.Offset(), offsetof(SHostNIMBCustomData, inputSlots)},
                   {admin.outputSlots.Offset(), offsetof(SHostNIMBCustomData, outputSlots)},
                   {admin.inputCount.Offset(), offsetof(SHostNIMBCustomData, inputCount)},
                   {admin.outputCount.Offset(), offsetof(SHostNIMBCustomData, outputCount)},
                   {admin.keyInputPort.Offset(), offsetof(SHostNIMBCustomData, keyInputPort)},
                   {admin.variableBlockSize.Offset(), offsetof(SHostNIMBCustomData, variableBlockSize)}};
    for (const auto& o : offsets) EXPECT_EQ(size_t(o.offset), o.expected);
    EXPECT_EQ(admin.Length(), int32_t(sizeof(SHostNIMBCustomData)));
}

// In a program without the adaptor a real-time process cannot be made: creating one answers
// -9006 and leaves no process.
TEST_F(AdaptorTest, WithoutTheRenderPortHooksNoRealTimeProcessIsMade) {
    // Takes the hooks away when it is made and puts the saved ones back in its destructor, so they
    // return even when an ASSERT leaves the test early. Otherwise every later creation in this
    // program would fail.
    struct SHooksAway {
        const CRenderPortHooks* saved = SetRenderPortHooks(nullptr);
        ~SHooksAway() { SetRenderPortHooks(saved); }
    } away;
    ASSERT_NE(away.saved, nullptr) << "the adaptor's hooks are installed";
    Build();
    // Starts at 1 so that the 0 expected below proves the failed creation wrote to it.
    ProcRef ref = 1;
    EXPECT_EQ(Routine(sel::kCreateProcess, kRealTime, &ref), err::kOutOfMemory);
    EXPECT_EQ(ref, 0);
    EXPECT_EQ(CTestProcess::sLive, 0);
}

TEST_F(AdaptorTest, WithoutTheObjectServiceItStillRendersAndAsksOnlyOnce) {
    // Must come before the first creation, which is when the service is asked for.
    sim_objects_set_available(0);
    CTestProcess* first = Create();
    CTestProcess* second = Create();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(sim_objects_service_requests(), 1) << "a host without the service is not asked again";
    EXPECT_EQ(sim_objects_event_count(), 0);
    EXPECT_EQ(sim_objects_plugin_count(), 0);

    // The engine would find the custom data where the local copy is.
    CAdaptorPlugIn* adaptor = second->Adaptor();
    ASSERT_NE(adaptor, nullptr);
    SPortRecord in{}, out{};
    second->ConnectInput(1, &in);
    second->ConnectOutput(1, &out);
    // No shared copy was handed out, so the context carries the local block instead. The callback
    // likewise comes from the worker, as the host has no picture of the plug-in.
    SEngineCall call(adaptor->CustomData().LocalCopy(), 2);
    EXPECT_EQ(call.Call(adaptor->Worker().RenderCallback(), 32), 0);
    EXPECT_EQ(second->renders, 1);
    EXPECT_EQ(in.buffer, call.Own(0));
    EXPECT_EQ(out.buffer, call.Own(1));
    EXPECT_FALSE(call.Silent(1));
}

TEST_F(AdaptorTest, NothingIsRegisteredBeforeTheHostCallbackAndTheServiceIsFetchedLater) {
    // Unlike a refusal by the host, a missing callback is not remembered as an answer: the first
    // creation makes no request, and the second, with the callback back in place, makes the only
    // one and registers only its own plug-in.
    gHostCallback = nullptr;
    ASSERT_NE(Create(), nullptr);
    EXPECT_EQ(sim_objects_service_requests(), 0);
    EXPECT_EQ(sim_objects_event_count(), 0);
    gHostCallback = sim_host_callback();
    ASSERT_NE(Create(), nullptr);
    EXPECT_EQ(sim_objects_service_requests(), 1);
    EXPECT_EQ(sim_objects_plugin_count(), 1);
    EXPECT_GE(sim_objects_find_plugin(kRealTime, refs[1]), 0);
    // The first adaptor, never registered, unregisters nothing when it goes (no misuse).
}

TEST_F(AdaptorTest, SampleCountOfACall) {
    const struct {
        std::vector<int32_t> capabilities;
        bool blockSizeQuery;  // the engine's 'vqta'
        int32_t expected;
    } cases[] = {{{}, true, 32}, {{48}, true, 100}, {{48}, false, 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        if (c.blockSizeQuery)
            sim_gestalt_set(FourCC("vqta"), 1);
        else
            sim_gestalt_remove(FourCC("vqta"));
        CTestProcess* process = Create(c.capabilities);
        ASSERT_NE(process, nullptr);
        SPortRecord in{}, out{};
        process->ConnectInput(1, &in);
        process->ConnectOutput(1, &out);
        SEngineCall call(Picture(refs[0]).sharedData, 2);
        process->TakeRendered();
        EXPECT_EQ(call.Call(Picture(refs[0]).renderCallback, 100), 0);
        EXPECT_EQ(in.sampleCount, c.expected);
        EXPECT_EQ(out.sampleCount, 0) << "the default callback leaves the output count to the render";
        EXPECT_EQ(process->counterIn, 0);
        EXPECT_EQ(process->TakeRendered(), 1);
        process->ConnectInput(1, nullptr);
        process->ConnectOutput(1, nullptr);
        // Removes the group so that the next case builds one with its own capabilities, and
        // refs[0] is again the process just created.
        Close();
    }
}

TEST_F(AdaptorTest, DefaultCallbackGivesSilenceWhenAPortIsMissingOrTheRenderFails) {
    // A missing port answers before the render is reached, so its renders count is 0. A failing
    // render is called once and its own error is passed on. Each nonzero answer must also leave
    // the output slot silent.
    const struct {
        bool input, output;
        int32_t renderResult;
        int32_t expected;
        int32_t renders;
    } cases[] = {
        {false, true, 0, kPortMissing, 0},
        {true, false, 0, kPortMissing, 0},
        {true, true, err::kUnexpected, err::kUnexpected, 1},
        {true, true, 0, 0, 1},
    };
    CTestProcess* process = Create();
    ASSERT_NE(process, nullptr);
    const SimPublishedPlugIn picture = Picture(refs[0]);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.input << c.output << " " << c.renderResult);
        SPortRecord in{}, out{};
        if (c.input) process->ConnectInput(1, &in);
        if (c.output) process->ConnectOutput(1, &out);
        // The result is static and outlives the process; the last row leaves it at 0.
        CTestProcess::sRenderResult = c.renderResult;
        process->renders = 0;
        // A mark that a call replaces with the block's counter start, here 0. If -1 is still there
        // afterwards, RenderAndCount was not called.
        process->counterIn = -1;
        // Made anew for each row, since a slot silenced by one row would still be silent in the
        // next.
        SEngineCall call(picture.sharedData, 2);
        EXPECT_EQ(call.Call(picture.renderCallback, 32), c.expected);
        EXPECT_EQ(process->counterIn == -1 ? 0 : 1, c.renders) << "RenderAndCount calls";
        EXPECT_EQ(call.Silent(1), c.expected != 0) << "the output slot";
        EXPECT_FALSE(call.Silent(0)) << "input slots are left alone";
        process->ConnectInput(1, nullptr);
        process->ConnectOutput(1, nullptr);
    }
}

TEST_F(AdaptorTest, AlternativeCallbackSkipsMissingInputsCountsOutputsAndStartsTheCounterFromTheBlock) {
    // The two capabilities together select AlternativeRender, which the ASSERT below confirms
    // before anything relies on it.
    CTestProcess* process = Create({38, 48});
    ASSERT_NE(process, nullptr);
    const SimPublishedPlugIn picture = Picture(refs[0]);
    ASSERT_EQ(picture.renderCallback, HostRenderCallback(&CAdaptorPlugIn::AlternativeRender));

    SPortRecord out{};
    process->ConnectOutput(1, &out);
    SEngineCall call(picture.sharedData, 2);
    EXPECT_EQ(call.Call(picture.renderCallback, 64, 4410), 0) << "a missing input is skipped";
    // The counter starts at the 4410 given in the block information, and the callback itself fills
    // in the output's count of 64, which the default callback leaves at 0.
    EXPECT_EQ(process->counterIn, 4410);
    EXPECT_EQ(out.buffer, call.Own(1));
    EXPECT_EQ(out.sampleCount, 64);
    EXPECT_FALSE(call.Silent(1));
    process->ConnectOutput(1, nullptr);

    // Without output port 1 nothing renders.
    SPortRecord in{};
    // The reverse case: an input but no output. The untouched -1 shows the render was not called,
    // and the output slot is silenced although no record is connected to it.
    process->ConnectInput(1, &in);
    process->counterIn = -1;
    SEngineCall silent(picture.sharedData, 2);
    EXPECT_NE(silent.Call(picture.renderCallback, 64), 0);
    EXPECT_EQ(process->counterIn, -1);
    EXPECT_TRUE(silent.Silent(1));
    process->ConnectInput(1, nullptr);
}

TEST_F(AdaptorTest, KeyInputOfAMonoProcessIsASecondInputPortWithTheKeyPortNumber) {
    CTestProcess* process = Create({5});
    ASSERT_NE(process, nullptr);
    const SimPublishedPlugIn picture = Picture(refs[0]);
    ASSERT_EQ(picture.inputPorts, 2);
    EXPECT_EQ(picture.inputPortNumbers[0], 1);
    EXPECT_EQ(picture.inputPortNumbers[1], 2);
    EXPECT_EQ(picture.outputPorts, 1);
    SHostNIMBCustomData shared{};
    std::memcpy(&shared, picture.sharedData, sizeof shared);
    // The key input is not part of the input count: the host sees two input ports, while the block
    // says 1 input and names port 2 as the key.
    EXPECT_EQ(shared.inputCount, 1u);
    EXPECT_EQ(shared.keyInputPort, 2u);

    // Context slots: input 1, the key input, output 1.
    SPortRecord in{}, key{}, out{};
    process->ConnectInput(1, &in);
    process->ConnectInput(2, &key);
    process->ConnectOutput(1, &out);
    SEngineCall call(picture.sharedData, 3);
    EXPECT_EQ(call.Call(picture.renderCallback, 32), 0);
    EXPECT_EQ(in.buffer, call.Own(0));
    EXPECT_EQ(key.buffer, call.Own(1));
    EXPECT_EQ(key.sampleCount, 32);
    EXPECT_EQ(out.buffer, call.Own(2));
    process->DisconnectInput(1);
    process->DisconnectInput(2);
    process->DisconnectOutput(1);
}

TEST_F(AdaptorTest, SettingAPortCountRepublishesOnlyTheCurrentCount) {
    CTestProcess* process = Create();
    ASSERT_NE(process, nullptr);
    CAdaptorPlugIn* adaptor = process->Adaptor();
    using SMessages = std::vector<std::pair<int32_t, HostWord>>;
    // The same order of messages as at creation, but with no registrations, since the objects stay
    // as they are.
    const SMessages republished = {{kHostObjectPlugIn, 2}, {kHostObjectInputPort, 1},  {kHostObjectOutputPort, 1},
                                   {kHostObjectWorker, 1}, {kHostObjectCustomData, 1}, {kHostObjectPlugIn, 1},
                                   {kHostObjectPlugIn, 3}};
    // Setting the count already in force, 1, publishes again. Another count is refused, with -7152
    // for inputs and -7153 for outputs. A negative count is accepted with 0 and does nothing. In
    // every row the ports stay at one each.
    const struct {
        bool inputs;
        int32_t count;
        int32_t result;
        bool republishes;
    } cases[] = {{true, 1, 0, true},       {false, 1, 0, true},  {true, 2, -7152, false},
                 {false, 0, -7153, false}, {true, -1, 0, false}, {false, -3, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.inputs ? "inputs " : "outputs ") << c.count);
        // Each row must see only its own messages.
        sim_objects_clear_events();
        EXPECT_EQ(c.inputs ? adaptor->SetInputPortCount(c.count) : adaptor->SetOutputPortCount(c.count), c.result);
        EXPECT_EQ(Messages(), c.republishes ? republished : SMessages());
        EXPECT_EQ(adaptor->CountInputPorts(), 1);
        EXPECT_EQ(adaptor->CountOutputPorts(), 1);
    }
    // One publication from the creation and one from each of the first two rows.
    EXPECT_EQ(Picture(refs[0]).publications, 3);
}

// Calls a slot of the plug-in's virtual table as the engine does.
template <class R, class... A>
R Slot(CPlugIn* plugin, int slot, A... args) {
    // Relies on the table pointer being the first word of the object. Nothing checks that R and
    // the arguments match the slot's real signature, so callers spell out the types, as in
    // int32_t(1) or a cast null pointer.
    void** table = *reinterpret_cast<void***>(plugin);
    return reinterpret_cast<R(HOSTCALL*)(CPlugIn*, A...)>(table[slot])(plugin, args...);
}

TEST_F(AdaptorTest, PlugInSlotDefaults) {
    CTestProcess* process = Create();
    ASSERT_NE(process, nullptr);
    CPlugIn* plugin = process->Adaptor();
    // Each kind stands for one signature and one way to check the answer, so a slot may be listed
    // only under the kind whose signature it has.
    enum EKind { kZero, kFalse, kNothing, kUnsupported, kEmptyText, kChunk, kOut };
    const struct {
        EKind kind;
        std::vector<int> slots;
        int32_t answer;
    } rows[] = {
        {kZero, {11, 12, 15, 16, 24, 36, 37, 38, 39, 41, 44, 48, 49, 50, 51, 52, 53, 54, 59}, 0},
        {kFalse, {17, 26, 28, 47, 65, 67}, 0},
        {kNothing, {18, 19, 20, 21, 22, 23, 40}, 0},
        {kUnsupported, {25, 27, 29, 30, 32, 33, 34}, -9007},
        {kEmptyText, {13, 35, 43}, 0},
        {kChunk, {45, 46}, -7157},
        {kOut, {57, 58}, 0},
        {kOut, {61}, -7026},
    };
    for (const auto& row : rows)
        for (int slot : row.slots) {
            SCOPED_TRACE(slot);
            switch (row.kind) {
                case kZero: EXPECT_EQ(Slot<int32_t>(plugin, slot), row.answer); break;
                // Read as one byte, because a callee that returns a byte need not clear the rest
                // of the register.
                case kFalse: EXPECT_EQ(Slot<uint8_t>(plugin, slot), 0); break;
                // There is no answer to compare; the check is that the call returns.
                case kNothing: Slot<void>(plugin, slot); break;
                case kUnsupported:
                    EXPECT_EQ(Slot<int32_t>(plugin, slot, static_cast<void*>(nullptr)), row.answer);
                    break;
                case kEmptyText: {
                    // Starts with text so that the 0 in the first place proves the slot wrote an
                    // empty string.
                    char text[8] = "text";
                    Slot<void>(plugin, slot, text);
                    EXPECT_EQ(text[0], 0);
                    break;
                }
                case kChunk:
                    EXPECT_EQ(Slot<int32_t>(plugin, slot, FourCC("elck"), static_cast<void*>(nullptr)), row.answer);
                    break;
                case kOut: {
                    // Starts at 5 to show that the slot clears it, also for slot 61, which answers
                    // with an error.
                    int32_t out = 5;
                    EXPECT_EQ(Slot<int32_t>(plugin, slot, &out), row.answer);
                    EXPECT_EQ(out, 0);
                    break;
                }
            }
        }
    int32_t latency = 5;
    Slot<void>(plugin, 14, &latency);
    EXPECT_EQ(latency, 0);
    // The second number comes back unchanged and the 7 has no effect on the answer.
    EXPECT_EQ(Slot<int32_t>(plugin, 31, int32_t(7), int32_t(-12)), -12);
    EXPECT_EQ(Slot<uint32_t>(plugin, 42), FourCC("    "));
    uint8_t record[60];
    // The pattern shows exactly what the slot writes: the 20 bytes from 32 to 51 become 0, and
    // those before and after keep 0xAB.
    std::memset(record, 0xAB, sizeof record);
    EXPECT_EQ(Slot<int32_t>(plugin, 60, static_cast<void*>(record)), 0);
    for (size_t i = 0; i < sizeof record; ++i) EXPECT_EQ(record[i], i >= 32 && i < 52 ? 0 : 0xAB) << i;

    HostWord identity[5] = {};
    EXPECT_EQ(Slot<int32_t>(plugin, 1, identity), 0);
    EXPECT_EQ(identity[2], kRealTime);
    EXPECT_EQ(identity[4], HostWord(refs[0]));
    EXPECT_EQ(Slot<int32_t>(plugin, 2), 1);
    EXPECT_EQ(Slot<int32_t>(plugin, 5), 1);
    EXPECT_EQ(Slot<int32_t>(plugin, 8), 0);
    // Port numbers count from 1 while the vectors count from 0, so number 1 is element 0. With one
    // port on each side, 2 and 9 are out of range.
    EXPECT_EQ(Slot<CPlugInPort*>(plugin, 4, int32_t(1)), plugin->InputPorts()[0]);
    EXPECT_EQ(Slot<CPlugInPort*>(plugin, 7, int32_t(1)), plugin->OutputPorts()[0]);
    // Without a plug-in type there is no default: the engine gets no object, not an exception.
    EXPECT_EQ(Slot<CPlugInPort*>(plugin, 4, int32_t(2)), nullptr);
    EXPECT_EQ(Slot<CPlugInPort*>(plugin, 7, int32_t(9)), nullptr);
    EXPECT_EQ(Slot<void*>(plugin, 9, int32_t(1)), nullptr);
    EXPECT_EQ(Slot<void*>(plugin, 10), nullptr);
    // These slots differ from the ones above: they throw, and the exception leaves through the
    // table call. One that returns at all is a failure.
    for (int slot : {62, 63, 64}) {
        try {
            Slot<void*>(plugin, slot);
            ADD_FAILURE() << "slot " << slot << " answered";
        } catch (const CORBError& error) {
            EXPECT_EQ(error.Code(), -9060) << slot;
        }
    }

    // The port slots.
    CPlugInPort* port = plugin->InputPorts()[0];
    // Slot takes only a plug-in, so the port's table is read here in the same way. Slot 1 answers
    // the connection state, which slot 3 sets and slot 4 clears; the order of these calls matters.
    void** table = *reinterpret_cast<void***>(port);
    using PortQuery = int32_t(HOSTCALL*)(CPlugInPort*);
    EXPECT_EQ(reinterpret_cast<PortQuery>(table[1])(port), 0);
    EXPECT_EQ(reinterpret_cast<uint8_t(HOSTCALL*)(CPlugInPort*)>(table[2])(port), 1);
    EXPECT_EQ(reinterpret_cast<PortQuery>(table[3])(port), 0);
    EXPECT_EQ(reinterpret_cast<PortQuery>(table[1])(port), 1) << "connected";
    EXPECT_EQ(reinterpret_cast<PortQuery>(table[4])(port), 0);
    EXPECT_EQ(reinterpret_cast<PortQuery>(table[1])(port), 0) << "disconnected";
    // Both start at 3 to show that they are cleared even though the query is refused.
    int32_t format = 3, channels = 3;
    EXPECT_EQ(
        reinterpret_cast<int32_t(HOSTCALL*)(CPlugInPort*, int32_t*, int32_t*)>(table[5])(port, &format, &channels),
        -9007);
    EXPECT_EQ(format, 0);
    EXPECT_EQ(channels, 0);
}

TEST_F(AdaptorTest, DestructionDeletesThePortsRepublishesAndUnregistersTheRestInOrder) {
    CTestProcess* process = Create();
    ASSERT_NE(process, nullptr);
    CAdaptorPlugIn* adaptor = process->Adaptor();
    // The addresses are taken while the objects exist. After the deletion they are only compared
    // as values and must not be followed.
    const void* plugin = static_cast<CPlugIn*>(adaptor);
    const void* worker = &adaptor->Worker();
    const void* data = static_cast<CPlugInData*>(&adaptor->CustomData());
    const void* in = adaptor->InputPorts()[0];
    const void* out = adaptor->OutputPorts()[0];
    const HostWord name = W(adaptor->Name());
    const ProcRef ref = refs[0];
    // Drops the events of the creation, so that the ten counted below belong to the deletion.
    sim_objects_clear_events();
    ASSERT_EQ(Routine(sel::kDeleteProcess, kRealTime, ref), 0);
    // The process is already gone; without this, TearDown would try to delete it a second time.
    refs.clear();
    const std::vector<SEvent> events = Events();
    ASSERT_EQ(events.size(), 10u);
    const HostWord callback = W(reinterpret_cast<const void*>(&CAdaptorPlugIn::DefaultRender));
    // The ports are unregistered first, so the publication after them shows the plug-in and worker
    // with port counts of 0. Then the other objects go in the reverse of their registration order:
    // custom data, worker, plug-in. The custom data's words come from the event itself, so that
    // row checks only its place, object and kind.
    const std::vector<SEvent> expected = {
        {SIM_OBJ_UNREGISTER, in, kHostObjectInputPort, {}},
        {SIM_OBJ_UNREGISTER, out, kHostObjectOutputPort, {}},
        {SIM_OBJ_NOTIFY, plugin, kHostObjectPlugIn, {2}},
        {SIM_OBJ_NOTIFY, worker, kHostObjectWorker, {1, callback, 4, 1, W(data), 0, 0, 0, name, 0}},
        {SIM_OBJ_NOTIFY, data, kHostObjectCustomData, events[4].words},
        {SIM_OBJ_NOTIFY,
         plugin,
         kHostObjectPlugIn,
         {1, kManufacturer, kProduct, kRealTime, 0, HostWord(ref), 0, 0, 1, W(worker)}},
        {SIM_OBJ_NOTIFY, plugin, kHostObjectPlugIn, {3}},
        {SIM_OBJ_UNREGISTER, data, kHostObjectCustomData, {}},
        {SIM_OBJ_UNREGISTER, worker, kHostObjectWorker, {}},
        {SIM_OBJ_UNREGISTER, plugin, kHostObjectPlugIn, {}},
    };
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(events[i], expected[i]) << "event " << i;
    EXPECT_EQ(sim_objects_live(), 0);
}

}  // namespace
}  // namespace fwtest
