// --core-lib: the effect library a module finds by its bare file name, chosen for one run.
//
// The module loads its core lib by a bare file name through the system's library search, so a
// run with --core-lib PATH arranges that search: natively this program runs itself again with a
// private folder first on the library search path, holding a link to PATH under its own file
// name; with --wine the native program makes a private folder with copies of pihost.exe, the
// module, its resource file and the stand-in's libraries and PATH, and runs pihost.exe there (the
// program's own folder is the first a Windows library search looks in). The run so arranged is
// told, in its environment, which file the module must load, and a core lib loaded from anywhere
// else fails the command.
#pragma once

#include <cstdio>
#include <string>

#include "Arguments.h"

namespace pihost {

// The variables of the arranged run's environment: the file the module must load, as that run
// names it, and the file as the user named it (for messages and rerun lines).
inline constexpr const char* kCoreLibLoadedVariable = "PIHOST_CORE_LIB_LOADED";
inline constexpr const char* kCoreLibGivenVariable = "PIHOST_CORE_LIB_GIVEN";

// In an arranged run: the file the module must load; empty in any other run.
std::string ArrangedCoreLib();

// Runs the command with its core lib arranged when it asks for one and this run is not the arranged
// one: natively the rerun described above, whose exit code it answers. Answers -1 when this run
// goes on by itself (no --core-lib, --wine, which arranges its own folder, or already arranged);
// an exit code when the rerun could not be made (the reason printed on `err`).
int RunWithArrangedCoreLib(const Arguments& args, int argc, char** argv, std::FILE* err);

// Empty when `loadedPath` (the core lib the module loaded; empty: none) is the arranged one or no
// core lib was arranged; otherwise why not, for the user.
std::string CheckArrangedCoreLib(const std::string& loadedPath);

}  // namespace pihost
