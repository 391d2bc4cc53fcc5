#include "framework/adaptor/HostObjects.h"

#include "base/ModuleGlobals.h"

namespace hostobjects {

namespace {
// Fetched, created and deleted on the thread that creates and deletes processes.
SHostObjectService* gService = nullptr;
bool gDisabled = false;
}  // namespace

SHostObjectService* Service() {
    if (gService != nullptr || gDisabled || gHostCallback == nullptr) return gService;
    SHostObjectService* service = nullptr;
    // The host writes the service into the address that stands in for the parameter block.
    const OSErr result = gHostCallback(kHostCallbackObjectService, nullptr, reinterpret_cast<Handle*>(&service));
    if (result != 0 || service == nullptr || service->ops == nullptr) {
        gDisabled = true;
        return nullptr;
    }
    gService = service;
    return gService;
}

bool Disabled() { return gDisabled; }

bool Register(void* object, int32_t kind) {
    SHostObjectService* service = Service();
    if (service == nullptr) return false;
    service->ops->registerObject(service, object, kind);
    return true;
}

void Unregister(void* object) {
    if (SHostObjectService* service = Service()) service->ops->unregisterObject(service, object);
}

void Notify(void* object, const HostWord* words, size_t wordCount) {
    if (SHostObjectService* service = Service())
        service->ops->notify(service, object, words, int32_t(wordCount * sizeof(HostWord)));
}

void Forget() {
    gService = nullptr;
    gDisabled = false;
}

}  // namespace hostobjects
