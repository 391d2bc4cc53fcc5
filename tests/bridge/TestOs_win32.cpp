// The test's view of the OS on Windows: loaded libraries and the program's instance.
#include <windows.h>

#include "TestOs.h"

namespace testos {

bool LibraryLoaded(const std::string& fileName) {
    const std::wstring name(fileName.begin(), fileName.end());
    return GetModuleHandleW(name.c_str()) != nullptr;
}

void* ProgramInstance() { return GetModuleHandleW(nullptr); }

}  // namespace testos
