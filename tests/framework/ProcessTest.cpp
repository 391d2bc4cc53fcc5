// The process base: its component interfaces, the fixed answers the host relies on, and the
// control paths without controls.
#include <gtest/gtest.h>

#include <climits>

#include "TestGroup.h"
#include "framework/process/CORBError.h"
#include "framework/process/ComponentInterfaces.h"

namespace {

using namespace fwtest;

TEST(ControlDelta, SaturatesOnlyWhenTheSumOverflows) {
    struct {
        int32_t value, delta, expected;
    } cases[] = {
        {INT_MAX - 500, 1000, INT_MAX}, {INT_MIN + 500, -1000, INT_MIN}, {INT_MAX - 7, 10, INT_MAX},
        {INT_MAX, -1000, INT_MAX - 1000}, {INT_MIN, 1000, INT_MIN + 1000},  // opposite signs never clamp
        {100, -50, 50},  {-5, 5, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(CProcess::AddSaturated(c.value, c.delta), c.expected) << c.value << " " << c.delta;
}

class ProcessTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        group = &MakeGroup<CTestGroup>();
        group->EnableTypes(1);
        ASSERT_EQ(group->CreateProcess(kOfflineMono, &ref), 0);
        process = dynamic_cast<CTestProcess*>(group->FindTypeByID(kOfflineMono)->FindProcess(ref));
        ASSERT_NE(process, nullptr);
    }

    CTestGroup* group = nullptr;
    ProcRef ref = 0;
    CTestProcess* process = nullptr;
};

TEST_F(ProcessTest, ComponentInterfaceQueries) {
    const int32_t count = process->ReferenceCount();
    for (const DOA::SGuid& iid : {IID_IProcess2, IID_IProcess2B}) {
        void* object = nullptr;
        EXPECT_EQ(process->NonDelegatingQueryInterface(iid, &object), 0);
        EXPECT_EQ(object, static_cast<IProcess2*>(process));
        EXPECT_EQ(static_cast<IProcess2*>(object)->Release(), uint32_t(count));
    }
    void* object = nullptr;
    EXPECT_EQ(static_cast<IProcess2*>(process)->QueryInterface(DOA::IID_IUnknown, &object), 0);
    EXPECT_EQ(object, static_cast<DOA::INondelegatingUnknown*>(process));
    process->NonDelegatingRelease();
    EXPECT_EQ(process->NonDelegatingQueryInterface(IID_IProcessGroup, &object), err::kNoInterface);
    EXPECT_EQ(object, nullptr);

    // The engine reaches the same interface through the group with the connection key.
    intptr_t key = 0x47892354;
    int32_t value = -1;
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
    const int32_t before = type->ReferenceCount();
    IProcess2* engineSide = process;
    EXPECT_EQ(engineSide->GetRecordedType(), static_cast<IProcessType2*>(type));
    EXPECT_EQ(engineSide->Connect(type), 0);
    EXPECT_EQ(engineSide->IsConnected(), 1);
    EXPECT_EQ(engineSide->GetTypeConnection(), static_cast<IProcessType2*>(type));
    EXPECT_EQ(type->ReferenceCount(), before + 1);
    EXPECT_EQ(engineSide->PassValueToType(3), err::kReserved) << "no DSP card takes the value";

    EXPECT_EQ(group->DeleteProcess(kOfflineMono, ref), 0);
    EXPECT_EQ(type->ReferenceCount(), before);
}

TEST_F(ProcessTest, FixedAnswers) {
    const uint32_t t = kOfflineMono;
    uint32_t chunkID = 0;
    EXPECT_EQ(group->GetChunkID(t, ref, 1, &chunkID), err::kChunk);
    EXPECT_EQ(chunkID, FourCC("    "));
    int32_t value = -1;
    EXPECT_EQ(group->GetChunkSize(t, ref, FourCC("All "), &value), err::kChunk);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(group->SetOptionA(t, ref, 1), err::kOptionA);
    EXPECT_EQ(group->SetOptionB(t, ref, 1), err::kOptionB);
    EXPECT_EQ(group->ControlExtensionQuery(t, ref, 1, 2, 3, &value), err::kControlExtension);
    EXPECT_EQ(group->GetStemInfoCount(t, ref, &value), 0);
    EXPECT_EQ(value, 0);

    char baseName[256] = {};
    EXPECT_EQ(process->GetBaseName(baseName), 0);
    EXPECT_STREQ(baseName, "Plug-Ins/Test Works/Test Product/7") << "the group's message base name";
    EXPECT_EQ(process->CProcess::GetBaseName(baseName), 0);
    EXPECT_STREQ(baseName, "Plug-Ins/Undefined BaseName");

    SFicPlugInSpec spec{};
    spec.instance = 77;
    EXPECT_EQ(group->SetPlugInSpec(t, ref, &spec), 0);
    SFicPlugInSpec back{};
    EXPECT_EQ(group->GetPlugInSpec(t, ref, &back), 0);
    EXPECT_EQ(back.instance, 77);
}

TEST_F(ProcessTest, ViewOperationsTakeTheirNeutralAnswers) {
    const uint32_t t = kOfflineMono;
    Point where{10, 20};
    EXPECT_EQ(group->SetViewPoint(t, ref, &where), 1) << "views off";

    int32_t control = 5;
    EXPECT_EQ(group->GetControlAtPoint(t, ref, &where, &control), 0);
    EXPECT_EQ(control, 0);
    int16_t on = 1, colour = 1;
    EXPECT_EQ(group->GetControlHighlight(t, ref, 2, &on, &colour), 0);
    EXPECT_EQ(on, 0);
    EXPECT_EQ(colour, 0);
    uint8_t handled = 1;
    EventRecord event{};
    EXPECT_EQ(group->KeyDown(t, ref, &event, &handled), 0);
    EXPECT_EQ(handled, 0);
}

TEST_F(ProcessTest, WithViewsOnNoProcessCanBeInitialised) {
    // The view tree is not built in this module, so a process with views on finds no root view.
    SetViewsOff(false);
    ProcRef other = 0;
    try {
        group->CreateProcess(kOfflineMono, &other);
        ADD_FAILURE() << "created";
    } catch (const CORBError& e) {
        EXPECT_EQ(e.Code(), err::kMissing);
    }
    EXPECT_EQ(group->LiveProcessCount(), 1);
    EXPECT_EQ(CTestProcess::sLive, 1);
}

TEST_F(ProcessTest, MissingControls) {
    const uint32_t t = kOfflineMono;
    int16_t count = -1;
    EXPECT_EQ(group->GetControlCount(t, ref, &count), 0);
    EXPECT_EQ(count, 0);
    int32_t value = -1;
    EXPECT_EQ(group->GetControlAttributeB(t, ref, 1, &value), 0);
    EXPECT_EQ(value, 1);
    uint32_t id = 0;
    EXPECT_EQ(process->GetControlID(1, &id), err::kNoSuchControl);
    EXPECT_EQ(id, FourCC("NONE"));
    unsigned char text[8] = {'x', 'x'};
    EXPECT_EQ(group->GetControlValueTextSized(t, ref, 1, 0, text, 105), 0);
    EXPECT_EQ(text[0], 0);
    EXPECT_EQ(group->GetControlNameSized(t, ref, 1, text, 7, 0, &count), 0);
    EXPECT_EQ(text[0], 0);

    EXPECT_THROW(process->GetControl(1), CORBError);
    EXPECT_THROW(process->AddControl(nullptr), CORBError);

    // Every internal set counts as a change, also for a control that is not there.
    EXPECT_EQ(group->SetControlValueInternal(t, ref, 1, 5), 0);
    EXPECT_EQ(group->GetChangeCount(t, ref, &value), 0);
    EXPECT_EQ(value, 1);
}

}  // namespace
