// What the group takes from the host: the engine server and the module's resource file while
// processes live, the plug-in lock, and the calls back to the host.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "TestGroup.h"
#include "bridge/WrapperProcessGroup.h"
#include "base/CORBError.h"
#include "simhost/SimHost.h"
#include "identity/ModuleIdentity.h"

namespace {

using namespace fwtest;

// ---------------------------------------------------------------------------------------------
// Engine server and resource file.

class ProcessHosting : public FrameworkTest {
protected:
    // Prepares two resource files but opens just the host's. The module's file is handed to the
    // group as a path, so any later opening of it is the group's own doing.
    void SetUp() override {
        FrameworkTest::SetUp();
        moduleFile = std::make_unique<CTempResourceFile>(std::vector<resfork::Resource>{});
        // A resource file of the host's, current before any creation.
        hostFile = std::make_unique<CTempResourceFile>(std::vector<resfork::Resource>{});
        hostRef = hostFile->Open();
        ASSERT_NE(hostRef, kNoResFile);
        group = &MakeGroup<CTestGroup>(moduleFile->Path());
        // Without an enabled type the group would have nothing to create a process from.
        group->EnableTypes(1);
    }

    // Looks for the module's path in the simulator's list of open resource files, so the answer
    // does not depend on what the group says about itself.
    bool ModuleFileOpen() {
        for (int32_t i = 0; i < sim_resfile_count(); ++i) {
            SimResFileInfo info{};
            sim_resfile_info(i, &info);
            if (moduleFile->Path() == info.path) return true;
        }
        return false;
    }

