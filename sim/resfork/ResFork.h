// Reader and writer of resource files in the classic resource-fork layout.
//
// Layout (all numbers big-endian):
//   header   data offset, map offset, data length, map length (four 32-bit values)
//   data     per resource: 32-bit length, then the bytes
//   map      header copy (16 bytes), next-map placeholder (32 bits), file-reference placeholder
//            (16 bits), attributes (16 bits), type-list offset and name-list offset (16 bits each,
//            from the start of the map)
//   types    count - 1 (16 bits), then per type: type code (32 bits), resource count - 1 (16 bits),
//            offset of its reference list from the start of the type list (16 bits)
//   refs     per resource: id (16 bits), name offset from the start of the name list (16 bits,
//            0xFFFF = no name), attributes (8 bits), data offset from the start of the data
//            (24 bits), handle placeholder (32 bits)
//   names    length-prefixed names
//
// The reader checks every offset and length against the bytes it was given: a truncated or
// inconsistent file is refused as a whole, never read out of bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace resfork {

struct Resource {
    uint32_t type = 0;
    int16_t id = 0;
    bool hasName = false;
    std::string name;  // bytes of the name, at most 255
    uint8_t attributes = 0;
    std::vector<uint8_t> data;
};

enum class Error {
    None = 0,
    Truncated,        // fewer bytes than the header or a structure needs
    BadHeader,        // data or map area outside the file, or overlapping
    BadMap,           // map header inconsistent (header copy, list offsets)
    BadTypeList,      // type list outside the map, or a type listed twice
    BadReferenceList, // reference list outside the map, or an id listed twice within a type
    BadName,          // name outside the name list
    BadData,          // resource data outside the data area, or shared between resources
    NameTooLong,      // writer: a name of more than 255 bytes
    TooLarge,         // writer: data or map beyond what the offsets can address
    DuplicateId,      // writer: two resources of one type with the same id
};

// Readable text of an error code.
const char* ErrorText(Error error);

// Parses a whole resource file. On success `out` holds the resources type by type in the order of
// the type list, and within a type in the order of its reference list. On failure `out` is empty.
Error Read(const uint8_t* bytes, size_t size, std::vector<Resource>& out);

// Writes a resource file. Types appear in the order of their first resource, and resources of one
// type in their order in `resources`, so a file read back lists them in the same order when the
// input was grouped by type.
Error Write(const std::vector<Resource>& resources, std::vector<uint8_t>& out);

// Offset of the data area that Write uses (the header and a reserved area come first).
constexpr uint32_t kDataOffset = 256;

}  // namespace resfork
