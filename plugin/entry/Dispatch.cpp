#include "entry/Dispatch.h"

#include <new>

#include "base/CORBError.h"

namespace {

// Classifies the exception in flight; only called from inside a catch handler.
int32_t CodeOfCurrentException() noexcept {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return err::kOutOfMemory;
    } catch (const CORBError& error) {
        return error.Code();
    } catch (...) {
        return err::kUnexpected;
    }
}

int32_t ProtectedRun(SGenFuncRetLong& function) noexcept {
    try {
        return function.Run();
    } catch (...) {
        return CodeOfCurrentException();
    }
}

int32_t Dispatch(SGenFuncRetLong& function, bool bracket) noexcept {
    // Read both module-wide values once, so that the unlock always matches the lock even if the
    // operation changes them.
    CProcessGroupInterface* const group = gProcessGroup;
    if (group == nullptr) return err::kNoProcessGroup;
    const bool locked = bracket && gInterfaceVersion != 0;

    if (locked) {
        try {
            group->LockPlugIn();
        } catch (...) {
            // Not entered: the operation does not run and there is nothing to leave.
            return CodeOfCurrentException();
        }
    }

    int32_t result = ProtectedRun(function);

    if (locked) {
        try {
            group->UnlockPlugIn();
        } catch (...) {
            const int32_t code = CodeOfCurrentException();
            if (result == 0) result = code;
        }
    }
    return result;
}

}  // namespace

int32_t RunBracketed(SGenFuncRetLong& function) noexcept { return Dispatch(function, true); }

int32_t RunUnbracketed(SGenFuncRetLong& function) noexcept { return Dispatch(function, false); }
