// What rendering through the module costs per frame, next to what it cannot be cheaper than.
//
//   memcpy        one copy of the block's audio (both channels): the floor of any host path
//   direct        the effect's processReplacing called in place on the same buffers, 32 frames
//                 per call, as the wrapper calls it
//   realtime      the engine's render callback of a published 'LSGs' process: adaptor, the
//                 real-time render (frames per effect call 32), the effect
//   offline       routine RenderAndCount of an 'LSGa' process, one host block per call
//
// Each runs with a no-op effect (processReplacing returns at once) and with the demo effect
// (larkSong, peak detection at 20:1), at engine blocks of 64 to 1024 frames. Counters: ns per
// frame, and "allocs", the allocations made while rendering, which must stay 0. The wrapper's
// own cost is the no-op effect's realtime figure; its ratio to memcpy and the demo effect's
// ratio realtime / direct are the figures that matter.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "CountingNew.h"
#include "base/ModuleGlobals.h"
#include "bridge/WrapperProcess.h"
#include "bridge/WrapperProcessGroup.h"
#include "entry/RoutineTable.h"
#include "larksong/LarkSong.h"
#include "simhost/SimHost.h"
#include "host/Selectors.h"
#include "identity/ModuleIdentity.h"

namespace {

constexpr int32_t kFramesPerCall = 32;
constexpr uint32_t kRealTime = identity::kStereoType;
constexpr uint32_t kOffline = identity::kOfflineType;

template <class... A>
int32_t Routine(int32_t selector, A... args) {
    void* slot = nullptr;
    if (PI_GetRoutineDescriptor(selector, &slot) != 0 || slot == nullptr) return -9007;
    return reinterpret_cast<int32_t(HOSTCALL*)(A...)>(slot)(args...);
}

// ---- Effects ------------------------------------------------------------------------------------

intptr_t VSTCALL NoOpDispatcher(AEffect* effect, int32_t opcode, int32_t, intptr_t, void*, float) {
    if (opcode == effClose) delete effect;
    return 0;
}
void VSTCALL NoOpProcess(AEffect*, float**, float**, int32_t) {}
float VSTCALL NoOpGetParameter(AEffect*, int32_t) { return 0.0f; }
void VSTCALL NoOpSetParameter(AEffect*, int32_t, float) {}

AEffect* VSTCALL NoOpEntry(audioMasterCallback) {
    auto* effect = new AEffect{};
    effect->magic = kEffectMagic;
    effect->dispatcher = &NoOpDispatcher;
    effect->processReplacing = &NoOpProcess;
    effect->getParameter = &NoOpGetParameter;
    effect->setParameter = &NoOpSetParameter;
    effect->numPrograms = 1;
    effect->numInputs = 2;
    effect->numOutputs = 2;
    return effect;
}

// larkSong as the shipped core lib makes it, set to do real work on the test signal.
AEffect* VSTCALL DemoEntry(audioMasterCallback host) {
    AEffect* effect = larksong::Create(host, larksong::StateLayout::ProgramChunk);
    effect->setParameter(effect, larksong::kProcess, 0.5f);      // Peak
    effect->setParameter(effect, larksong::kRatio, 1.0f);        // 20:1
    effect->setParameter(effect, larksong::kCompression, 0.5f);  // -20 dB
    return effect;
}

enum class Effect { kNoOp, kDemo };
VstEntryProc EntryOf(Effect effect) { return effect == Effect::kNoOp ? &NoOpEntry : &DemoEntry; }

intptr_t VSTCALL DirectHost(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// A loud sine on the left, a falling sawtooth on the right: the compressor's detector and gain
// both work. Long enough that a benchmark walks through several blocks before it repeats.
struct Audio {
    explicit Audio(int32_t block) : frames(block) {
        for (int c = 0; c < 2; ++c) {
            source[c].resize(size_t(kSpan));
            work[c].resize(size_t(block));
        }
        for (int32_t i = 0; i < kSpan; ++i) {
            source[0][size_t(i)] = float(std::sin(2.0 * std::numbers::pi * 997.0 * double(i) / 44100.0));
            source[1][size_t(i)] = 1.0f - float(i % 1024) / 1024.0f;
        }
    }
    // The next block of the source into the work buffers.
    void Next() {
        for (int c = 0; c < 2; ++c)
            std::memcpy(work[c].data(), source[c].data() + position, size_t(frames) * sizeof(float));
        position += size_t(frames);
        if (position + size_t(frames) > size_t(kSpan)) position = 0;
    }

    static constexpr int32_t kSpan = 16384;
    int32_t frames;
    size_t position = 0;
    std::vector<float> source[2];
    std::vector<float> work[2];
};

void Report(benchmark::State& state, int32_t block, long allocations) {
    state.SetItemsProcessed(int64_t(state.iterations()) * block);
    state.counters["ns_per_frame"] = benchmark::Counter(double(state.iterations()) * block,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs"] = double(allocations);
}

// ---- The module in process --------------------------------------------------------------------

// The bridge's group with one process of `type` on the given effect, its two ports connected to
// host records. The stand-in host plays the engine: gestalt 'vqta' on, the maximum quantum 32.
class Module {
public:
    Module(uint32_t type, Effect effect) : fType(type) {
        sim_reset();
        sim_gestalt_remove(FourCC("hsds"));
        sim_engine_set_max_quantum(kFramesPerCall);
        CWrapperProcess::SetEffectEntryForTests(EntryOf(effect));
        fGroup = new CWrapperProcessGroup();
        gProcessGroup = fGroup;
        fGroup->Initialize();
        Routine(sel::kSetHostCallback, sim_host_callback());
        Routine(sel::kEnableTypes, type == kRealTime ? int32_t(3) : int32_t(1));
        Routine(sel::kSetSampleRate, int32_t(44100));
        ok = Routine(sel::kCreateProcess, type, &fReference) == 0;
        for (int32_t port = 1; ok && port <= 2; ++port) {
            ok = Routine(sel::kConnectInput, type, fReference, port, static_cast<void*>(&fIn[port - 1])) == 0 &&
                 Routine(sel::kConnectOutput, type, fReference, port, static_cast<void*>(&fOut[port - 1])) == 0;
        }
    }
    ~Module() {
        for (int32_t port = 1; port <= 2; ++port) {
            Routine(sel::kDisconnectInput, fType, fReference, port);
            Routine(sel::kDisconnectOutput, fType, fReference, port);
        }
        Routine(sel::kDeleteProcess, fType, fReference);
        delete fGroup;
        gProcessGroup = nullptr;
        gHostCallback = nullptr;
        CWrapperProcess::SetEffectEntryForTests(nullptr);
    }

    int32_t Reference() const { return fReference; }
    // The host's records for offline rendering: the block's buffers, in place.
    void Place(Audio& audio) {
        for (int c = 0; c < 2; ++c) {
            fIn[c].buffer = audio.work[c].data();
            fIn[c].sampleCount = audio.frames;
            fOut[c].buffer = audio.work[c].data();
            fOut[c].sampleCount = audio.frames;
        }
    }

    bool ok = false;

private:
    uint32_t fType;
    int32_t fReference = 0;
    CWrapperProcessGroup* fGroup = nullptr;
    SHostPortRecord fIn[2]{};
    SHostPortRecord fOut[2]{};
};

// The engine's side of one render callback call: context and block information as the engine
// builds them, the slots pointing at the block's buffers.
struct EngineCall {
    EngineCall(const SimPublishedPlugIn& plugin, Audio& audio, std::vector<float>& silence) {
        context[kHostContextCustomDataWord] = reinterpret_cast<HostWord>(plugin.sharedData);
        for (int c = 0; c < 2; ++c) {
            in[c] = audio.work[c].data();
            out[c] = audio.work[c].data();
            context[kHostContextFirstSlotWord + size_t(c)] = reinterpret_cast<HostWord>(&in[c]);
            context[kHostContextFirstSlotWord + 2 + size_t(c)] = reinterpret_cast<HostWord>(&out[c]);
        }
        info.silence = silence.data();
        info.sampleCount = audio.frames;
        callback = plugin.renderCallback;
    }
    int32_t Run() { return callback(context, &info); }

    HostWord context[kHostContextFirstSlotWord + 4] = {};
    float* in[2] = {};
    float* out[2] = {};
    SHostBlockInfo info{};
    HostRenderCallback callback = nullptr;
};

// ---- Benchmarks ---------------------------------------------------------------------------------

void BM_Memcpy(benchmark::State& state) {
    const auto block = int32_t(state.range(0));
    Audio audio(block);
    std::vector<float> target[2] = {std::vector<float>(size_t(block)), std::vector<float>(size_t(block))};
    for (auto _ : state) {
        for (int c = 0; c < 2; ++c)
            std::memcpy(target[c].data(), audio.source[c].data() + audio.position, size_t(block) * sizeof(float));
        audio.position = (audio.position + size_t(block)) % size_t(Audio::kSpan - block);
        benchmark::DoNotOptimize(target[0].data());
        benchmark::ClobberMemory();
    }
    Report(state, block, 0);
}

void BM_Direct(benchmark::State& state, Effect which) {
    const auto block = int32_t(state.range(0));
    Audio audio(block);
    AEffect* effect = EntryOf(which)(&DirectHost);
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, 44100.0f);
    effect->dispatcher(effect, effSetBlockSize, 0, kFramesPerCall, nullptr, 0.0f);
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    long allocations = 0;
    for (auto _ : state) {
        audio.Next();
        const long before = bench::Allocations();
        for (int32_t done = 0; done < block; done += kFramesPerCall) {
            const int32_t frames = std::min(kFramesPerCall, block - done);
            float* channels[2] = {audio.work[0].data() + done, audio.work[1].data() + done};
            effect->processReplacing(effect, channels, channels, frames);
        }
        allocations += bench::Allocations() - before;
        benchmark::DoNotOptimize(audio.work[0].data());
    }
    effect->dispatcher(effect, effMainsChanged, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    Report(state, block, allocations);
}

void BM_RealTime(benchmark::State& state, Effect which) {
    const auto block = int32_t(state.range(0));
    Audio audio(block);
    std::vector<float> silence(static_cast<size_t>(block));
    Module module(kRealTime, which);
    const int32_t index = sim_objects_find_plugin(kRealTime, module.Reference());
    SimPublishedPlugIn plugin{};
    if (!module.ok || index < 0 || sim_objects_plugin(index, &plugin) == 0 || plugin.renderCallback == nullptr ||
        plugin.sharedData == nullptr) {
        state.SkipWithError("no published real-time process");
        return;
    }
    EngineCall call(plugin, audio, silence);
    long allocations = 0;
    for (auto _ : state) {
        audio.Next();
        const long before = bench::Allocations();
        if (call.Run() != 0) {
            state.SkipWithError("the render callback failed");
            break;
        }
        allocations += bench::Allocations() - before;
        benchmark::DoNotOptimize(audio.work[0].data());
    }
    Report(state, block, allocations);
}

void BM_Offline(benchmark::State& state, Effect which) {
    const auto block = int32_t(state.range(0));
    Audio audio(block);
    Module module(kOffline, which);
    if (!module.ok) {
        state.SkipWithError("no offline process");
        return;
    }
    long allocations = 0;
    for (auto _ : state) {
        audio.Next();
        module.Place(audio);
        int32_t count = 0;
        const long before = bench::Allocations();
        Routine(sel::kRenderAndCount, kOffline, module.Reference(), &count);
        allocations += bench::Allocations() - before;
        benchmark::DoNotOptimize(audio.work[0].data());
    }
    Report(state, block, allocations);
}

void Blocks(benchmark::internal::Benchmark* b) {
    for (int64_t block : {64, 128, 256, 512, 1024}) b->Arg(block);
}

BENCHMARK(BM_Memcpy)->Apply(Blocks);
BENCHMARK_CAPTURE(BM_Direct, noop, Effect::kNoOp)->Apply(Blocks);
BENCHMARK_CAPTURE(BM_RealTime, noop, Effect::kNoOp)->Apply(Blocks);
BENCHMARK_CAPTURE(BM_Offline, noop, Effect::kNoOp)->Apply(Blocks);
BENCHMARK_CAPTURE(BM_Direct, demo, Effect::kDemo)->Apply(Blocks);
BENCHMARK_CAPTURE(BM_RealTime, demo, Effect::kDemo)->Apply(Blocks);
BENCHMARK_CAPTURE(BM_Offline, demo, Effect::kDemo)->Apply(Blocks);

}  // namespace

BENCHMARK_MAIN();
