// The test's view of the OS natively: loaded libraries and the program's instance.
#include <dlfcn.h>

#include "TestOs.h"

namespace testos {

bool LibraryLoaded(const std::string& fileName) {
    void* library = dlmopen(LM_ID_BASE, fileName.c_str(), RTLD_NOLOAD | RTLD_LAZY);
    if (library == nullptr) return false;
    dlclose(library);
    return true;
}

// Natively a module is known by any address inside it.
void* ProgramInstance() { return reinterpret_cast<void*>(&ProgramInstance); }

}  // namespace testos