    std::unique_ptr<CTempResourceFile> moduleFile, hostFile;
    ResFileRef hostRef = kNoResFile;
    // Not owned. After DeleteGroup the pointer is stale and must not be used.
    CTestGroup* group = nullptr;
};

// The server and the file are shared by all processes of the group and follow the number of live
// ones: the step from 0 to 1 opens them, and the step from 1 to 0 closes them.
TEST_F(ProcessHosting, FirstCreationOpensServerAndResourceFileAndLastDeletionClosesThem) {
    ProcRef first = 0, second = 0;
    ASSERT_EQ(group->CreateProcess(kOfflineMono, &first), 0);
    EXPECT_TRUE(group->EngineServerOpen());
    EXPECT_EQ(sim_engine_live_servers(), 1);
    EXPECT_EQ(sim_engine_live_objects(), 1);
    EXPECT_TRUE(ModuleFileOpen());
    EXPECT_EQ(CorvCurResFile(), hostRef) << "the host's current resource file is kept";

    ASSERT_EQ(group->CreateProcess(kOfflineStereo, &second), 0);
    // The count covers the host's own open in SetUp, so the second creation must not have added a
    // third.
    EXPECT_EQ(sim_resfile_opens(), 2) << "one open of the host's file, one of the module's";

    // The process that caused the opening goes first. The shared parts stay, because what matters
    // is how many are left and not which.
    EXPECT_EQ(group->DeleteProcess(kOfflineMono, first), 0);
    EXPECT_TRUE(group->EngineServerOpen());
    EXPECT_TRUE(ModuleFileOpen());

    EXPECT_EQ(group->DeleteProcess(kOfflineStereo, second), 0);
    EXPECT_FALSE(group->EngineServerOpen());
    EXPECT_EQ(sim_engine_live_objects(), 0);
    EXPECT_FALSE(ModuleFileOpen());
    EXPECT_EQ(CorvCurResFile(), hostRef);
    // Counts creations and does not go down with deletions.
    EXPECT_EQ(group->ProcessesCreated(), 2);
}

// A process can fail to start by throwing or by answering an error. In both cases the server and
// the file were opened for it and have to be closed again, or the count and the open parts would
// no longer agree.
TEST_F(ProcessHosting, FailedFirstCreationClosesBothAgain) {
    ProcRef ref = 0;
    CTestProcess::sInit = EInit::kThrow;
    // Called directly on the group, the exception comes through to the caller. Through the routine
    // table, as in the teardown test below, the host gets an error number instead.
    EXPECT_THROW(group->CreateProcess(kOfflineMono, &ref), CORBError);
    EXPECT_FALSE(group->EngineServerOpen());
    EXPECT_FALSE(ModuleFileOpen());

    CTestProcess::sInit = EInit::kAnswerError;
    EXPECT_EQ(group->CreateProcess(kOfflineMono, &ref), err::kUnexpected);
    EXPECT_FALSE(group->EngineServerOpen());
    EXPECT_FALSE(ModuleFileOpen());
    EXPECT_EQ(group->LiveProcessCount(), 0);
    EXPECT_EQ(CorvCurResFile(), hostRef);
}

TEST_F(ProcessHosting, ATeardownThatThrowsStillCountsTheProcessOut) {
    ProcRef first = 0, second = 0;
    ASSERT_EQ(group->CreateProcess(kOfflineMono, &first), 0);
    ASSERT_EQ(group->CreateProcess(kOfflineMono, &second), 0);
    // A static switch: it affects every teardown until it is set back further down.
    CTestProcess::sTeardownThrows = true;

    // The error reaches the host; the process is gone all the same.
    EXPECT_EQ(Routine(sel::kDeleteProcess, kOfflineMono, first), err::kMissing);
    // The error comes after the point of no return. The type no longer knows the process, the live
    // count is down by one, and the object itself is gone.
    EXPECT_EQ(group->FindTypeByID(kOfflineMono)->FindProcess(first), nullptr);
    EXPECT_EQ(group->LiveProcessCount(), 1);
    EXPECT_EQ(CTestProcess::sLive, 1);
    EXPECT_TRUE(group->EngineServerOpen());
    EXPECT_TRUE(ModuleFileOpen());

    // The last one closes the engine server and the module's resource file.
    EXPECT_EQ(Routine(sel::kDeleteProcess, kOfflineMono, second), err::kMissing);
    EXPECT_EQ(group->LiveProcessCount(), 0);
    EXPECT_EQ(CTestProcess::sLive, 0);
    EXPECT_FALSE(group->EngineServerOpen());
    EXPECT_EQ(sim_engine_live_servers(), 0);
    EXPECT_FALSE(ModuleFileOpen());
    EXPECT_EQ(CorvCurResFile(), hostRef);
    // A repeated delete is answered as unknown, which shows that the failed teardown left no entry
    // behind.
    EXPECT_EQ(Routine(sel::kDeleteProcess, kOfflineMono, second), err::kNoSuchProcess);

    // A new first process opens both again.
    CTestProcess::sTeardownThrows = false;
    ASSERT_EQ(group->CreateProcess(kOfflineMono, &first), 0);
    EXPECT_TRUE(group->EngineServerOpen());
    EXPECT_TRUE(ModuleFileOpen());
    EXPECT_EQ(group->DeleteProcess(kOfflineMono, first), 0);
    EXPECT_FALSE(ModuleFileOpen());
}

TEST_F(ProcessHosting, DeletingAnUnknownProcessLeavesTheCountAlone) {
    ProcRef ref = 0;
    ASSERT_EQ(group->CreateProcess(kOfflineMono, &ref), 0);
    // An unknown reference must be refused before the count is touched. If the count dropped from
    // 1 to 0 here, the server would close under a process that is still live.
    EXPECT_EQ(group->DeleteProcess(kOfflineMono, ref + 1), err::kNoSuchProcess);
    EXPECT_EQ(group->LiveProcessCount(), 1);
    EXPECT_TRUE(group->EngineServerOpen());
    EXPECT_EQ(group->DeleteProcess(kOfflineMono, ref), 0);
}

// The engine server is optional: without the answer, creation succeeds and the module's resource
// file is opened all the same.
TEST_F(ProcessHosting, WithoutServerAnswerNoServerIsOpened) {
    sim_gestalt_remove(FourCC("hsds"));
    ProcRef ref = 0;
    ASSERT_EQ(group->CreateProcess(kOfflineMono, &ref), 0);
    EXPECT_FALSE(group->EngineServerOpen());
    EXPECT_TRUE(ModuleFileOpen());
    EXPECT_EQ(group->DeleteProcess(kOfflineMono, ref), 0);
}

TEST_F(ProcessHosting, GroupDeletedWithLiveProcessesReleasesEverything) {
    ProcRef ref = 0;
    ASSERT_EQ(group->CreateProcess(kOfflineMono, &ref), 0);
    // No process was deleted beforehand, so the group itself has to delete it, close the module's
    // file and leave the host's file current.
    DeleteGroup();
    EXPECT_EQ(CTestProcess::sLive, 0);
    EXPECT_FALSE(ModuleFileOpen());
    EXPECT_EQ(CorvCurResFile(), hostRef);
}

// ---------------------------------------------------------------------------------------------
// The plug-in lock.

SimLockInfo LockInfo(PILock lock) {
    SimLockInfo info{};
    sim_lock_info(sim_lock_index(lock), &info);
    return info;
}

// Callers can use the same brackets whether or not there is a lock. The depth runs 1, 2, 1, 0, and
// TryLockPlugIn succeeds because nobody can hold what does not exist.
TEST_F(FrameworkTest, WithoutLockServiceTheBracketsOnlyCount) {
    // Has to come before MakeGroup, since the group already makes its lock while it is being
    // built.
    sim_gestalt_remove(FourCC("pisi"));
    auto& group = MakeGroup<CWrapperProcessGroup>();
    EXPECT_EQ(group.CreateLock(), err::kNoLock);
    EXPECT_EQ(group.PlugInLock(), nullptr);
    EXPECT_EQ(group.LockPlugIn(), 1);
    EXPECT_TRUE(group.TryLockPlugIn());
    EXPECT_EQ(group.UnlockPlugIn(), 1);
    // The host still gets its yield, though there is no lock to leave and the depth stays at 1.
    EXPECT_EQ(group.YieldUnlocked(), 0);
    EXPECT_EQ(group.LockDepth(), 1);
    EXPECT_EQ(group.UnlockPlugIn(), 0);
    EXPECT_EQ(sim_lock_count(), 0);
    EXPECT_EQ(sim_yield_count(), 1);
}

TEST_F(FrameworkTest, LockKindFollowsTheServiceVersion) {
    struct {
        int32_t version;
        int32_t named;
        std::string name;
    } cases[] = {{1, 0, ""},
                 {2, 1, "CProcessGroup<" + std::string(identity::kProductName) + ">"},
                 {3, 1, "CProcessGroup<" + std::string(identity::kProductName) + ">"}};
    for (const auto& c : cases) {
        // Each round starts from a fresh simulator, and the version is set before the group asks
        // for its lock.
        sim_reset();
        sim_lock_service_set_version(c.version);
        auto& group = MakeGroup<CWrapperProcessGroup>();
        ASSERT_NE(group.PlugInLock(), nullptr) << c.version;
        const SimLockInfo info = LockInfo(group.PlugInLock());
        EXPECT_EQ(info.named, c.named) << c.version;
        EXPECT_STREQ(info.name, c.name.c_str());
        // The handle is kept here because the group cannot be asked for it once it is deleted.
        PILock lock = group.PlugInLock();
        DeleteGroup();
        EXPECT_EQ(LockInfo(lock).disposed, 1) << "the group disposes of its lock";
    }
}

TEST_F(FrameworkTest, LockServiceVersionZeroGivesNoLock) {
    sim_lock_service_set_version(0);
    auto& group = MakeGroup<CWrapperProcessGroup>();
    EXPECT_EQ(group.PlugInLock(), nullptr);
    // The service exists but its version is too low, so the error differs from the one for a
    // missing service. The brackets count as they do without a lock.
    EXPECT_EQ(group.CreateLock(), err::kLockVersion);
    EXPECT_EQ(group.LockPlugIn(), 1);
    EXPECT_EQ(group.UnlockPlugIn(), 0);
    EXPECT_EQ(sim_lock_count(), 0);
}

TEST_F(FrameworkTest, LockBracketsEnterAndLeaveTheHostLock) {
    auto& group = MakeGroup<CWrapperProcessGroup>();
    PILock lock = group.PlugInLock();
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(group.LockPlugIn(), 1);
    EXPECT_TRUE(group.TryLockPlugIn());
    EXPECT_EQ(LockInfo(lock).depth, 2);

    // Leaves every level, lets the host run, and enters as many levels again.
    const SimLockInfo before = LockInfo(lock);
    EXPECT_EQ(group.YieldUnlocked(), 0);
    const SimLockInfo after = LockInfo(lock);
    EXPECT_EQ(sim_yield_count(), 1);
    EXPECT_EQ(after.depth, 2);
    EXPECT_EQ(group.LockDepth(), 2);
    // Two levels are held, yet both counters grow by 3: besides leaving and entering those two
    // there is one further balanced pair. The depth therefore ends at 2 again.
    EXPECT_EQ(after.leaves - before.leaves, 3);
    EXPECT_EQ(after.enters - before.enters, 3);

    EXPECT_EQ(group.UnlockPlugIn(), 1);
    EXPECT_EQ(group.UnlockPlugIn(), 0);
    // The depth stops at 0, so one unlock too many neither turns it negative nor leaves a lock
    // that is not held.
    EXPECT_EQ(group.UnlockPlugIn(), 0) << "an unbalanced unlock leaves nothing";
    EXPECT_EQ(LockInfo(lock).depth, 0);
}

// While the host yields, the plug-in lock is free: the lock's depth is 0 and another thread takes
// it at once; afterwards the yielding thread holds it as deep as before.
TEST_F(FrameworkTest, YieldUnlockedFreesTheLockWhileTheHostYields) {
    auto& group = MakeGroup<CWrapperProcessGroup>();
    PILock lock = group.PlugInLock();
    ASSERT_NE(lock, nullptr);
    // Filled in by the hook during the yield. The -1 values show a hook that did not run, since 0
    // is a meaningful result for both fields.
    struct SSeen {
        PILock lock;
        int32_t yields = 0;
        int32_t depth = -1;
        int32_t taken = -1;
    } seen{lock};
    sim_yield_set_hook(
        [](void* context) {
            auto& s = *static_cast<SSeen*>(context);
            ++s.yields;
            s.depth = LockInfo(s.lock).depth;
            // The attempt needs a thread of its own. The lock lets its holder enter again, so a
            // try on the yielding thread would succeed even if the lock had not been given up.
            std::thread other([&s] {
                SPILockService* service = sim_lock_service();
                s.taken = service->tryEnter(service, s.lock);
                // Gives back what was taken, as the yielding thread has to enter the lock again
                // when the hook returns.
                if (s.taken != 0) service->leave(service, s.lock);
            });
            // Waits until the result is written and the lock is free before the yield ends.
            other.join();
        },
        &seen);
    EXPECT_EQ(group.LockPlugIn(), 1);
    EXPECT_EQ(group.LockPlugIn(), 2);
    EXPECT_EQ(group.YieldUnlocked(), 0);
    // The hook holds a pointer to a local of this test, so it is removed as soon as the yield is
    // over.
    sim_yield_set_hook(nullptr, nullptr);
    EXPECT_EQ(seen.yields, 1);
    EXPECT_EQ(seen.depth, 0) << "the lock is not held during the yield";
    EXPECT_EQ(seen.taken, 1) << "another thread takes the lock during the yield";
    EXPECT_EQ(LockInfo(lock).depth, 2);
    EXPECT_EQ(LockInfo(lock).tryFailures, 0);
    EXPECT_EQ(group.LockDepth(), 2);
    EXPECT_EQ(group.UnlockPlugIn(), 1);
    EXPECT_EQ(group.UnlockPlugIn(), 0);
}

// ---------------------------------------------------------------------------------------------
// Calls back to the host.

class HostCallback : public FrameworkTest {
protected:
    // Sets the context but no callback, so that a test can check the calls without one. The
    // address of the member serves as a recognisable context in the parameter blocks.
    void SetUp() override {
        FrameworkTest::SetUp();
        group = &MakeGroup<CWrapperProcessGroup>();
        group->SetHostContext(&context);
    }

