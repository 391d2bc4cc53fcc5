// The real module's bridge process as the host sees it through the driver: the offline type on
// the demo effect, its control catalogue, and the effect's whole state through the settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "driver/Driver.h"
#include "identity/ModuleIdentity.h"

namespace {

using simdriver::Module;

constexpr uint32_t kOffline = identity::kOfflineType;
constexpr uint32_t kStateChunk = FourCC("All ");
constexpr uint32_t kControlsChunk = FourCC("elck");

class WrapperProcessModule : public ::testing::Test {
protected:
    void SetUp() override {
        sim_reset();
        ASSERT_EQ(module_.Load(WRAPPER_MODULE_PATH), 0) << module_.LastError();
        ASSERT_EQ(module_.SetHostCallback(), 0);
        ASSERT_EQ(module_.EnableTypes(1), 0);
    }
    void TearDown() override {
        module_.Unload();
        sim_reset();
    }

    int32_t Create() {
        int32_t ref = 0;
        EXPECT_EQ(module_.CreateProcess(kOffline, &ref), 0);
        return ref;
    }

    std::string Name(int32_t ref, int32_t index, int32_t width) {
        unsigned char name[257] = {};
        int16_t result = 0;
        EXPECT_EQ(module_.Call(sel::kGetControlNameSized, kOffline, ref, index, name, width, uint32_t(0), &result), 0);
        return reinterpret_cast<const char*>(name);
    }

    std::vector<uint8_t> FetchState(int32_t ref, uint32_t chunk = kStateChunk) {
        int32_t size = 0;
        EXPECT_EQ(module_.Call(sel::kGetChunkSize, kOffline, ref, chunk, &size), 0);
        std::vector<uint32_t> record((size_t(size) + 3) / 4, 0);
        EXPECT_EQ(module_.Call(sel::kGetChunk, kOffline, ref, chunk, reinterpret_cast<SFicPlugInChunk*>(record.data())),
                  0);
        int32_t length = 0;
        std::memcpy(&length, record.data(), 4);
        EXPECT_GE(length, 56);
        EXPECT_LE(length, size);
        const auto* bytes = reinterpret_cast<const uint8_t*>(record.data());
        return std::vector<uint8_t>(bytes, bytes + std::clamp(length, 0, size));
    }
    int32_t Store(int32_t ref, uint32_t chunk, const std::vector<uint8_t>& record) {
        std::vector<uint32_t> aligned((record.size() + 3) / 4, 0);
        std::memcpy(aligned.data(), record.data(), record.size());
        return module_.Call(sel::kSetChunk, kOffline, ref, chunk, reinterpret_cast<SFicPlugInChunk*>(aligned.data()));
    }

    Module module_;
};

TEST_F(WrapperProcessModule, DemoEffectCatalogue) {
    const int32_t ref = Create();
    int16_t count = 0;
    ASSERT_EQ(module_.Call(sel::kGetControlCount, kOffline, ref, &count), 0);
    ASSERT_EQ(count, 13);
    EXPECT_EQ(Name(ref, 1, 31), "Master Bypass");
    EXPECT_EQ(Name(ref, 1, 8), "Mstr Byp");
    EXPECT_EQ(Name(ref, 1, 4), "MBYP");
    // The step counts: the configured stepped controls and plain linear ones of the identity's
    // records, or, without records, the automatic choice (learned texts, a linear display for
    // "Output", on/off switches for the blank names).
    struct Row {
        int32_t index;
        const char* first;
        int32_t steps;
        int32_t automaticSteps;
    } rows[] = {
        {2, "0: Process", 3, 101}, {4, "2: Ratio", 7, 101}, {6, "4: Time", 21, 101}, {7, "5: Compression", 41, 101},
        {8, "6: Output", 61, 100}, {3, "1:  ", 1, 2},       {5, "3:  ", 1, 2},       {9, "7:  ", 1, 2},
        {13, "11:  ", 1, 2}};
    for (const Row& row : rows) {
        EXPECT_EQ(Name(ref, row.index, 31), row.first) << row.index;
        int32_t steps = 0;
        EXPECT_EQ(module_.Call(sel::kGetControlStepCount, kOffline, ref, row.index, &steps), 0);
        EXPECT_EQ(steps, identity::kHasControlRecords ? row.steps : row.automaticSteps) << row.index;
    }
    EXPECT_EQ(module_.DeleteProcess(kOffline, ref), 0);
}

// The state carries the whole bank: a program name changed in a saved state comes back from a
// new process.
TEST_F(WrapperProcessModule, StateCarriesTheProgramsIntoANewProcess) {
    const int32_t first = Create();
    std::vector<uint8_t> record = FetchState(first);
    EXPECT_EQ(module_.DeleteProcess(kOffline, first), 0);
    const std::string name = "Deep Squeeze";
    auto at = std::search(record.begin() + 56, record.end(), name.begin(), name.end());
    ASSERT_NE(at, record.end());
    *(at + long(name.size()) - 1) = 'r';

    const int32_t second = Create();
    std::vector<uint32_t> aligned((record.size() + 3) / 4, 0);
    std::memcpy(aligned.data(), record.data(), record.size());
    ASSERT_EQ(
        module_.Call(sel::kSetChunk, kOffline, second, kStateChunk, reinterpret_cast<SFicPlugInChunk*>(aligned.data())),
        0);
    const std::vector<uint8_t> restored = FetchState(second);
    EXPECT_EQ(std::vector<uint8_t>(restored.begin() + 56, restored.end()),
              std::vector<uint8_t>(record.begin() + 56, record.end()));
    EXPECT_EQ(module_.DeleteProcess(kOffline, second), 0);
}

// The host saves both chunks and loads them into a new process, in either order, its automation
// answering the value requests afterwards: the effect's state fetched again is the saved one,
// byte for byte (the controls chunk's stepped and constant values never reach the effect).
TEST_F(WrapperProcessModule, SettingsLoadGivesBackTheSavedState) {
    const int32_t first = Create();
    // The controls moved as the host's editor moves them, to values between their steps.
    int16_t count = 0;
    ASSERT_EQ(module_.Call(sel::kGetControlCount, kOffline, first, &count), 0);
    for (int32_t i = 2; i <= count; ++i)
        EXPECT_EQ(module_.Call(sel::kSetControlValueInternal, kOffline, first, i, int32_t(i * 123456789)), 0);
    module_.HostIdle();
    const std::vector<uint8_t> state = FetchState(first);
    const std::vector<uint8_t> controls = FetchState(first, kControlsChunk);
    EXPECT_EQ(module_.DeleteProcess(kOffline, first), 0);

    for (const bool stateFirst : {true, false}) {
        const int32_t second = Create();
        ASSERT_EQ(Store(second, stateFirst ? kStateChunk : kControlsChunk, stateFirst ? state : controls), 0);
        ASSERT_EQ(Store(second, stateFirst ? kControlsChunk : kStateChunk, stateFirst ? controls : state), 0);
        for (int round = 0; round < 4; ++round) module_.HostIdle();
        EXPECT_EQ(FetchState(second), state) << (stateFirst ? "state first" : "controls first");
        EXPECT_EQ(module_.DeleteProcess(kOffline, second), 0);
    }
}

}  // namespace
