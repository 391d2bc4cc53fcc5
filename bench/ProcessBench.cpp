// Creating a process through the routine table, on the probe with many parameters whose
// setParameter is slow (an effect that reloads files or rebuilds tables on every change): the
// time a host waits when it adds the plug-in. Every text of every control is then shown once
// ("with texts"), as a host's control list does.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "base/ModuleGlobals.h"
#include "bridge/WrapperProcess.h"
#include "bridge/WrapperProcessGroup.h"
#include "entry/RoutineTable.h"
#include "framework/controls/PluginControl.h"
#include "framework/process/ProcessType.h"
#include "host/Selectors.h"
#include "identity/ModuleIdentity.h"
#include "probe/ProbeEffect.h"
#include "simhost/SimHost.h"
#include "host/Selectors.h"

namespace {

constexpr uint32_t kOffline = identity::kOfflineType;

template <class... A>
int32_t Routine(int32_t selector, A... args) {
    void* slot = nullptr;
    if (PI_GetRoutineDescriptor(selector, &slot) != 0 || slot == nullptr) return -9007;
    return reinterpret_cast<int32_t(HOSTCALL*)(A...)>(slot)(args...);
}

// The module loaded: the bridge's group, its offline type enabled, on the probe.
class Module {
public:
    Module(int32_t params, int32_t slowSetMicros) {
        sim_reset();
        sim_gestalt_remove(FourCC("hsds"));
        probe::Reset();
        probe::Config config;
        config.numParams = params;
        config.slowSetMicros = slowSetMicros;
        config.record = false;
        probe::SetNextConfig(config);
        CWrapperProcess::SetEffectEntryForTests(&probe::Entry);
        fGroup = new CWrapperProcessGroup();
        gProcessGroup = fGroup;
        fGroup->Initialize();
        Routine(sel::kSetHostCallback, sim_host_callback());
        Routine(sel::kEnableTypes, int32_t(1));
    }
    ~Module() {
        delete fGroup;
        gProcessGroup = nullptr;
        gHostCallback = nullptr;
        CWrapperProcess::SetEffectEntryForTests(nullptr);
        probe::Reset();
    }

    // Creates a process, shows every text when asked, deletes it. False on failure.
    bool Cycle(bool texts) {
        int32_t reference = 0;
        if (Routine(sel::kCreateProcess, kOffline, &reference) != 0) return false;
        if (texts) {
            int16_t count = 0;
            Routine(sel::kGetControlCount, kOffline, reference, &count);
            auto* process = dynamic_cast<CWrapperProcess*>(fGroup->FindTypeByID(kOffline)->FindProcess(reference));
            char text[64];
            for (int32_t i = 2; process != nullptr && i <= count; ++i) process->GetControl(i)->ValueToText(text, 31, 0);
        }
        return Routine(sel::kDeleteProcess, kOffline, reference) == 0;
    }

private:
    CWrapperProcessGroup* fGroup = nullptr;
};

// A new process of a module that has made one already (what it learned is kept).
void BM_CreateProcess(benchmark::State& state) {
    Module module(int32_t(state.range(0)), int32_t(state.range(1)));
    const bool texts = state.range(2) != 0;
    if (!module.Cycle(texts)) state.SkipWithError("creating the process failed");
    for (auto _ : state)
        if (!module.Cycle(texts)) state.SkipWithError("creating the process failed");
}
BENCHMARK(BM_CreateProcess)
    ->ArgNames({"params", "set_us", "texts"})
    ->Args({1000, 1000, 0})
    ->Args({1000, 1000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The first process of a freshly loaded module.
void BM_CreateFirstProcess(benchmark::State& state) {
    const bool texts = state.range(2) != 0;
    for (auto _ : state) {
        Module module(int32_t(state.range(0)), int32_t(state.range(1)));
        if (!module.Cycle(texts)) state.SkipWithError("creating the process failed");
    }
}
BENCHMARK(BM_CreateFirstProcess)
    ->ArgNames({"params", "set_us", "texts"})
    ->Args({1000, 1000, 0})
    ->Args({1000, 1000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One control-value query through the routine table on a live process: the host's most frequent
// call while it shows or automates controls. A fixed count, so that an instruction count taken
// under callgrind divides by it.
void BM_ControlValueRoutine(benchmark::State& state) {
    Module module(8, 0);
    int32_t reference = 0;
    if (Routine(sel::kCreateProcess, kOffline, &reference) != 0) {
        state.SkipWithError("creating the process failed");
        return;
    }
    void* slot = nullptr;
    PI_GetRoutineDescriptor(sel::kGetControlValue, &slot);
    const auto getControlValue = reinterpret_cast<int32_t(HOSTCALL*)(uint32_t, int32_t, int32_t, int32_t*)>(slot);
    int32_t value = 0;
    for (auto _ : state) benchmark::DoNotOptimize(getControlValue(kOffline, reference, 2, &value));
    Routine(sel::kDeleteProcess, kOffline, reference);
}
BENCHMARK(BM_ControlValueRoutine)->Iterations(100000);

}  // namespace

BENCHMARK_MAIN();
