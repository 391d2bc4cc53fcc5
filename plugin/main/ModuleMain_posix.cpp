// The module's load and unload hooks on POSIX systems, so that the shared object opens and
// closes itself like the Windows module when it is loaded and unloaded. The logic lives in the
// module entry. The module handle is an address inside the module.
#include "entry/ModuleEntry.h"

namespace {

void ModuleAnchor() {}

// A shared object cannot refuse its load; a failed open leaves the module without a group and
// every routine answers an error.
__attribute__((constructor)) void ModuleLoad() { entry::ProcessAttach(reinterpret_cast<void*>(&ModuleAnchor)); }

__attribute__((destructor)) void ModuleUnload() { entry::ProcessDetach(); }

}  // namespace
