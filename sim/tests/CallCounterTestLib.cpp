// A small library whose one function makes calls of each kind through its imports, for the call
// counter's tests.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#define TESTLIB_EXPORT extern "C" __declspec(dllexport)
#else
#include <pthread.h>
#include <unistd.h>
#define TESTLIB_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

void* volatile g_sink = nullptr;

#if defined(_WIN32)
CRITICAL_SECTION g_section;
struct Init {
    Init() { InitializeCriticalSection(&g_section); }
} g_init;
#else
pthread_mutex_t g_mutex = PTHREAD_MUTEX_INITIALIZER;
#endif

}  // namespace

// 0: malloc and free; 1: lock and unlock; 2: a system call; 3: memcpy of `size` bytes from
// `from` to `to`. Answers 0, or -1 for an unknown mode.
TESTLIB_EXPORT int callcounter_testlib_run(int mode, void* to, const void* from, size_t size) {
    switch (mode) {
        case 0: {
            void* p = std::malloc(size + 1);
            g_sink = p;
            std::free(p);
            return 0;
        }
        case 1:
#if defined(_WIN32)
            EnterCriticalSection(&g_section);
            LeaveCriticalSection(&g_section);
#else
            pthread_mutex_lock(&g_mutex);
            pthread_mutex_unlock(&g_mutex);
#endif
            return 0;
        case 2:
#if defined(_WIN32)
            g_sink = reinterpret_cast<void*>(uintptr_t(GetTickCount()));
#else
            g_sink = reinterpret_cast<void*>(uintptr_t(getpid()));
#endif
            return 0;
        case 3: std::memcpy(to, from, size); return 0;
        default: return -1;
    }
}
