// The plug-in module's exports as the host sees them. The module defines them (plugin/entry);
// the stand-in host's driver looks them up by these names.
#pragma once

#include "host/HostTypes.h"

namespace ModuleExport {
constexpr const char* kNewPlugIn = "NewPlugIn";
constexpr const char* kWinPlugInOpen = "WinPlugInOpen";
constexpr const char* kWinPlugInClose = "WinPlugInClose";
constexpr const char* kGetRoutineDescriptor = "_PI_GetRoutineDescriptor";
}  // namespace ModuleExport

// The key that WinPlugInOpen accepts.
constexpr int32_t kWinPlugInOpenKey = 73;

// NewPlugIn(ignored) -> 16-bit error code.
using NewPlugInPtr = OSErr(HOSTCALL*)(int32_t);
// WinPlugInOpen(key) -> the open code widened with its sign, or -1 for a wrong key.
using WinPlugInOpenPtr = int32_t(HOSTCALL*)(int32_t key);
// WinPlugInClose() -> the close code widened with its sign.
using WinPlugInClosePtr = int32_t(HOSTCALL*)();
// _PI_GetRoutineDescriptor(selector, out routine) -> 0, or -9007 with the slot null.
using GetRoutineDescriptorPtr = OSErr(HOSTCALL*)(int32_t selector, void** routine);
// Every routine has the standard Windows convention and returns a 32-bit value; its argument
// list is the routine table's. A caller casts the slot to the matching function type.
