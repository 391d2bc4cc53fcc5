// What the controls chunk costs: building and writing it, reading it, and the lookups of a
// restore, in which every key is empty and the rotating search must still take one comparison per
// control (so the cost per control stays flat as the control count grows).
#include <benchmark/benchmark.h>

#include <vector>

#include "framework/controls/ChunkDataParser.h"
#include "framework/controls/PluginControl.h"

namespace {

std::vector<uint32_t> Record(int32_t controls) {
    ChunkDataParser parser;
    for (int32_t i = 0; i < controls; ++i) parser.AddDouble("", 0.25 * i);
    std::vector<uint32_t> words(size_t(parser.GetRecordSize() + 3) / 4, 0);
    parser.Write(reinterpret_cast<SFicPlugInChunk*>(words.data()));
    return words;
}

void BuildAndWrite(benchmark::State& state) {
    const auto controls = int32_t(state.range(0));
    ChunkDataParser parser;
    std::vector<uint32_t> words = Record(controls);
    for (auto _ : state) {
        parser.Clear();
        for (int32_t i = 0; i < controls; ++i) parser.AddDouble("", 0.25 * i);
        parser.Write(reinterpret_cast<SFicPlugInChunk*>(words.data()));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * controls);
}
BENCHMARK(BuildAndWrite)->Arg(12)->Arg(100)->Arg(1000);

void ReadAndLookUp(benchmark::State& state) {
    const auto controls = int32_t(state.range(0));
    const std::vector<uint32_t> words = Record(controls);
    ChunkDataParser parser;
    for (auto _ : state) {
        parser.Read(reinterpret_cast<const SFicPlugInChunk*>(words.data()));
        double value = 0;
        for (int32_t i = 0; i < controls; ++i) parser.GetDouble("", &value);
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(state.iterations() * controls);
}
BENCHMARK(ReadAndLookUp)->Arg(12)->Arg(100)->Arg(1000);

// The texts that the host asks for while it draws its control lists.
void FormatValueText(benchmark::State& state) {
    CPluginControl_Linear control(2, "Frequency", 20, 20000, 1, 440, 0, &kUnitPrefixes[kUnitPrefixOne],
                                  &kUnitPrefixes[kUnitPrefixCount - 1]);
    control.SetPrecision(2);
    control.SetUnits("Hz");
    char text[32];
    int32_t q = 0;
    for (auto _ : state) {
        control.ValueToText(text, 10, q);
        q += 7919 * 65536;
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(FormatValueText);

}  // namespace

BENCHMARK_MAIN();
