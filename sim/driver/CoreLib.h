// Which effect library (core lib) a module loaded, and what the effect in it says of itself.
#pragma once

#include <string>
#include <vector>

#include "driver/EffectHost.h"

namespace simdriver {

struct CoreLib {
    std::string path;       // where it was loaded from; empty: the module loaded none
    std::string entryName;  // the entry point found: main, Main or VSTPluginMain
    bool opened = false;    // an instance of the host's own was opened through the entry point
    std::string openError;  // else why not
    vst2::EffectFacts facts;
    std::string searchPathWarning;  // natively: LD_LIBRARY_PATH names other folders
};

// The libraries loaded now; taken before the module loads its core lib (before its first process).
std::vector<std::string> LoadedLibrariesNow();

// The core lib among the libraries loaded since `before`: the first that exports an entry point
// of the VST 2 interface (main, Main, VSTPluginMain: looked for in that order, as the module
// does), with the facts of one instance of the host's own, opened through it and closed again.
// An empty path when no such library is loaded now (the module loaded none, or not yet).
CoreLib FindCoreLib(const std::vector<std::string>& before);

}  // namespace simdriver
