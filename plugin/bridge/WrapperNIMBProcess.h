// The real-time bridge process ('LSGm', 'LSGs'): rendered by the host's real-time engine through
// the component adaptor.
#pragma once

#include "bridge/WrapperProcess.h"

class CWrapperNIMBProcess : public CWrapperProcess {
public:
    int32_t Render(uint8_t bypass) override;
};

// Factory of the real-time types: null when the allocation fails.
CEffectProcess* NewWrapperNIMBProcess();
