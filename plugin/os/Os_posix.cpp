// The module's OS interface on POSIX systems (the native build).
//
// The module handle is any address inside the module (the native entry passes the address of one
// of its own functions); dladdr tells which file that address belongs to.
#include "os/Os.h"

#include <dlfcn.h>
#include <link.h>
#include <linux/membarrier.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>

namespace os {

namespace {

// The engine's native exports carry the undecorated C names: "_Name@8" is looked up as "Name".
std::string UndecoratedName(const char* exportName) {
    std::string name(exportName);
    const size_t at = name.rfind('@');
    if (name.size() < 3 || name[0] != '_' || at == std::string::npos || at < 2 || at + 1 == name.size())
        return name;
    for (size_t i = at + 1; i < name.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return name;
    return name.substr(1, at - 1);
}

}  // namespace

std::string ModulePath(ModuleHandle module, size_t maxChars) {
    Dl_info info{};
    if (module == nullptr || maxChars == 0 || dladdr(module, &info) == 0 || info.dli_fname == nullptr)
        return {};
    std::string path(info.dli_fname);
    // Same bound as a Windows path buffer of maxChars characters, which holds the terminator too.
    if (path.size() > maxChars - 1) path.resize(maxChars - 1);
    return path;
}

// Shared objects carry no version resource.
SFileVersion ModuleFileVersion(ModuleHandle) { return {}; }
SFileVersion FileVersion(const std::string&) { return {}; }

void* FindEngineExport(const char* exportName) {
    if (exportName == nullptr) return nullptr;
    void* engine = dlopen("libORB.so", RTLD_NOLOAD | RTLD_LAZY);
    if (engine == nullptr) return nullptr;
    void* symbol = dlsym(engine, UndecoratedName(exportName).c_str());
    // RTLD_NOLOAD still counts a reference; give it back (the engine stays loaded by its owner).
    dlclose(engine);
    return symbol;
}

LibraryHandle LoadLibraryByName(const std::string& fileName, std::string* error) {
    if (fileName.empty()) {
        if (error != nullptr) *error = "no file name";
        return nullptr;
    }
    dlerror();
    // dlmopen in the base namespace is dlopen. It is called instead because the sanitizer
    // runtimes wrap dlopen and call the real one themselves, which makes the runtime the caller
    // whose RUNPATH the loader searches; dlmopen keeps this module as the caller.
    void* library = dlmopen(LM_ID_BASE, fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr && error != nullptr) {
        const char* reason = dlerror();
        *error = reason != nullptr ? reason : "unknown reason";
    }
    return library;
}

std::string LibraryPath(LibraryHandle library) {
    link_map* map = nullptr;
    if (library == nullptr || dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr)
        return {};
    return map->l_name;
}

void* FindSymbol(LibraryHandle library, const char* name) {
    if (library == nullptr || name == nullptr) return nullptr;
    return dlsym(library, name);
}

void ReleaseLibrary(LibraryHandle library) {
    if (library != nullptr) dlclose(library);
}

void ShowMessage(const std::string& text) {
    // The stand-in's message box: text, caption and the buttons as MB_OK (0) numbers them.
    using MessageBoxProc = int32_t (*)(const char* text, const char* caption, uint32_t buttons);
    if (auto box = reinterpret_cast<MessageBoxProc>(dlsym(RTLD_DEFAULT, "simwin_message_box"))) {
        box(text.c_str(), "", 0);
        return;
    }
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

// A read of the thread pointer; never a system call.
uintptr_t CurrentThreadId() { return (uintptr_t)pthread_self(); }  // an integer or a pointer, by system

namespace {

long Membarrier(int command) { return syscall(__NR_membarrier, command, 0, 0); }

}  // namespace

bool EnableProcessWideBarrier() {
    // The private expedited command needs a registration by the process, once.
    static const bool enabled = [] {
        const long commands = Membarrier(MEMBARRIER_CMD_QUERY);
        return commands > 0 && (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) != 0 &&
               Membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0;
    }();
    return enabled;
}

bool ProcessWideBarrier() { return Membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0; }

}  // namespace os
