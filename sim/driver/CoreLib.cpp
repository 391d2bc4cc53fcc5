/*
 * Picks out a library that was loaded after an earlier snapshot of paths and tries to open it as
 * an effect. LoadedLibrariesNow gives that snapshot, so it must run before the load.
 */
#include "driver/CoreLib.h"

#include <algorithm>
#include <filesystem>

#include "driver/Loader.h"
#include "os/Os.h"

namespace simdriver {

std::vector<std::string> LoadedLibrariesNow() { return loader::LoadedLibraries(); }

CoreLib FindCoreLib(const std::vector<std::string>& before) {
    CoreLib lib;
    for (const std::string& path : loader::LoadedLibraries()) {
        // Paths match by exact text, so the snapshot must keep the loader's own spelling, not the
        // normalised one.
        if (std::find(before.begin(), before.end(), path) != before.end()) continue;
        for (const char* name : os::kEffectEntryNames) {
            void* entry = loader::LoadedSymbol(path, name);
            if (entry == nullptr) continue;
            // As the loader names it, which may hold "./" when the program was given one.
            lib.path = std::filesystem::path(path).lexically_normal().string();
            lib.entryName = name;
            lib.searchPathWarning = loader::SearchPathWarning(lib.path);
            vst2::Effect effect;
            // The first library with a known entry name ends the search, even when Open fails.
            lib.opened = effect.Open(entry, lib.openError);
            lib.facts = effect.Facts();
            return lib;
        }
    }
    // Nothing new had an entry: the result keeps its initial values.
    return lib;
}

}  // namespace simdriver
