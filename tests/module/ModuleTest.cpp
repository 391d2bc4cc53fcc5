// The real module as the host sees it: its export table, the three ways it is opened, the types
// it shows before and after the host enables them, refusals, and a clean close.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExportTable.h"
#include "HostResourceFile.h"
#include "driver/Driver.h"
#include "identity/ModuleIdentity.h"

namespace {

using simdriver::Module;
using simdriver::OpenMode;

constexpr uint32_t kManufacturer = identity::kManufacturerID;
constexpr uint32_t kProduct = identity::kProductID;

std::string TypeName(const Module& module, uint32_t type, int32_t maxLength) {
    unsigned char text[256] = {};
    EXPECT_EQ(module.GetTypeName(type, maxLength, text), 0);
    return simdriver::FromPascal(text);
}

int16_t TypeCount(const Module& module) {
    int16_t count = -1;
    EXPECT_EQ(module.GetTypeCount(&count), 0);
    return count;
}

class ModuleTest : public ::testing::TestWithParam<OpenMode> {
protected:
    void SetUp() override { sim_reset(); }
    void TearDown() override {
        module_.Unload();
        sim_reset();
    }

    void Open() {
        simdriver::Options options;
        options.mode = GetParam();
        ASSERT_EQ(module_.Load(WRAPPER_MODULE_PATH, options), 0) << module_.LastError();
    }

