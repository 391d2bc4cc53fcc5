/*
 * Loads shared libraries and answers questions about the loaded ones by asking the dynamic linker
 * each time, so no state is kept here. Load takes a reference that Unload gives back. The queries
 * that open a library with RTLD_NOLOAD close it again before they return, which leaves the
 * reference count as they found it. Where a directory cannot be found out, the answer is ".".
 */
#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "Loader.h"
#include "simhost/SimHost.h"

namespace simdriver::loader {

namespace {
std::string Directory(const std::string& path) {
    // "/opt/fx/a.so" gives "/opt/fx"; a bare "a.so" has no slash and gives ".".
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}
}  // namespace

Library Load(const std::string& path, bool global, std::string& error) {
    // Clears an error left by an earlier call, so that the text read below belongs to this dlopen.
    dlerror();
    // A bare file name would be looked up in the library search path, not where the caller means.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW makes an unresolved function fail here, with a reason, instead of at its first
    // call.
    void* library = dlopen(file.c_str(), RTLD_NOW | (global ? RTLD_GLOBAL : RTLD_LOCAL));
    if (library == nullptr) {
        const char* reason = dlerror();
        error = reason != nullptr ? reason : "unknown reason";
    }
    return library;
}

// The null check matters: glibc takes a null handle as RTLD_DEFAULT and would search every global
// library.
void* Symbol(Library library, const char* name) { return library == nullptr ? nullptr : dlsym(library, name); }

void Unload(Library library) {
    if (library != nullptr) dlclose(library);
}

bool IsTheLoadedEngine(Library library) {
    // A library's dependency on the engine names its SONAME; the loader serves it from the loaded
    // library with that SONAME.
    void* loaded = dlopen(EngineFileName(), RTLD_NOW | RTLD_NOLOAD);
    if (loaded == nullptr) return false;
    // RTLD_NOLOAD loads nothing but still counts a reference when it finds the library. After this
    // the handle serves only as a value to compare.
    dlclose(loaded);
    return loaded == library;
}

std::vector<std::string> LoadedLibraries() {
    std::vector<std::string> paths;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* context) {
            // The program itself has no name here; the kernel's vDSO has no path.
            if (info->dlpi_name != nullptr && info->dlpi_name[0] == '/')
                static_cast<std::vector<std::string>*>(context)->push_back(info->dlpi_name);
            // Zero keeps the iteration going; another value would end it at this library.
            return 0;
        },
        &paths);
    return paths;
}

void* LoadedSymbol(const std::string& path, const char* name) {
    void* library = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr) return nullptr;
    void* symbol = dlsym(library, name);
    // dlsym also searches the library's dependencies; only its own export counts.
    Dl_info info{};
    // The path is compared as text with the name the linker recorded, so it must be spelled as
    // LoadedLibraries gave it.
    if (symbol != nullptr && (dladdr(symbol, &info) == 0 || info.dli_fname == nullptr || path != info.dli_fname))
        symbol = nullptr;
    dlclose(library);
    return symbol;
}

std::string SearchPathWarning(const std::string& path) {
    const char* searchPath = std::getenv("LD_LIBRARY_PATH");
    if (searchPath == nullptr || searchPath[0] == '\0') return {};
    char resolved[PATH_MAX];
    // Both sides are resolved before they are compared, so a folder reached through a symbolic
    // link still matches.
    const std::string folder = Directory(realpath(path.c_str(), resolved) != nullptr ? resolved : path.c_str());
    std::stringstream folders(searchPath);
    for (std::string entry; std::getline(folders, entry, ':');) {
        if (entry.empty()) continue;
        char entryResolved[PATH_MAX];
        if (realpath(entry.c_str(), entryResolved) != nullptr && folder == entryResolved) return {};
    }
    return "LD_LIBRARY_PATH is " + std::string(searchPath) + ", but " + path +
           " was loaded from elsewhere: none of the folders it names gave it";
}

const char* EngineFileName() { return "libORB.so"; }

const char* ExtensionFileName() { return "libCorvExt.so"; }

std::string StandInDirectory() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&sim_reset), &info) == 0 || info.dli_fname == nullptr) return ".";
    char resolved[PATH_MAX];
    if (realpath(info.dli_fname, resolved) == nullptr) return Directory(info.dli_fname);
    return Directory(resolved);
}

std::string ProgramDirectory() {
    char path[PATH_MAX];
    // readlink writes no terminating zero, so one byte is held back for it.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    path[n] = '\0';
    return Directory(path);
}

std::string JoinPath(const std::string& directory, const std::string& name) { return directory + "/" + name; }

}  // namespace simdriver::loader
