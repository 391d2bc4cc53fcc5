/*
 * Loads a probe module through simdriver::Module and checks what the module answers together with
 * the traces it leaves in the simulated host. The fixture gives each test its own Module, unloads
 * it at the end and then requires the host's list of misuses to be empty. The tests go through the
 * ways of opening a module, the routines called once it is loaded, and loads that fail. Most of
 * them follow the order load, call, unload and read the host's counters of open files, locks,
 * servers and handles around those steps.
 */
#include <gtest/gtest.h>

#include "driver/Driver.h"
#include "driver/Loader.h"
#include "simhost/SimHost.hpp"

namespace {

using simdriver::Module;
using simdriver::OpenMode;

std::string ProbePath() { return simdriver::loader::JoinPath(simdriver::loader::ProgramDirectory(), PROBE_FILE_NAME); }

// The sizes are compared first because the subtraction is unsigned and would wrap for a text
// shorter than the tail.
bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class Driver : public ::testing::Test {
protected:
    // Also runs after tests that have unloaded already or never loaded, so Unload must accept
    // having nothing to do. The misuses are read last, to include those made while unloading.
    void TearDown() override {
        m.Unload();
        EXPECT_EQ(sim::Misuses(), std::vector<std::string>());
    }
    // Must stay above the module: members are destroyed in reverse order, so the module goes
    // first.
    sim::ScopedReset reset;
    Module m;
};

TEST_F(Driver, HandOverOpensThroughTheStoredProcedure) {
    ASSERT_EQ(m.Load(ProbePath()), 0) << m.LastError();
    EXPECT_EQ(sim_engine_handover_count(), 1);
    EXPECT_NE(sim_engine_open_proc(), nullptr);

    // The open procedure opened the module's resource file beside it and flipped its records.
    ASSERT_EQ(sim_modres_open_count(), 1);
    EXPECT_TRUE(EndsWith(sim::ModuleResFilePath(0), std::string(PROBE_FILE_NAME) + ".rsr"));
    const auto thng = sim::ModuleResource(FourCC("thng"));
    ASSERT_GE(thng.size(), 48u);
    // Flipping a four-byte field reverses its characters, so the codes read backwards here: "cfrg"
    // is held as "grfc".
    EXPECT_EQ(std::string(thng.begin(), thng.begin() + 4), "BMIN");
    EXPECT_EQ(std::string(thng.begin() + 20, thng.begin() + 24), "grfc");  // the first resource spec
    EXPECT_GE(sim_lock_find("Probe<lock>"), 0);

    m.Unload();
    EXPECT_EQ(m.CloseResult(), 0);
    EXPECT_EQ(sim_modres_open_count(), 0);
    EXPECT_EQ(sim_lock_live_count(), 0);
}

TEST_F(Driver, SelfOpenAtLoadAndCloseAtUnload) {
    ASSERT_EQ(m.Load(ProbePath(), {OpenMode::SelfOpen}), 0) << m.LastError();
    EXPECT_EQ(sim_engine_handover_count(), 0);
    EXPECT_EQ(sim_modres_open_count(), 1);
    m.Unload();
    EXPECT_EQ(sim_modres_open_count(), 0);
    EXPECT_EQ(sim_modres_close_calls(), 1);
}

TEST_F(Driver, WinPlugInOpenWithAKey) {
    simdriver::Options options{OpenMode::WinPlugInOpen};
    options.key = 72;
    // Unlike the failures with kErrModule and kErrEngine, an open refused by the module leaves it
    // loaded, without a resource file. It has to be unloaded before the next attempt.
    EXPECT_EQ(m.Load(ProbePath(), options), -1);
    EXPECT_TRUE(m.IsLoaded());
    EXPECT_EQ(sim_modres_open_count(), 0);
    m.Unload();

    options.key = kWinPlugInOpenKey;
    ASSERT_EQ(m.Load(ProbePath(), options), 0) << m.LastError();
    EXPECT_EQ(sim_modres_open_count(), 1);
    m.Unload();
    EXPECT_EQ(sim_modres_open_count(), 0);
}

TEST_F(Driver, RoutinesReachTheModule) {
    ASSERT_EQ(m.Load(ProbePath()), 0) << m.LastError();
    // Starts at -1 so that a routine that succeeds without writing its result is noticed.
    int16_t count = -1;
    ASSERT_EQ(m.GetTypeCount(&count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(m.EnableTypes(3), 0);
    EXPECT_EQ(m.GetTypeCount(&count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(m.EnableTypes(1), 0);
    EXPECT_EQ(m.GetTypeCount(&count), 0);
    EXPECT_EQ(count, 2);

    uint32_t manufacturer = 0, product = 0, type = 0;
    ASSERT_EQ(m.GetTypeIdentity(2, &manufacturer, &product, &type), 0);
    EXPECT_EQ(type, FourCC("PRBa"));
    unsigned char name[256] = {};
    ASSERT_EQ(m.GetTypeName(type, 5, name), 0);
    EXPECT_EQ(simdriver::FromPascal(name), "Probe");
    int16_t inputs = 0;
    ASSERT_EQ(m.GetInputChannelCount(type, &inputs), 0);
    EXPECT_EQ(inputs, 2);
    // Goes in as the capability asked about and comes back as the answer, 2.
    int32_t midi = int32_t(FourCC("midi"));
    ASSERT_EQ(m.IsCapabilitySupported(type, 28, &midi), 0);
    EXPECT_EQ(midi, 2);

    // Creating a process calls the host back and opens an engine server.
    EXPECT_EQ(m.CreateProcess(type, nullptr), -7175);  // no callback yet; the probe checks first
    ASSERT_EQ(m.SetHostCallback(), 0);
    int32_t reference = 0;
    ASSERT_EQ(m.CreateProcess(type, &reference), 0);
    EXPECT_EQ(reference, 1);
    EXPECT_EQ(sim_engine_live_servers(), 1);
    ASSERT_EQ(sim_callback_count(), 1);
    SimCallbackRecord record{};
    sim_callback_record(0, &record);
    EXPECT_EQ(record.selector, 11);
    EXPECT_EQ(record.blockSize, 12);
    // From here the host refuses. CreateProcess must pass the -3 on and leave nothing behind:
    // deleting process 1 alone brings servers and objects to zero.
    sim_callback_set_result(-3);
    EXPECT_EQ(m.CreateProcess(type, &reference), -3);
    EXPECT_EQ(m.DeleteProcess(type, 1), 0);
    EXPECT_EQ(sim_engine_live_servers() + sim_engine_live_objects(), 0);
    EXPECT_EQ(sim_handles_live(), 0);

    constexpr int32_t kNoRoutine = 11;  // a number inside the table without a routine
    // Stops the build if number 11 is ever given a routine, since the checks below would then test
    // nothing.
    static_assert(sel::Find(kNoRoutine) == nullptr);
    EXPECT_EQ(m.Call(sel::kSlotCount), simdriver::kErrUnknownSelector);
    // Not null beforehand, so the null found afterwards proves that Routine clears the result when
    // it fails.
    void* routine = reinterpret_cast<void*>(1);
    EXPECT_EQ(m.Routine(kNoRoutine, &routine), simdriver::kErrUnknownSelector);
    EXPECT_EQ(routine, nullptr);
}

TEST_F(Driver, FailuresAreReportedNotFatal) {
    EXPECT_EQ(m.GetTypeCount(nullptr), simdriver::kErrNotLoaded);
    EXPECT_EQ(m.Load(ProbePath() + ".missing"), simdriver::kErrModule);
    EXPECT_FALSE(m.IsLoaded());
    EXPECT_NE(m.LastError().find("cannot load the module"), std::string::npos);

    simdriver::Options options;
    options.engineDirectory = simdriver::loader::ProgramDirectory() + "-missing";
    EXPECT_EQ(m.Load(ProbePath(), options), simdriver::kErrEngine);
    EXPECT_FALSE(m.IsLoaded());

    // The engine without hand-over in the hand-over mode: the module would open itself.
    options.engineDirectory = simdriver::loader::JoinPath(simdriver::loader::StandInDirectory(), "nohandover");
    EXPECT_EQ(m.Load(ProbePath(), options), simdriver::kErrEngine);
    // No open was even tried, so the refusal comes before the module can open itself.
    EXPECT_EQ(sim_modres_open_calls(), 0);
}

// A load that fails after the engine (and the extension, and the module) were loaded unloads
// them again: the next load starts from nothing and succeeds.
TEST_F(Driver, AFailedLoadLeavesNothingLoaded) {
    const std::string nohandover = simdriver::loader::JoinPath(simdriver::loader::StandInDirectory(), "nohandover");
    struct SCase {
        const char* what;
        std::string module;
        std::string engineDirectory;
        int32_t code;
    } const cases[] = {
        {"missing module", ProbePath() + ".missing", "", simdriver::kErrModule},
        {"engine of the wrong flavour", ProbePath(), nohandover, simdriver::kErrEngine},
    };
    for (const SCase& c : cases) {
        simdriver::Options options;
        options.engineDirectory = c.engineDirectory;
        EXPECT_EQ(m.Load(c.module, options), c.code) << c.what;
        EXPECT_FALSE(m.IsLoaded()) << c.what;
        // The same Module object is used again, so anything the failed load had left in it or in
        // the process would show here.
        EXPECT_EQ(m.Load(ProbePath()), 0) << c.what << ": " << m.LastError();
        m.Unload();
    }
}

}  // namespace
