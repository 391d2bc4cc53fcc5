// The classification of counted calls: a table of names, read top to bottom, first match wins.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

#include "driver/CallCounter.h"

namespace simdriver::calls {

const char* KindName(Kind kind) {
    switch (kind) {
        case Kind::Allocation: return "allocation";
        case Kind::Lock: return "lock";
        case Kind::System: return "system call";
        case Kind::Host: return "host";
        case Kind::Harmless: return "harmless";
    }
    return "system call";
}

namespace {

enum class Match {
    Exact,     // the whole name
    Prefix,    // the name starts with the pattern
    Contains,  // the pattern is somewhere in the name
    Math,      // the whole name, or the name with the float ('f') or long double ('l') suffix
};

struct Rule {
    Match match;
    const char* pattern;
    Kind kind;
};

constexpr Kind A = Kind::Allocation, L = Kind::Lock, H = Kind::Harmless;

// clang-format off
constexpr Rule kRules[] = {
    // The C library's and the runtime's heap.
    {Match::Exact, "malloc", A}, {Match::Exact, "calloc", A}, {Match::Exact, "realloc", A},
    {Match::Exact, "free", A}, {Match::Exact, "aligned_alloc", A}, {Match::Exact, "posix_memalign", A},
    {Match::Exact, "memalign", A}, {Match::Exact, "valloc", A}, {Match::Exact, "pvalloc", A},
    {Match::Exact, "reallocarray", A}, {Match::Exact, "strdup", A}, {Match::Exact, "strndup", A},
    {Match::Exact, "_strdup", A}, {Match::Exact, "wcsdup", A}, {Match::Exact, "_wcsdup", A},
    {Match::Exact, "malloc_usable_size", A},
    // operator new and delete in every form (sized, aligned, nothrow).
    {Match::Prefix, "_Znw", A}, {Match::Prefix, "_Zna", A}, {Match::Prefix, "_Zdl", A},
    {Match::Prefix, "_Zda", A},
    // Windows: the process heaps, local and global memory, pages, the C runtime's own forms.
    {Match::Exact, "HeapAlloc", A}, {Match::Exact, "HeapReAlloc", A}, {Match::Exact, "HeapFree", A},
    {Match::Exact, "HeapSize", A},  // takes the heap's lock like the others
    {Match::Exact, "HeapCreate", A}, {Match::Exact, "HeapDestroy", A},
    {Match::Exact, "RtlAllocateHeap", A}, {Match::Exact, "RtlReAllocateHeap", A}, {Match::Exact, "RtlFreeHeap", A},
    {Match::Exact, "LocalAlloc", A}, {Match::Exact, "LocalReAlloc", A}, {Match::Exact, "LocalFree", A},
    {Match::Exact, "GlobalAlloc", A}, {Match::Exact, "GlobalReAlloc", A}, {Match::Exact, "GlobalFree", A},
    {Match::Exact, "VirtualAlloc", A}, {Match::Exact, "VirtualAllocEx", A}, {Match::Exact, "VirtualFree", A},
    {Match::Exact, "VirtualFreeEx", A}, {Match::Exact, "CoTaskMemAlloc", A}, {Match::Exact, "CoTaskMemFree", A},
    {Match::Prefix, "_aligned_", A},  // _aligned_malloc, _aligned_free, _aligned_realloc, ...
    {Match::Exact, "_malloca", A}, {Match::Exact, "_freea", A}, {Match::Exact, "_expand", A},
    {Match::Exact, "_recalloc", A}, {Match::Exact, "_msize", A},

    // Locks, waits and sleeps.
    {Match::Prefix, "pthread_mutex_", L}, {Match::Prefix, "pthread_rwlock_", L},
    {Match::Prefix, "pthread_spin_", L}, {Match::Prefix, "pthread_cond_", L},
    {Match::Prefix, "pthread_barrier_", L}, {Match::Exact, "pthread_join", L},
    {Match::Exact, "pthread_once", L}, {Match::Prefix, "sem_", L},
    {Match::Prefix, "mtx_", L}, {Match::Prefix, "cnd_", L}, {Match::Exact, "thrd_join", L},
    {Match::Exact, "thrd_sleep", L}, {Match::Exact, "thrd_yield", L},
    {Match::Prefix, "__cxa_guard_", L},
    {Match::Exact, "nanosleep", L}, {Match::Exact, "clock_nanosleep", L}, {Match::Exact, "usleep", L},
    {Match::Exact, "sleep", L}, {Match::Exact, "sched_yield", L}, {Match::Exact, "futex", L},
    // The C++ library's out-of-line waits: condition variables, futex waits, joins.
    {Match::Prefix, "_ZNSt18condition_variable", L}, {Match::Prefix, "_ZNSt3_V222condition_variable_any", L},
    {Match::Prefix, "_ZNSt28__atomic_futex_unsigned_base", L}, {Match::Exact, "_ZNSt6thread4joinEv", L},
    // Windows.
    {Match::Contains, "CriticalSection", L}, {Match::Prefix, "AcquireSRWLock", L},
    {Match::Prefix, "ReleaseSRWLock", L}, {Match::Prefix, "TryAcquireSRWLock", L},
    {Match::Contains, "WaitFor", L},  // WaitForSingleObject(Ex), WaitForMultipleObjects(Ex), MsgWaitFor...
    {Match::Exact, "SignalObjectAndWait", L}, {Match::Exact, "Sleep", L}, {Match::Exact, "SleepEx", L},
    {Match::Prefix, "SleepConditionVariable", L}, {Match::Exact, "WakeConditionVariable", L},
    {Match::Exact, "WakeAllConditionVariable", L}, {Match::Exact, "SetEvent", L},
    {Match::Exact, "ResetEvent", L}, {Match::Exact, "PulseEvent", L}, {Match::Exact, "ReleaseMutex", L},
    {Match::Exact, "ReleaseSemaphore", L}, {Match::Exact, "WaitOnAddress", L},
    {Match::Prefix, "WakeByAddress", L}, {Match::Exact, "SwitchToThread", L},
    {Match::Prefix, "InitOnce", L},
    {Match::Exact, "_lock", L}, {Match::Exact, "_unlock", L},  // the C runtime's own locks
    {Match::Exact, "_lock_file", L}, {Match::Exact, "_unlock_file", L},

    // Plain memory and string work.
    {Match::Exact, "memcpy", H}, {Match::Exact, "memmove", H}, {Match::Exact, "memset", H},
    {Match::Exact, "memcmp", H}, {Match::Exact, "memchr", H}, {Match::Exact, "bcmp", H},
    {Match::Exact, "__memcpy_chk", H}, {Match::Exact, "__memmove_chk", H}, {Match::Exact, "__memset_chk", H},
    {Match::Exact, "strlen", H}, {Match::Exact, "strnlen", H}, {Match::Exact, "strcmp", H},
    {Match::Exact, "strncmp", H}, {Match::Exact, "strchr", H},
    // The C++ library's pointer work: tree rebalancing, dynamic casts, the default allocator's
    // empty constructors and destructors (its allocations are operator new's).
    {Match::Prefix, "_ZSt18_Rb_tree_", H}, {Match::Prefix, "_ZSt29_Rb_tree_insert_and_rebalance", H},
    {Match::Prefix, "_ZSt28_Rb_tree_rebalance_for_erase", H}, {Match::Exact, "__dynamic_cast", H},
    {Match::Prefix, "_ZNSaIcEC", H}, {Match::Prefix, "_ZNSaIcED", H},
    {Match::Prefix, "_ZNSaIwEC", H}, {Match::Prefix, "_ZNSaIwED", H},
    // The math library.
    {Match::Math, "sin", H}, {Match::Math, "cos", H}, {Match::Math, "tan", H}, {Match::Math, "sincos", H},
    {Match::Math, "asin", H}, {Match::Math, "acos", H}, {Match::Math, "atan", H}, {Match::Math, "atan2", H},
    {Match::Math, "sinh", H}, {Match::Math, "cosh", H}, {Match::Math, "tanh", H},
    {Match::Math, "exp", H}, {Match::Math, "exp2", H}, {Match::Math, "expm1", H},
    {Match::Math, "log", H}, {Match::Math, "log10", H}, {Match::Math, "log2", H}, {Match::Math, "log1p", H},
    {Match::Math, "pow", H}, {Match::Math, "sqrt", H}, {Match::Math, "cbrt", H}, {Match::Math, "hypot", H},
    {Match::Math, "floor", H}, {Match::Math, "ceil", H}, {Match::Math, "round", H}, {Match::Math, "trunc", H},
    {Match::Math, "lround", H}, {Match::Math, "llround", H}, {Match::Math, "lrint", H},
    {Match::Math, "llrint", H}, {Match::Math, "rint", H}, {Match::Math, "nearbyint", H},
    {Match::Math, "fmod", H}, {Match::Math, "remainder", H}, {Match::Math, "fabs", H}, {Match::Math, "fma", H},
    {Match::Math, "frexp", H}, {Match::Math, "ldexp", H}, {Match::Math, "modf", H},
    {Match::Math, "copysign", H}, {Match::Math, "fmin", H}, {Match::Math, "fmax", H},
    // The compiler's and the sanitizers' hooks, thread-local storage, the thread's own words.
    {Match::Exact, "__stack_chk_fail", H}, {Match::Exact, "__tls_get_addr", H},
    {Match::Exact, "__errno_location", H}, {Match::Exact, "pthread_self", H},
    {Match::Prefix, "__asan_", H}, {Match::Prefix, "__ubsan_", H}, {Match::Prefix, "__sanitizer_", H},
    {Match::Prefix, "__tsan_", H}, {Match::Prefix, "__msan_", H}, {Match::Prefix, "__lsan_", H},
    {Match::Prefix, "__rtsan_", H},
    // Windows: atomic operations, and words the thread reads from its own block.
    {Match::Prefix, "Interlocked", H}, {Match::Exact, "GetCurrentThreadId", H},
    {Match::Exact, "GetLastError", H}, {Match::Exact, "SetLastError", H}, {Match::Exact, "TlsGetValue", H},
};
// clang-format on

bool Matches(const Rule& rule, const std::string& name) {
    const size_t n = std::strlen(rule.pattern);
    switch (rule.match) {
        case Match::Exact: return name == rule.pattern;
        case Match::Prefix: return name.compare(0, n, rule.pattern) == 0;
        case Match::Contains: return name.find(rule.pattern) != std::string::npos;
        case Match::Math:
            return name.compare(0, n, rule.pattern) == 0 &&
                   (name.size() == n || (name.size() == n + 1 && (name[n] == 'f' || name[n] == 'l')));
    }
    return false;
}

// The math library's finite-only entry points: __sin_finite, __expf_finite, ...
bool IsFiniteMathEntry(const std::string& name) {
    constexpr const char kTail[] = "_finite";
    constexpr size_t kTailSize = sizeof kTail - 1;
    return name.size() > 2 + kTailSize && name.compare(0, 2, "__") == 0 &&
           name.compare(name.size() - kTailSize, kTailSize, kTail) == 0;
}

// The host's libraries by stem: ORB.DLL, libORB.so, CorvExt.dll, libCorvExt.so, simhost.dll,
// libsimhost.so, in any case and in any directory.
bool IsHostLibrary(const std::string& library) {
    const size_t slash = library.find_last_of("/\\");
    std::string stem = slash == std::string::npos ? library : library.substr(slash + 1);
    std::transform(stem.begin(), stem.end(), stem.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    stem = stem.substr(0, stem.find('.'));
    if (stem.compare(0, 3, "lib") == 0 && stem != "lib") {
        const std::string bare = stem.substr(3);
        if (bare == "orb" || bare == "corvext" || bare == "simhost") return true;
    }
    return stem == "orb" || stem == "corvext" || stem == "simhost";
}

}  // namespace

Kind Classify(const std::string& function, const std::string& definingLibrary) {
    if (IsHostLibrary(definingLibrary)) return Kind::Host;
    for (const Rule& rule : kRules)
        if (Matches(rule, function)) return rule.kind;
    if (IsFiniteMathEntry(function)) return Kind::Harmless;
    // Anything else of the system or its runtime: assume it enters the kernel.
    return Kind::System;
}

std::vector<CountedCall> detail::MergeSlots(const std::vector<CountedCall>& slots) {
    std::map<std::pair<std::string, std::string>, CountedCall> merged;
    for (const CountedCall& slot : slots) {
        if (slot.calls == 0) continue;
        CountedCall& c = merged[{slot.library, slot.function}];
        c.library = slot.library;
        c.function = slot.function;
        c.kind = slot.kind;
        c.calls += slot.calls;
    }
    std::vector<CountedCall> counts;
    for (auto& [key, call] : merged) counts.push_back(std::move(call));
    return counts;
}

}  // namespace simdriver::calls
