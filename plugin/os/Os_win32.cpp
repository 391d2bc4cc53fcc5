// The module's OS interface on Windows.
//
// A module handle is the instance handle the system hands the entry point, or any other address
// inside the module (the same convention as the POSIX build).
#include "Os.h"

#include <windows.h>

#include <vector>

namespace os {

std::string ModulePath(ModuleHandle module, size_t maxChars) {
    if (module == nullptr || maxChars == 0) return {};
    // The instance handle is the module's base address; any other address inside the module
    // names the same module.
    HMODULE owner = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(module), &owner))
        return {};
    std::vector<char> buffer(maxChars + 1, '\0');
    const DWORD length = GetModuleFileNameA(owner, buffer.data(), DWORD(maxChars));
    if (length == 0) return {};
    // A path that did not fit comes back cut to maxChars - 1 characters (older systems leave it
    // unterminated at maxChars); keep the same bound either way.
    const size_t kept = length >= maxChars ? maxChars - 1 : size_t(length);
    return std::string(buffer.data(), kept);
}

void* FindEngineExport(const char* exportName) {
    if (exportName == nullptr) return nullptr;
    // Only an engine that is already loaded counts; no load is attempted.
    HMODULE engine = GetModuleHandleW(L"ORB.DLL");
    if (engine == nullptr) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(engine, exportName));
}

LibraryHandle LoadLibraryByName(const std::string& fileName) {
    if (fileName.empty()) return nullptr;
    const int wide = MultiByteToWideChar(CP_UTF8, 0, fileName.c_str(), -1, nullptr, 0);
    if (wide <= 0) return nullptr;
    std::wstring name(size_t(wide), L'\0');
    if (MultiByteToWideChar(CP_UTF8, 0, fileName.c_str(), -1, name.data(), wide) <= 0) return nullptr;
    return LoadLibraryW(name.c_str());
}

void* FindSymbol(LibraryHandle library, const char* name) {
    if (library == nullptr || name == nullptr) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void ReleaseLibrary(LibraryHandle library) {
    if (library != nullptr) FreeLibrary(static_cast<HMODULE>(library));
}

}  // namespace os
