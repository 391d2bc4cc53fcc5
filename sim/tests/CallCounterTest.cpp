// The call counter: a library's imports counted by kind on the watched thread only, the
// classification of names, and the real module's calls while it makes a process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <thread>

#if !defined(_WIN32)
#include <dlfcn.h>
#endif

#include "driver/CallCounter.h"
#include "driver/Driver.h"
#include "driver/Loader.h"
#include "identity/ModuleIdentity.h"
#include "simhost/SimHost.hpp"

namespace {

namespace calls = simdriver::calls;
using calls::Kind;

using RunFunction = int (*)(int mode, void* to, const void* from, size_t size);
// The values are a contract with the switch in callcounter_testlib_run: 0 allocates, 1 locks, 2
// makes a system call, 3 copies. The library is loaded at run time, so the compiler cannot notice
// if the two drift apart. A number the switch does not know answers -1, which RunAll turns into a
// failure.
enum Mode { kAllocate = 0, kLock = 1, kSystem = 2, kCopy = 3 };

// Each row gives a function name, the library it is imported from and the kind expected. Some
// kinds follow from the name, as with malloc, which stays an allocation whichever library provides
// it. Others need the library: "#12" says nothing by itself and is a host call because of
// corvext.DLL. Rows with a directory or another letter case check that the library's name is still
// recognised.
TEST(CallCounterClassify, NamesAndLibraries) {
    struct Case {
        const char* function;
        const char* library;
        Kind kind;
    };
    const Case cases[] = {
        {"malloc", "libc.so.6", Kind::Allocation},
        {"malloc", "libasan.so.8", Kind::Allocation},
        {"free", "msvcrt.dll", Kind::Allocation},
        {"_Znwm", "libstdc++.so.6", Kind::Allocation},
        {"_ZdlPvmSt11align_val_t", "libstdc++.so.6", Kind::Allocation},
        {"_ZnajRKSt9nothrow_t", "", Kind::Allocation},
        {"HeapAlloc", "KERNEL32.dll", Kind::Allocation},
        {"_aligned_malloc", "msvcrt.dll", Kind::Allocation},
        {"pthread_mutex_lock", "libc.so.6", Kind::Lock},
        {"pthread_cond_timedwait", "libc.so.6", Kind::Lock},
        {"sem_post", "libc.so.6", Kind::Lock},
        {"__cxa_guard_acquire", "libstdc++.so.6", Kind::Lock},
        {"EnterCriticalSection", "KERNEL32.dll", Kind::Lock},
        {"TryAcquireSRWLockExclusive", "KERNEL32.dll", Kind::Lock},
        {"WaitForSingleObjectEx", "KERNEL32.dll", Kind::Lock},
        {"Sleep", "KERNEL32.dll", Kind::Lock},
        {"nanosleep", "libc.so.6", Kind::Lock},
        {"_lock", "msvcrt.dll", Kind::Lock},
        {"_ZSt18_Rb_tree_incrementPSt18_Rb_tree_node_base", "libstdc++.so.6", Kind::Harmless},
        {"_ZNSaIcED1Ev", "libstdc++.so.6", Kind::Harmless},
        {"memcpy", "libc.so.6", Kind::Harmless},
        {"__memcpy_chk", "libc.so.6", Kind::Harmless},
        {"sinf", "libm.so.6", Kind::Harmless},
        {"log10l", "libm.so.6", Kind::Harmless},
        {"lroundf", "libm.so.6", Kind::Harmless},
        {"__exp_finite", "libm.so.6", Kind::Harmless},
        {"__asan_memcpy", "libasan.so.8", Kind::Harmless},
        {"__ubsan_handle_add_overflow", "libubsan.so.1", Kind::Harmless},
        {"__stack_chk_fail", "libc.so.6", Kind::Harmless},
        {"_FicGestalt@8", "ORB.DLL", Kind::Host},
        {"#12", "corvext.DLL", Kind::Host},
        {"sim_reset", "/opt/x/libsimhost.so", Kind::Host},
        {"FicGestalt", "libORB.so", Kind::Host},
        {"write", "libc.so.6", Kind::System},
        {"__cxa_begin_catch", "libstdc++.so.6", Kind::System},
        {"GetTickCount", "KERNEL32.dll", Kind::System},
        {"sinus", "libm.so.6", Kind::System},       // not a math function for all its prefix
        {"freeaddrinfo", "libc.so.6", Kind::System},  // "free" is a whole name
        {"malloc", "liborbit.so", Kind::Allocation},  // not a host library for its prefix
    };
    // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it; the streamed
    // names tell which row failed.
    for (const Case& c : cases)
        EXPECT_EQ(calls::Classify(c.function, c.library), c.kind) << c.function << " in " << c.library;
    EXPECT_STREQ(calls::KindName(Kind::System), "system call");
    EXPECT_STREQ(calls::KindName(Kind::Harmless), "harmless");
}

// The test library, loaded once for the program and hooked.
class CallCounter : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. A failed ASSERT only leaves this function,
    // with the later members still at their initial values, which is why SetUp looks at run_
    // again. Nothing here unloads the library, so it stays hooked until the program ends.
    static void SetUpTestSuite() {
        std::string error;
#if defined(_WIN32)
        library_ = simdriver::loader::Load(CALLCOUNTER_TESTLIB, false, error);
        ASSERT_NE(library_, nullptr) << error;
        run_ = reinterpret_cast<RunFunction>(simdriver::loader::Symbol(library_, "callcounter_testlib_run"));
#else
        // Bound lazily, so that the hooks meet slots that still point into the library's own PLT.
        library_ = dlopen(CALLCOUNTER_TESTLIB, RTLD_LAZY | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
        run_ = reinterpret_cast<RunFunction>(dlsym(library_, "callcounter_testlib_run"));
#endif
        ASSERT_NE(run_, nullptr);
        // Hook gets the path as the system lists it, which may be spelled differently from the one
        // the library was loaded by.
        path_ = LoadedPath();
        ASSERT_FALSE(path_.empty());
        // The answer is kept because HookingTwiceHooksOnce expects a second Hook to give the same
        // number.
        hooked_ = calls::Hook(path_, error);
        ASSERT_GT(hooked_, 0) << error;
    }
    // The counts live outside the fixture and outlast a test, so each test has to start by
    // clearing them.
    void SetUp() override {
        ASSERT_NE(run_, nullptr);
        calls::Reset();
    }
    // Runs even when an ASSERT has left the test early, so the next test does not begin with a
    // thread still being watched.
    void TearDown() override { calls::StopWatching(); }

    // The library's path as the system lists it.
    static std::string LoadedPath() {
        // A part of the name is enough, since directory and extension differ between systems. The
        // empty string stands for no match, and SetUpTestSuite fails on it.
        for (const std::string& path : calls::LoadedLibraries())
            if (path.find("callcounter_testlib") != std::string::npos) return path;
        return std::string();
    }

    // One pass makes one malloc, one free, one lock, one unlock, one system call and one copy; the
    // expected counts below rest on that. The assertions' own allocations do not come from the
    // hooked library's imports, so they add nothing. All 64 bytes are copied, including the
    // terminating zero that ASSERT_STREQ needs.
    static void RunAll() {
        char from[64] = "the quick brown fox", to[64] = {};
        for (const int mode : {kAllocate, kLock, kSystem, kCopy}) ASSERT_EQ(run_(mode, to, from, sizeof from), 0);
        ASSERT_STREQ(to, from);
    }

    // Sums over functions, because the counter keeps one entry per function: a lock and an unlock
    // are two entries of one call each, and the total is 2.
    static int64_t Total(Kind kind) {
        int64_t n = 0;
        for (const calls::CountedCall& c : calls::Counts())
            if (c.kind == kind) n += c.calls;
        return n;
    }
    // Answers null for a function that was not counted. The pointer leads into a static copy that
    // the next Find replaces, so read what you need from one result before asking for another, and
    // do not call this from two threads at once.
    static const calls::CountedCall* Find(const std::string& function) {
        static std::vector<calls::CountedCall> counts;
        counts = calls::Counts();
        for (const calls::CountedCall& c : counts)
            if (c.function == function) return &c;
        return nullptr;
    }

    static inline simdriver::loader::Library library_ = nullptr;
    static inline RunFunction run_ = nullptr;
    static inline std::string path_;
    static inline int32_t hooked_ = 0;
};

TEST_F(CallCounter, CountsTheWatchedThreadsCallsByKind) {
    calls::WatchThisThread();
    RunAll();
    calls::StopWatching();

    const calls::CountedCall* m = Find("malloc");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->calls, 1);
    EXPECT_EQ(m->kind, Kind::Allocation);
    // The entry names the library that made the call, not the one that provides malloc.
    EXPECT_NE(m->library.find("callcounter_testlib"), std::string::npos) << m->library;
    ASSERT_NE(Find("free"), nullptr);
    EXPECT_EQ(Find("free")->calls, 1);
#if defined(_WIN32)
    const char* const lock = "EnterCriticalSection";
    const char* const system = "GetTickCount";
#else
    const char* const lock = "pthread_mutex_lock";
    const char* const system = "getpid";
#endif
    ASSERT_NE(Find(lock), nullptr);
    EXPECT_EQ(Find(lock)->kind, Kind::Lock);
    EXPECT_EQ(Total(Kind::Lock), 2);  // lock and unlock
    ASSERT_NE(Find(system), nullptr);
    EXPECT_EQ(Find(system)->kind, Kind::System);
    EXPECT_EQ(Find(system)->calls, 1);
    // The copy, whether through the C library's memcpy or the sanitizer's.
    const std::vector<calls::CountedCall> counts = calls::Counts();
    EXPECT_TRUE(std::any_of(counts.begin(), counts.end(), [](const calls::CountedCall& c) {
        return c.function.find("memcpy") != std::string::npos && c.kind == Kind::Harmless && c.calls >= 1;
    }));

