// The real-time bridge process ('LSGm', 'LSGs'): rendered by the host's real-time engine through
// the component adaptor. Each host block goes through the effect in pieces of at most the frames
// per effect call; the master bypass plays the dry input delayed by the effect's latency, while
// the effect keeps running so that its state stays continuous. A block that the effect throws
// out of is silence; the host hears of it at the next idle.
#pragma once

#include "bridge/WrapperProcess.h"

class CWrapperNIMBProcess : public CWrapperProcess {
public:
    // The engine stops rendering through the adaptor before the wrapper and the buffers go.
    ~CWrapperNIMBProcess() override;

    int32_t Render(uint8_t bypass) override;
};

// Factory of the real-time types: null when the allocation fails.
CEffectProcess* NewWrapperNIMBProcess();
