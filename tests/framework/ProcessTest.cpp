// The process base: its component interfaces, the fixed answers the host relies on, and the
// control paths without controls.
#include <gtest/gtest.h>

#include <climits>

#include "TestGroup.h"
#include "base/CORBError.h"
#include "framework/process/ComponentInterfaces.h"
#include "framework/process/DSPProcessType.h"
#include "framework/process/ViewHooks.h"
#include "simhost/SimHost.h"

#include <utility>
#include <vector>

namespace {

using namespace fwtest;

// AddSaturated is called on the class, so no process or fixture is needed. Clamping depends on the
// sum, not on how close the value is to a limit: INT_MAX - 7 plus 10 would land 3 past the top and
// answers INT_MAX, while INT_MAX plus -1000 can be represented and is left exact.
TEST(ControlDelta, SaturatesOnlyWhenTheSumOverflows) {
    struct {
        int32_t value, delta, expected;
    } cases[] = {
        {INT_MAX - 500, 1000, INT_MAX},
        {INT_MIN + 500, -1000, INT_MIN},
        {INT_MAX - 7, 10, INT_MAX},
        {INT_MAX, -1000, INT_MAX - 1000},
        {INT_MIN, 1000, INT_MIN + 1000},  // opposite signs never clamp
        {100, -50, 50},
        {-5, 5, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CProcess::AddSaturated(c.value, c.delta), c.expected) << c.value << " " << c.delta;
}

// Gives a test one process of the offline mono type, created through the group as a host would.
// The members are plain pointers: the group belongs to the base fixture, whose TearDown deletes it
// and then expects no test process to be alive.
class ProcessTest : public FrameworkTest {
protected:
    void SetUp() override {
        // The base set-up has to come first, since it resets the simulated host and the static
        // switches that the group and its processes read while they are built.
        FrameworkTest::SetUp();
        group = &MakeGroup<CTestGroup>();
        group->EnableTypes(1);
        ASSERT_EQ(group->CreateProcess(kOfflineMono, &ref), 0);
        // FindProcess answers a base class pointer. The cast gives null if the type's factory made
        // some other class, and the assertion below then stops the test before its body runs.
        process = dynamic_cast<CTestProcess*>(group->FindTypeByID(kOfflineMono)->FindProcess(ref));
        ASSERT_NE(process, nullptr);
    }

    CTestGroup* group = nullptr;
    ProcRef ref = 0;
    CTestProcess* process = nullptr;
};

TEST_F(ProcessTest, ComponentInterfaceQueries) {
    // Taken before the queries, so that the Release in the loop can be checked against it: a
    // successful query adds one reference, and releasing it must bring the count back to this
    // number.
    const int32_t count = process->ReferenceCount();
    for (const DOA::SGuid& iid : {IID_IProcess2, IID_IProcess2B}) {
        void* object = nullptr;
        EXPECT_EQ(process->NonDelegatingQueryInterface(iid, &object), 0);
        // The answer travels as a void pointer, so it has to be exactly the IProcess2 part of the
        // object. With several bases, the address of another part would differ and calls through
        // it would go wrong.
        EXPECT_EQ(object, static_cast<IProcess2*>(process));
        EXPECT_EQ(static_cast<IProcess2*>(object)->Release(), uint32_t(count));
    }
    void* object = nullptr;
    // Asking for IUnknown answers the non-delegating unknown, not the IProcess2 part on which the
    // query was made.
    EXPECT_EQ(static_cast<IProcess2*>(process)->QueryInterface(DOA::IID_IUnknown, &object), 0);
    EXPECT_EQ(object, static_cast<DOA::INondelegatingUnknown*>(process));
    // Gives back the reference taken by the IUnknown query. The variable still holds the old
    // pointer, so the null check after the refused query shows that a failure clears the output.
    process->NonDelegatingRelease();
    EXPECT_EQ(process->NonDelegatingQueryInterface(IID_IProcessGroup, &object), err::kNoInterface);
    EXPECT_EQ(object, nullptr);

    // The engine reaches the same interface through the group with the connection key.
    intptr_t key = 0x47892354;
    int32_t value = -1;
    // The key is input and output at once. The connection key is replaced by the address of the
    // process's IProcess2 part; with the key 1 further down, the same call answers the two spare
    // values instead, 12 in the value and 34 in the key.
    EXPECT_EQ(group->GetProcessInfo(&value, &key, kOfflineMono, ref, 0), 0);
    EXPECT_EQ(key, reinterpret_cast<intptr_t>(static_cast<IProcess2*>(process)));
    process->SetSpareA(12);
    process->SetSpareB(34);
    key = 1;
    EXPECT_EQ(group->GetProcessInfo(&value, &key, kOfflineMono, ref, 0), 0);
    EXPECT_EQ(value, 12);
    EXPECT_EQ(key, 34);
}

TEST_F(ProcessTest, TypeConnectionIsHeldUntilTeardown) {
    auto* type = dynamic_cast<CDSPProcessType*>(group->FindTypeByID(kOfflineMono));
    // Counted with the process already present, so the later difference of one is what Connect
    // adds. Coming back to the same number after the deletion also shows that merely recording the
    // type holds no reference.
    const int32_t before = type->ReferenceCount();
    IProcess2* engineSide = process;
    // The type is recorded at creation, before any Connect. GetTypeConnection is a separate matter
    // and is checked after the connection is made.
    EXPECT_EQ(engineSide->GetRecordedType(), static_cast<IProcessType2*>(type));
    EXPECT_EQ(engineSide->Connect(type), 0);
    EXPECT_EQ(engineSide->IsConnected(), 1);
    EXPECT_EQ(engineSide->GetTypeConnection(), static_cast<IProcessType2*>(type));
    EXPECT_EQ(type->ReferenceCount(), before + 1);
    EXPECT_EQ(engineSide->PassValueToType(3), err::kReserved) << "no DSP card takes the value";

    // There is no Disconnect before this on purpose: deleting a connected process must itself give
    // the type reference back. Both process and engineSide point to a destroyed object afterwards,
    // so the check below uses the type alone.
    EXPECT_EQ(group->DeleteProcess(kOfflineMono, ref), 0);
    EXPECT_EQ(type->ReferenceCount(), before);
}

TEST_F(ProcessTest, FixedAnswers) {
    const uint32_t t = kOfflineMono;
    uint32_t chunkID = 0;
    // The member pointer in the template argument selects the process method; the type and the
    // reference find the process, and the remaining arguments are passed on. The answer is an
    // error, yet the output is still filled, here with four blanks.
    EXPECT_EQ(group->OnProcess<&CProcess::GetChunkID>(t, ref, 1, &chunkID), err::kChunk);
    EXPECT_EQ(chunkID, FourCC("    "));
    int32_t value = -1;
    EXPECT_EQ(group->OnProcess<&CProcess::GetChunkSize>(t, ref, FourCC("All "), &value), err::kChunk);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(group->OnProcess<&CProcess::SetOptionA>(t, ref, 1), err::kOptionA);
    EXPECT_EQ(group->OnProcess<&CProcess::SetOptionB>(t, ref, 1), err::kOptionB);
    EXPECT_EQ(group->OnProcess<&CProcess::ControlExtensionQuery>(t, ref, 1, 2, 3, &value), err::kControlExtension);
    EXPECT_EQ(group->OnProcess<&CProcess::GetStemInfoCount>(t, ref, &value), 0);
    EXPECT_EQ(value, 0);

    char baseName[256] = {};
    // The text is put together from what the CTestGroup constructor sets: the part of the
    // manufacturer and product names before the newline, then product version 7.
    EXPECT_EQ(process->GetBaseName(baseName), 0);
    EXPECT_STREQ(baseName, "Plug-Ins/Test Works/Test Product/7") << "the group's message base name";
    // The qualified name skips any override in a derived class and runs CProcess's own version,
    // which knows no group names and answers the undefined text.
    EXPECT_EQ(process->CProcess::GetBaseName(baseName), 0);
    EXPECT_STREQ(baseName, "Plug-Ins/Undefined BaseName");

    SFicPlugInSpec spec{};
    spec.instance = 77;
    EXPECT_EQ(group->OnProcess<&CProcess::SetPlugInSpec>(t, ref, &spec), 0);
    SFicPlugInSpec back{};
    // Read back into a second record, so the 77 can only have come from the process and not from
    // the record that was passed in.
    EXPECT_EQ(group->OnProcess<&CProcess::GetPlugInSpec>(t, ref, &back), 0);
    EXPECT_EQ(back.instance, 77);
}

TEST_F(ProcessTest, ViewOperationsTakeTheirNeutralAnswers) {
    const uint32_t t = kOfflineMono;
    Point where{10, 20};
    // FrameworkTest::SetUp switches the views off, and in that state OnView answers 1 rather than
    // the 0 of the process calls below.
    EXPECT_EQ(group->OnView<&CProcess::MoveViewTo>(t, ref, &where), 1) << "views off";

    int32_t control = 5;
    // The output starts at 5, so the 0 shows that the process wrote "no control" and did not just
    // leave the variable alone. The highlight and key checks below preset their outputs to 1 for
    // the same reason.
    EXPECT_EQ(group->OnProcess<&CProcess::GetControlAtPoint>(t, ref, &where, &control), 0);
    EXPECT_EQ(control, 0);
    int16_t on = 1, colour = 1;
    EXPECT_EQ(group->OnProcess<&CProcess::GetControlHighlight>(t, ref, 2, &on, &colour), 0);
    EXPECT_EQ(on, 0);
    EXPECT_EQ(colour, 0);
    uint8_t handled = 1;
    EventRecord event{};
    EXPECT_EQ(group->OnProcess<&CProcess::KeyDown>(t, ref, &event, &handled), 0);
    EXPECT_EQ(handled, 0);
}

// With views on, a second process cannot be made: its initialisation fails with -7053 and leaves
// only the fixture's process.
void ExpectNoSecondProcessWithViewsOn(CTestGroup& group) {
    // Has to happen after the fixture has made its own process, because creation fails from here
    // on. Nothing switches it back here: the fixture's TearDown and the next SetUp set the state
    // again.
    SetViewsOff(false);
    ProcRef other = 0;
    try {
        // The failure arrives as an exception, not as a result. Getting past this call therefore
        // already means the test has failed, which the next line reports.
        group.CreateProcess(kOfflineMono, &other);
        ADD_FAILURE() << "created";
    } catch (const CORBError& e) {
        EXPECT_EQ(e.Code(), err::kMissing);
    }
    EXPECT_EQ(group.LiveProcessCount(), 1);
}

TEST_F(ProcessTest, WithViewsOnNoProcessCanBeInitialised) {
    // With views on the root view is a dialog view of the process's dialog resource, which the
    // test process does not name: opening it fails, and so does the initialisation.
    ExpectNoSecondProcessWithViewsOn(*group);
    // The group's count was checked in the helper; this one counts constructed and not yet
    // destroyed objects. A value of 2 would mean the failed process was dropped from the group but
    // leaked.
    EXPECT_EQ(CTestProcess::sLive, 1);
}

// In a program without the views no root view can be made: with views on, no process can be
// initialised (-7053), as when its root view cannot be opened.
TEST_F(ProcessTest, WithoutTheViewHooksAndViewsOnNoProcessCanBeInitialised) {
    // SetViewHooks answers the hooks that were installed before. Restoring them in a destructor
    // also covers the early return of the assertion below; otherwise the tests that follow in this
    // program would run without hooks.
    struct SHooksAway {
        const CViewHooks* saved = SetViewHooks(nullptr);
        ~SHooksAway() { SetViewHooks(saved); }
    } away;
    ASSERT_NE(away.saved, nullptr) << "the views' hooks are installed";
    ExpectNoSecondProcessWithViewsOn(*group);
    // This is the fixture's process, which was created while the views were off and so never got a
    // root view.
    EXPECT_EQ(process->RootView(), nullptr);
}

// The fixture installs no control hook, so the process has no controls at all and index 1 is
// already out of range. Through the group, the queries answer 0 with a neutral value instead of an
// error.
TEST_F(ProcessTest, MissingControls) {
    const uint32_t t = kOfflineMono;
    int16_t count = -1;
    EXPECT_EQ(group->OnProcess<&CProcess::GetControlCount>(t, ref, &count), 0);
    EXPECT_EQ(count, 0);
    int32_t value = -1;
    EXPECT_EQ(group->OnProcess<&CProcess::GetControlAttributeB>(t, ref, 1, &value), 0);
    EXPECT_EQ(value, 1);
    uint32_t id = 0;
    // Called directly, this one does report the missing control, but it still writes the ID NONE
    // into the output.
    EXPECT_EQ(process->GetControlID(1, &id), err::kNoSuchControl);
    EXPECT_EQ(id, FourCC("NONE"));
    // The first byte is the length of a Pascal string. It is preset to a letter, so a 0 afterwards
    // proves that an empty string was written.
    unsigned char text[8] = {'x', 'x'};
    EXPECT_EQ(group->OnProcess<&CProcess::GetControlValueTextSized>(t, ref, 1, 0, text, 105), 0);
    EXPECT_EQ(text[0], 0);
    EXPECT_EQ(group->OnProcess<&CProcess::GetControlNameSized>(t, ref, 1, text, 7, 0, &count), 0);
    EXPECT_EQ(text[0], 0);

    // These two throw instead of answering a code, so a direct caller has to be ready for a
    // CORBError.
    EXPECT_THROW(process->GetControl(1), CORBError);
    EXPECT_THROW(process->AddControl(nullptr), CORBError);

    // Every internal set counts as a change, also for a control that is not there.
    EXPECT_EQ(group->OnProcess<&CProcess::SetControlValueInternal>(t, ref, 1, 5), 0);
    EXPECT_EQ(group->OnProcess<&CProcess::GetChangeCount>(t, ref, &value), 0);
    EXPECT_EQ(value, 1);
}

// The engine's connection service: talkers are the output stems, listeners the input stems and
// the key-input stem, all registered under the process's plug-in specification.
class ConnectionTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        // Turns the connection service on in the simulated host. It must follow the base set-up,
        // which resets the simulation, and come before any Connect; with the value 0, Connect
        // registers no stems.
        sim_gestalt_set(FourCC("cmvc"), 1);
        group = &MakeGroup<CTestGroup>();
        group->EnableTypes(1);
        ASSERT_EQ(group->CreateProcess(kOfflineStereo, &ref), 0);
        type = dynamic_cast<CDSPProcessType*>(group->FindTypeByID(kOfflineStereo));
        engineSide = dynamic_cast<CTestProcess*>(type->FindProcess(ref));
        ASSERT_NE(engineSide, nullptr);
        // Marks the end of the engine's call log after creation, so calls made while the process
        // was being set up stay out of the lists compared below.
        first = sim_engine_call_count();
    }

