// A module built from the framework, loaded by the stand-in host's driver: a control value set
// by the host goes out as a request, comes back through the host's automation at idle, changes
// the control and is reported; the controls chunk makes the round trip through the routines; the
// page queries answer from the module's own resource file.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "HostResourceFile.h"
#include "driver/Driver.h"

namespace {

using simdriver::Module;

constexpr uint32_t kType = FourCC("CTLa");
constexpr uint32_t kElck = FourCC("elck");

class ControlsModule : public ::testing::Test {
protected:
    void SetUp() override {
        sim_reset();
        ASSERT_EQ(module_.Load(CONTROLS_MODULE_PATH), 0) << module_.LastError();
        // As a real host does, the host has a resource file of its own current.
        hostRef_ = hostFile_.Open();
        ASSERT_NE(hostRef_, kNoResFile);
        ASSERT_EQ(module_.SetHostCallback(), 0);
        ASSERT_EQ(module_.EnableTypes(1), 0);
        ASSERT_EQ(module_.CreateProcess(kType, &ref_), 0);
    }
    void TearDown() override {
        EXPECT_EQ(module_.DeleteProcess(kType, ref_), 0);
        EXPECT_EQ(sim_CorvCurResFile(), hostRef_) << "the host's current resource file is kept";
        sim_CorvCloseResFile(hostRef_);
        module_.Unload();
        EXPECT_EQ(sim_sds_name_count(), 1) << "names left reserved";
        EXPECT_EQ(sim_sds_listener_count(), 0);
        EXPECT_EQ(sim_engine_live_servers(), 0);
        for (int32_t i = 0; i < sim_misuse_count(); ++i) {
            char text[256] = {};
            sim_misuse_text(i, text, sizeof text);
            ADD_FAILURE() << "host misuse: " << text;
        }
        sim_reset();
    }

    int32_t Value(int32_t index) {
        int32_t value = 0;
        EXPECT_EQ(module_.Call(sel::kGetControlValue, kType, ref_, index, &value), 0);
        return value;
    }

    CHostResourceFile hostFile_{"CTLa"};
    ResFileRef hostRef_ = kNoResFile;
    Module module_;
    int32_t ref_ = 0;
};

TEST_F(ControlsModule, HostSetValueRoundTripsThroughTheHostsAutomation) {
    EXPECT_EQ(module_.Call(sel::kSetControlValue, kType, ref_, int32_t(3), int32_t(-1000)), 0);
    EXPECT_EQ(Value(3), 0) << "the value waits for the host";
    EXPECT_EQ(sim_sds_value_requests(), 1);

    EXPECT_EQ(module_.HostIdle(), 1);
    EXPECT_EQ(Value(3), -1000);
    int32_t name = 0;
    EXPECT_EQ(module_.Call(sel::kGetControlNameID, kType, ref_, int32_t(3), &name), 0);
    // The host saw the change as automation: a value report to the control's name.
    int32_t reports = 0;
    for (int32_t i = 0; i < sim_sds_sent_count(); ++i) {
        SimSentToken sent{};
        sim_sds_sent(i, &sent);
        if (sent.token.type != FourCC("CURV") || sent.token.destination != name) continue;
        int32_t value = 0;
        std::memcpy(&value, sent.token.payload, sizeof value);
        EXPECT_EQ(value, -1000);
        ++reports;
    }
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(module_.HostIdle(), 0) << "nothing left to deliver";

    // A name that no process owns finds nothing.
    uint32_t type = 0;
    int32_t ref = 0, index = 0;
    EXPECT_FALSE(module_.FindControlByName(12345, &type, &ref, &index));
}

TEST_F(ControlsModule, ControlsChunkRoundTripsThroughTheRoutines) {
    EXPECT_EQ(module_.Call(sel::kSetControlValueInternal, kType, ref_, int32_t(2), int32_t(500000000)), 0);
    int32_t size = 0;
    ASSERT_EQ(module_.Call(sel::kGetChunkSize, kType, ref_, kElck, &size), 0);
    ASSERT_EQ(size, 96);
    std::vector<uint32_t> record(size_t(size) / 4, 0);
    auto* chunk = reinterpret_cast<SFicPlugInChunk*>(record.data());
    ASSERT_EQ(module_.Call(sel::kGetChunk, kType, ref_, kElck, chunk), 0);
    EXPECT_EQ(chunk->size, 96);
    EXPECT_EQ(chunk->manufacturerID, FourCC("CTLw"));
    EXPECT_EQ(chunk->version, 3);

    EXPECT_EQ(module_.Call(sel::kSetControlValueInternal, kType, ref_, int32_t(2), int32_t(0)), 0);
    uint8_t equal = 1;
    EXPECT_EQ(module_.Call(sel::kCompareChunk, kType, ref_, chunk, &equal), 0);
    EXPECT_EQ(equal, 0);
    EXPECT_EQ(module_.Call(sel::kSetChunk, kType, ref_, kElck, chunk), 0);
    EXPECT_EQ(module_.HostIdle(), 3) << "the stored values arrive through the host";
    EXPECT_NEAR(Value(2), 500000000, 1);
    EXPECT_EQ(module_.Call(sel::kCompareChunk, kType, ref_, chunk, &equal), 0);
    EXPECT_EQ(equal, 1);
}

// The page queries answer from the tables in the module's own resource file, while the host
// has its own file current (whose tables under the same name must not be taken).
TEST_F(ControlsModule, PageQueriesAnswerFromTheModulesOwnResourceFile) {
    const uint32_t h8 = FourCC("SfH8"), g7 = FourCC("SfG7"), a1 = FourCC("SfA1");
    const auto count = [&](uint32_t surface, int16_t slots) {
        return module_.Call(sel::kGetPageCount, kType, ref_, surface, slots);
    };
    const auto control = [&](uint32_t surface, int16_t slots, int16_t page, int16_t slot) {
        return module_.Call(sel::kGetPageControl, kType, ref_, surface, slots, page, slot);
    };
    const auto has = [&](uint32_t surface, int16_t key) {
        return module_.Call(sel::kHasPageTable, kType, ref_, surface, key);
    };
    EXPECT_EQ(count(h8, 1), 4);
    EXPECT_EQ(count(h8, -1), 4);
    EXPECT_EQ(count(h8, 4), 1);
    EXPECT_EQ(count(h8, 2), 2) << "two rows of width 1 per page of two slots";
    EXPECT_EQ(count(g7, 8), 1);
    EXPECT_EQ(count(a1, 1), -1) << "no table of the module's for this surface";

    EXPECT_EQ(control(h8, 1, 0, 0), 1);
    EXPECT_EQ(control(h8, 1, 2, 0), 3);
    EXPECT_EQ(control(h8, 1, 3, 0), 4);
    EXPECT_EQ(control(h8, 4, 0, 3), 4);
    EXPECT_EQ(control(g7, 8, 0, 3), 4);
    EXPECT_EQ(control(g7, 8, 0, 2), 0);
    EXPECT_EQ(control(g7, 8, 0, 7), 1);

    EXPECT_EQ(has(h8, -1), 1);
    EXPECT_EQ(has(h8, 4), 1);
    EXPECT_EQ(has(h8, 8), 0);
    EXPECT_EQ(has(g7, 8), 1);
    EXPECT_EQ(has(a1, -1), 0);
    EXPECT_EQ(sim_resource_handles_live(), 0) << "every page-table resource was released";
}

}  // namespace
