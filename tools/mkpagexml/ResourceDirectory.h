// Reading the resource directory of a PE image or of a COFF object's .rsrc section, and setting
// the code page of an object's resource data entries (windres writes 0 there, and the linker keeps
// whatever the object carries).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pagexml {

struct ResourceDataEntry {
    // Type, name and language: a named entry as its text (UTF-16 units above 0x7F become '?'), a
    // numbered one as "#" and its number in decimal.
    std::vector<std::string> path;
    uint32_t entryOffset = 0;  // of the data entry, from the start of the directory
    uint32_t dataRva = 0;      // in an object: 0 plus a relocation
    uint32_t size = 0;
    uint32_t codePage = 0;
};

// Every data entry of the directory that starts at `directory` (a section of `size` bytes whose
// offsets are counted from its start), in directory order. Answers false and describes the first
// inconsistency (an offset or a string outside the section, a loop, nesting deeper than 8).
bool ReadResourceDirectory(const uint8_t* directory, size_t size, std::vector<ResourceDataEntry>& out,
                           std::string& error);

// Sets the code page field of every resource data entry in the .rsrc sections of a COFF object.
// Answers the number of entries set, or -1 with `error` set (nothing changed then).
int SetObjectResourceCodePage(std::vector<uint8_t>& object, uint32_t codePage, std::string& error);

}  // namespace pagexml
