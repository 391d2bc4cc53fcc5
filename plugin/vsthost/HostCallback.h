// The host function that the wrapped effect calls (the VST 2 host callback). One function for all
// instances: it finds its CPluginWrapper in the effect record's resvd1.
#pragma once

#include <cstdint>

#include "vsthost/Vst2.h"
#include "identity/ModuleIdentity.h"

// One answer to audioMasterCanDo.
struct SCanDoEntry {
    const char* text;
    int32_t answer;  // -1 closes the table
};

// The capabilities the host answers, in the order they are searched, closed by an "end" entry.
extern const SCanDoEntry kCanDoTable[];

// The product code the host reports for audioMasterCurrentId, and the vendor: the module's own.
constexpr int32_t kHostCurrentId = int32_t(identity::kProductID);
constexpr const char* kHostVendorString = identity::kManufacturerName;
constexpr const char* kHostProductString = "Vst2Nimb";
// What the host answers without an instance (while the entry point still runs).
constexpr int32_t kHostDefaultSampleRate = 44100;
constexpr int32_t kHostDefaultBlockSize = 1024;

intptr_t VSTCALL HostCallback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
