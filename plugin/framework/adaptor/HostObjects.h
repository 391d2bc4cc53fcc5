// The host's object service as the component objects use it: fetched through the host callback
// on first use, held until the module is unloaded, and switched off for good when the host does
// not offer it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/ObjectService.h"

namespace hostobjects {

// The service, or null. While no host callback is set nothing is fetched and a later call tries
// again; a host that answers the request with an error or no object disables the service for the
// rest of the module's life.
SHostObjectService* Service();
bool Disabled();

// The three operations; each does nothing while there is no service. An object that was not
// registered (no service at the time) sends nothing and unregisters nothing, so callers keep the
// answer of Register.
bool Register(void* object, int32_t kind);
void Unregister(void* object);
void Notify(void* object, const HostWord* words, size_t wordCount);

// What unloading the module does to the held service (in-process tests load the module's code
// once for many hosts).
void Forget();

}  // namespace hostobjects
