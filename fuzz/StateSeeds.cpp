// Writes the seeds of the state fuzz targets from the real code: states that CPluginWrapper
// saves from configured probes in both layouts, and larkSong's own bank and program chunks, each
// behind the selector byte of its target (StateFuzz.h).
//
//   fuzz_state_seeds <folder>          writes the seeds into folder
//   fuzz_state_seeds --check <folder>  exits with 1 unless the seeds in folder are what it writes
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "StateFuzz.h"
#include "vsthost/PluginWrapper.h"
#include "larksong/LarkSong.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct SSeed {
    const char* name;
    Bytes bytes;
};

Bytes WithSelector(uint8_t selector, const uint8_t* data, size_t size) {
    Bytes out(size + 1, selector);
    std::copy(data, data + size, out.begin() + 1);
    return out;
}

// A probe of the given case, its programs renamed and their values changed through the wrapper,
// saved with the given program current.
Bytes WrapperState(const statefuzz::SWrapperCase& how, int32_t current) {
    probe::SetNextConfig(statefuzz::ProbeConfigFor(how));
    Bytes state;
    {
        CPluginWrapper wrapper(nullptr);
        if (wrapper.LoadEntry(&probe::Entry) != 0) return {};
        const char* names[] = {"Soft", "Edge", "Wide", "Low", "High", "Air", "Room"};
        for (int32_t p = 0; p < how.programs; ++p) {
            wrapper.Dispatch(effSetProgram, 0, p, nullptr, 0.0f);
            wrapper.Dispatch(effSetProgramName, 0, 0, const_cast<char*>(names[p]), 0.0f);
            for (int32_t i = 0; i < how.params; ++i)
                wrapper.SetParameter(i, 0.125f * float(p + 1) + 0.0625f * float(i));
        }
        wrapper.Dispatch(effSetProgram, 0, current, nullptr, 0.0f);
        int32_t size = 0;
        wrapper.GetChunk(nullptr, 0, &size);
        state.resize(size_t(size));
        if (wrapper.GetChunk(state.data(), size, &size) != 0) state.clear();
    }
    probe::Reset();
    return WithSelector(statefuzz::EncodeWrapperCase(how), state.data(), state.size());
}

// larkSong (program-chunk build) with program 3 renamed and changed, saved as its bank (index 0)
// or as program 3 (index 1), behind the selector that restores it.
Bytes LarkSongChunk(int32_t index) {
    AEffect* effect = larksong::Create(&statefuzz::VersionOnlyHost, larksong::StateLayout::ProgramChunk);
    if (effect == nullptr) return {};
    auto dispatch = [effect](int32_t opcode, int32_t idx, intptr_t value, void* ptr) {
        return effect->dispatcher(effect, opcode, idx, value, ptr, 0.0f);
    };
    dispatch(effOpen, 0, 0, nullptr);
    dispatch(effSetProgram, 0, 3, nullptr);
    dispatch(effSetProgramName, 0, 0, const_cast<char*>("Saved"));
    effect->setParameter(effect, larksong::kRatio, 0.5f);
    effect->setParameter(effect, larksong::kTime, 0.35f);
    void* data = nullptr;
    const intptr_t length = dispatch(effGetChunk, index, 0, &data);
    const Bytes out = length > 0 && data != nullptr
                          ? WithSelector(statefuzz::EncodeLarkSongCase({index, index == 0 ? 0 : 1}),
                                         static_cast<const uint8_t*>(data), size_t(length))
                          : Bytes{};
    dispatch(effClose, 0, 0, nullptr);
    return out;
}

// The bank with one value of program 0 that is not a number (once kept as it was, and saved so).
Bytes LarkSongBankWithNaN() {
    Bytes bank = LarkSongChunk(0);
    const size_t at = 1 + 16 + 24 + 4 * larksong::kRatio;
    if (bank.size() < at + 4) return {};
    for (size_t b = 0; b < 4; ++b) bank[at + b] = 0xFF;
    return bank;
}

std::vector<SSeed> Seeds() {
    return {
        {"wrapperstate-params", WrapperState({false, 3, 2, false}, 1)},
        {"wrapperstate-chunk", WrapperState({true, 2, 3, false}, 2)},
        {"larksong-bank", LarkSongChunk(0)},
        {"larksong-program", LarkSongChunk(1)},
        {"larksong-bank-nan", LarkSongBankWithNaN()},
    };
}

}  // namespace

int main(int argc, char** argv) {
    const bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
    if (argc != 2 && !check) {
        std::fprintf(stderr, "usage: fuzz_state_seeds [--check] <folder>\n");
        return 2;
    }
    const std::string folder = argv[argc - 1];
    int result = 0;
    for (const SSeed& seed : Seeds()) {
        const std::string path = folder + "/" + seed.name;
        if (seed.bytes.empty()) {
            std::fprintf(stderr, "fuzz_state_seeds: no state for %s\n", seed.name);
            return 1;
        }
        if (check) {
            std::ifstream in(path, std::ios::binary);
            const Bytes committed{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            if (committed != seed.bytes) {
                std::fprintf(stderr,
                             "fuzz_state_seeds: %s differs from what the code saves (%zu bytes, %zu expected)\n",
                             path.c_str(), committed.size(), seed.bytes.size());
                result = 1;
            }
        } else {
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(seed.bytes.data()), std::streamsize(seed.bytes.size()));
            if (!out) {
                std::fprintf(stderr, "fuzz_state_seeds: cannot write %s\n", path.c_str());
                return 1;
            }
        }
    }
    return result;
}
