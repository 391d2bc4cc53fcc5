// The routine dispatch: runs one group function object inside the plug-in lock bracket and the
// exception barrier, so that nothing but a 32-bit code travels back to the host.
//
//   1. bracketed and the interface version is not 0: the group's LockPlugIn;
//   2. with the guard flag: a scoped guard over the module-wide guard handle around step 3;
//   3. run the object: std::bad_alloc answers -9006, CORBError its code, anything else -7401;
//   4. the matching UnlockPlugIn, on every path out of step 3;
//   5. the result.
//
// A routine that arrives while no process group exists (before NewPlugIn or after the module's
// last close) answers -7003 and the object is not run: there is nothing to call it on.
#pragma once

#include <cstdint>

#include "entry/GroupFunctions.h"

// Module-wide guard handle. Nothing in the module creates one, so it stays null and the guard
// adds no locking; it is kept so that a host-wide guard can be placed here without touching the
// routines.
extern void* gRoutineGuard;

// Scoped guard over the guard handle: records only whether the handle is set; takes no lock.
class CRoutineGuard {
public:
    explicit CRoutineGuard(void* handle) : fHeld(handle != nullptr) {}
    CRoutineGuard(const CRoutineGuard&) = delete;
    CRoutineGuard& operator=(const CRoutineGuard&) = delete;
    bool Held() const { return fHeld; }

private:
    bool fHeld;
};

// The two dispatch entries; every routine calls exactly one of them. Neither throws.
int32_t RunBracketed(SGenFuncRetLong& function, bool guard) noexcept;
int32_t RunUnbracketed(SGenFuncRetLong& function, bool guard) noexcept;
