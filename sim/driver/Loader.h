// The operating-system part of the driver: loading libraries by path and finding files.
// One implementation per OS: Loader_posix.cpp and Loader_win32.cpp.
#pragma once

#include <string>

namespace simdriver::loader {

using Library = void*;

// Loads a library by full path. `global`: its exports serve libraries loaded later (needed for
// the engine natively; without effect on Windows). Null on failure, with the system's reason.
Library Load(const std::string& path, bool global, std::string& error);
// An export of a loaded library, or null.
void* Symbol(Library library, const char* name);
void Unload(Library library);

// True when a library loaded now with the engine's file name, the one the module's import of the
// engine resolves to, is `library`.
bool IsTheLoadedEngine(Library library);

// File name of the stand-in engine library.
const char* EngineFileName();
// Directory of the stand-in host library; the engine flavours sit there and below it.
std::string StandInDirectory();
// Directory of the running program.
std::string ProgramDirectory();
// Joins a directory and a name with the system's separator.
std::string JoinPath(const std::string& directory, const std::string& name);

}  // namespace simdriver::loader
