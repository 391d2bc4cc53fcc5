// The host callback of the wrapped effect.
#include "vsthost/HostCallback.h"

#include <cstring>

#include "vsthost/PluginWrapper.h"

const SCanDoEntry kCanDoTable[] = {
    {"sendVstEvents", 1},
    {"sendVstMidiEvent", 1},
    {"sendVstTimeInfo", 1},
    {"receiveVstEvents", 0},
    {"receiveVstMidiEvent", 0},
    {"receiveVstTimeInfo", 0},
    {"reportConnectionChanges", 0},
    {"acceptIOChanges", 0},
    {"sizeWindow", 1},
    {"asyncProcessing", 0},
    {"offline", 0},
    {"supplyIdle", 1},
    {"supportShell", 0},
    {"end", -1},
};

namespace {

// The instance that LoadPlugin stored in the record; none while the entry point still runs.
CPluginWrapper* Instance(AEffect* effect) {
    return effect != nullptr && effect->resvd1 != 0 ? reinterpret_cast<CPluginWrapper*>(effect->resvd1) : nullptr;
}

intptr_t CanDo(const char* text) {
    if (text == nullptr) return 0;
    for (const SCanDoEntry* entry = kCanDoTable; entry->answer != -1; ++entry)
        if (std::strcmp(entry->text, text) == 0) return entry->answer;
    return 0;
}

void CopyText(void* out, const char* text) {
    if (out != nullptr) std::memcpy(out, text, std::strlen(text) + 1);
}

}  // namespace

intptr_t VSTCALL HostCallback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    CPluginWrapper* instance = Instance(effect);
    switch (opcode) {
        case audioMasterAutomate:
            if (instance == nullptr) return 0;
            if (opt >= 0.0f && opt <= 1.0f) {
                instance->Notify([=](CPluginWrapperCallback& callback) { callback.OnParameterAutomated(index, opt); });
            } else {
                // Outside 0 to 1 (or not a number): the effect takes the parameter over.
                instance->LockParameter(index);
            }
            return 0;
        case audioMasterVersion: return 2;
        case audioMasterCurrentId: return kHostCurrentId;
        case audioMasterIOChanged:
            // Taken as an announcement of a new latency; the render follows it at a block boundary.
            if (instance != nullptr) instance->OnIOChanged();
            return 1;
        case audioMasterIdle:
            if (instance != nullptr) instance->Notify([](CPluginWrapperCallback& callback) { callback.OnHostIdle(); });
            return 0;
        case audioMasterPinConnected: return index == 0 || index == 1 ? 0 : 1;
        case audioMasterGetTime:
            // The request mask in value is not looked at: everything is always filled in.
            return instance != nullptr ? reinterpret_cast<intptr_t>(instance->GetTimeInfo()) : 0;
        case audioMasterGetSampleRate: return instance != nullptr ? instance->SampleRate() : kHostDefaultSampleRate;
        case audioMasterGetBlockSize: return instance != nullptr ? instance->GetBlockSize() : kHostDefaultBlockSize;
        case audioMasterGetVendorString: CopyText(ptr, kHostVendorString); return 0;
        case audioMasterGetProductString: CopyText(ptr, kHostProductString); return 0;
        case audioMasterVendorSpecific: return 1;
        case audioMasterCanDo: return CanDo(static_cast<const char*>(ptr));
        case audioMasterUpdateDisplay:
            if (instance != nullptr && instance->EntryReturned()) instance->UpdateCurrentProgram();
            return 0;
        default: return 0;
    }
}
