// The module's open/close life cycle and its entry logic, against the stand-in host. The group is
// a probe group built through the module's factory seam.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ProbeGroup.h"
#include "entry/ModuleEntry.h"
#include "simhost/SimHost.h"

namespace {

using EAction = CProbeGroup::EAction;

// An address inside the test program: the module handle of the native and the Windows build.
void Anchor() {}
// The same address comes back on each call, so a test can compare it with the stored module
// handle. It lies in the test program, which is why the module path found later contains that
// program's name.
os::ModuleHandle AnchorHandle() { return reinterpret_cast<void*>(&Anchor); }

// Tells a first open, which builds a group, from an open that only counts. Being static it
// outlives a test, so SetUp puts it back to 0.
int32_t sFactoryCalls = 0;
CProcessGroupInterface* NewProbeGroup() {
    ++sFactoryCalls;
    // The nothrow form answers null when memory runs out, which the module then has to handle as a
    // failed allocation.
    return new (std::nothrow) CProbeGroup();
}

// The stand-in engine's hand-over, given to the attach directly (the lookup has a test of its own).
OSErr HOSTCALL HandOverToStandIn(PlugInProc open, PlugInProc close) {
    return sim_SetPlugInOpenAndCloseProcs(open, close);
}

std::string LastModuleResourcePath() {
    // Filled with zeros so that the result is an empty string if no path is written.
    char buffer[512] = {};
    sim_modres_last_path(buffer, sizeof buffer);
    return buffer;
}

// Each test starts attached with an open count of 0 and must balance its own opens, because the
// count, the group pointer and the probe's instructions are module-wide or static and would leak
// into the next test.
class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override {
        sim_reset();
        sFactoryCalls = 0;
        CProbeGroup::sInitAction = EAction::kAnswer;
        CProbeGroup::sInitCode = 0;
        // The previous factory is kept because TearDown puts it back; the tests are free to
        // install others in between.
        fSavedFactory = entry::SetGroupFactory(&NewProbeGroup);
        // Attached as with a running engine: the module opens nothing until it is told to.
        ASSERT_TRUE(entry::ProcessAttach(AnchorHandle(), &HandOverToStandIn));
        ASSERT_EQ(entry::OpenCount(), 0);
    }
    void TearDown() override {
        EXPECT_EQ(entry::OpenCount(), 0) << "a test left the module open";
        EXPECT_EQ(gProcessGroup, nullptr);
        EXPECT_EQ(CProbeGroup::sLive, 0);
        EXPECT_EQ(sim_modres_open_count(), 0);
        EXPECT_EQ(sim_misuse_count(), 0);
        entry::SetGroupFactory(fSavedFactory);
    }
    entry::GroupFactory fSavedFactory = nullptr;
};

TEST_F(Lifecycle, AttachFindsTheLoadedEngine) {
    // Calling the engine keeps it among the program's libraries, so it is loaded at the attach.
    ASSERT_NE(FicIsAlive(), 0);
    // Forgets the hand-over that SetUp made, so the count of 1 expected below can only come from
    // this attach.
    sim_reset();
    const bool attached = entry::ProcessAttach(AnchorHandle());
    // Read before the detach, which changes the count. The clean-up also has to precede the
    // ASSERT, since a failed ASSERT leaves the test at once and the module would stay open.
    const bool openedItself = entry::OpenCount() != 0;
    if (openedItself) entry::ProcessDetach();  // the engine's procedure was not found
    ASSERT_TRUE(attached);
    EXPECT_FALSE(openedItself);
    EXPECT_EQ(sim_engine_handover_count(), 1);
    EXPECT_EQ(sim_engine_open_proc(), &entry::PlugInOpenProc);
}

