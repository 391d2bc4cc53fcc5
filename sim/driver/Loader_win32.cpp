/*
 * Loads DLLs and answers questions about the modules of this process through the Win32 loader.
 * Paths are narrow strings for the callers and are converted at the calls of the wide API. Load
 * takes a reference that Unload gives back; the lookups by name or address take none, so a handle
 * from them holds only as long as something else keeps the module loaded.
 */
#include <windows.h>
// After windows.h.
#include <psapi.h>

#include <algorithm>

#include "Loader.h"
#include "WideText_win32.h"
#include "simhost/SimHost.h"

namespace simdriver::loader {

namespace {

// A null module stands for the running program, which is how ProgramDirectory uses this.
std::string ModuleDirectory(HMODULE module) {
    std::wstring path(32768, L'\0');
    const DWORD n = GetModuleFileNameW(module, path.data(), DWORD(path.size()));
    // A result as long as the buffer means that the path was cut off, so it counts as a failure
    // like 0.
    if (n == 0 || n >= path.size()) return ".";
    path.resize(n);
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::string(".") : Narrow(path.substr(0, slash));
}

// Gives "error 126: " and the system's text for code 126, or just "error 126" when the system has
// no text. The text is allocated by FormatMessageA and must go back through LocalFree.
std::string SystemMessage(DWORD code) {
    char* text = nullptr;
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = text != nullptr ? text : "";
    if (text != nullptr) LocalFree(text);
    // System messages end in a line break, which would split the caller's report.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return "error " + std::to_string(code) + (message.empty() ? "" : ": " + message);
}

}  // namespace

Library Load(const std::string& path, bool, std::string& error) {
    // No message boxes for missing files or failed entry points: the caller reports the failure.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    // The library's own directory is searched for its dependencies, which needs a full path.
    const std::wstring wide = Wide(path);
    std::wstring full(32768, L'\0');
    const DWORD n = GetFullPathNameW(wide.c_str(), DWORD(full.size()), full.data(), nullptr);
    // On failure, or when the path does not fit, this leaves an empty string, and the load below
    // falls back to the path as given.
    full.resize(n > 0 && n < full.size() ? n : 0);
    HMODULE library = LoadLibraryExW(full.empty() ? wide.c_str() : full.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (library == nullptr) error = SystemMessage(GetLastError());
    return library;
}

void* Symbol(Library library, const char* name) {
    if (library == nullptr) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void Unload(Library library) {
    if (library != nullptr) FreeLibrary(static_cast<HMODULE>(library));
}

bool IsTheLoadedEngine(Library library) {
    // An import by base name is served by the loaded module of that name.
    return library != nullptr && GetModuleHandleW(L"ORB.DLL") == static_cast<HMODULE>(library);
}

std::vector<std::string> LoadedLibraries() {
    std::vector<HMODULE> modules(1024);
    DWORD needed = 0;
    // The size needed comes back in bytes. With 8-byte handles the first buffer holds 8192 bytes;
    // 1500 modules need 12000, so it grows to 1500 entries and asks again, as more modules may
    // have been loaded meanwhile.
    while (EnumProcessModules(GetCurrentProcess(), modules.data(), DWORD(modules.size() * sizeof(HMODULE)), &needed) &&
           needed > modules.size() * sizeof(HMODULE))
        modules.resize(needed / sizeof(HMODULE));
    // Drops the unused entries at the end, which are null: a null handle would name the program
    // itself below.
    modules.resize(std::min<size_t>(modules.size(), needed / sizeof(HMODULE)));
    std::vector<std::string> paths;
    const HMODULE program = GetModuleHandleW(nullptr);
    for (HMODULE module : modules) {
        if (module == program) continue;
        std::wstring path(32768, L'\0');
        const DWORD n = GetModuleFileNameW(module, path.data(), DWORD(path.size()));
        // A module whose path cannot be read, for one because it was unloaded since the listing,
        // is left out.
        if (n == 0 || n >= path.size()) continue;
        path.resize(n);
        paths.push_back(Narrow(path));
    }
    return paths;
}

// GetProcAddress does not search the libraries a module depends on, so the ownership check that
// dlsym calls for is not needed here.
void* LoadedSymbol(const std::string& path, const char* name) {
    const HMODULE library = GetModuleHandleW(Wide(path).c_str());
    return library == nullptr ? nullptr : reinterpret_cast<void*>(GetProcAddress(library, name));
}

// Windows finds libraries by its own search order; there is no search path to contradict.
std::string SearchPathWarning(const std::string&) { return {}; }

const char* EngineFileName() { return "ORB.DLL"; }

const char* ExtensionFileName() { return "CorvExt.dll"; }

std::string StandInDirectory() {
    HMODULE self = nullptr;
    // With the from-address flag the second argument is an address inside the module, not a name,
    // hence the cast. The other flag leaves the reference count alone, so no FreeLibrary is owed.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&sim_reset), &self))
        return ".";
    return ModuleDirectory(self);
}

std::string ProgramDirectory() { return ModuleDirectory(nullptr); }

std::string JoinPath(const std::string& directory, const std::string& name) { return directory + "\\" + name; }

}  // namespace simdriver::loader
