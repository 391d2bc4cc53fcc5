// The process group as the host sees it: identity, type visibility and numbering, addressing by
// type ID and index, capabilities, stem formats, matching of plug-in spec records and its own interfaces.
#include <gtest/gtest.h>

#include "TestGroup.h"
#include "bridge/WrapperProcessGroup.h"
#include "base/CORBError.h"
#include "framework/process/ComponentInterfaces.h"
#include "simhost/SimHost.h"
#include "identity/ModuleIdentity.h"

namespace {

using namespace fwtest;

constexpr uint32_t kMono = identity::kMonoType;
constexpr uint32_t kStereo = identity::kStereoType;
constexpr uint32_t kOffline = identity::kOfflineType;

class WrapperGroup : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        group = &MakeGroup<CWrapperProcessGroup>();
    }

    // The type IDs by index 1 ... count, as the host enumerates them.
    std::vector<uint32_t> VisibleTypes() {
        int16_t count = -1;
        EXPECT_EQ(group->GetTypeCount(&count), 0);
        std::vector<uint32_t> ids;
        for (int16_t i = 1; i <= count; ++i) {
            uint32_t manufacturer = 0, product = 0, type = 0;
            EXPECT_EQ(group->GetTypeIdentity(i, &manufacturer, &product, &type), 0);
            EXPECT_EQ(manufacturer, identity::kManufacturerID);
            EXPECT_EQ(product, identity::kProductID);
            ids.push_back(type);
        }
        return ids;
    }

    CWrapperProcessGroup* group = nullptr;
};

TEST_F(WrapperGroup, Identity) {
    unsigned char name[256];
    EXPECT_EQ(group->GetManufacturerName(3, name), 0);
    EXPECT_EQ(PString(name), identity::kManufacturerShortName);
    group->GetManufacturerName(100, name);
    EXPECT_EQ(PString(name), identity::kManufacturerName);

    // '????' names the product without any type.
    EXPECT_EQ(group->GetTypeName(FourCC("????"), 63, name), 0);
    EXPECT_EQ(PString(name), identity::kProductName);
    group->GetTypeName(FourCC("????"), 7, name);
    EXPECT_EQ(PString(name), std::string(identity::kProductName).substr(0, 7));
    group->GetTypeName(kOffline, 63, name);
    EXPECT_EQ(PString(name), identity::kProductName);

    EXPECT_EQ(group->GetProductVersion(), 1);
    EXPECT_EQ(group->GetInterfaceMode(), 3);
    EXPECT_EQ(group->MessageBaseName(),
              std::string("Plug-Ins/") + identity::kManufacturerName + "/" + identity::kProductName + "/1");
    EXPECT_EQ(gInterfaceVersion, 99);
}

TEST_F(WrapperGroup, TypesStayHiddenUntilTheirEnableCodeIsEnabled) {
    EXPECT_TRUE(VisibleTypes().empty());

    EXPECT_EQ(group->EnableTypes(3), 0);
    EXPECT_EQ(VisibleTypes(), (std::vector<uint32_t>{kMono, kStereo}));
    EXPECT_EQ(group->FindTypeByID(kOffline)->GetTypeIndex(), 3);

    EXPECT_EQ(group->EnableTypes(42), 0);  // no type has it
    EXPECT_EQ(VisibleTypes(), (std::vector<uint32_t>{kMono, kStereo}));

    EXPECT_EQ(group->EnableTypes(1), 0);
    EXPECT_EQ(VisibleTypes(), (std::vector<uint32_t>{kMono, kStereo, kOffline}));
}

TEST_F(WrapperGroup, VisibleTypesMoveToTheFrontInTheirPreviousOrder) {
    group->EnableTypes(1);
    EXPECT_EQ(VisibleTypes(), (std::vector<uint32_t>{kOffline}));
    group->EnableTypes(3);
    EXPECT_EQ(VisibleTypes(), (std::vector<uint32_t>{kOffline, kMono, kStereo}));
}

TEST_F(WrapperGroup, UnknownTypeAnswersNoSuchTypeAndOpensNothing) {
    int16_t count = 0;
    ProcRef ref = 0;
    uint32_t a = 0, b = 0, c = 0;
    const uint32_t unknown = FourCC("XXXX");
    auto code = [](auto call) {
        try {
            call();
        } catch (const CORBError& e) {
            return e.Code();
        }
        return 0;
    };
    EXPECT_EQ(code([&] { group->OnProcess<&CProcess::GetControlCount>(unknown, 1, &count); }), err::kNoSuchType);
    EXPECT_EQ(code([&] { group->CreateProcess(unknown, &ref); }), err::kNoSuchType);
    EXPECT_EQ(code([&] { group->GetTypeIdentity(4, &a, &b, &c); }), err::kNoSuchType);
    EXPECT_EQ(sim_engine_live_servers(), 0);
    EXPECT_EQ(sim_resfile_opens(), 0);
    EXPECT_EQ(group->ProcessesCreated(), 0);
}

