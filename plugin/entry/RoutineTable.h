// The routine table: the host asks _PI_GetRoutineDescriptor for the address of the routine behind
// each selector (0 to sel::kLast). Every routine has the standard Windows convention, packs its
// arguments into a group function object and runs it through the dispatch; it answers the
// operation's 32-bit error code (selectors 73 and 74 answer a pointer instead).
#pragma once

#include <cstdint>

#include "host/HostCall.h"
#include "host/HostTypes.h"
#include "host/Selectors.h"

// Number of selector slots (0 to sel::kLast).
constexpr int32_t kRoutineSlotCount = sel::kSlotCount;

extern "C" {
// Stores null in *routine, then for an assigned selector the routine's address and answers 0;
// any other selector answers -9007 and leaves the slot null. A null slot pointer answers -7401
// and writes nothing. Exported as "_PI_GetRoutineDescriptor".
HOST_EXPORT OSErr HOSTCALL PI_GetRoutineDescriptor(int32_t selector, void** routine)
    HOST_EXPORT_NAME("_PI_GetRoutineDescriptor");
}