    // Fetches the recorded bytes of one call, at most 64. A negative count becomes an empty
    // vector, so the size checks in the tests fail before anything is read from it.
    std::vector<uint8_t> Block(int32_t index) {
        std::vector<uint8_t> bytes(64);
        const int32_t n = sim_callback_bytes(index, bytes.data(), int32_t(bytes.size()));
        bytes.resize(n < 0 ? 0 : size_t(n));
        return bytes;
    }
    template <class T>
    static T At(const std::vector<uint8_t>& bytes, size_t offset) {
        T v{};
        std::memcpy(&v, bytes.data() + offset, sizeof v);
        return v;
    }

    int context = 0;
    CWrapperProcessGroup* group = nullptr;
};

TEST_F(HostCallback, WithoutCallbackOrHandleTheCallsFail) {
    int32_t a = 0, b = 0;
    EXPECT_EQ(group->CallHostA(&a, &b, 1, 2, 3, 4), err::kNoHostCallback);
    EXPECT_EQ(group->CallHostB(1, 2), err::kNoHostCallback);
    EXPECT_EQ(group->CallHostC(1, 2, 3, nullptr), err::kNoHostCallback);
    EXPECT_EQ(group->CallHostD(1, 2), err::kNoHostCallback);

    group->SetHostCallback(sim_host_callback());
    // Makes the very next handle fail. The call must then stop with its own error, before the host
    // is reached.
    sim_handles_fail_after(0);
    EXPECT_EQ(group->CallHostB(1, 2), err::kNoParamBlock);
    EXPECT_EQ(sim_callback_count(), 0);
}

TEST_F(HostCallback, BlocksCarryTheArguments) {
    group->SetHostCallback(sim_host_callback());
    const size_t p = sizeof(void*);
    int marker = 0;

    EXPECT_EQ(group->CallHostB(5, -6), 0);
    EXPECT_EQ(group->CallHostC(7, 8, 9, &marker), 0);
    // Set after the first two calls, so the result belongs to CallHostD, which hands the host's
    // number back unchanged.
    sim_callback_set_result(-42);
    EXPECT_EQ(group->CallHostD(10, 11), -42);
    ASSERT_EQ(sim_callback_count(), 3);

    SimCallbackRecord record{};
    sim_callback_record(0, &record);
    EXPECT_EQ(record.selector, 11);
    std::vector<uint8_t> block = Block(0);
    // Two 4-byte values and the context pointer: 16 bytes where pointers take 8, and 12 where they
    // take 4.
    ASSERT_EQ(block.size(), 8 + p);
    EXPECT_EQ(At<int32_t>(block, 0), 5);
    EXPECT_EQ(At<int32_t>(block, 4), -6);
    EXPECT_EQ(At<void*>(block, 8), &context);

    sim_callback_record(1, &record);
    EXPECT_EQ(record.selector, 12);
    block = Block(1);
    // A lower bound, because the padding in front of the pointer depends on the pointer size.
    ASSERT_GE(block.size(), 12 + p);
    EXPECT_EQ(At<int32_t>(block, 8), 9);
    // Three 4-byte values end at offset 12. An 8-byte pointer has to start at a multiple of 8 and
    // so moves to 16, while a 4-byte one follows directly.
    EXPECT_EQ(At<void*>(block, p == 4 ? 12 : 16), &marker);

    sim_callback_record(2, &record);
    EXPECT_EQ(record.selector, 14);
    block = Block(2);
    // The two arguments are followed by two zero values, and this block carries no context.
    ASSERT_EQ(block.size(), 16u);
    EXPECT_EQ(At<int32_t>(block, 0), 10);
    EXPECT_EQ(At<int32_t>(block, 4), 11);
    EXPECT_EQ(At<int32_t>(block, 8), 0);
    EXPECT_EQ(At<int32_t>(block, 12), 0);
    // Every call has released the handle that held its block.
    EXPECT_EQ(sim_handles_live(), 0);
}

// Stands in for the host on CallHostA. That block begins with the two pointers to the caller's
// results, which are copied out and written through, so the handler suits no other call.
int32_t WriteOutputs(void*, int32_t, ComponentRecord*, void* block, int32_t) {
    int32_t* outA;
    int32_t* outB;
    std::memcpy(&outA, block, sizeof outA);
    std::memcpy(&outB, static_cast<char*>(block) + sizeof outA, sizeof outB);
    *outA = 111;
    *outB = 222;
    return 0;
}

// The same arguments go out in two forms with different selectors: 10 without the engine's answer,
// and 17 with it. In both forms the results come back through the pointers at the start of the
// block.
TEST_F(HostCallback, CallHostAChoosesItsFormByTheEngine) {
    group->SetHostCallback(sim_host_callback());
    sim_callback_set_handler(&WriteOutputs, nullptr);
    const size_t p = sizeof(void*);
    int32_t a = 0, b = 0;

    EXPECT_EQ(group->CallHostA(&a, &b, 1, 2, 3, 4), 0);
    EXPECT_EQ(a, 111);
    EXPECT_EQ(b, 222);
    SimCallbackRecord record{};
    sim_callback_record(0, &record);
    EXPECT_EQ(record.selector, 10);
    EXPECT_EQ(record.component, nullptr);
    std::vector<uint8_t> block = Block(0);
    // Two result pointers, the context and 8 bytes for four short values, which makes 32 bytes
    // with 8-byte pointers.
    ASSERT_EQ(block.size(), 3 * p + 8);
    EXPECT_EQ(At<void*>(block, 2 * p), &context);
    EXPECT_EQ(At<uint64_t>(block, 3 * p), 0u) << "the short values only go in the extended form";

    // The answer changes while the group is alive and the next call already follows it, so the
    // form is chosen for each call.
    sim_gestalt_set(FourCC("fshw"), 1);
    EXPECT_EQ(group->CallHostA(&a, &b, 1, 2, 3, 4), 0);
    sim_callback_record(1, &record);
    EXPECT_EQ(record.selector, 17);
    EXPECT_EQ(reinterpret_cast<intptr_t>(record.component), 1);
    block = Block(1);
    // The short values do not keep the order of the arguments: 1, 2, 3, 4 are stored as 2, 3, 4,
    // 1, with the first argument last.
    EXPECT_EQ(At<int16_t>(block, 3 * p), 2);
    EXPECT_EQ(At<int16_t>(block, 3 * p + 2), 3);
    EXPECT_EQ(At<int16_t>(block, 3 * p + 4), 4);
    EXPECT_EQ(At<int16_t>(block, 3 * p + 6), 1);
    sim_callback_set_handler(nullptr, nullptr);
}

}  // namespace
