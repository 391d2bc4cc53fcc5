// The real module as the host sees it: its export table, the three ways it is opened, the types
// it shows before and after the host enables them, refusals, and a clean close.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExportTable.h"
#include "driver/Driver.h"

namespace {

using simdriver::Module;
using simdriver::OpenMode;

constexpr uint32_t kManufacturer = FourCC("QELw");
constexpr uint32_t kProduct = FourCC("QLSG");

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
    EXPECT_EQ(names, (std::vector<std::string>{"NewPlugIn", "WinPlugInClose", "WinPlugInOpen", "_PI_GetRoutineDescriptor"}));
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

    const uint32_t expected[] = {FourCC("LSGm"), FourCC("LSGs"), FourCC("LSGa")};
    for (int32_t index = 1; index <= 3; ++index) {
        uint32_t manufacturer = 0, product = 0, type = 0;
        ASSERT_EQ(module_.GetTypeIdentity(index, &manufacturer, &product, &type), 0) << index;
        EXPECT_EQ(manufacturer, kManufacturer);
        EXPECT_EQ(product, kProduct);
        EXPECT_EQ(type, expected[index - 1]) << simdriver::CodeText(type);
        EXPECT_EQ(TypeName(module_, type, 63), "QEL larkSong");
    }
    EXPECT_EQ(TypeName(module_, FourCC("????"), 63), "QEL larkSong");

    unsigned char manufacturer[256] = {};
    ASSERT_EQ(module_.GetManufacturerName(100, manufacturer), 0);
    EXPECT_EQ(simdriver::FromPascal(manufacturer), "QELsoundware");
    ASSERT_EQ(module_.GetManufacturerName(3, manufacturer), 0);
    EXPECT_EQ(simdriver::FromPascal(manufacturer), "QEL");

    int16_t inputs = 0, outputs = 0;
    ASSERT_EQ(module_.GetInputChannelCount(FourCC("LSGs"), &inputs), 0);
    ASSERT_EQ(module_.GetOutputChannelCount(FourCC("LSGs"), &outputs), 0);
    EXPECT_EQ(inputs, 2);
    EXPECT_EQ(outputs, 2);
}

TEST_P(ModuleTest, RefusesWhatItDoesNotKnowWithoutCrashing) {
    Open();
    for (int32_t selector : {11, 13, 21, 26, 34, 60, 61, 106, 107, 174, -1, 100000}) {
        void* routine = reinterpret_cast<void*>(1);
        EXPECT_EQ(module_.Routine(selector, &routine), -9007) << selector;
        EXPECT_EQ(routine, nullptr) << selector;
    }
    void* routine = nullptr;
    EXPECT_EQ(module_.Routine(0, &routine), 0);
    EXPECT_NE(routine, nullptr);

    int32_t code = 0, reference = 0;
    uint32_t manufacturer = 0, product = 0, type = 0;
    for (int32_t index : {0, 4, -1})
        EXPECT_EQ(module_.GetTypeIdentity(index, &manufacturer, &product, &type), -7125) << index;
    EXPECT_EQ(module_.GetEnableCode(FourCC("XXXX"), &code), -7125);
    EXPECT_EQ(module_.DeleteProcess(FourCC("LSGm"), 1), -7126);
    EXPECT_EQ(module_.DeleteProcess(FourCC("ZZZZ"), 1), -7125);
    EXPECT_EQ(module_.GetEnableCode(FourCC("LSGm"), &code), 0);
    EXPECT_EQ(code, 3);
    EXPECT_EQ(module_.GetEnableCode(FourCC("LSGa"), &code), 0);
    EXPECT_EQ(code, 1);
    // Until the bridge processes exist the factory makes none; nothing stays open behind it.
    EXPECT_EQ(module_.CreateProcess(FourCC("LSGs"), &reference), -7053);
    EXPECT_EQ(sim_engine_live_servers(), 0);
    EXPECT_EQ(sim_resfile_count(), 1) << "only the module's own resource file stays open";
}

TEST_P(ModuleTest, ProcessCreationOpensTheEngineServerAndTheModuleResources) {
    Open();
    int32_t reference = 0;
    sim_tick_set(1000);
    EXPECT_EQ(module_.CreateProcess(FourCC("LSGm"), &reference), -7053);
    EXPECT_GT(sim_gestalt_queries(FourCC("hsds")), 0) << "the engine server is opened on every path";
    // Inside the engine the module's file is opened for its resources for the first process, and
    // the page tables are preloaded from it; opened through WinPlugInOpen it does neither.
    const bool inEngine = GetParam() != OpenMode::WinPlugInOpen;
    EXPECT_EQ(sim_resfile_opens(), inEngine ? 1 : 0);
    EXPECT_EQ(sim_resource_handles_live(), 0) << "every page-table resource was released";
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
