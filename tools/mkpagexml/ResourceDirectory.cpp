/*
 * Reads a resource directory by walking its tables depth first from offset 0, and uses that walk
 * to find the fields to overwrite in a COFF object. ReadResourceDirectory hands the bytes to a
 * Walker, which checks each offset against the section size before following it and appends one
 * record per data entry. SetObjectResourceCodePage finds the sections that hold a directory, reads
 * each one and writes to a copy of the object at the recorded entry offsets. The copy replaces the
 * caller's bytes only after all sections have passed.
 */
#include "ResourceDirectory.h"

#include <cstring>
#include <set>

namespace pagexml {
namespace {

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

constexpr uint32_t kHighBit = 0x80000000u;
constexpr int kMaxDepth = 8;

// State of one walk. Offsets count from `base`, and `out` belongs to the caller, so records
// gathered before a failure stay in it until ReadResourceDirectory clears them.
struct Walker {
    const uint8_t* base;
    size_t size;
    std::vector<ResourceDataEntry>& out;
    std::string error;
    std::set<uint32_t> visited;

    // The offset is compared first so that the subtraction cannot wrap. With size 100, offset 96
    // and length 8, only 4 bytes are left and the answer is false.
    bool Fits(uint64_t offset, uint64_t length) const { return offset <= size && length <= size - offset; }

    bool Fail(std::string message) {
        error = std::move(message);
        return false;
    }

    // The high bit chooses the form: 0x80000120 means a counted string at offset 0x120, while a
    // plain 10 becomes "#10".
    bool EntryName(uint32_t field, std::string& name) {
        if (!(field & kHighBit)) {
            name = "#" + std::to_string(field);
            return true;
        }
        const uint32_t at = field & ~kHighBit;
        if (!Fits(at, 2)) return Fail("a resource name lies outside the directory");
        const uint16_t length = Le16(base + at);
        // The length counts UTF-16 units, so the text takes twice as many bytes after its 2-byte
        // count.
        if (!Fits(uint64_t(at) + 2, uint64_t(length) * 2)) return Fail("a resource name runs past the directory");
        name.clear();
        for (uint16_t i = 0; i < length; ++i) {
            const uint16_t unit = Le16(base + at + 2 + 2 * i);
            name.push_back(unit < 0x80 ? char(unit) : '?');
        }
        return true;
    }

    // `path` holds the names from the root down to this table, so its size is the depth. It is
    // restored entry by entry on success; after a failure it is left as it stands, because the
    // whole walk is given up.
    bool Directory(uint32_t at, std::vector<std::string>& path) {
        if (path.size() >= size_t(kMaxDepth)) return Fail("the resource directory nests deeper than 8 levels");
        // Table offsets are remembered for the whole walk, so a table reached a second time is
        // refused even when it comes from a different parent.
        if (!visited.insert(at).second) return Fail("the resource directory refers to itself");
        if (!Fits(at, 16)) return Fail("a resource directory table lies outside the section");
        // The header holds two counts, named entries and numbered ones. Both kinds lie in one run
        // of 8-byte entries after the 16-byte header.
        const uint32_t count = uint32_t(Le16(base + at + 12)) + Le16(base + at + 14);
        if (!Fits(uint64_t(at) + 16, uint64_t(count) * 8)) return Fail("resource directory entries run past the section");
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* entry = base + at + 16 + 8 * i;
            std::string name;
            if (!EntryName(Le32(entry), name)) return false;
            path.push_back(name);
            const uint32_t target = Le32(entry + 4);
            // Here the high bit separates a subdirectory from a data entry.
            if (target & kHighBit) {
                if (!Directory(target & ~kHighBit, path)) return false;
            } else {
                if (!Fits(target, 16)) return Fail("a resource data entry lies outside the section");
                ResourceDataEntry data;
                data.path = path;
                data.entryOffset = target;
                data.dataRva = Le32(base + target);
                data.size = Le32(base + target + 4);
                data.codePage = Le32(base + target + 8);
                out.push_back(std::move(data));
            }
            path.pop_back();
        }
        return true;
    }
};

}  // namespace

bool ReadResourceDirectory(const uint8_t* directory, size_t size, std::vector<ResourceDataEntry>& out,
                           std::string& error) {
    out.clear();
    Walker walker{directory, size, out, {}, {}};
    std::vector<std::string> path;
    if (!walker.Directory(0, path)) {
        error = walker.error;
        out.clear();
        return false;
    }
    return true;
}

int SetObjectResourceCodePage(std::vector<uint8_t>& object, uint32_t codePage, std::string& error) {
    constexpr size_t kFileHeader = 20, kSectionHeader = 40;
    if (object.size() < kFileHeader) {
        error = "not a COFF object: shorter than its file header";
        return -1;
    }
    const uint16_t sections = Le16(&object[2]);
    const uint64_t table = kFileHeader + uint64_t(Le16(&object[16]));
    if (table + uint64_t(sections) * kSectionHeader > object.size()) {
        error = "the section table runs past the end of the object";
        return -1;
    }
    // Edits go to a copy while all reading is done on `object`, so an error in a later section
    // leaves the caller's bytes untouched.
    std::vector<uint8_t> patched = object;
    int set = 0;
    for (uint16_t s = 0; s < sections; ++s) {
        const uint8_t* header = &object[size_t(table) + s * kSectionHeader];
        // The ninth byte ends the string: a name of eight characters, such as ".rsrc$01", has no
        // terminator in the header.
        char name[9] = {};
        std::memcpy(name, header, 8);
        if (std::strncmp(name, ".rsrc", 5) != 0) continue;
        const uint32_t rawSize = Le32(header + 16), rawAt = Le32(header + 20);
        if (uint64_t(rawAt) + rawSize > object.size()) {
            error = std::string("section ") + name + " runs past the end of the object";
            return -1;
        }
        // A section that continues another one (.rsrc$02: the data) holds no directory.
        if (std::strcmp(name, ".rsrc") != 0 && std::strcmp(name, ".rsrc$01") != 0) continue;
        std::vector<ResourceDataEntry> entries;
        if (!ReadResourceDirectory(&object[rawAt], rawSize, entries, error)) return -1;
        for (const ResourceDataEntry& entry : entries) {
            // The walk has already checked that 16 bytes fit at entryOffset, so the 4 bytes at +8
            // lie inside the section.
            uint8_t* field = &patched[size_t(rawAt) + entry.entryOffset + 8];
            // Lowest byte first: 1252 (0x04E4) is stored as E4 04 00 00.
            for (int i = 0; i < 4; ++i) field[i] = uint8_t(codePage >> (8 * i));
            ++set;
        }
    }
    if (set == 0) {
        error = "the object has no resource data entry";
        return -1;
    }
    object.swap(patched);
    return set;
}

}  // namespace pagexml