    Module module_;
};

TEST(ModuleExports, ExactlyTheFourEntriesByTheirPlainNames) {
    std::vector<std::string> names = exports::Names(WRAPPER_MODULE_PATH);
    // An ELF shared object also defines its init and fini sections' functions.
    std::erase_if(names, [](const std::string& name) { return name == "_init" || name == "_fini"; });
    EXPECT_EQ(names,
              (std::vector<std::string>{"NewPlugIn", "WinPlugInClose", "WinPlugInOpen", "_PI_GetRoutineDescriptor"}));
}

TEST_P(ModuleTest, OpensAndShowsItsTypesOnlyOnceEnabled) {
    Open();
    // Inside a running engine the module hands its procedures over at load, however it is then
    // opened; the engine without the hand-over export makes it open itself.
    EXPECT_EQ(sim_engine_handover_count(), GetParam() == OpenMode::SelfOpen ? 0 : 1);
    EXPECT_EQ(sim_modres_open_count(), 1) << "the module's resource file is open while the module is";
    ASSERT_EQ(module_.SetHostCallback(), 0);

    EXPECT_EQ(TypeCount(module_), 0);
    ASSERT_EQ(module_.EnableTypes(3), 0);
    EXPECT_EQ(TypeCount(module_), 2);
    ASSERT_EQ(module_.EnableTypes(1), 0);
    EXPECT_EQ(TypeCount(module_), 3);

    const uint32_t expected[] = {identity::kMonoType, identity::kStereoType, identity::kOfflineType};
    for (int32_t index = 1; index <= 3; ++index) {
        uint32_t manufacturer = 0, product = 0, type = 0;
        ASSERT_EQ(module_.GetTypeIdentity(index, &manufacturer, &product, &type), 0) << index;
        EXPECT_EQ(manufacturer, kManufacturer);
        EXPECT_EQ(product, kProduct);
        EXPECT_EQ(type, expected[index - 1]) << FourCCText(type);
        EXPECT_EQ(TypeName(module_, type, 63), identity::kProductName);
    }
    EXPECT_EQ(TypeName(module_, FourCC("????"), 63), identity::kProductName);

    unsigned char manufacturer[256] = {};
    ASSERT_EQ(module_.GetManufacturerName(100, manufacturer), 0);
    EXPECT_EQ(simdriver::FromPascal(manufacturer), identity::kManufacturerName);
    ASSERT_EQ(module_.GetManufacturerName(3, manufacturer), 0);
    EXPECT_EQ(simdriver::FromPascal(manufacturer), identity::kManufacturerShortName);

    int16_t inputs = 0, outputs = 0;
    ASSERT_EQ(module_.GetInputChannelCount(identity::kStereoType, &inputs), 0);
    ASSERT_EQ(module_.GetOutputChannelCount(identity::kStereoType, &outputs), 0);
    EXPECT_EQ(inputs, 2);
    EXPECT_EQ(outputs, 2);
}

TEST_P(ModuleTest, RefusesWhatItDoesNotKnowWithoutCrashing) {
    Open();
    // Every row of the selector table gives a routine; every other number answers -9007.
    std::vector<int32_t> selectors{-1, 100000, int32_t(0x80000000)};
    for (int32_t selector = 0; selector <= sel::kSlotCount; ++selector) selectors.push_back(selector);
    for (int32_t selector : selectors) {
        void* routine = reinterpret_cast<void*>(1);
        if (sel::Find(selector) != nullptr) {
            EXPECT_EQ(module_.Routine(selector, &routine), 0) << selector;
            EXPECT_NE(routine, nullptr) << selector;
        } else {
            EXPECT_EQ(module_.Routine(selector, &routine), -9007) << selector;
            EXPECT_EQ(routine, nullptr) << selector;
        }
    }

    int32_t code = 0, reference = 0;
    uint32_t manufacturer = 0, product = 0, type = 0;
    for (int32_t index : {0, 4, -1})
        EXPECT_EQ(module_.GetTypeIdentity(index, &manufacturer, &product, &type), -7125) << index;
    EXPECT_EQ(module_.GetEnableCode(FourCC("XXXX"), &code), -7125);
    EXPECT_EQ(module_.DeleteProcess(identity::kMonoType, 1), -7126);
    EXPECT_EQ(module_.DeleteProcess(FourCC("ZZZZ"), 1), -7125);
    EXPECT_EQ(module_.GetEnableCode(identity::kMonoType, &code), 0);
    EXPECT_EQ(code, 3);
    EXPECT_EQ(module_.GetEnableCode(identity::kOfflineType, &code), 0);
    EXPECT_EQ(code, 1);
    // A real-time process comes and goes; nothing stays open behind it.
    EXPECT_EQ(module_.CreateProcess(identity::kStereoType, &reference), 0);
    EXPECT_EQ(module_.DeleteProcess(identity::kStereoType, reference), 0);
    EXPECT_EQ(sim_engine_live_servers(), 0);
    EXPECT_EQ(sim_resfile_count(), 1) << "only the module's own resource file stays open";
}

TEST_P(ModuleTest, ProcessCreationOpensTheEngineServerAndTheModuleResources) {
    Open();
    int32_t reference = 0;
    sim_tick_set(1000);
    ASSERT_EQ(module_.CreateProcess(identity::kMonoType, &reference), 0);
    EXPECT_GT(sim_gestalt_queries(FourCC("hsds")), 0) << "the engine server is opened on every path";
    // Inside the engine the module's file is opened for its resources for the first process, and
    // the page tables are preloaded from it; opened through WinPlugInOpen it does neither.
    const bool inEngine = GetParam() != OpenMode::WinPlugInOpen;
    EXPECT_EQ(sim_resfile_opens(), inEngine ? 1 : 0);
    EXPECT_EQ(sim_resource_handles_live(), 0) << "every page-table resource was released";
    EXPECT_EQ(module_.DeleteProcess(identity::kMonoType, reference), 0);
    EXPECT_EQ(sim_handles_live(), 0);
    EXPECT_EQ(sim_misuse_count(), 0);
}

TEST_P(ModuleTest, ClosesCleanly) {
    Open();
    EXPECT_EQ(sim_lock_live_count(), 1) << "the plug-in lock exists while the group does";
    module_.Unload();
    EXPECT_EQ(module_.CloseResult(), 0);
    EXPECT_EQ(sim_lock_live_count(), 0) << "the group and its lock are gone";
    EXPECT_EQ(sim_modres_open_count(), 0) << "the module's resource file is closed";
    EXPECT_EQ(sim_engine_live_servers(), 0);
    EXPECT_EQ(sim_handles_live(), 0);
    EXPECT_EQ(sim_misuse_count(), 0);
}

INSTANTIATE_TEST_SUITE_P(OpenPaths, ModuleTest,
                         ::testing::Values(OpenMode::EngineHandOver, OpenMode::SelfOpen, OpenMode::WinPlugInOpen),
                         [](const auto& info) { return std::string(simdriver::ModeName(info.param)); });

// The page queries of a process answer from the tables in the module's own resource file
// (plugin/resources/pagetables.src: tables for the two real-time types, none for the offline one),
// while the host has a file of its own current that holds other tables under the same names.
TEST(ModulePageTables, AnsweredFromTheModulesOwnResourceFile) {
    const uint32_t h8 = FourCC("SfH8"), f6 = FourCC("SfF6"), g7 = FourCC("SfG7"), a1 = FourCC("SfA1");
    struct SCount {
        uint32_t surface;
        int16_t slots;
        int32_t pages;
    };
    struct SType {
        uint32_t type;
        int32_t enableCode;
        bool tables;
    };
    for (const SType& t : {SType{identity::kMonoType, 3, true}, SType{identity::kStereoType, 3, true},
                           SType{identity::kOfflineType, 1, false}}) {
        SCOPED_TRACE(FourCCText(t.type));
        sim_reset();
        Module module;
        ASSERT_EQ(module.Load(WRAPPER_MODULE_PATH), 0) << module.LastError();
        const std::string typeName = FourCCText(t.type);
        CHostResourceFile hostFile(typeName);
        const ResFileRef hostRef = hostFile.Open();
        ASSERT_NE(hostRef, kNoResFile);
        ASSERT_EQ(module.SetHostCallback(), 0);
        ASSERT_EQ(module.EnableTypes(t.enableCode), 0);
        int32_t ref = 0;
        ASSERT_EQ(module.CreateProcess(t.type, &ref), 0);
        const auto count = [&](uint32_t surface, int16_t slots) {
            return module.Call(sel::kGetPageCount, t.type, ref, surface, slots);
        };
        if (t.tables) {
            const SCount counts[] = {{h8, 1, 6}, {h8, 5, 2},   {h8, 8, 1},  {h8, -1, 6},
                                     {f6, 8, 2}, {f6, 16, -1}, {g7, 16, 1}, {a1, 12, 1}};
            for (const SCount& c : counts)
                EXPECT_EQ(count(c.surface, c.slots), c.pages) << FourCCText(c.surface) << " " << c.slots;
            EXPECT_EQ(module.Call(sel::kGetPageControl, t.type, ref, h8, int16_t(5), int16_t(1), int16_t(0)), 2);
            EXPECT_EQ(module.Call(sel::kGetPageControl, t.type, ref, a1, int16_t(12), int16_t(0), int16_t(6)), 1);
            EXPECT_EQ(module.Call(sel::kHasPageTable, t.type, ref, h8, int16_t(5)), 1);
            EXPECT_EQ(module.Call(sel::kHasPageTable, t.type, ref, h8, int16_t(8)), 0);
        } else {
            for (const uint32_t surface : {h8, f6, g7, a1}) {
                EXPECT_EQ(count(surface, -1), -1) << FourCCText(surface);
                EXPECT_EQ(module.Call(sel::kHasPageTable, t.type, ref, surface, int16_t(-1)), 0);
            }
        }
        EXPECT_EQ(module.DeleteProcess(t.type, ref), 0);
        EXPECT_EQ(sim_CorvCurResFile(), hostRef) << "the host's current resource file is kept";
        sim_CorvCloseResFile(hostRef);
        module.Unload();
        EXPECT_EQ(sim_resource_handles_live(), 0);
        EXPECT_EQ(sim_misuse_count(), 0);
        sim_reset();
    }
}

TEST(ModuleOpen, WrongKeyOpensNothing) {
    sim_reset();
    Module module;
    simdriver::Options options;
    options.mode = OpenMode::WinPlugInOpen;
    options.key = 72;
    EXPECT_EQ(module.Load(WRAPPER_MODULE_PATH, options), -1);
    EXPECT_EQ(sim_modres_open_calls(), 0);
    EXPECT_EQ(sim_lock_count(), 0);
    module.Unload();
    sim_reset();
}

}  // namespace

#if defined(WRAPPER_SHIPPED_IDENTITY)
// The module reads every name and code from the identity file, and the other tests compare what
// it publishes with the same file; this one holds the shipped identity to its published values.
TEST(ShippedIdentity, NamesAndCodesAreTheShippedOnes) {
    EXPECT_STREQ(identity::kManufacturerName, "QELsoundware");
    EXPECT_STREQ(identity::kManufacturerShortName, "QEL");
    EXPECT_STREQ(identity::kManufacturerIDText, "QELw");
    EXPECT_STREQ(identity::kProductName, "QEL larkSong");
    EXPECT_STREQ(identity::kProductIDText, "QLSG");
    EXPECT_STREQ(identity::kMonoTypeText, "LSGm");
    EXPECT_STREQ(identity::kStereoTypeText, "LSGs");
    EXPECT_STREQ(identity::kOfflineTypeText, "LSGa");
    EXPECT_STREQ(identity::kCoreLibName, "QEL larkSong.dll");
    EXPECT_TRUE(identity::kHasControlRecords);
}
#endif
