/*
 * Turns a module file on disk into a sorted list of exported names by reading its bytes, without
 * loading the module. Names takes the whole file into memory, picks the PE or ELF walk from the
 * leading bytes and sorts the result. Both walks fetch header fields through the bounds-checked
 * Read and collect zero-terminated names through ReadText. Errors are not reported separately: a
 * file that cannot be opened or has another format simply gives an empty list.
 */
#include "ExportTable.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace exports {
namespace {

using Bytes = std::vector<unsigned char>;

template <class T>
bool Read(const Bytes& file, size_t offset, T& out) {
    // Comparing the offset first keeps the subtraction from wrapping. On failure out is left
    // untouched, so a caller that ignores the result keeps its zero initialiser.
    if (offset > file.size() || file.size() - offset < sizeof(T)) return false;
    std::memcpy(&out, file.data() + offset, sizeof(T));
    return true;
}

std::string ReadText(const Bytes& file, size_t offset) {
    std::string text;
    while (offset < file.size() && file[offset] != 0) text.push_back(char(file[offset++]));
    return text;
}

// PE: DOS header -> NT headers -> export directory; names are RVAs mapped through the sections.
std::vector<std::string> PeNames(const Bytes& file) {
    std::vector<std::string> names;
    uint32_t ntOffset = 0;
    if (!Read(file, 0x3c, ntOffset)) return names;
    uint32_t signature = 0;
    if (!Read(file, ntOffset, signature) || signature != 0x00004550) return names;
    uint16_t sectionCount = 0, optionalSize = 0;
    Read(file, ntOffset + 6, sectionCount);
    Read(file, ntOffset + 20, optionalSize);
    const size_t optional = ntOffset + 24;
    uint16_t magic = 0;
    Read(file, optional, magic);
    // The data directories start 112 bytes into a PE32+ optional header (magic 0x20b) and 96 into
    // a PE32 one; the export directory is the first entry.
    const size_t dataDirectories = optional + (magic == 0x20b ? 112 : 96);
    uint32_t exportRva = 0;
    if (!Read(file, dataDirectories, exportRva) || exportRva == 0) return names;
    const size_t sections = optional + optionalSize;
    auto toOffset = [&](uint32_t rva) -> size_t {
        for (uint16_t i = 0; i < sectionCount; ++i) {
            const size_t s = sections + size_t(i) * 40;
            uint32_t virtualSize = 0, virtualAddress = 0, rawSize = 0, rawOffset = 0;
            Read(file, s + 8, virtualSize);
            Read(file, s + 12, virtualAddress);
            Read(file, s + 16, rawSize);
            Read(file, s + 20, rawOffset);
            const uint32_t span = std::max(virtualSize, rawSize);
            // With virtualAddress 0x2000 and rawOffset 0x800, the RVA 0x2010 maps to file offset
            // 0x810.
            if (rva >= virtualAddress && rva - virtualAddress < span) return rawOffset + (rva - virtualAddress);
        }
        return size_t(-1);
    };
    const size_t directory = toOffset(exportRva);
    uint32_t nameCount = 0, nameTable = 0;
    // These are the count and the RVA of the name pointer table, so functions exported by ordinal
    // alone are not listed.
    if (!Read(file, directory + 24, nameCount) || !Read(file, directory + 32, nameTable)) return names;
    const size_t table = toOffset(nameTable);
    for (uint32_t i = 0; i < nameCount; ++i) {
        uint32_t nameRva = 0;
        if (!Read(file, table + size_t(i) * 4, nameRva)) break;
        names.push_back(ReadText(file, toOffset(nameRva)));
    }
    return names;
}

// ELF64: the dynamic symbol table (.dynsym with its string table), defined global functions.
std::vector<std::string> ElfNames(const Bytes& file) {
    std::vector<std::string> names;
    uint64_t sectionOffset = 0;
    uint16_t entrySize = 0, count = 0;
    if (!Read(file, 0x28, sectionOffset) || !Read(file, 0x3a, entrySize) || !Read(file, 0x3c, count)) return names;
    for (uint16_t i = 0; i < count; ++i) {
        const size_t s = sectionOffset + size_t(i) * entrySize;
        uint32_t type = 0, link = 0;
        uint64_t offset = 0, size = 0, symbolSize = 0;
        Read(file, s + 4, type);
        if (type != 11) continue;  // SHT_DYNSYM
        Read(file, s + 24, offset);
        Read(file, s + 32, size);
        Read(file, s + 40, link);
        Read(file, s + 56, symbolSize);
        uint64_t stringsOffset = 0;
        // The link field is the index of the section holding this table's strings; 24 bytes into
        // that section header is its file offset.
        Read(file, sectionOffset + size_t(link) * entrySize + 24, stringsOffset);
        // An entry size of zero would never advance, so it skips the loop. With size 48 and
        // entries of 24 bytes, two symbols are visited.
        for (uint64_t at = offset; symbolSize && at + symbolSize <= offset + size; at += symbolSize) {
            uint32_t name = 0;
            unsigned char info = 0;
            uint16_t sectionIndex = 0;
            Read(file, at, name);
            Read(file, at + 4, info);
            Read(file, at + 6, sectionIndex);
            // Info packs binding above type: 0x12 is a global function. Section index 0 marks a
            // symbol the module imports rather than defines.
            const bool global = (info >> 4) == 1, function = (info & 0xf) == 2;
            if (global && function && sectionIndex != 0) names.push_back(ReadText(file, stringsOffset + name));
        }
    }
    return names;
}

}  // namespace

std::vector<std::string> Names(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::string> names;
    if (file.size() > 4 && file[0] == 'M' && file[1] == 'Z') names = PeNames(file);
    else if (file.size() > 64 && std::memcmp(file.data(), "\x7f" "ELF", 4) == 0 && file[4] == 2) names = ElfNames(file);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace exports
