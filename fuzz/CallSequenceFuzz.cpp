// Fuzz target for sequences of host calls through the routine table, against the stand-in host:
// processes of every type made and deleted, ports connected and disconnected, offline and real-time
// renders, chunks fetched and stored, controls read and set, idles, the host's own idle that
// delivers value requests, the view port closed, bypass and the sample rate, each with good and bad
// arguments (unknown types, stale references, control indices out of range, odd sizes, cut records,
// null pointers).
//
// The input is a list of operations: one byte picks the operation, the next bytes are its
// arguments (missing bytes read as 0). At most kMaxLive processes live at once and at most
// kMaxCreations are made per input (making a process is the costly part); whatever lives at the
// end is deleted. After every input nothing of the host may be left (objects, engine objects,
// handles, message names, the module's process count), every lock is free and the stand-in saw no
// misuse; anything else traps.
//
// As in a host, the module and its group stay loaded from one session to the next: the group is
// made with the first input and closed at exit (where it must close without a misuse and without a
// lock left). Between inputs only what an input may change goes back: the sample rate, the probe's
// instances and the stand-in's logs; what the group learnt of the last effect it saw stays, as in
// a host. A new group per input cost more than most inputs, and every group leaves its locks
// known to the stand-in for ever, so the fuzzer's leak check ran the heap scan after every input
// until it gave up on leak detection.
//
// Built with CALLSEQ_LARKSONG the processes run the demo effect instead of the probe.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "base/ModuleGlobals.h"
#include "bridge/WrapperProcess.h"
#include "bridge/WrapperProcessGroup.h"
#include "entry/RoutineTable.h"
#include "host/ObjectService.h"
#include "host/Selectors.h"
#include "simhost/SimHost.h"
#include "identity/ModuleIdentity.h"
#if defined(CALLSEQ_LARKSONG)
#include "larksong/LarkSong.h"
#else
#include "probe/ProbeEffect.h"
#endif

