// The settings-chunk parser: builds and reads the data of the framework's controls chunk.
//
// Data layout (all values big-endian): the marker bytes 01 01 01 01, then entries back to back,
// each starting at a multiple of 4. An entry is a key text (a type letter, '_', the entry name,
// a zero byte, zero bytes up to the next multiple of 4) and a value: 8 bytes for 'd' (IEEE-754
// double), 4 for 'l' (signed 32-bit) and 'f' (32 bits as they are), 2 and two zero bytes for 's'
// (16-bit integer).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SFicPlugInChunk;

class ChunkDataParser {
public:
    ChunkDataParser();
    virtual ~ChunkDataParser();

    // Empties the entries; the lookup cursor and the version become -1.
    void Clear();
    void AddDouble(const std::string& name, double value);
    void AddLong(const std::string& name, int32_t value);

    // Looks the name up (FindKey) and answers true when the entry found is of the asked type; the
    // value (when the pointer is not null) is written only then. The lookup cursor moves to a
    // found entry even when its type is not the asked one.
    bool GetDouble(const std::string& name, double* value);
    bool GetLong(const std::string& name, int32_t* value);

    // The index of an entry with the name, or -1. The search starts behind the entry found last
    // and wraps around, so entries with equal names are handed out in order, one per lookup.
    int32_t FindKey(const std::string& name);

    int32_t GetDataSize() const;                                    // marker and entries
    int32_t GetRecordSize() const { return GetDataSize() + kHeaderSize; }  // header and data

    // Writes the record size (offset 0) and the data (from offset 56); the other header fields are
    // left alone. The record must hold GetRecordSize() bytes.
    void Write(SFicPlugInChunk* record) const;

    // Replaces the entries with those of the record. The record size field (offset 0) bounds
    // every read: the caller guarantees that the record holds that many bytes. A record smaller
    // than its header reads nothing (the version stays -1); data of 4 bytes or less, or data that
    // does not start with the marker, gives no entries. Reading stops at the first entry with an
    // unknown type letter or a value that would end beyond the data; the entries before it stay.
    void Read(const SFicPlugInChunk* record);

    int32_t GetVersion() const { return fVersion; }  // the version of the record read last, or -1
    int32_t Count() const { return int32_t(fNames.size()); }

private:
    static constexpr int32_t kHeaderSize = 56;
    enum : uint8_t { kTypeFloatBits = 1, kTypeLong = 2, kTypeDouble = 3, kTypeShort = 4 };

    void Append(std::string name, uint64_t cell, uint8_t type);

    // Three parallel lists: entry name, 64-bit value cell, type code. A 'd' value fills the
    // cell; the others use its low 32 bits (an 'l' value sign-extended into the high half).
    std::vector<std::string> fNames;
    std::vector<uint64_t> fValues;
    std::vector<uint8_t> fTypes;
    int32_t fCursor = -1;
    int32_t fVersion = -1;
};
