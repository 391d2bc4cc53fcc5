/*
 * Counts the references to a component object and deletes it when the last one is released,
 * keeping a module-wide tally of living objects.
 */
#include "base/Unknown.h"

#include "base/CORBError.h"
#include "base/ModuleGlobals.h"

namespace DOA {

CUnknown::CUnknown(INondelegatingUnknown* outer) : fOuter(outer ? outer : this) { ++gLiveObjects; }

CUnknown::~CUnknown() { --gLiveObjects; }

int32_t HOSTCALL CUnknown::NonDelegatingQueryInterface(const SGuid& iid, void** object) {
    if (object == nullptr) return err::kNoInterface;
    if (iid == IID_IUnknown) {
        *object = static_cast<INondelegatingUnknown*>(this);
        NonDelegatingAddRef();
        return 0;
    }
    *object = nullptr;
    return err::kNoInterface;
}

uint32_t HOSTCALL CUnknown::NonDelegatingAddRef() { return uint32_t(++fRefCount); }

uint32_t HOSTCALL CUnknown::NonDelegatingRelease() {
    const int32_t count = --fRefCount;
    // After the delete the members are gone, so the answer comes from the local count.
    if (count == 0) delete this;
    return uint32_t(count);
}

}  // namespace DOA