TEST_F(WrapperGroup, RealTimeProcessesLiveWithTheirAdaptorsUntilDeleted) {
    group->EnableTypes(3);
    for (uint32_t type : {kMono, kStereo}) {
        ProcRef ref = 99;
        EXPECT_EQ(group->CreateProcess(type, &ref), 0);
        EXPECT_EQ(ref, 1);
    }
    EXPECT_EQ(group->LiveProcessCount(), 2);
    EXPECT_TRUE(group->EngineServerOpen());
    for (uint32_t type : {kMono, kStereo}) EXPECT_EQ(group->DeleteProcess(type, 1), 0);
    EXPECT_EQ(group->LiveProcessCount(), 0);
    EXPECT_FALSE(group->EngineServerOpen());
    EXPECT_EQ(group->ResourceNesting(), 0);
}

TEST_F(WrapperGroup, OfflineProcessLivesUntilDeletedAndTheLastOneClosesAgain) {
    group->EnableTypes(1);
    ProcRef ref = 0;
    ASSERT_EQ(group->CreateProcess(kOffline, &ref), 0);
    EXPECT_EQ(ref, 1);
    EXPECT_EQ(group->LiveProcessCount(), 1);
    EXPECT_TRUE(group->EngineServerOpen());
    EXPECT_EQ(group->DeleteProcess(kOffline, ref), 0);
    EXPECT_EQ(group->LiveProcessCount(), 0);
    EXPECT_FALSE(group->EngineServerOpen());
    EXPECT_EQ(group->ResourceNesting(), 0);
}

TEST_F(WrapperGroup, CreatingWithoutAPlaceForTheReferenceMakesNothing) {
    group->EnableTypes(1);
    group->EnableTypes(3);
    for (uint32_t type : {kMono, kStereo, kOffline}) {
        EXPECT_EQ(group->CreateProcess(type, nullptr), err::kNullOut);
        EXPECT_EQ(group->LiveProcessCount(), 0);
        EXPECT_FALSE(group->EngineServerOpen());
        EXPECT_EQ(group->ResourceNesting(), 0);
    }
    EXPECT_EQ(group->ProcessesCreated(), 0);
    EXPECT_EQ(sim_objects_live(), 0);
}

TEST_F(WrapperGroup, TypeProperties) {
    SFicPlugInStemFormats formats{};
    EXPECT_EQ(group->GetStemFormats(kStereo, 0, &formats), 0);
    EXPECT_EQ(formats.input, 1);
    EXPECT_EQ(formats.output, 1);
    EXPECT_EQ(formats.third, 0);

    int16_t channels = 0;
    group->GetInputChannelCount(kStereo, 0, &channels);
    EXPECT_EQ(channels, 2);
    group->GetOutputChannelCount(kOffline, 0, &channels);
    EXPECT_EQ(channels, 1);

    int32_t code = 0;
    EXPECT_EQ(group->GetEnableCode(kMono, &code), 0);
    EXPECT_EQ(code, 3);
    group->GetEnableCode(kOffline, &code);
    EXPECT_EQ(code, 1);

    uint32_t typeValue = 0;
    EXPECT_EQ(group->GetTypeValue(kMono, 0, &typeValue), 0);
    EXPECT_EQ(typeValue, 2u);
}

TEST_F(WrapperGroup, Capabilities) {
    struct {
        uint32_t type;
        int32_t code;
        int32_t in;
        int32_t out;
    } cases[] = {
        {kMono, 14, 0, 1},           // the group's own
        {FourCC("XXXX"), 14, 0, 1},  // answered without a type
        {kMono, 28, int32_t(FourCC("midi")), 2},
        {kMono, 28, 5, 0},
        {kMono, 8, 0, 1},
        {kMono, 48, 0, 1},
        {kMono, 2, 0, 0},
        {kOffline, 2, 0, 1},
        {kOffline, 48, 0, 0},
        {kStereo, 7, 0, 1},
        {kStereo, 29, 0, 1},  // every effect type, and with stem formats
        {kStereo, 21, 0, 2},  // the type value
        {kStereo, 99, 7, 0},
    };
    for (const auto& c : cases) {
        int32_t value = c.in;
        EXPECT_EQ(group->IsCapabilitySupported(c.type, c.code, &value), 0) << c.code;
        EXPECT_EQ(value, c.out) << "capability " << c.code;
    }
    int32_t value = 0;
    EXPECT_THROW(group->IsCapabilitySupported(FourCC("XXXX"), 99, &value), CORBError);
}

