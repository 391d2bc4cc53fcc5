#include "EffectProcess.h"

#include "CORBError.h"

CEffectProcess::CEffectProcess() = default;
CEffectProcess::~CEffectProcess() = default;

CEffectProcessBW::CEffectProcessBW() = default;
CEffectProcessBW::~CEffectProcessBW() = default;

int32_t CEffectProcessBW::AttachAdaptor(uint32_t, uint32_t, uint32_t, void*, int32_t) {
    // No component adaptor is available to wrap the process.
    return err::kMissing;
}
