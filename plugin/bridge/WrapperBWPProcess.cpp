#include "bridge/WrapperBWPProcess.h"

#include <new>

// Until the offline render lands the audio passes through dry.
int32_t CWrapperBWPProcess::Render(uint8_t) { return RenderDry(); }

CEffectProcess* NewWrapperBWPProcess() { return new (std::nothrow) CWrapperBWPProcess(); }
