// Fuzz target for settings records applied to a live bridge process through the routine table:
// every record is stored, compared, sized and fetched again, as the host does when it restores
// and saves a session, without touching a byte beyond the record.
//
// The input: one byte that picks the chunk the record is handed to (0 the controls chunk 'elck',
// 1 the effect's state 'All ', anything else the chunk the record names), then the record. Its
// size field is bounded by the record's length (the host's container knows how long the record
// is), a negative or small size stays as it is. One process on the probe effect takes every
// input (a new one each time would cost more than the input itself); whatever an input leaves
// behind must still save whole.
//
// With WRAPPER_FUZZ_WRITE_SEEDS=<folder> the first call writes the records of a fresh process
// there as seeds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/ModuleGlobals.h"
#include "bridge/WrapperProcess.h"
#include "bridge/WrapperProcessGroup.h"
#include "entry/RoutineTable.h"
#include "probe/ProbeEffect.h"
#include "simhost/SimHost.h"
#include "host/Selectors.h"
#include "identity/ModuleIdentity.h"

namespace {

constexpr uint32_t kType = identity::kOfflineType;
constexpr uint32_t kControlsChunk = FourCC("elck");
constexpr uint32_t kStateChunk = FourCC("All ");

template <class... A>
int32_t Routine(int32_t selector, A... args) {
    void* slot = nullptr;
    if (PI_GetRoutineDescriptor(selector, &slot) != 0 || slot == nullptr) __builtin_trap();
    return reinterpret_cast<int32_t(HOSTCALL*)(A...)>(slot)(args...);
}

// The bridge's group, made once, without the message service; its processes run the probe.
void StartGroup() {
    static bool started = false;
    if (started) return;
    started = true;
    sim_reset();
    sim_gestalt_remove(FourCC("hsds"));
    CWrapperProcess::SetEffectEntryForTests(&probe::Entry);
    auto* group = new CWrapperProcessGroup();
    gProcessGroup = group;
    group->Initialize();
    group->EnableTypes(1);
}

probe::Config ProbeConfig() {
    probe::Config config;
    config.numParams = 6;
    config.record = false;
    return config;
}

std::vector<uint8_t> Fetch(ProcRef ref, uint32_t chunk) {
    int32_t size = 0;
    if (Routine(sel::kGetChunkSize, kType, ref, chunk, &size) != 0 || size < kChunkHeaderSize) return {};
    std::vector<uint8_t> record(static_cast<size_t>(size));
    if (Routine(sel::kGetChunk, kType, ref, chunk, reinterpret_cast<SFicPlugInChunk*>(record.data())) != 0) return {};
    int32_t written;
    std::memcpy(&written, record.data(), 4);
    if (written < kChunkHeaderSize || written > size) __builtin_trap();  // past what the host was told
    record.resize(size_t(written));
    return record;
}

void WriteSeeds(ProcRef ref) {
    const char* folder = std::getenv("WRAPPER_FUZZ_WRITE_SEEDS");
    if (folder == nullptr) return;
    const struct {
        uint8_t selector;
        uint32_t chunk;
        const char* name;
    } seeds[] = {{0, kControlsChunk, "settings-elck"}, {1, kStateChunk, "settings-state"}};
    for (const auto& seed : seeds) {
        std::vector<uint8_t> bytes{seed.selector};
        const std::vector<uint8_t> record = Fetch(ref, seed.chunk);
        bytes.insert(bytes.end(), record.begin(), record.end());
        const std::string path = std::string(folder) + "/" + seed.name;
        if (std::FILE* out = std::fopen(path.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
        }
    }
}

// The one process, made with the group.
ProcRef Process() {
    static ProcRef ref = [] {
        StartGroup();
        probe::SetNextConfig(ProbeConfig());
        ProcRef made = 0;
        if (Routine(sel::kCreateProcess, kType, &made) != 0) __builtin_trap();
        WriteSeeds(made);
        return made;
    }();
    return ref;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ProcRef ref = Process();

    if (size >= 1 + sizeof(int32_t)) {
        // An exact-size copy, so that any read past the end is a heap overflow the sanitizer sees.
        std::vector<uint8_t> record(data + 1, data + size);
        int32_t declared;
        std::memcpy(&declared, record.data(), sizeof declared);
        if (declared > 0 && size_t(declared) > record.size()) {
            declared = int32_t(record.size());
            std::memcpy(record.data(), &declared, sizeof declared);
        }
        uint32_t chunk = data[0] == 0 ? kControlsChunk : data[0] == 1 ? kStateChunk : 0;
        if (chunk == 0 && record.size() >= 24) std::memcpy(&chunk, record.data() + 20, 4);
        auto* header = reinterpret_cast<SFicPlugInChunk*>(record.data());
        Routine(sel::kSetChunk, kType, ref, chunk, header);
        uint8_t equal = 0;
        Routine(sel::kCompareChunk, kType, ref, header, &equal);
        // What the process holds now saves whole and within the sizes it announces.
        int16_t count = 0;
        Routine(sel::kGetControlCount, kType, ref, &count);
        for (int32_t i = 1; i <= count; ++i) {
            int32_t value = 0;
            Routine(sel::kGetControlValue, kType, ref, i, &value);
        }
        Fetch(ref, kControlsChunk);
        Fetch(ref, kStateChunk);
    }
    return 0;
}
