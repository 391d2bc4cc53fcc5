// A settings restore and a settings compare through the real module on the probe with many
// parameters (bin/probecore): the controls chunk is fetched once, then set back, or compared with
// the process, again and again, as a host does when it loads a session or asks whether a setting
// differs from the process. Each restore sends a value request per control, which the host's idle
// hands back; a compare reads every control's value text twice.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/Driver.h"
#include "host/HostTypes.h"
#include "host/Selectors.h"
#include "simhost/SimHost.h"

namespace {

constexpr uint32_t kControlsChunk = FourCC("elck");

struct SProcess {
    simdriver::Module module;
    uint32_t type = 0;
    int32_t process = 0;
    std::vector<uint32_t> record;  // the controls chunk, word-aligned

    // Loads the module on the probe with `params` parameters and fetches the controls chunk.
    bool Start(benchmark::State& state, int64_t params) {
        setenv("WRAPPER_PROBE_CONFIG", ("params=" + std::to_string(params)).c_str(), 1);
        sim_reset();
        if (module.Load(PROBECORE_MODULE) != 0) {
            state.SkipWithError(("cannot load " + std::string(PROBECORE_MODULE) + ": " + module.LastError()).c_str());
            return false;
        }
        module.SetHostCallback();
        module.EnableTypes(3);
        module.EnableTypes(1);
        uint32_t manufacturer = 0, product = 0;
        int32_t size = 0;
        if (module.GetTypeIdentity(1, &manufacturer, &product, &type) != 0 ||
            module.CreateProcess(type, &process) != 0 ||
            module.Call(sel::kGetChunkSize, type, process, kControlsChunk, &size) != 0 || size <= 0) {
            state.SkipWithError("no process or no controls chunk");
            return false;
        }
        record.assign(size_t(size + 3) / 4, 0);
        if (module.Call(sel::kGetChunk, type, process, kControlsChunk, Chunk()) != 0) {
            state.SkipWithError("the controls chunk cannot be fetched");
            return false;
        }
        return true;
    }
    SFicPlugInChunk* Chunk() { return reinterpret_cast<SFicPlugInChunk*>(record.data()); }
    ~SProcess() {
        if (process != 0) module.DeleteProcess(type, process);
    }
};

void BM_RestoreControlsChunk(benchmark::State& state) {
    SProcess p;
    if (!p.Start(state, state.range(0))) return;
    for (auto _ : state) {
        benchmark::DoNotOptimize(p.module.Call(sel::kSetChunk, p.type, p.process, kControlsChunk, p.Chunk()));
        p.module.HostIdle();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RestoreControlsChunk)->Arg(64)->Arg(1024)->Unit(benchmark::kMicrosecond);

void BM_CompareControlsChunk(benchmark::State& state) {
    SProcess p;
    if (!p.Start(state, state.range(0))) return;
    uint8_t equal = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(p.module.Call(sel::kCompareChunk, p.type, p.process, p.Chunk(), &equal));
    }
    if (equal == 0) state.SkipWithError("the process differs from its own settings");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CompareControlsChunk)->Arg(64)->Arg(1024)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