    // Every call again counts again; Reset clears.
    calls::WatchThisThread();
    RunAll();
    calls::StopWatching();
    // Watching again does not clear the earlier counts: one malloc from each pass makes 2.
    EXPECT_EQ(Find("malloc")->calls, 2);
    calls::Reset();
    EXPECT_EQ(calls::Counts().size(), 0u);
}

TEST_F(CallCounter, OtherThreadsAndUnwatchedCallsAreNotCounted) {
    // Not watched at all.
    RunAll();
    EXPECT_EQ(calls::Counts().size(), 0u);

    // Another thread is watched (and stays alive, so that no new thread can reuse its identity):
    // this one's calls and a third thread's go uncounted.
    std::promise<void> watching, done;
    // The two promises fix the order. The main thread goes on only once the watcher is really
    // watching, and the watcher waits on `done` until the counts have been copied.
    std::thread watcher([&] {
        calls::WatchThisThread();
        watching.set_value();
        done.get_future().wait();
    });
    watching.get_future().wait();
    RunAll();
    std::thread other([] { RunAll(); });
    other.join();
    const std::vector<calls::CountedCall> counted = calls::Counts();
    // (The watcher's own ending runs the libraries' thread-detach code, which is counted.)
    calls::StopWatching();
    done.set_value();
    watcher.join();
    // Reported only after the join. Leaving the test with the thread still joinable would end the
    // whole program.
    for (const calls::CountedCall& c : counted) ADD_FAILURE() << c.function << " counted " << c.calls;

    // The watched thread counts while the main thread's calls still do not.
    std::thread watched([] {
        calls::WatchThisThread();
        RunAll();
    });
    // The watched thread has ended but watching has not been stopped, so the main thread's pass
    // below meets an active watch. If it were counted, malloc would stand at 2 instead of 1.
    watched.join();
    RunAll();
    ASSERT_NE(Find("malloc"), nullptr);
    EXPECT_EQ(Find("malloc")->calls, 1);
    calls::StopWatching();
}

