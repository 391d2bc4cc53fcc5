// Compiler of the line-based resource source that describes the module's resource file (the
// format is documented at the top of plugin/resources/pagetables.src).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "resfork/ResFork.h"

namespace mkrsr {

struct SourceError {
    int line = 0;  // 1-based; 0 when the error concerns the whole source
    std::string message;
};

// One "pagetables" statement as written: the type names that share it and, per surface, its
// tables with their slots as control indices (0 empty, 1 the master bypass, N + 2 parameter N;
// slots left out at the end of a page are not listed).
struct PageTableTable {
    int width = 0;
    int firstPage = -1;  // the "firstpage" of the table, -1 when it names none
    std::vector<std::vector<uint16_t>> pages;
};
struct PageTableSurface {
    uint32_t code = 0;
    std::vector<PageTableTable> tables;
};
struct PageTableLayout {
    std::vector<std::string> names;
    std::vector<PageTableSurface> surfaces;
};

// Compiles the source text into resources, in the order the source gives them. On failure
// answers false, leaves `out` (and `layouts`) empty and describes the first error. With `layouts`,
// also answers every "pagetables" statement in source order.
bool Compile(const std::string& text, std::vector<resfork::Resource>& out, SourceError& error,
             std::vector<PageTableLayout>* layouts = nullptr);

}  // namespace mkrsr
