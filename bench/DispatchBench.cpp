// What a host call costs on its way into the module: fetching a routine, and running a bracketed
// routine (inside the plug-in lock of the host's lock service) against an unbracketed one.
#include <benchmark/benchmark.h>

#include "entry/ModuleEntry.h"
#include "entry/RoutineTable.h"
#include "host/ModuleInterface.h"
#include "host/Selectors.h"

namespace {

// The module's group for the duration of the program, made the way the module's open makes it.
struct SGroup {
    SGroup() { NewPlugIn(0); }
    ~SGroup() { entry::DeletePlugIn(); }
};

template <class F>
F Routine(int32_t selector) {
    static SGroup group;
    void* slot = nullptr;
    PI_GetRoutineDescriptor(selector, &slot);
    return reinterpret_cast<F>(slot);
}

void FetchRoutine(benchmark::State& state) {
    void* slot = nullptr;
    for (auto _ : state) {
        PI_GetRoutineDescriptor(sel::kGetTypeCount, &slot);
        benchmark::DoNotOptimize(slot);
    }
}
BENCHMARK(FetchRoutine);

// GetTypeCount: bracketed by the plug-in lock.
void BracketedRoutine(benchmark::State& state) {
    const auto getTypeCount = Routine<int32_t(HOSTCALL*)(int16_t*)>(22);
    int16_t count = 0;
    for (auto _ : state) benchmark::DoNotOptimize(getTypeCount(&count));
}
BENCHMARK(BracketedRoutine);

// IsCapabilitySupported for a group capability: unbracketed, answered by the group itself.
void UnbracketedRoutine(benchmark::State& state) {
    const auto isCapabilitySupported = Routine<int32_t(HOSTCALL*)(uint32_t, int32_t, int32_t*)>(93);
    int32_t value = 0;
    for (auto _ : state) benchmark::DoNotOptimize(isCapabilitySupported(FourCC("LSGm"), 14, &value));
}
BENCHMARK(UnbracketedRoutine);

// A routine whose type ID names no type: the group throws, the dispatch turns it into -7125.
void RefusedRoutine(benchmark::State& state) {
    const auto getEnableCode = Routine<int32_t(HOSTCALL*)(uint32_t, int32_t*)>(92);
    int32_t code = 0;
    for (auto _ : state) benchmark::DoNotOptimize(getEnableCode(FourCC("none"), &code));
}
BENCHMARK(RefusedRoutine);

}  // namespace

BENCHMARK_MAIN();