    // The stem calls since the set-up, as "function stem" pairs, and the preparation calls.
    std::vector<std::pair<int32_t, int32_t>> Calls(bool preparations = false) {
        std::vector<std::pair<int32_t, int32_t>> calls;
        for (int32_t i = first; i < sim_engine_call_count(); ++i) {
            SimEngineCall call{};
            sim_engine_call(i, &call);
            const bool preparation = call.function == SIM_FN_PREPARE_FOR_CONNECTIONS;
            // A range test, which relies on the constants of the stem functions lying next to each
            // other, from the first reactivation to the last deactivation.
            const bool stem = call.function >= SIM_FN_REACTIVATE_TALKER && call.function <= SIM_FN_DEACTIVATE_LISTENER;
            // Listing the calls also checks that each stem call was made under this process's
            // identity, with the process reference as the instance.
            if (stem) {
                EXPECT_EQ(call.spec.manufacturerID, kManufacturer);
                EXPECT_EQ(call.spec.productID, kProduct);
                EXPECT_EQ(call.spec.typeID, kOfflineStereo);
                EXPECT_EQ(call.spec.instance, ref);
            }
            // The number sits in a different argument: for a stem call it is the stem in a, for a
            // preparation it is the open or close flag in b.
            if (stem || (preparations && preparation)) calls.emplace_back(call.function, preparation ? call.b : call.a);
        }
        return calls;
    }

