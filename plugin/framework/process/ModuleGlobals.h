// Module-wide values shared by the entry points, the routine dispatch and the framework.
#pragma once

#include <atomic>
#include <cstdint>

#include "../../host/HostTypes.h"
#include "../../os/Os.h"

class CProcessGroupInterface;

// The module's one process group: set by NewPlugIn, cleared at the last close.
extern CProcessGroupInterface* gProcessGroup;
// Written only by SetInterfaceVersion (the group constructor stores 99). The dispatch skips the
// lock bracket when it is 0; routines choose their bracket form by it.
extern int32_t gInterfaceVersion;
// Set by the routine SetHostCallback; null until then.
extern HostCallbackProc gHostCallback;
// Incremented by every DOA::CUnknown construction, decremented by its destruction. Component
// objects may be released on the audio thread, so the count is atomic.
extern std::atomic<int32_t> gLiveObjects;

// Defined by the module entry (plugin/entry): true when the module was opened through
// WinPlugInOpen; the framework then skips what only makes sense inside the running engine.
bool IsWinPlugInOpen();
// Defined by the module entry: the module's own image as stored at process attach.
os::ModuleHandle ModuleInstance();

// Module-wide views-off flag; views are off when it is set or when IsWinPlugInOpen().
void SetViewsOff(bool off);
bool ViewsOff();
