// The host's idle after every control of a process was set, through the real module on the probe
// with many parameters (bin/probecore): each set goes out as a value request token, and the idle
// hands each back to the control it was sent for. What a settings load or a sweep of the controls
// costs a host; it should grow with the number of requests, not with its square.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "driver/Driver.h"
#include "simhost/SimHost.h"

namespace {

void BM_IdleAfterSettingEveryControl(benchmark::State& state) {
    const int64_t params = state.range(0);
    setenv("WRAPPER_PROBE_CONFIG", ("params=" + std::to_string(params)).c_str(), 1);
    sim_reset();
    simdriver::Module module;
    if (module.Load(PROBECORE_MODULE) != 0) {
        state.SkipWithError(("cannot load " + std::string(PROBECORE_MODULE) + ": " + module.LastError()).c_str());
        return;
    }
    module.SetHostCallback();
    module.EnableTypes(3);
    module.EnableTypes(1);
    uint32_t manufacturer = 0, product = 0, type = 0;
    int32_t process = 0;
    if (module.GetTypeIdentity(1, &manufacturer, &product, &type) != 0 || module.CreateProcess(type, &process) != 0) {
        state.SkipWithError("no process");
        return;
    }
    int16_t count = 0;
    module.Call(sel::kGetControlCount, type, process, &count);
    int64_t delivered = 0;
    bool high = false;
    for (auto _ : state) {
        high = !high;
        // Control 1 is the master bypass; every other one changes, so each sends a request.
        for (int32_t i = 2; i <= count; ++i)
            module.Call(sel::kSetControlValue, type, process, i, high ? 1 << 30 : -(1 << 30));
        delivered += module.HostIdle();
    }
    state.counters["requests"] = benchmark::Counter(double(delivered), benchmark::Counter::kAvgIterations);
    state.SetComplexityN(params);
    module.DeleteProcess(type, process);
}
BENCHMARK(BM_IdleAfterSettingEveryControl)
    ->RangeMultiplier(4)
    ->Range(64, 4096)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace

BENCHMARK_MAIN();
