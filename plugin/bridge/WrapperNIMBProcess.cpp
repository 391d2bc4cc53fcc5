#include "bridge/WrapperNIMBProcess.h"

#include <new>

// Until the real-time render lands the audio passes through dry.
int32_t CWrapperNIMBProcess::Render(uint8_t) { return RenderDry(); }

CEffectProcess* NewWrapperNIMBProcess() { return new (std::nothrow) CWrapperNIMBProcess(); }
