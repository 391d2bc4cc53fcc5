// The component adaptor: wraps a port-driven effect process of a real-time type in a plug-in
// with ports, one worker and the custom data that tells the worker's render callback where the
// process and its port slots are. The engine then drives the process's RenderAndCount through
// the render callback.
#pragma once

#include <cstdint>

#include "base/Nonblocking.h"
#include "framework/adaptor/PlugIn.h"
#include "host/HostTypes.h"

class CEffectProcessBW;

class CAdaptorPlugIn : public CPlugIn {
public:
    static constexpr int32_t kNameLength = 64;
    // Samples of every render call when the process has no variable block size.
    static constexpr int32_t kFixedBlock = 32;

    // Builds the ports from the process's channel counts and its type's capabilities (5: key
    // input, 38: the alternative callback unless one is given, 41: stem info channels on both
    // sides, 48 with the engine's 'vqta': variable block size). Registers everything; publishing
    // is the caller's. A port that cannot be made throws CORBError -9006.
    CAdaptorPlugIn(const HostWord (&identity)[kIdentityWords], CEffectProcessBW* process, SHostPortRecord** inputSlots,
                   SHostPortRecord** outputSlots, HostRenderCallback callback = nullptr);
    // Deletes the ports, republishes without them, then the custom data, the worker and the
    // plug-in unregister.
    ~CAdaptorPlugIn() override;

    // The render callbacks. Both point the process's port records at the engine's buffers and
    // call RenderAndCount; when the ports cannot be served or the render fails, every output slot
    // of the context is pointed at the engine's silence buffer.
    // Default: a missing port fails the call; outputs get the sample count 0; the counter starts
    // at 0.
    static int32_t HOSTCALL DefaultRender(void* context, void* blockInfo) WRAPPER_NONBLOCKING;
    // Alternative: missing ports are skipped; outputs get the block's sample count; the counter
    // starts at the block information's counter start; without output port 1 nothing renders.
    static int32_t HOSTCALL AlternativeRender(void* context, void* blockInfo) WRAPPER_NONBLOCKING;

    CPlugInWorker& Worker() { return fWorker; }
    S_NIMBP_CustomDataAdmin& CustomData() { return fCustomData; }
    const char* Name() const { return fName; }
    int16_t InputCount() const { return fInputCount; }
    int16_t OutputCount() const { return fOutputCount; }

private:
    // Input ports 1 ... inputs (+ the key input's port), output ports 1 ... outputs, each in the
    // worker's lists too.
    void MakePorts(int32_t inputs, int32_t outputs, int32_t keyPort);
    void DeletePorts();

    int16_t fInputCount = 0;
    int16_t fOutputCount = 0;
    CPlugInWorker fWorker;
    S_NIMBP_CustomDataAdmin fCustomData;
    char fName[kNameLength] = {};
};