namespace {

constexpr int kMaxLive = 3;
constexpr int kMaxCreations = 2;
constexpr int kMaxOperations = 256;
constexpr int kPorts = 5;            // port numbers 0 to 4: 1 and 2 are real, the others out of range
constexpr int32_t kMaxBlock = 1024;  // the stand-in's maximum quantum

constexpr uint32_t kTypes[] = {identity::kMonoType, identity::kStereoType, identity::kOfflineType};

[[noreturn]] void Finding(const char* what) {
    std::fprintf(stderr, "callseq: %s\n", what);
    for (int32_t i = 0; i < sim_misuse_count(); ++i) {
        char text[256];
        sim_misuse_text(i, text, sizeof text);
        std::fprintf(stderr, "callseq: misuse %d: %s\n", int(i), text);
    }
    __builtin_trap();
}

template <class... A>
int32_t Routine(int32_t selector, A... args) {
    void* slot = nullptr;
    if (PI_GetRoutineDescriptor(selector, &slot) != 0 || slot == nullptr) Finding("a routine is missing");
    return reinterpret_cast<int32_t(HOSTCALL*)(A...)>(slot)(args...);
}

#if defined(CALLSEQ_LARKSONG)
AEffect* VSTCALL EffectEntry(audioMasterCallback host) {
    return larksong::Create(host, larksong::StateLayout::ProgramChunk);
}
void ConfigureNext(uint8_t) {}
void ForgetEffects() {}
#else
AEffect* VSTCALL EffectEntry(audioMasterCallback host) { return probe::Entry(host); }
// The next process's effect: a few parameters, some latency that really delays the audio.
void ConfigureNext(uint8_t choice) {
    static const int32_t kParams[] = {0, 1, 3, 6};
    static const int32_t kLatency[] = {0, 0, 5, 100};
    probe::Config config;
    config.numParams = kParams[choice & 3];
    config.initialDelay = kLatency[(choice >> 2) & 3];
    config.delayAudio = true;
    config.record = false;
    probe::SetNextConfig(config);
}
// The probe keeps every instance it built until told to forget them.
void ForgetEffects() { probe::Reset(); }
#endif

// The host's picture of what it holds, taken with no process alive.
struct Baseline {
    int32_t objects, engineObjects, handles, names, misuses;
};

Baseline Take() {
    return {sim_objects_live(), sim_engine_live_objects(), sim_handles_live(), sim_sds_name_count(),
            sim_misuse_count()};
}

CWrapperProcessGroup* gGroup = nullptr;
int32_t gSampleRate = 0;  // the group's rate as made; every input starts with it

// The group goes, and with it everything the stand-in held for it: the group must close without a
// misuse and without a lock left.
void CloseGroup() {
    delete gGroup;
    gGroup = nullptr;
    gProcessGroup = nullptr;
    gHostCallback = nullptr;
    ForgetEffects();
    if (sim_misuse_count() != 0) Finding("the host saw a misuse as the group closed");
    if (sim_lock_live_count() != 0) Finding("the group left a lock behind");
}

// The stand-in and the bridge group with the host callback (and so the object service) and every
// type, made once, as the host loads the module once.
void StartGroup() {
    if (gGroup != nullptr) return;
    sim_reset();
    CWrapperProcess::SetEffectEntryForTests(&EffectEntry);
    gGroup = new CWrapperProcessGroup();
    gProcessGroup = gGroup;
    gGroup->Initialize();
    Routine(sel::kSetHostCallback, sim_host_callback());
    Routine(sel::kEnableTypes, int32_t(1));
    Routine(sel::kEnableTypes, int32_t(3));
    gSampleRate = gGroup->GetSampleRate();
    sim_forget_logs();
    std::atexit(&CloseGroup);
}

// What an input may have changed goes back, so that every input starts alike: the sample rate,
// the probe's instances, and the stand-in's logs (which would otherwise grow without end).
void EndInput() {
    if (gGroup->GetSampleRate() != gSampleRate) Routine(sel::kSetSampleRate, gSampleRate);
    ForgetEffects();
    sim_forget_logs();
}

// The host's side of one process: its port records, which outlive any connection.
struct Slot {
    bool live = false;
    uint32_t type = 0;
    ProcRef ref = 0;
    SHostPortRecord ports[2][kPorts]{};  // inputs, outputs
};

struct Sequence {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    bool More() const { return at < size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    int32_t Word() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(Byte()) << (8 * i);
        return int32_t(v);
    }
};

Slot gSlots[kMaxLive];
SHostPortRecord gStray[2][kPorts]{};             // records connected through a reference that is not a slot's
std::vector<std::unique_ptr<float[]>> gBuffers;  // what the records point at since the last render
std::vector<ProcRef> gStale;                     // references of processes deleted during this input
std::vector<uint8_t> gLastChunk;                 // the last chunk record fetched, for stores
int gCreations = 0;

Slot* AnyLive(uint8_t pick) {
    for (int i = 0; i < kMaxLive; ++i) {
        Slot& s = gSlots[(pick + i) % kMaxLive];
        if (s.live) return &s;
    }
    return nullptr;
}

// A type and reference for a call: mostly a live process, else a stale reference, an unknown
// reference, the wrong type or an unknown type.
struct Target {
    uint32_t type;
    ProcRef ref;
    Slot* slot;  // the live process meant, or null
};

Target Pick(Sequence& in) {
    const uint8_t b = in.Byte();
    Slot* s = AnyLive(b >> 3);
    switch (b & 7) {
        case 5:
            if (!gStale.empty()) return {kTypes[b % 3], gStale[b % gStale.size()], nullptr};
            return {kTypes[b % 3], 0, nullptr};
        case 6: return {kTypes[(b >> 3) % 3], ProcRef(in.Word()), nullptr};
        case 7:
            if (s != nullptr) return {(b & 8) ? FourCC("XXXX") : kTypes[(b >> 4) % 3], s->ref, nullptr};
            return {0, 0, nullptr};
        default:
            if (s != nullptr) return {s->type, s->ref, s};
            return {kTypes[b % 3], 1, nullptr};
    }
}

void Create(Sequence& in) {
    const uint8_t b = in.Byte();
    const uint8_t config = in.Byte();
    Slot* free = nullptr;
    for (Slot& s : gSlots)
        if (!s.live) free = &s;
    if (b == 0xff) {  // an unknown type, or no place for the reference
        ProcRef ref = 0;
        if (Routine(sel::kCreateProcess, FourCC("nope"), &ref) == 0) Finding("an unknown type made a process");
        Routine(sel::kCreateProcess, kTypes[config % 3], static_cast<ProcRef*>(nullptr));
        if (gGroup->LiveProcessCount() !=
            int32_t(std::count_if(std::begin(gSlots), std::end(gSlots), [](const Slot& s) { return s.live; })))
            Finding("a process was made without a reference handed out");
        return;
    }
    if (free == nullptr || gCreations >= kMaxCreations) return;
    ++gCreations;
    ConfigureNext(config);
    ProcRef ref = 0;
    const uint32_t type = kTypes[b % 3];
    if (Routine(sel::kCreateProcess, type, &ref) != 0) return;
    *free = Slot{};
    free->live = true;
    free->type = type;
    free->ref = ref;
}

void Delete(Slot& s) {
    if (Routine(sel::kDeleteProcess, s.type, s.ref) != 0) Finding("deleting a live process failed");
    gStale.push_back(s.ref);
    s = Slot{};
}

void DeleteOp(Sequence& in) {
    const Target t = Pick(in);
    if (t.slot != nullptr) {
        Delete(*t.slot);
        return;
    }
    // Bad references and types must be refused without touching a live process.
    const int32_t live = gGroup->LiveProcessCount();
    Routine(sel::kDeleteProcess, t.type, t.ref);
    if (gGroup->LiveProcessCount() != live) {
        // The reference was a live process under its own type after all (a reused reference).
        for (Slot& s : gSlots)
            if (s.live && s.ref == t.ref && s.type == t.type) {
                gStale.push_back(s.ref);
                s = Slot{};
                return;
            }
        Finding("a bad reference deleted a process");
    }
}

void Connect(Sequence& in, bool connect) {
    const Target t = Pick(in);
    const uint8_t b = in.Byte();
    const int dir = b & 1;
    const int32_t port = int32_t((b >> 1) % kPorts);
    const bool null = (b & 0x40) != 0;
    if (connect) {
        SHostPortRecord* record = t.slot != nullptr ? &t.slot->ports[dir][port] : &gStray[dir][port];
        Routine(dir == 0 ? 30 : 31, t.type, t.ref, port, null ? intptr_t(0) : reinterpret_cast<intptr_t>(record));
    } else {
        Routine(dir == 0 ? 32 : 33, t.type, t.ref, port);
    }
}

// Before every render every record the host made holds a block of `frames` samples: those of
// the process rendered each a buffer of exactly that size (so that a read past it is seen), all
// others one shared buffer. No record points at the buffers of an earlier render.
float* NewBuffer(size_t frames, int32_t position) {
    gBuffers.emplace_back(new float[frames]);
    float* buffer = gBuffers.back().get();
    for (size_t i = 0; i < frames; ++i) buffer[i] = float((position + int32_t(i)) % 64) / 64.0f - 0.5f;
    return buffer;
}

void PointRecords(Slot* rendered, int32_t frames, int32_t position) {
    gBuffers.clear();
    float* shared = NewBuffer(size_t(frames), position);
    const SHostPortRecord other{shared, frames, 0, 1 << 20};
    for (Slot& s : gSlots)
        for (auto& side : s.ports)
            for (SHostPortRecord& record : side)
                record =
                    &s == rendered ? SHostPortRecord{NewBuffer(size_t(frames), position), frames, 0, 1 << 20} : other;
    for (auto& side : gStray)
        for (SHostPortRecord& record : side) record = other;
}

void RenderOffline(Sequence& in) {
    const Target t = Pick(in);
    const int32_t frames = 1 + int32_t(in.Byte()) * 2;
    const int32_t position = int32_t(in.Byte()) * 16;
    PointRecords(t.slot, frames, position);
    for (int16_t input = 0; input <= 2; ++input) {
        int32_t at = 0;
        Routine(sel::kGetInputPosition, t.type, t.ref, input, position, &at);
    }
    Routine(sel::kGetInputPosition, t.type, t.ref, int16_t(1), position, static_cast<int32_t*>(nullptr));
    // The offline type answers the samples it placed in the output records; a real-time process
    // takes the count as its render counter.
    int32_t rendered = 0;
    const int32_t r = Routine(sel::kRenderAndCount, t.type, t.ref, &rendered);
    if (r == 0 && t.slot != nullptr && t.type == identity::kOfflineType && (rendered < 0 || rendered > frames))
        Finding("an offline render claims more samples than its block");
    if ((in.Byte() & 3) == 0) Routine(sel::kRenderAndCount, t.type, t.ref, static_cast<int32_t*>(nullptr));
}

// One block of the real-time engine, on this thread: the context and block information as the
// engine builds them, from the published picture of the process.
void RenderRealtime(Sequence& in) {
    const Target t = Pick(in);
    const int32_t frames = 1 + int32_t(in.Byte()) * 4;
    if (t.slot == nullptr) return;
    const int32_t index = sim_objects_find_plugin(t.slot->type, t.slot->ref);
    SimPublishedPlugIn plugin{};
    if (index < 0 || sim_objects_plugin(index, &plugin) == 0 || plugin.renderCallback == nullptr ||
        plugin.sharedData == nullptr || plugin.sharedLength < int32_t(sizeof(SHostNIMBCustomData)))
        return;
    const auto* data = static_cast<const SHostNIMBCustomData*>(plugin.sharedData);
    const size_t slots = data->inputCount + (data->keyInputPort != 0 ? 1 : 0) + data->outputCount;
    const int32_t callFrames = data->variableBlockSize != 0 ? std::min(frames, kMaxBlock) : 32;
    const size_t length = size_t(std::max(callFrames, 32));

    // The engine's slots replace the records it serves; the others keep a block of their own.
    PointRecords(t.slot, int32_t(length), 0);
    std::vector<float*> slotBuffers;
    for (size_t k = 0; k < slots; ++k) slotBuffers.push_back(NewBuffer(length, int32_t(k) * 7));
    float* silence = NewBuffer(length, 0);
    std::fill(silence, silence + length, 0.0f);
    std::vector<float*> pointers(slots);
    std::vector<HostWord> context(kHostContextFirstSlotWord + slots, 0);
    context[kHostContextCustomDataWord] = reinterpret_cast<HostWord>(plugin.sharedData);
    for (size_t k = 0; k < slots; ++k) {
        pointers[k] = slotBuffers[k];
        context[kHostContextFirstSlotWord + k] = reinterpret_cast<HostWord>(&pointers[k]);
    }
    SHostBlockInfo info{};
    info.silence = silence;
    info.sampleCount = callFrames;
    const int blocks = 1 + (in.Byte() & 3);
    for (int b = 0; b < blocks; ++b) {
        info.counterStart = b * callFrames;
        plugin.renderCallback(context.data(), &info);
    }
}

void Chunks(Sequence& in) {
    const Target t = Pick(in);
    const uint8_t b = in.Byte();
    int32_t count = 0;
    Routine(sel::kGetChunkCount, t.type, t.ref, (b & 1) ? &count : nullptr);
    Routine(sel::kGetChunkCount, t.type, t.ref, &count);
    const int32_t index = int32_t(in.Byte() % 4) - 1;  // -1 to 2
    uint32_t id = 0;
    if (Routine(sel::kGetChunkID, t.type, t.ref, index, (b & 2) ? nullptr : &id) != 0 || (b & 2))
        id = uint32_t(in.Word());
    unsigned char name[32];
    Routine(sel::kGetChunkName, t.type, t.ref, id, (b & 4) ? nullptr : name);
    int32_t size = 0;
    if (Routine(sel::kGetChunkSize, t.type, t.ref, id, &size) != 0 || size < kChunkHeaderSize || size > (1 << 20)) {
        Routine(sel::kGetChunk, t.type, t.ref, id, static_cast<SFicPlugInChunk*>(nullptr));
        return;
    }
    // Exactly the size announced, so that a write past it is seen.
    std::vector<uint8_t> record(static_cast<size_t>(size));
    if (Routine(sel::kGetChunk, t.type, t.ref, id, reinterpret_cast<SFicPlugInChunk*>(record.data())) != 0) return;
    int32_t written;
    std::memcpy(&written, record.data(), 4);
    if (written < kChunkHeaderSize || written > size) Finding("a fetched chunk is larger than its announced size");
    record.resize(size_t(written));
    gLastChunk = record;
}

void StoreChunk(Sequence& in) {
    const Target t = Pick(in);
    const uint8_t mode = in.Byte();
    std::vector<uint8_t> record = gLastChunk;
    switch (mode % 5) {
        case 0:  // as fetched, maybe into another process or type
            break;
        case 1: {  // a few bytes changed
            const int edits = 1 + (mode >> 3) % 4;
            for (int e = 0; e < edits && !record.empty(); ++e) {
                const size_t at = in.Byte() % record.size();
                record[at] = in.Byte();
            }
            break;
        }
        case 2:  // cut short, its size field telling the truth
            record.resize(std::min(record.size(), size_t(in.Byte())));
            break;
        case 3: {  // made of the input
            const size_t length = in.Byte();
            record.clear();
            for (size_t i = 0; i < length && in.More(); ++i) record.push_back(in.Byte());
            break;
        }
        default:  // no record at all
            Routine(sel::kSetChunk, t.type, t.ref, uint32_t(in.Word()), static_cast<SFicPlugInChunk*>(nullptr));
            return;
    }
    if (record.size() < 24) {
        record.resize(24, 0);  // the chunk ID at 20 is read to pick the target
    }
    // The size field is bounded by the record's length (the host knows how long its record is);
    // a negative or small one stays.
    int32_t declared;
    std::memcpy(&declared, record.data(), 4);
    if (mode % 5 == 2 || (declared > 0 && size_t(declared) > record.size())) {
        declared = int32_t(record.size());
        std::memcpy(record.data(), &declared, 4);
    }
    uint32_t chunk;
    std::memcpy(&chunk, record.data() + 20, 4);
    if (mode & 0x80) chunk = uint32_t(in.Word());
    // An exact-size copy, so that any read past the record is seen.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[record.size()]);
    std::memcpy(exact.get(), record.data(), record.size());
    auto* header = reinterpret_cast<SFicPlugInChunk*>(exact.get());
    Routine(sel::kSetChunk, t.type, t.ref, chunk, header);
    if (record.size() >= size_t(kChunkHeaderSize)) {
        uint8_t equal = 0;
        Routine(sel::kCompareChunk, t.type, t.ref, header, &equal);
    }
}

void Controls(Sequence& in) {
    const Target t = Pick(in);
    const uint8_t b = in.Byte();
    int16_t count = 0;
    Routine(sel::kGetControlCount, t.type, t.ref, (b & 1) ? nullptr : &count);
    Routine(sel::kGetControlCount, t.type, t.ref, &count);
    // Mostly a control that exists, else 0, one past the end, or any index.
    int32_t control;
    switch ((b >> 1) & 3) {
        case 0:
        case 1: control = count > 0 ? 1 + in.Byte() % count : 1; break;
        case 2: control = (in.Byte() & 1) ? count + 1 : 0; break;
        default: control = in.Word(); break;
    }
    const int32_t value = (b & 8) ? in.Word() : int32_t(uint32_t(in.Byte()) << 23);
    const bool nulls = (b & 0x10) != 0;
    int16_t flag = 0;
    int32_t steps = 0, current = 0;
    unsigned char name[32];
    Routine(sel::kGetControlFlag, t.type, t.ref, control, nulls ? nullptr : &flag);
    Routine(sel::kGetControlStepCount, t.type, t.ref, control, nulls ? nullptr : &steps);
    Routine(sel::kAnswersZero43, int32_t(t.type), int32_t(t.ref), control, value);
    Routine(sel::kGetControlName, t.type, t.ref, control, nulls ? nullptr : name);
    Routine(sel::kGetControlValue, t.type, t.ref, control, nulls ? nullptr : &current);
    switch ((b >> 5) & 3) {
        case 0: Routine(sel::kSetControlValue, t.type, t.ref, control, value); break;
        case 1: Routine(sel::kSetControlValueInternal, t.type, t.ref, control, value); break;
        case 2: {
            // Sized texts into buffers of exactly the size the length allows (plus the NUL); a
            // length above 99 counts from 100.
            const int32_t length = int32_t(in.Byte() % 40) - 1 + ((b & 0x80) ? 100 : 0);
            const int32_t room = (length > 99 ? length - 100 : length);
            std::unique_ptr<unsigned char[]> text(new unsigned char[size_t(std::max(room, 0)) + 1]);
            Routine(sel::kGetControlValueTextSized, t.type, t.ref, control, value, nulls ? nullptr : text.get(),
                    length);
            break;
        }
        default: {
            const int32_t length = int32_t(in.Byte() % 40) - 1;
            std::unique_ptr<unsigned char[]> text(new unsigned char[size_t(std::max(length, 0)) + 1]);
            int16_t result = 0;
            Routine(sel::kGetControlNameSized, t.type, t.ref, control, nulls ? nullptr : text.get(), length,
                    uint32_t(in.Word()), nulls ? nullptr : &result);
            break;
        }
    }
}

void Idle(Sequence& in) {
    const Target t = Pick(in);
    EventRecord event{};
    Routine(sel::kIdleEvent, t.type, t.ref, (in.Byte() & 1) ? nullptr : &event);
}

// The host's idle: every value request the module sent goes back to the control that owns the
// name (routine 99), then every process idles.
void HostIdle() {
    SimValueRequest request{};
    while (sim_sds_take_value_request(&request) != 0) {
        for (Slot& s : gSlots) {
            if (!s.live) continue;
            int32_t instance = 0;
            SimNameInfo name{};
            if (sim_sds_name_info(request.nameID, &name) == 0) break;
            if (Routine(sel::kGetInstanceNameID, s.type, s.ref, &instance) != 0 || instance != name.parent) continue;
            int16_t count = 0;
            Routine(sel::kGetControlCount, s.type, s.ref, &count);
            for (int32_t i = 1; i <= count; ++i) {
                int32_t id = 0;
                if (Routine(sel::kGetControlNameID, s.type, s.ref, i, &id) == 0 && id == request.nameID)
                    Routine(sel::kSetControlValueInternal, s.type, s.ref, i, request.value);
            }
        }
    }
    for (Slot& s : gSlots) {
        if (!s.live) continue;
        EventRecord event{};
        Routine(sel::kIdleEvent, s.type, s.ref, &event);
    }
}

void Bypass(Sequence& in) {
    const Target t = Pick(in);
    const uint8_t b = in.Byte();
    Routine(sel::kSetBypassState, t.type, t.ref, int32_t(b >> 2) - 1, uint8_t(b & 1 ? 1 : (b & 2) ? 0x80 : 0));
    uint8_t on = 0;
    Routine(sel::kGetBypassState, t.type, t.ref, int32_t(b >> 4), (b & 2) ? nullptr : &on);
}

void SampleRate(Sequence& in) {
    static const int32_t kRates[] = {44100, 48000, 96000, 22050, 192000, 0, -1, 1, 8000, 1000000};
    const uint8_t b = in.Byte();
    Routine(sel::kSetSampleRate, b < 10 * 20 ? kRates[b % 10] : in.Word());
}

void ViewPort(Sequence& in) {
    const Target t = Pick(in);
    Routine(sel::kSetViewPort, t.type, t.ref, static_cast<GrafPtr>(nullptr));
}

// Everything made for the input is gone again and every lock is free.
void Check(const Baseline& baseline) {
    if (gGroup->LiveProcessCount() != 0) Finding("the module still counts a process");
    const Baseline now = Take();
    if (now.objects != baseline.objects) Finding("a host object was left registered");
    if (now.engineObjects != baseline.engineObjects) Finding("an engine object was left");
    if (now.handles != baseline.handles) Finding("a memory handle was left");
    if (now.names != baseline.names) Finding("a message name was left reserved");
    if (now.misuses != baseline.misuses) Finding("the host saw a misuse");
    for (int32_t i = 0; i < sim_lock_count(); ++i) {
        SimLockInfo lock{};
        if (sim_lock_info(i, &lock) != 0 && lock.depth != 0) Finding("a lock was left held");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartGroup();
    const Baseline baseline = Take();
    gStale.clear();
    gLastChunk.clear();
    gCreations = 0;

    Sequence in{data, size};
    for (int op = 0; op < kMaxOperations && in.More(); ++op) {
        switch (in.Byte() % 14) {
            case 0: Create(in); break;
            case 1: DeleteOp(in); break;
            case 2: Connect(in, true); break;
            case 3: Connect(in, false); break;
            case 4: RenderOffline(in); break;
            case 5: RenderRealtime(in); break;
            case 6: Chunks(in); break;
            case 7: StoreChunk(in); break;
            case 8: Controls(in); break;
            case 9: Idle(in); break;
            case 10: HostIdle(); break;
            case 11: Bypass(in); break;
            case 12: SampleRate(in); break;
            default: ViewPort(in); break;
        }
    }
    for (Slot& s : gSlots)
        if (s.live) Delete(s);
    gBuffers.clear();
    for (auto& side : gStray)
        for (SHostPortRecord& record : side) record = SHostPortRecord{};
    // Requests for controls of processes that are gone go nowhere.
    SimValueRequest request{};
    while (sim_sds_take_value_request(&request) != 0) {
    }
    Check(baseline);
    EndInput();
    return 0;
}
