// The seam between a port-driven process of a real-time type and the component adaptor that
// wraps it for the engine's render callbacks. The process knows its adaptor only as a
// CAdaptorPlugIn pointer; the adaptor layer installs the hooks that make and destroy it when it
// is linked. Without them no adaptor can be made (AttachAdaptor answers -9006).
#pragma once

#include <cstdint>

#include "host/HostTypes.h"

class CAdaptorPlugIn;
class CEffectProcessBW;

// The identity a real-time process's adaptor registers under.
struct SRenderPortIdentity {
    uint32_t manufacturerID = 0;
    uint32_t productID = 0;
    uint32_t typeID = 0;
    void* hostContext = nullptr;
    int32_t reference = 0;
};

class CRenderPortHooks {
public:
    // Makes the adaptor over the process's port slots and publishes it: null when out of memory;
    // a failure on the way throws CORBError or std::bad_alloc, and nothing is left registered.
    virtual CAdaptorPlugIn* Attach(const SRenderPortIdentity& identity, CEffectProcessBW& process,
                                   SHostPortRecord** inputSlots, SHostPortRecord** outputSlots) const = 0;
    // Takes an adaptor down: it unregisters, so the engine stops rendering through it.
    virtual void Destroy(CAdaptorPlugIn* adaptor) const = 0;

protected:
    ~CRenderPortHooks() = default;
};

// The installed hooks (null when the adaptor is not linked). Installing answers the previous.
const CRenderPortHooks* RenderPortHooks();
const CRenderPortHooks* SetRenderPortHooks(const CRenderPortHooks* hooks);