TEST_F(CallCounter, StopWatchingStopsCounting) {
    calls::WatchThisThread();
    // Mode 0 uses only the size, so the null pointers are never read; the library allocates 8 + 1
    // bytes.
    ASSERT_EQ(run_(kAllocate, nullptr, nullptr, 8), 0);
    calls::StopWatching();
    ASSERT_EQ(run_(kAllocate, nullptr, nullptr, 8), 0);
    ASSERT_NE(Find("malloc"), nullptr);
    EXPECT_EQ(Find("malloc")->calls, 1);
}

TEST_F(CallCounter, HookingTwiceHooksOnce) {
    std::string error;
    // A second hook laid over the first would count the single malloc below twice.
    EXPECT_EQ(calls::Hook(path_, error), hooked_) << error;
    calls::WatchThisThread();
    ASSERT_EQ(run_(kAllocate, nullptr, nullptr, 8), 0);
    calls::StopWatching();
    ASSERT_NE(Find("malloc"), nullptr);
    EXPECT_EQ(Find("malloc")->calls, 1);
}

TEST_F(CallCounter, ALibraryNotLoadedIsRefused) {
    std::string error;
    const std::string missing = simdriver::loader::JoinPath(simdriver::loader::ProgramDirectory(), "no-such-library.so");
    EXPECT_EQ(calls::Hook(missing, error), -1);
    EXPECT_NE(error.find("not loaded"), std::string::npos) << error;
}

