// The operating-system part of the driver: loading libraries by path and finding files.
// One implementation per OS: Loader_posix.cpp and Loader_win32.cpp.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace simdriver::loader {

using Library = void*;

// Loads a library by full path. `global`: its exports serve libraries loaded later (needed for
// the engine natively; without effect on Windows). Null on failure, with the system's reason.
Library Load(const std::string& path, bool global, std::string& error);
// An export of a loaded library, or null.
void* Symbol(Library library, const char* name);
void Unload(Library library);

// The owner of a loaded library: unloads it when the owner is reset or goes.
struct LibraryUnloader {
    void operator()(Library library) const { Unload(library); }
};
using OwnedLibrary = std::unique_ptr<void, LibraryUnloader>;

// True when a library loaded now with the engine's file name, the one the module's import of the
// engine resolves to, is `library`.
bool IsTheLoadedEngine(Library library);

// Paths of the libraries loaded in this process now (the program itself left out).
std::vector<std::string> LoadedLibraries();
// An export of the library of that path (one of LoadedLibraries) itself, not of a library it
// depends on; null when it is no longer loaded or has no such export. Takes no reference.
void* LoadedSymbol(const std::string& path, const char* name);
// Natively a warning when the library search path (LD_LIBRARY_PATH) is set and names no folder
// that holds `path`: the library was found elsewhere (the RUNPATH of whoever loaded it, or the
// system's folders). Empty otherwise, and always on Windows, which has no such setting.
std::string SearchPathWarning(const std::string& path);

// File name of the stand-in engine library.
const char* EngineFileName();
// File name of the stand-in extension library (beside the engine).
const char* ExtensionFileName();
// Directory of the stand-in host library; the engine flavours sit there and below it.
std::string StandInDirectory();
// Directory of the running program.
std::string ProgramDirectory();
// Joins a directory and a name with the system's separator.
std::string JoinPath(const std::string& directory, const std::string& name);

}  // namespace simdriver::loader
