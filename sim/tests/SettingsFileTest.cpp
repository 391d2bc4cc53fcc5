// The command-line host's settings file: what it writes reads back, and every damaged or foreign
// file is refused whole.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "HostTypes.h"
#include "SettingsFile.h"

namespace {

using pihost::ReadSettings;
using pihost::Settings;
using pihost::SettingsChunk;

// A chunk record as a module fills it: header (length, chunk ID) and `data` bytes of data.
SettingsChunk Chunk(uint32_t chunkID, size_t data) {
    SettingsChunk chunk;
    chunk.chunkID = chunkID;
    // The record's length counts its own header: 40 data bytes make a record of 96, and a chunk
    // without data is 56 long.
    chunk.record.assign(size_t(kChunkHeaderSize) + data, 0);
    const uint32_t length = uint32_t(chunk.record.size());
    std::memcpy(chunk.record.data(), &length, 4);  // both builds are little-endian
    std::memcpy(chunk.record.data() + 20, &chunkID, 4);
    // Gives 1, 8, 15 and so on, cut to a byte. The 40 bytes used below are all different and none
    // is 0, so a shifted or lost byte shows in the comparison.
    for (size_t i = 0; i < data; ++i) chunk.record[size_t(kChunkHeaderSize) + i] = uint8_t(i * 7 + 1);
    return chunk;
}

Settings Sample() {
    Settings settings;
    settings.typeID = FourCC("CTLa");
    // One chunk with data and one that is a bare header, the shortest record the reader accepts.
    settings.chunks = {Chunk(FourCC("elck"), 40), Chunk(FourCC("All "), 0)};
    return settings;
}

// Overwrites four bytes in place, in the machine's byte order. The vector must already reach at +
// 4, as nothing is checked or grown.
void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) { std::memcpy(bytes.data() + at, &value, 4); }

TEST(SettingsFile, WhatIsWrittenReadsBack) {
    const Settings written = Sample();
    const std::vector<uint8_t> bytes = pihost::WriteSettings(written);
    // The file header, then for each chunk an 8-byte entry (ID and length) and the record itself:
    // 184 bytes.
    ASSERT_EQ(bytes.size(), 16u + 8 + 96 + 8 + 56);
    EXPECT_EQ(std::memcmp(bytes.data(), "PHSF\x01\0\0\0", 8), 0);

    Settings read;
    std::string error;
    ASSERT_TRUE(ReadSettings(bytes.data(), bytes.size(), read, error)) << error;
    EXPECT_EQ(read.typeID, written.typeID);
    ASSERT_EQ(read.chunks.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(read.chunks[i].chunkID, written.chunks[i].chunkID);
        EXPECT_EQ(read.chunks[i].record, written.chunks[i].record);
    }

    Settings empty;
    empty.typeID = FourCC("LSGm");
    const std::vector<uint8_t> none = pihost::WriteSettings(empty);
    EXPECT_EQ(none.size(), 16u);
    // Reads into the object that still holds the two chunks from above, so the empty list
    // afterwards shows that a successful read replaces the old content.
    EXPECT_TRUE(ReadSettings(none.data(), none.size(), read, error)) << error;
    EXPECT_TRUE(read.chunks.empty());
}

TEST(SettingsFile, DamagedFilesAreRefusedAndChangeNothing) {
    const std::vector<uint8_t> good = pihost::WriteSettings(Sample());
    // Offsets in the good file: header 0..15, first entry 16 (ID) and 20 (length), its record
    // 24..119 (record length at 24, chunk ID at 44), second entry 120 and 124, its record 128..183.
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        // Numbers in the reasons follow from the offsets above. With the count set to 1 the reader
        // stops at 120 and 184 - 120 = 64 bytes are left over; a file cut to 120 bytes ends just
        // where the second entry should start.
        const char* message;  // a part of the reason
    } cases[] = {
        {"empty", [](auto& b) { b.clear(); }, "not a settings file"},
        {"wrong magic", [](auto& b) { b[0] = 'X'; }, "not a settings file"},
        {"wrong version", [](auto& b) { Put32(b, 4, 2); }, "version 2"},
        {"cut in the header", [](auto& b) { b.resize(10); }, "cut short"},
        {"cut in the first entry", [](auto& b) { b.resize(19); }, "cut short: chunk 1 of 2"},
        {"cut in the first record", [](auto& b) { b.resize(60); }, "cut short: chunk 1 of 2"},
        {"cut before the second chunk", [](auto& b) { b.resize(120); }, "cut short: chunk 2 of 2"},
        {"cut in the last record", [](auto& b) { b.pop_back(); }, "cut short: chunk 2 of 2"},
        {"one trailing byte", [](auto& b) { b.push_back(0); }, "1 bytes after the last"},
        {"a whole trailing chunk", [](auto& b) { Put32(b, 12, 1); }, "64 bytes after the last of 1"},
        {"count above the chunks", [](auto& b) { Put32(b, 12, 3); }, "cut short: chunk 3 of 3"},
        {"count above the limit", [](auto& b) { Put32(b, 12, 0xFFFFFFFF); }, "above the limit"},
        {"record length below the header", [](auto& b) { Put32(b, 124, 55); }, "below the 56-byte chunk header"},
        {"record length zero", [](auto& b) { Put32(b, 20, 0); }, "below the 56-byte chunk header"},
        {"record length beyond the file", [](auto& b) { Put32(b, 20, 0x7FFFFFFF); }, "cut short: chunk 1 of 2"},
        {"record's own length differs", [](auto& b) { Put32(b, 24, 97); }, "says its length is 97"},
        {"entry length shorter than the record's", [](auto& b) { Put32(b, 20, 92); }, "says its length is 96"},
        {"record names another chunk", [](auto& b) { Put32(b, 44, FourCC("midi")); }, "names chunk 'midi'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case damages its own copy, so the changes do not add up.
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        Settings read = Sample();
        // The damaged file's chunk count mostly equals that of the preset output, so this type,
        // which Sample never writes, is what would give away an overwritten output.
        read.typeID = 1234;
        std::string error;
        EXPECT_FALSE(ReadSettings(bytes.data(), bytes.size(), read, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(read.typeID, 1234u) << "the output is left alone";
        EXPECT_EQ(read.chunks.size(), 2u);
    }
}

}  // namespace