TEST_F(Lifecycle, AttachHandsTheProceduresToTheEngine) {
    EXPECT_EQ(sim_engine_handover_count(), 1);
    EXPECT_EQ(sim_engine_open_proc(), &entry::PlugInOpenProc);
    EXPECT_EQ(sim_engine_close_proc(), &entry::PlugInCloseProc);
    EXPECT_EQ(ModuleInstance(), AnchorHandle());

    // The first pair of parentheses fetches the stored procedure and the second calls it, so the
    // open runs through the pointer the engine was given.
    EXPECT_EQ(sim_engine_open_proc()(), 0);
    EXPECT_NE(gProcessGroup, nullptr);
    EXPECT_FALSE(IsWinPlugInOpen());
    // The engine closes the module; the detach leaves that to it.
    entry::ProcessDetach();
    EXPECT_EQ(entry::OpenCount(), 1);
    EXPECT_EQ(sim_engine_close_proc()(), 0);
}

TEST_F(Lifecycle, WithoutEngineTheModuleOpensAtAttachAndClosesAtDetach) {
    // A null hand-over stands for a program without the engine, so the attach itself must perform
    // the open.
    ASSERT_TRUE(entry::ProcessAttach(AnchorHandle(), nullptr));
    EXPECT_EQ(entry::OpenCount(), 1);
    EXPECT_NE(gProcessGroup, nullptr);
    entry::ProcessDetach();
    EXPECT_EQ(entry::OpenCount(), 0);
    EXPECT_EQ(gProcessGroup, nullptr);

    // A failing open fails the attach; the detach that follows it undoes nothing more.
    CProbeGroup::sInitAction = EAction::kThrowCORBError;
    CProbeGroup::sInitCode = err::kNoLock;
    EXPECT_FALSE(entry::ProcessAttach(AnchorHandle(), nullptr));
    EXPECT_EQ(gProcessGroup, nullptr);
    // One close comes from the detach above and one from the failed open undoing itself, which
    // makes 2.
    EXPECT_EQ(sim_modres_close_calls(), 2);
    // Still needed after the failed attach: TearDown expects a count of 0, and the close calls
    // must stay at 2.
    entry::ProcessDetach();
    EXPECT_EQ(sim_modres_close_calls(), 2);
}

TEST_F(Lifecycle, WinPlugInOpenTakesOnlyItsKey) {
    // A refused key must be turned away before any work: no count, no resource file and no group.
    EXPECT_EQ(WinPlugInOpen(72), -1);
    EXPECT_FALSE(IsWinPlugInOpen());
    EXPECT_EQ(entry::OpenCount(), 0);
    EXPECT_EQ(sim_modres_open_calls(), 0);
    EXPECT_EQ(sFactoryCalls, 0);

    EXPECT_EQ(WinPlugInOpen(73), 0);
    EXPECT_TRUE(IsWinPlugInOpen());
    EXPECT_EQ(entry::OpenCount(), 1);
    EXPECT_NE(gProcessGroup, nullptr);
    EXPECT_EQ(WinPlugInClose(), 0);
    EXPECT_EQ(gProcessGroup, nullptr);
    EXPECT_EQ(sim_modres_close_calls(), 1);

    // Asked again after a full cycle, so that an earlier accepted key does not let a wrong one
    // through.
    EXPECT_EQ(WinPlugInOpen(72), -1);
    EXPECT_FALSE(IsWinPlugInOpen());
}