TEST(CallCounterLibraries, ListsTheLoadedLibrariesWithoutTheProgram) {
    const std::vector<std::string> paths = calls::LoadedLibraries();
    EXPECT_FALSE(paths.empty());
    // The dot belongs to the pattern: without it, the test library, callcounter_testlib, would
    // match as well.
    for (const std::string& path : paths) EXPECT_EQ(path.find("callcounter_test."), std::string::npos) << path;
}

// The real module, hooked while it builds an offline process on the watched thread: building
// allocates, and the counts show it.
TEST(CallCounterModule, TheModuleMakingAProcessAllocates) {
    // Declared before the module and therefore destroyed after it.
    sim::ScopedReset reset;
    simdriver::Module module;
    ASSERT_EQ(module.Load(WRAPPER_MODULE_PATH), 0) << module.LastError();
    std::string path;
    for (const std::string& p : calls::LoadedLibraries())
        if (p.find("wrapper") != std::string::npos) path = p;
    ASSERT_FALSE(path.empty());
    std::string error;
    ASSERT_GT(calls::Hook(path, error), 0) << error;
    ASSERT_EQ(module.SetHostCallback(), 0);
    ASSERT_EQ(module.EnableTypes(1), 0);

    // Loading, hooking, setting the callback and enabling the type are all done by now, so the
    // counts cover CreateProcess alone. Watching stops before the result is checked for the same
    // reason.
    calls::Reset();
    calls::WatchThisThread();
    int32_t reference = 0;
    const int32_t created = module.CreateProcess(identity::kOfflineType, &reference);
    calls::StopWatching();
    ASSERT_EQ(created, 0);
    int64_t allocations = 0, host = 0;
    for (const calls::CountedCall& c : calls::Counts()) {
        EXPECT_NE(c.library.find("wrapper"), std::string::npos) << c.library;
        if (c.kind == Kind::Allocation) allocations += c.calls;
        if (c.kind == Kind::Host) host += c.calls;
    }
    // Only lower bounds, since the exact number of allocations depends on the compiler and the
    // standard library.
    EXPECT_GT(allocations, 0);
    EXPECT_GT(host, 0);
    EXPECT_EQ(module.DeleteProcess(identity::kOfflineType, reference), 0);
    module.Unload();
}

}  // namespace
