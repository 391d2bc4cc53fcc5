/*
 * Converts between the bytes of a resource file and a vector of Resource values. Reading goes from
 * header to map header, then type list, reference lists, and finally names and data blocks, with
 * each range checked before it is read. Writing builds the data, type, reference and name sections
 * in separate buffers, because their offsets depend on each other's sizes, and joins them only
 * after the last limit check. Read and Write both clear the output first and leave it empty on
 * error, so callers never see a partial result.
 */
#include "resfork/ResFork.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace resfork {
namespace {

constexpr size_t kHeaderSize = 16;
constexpr size_t kMapHeaderSize = 28;  // header copy, next map, file ref, attributes, two offsets
constexpr size_t kTypeEntrySize = 8;
constexpr size_t kRefEntrySize = 12;
// Doubles as a limit in Write: a real name may not start at this offset, since it would read back
// as unnamed.
constexpr uint16_t kNoName = 0xFFFF;

// The casts come before the shifts because a byte promotes to signed int, and 0x80 << 24 does not
// fit in one.
uint32_t Be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
uint32_t Be24(const uint8_t* p) { return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | uint32_t(p[2]); }
uint16_t Be16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
void Put24(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

// Appends resources as it goes, so an error found late leaves earlier ones in `out`; Read clears
// them.
Error ReadInto(const uint8_t* bytes, size_t size, std::vector<Resource>& out) {
    if (bytes == nullptr || size < kHeaderSize) return Error::Truncated;
    // Held in 64 bits so that the sums below cannot wrap: 0xFFFFFFF0 + 0x20 would be 0x10 in 32
    // bits and pass the size check.
    const uint64_t dataOff = Be32(bytes), mapOff = Be32(bytes + 4);
    const uint64_t dataLen = Be32(bytes + 8), mapLen = Be32(bytes + 12);
    if (dataOff + dataLen > size || mapOff + mapLen > size) return Error::Truncated;
    if (mapOff < kHeaderSize || (dataLen > 0 && dataOff < kHeaderSize)) return Error::BadHeader;
    // Two half-open ranges overlap when each starts before the other ends, so areas that merely
    // touch are accepted. An empty data area is exempt here and from the header check above.
    if (dataLen > 0 && dataOff < mapOff + mapLen && mapOff < dataOff + dataLen) return Error::BadHeader;

    const uint8_t* map = bytes + mapOff;
    const uint8_t* data = bytes + dataOff;
    if (mapLen < kMapHeaderSize + 2) return Error::BadMap;
    // The map starts with a copy of the header; some writers leave it zero.
    static const uint8_t kZero[kHeaderSize] = {};
    if (std::memcmp(map, bytes, kHeaderSize) != 0 && std::memcmp(map, kZero, kHeaderSize) != 0)
        return Error::BadMap;
    // The type list needs room for its two-byte count, while the name list may start exactly at
    // the end of the map, which means there are no names.
    const size_t typeList = Be16(map + 24), nameList = Be16(map + 26);
    if (typeList < kMapHeaderSize || typeList + 2 > mapLen) return Error::BadMap;
    if (nameList < kMapHeaderSize || nameList > mapLen) return Error::BadMap;

    // The cast back to 16 bits makes 0xFFFF + 1 become 0, the form of a file without types. The
    // resource count below has no such wrap: 0xFFFF there means 65536, and a listed type has at
    // least one resource.
    const size_t typeCount = size_t(uint16_t(Be16(map + typeList) + 1));  // stored as count - 1
    if (typeList + 2 + typeCount * kTypeEntrySize > mapLen) return Error::BadTypeList;

    std::set<uint32_t> seenTypes;
    std::vector<std::pair<uint64_t, uint64_t>> blocks;  // data blocks in use: start, end
    uint64_t dataUsed = 0;
    for (size_t t = 0; t < typeCount; ++t) {
        const uint8_t* entry = map + typeList + 2 + t * kTypeEntrySize;
        const uint32_t type = Be32(entry);
        const size_t count = size_t(Be16(entry + 4)) + 1;
        // Relative to the type list, not the map. With one type, the list that directly follows
        // has offset 2 + 8 = 10.
        const size_t refList = typeList + Be16(entry + 6);
        if (!seenTypes.insert(type).second) return Error::BadTypeList;
        if (refList + count * kRefEntrySize > mapLen) return Error::BadReferenceList;

        std::set<int16_t> seenIds;
        for (size_t r = 0; r < count; ++r) {
            const uint8_t* ref = map + refList + r * kRefEntrySize;
            Resource res;
            res.type = type;
            res.id = int16_t(Be16(ref));
            if (!seenIds.insert(res.id).second) return Error::BadReferenceList;
            const uint16_t nameOff = Be16(ref + 2);
            if (nameOff != kNoName) {
                const size_t at = nameList + nameOff;
                // The first test must stay first: it proves that the length byte map[at] can be
                // read before the second test uses it.
                if (at + 1 > mapLen || at + 1 + map[at] > mapLen) return Error::BadName;
                res.hasName = true;
                res.name.assign(reinterpret_cast<const char*>(map + at + 1), map[at]);
            }
            res.attributes = ref[4];
            const uint64_t at = Be24(ref + 5);
            if (at + 4 > dataLen) return Error::BadData;
            const uint64_t length = Be32(data + at);
            if (at + 4 + length > dataLen) return Error::BadData;
            // Every resource has a block of its own. Counting the bytes in use bounds the work on
            // a hostile file early; the overlap check below catches every shared block.
            dataUsed += 4 + length;
            if (dataUsed > dataLen) return Error::BadData;
            blocks.emplace_back(at, at + 4 + length);
            res.data.assign(data + at + 4, data + at + 4 + length);
            out.push_back(std::move(res));
        }
    }
    // Once sorted by start, comparing neighbours finds any overlap. Blocks 0-10 and 10-14 pass;
    // 0-10 and 8-12 fail.
    std::sort(blocks.begin(), blocks.end());
    for (size_t i = 1; i < blocks.size(); ++i)
        if (blocks[i].first < blocks[i - 1].second) return Error::BadData;
    return Error::None;
}

}  // namespace

const char* ErrorText(Error error) {
    switch (error) {
        case Error::None: return "no error";
        case Error::Truncated: return "file is truncated";
        case Error::BadHeader: return "header names areas outside the file or overlapping";
        case Error::BadMap: return "resource map header is inconsistent";
        case Error::BadTypeList: return "type list is outside the map or lists a type twice";
        case Error::BadReferenceList: return "reference list is outside the map or lists an id twice";
        case Error::BadName: return "resource name lies outside the name list";
        case Error::BadData: return "resource data lies outside the data area or is shared";
        case Error::NameTooLong: return "resource name is longer than 255 bytes";
        case Error::TooLarge: return "resources exceed what the file layout can address";
        case Error::DuplicateId: return "two resources of one type have the same id";
    }
    return "unknown error";
}

Error Read(const uint8_t* bytes, size_t size, std::vector<Resource>& out) {
    out.clear();
    const Error error = ReadInto(bytes, size, out);
    if (error != Error::None) out.clear();
    return error;
}

Error Write(const std::vector<Resource>& resources, std::vector<uint8_t>& out) {
    out.clear();
    // Group by type in order of first appearance.
    std::vector<uint32_t> types;
    // Points into `resources`, which stays unchanged throughout, so no data is copied while
    // grouping.
    std::vector<std::vector<const Resource*>> byType;
    for (const Resource& res : resources) {
        if (res.hasName && res.name.size() > 255) return Error::NameTooLong;
        auto it = std::find(types.begin(), types.end(), res.type);
        if (it == types.end()) {
            types.push_back(res.type);
            byType.emplace_back();
            // push_back may have moved the vector's storage, so the iterator is taken anew.
            it = types.end() - 1;
        }
        auto& list = byType[size_t(it - types.begin())];
        for (const Resource* other : list)
            if (other->id == res.id) return Error::DuplicateId;
        list.push_back(&res);
    }
    if (types.size() > 65536) return Error::TooLarge;

    std::vector<uint8_t> data, names, refs;
    std::vector<uint8_t> typeList;
    // With no types, 0 - 1 wraps and is cut to 0xFFFF, which ReadInto turns back into zero types.
    Put16(typeList, uint16_t(types.size() - 1));  // 0xFFFF for an empty file
    // For two types this is 2 + 16 = 18. If the first has three resources, the second type's list
    // starts at 18 + 36 = 54.
    const size_t refBase = 2 + types.size() * kTypeEntrySize;  // reference lists follow the types
    for (size_t t = 0; t < types.size(); ++t) {
        const auto& list = byType[t];
        if (list.size() > 65536 || refBase + refs.size() > 0xFFFF) return Error::TooLarge;
        Put32(typeList, types[t]);
        Put16(typeList, uint16_t(list.size() - 1));
        Put16(typeList, uint16_t(refBase + refs.size()));
        for (const Resource* res : list) {
            // Only the start of a block must fit in 24 bits, so the last block may run past that
            // limit. The offset stored below is taken before the block is appended.
            if (data.size() > 0xFFFFFF || res->data.size() > 0xFFFFFFFFu - 4) return Error::TooLarge;
            uint16_t nameOff = kNoName;
            if (res->hasName) {
                if (names.size() >= kNoName) return Error::TooLarge;
                nameOff = uint16_t(names.size());
                names.push_back(uint8_t(res->name.size()));
                names.insert(names.end(), res->name.begin(), res->name.end());
            }
            Put16(refs, uint16_t(res->id));
            Put16(refs, nameOff);
            refs.push_back(res->attributes);
            Put24(refs, uint32_t(data.size()));
            Put32(refs, 0);  // handle placeholder
            Put32(data, uint32_t(res->data.size()));
            data.insert(data.end(), res->data.begin(), res->data.end());
        }
    }
    const size_t nameListOff = kMapHeaderSize + typeList.size() + refs.size();
    // Usually the tightest limit on the number of resources: with one type and the name list at 38
    // + 12n, at most 5458 fit.
    if (nameListOff > 0xFFFF) return Error::TooLarge;
    const uint64_t mapLen = nameListOff + names.size();
    const uint64_t mapOff = uint64_t(kDataOffset) + data.size();
    if (mapOff + mapLen > 0xFFFFFFFFu) return Error::TooLarge;

    std::vector<uint8_t> header;
    Put32(header, kDataOffset);
    Put32(header, uint32_t(mapOff));
    Put32(header, uint32_t(data.size()));
    Put32(header, uint32_t(mapLen));

    out.reserve(size_t(mapOff + mapLen));
    out.assign(header.begin(), header.end());
    // Pads the 16 header bytes to 256, where the header says the data begins.
    out.resize(kDataOffset, 0);  // reserved area
    out.insert(out.end(), data.begin(), data.end());
    out.insert(out.end(), header.begin(), header.end());  // map: header copy
    Put32(out, 0);                                         // next map
    Put16(out, 0);                                         // file reference
    Put16(out, 0);                                         // attributes
    Put16(out, uint16_t(kMapHeaderSize));                  // type list offset
    Put16(out, uint16_t(nameListOff));                     // name list offset
    // This order must match the offsets computed above: types right after the 28-byte map header,
    // then references, then names at nameListOff.
    out.insert(out.end(), typeList.begin(), typeList.end());
    out.insert(out.end(), refs.begin(), refs.end());
    out.insert(out.end(), names.begin(), names.end());
    return Error::None;
}

}  // namespace resfork