    CTestGroup* group = nullptr;
    ProcRef ref = 0;
    CDSPProcessType* type = nullptr;
    IProcess2* engineSide = nullptr;
    int32_t first = 0;
};

TEST_F(ConnectionTest, ConnectRegistersListenersThenTalkersInsideOnePreparation) {
    EXPECT_EQ(engineSide->Connect(type), 0);
    EXPECT_EQ(engineSide->IsConnected(), 1);
    // The stereo type has two inputs, and its key input comes after them as listener 3; the two
    // outputs are talkers 1 and 2. The preparation opens with 1 before the first stem and closes
    // with 0 after the last.
    const std::vector<std::pair<int32_t, int32_t>> expected = {
        {SIM_FN_PREPARE_FOR_CONNECTIONS, 1}, {SIM_FN_REACTIVATE_LISTENER, 1}, {SIM_FN_REACTIVATE_LISTENER, 2},
        {SIM_FN_REACTIVATE_LISTENER, 3},     {SIM_FN_REACTIVATE_TALKER, 1},   {SIM_FN_REACTIVATE_TALKER, 2},
        {SIM_FN_PREPARE_FOR_CONNECTIONS, 0},
    };
    EXPECT_EQ(Calls(true), expected);

    first = sim_engine_call_count();
    EXPECT_EQ(engineSide->Disconnect(), 0);
    EXPECT_EQ(engineSide->IsConnected(), 0);
    EXPECT_EQ(engineSide->GetTypeConnection(), nullptr);
    // Disconnecting takes the groups in the opposite order, talkers before listeners, but counts
    // upwards within each. Preparations are left out of this list, so nothing is claimed about
    // them here.
    EXPECT_EQ(Calls(), (std::vector<std::pair<int32_t, int32_t>>{{SIM_FN_DEACTIVATE_TALKER, 1},
                                                                 {SIM_FN_DEACTIVATE_TALKER, 2},
                                                                 {SIM_FN_DEACTIVATE_LISTENER, 1},
                                                                 {SIM_FN_DEACTIVATE_LISTENER, 2},
                                                                 {SIM_FN_DEACTIVATE_LISTENER, 3}}));
}

