// What larkSong's processReplacing costs per sample: a 512-frame stereo block at 44.1 kHz, peak
// detection at 20:1 above -20 dB, so the detector, the gain and the delay line all work. Two
// inputs: a loud sine, and a falling sawtooth that keeps the detector's window full of candidate
// peaks and empties it at once every 1024 samples. The counter "allocs" counts the allocations
// made by the calls themselves and must stay 0: the audio path allocates nothing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "CountingNew.h"
#include "larksong/LarkSong.h"

namespace {

intptr_t VSTCALL Host(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

enum class Signal { kSine, kFallingSaw };

void ProcessReplacing(benchmark::State& state, Signal signal) {
    constexpr int32_t kFrames = 512;
    constexpr int32_t kBlocks = 16;  // the input runs through several blocks before it repeats
    AEffect* effect = larksong::Create(&Host, larksong::StateLayout::ProgramChunk);
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, 44100.0f);
    effect->setParameter(effect, larksong::kProcess, 0.5f);  // Peak
    effect->setParameter(effect, larksong::kRatio, 1.0f);    // 20:1
    effect->setParameter(effect, larksong::kCompression, 0.5f);  // -20 dB
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);

    std::vector<float> input(size_t(kFrames) * kBlocks);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = signal == Signal::kSine ? float(std::sin(2.0 * std::numbers::pi * 997.0 * double(i) / 44100.0))
                                           : 1.0f - float(i % 1024) / 1024.0f;
    std::vector<float> left(kFrames), right(kFrames);
    float* outputs[2] = {left.data(), right.data()};
    long allocations = 0;
    int32_t block = 0;
    for (auto _ : state) {
        float* inputs[2] = {input.data() + size_t(block) * kFrames, input.data() + size_t(block) * kFrames};
        block = (block + 1) % kBlocks;
        const long before = bench::Allocations();
        effect->processReplacing(effect, inputs, outputs, kFrames);
        allocations += bench::Allocations() - before;
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
    }
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    state.counters["per_frame"] = benchmark::Counter(double(state.iterations()) * kFrames,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs"] = double(allocations);
    if (allocations != 0) state.SkipWithError("processReplacing allocated");
}
BENCHMARK_CAPTURE(ProcessReplacing, sine, Signal::kSine);
BENCHMARK_CAPTURE(ProcessReplacing, falling_saw, Signal::kFallingSaw);

}  // namespace

BENCHMARK_MAIN();
