/*
 * Routes the unknown slots of a process type to its outer unknown, so one reference count serves
 * it, and refuses both card operations with kReserved.
 */
#include "framework/process/DSPProcessType.h"

#include "base/CORBError.h"

CDSPProcessType::CDSPProcessType() = default;
CDSPProcessType::~CDSPProcessType() = default;

int32_t HOSTCALL CDSPProcessType::QueryInterface(const DOA::SGuid& iid, void** object) {
    return fOuter->NonDelegatingQueryInterface(iid, object);
}

uint32_t HOSTCALL CDSPProcessType::AddRef() { return fOuter->NonDelegatingAddRef(); }

uint32_t HOSTCALL CDSPProcessType::Release() { return fOuter->NonDelegatingRelease(); }

// No DSP card serves this module's types.
int32_t HOSTCALL CDSPProcessType::SetCardResourceValue(int32_t) { return err::kReserved; }

int32_t HOSTCALL CDSPProcessType::GetCardResourceValue(int32_t* value) {
    // Zeroed even though the call is refused, so the caller does not read an unset value.
    if (value) *value = 0;
    return err::kReserved;
}
