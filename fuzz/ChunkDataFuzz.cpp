// Fuzz target for the settings-chunk reader: any record must be read without touching a byte
// beyond its record size, and what it reads must write back to data that reads the same.
//
// The input is the record itself. Its size field is taken from the input, bounded by the input's
// length (the host guarantees that the record holds its size); a negative or small size stays as
// it is.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/controls/ChunkDataParser.h"
#include "host/HostTypes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < sizeof(int32_t)) return 0;
    // An exact-size copy, so that any read past the end is a heap overflow the sanitizer sees.
    std::vector<uint8_t> record(data, data + size);
    int32_t declared;
    std::memcpy(&declared, record.data(), sizeof declared);
    if (declared > 0 && size_t(declared) > size) {
        declared = int32_t(size);
        std::memcpy(record.data(), &declared, sizeof declared);
    }

    ChunkDataParser parser;
    parser.Read(reinterpret_cast<const SFicPlugInChunk*>(record.data()));
    double d;
    int32_t l;
    for (int32_t i = 0; i < parser.Count() + 1; ++i) {
        parser.GetDouble("", &d);
        parser.GetLong("", &l);
    }

    // Written back, the entries read the same and write the same bytes again.
    std::vector<uint8_t> first(size_t(parser.GetRecordSize()));
    parser.Write(reinterpret_cast<SFicPlugInChunk*>(first.data()));
    ChunkDataParser again;
    again.Read(reinterpret_cast<const SFicPlugInChunk*>(first.data()));
    if (again.Count() != parser.Count() || again.GetRecordSize() != parser.GetRecordSize()) __builtin_trap();
    std::vector<uint8_t> second(size_t(again.GetRecordSize()));
    again.Write(reinterpret_cast<SFicPlugInChunk*>(second.data()));
    if (std::memcmp(first.data(), second.data(), first.size()) != 0) __builtin_trap();
    return 0;
}
