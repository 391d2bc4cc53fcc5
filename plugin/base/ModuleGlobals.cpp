/*
 * Defines the module-wide values with their state before any entry point runs.
 */
#include "base/ModuleGlobals.h"

CProcessGroupInterface* gProcessGroup = nullptr;
int32_t gInterfaceVersion = 99;
HostCallbackProc gHostCallback = nullptr;
std::atomic<int32_t> gLiveObjects{0};
SModuleContext gModuleContext;

namespace {
bool sViewsOffFlag = false;
}

void SetViewsOff(bool off) { sViewsOffFlag = off; }

// SetViewsOff(false) cannot turn views on while IsWinPlugInOpen().
bool ViewsOff() { return sViewsOffFlag || IsWinPlugInOpen(); }