TEST_F(Lifecycle, FirstOpenOpensTheResourceFileBesideTheModule) {
    ASSERT_EQ(entry::PlugInOpenProc(), 0);
    const std::string modulePath = entry::ModulePathText();
    const std::string resourcePath = entry::ResourceFile().path;
    EXPECT_NE(modulePath.find("entry_lifecycle_test"), std::string::npos) << modulePath;
    // The suffix is appended to the whole path, so a module at dir/name gets dir/name.rsr.
    EXPECT_EQ(resourcePath, modulePath + ".rsr");
    EXPECT_EQ(LastModuleResourcePath(), resourcePath);
    EXPECT_EQ(sim_modres_open_count(), 1);
    EXPECT_EQ(entry::ResourceFile().openSucceeded, 1);

    // The byte-order callback turned the records into the machine's order.
    EXPECT_EQ(sim_modres_flip_calls(), 2);
    EXPECT_EQ(sim_modres_flip_handled(), 2);
    unsigned char thng[64] = {};
    // The record is 44 bytes: five 4-byte values take 20, and four pairs of a 4-byte and a 2-byte
    // value take 24.
    ASSERT_EQ(sim_modres_resource(resourcePath.c_str(), FourCC("thng"), 1, thng, sizeof thng), 44);
    const uint32_t longs[] = {0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10, 0x11121314};
    for (size_t i = 0; i < 5; ++i) {
        uint32_t value = 0;
        std::memcpy(&value, thng + 4 * i, 4);
        EXPECT_EQ(value, longs[i]) << "field " << i;
    }
    const uint32_t pairLongs[] = {0x21222324, 0x31323334, 0x41424344, 0x51525354};
    const uint16_t pairShorts[] = {0x2526, 0x3536, 0x4546, 0x5556};
    for (size_t i = 0; i < 4; ++i) {
        uint32_t value = 0;
        uint16_t shortValue = 0;
        // Pairs start at byte 20 and are 6 bytes apart, so pair 1 has its long at 26 and its short
        // at 30. The copy by memcpy matters because 26 is not a multiple of 4.
        std::memcpy(&value, thng + 20 + 6 * i, 4);
        std::memcpy(&shortValue, thng + 24 + 6 * i, 2);
        EXPECT_EQ(value, pairLongs[i]) << "pair " << i;
        EXPECT_EQ(shortValue, pairShorts[i]) << "pair " << i;
    }
    unsigned char cfrg[64] = {};
    ASSERT_EQ(sim_modres_resource(resourcePath.c_str(), FourCC("cfrg"), 1, cfrg, sizeof cfrg), 36);
    uint32_t cfrgValue = 0;
    // The value checked is the last 4 bytes of the 36-byte record, at offset 32.
    std::memcpy(&cfrgValue, cfrg + 32, 4);
    EXPECT_EQ(cfrgValue, 0x61626364u);

    EXPECT_EQ(entry::PlugInCloseProc(), 0);
    EXPECT_EQ(sim_modres_close_calls(), 1);
}

TEST_F(Lifecycle, OnlyTheFirstOpenAndTheLastCloseDoTheWork) {
    EXPECT_EQ(entry::PlugInOpenProc(), 0);
    // Kept to show that closing one of two opens leaves the very same group in place, not a
    // rebuilt one.
    CProcessGroupInterface* const group = gProcessGroup;
    EXPECT_EQ(entry::PlugInOpenProc(), 0);
    EXPECT_EQ(entry::OpenCount(), 2);
    EXPECT_EQ(sFactoryCalls, 1);
    EXPECT_EQ(sim_modres_open_calls(), 1);

    EXPECT_EQ(entry::PlugInCloseProc(), 0);
    EXPECT_EQ(gProcessGroup, group);
    EXPECT_EQ(CProbeGroup::sLive, 1);
    EXPECT_EQ(sim_modres_close_calls(), 0);

    EXPECT_EQ(entry::PlugInCloseProc(), 0);
    EXPECT_EQ(gProcessGroup, nullptr);
    EXPECT_EQ(sim_modres_close_calls(), 1);

    // A close without an open changes nothing: the next open is a first open again.
    EXPECT_EQ(entry::PlugInCloseProc(), 0);
    EXPECT_EQ(entry::OpenCount(), 0);
    EXPECT_EQ(entry::PlugInOpenProc(), 0);
    EXPECT_EQ(sFactoryCalls, 2);
    EXPECT_EQ(entry::PlugInCloseProc(), 0);
}

