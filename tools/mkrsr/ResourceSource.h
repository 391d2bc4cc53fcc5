// Compiler of the line-based resource source that describes the module's resource file (the
// format is documented at the top of plugin/resources/pagetables.src).
#pragma once

#include <string>
#include <vector>

#include "resfork/ResFork.h"

namespace mkrsr {

struct SourceError {
    int line = 0;  // 1-based; 0 when the error concerns the whole source
    std::string message;
};

// Compiles the source text into resources, in the order the source gives them. On failure
// answers false, leaves `out` empty and describes the first error.
bool Compile(const std::string& text, std::vector<resfork::Resource>& out, SourceError& error);

}  // namespace mkrsr
