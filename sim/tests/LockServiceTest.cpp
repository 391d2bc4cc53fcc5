/*
 * Exercises the lock service through its table of function pointers, then compares the outcome
 * with the counters the host keeps for each lock. The locks are recursive, so exclusion can only
 * be seen from a second thread, which some tests start for that purpose. Wrong use returns to the
 * caller and raises the misuse count instead of blocking or crashing.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "simhost/SimHost.hpp"

namespace {

class LockService : public ::testing::Test {
protected:
    sim::ScopedReset reset;
    // Declared after the reset member, so the service is fetched once that member has been
    // constructed.
    SPILockService* service = sim_lock_service();
};

// Tries the lock on a fresh thread, because the holder's own thread would simply enter again. A
// successful try is undone at once, so the lock's depth is unchanged afterwards. The join comes
// before the result is read, which keeps the captured references valid and the read free of a
// race.
int32_t TryFromAnotherThread(SPILockService* service, PILock lock) {
    int32_t entered = -1;
    std::thread([&] {
        entered = service->tryEnter(service, lock);
        if (entered) service->leave(service, lock);
    }).join();
    return entered;
}

TEST_F(LockService, VersionIsConfigurable) {
    EXPECT_EQ(service->version(service), 2);
    sim_lock_service_set_version(0);
    EXPECT_EQ(service->version(service), 0);
    sim_gestalt_remove(FourCC("pisi"));
    intptr_t value = 1;
    EXPECT_EQ(sim_FicGestalt(FourCC("pisi"), &value), SIM_ERR_GESTALT_UNKNOWN);
    EXPECT_EQ(value, 0);
}

TEST_F(LockService, RecursiveLockExcludesOtherThreads) {
    PILock lock = service->newLock(service);
    ASSERT_NE(lock, nullptr);
    service->enter(service, lock);
    EXPECT_EQ(service->tryEnter(service, lock), 1);  // the holder may enter again
    EXPECT_EQ(sim::LockInfo(0).depth, 2);
    EXPECT_EQ(TryFromAnotherThread(service, lock), 0);

    service->leave(service, lock);
    EXPECT_EQ(TryFromAnotherThread(service, lock), 0);  // still held once
    service->leave(service, lock);
    EXPECT_EQ(TryFromAnotherThread(service, lock), 1);

    const SimLockInfo info = sim::LockInfo(0);
    EXPECT_EQ(info.handle, lock);
    EXPECT_EQ(info.depth, 0);
    // The plain enter, the holder's repeated try and the last try from the other thread make 3;
    // the two refused tries are counted as failures and not as enters.
    EXPECT_EQ(info.enters, 3);
    EXPECT_EQ(info.leaves, 3);
    EXPECT_EQ(info.tryFailures, 2);
    EXPECT_EQ(info.named, 0);
    service->disposeLock(service, lock);
    EXPECT_EQ(sim_lock_live_count(), 0);
    EXPECT_EQ(sim_misuse_count(), 0);
}

TEST_F(LockService, EnterBlocksUntilTheHolderLeaves) {
    PILock lock = service->newLock(service);
    service->enter(service, lock);
    std::atomic<bool> entered{false};
    std::thread other([&] {
        service->enter(service, lock);
        entered = true;
        service->leave(service, lock);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // This thread holds the lock until the next statement, so the flag can be true here only if
    // enter let a second thread in.
    EXPECT_FALSE(entered);
    service->leave(service, lock);
    other.join();
    EXPECT_TRUE(entered);
}

TEST_F(LockService, NamedLocksNeedVersionTwo) {
    PILock lock = service->newNamedLock(service, "CProcessGroup<QEL larkSong>");
    ASSERT_NE(lock, nullptr);
    const int32_t index = sim_lock_find("CProcessGroup<QEL larkSong>");
    ASSERT_EQ(index, sim_lock_index(lock));
    EXPECT_STREQ(sim::LockInfo(index).name, "CProcessGroup<QEL larkSong>");
    EXPECT_EQ(sim::LockInfo(index).named, 1);

    sim_lock_service_set_version(1);
    // The version is checked when a named lock is made, so lowering it after the first lock was
    // created makes the next request return null and count as misuse.
    EXPECT_EQ(service->newNamedLock(service, "x"), nullptr);
    EXPECT_EQ(sim_misuse_count(), 1);
}

TEST_F(LockService, FaultsAreRefusedAndLogged) {
    PILock lock = service->newLock(service);
    service->leave(service, lock);  // not held
    EXPECT_EQ(sim::LockInfo(0).leaves, 0);
    service->disposeLock(service, lock);
    service->enter(service, lock);  // disposed: must not block or touch anything
    service->disposeLock(service, lock);
    int stack = 0;
    service->enter(service, &stack);  // never a lock
    // The leave without a hold, the enter after disposal, the second disposal and the enter on a
    // stack address make 4.
    EXPECT_EQ(sim_misuse_count(), 4);
    EXPECT_EQ(sim::LockInfo(0).disposed, 1);

    // A lock from before a reset is stale too.
    PILock old = service->newLock(service);
    sim_reset();
    service->enter(service, old);
    // The reset cleared the four earlier faults, so this one comes from the stale lock alone.
    EXPECT_EQ(sim_misuse_count(), 1);
}

}  // namespace
