// The offline bridge process ('LSGa'): the host fills the ports and calls the render routine on
// its offline-processing thread.
#pragma once

#include "bridge/WrapperProcess.h"

class CWrapperBWPProcess : public CWrapperProcess {
public:
    int32_t Render(uint8_t bypass) override;
};

// Factory of the offline type: null when the allocation fails.
CEffectProcess* NewWrapperBWPProcess();
