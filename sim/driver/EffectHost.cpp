#include "driver/EffectHost.h"

#include <cstdio>

#include "bridge/Vst2.h"

namespace simdriver::vst2 {
namespace {

// The host callback of the reference host: the version, the rate and the block size; every other
// request is answered 0 (not supported), as a plain host does.
intptr_t VSTCALL ReferenceHostCallback(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    switch (opcode) {
        case audioMasterVersion:
            return Effect::kHostVersion;
        case audioMasterGetSampleRate:
            return intptr_t(Effect::kSampleRate);
        case audioMasterGetBlockSize:
            return Effect::kBlockSize;
        default:
            return 0;
    }
}

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", unsigned(value));
    return text;
}

}  // namespace

std::string FlagsText(int32_t flags) {
    static const struct {
        int32_t bit;
        const char* name;
    } kNames[] = {{effFlagsHasEditor, "editor"},
                  {effFlagsCanReplacing, "replacing"},
                  {effFlagsProgramChunks, "chunks"},
                  {effFlagsIsSynth, "synth"},
                  {effFlagsNoSoundInStop, "no-sound-in-stop"}};
    std::string text;
    uint32_t rest = uint32_t(flags);
    for (const auto& n : kNames) {
        if ((flags & n.bit) == 0) continue;
        if (!text.empty()) text += ' ';
        text += n.name;
        rest &= ~uint32_t(n.bit);
    }
    if (rest != 0) text += (text.empty() ? "" : " ") + Hex(rest);
    return text.empty() ? "none" : text;
}

bool Effect::Open(void* entry, std::string& error) {
    Close();
    if (entry == nullptr) {
        error = "no entry point";
        return false;
    }
    AEffect* record = reinterpret_cast<VstEntryProc>(entry)(&ReferenceHostCallback);
    if (record == nullptr) {
        error = "the entry point returned no effect";
        return false;
    }
    if (record->magic != kEffectMagic) {
        error = "bad magic " + Hex(uint32_t(record->magic));
        return false;
    }
    if (record->dispatcher == nullptr) {
        error = "the effect has no dispatcher";
        return false;
    }
    effect_ = record;
    record->dispatcher(record, effOpen, 0, 0, nullptr, 0.0f);
    record->dispatcher(record, effSetSampleRate, 0, 0, nullptr, kSampleRate);
    record->dispatcher(record, effSetBlockSize, 0, kBlockSize, nullptr, 0.0f);
    facts_.uniqueID = record->uniqueID;
    facts_.version = record->version;
    facts_.inputs = record->numInputs;
    facts_.outputs = record->numOutputs;
    facts_.parameters = record->numParams;
    facts_.programs = record->numPrograms;
    facts_.flags = record->flags;
    facts_.latency = record->initialDelay;
    return true;
}

void Effect::Close() {
    if (effect_ == nullptr) return;
    effect_->dispatcher(effect_, effClose, 0, 0, nullptr, 0.0f);
    effect_ = nullptr;
}

}  // namespace simdriver::vst2