TEST_F(ConnectionTest, ConnectedInputsAreSkippedAndAnOpenPreparationIsLeftOpen) {
    SPortRecord port{};
    // Input 2 now has a port, so Connect must not register it as a listener, which leaves 1 and 3
    // in the list below.
    ASSERT_EQ(group->ConnectInput(kOfflineStereo, ref, 2, reinterpret_cast<intptr_t>(&port)), 0);
    ASSERT_EQ(sim_FicPrepareForConnections(0, 1), 0);  // the host has one open
    // Moved past the host's own preparation call, so that any preparation in the list would have
    // to come from Connect.
    first = sim_engine_call_count();
    EXPECT_EQ(engineSide->Connect(type), 0);
    EXPECT_EQ(Calls(true), (std::vector<std::pair<int32_t, int32_t>>{{SIM_FN_REACTIVATE_LISTENER, 1},
                                                                     {SIM_FN_REACTIVATE_LISTENER, 3},
                                                                     {SIM_FN_REACTIVATE_TALKER, 1},
                                                                     {SIM_FN_REACTIVATE_TALKER, 2}}));
    EXPECT_EQ(sim_FicPrepareForConnectionsStatus(0), 1);
    // The port is a local variable, so the process must let go of it before the test returns.
    ASSERT_EQ(group->OnProcess<&CProcess::DisconnectInput>(kOfflineStereo, ref, 2), 0);
}

