// The process base of an audio effect, and its port-driven variant that the real-time and
// offline types create.
#pragma once

#include <cstdint>

#include "DSPProcess.h"

class CEffectProcess : public CDSPProcess {
public:
    CEffectProcess();
    ~CEffectProcess() override;

    // The type's effect-event hook.
    virtual int32_t HandleEffectEvent(EventRecord* event) { return 0; }
};

class CEffectProcessBW : public virtual CEffectProcess {
public:
    CEffectProcessBW();
    ~CEffectProcessBW() override;

    // Wraps the process in a component adaptor published to the host (real-time types only).
    int32_t AttachAdaptor(uint32_t manufacturerID, uint32_t productID, uint32_t typeID, void* hostContext,
                                  int32_t reference);
};
