// Reads the names a built module exports, straight from its file: the export directory of a PE
// image, or the defined global functions of an ELF shared object's dynamic symbol table.
#pragma once

#include <string>
#include <vector>

namespace exports {

// Exported names of the module file at path, sorted; empty when the file is neither format.
std::vector<std::string> Names(const std::string& path);

}  // namespace exports