TEST_F(ConnectionTest, FailuresUndoTheListenersAndCloseThePreparation) {
    sim_engine_set_result(SIM_FN_REACTIVATE_LISTENER, -7103);  // counts as success
    sim_engine_set_result(SIM_FN_REACTIVATE_TALKER, -50);
    // A failed Connect must not keep the type reference, which is compared with this count
    // afterwards.
    const int32_t references = type->ReferenceCount();
    EXPECT_EQ(engineSide->Connect(type), err::kUnexpected);
    EXPECT_EQ(engineSide->IsConnected(), 0);
    EXPECT_EQ(engineSide->GetTypeConnection(), nullptr);
    EXPECT_EQ(type->ReferenceCount(), references);
    // Listeners 1 to 3 are all registered, as their forced result counts as success. Talker 1
    // fails, so talker 2 is not tried and no talker is undone; the three listeners are taken back
    // before the preparation closes.
    const std::vector<std::pair<int32_t, int32_t>> expected = {
        {SIM_FN_PREPARE_FOR_CONNECTIONS, 1}, {SIM_FN_REACTIVATE_LISTENER, 1}, {SIM_FN_REACTIVATE_LISTENER, 2},
        {SIM_FN_REACTIVATE_LISTENER, 3},     {SIM_FN_REACTIVATE_TALKER, 1},   {SIM_FN_DEACTIVATE_LISTENER, 1},
        {SIM_FN_DEACTIVATE_LISTENER, 2},     {SIM_FN_DEACTIVATE_LISTENER, 3}, {SIM_FN_PREPARE_FOR_CONNECTIONS, 0},
    };
    EXPECT_EQ(Calls(true), expected);

    // Without the connection service nothing is registered.
    sim_gestalt_set(FourCC("cmvc"), 0);
    first = sim_engine_call_count();
    EXPECT_EQ(engineSide->Connect(type), 0);
    // Being connected means that the type connection is held, not that stems were registered.
    EXPECT_EQ(engineSide->IsConnected(), 1);
    EXPECT_TRUE(Calls(true).empty());
    EXPECT_EQ(engineSide->Disconnect(), 0);
}

}  // namespace
