// The routine dispatch: runs one group function object inside the plug-in lock bracket and the
// exception barrier, so that nothing but a 32-bit code travels back to the host.
//
//   1. bracketed and the interface version is not 0: the group's LockPlugIn;
//   2. run the object: std::bad_alloc answers -9006, CORBError its code, anything else -7401;
//   3. the matching UnlockPlugIn, on every path out of step 2;
//   4. the result.
//
// A routine that arrives while no process group exists (before NewPlugIn or after the module's
// last close) answers -7003 and the object is not run: there is nothing to call it on.
#pragma once

#include <cstdint>

#include "entry/GroupFunctions.h"

// The two dispatch entries; every routine calls exactly one of them. Neither throws.
int32_t RunBracketed(SGenFuncRetLong& function) noexcept;
int32_t RunUnbracketed(SGenFuncRetLong& function) noexcept;