TEST_F(WrapperGroup, FindTypeForSpecMatchesByEnableCodeAndChannels) {
    group->EnableTypes(3);
    group->EnableTypes(1);
    auto spec = [](uint32_t manufacturer, uint32_t type) {
        SFicPlugInSpec s{};
        s.manufacturerID = manufacturer;
        s.typeID = type;
        return s;
    };

    SFicPlugInSpec s = spec(identity::kManufacturerID, kMono);
    EXPECT_EQ(group->FindTypeForSpec(&s, 2, 2), 0);  // the real-time code, stereo
    EXPECT_EQ(s.typeID, kStereo);
    EXPECT_EQ(s.productID, identity::kProductID);

    s = spec(identity::kManufacturerID, kMono);
    EXPECT_EQ(group->FindTypeForSpec(&s, -3, 1), 0);  // code 1 with the named type's channels
    EXPECT_EQ(s.typeID, kOffline);

    s = spec(identity::kManufacturerID, kMono);
    EXPECT_EQ(group->FindTypeForSpec(&s, 3, 1), 0);  // three channels: no matching at all
    EXPECT_EQ(s.typeID, kMono);

    s = spec(identity::kManufacturerID, kMono);
    EXPECT_EQ(group->FindTypeForSpec(&s, 1, 2), err::kNoSpecMatch);  // mono in, stereo out
    s = spec(FourCC("XXXw"), kMono);
    EXPECT_EQ(group->FindTypeForSpec(&s, 1, 1), err::kNoSpecMatch);
    s = spec(identity::kManufacturerID, FourCC("XXXX"));
    EXPECT_EQ(group->FindTypeForSpec(&s, 1, 1), err::kNoSpecMatch);

    s = spec(identity::kManufacturerID, kStereo);
    EXPECT_EQ(group->MatchPlugInSpec(&s, 1, {0, 1}, {0, 1}), 0);
    EXPECT_EQ(s.typeID, kOffline);
}

TEST_F(WrapperGroup, ComponentInterfaces) {
    void* object = nullptr;
    EXPECT_EQ(group->QueryInterface(IID_IProcessGroup, &object), 0);
    auto* interface = static_cast<IProcessGroup*>(object);
    ASSERT_NE(interface, nullptr);
    int32_t value = -1;
    uint8_t flag = 0;
    EXPECT_EQ(interface->GroupInfoB(21, &flag, 1, &value), 0);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(value, 27);
    EXPECT_EQ(interface->Release(), 1u);

    EXPECT_EQ(group->QueryInterface(DOA::IID_IUnknown, &object), 0);
    EXPECT_EQ(object, static_cast<DOA::INondelegatingUnknown*>(group));
    group->Release();

    object = &value;
    EXPECT_EQ(group->QueryInterface(IID_IProcess2, &object), err::kNoInterface);
    EXPECT_EQ(object, nullptr);
}

TEST_F(FrameworkTest, ReleasingTheGroupToZeroDestroysIt) {
    auto* group = new CTestGroup();
    gProcessGroup = group;
    group->Initialize();
    EXPECT_EQ(CTestGroup::sLive, 1);
    EXPECT_EQ(static_cast<IProcessGroup*>(group)->Release(), 0u);
    EXPECT_EQ(CTestGroup::sLive, 0);
    EXPECT_EQ(gProcessGroup, nullptr);
}

TEST_F(FrameworkTest, TypeIdentityNeedsAnEffectType) {
    CTestGroup::sAddPlainType = true;
    auto& group = MakeGroup<CTestGroup>();
    group.EnableTypes(1);
    group.EnableTypes(3);
    uint32_t manufacturer = 0, product = 0, type = 0;
    // The plain type has enable code 0: visible from the start, so it comes first.
    EXPECT_EQ(group.GetTypeIdentity(1, &manufacturer, &product, &type), err::kNotEffectType);
    EXPECT_EQ(group.GetTypeIdentity(2, &manufacturer, &product, &type), 0);
    EXPECT_EQ(type, kOfflineMono);
    EXPECT_EQ(manufacturer, kManufacturer);
    EXPECT_EQ(product, kProduct);
}

}  // namespace
