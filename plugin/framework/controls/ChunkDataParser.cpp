// The settings-chunk parser.
#include "framework/controls/ChunkDataParser.h"

#include <algorithm>
#include <cstring>

#include "host/HostTypes.h"

namespace {

// An entry list starts right behind these four bytes: Write puts them first and Read gives up on
// data without them.
constexpr uint8_t kMarker[4] = {1, 1, 1, 1};
constexpr int64_t kMaxKeyLength = 255;

// Adding 3 and clearing the two low bits leaves multiples of 4 unchanged: 7 becomes 8, 8 stays 8.
int64_t RoundUp4(int64_t n) { return (n + 3) & ~int64_t(3); }

// Fills from the last byte backwards, so the result does not depend on the machine's byte order,
// and bits above the requested width are dropped.
void PutBigEndian(unsigned char* at, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i, value >>= 8) at[i] = uint8_t(value);
}

uint64_t GetBigEndian(const unsigned char* at, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value = (value << 8) | at[i];
    return value;
}

// The case numbers repeat the type codes of the parser's private enum, which this free function
// cannot name; change both together.
char TypeLetter(uint8_t type) {
    switch (type) {
        case 1: return 'f';
        case 2: return 'l';
        case 3: return 'd';
        default: return 's';
    }
}

}  // namespace

ChunkDataParser::ChunkDataParser() = default;
ChunkDataParser::~ChunkDataParser() = default;

void ChunkDataParser::Clear() {
    fNames.clear();
    fValues.clear();
    fTypes.clear();
    fCursor = -1;
    fVersion = -1;
}

// The only place where the three lists grow, which keeps one index valid in all of them.
void ChunkDataParser::Append(std::string name, uint64_t cell, uint8_t type) {
    fNames.push_back(std::move(name));
    fValues.push_back(cell);
    fTypes.push_back(type);
}

void ChunkDataParser::AddDouble(const std::string& name, double value) {
    uint64_t cell;
    std::memcpy(&cell, &value, sizeof cell);
    Append(name, cell, kTypeDouble);
}

void ChunkDataParser::AddLong(const std::string& name, int32_t value) { Append(name, uint64_t(int64_t(value)), kTypeLong); }

int32_t ChunkDataParser::FindKey(const std::string& name) {
    const int32_t count = Count();
    // A cursor on the last entry restarts the search at index 0. With names a, b, a, repeated
    // lookups of a give 0, 2, then 0 again.
    if (fCursor >= count - 1) fCursor = -1;
    for (int32_t i = fCursor + 1; i < count; ++i) {
        if (fNames[size_t(i)] == name) return fCursor = i;
    }
    // The wrapped part includes the cursor's own entry, so a name that occurs once is found again
    // on each lookup.
    for (int32_t i = 0; i <= fCursor; ++i) {
        if (fNames[size_t(i)] == name) return fCursor = i;
    }
    return -1;
}

bool ChunkDataParser::GetDouble(const std::string& name, double* value) {
    const int32_t index = FindKey(name);
    if (index < 0 || fTypes[size_t(index)] != kTypeDouble) return false;
    if (value) std::memcpy(value, &fValues[size_t(index)], sizeof *value);
    return true;
}

bool ChunkDataParser::GetLong(const std::string& name, int32_t* value) {
    const int32_t index = FindKey(name);
    if (index < 0 || fTypes[size_t(index)] != kTypeLong) return false;
    if (value) *value = int32_t(uint32_t(fValues[size_t(index)]));
    return true;
}

// The 3 extra bytes are the type letter, the underscore and the closing zero. A double named gain
// takes 8 + 8 bytes, so with the marker the data is 20 bytes. Write must advance by the same
// amounts.
int32_t ChunkDataParser::GetDataSize() const {
    int64_t size = sizeof kMarker;
    for (size_t i = 0; i < fNames.size(); ++i)
        size += RoundUp4(int64_t(fNames[i].size()) + 3) + (fTypes[i] == kTypeDouble ? 8 : 4);
    return int32_t(size);
}

void ChunkDataParser::Write(SFicPlugInChunk* record) const {
    if (record == nullptr) return;
    const int32_t size = GetDataSize();
    record->size = size + kHeaderSize;
    unsigned char* data = reinterpret_cast<unsigned char*>(record) + kHeaderSize;
    // Clearing first supplies the closing zero and padding of each key and the two bytes behind a
    // 16-bit value, none of which the loop writes.
    std::memset(data, 0, size_t(size));
    std::memcpy(data, kMarker, sizeof kMarker);
    size_t p = sizeof kMarker;
    for (size_t i = 0; i < fNames.size(); ++i) {
        const std::string& name = fNames[i];
        data[p] = uint8_t(TypeLetter(fTypes[i]));
        data[p + 1] = '_';
        if (!name.empty()) std::memcpy(data + p + 2, name.data(), name.size());
        p += size_t(RoundUp4(int64_t(name.size()) + 3));
        switch (fTypes[i]) {
            case kTypeDouble: PutBigEndian(data + p, fValues[i], 8); p += 8; break;
            case kTypeShort: PutBigEndian(data + p, fValues[i], 2); p += 4; break;
            default: PutBigEndian(data + p, fValues[i], 4); p += 4; break;
        }
    }
}

void ChunkDataParser::Read(const SFicPlugInChunk* record) {
    Clear();
    if (record == nullptr || record->size < kHeaderSize) return;
    fVersion = record->version;
    const int64_t a = int64_t(record->size) - kHeaderSize;
    const unsigned char* data = reinterpret_cast<const unsigned char*>(record) + kHeaderSize;
    // The length test comes first so that the marker comparison stays inside the data.
    if (a <= int64_t(sizeof kMarker) || std::memcmp(data, kMarker, sizeof kMarker) != 0) return;

    int64_t p = sizeof kMarker;
    while (p < a) {
        const unsigned char* key = data + p;
        const size_t room = size_t(std::min(kMaxKeyLength, a - p));
        const size_t keyLength = size_t(std::find(key, key + room, 0) - key);
        // Skips the key, its zero byte and the padding: a 6-character key at offset 4 puts its
        // value at 12.
        p = RoundUp4(p + int64_t(keyLength) + 1);

        int width;
        uint8_t type;
        // An empty key, such as zero bytes after the last entry, takes the default case and ends
        // the reading.
        switch (keyLength > 0 ? key[0] : 0) {
            case 'd': width = 8, type = kTypeDouble; break;
            case 'l': width = 4, type = kTypeLong; break;
            case 'f': width = 4, type = kTypeFloatBits; break;
            case 's': width = 2, type = kTypeShort; break;
            default: return;
        }
        if (p + width > a) return;
        uint64_t cell = GetBigEndian(data + p, width);
        // Sign extension gives the same cell that AddLong stores: FFFFFFFE becomes -2 in 64 bits.
        if (type == kTypeLong) cell = uint64_t(int64_t(int32_t(uint32_t(cell))));
        if (type == kTypeShort) cell = uint64_t(int64_t(int16_t(uint16_t(cell))));
        const char* keyText = reinterpret_cast<const char*>(key);
        Append(keyLength > 2 ? std::string(keyText + 2, keyLength - 2) : std::string(), cell, type);
        // A 16-bit value also advances by 4; if its two padding bytes are cut off at the end, the
        // loop condition simply ends the reading.
        p += type == kTypeDouble ? 8 : 4;
    }
}
