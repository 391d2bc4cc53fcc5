/*
 * Runs Attach and Detach from the shared object's constructor and destructor, and gets the module
 * path and hand-over export from the dynamic linker.
 */
#include <dlfcn.h>

#include "Probe.h"

namespace probe {

std::string ModulePath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ModulePath), &info) == 0 || info.dli_fname == nullptr) return std::string();
    return info.dli_fname;
}

SetPlugInOpenAndCloseProcsPtr FindHandOver() {
    // RTLD_NOLOAD only finds an engine already loaded; the dlclose below drops the reference this
    // adds.
    void* engine = dlopen("libORB.so", RTLD_NOW | RTLD_NOLOAD);
    if (engine == nullptr) return nullptr;
    void* symbol = dlsym(engine, EngineExport::kSetPlugInOpenAndCloseProcs);
    dlclose(engine);
    return reinterpret_cast<SetPlugInOpenAndCloseProcsPtr>(symbol);
}

namespace {
__attribute__((constructor)) void Load() { Attach(); }
__attribute__((destructor)) void Unload() { Detach(); }
}  // namespace

}  // namespace probe
