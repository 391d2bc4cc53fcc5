// Module-wide values shared by the entry points, the routine dispatch and the framework.
#pragma once

#include <atomic>
#include <cstdint>

#include "host/HostTypes.h"
#include "os/Os.h"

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

// What the module entry knows of how the module was loaded and opened. The entry writes it; the
// framework only reads it, so that no lower layer calls up into the entry.
struct SModuleContext {
    // The module's own image, as stored at process attach.
    os::ModuleHandle instance = nullptr;
    // The module was opened through WinPlugInOpen: the framework then skips what only makes
    // sense inside the running engine.
    bool openedThroughWinPlugIn = false;
};
extern SModuleContext gModuleContext;

inline bool IsWinPlugInOpen() { return gModuleContext.openedThroughWinPlugIn; }
inline os::ModuleHandle ModuleInstance() { return gModuleContext.instance; }

// Module-wide views-off flag; views are off when it is set or when IsWinPlugInOpen().
void SetViewsOff(bool off);
bool ViewsOff();