TEST_F(Lifecycle, FailedFirstOpenUndoesItselfAndItsCloseDoesNothing) {
    CProbeGroup::sInitAction = EAction::kThrowCORBError;
    CProbeGroup::sInitCode = err::kChunk;
    EXPECT_EQ(entry::PlugInOpenProc(), OSErr(err::kChunk));
    EXPECT_EQ(gProcessGroup, nullptr);
    EXPECT_EQ(CProbeGroup::sLive, 0);
    EXPECT_EQ(sim_modres_open_count(), 0);
    // The resource file had been opened before the group failed, so the undo closes it once.
    EXPECT_EQ(sim_modres_close_calls(), 1);
    EXPECT_EQ(entry::ResourceFile().openSucceeded, 0);

    // The count stays: an open in between only counts, and the matching closes undo nothing.
    EXPECT_EQ(entry::OpenCount(), 1);
    // Answers 0 although there is no group: only the first open reports the failure.
    EXPECT_EQ(entry::PlugInOpenProc(), 0);
    EXPECT_EQ(sFactoryCalls, 1);
    EXPECT_EQ(entry::PlugInCloseProc(), 0);
    EXPECT_EQ(entry::PlugInCloseProc(), 0);
    EXPECT_EQ(sim_modres_close_calls(), 1);
    EXPECT_EQ(sim_modres_open_calls(), 1);
}

TEST_F(Lifecycle, ResourceFileThatDoesNotOpenIsNotClosed) {
    // Any failure of the resource file is tolerated: the open still answers 0 and builds the
    // group, but no close may follow.
    sim_modres_set_result(-43);
    EXPECT_EQ(entry::PlugInOpenProc(), 0);
    EXPECT_NE(gProcessGroup, nullptr);
    EXPECT_EQ(entry::PlugInCloseProc(), 0);
    EXPECT_EQ(sim_modres_close_calls(), 0);
}

// One way of building a group and the code NewPlugIn must answer. The two init fields matter only
// where the factory builds a probe group.
struct SNewPlugInCase {
    const char* name;
    entry::GroupFactory factory;
    EAction initAction;
    int32_t initCode;
    OSErr expected;
};

TEST_F(Lifecycle, NewPlugInAnswersTheCodeOfEveryFailure) {
    // Initialize reports failure by throwing alone: its answer of -7075 still gives 0, while a
    // CORBError keeps its code and other exceptions become kUnexpected.
    const SNewPlugInCase cases[] = {
        {"success", &NewProbeGroup, EAction::kAnswer, 0, 0},
        {"initialize result ignored", &NewProbeGroup, EAction::kAnswer, -7075, 0},
        {"null allocation", [] { return static_cast<CProcessGroupInterface*>(nullptr); }, EAction::kAnswer, 0,
         OSErr(err::kNoProcessGroup)},
        {"CORBError in construction",
         []() -> CProcessGroupInterface* { throw CORBError(err::kLockVersion); }, EAction::kAnswer, 0,
         OSErr(err::kLockVersion)},
        {"foreign exception in construction",
         []() -> CProcessGroupInterface* { throw std::runtime_error("construction"); }, EAction::kAnswer, 0,
         OSErr(err::kUnexpected)},
        {"CORBError in Initialize", &NewProbeGroup, EAction::kThrowCORBError, err::kChunk, OSErr(err::kChunk)},
        {"foreign exception in Initialize", &NewProbeGroup, EAction::kThrowForeign, 0, OSErr(err::kUnexpected)},
        {"out of memory in Initialize", &NewProbeGroup, EAction::kThrowBadAlloc, 0, OSErr(err::kUnexpected)},
    };
    for (const SNewPlugInCase& c : cases) {
        entry::SetGroupFactory(c.factory);
        CProbeGroup::sInitAction = c.initAction;
        CProbeGroup::sInitCode = c.initCode;
        EXPECT_EQ(NewPlugIn(0), c.expected) << c.name;
        // Also called after the failures, where no group exists, so it must cope with that; sLive
        // then shows that a half-made group was not leaked.
        entry::DeletePlugIn();
        EXPECT_EQ(gProcessGroup, nullptr) << c.name;
        EXPECT_EQ(CProbeGroup::sLive, 0) << c.name;
    }

    // A repeated call keeps exactly one group.
    entry::SetGroupFactory(&NewProbeGroup);
    CProbeGroup::sInitAction = EAction::kAnswer;
    EXPECT_EQ(NewPlugIn(0), 0);
    EXPECT_EQ(NewPlugIn(0), 0);
    // One live group is what counts here, whether the second call kept the first group or replaced
    // it.
    EXPECT_EQ(CProbeGroup::sLive, 1);
    entry::DeletePlugIn();
}

}  // namespace
