// The settings-chunk parser: the byte layout it writes, what it reads back, and records it must
// refuse without reading beyond them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "framework/controls/ChunkDataParser.h"
#include "host/HostTypes.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A record of exactly 56 + data bytes (the sanitizer sees any read beyond it), version 7, the
// other header fields 0xAA.
Bytes Record(const Bytes& data) {
    Bytes record(size_t(kChunkHeaderSize) + data.size(), 0xAA);
    std::copy(data.begin(), data.end(), record.begin() + kChunkHeaderSize);
    const int32_t size = int32_t(record.size()), version = 7;
    std::memcpy(record.data(), &size, 4);
    std::memcpy(record.data() + 4, &version, 4);
    return record;
}

const SFicPlugInChunk* AsChunk(const Bytes& record) { return reinterpret_cast<const SFicPlugInChunk*>(record.data()); }

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

const Bytes kMarker = {1, 1, 1, 1};

// What the parser writes, as a record of exactly GetRecordSize() bytes.
Bytes Written(const ChunkDataParser& parser) {
    Bytes record(size_t(parser.GetRecordSize()), 0xAA);
    parser.Write(reinterpret_cast<SFicPlugInChunk*>(record.data()));
    return record;
}

Bytes DataOf(const Bytes& record) { return Bytes(record.begin() + kChunkHeaderSize, record.end()); }

TEST(ChunkDataParser, WritesThreeContinuousControlsAsThe96ByteRecord) {
    ChunkDataParser parser;
    parser.AddDouble("", 1.0);
    parser.AddDouble("", 0.25);
    parser.AddDouble("", -2.5);
    EXPECT_EQ(parser.GetDataSize(), 40);
    EXPECT_EQ(parser.GetRecordSize(), 96);

    const Bytes record = Written(parser);
    int32_t size;
    std::memcpy(&size, record.data(), 4);
    EXPECT_EQ(size, 96);
    EXPECT_EQ(Bytes(record.begin() + 4, record.begin() + kChunkHeaderSize), Bytes(52, 0xAA));  // header left alone
    EXPECT_EQ(DataOf(record), Cat({kMarker,
                                   {0x64, 0x5F, 0, 0, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0},
                                   {0x64, 0x5F, 0, 0, 0x3F, 0xD0, 0, 0, 0, 0, 0, 0},
                                   {0x64, 0x5F, 0, 0, 0xC0, 0x04, 0, 0, 0, 0, 0, 0}}));

    // Read back: equal names are handed out in writing order, then around again.
    ChunkDataParser reader;
    reader.Read(AsChunk(record));
    EXPECT_EQ(reader.Count(), 3);
    EXPECT_EQ(reader.GetVersion(), int32_t(0xAAAAAAAA));
    double value = 0;
    for (const double expected : {1.0, 0.25, -2.5, 1.0}) {
        ASSERT_TRUE(reader.GetDouble("", &value));
        EXPECT_EQ(value, expected);
    }
}

TEST(ChunkDataParser, KeysArePaddedToFourBytes) {
    struct {
        const char* name;
        bool isDouble;
        Bytes entry;
    } cases[] = {
        {"", false, {'l', '_', 0, 0, 0xFF, 0xFF, 0xFF, 0xFE}},
        {"a", true, {'d', '_', 'a', 0, 0x40, 0, 0, 0, 0, 0, 0, 0}},
        {"ab", false, {'l', '_', 'a', 'b', 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFE}},
        {"abcde", false, {'l', '_', 'a', 'b', 'c', 'd', 'e', 0, 0xFF, 0xFF, 0xFF, 0xFE}},
        {"abcdef", true, {'d', '_', 'a', 'b', 'c', 'd', 'e', 'f', 0, 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        ChunkDataParser parser;
        if (c.isDouble)
            parser.AddDouble(c.name, 2.0);
        else
            parser.AddLong(c.name, -2);
        EXPECT_EQ(parser.GetDataSize(), int32_t(4 + c.entry.size())) << c.name;
        EXPECT_EQ(DataOf(Written(parser)), Cat({kMarker, c.entry})) << c.name;

        ChunkDataParser reader;
        reader.Read(AsChunk(Written(parser)));
        double d = 0;
        int32_t l = 0;
        EXPECT_TRUE(c.isDouble ? reader.GetDouble(c.name, &d) : reader.GetLong(c.name, &l)) << c.name;
        EXPECT_EQ(c.isDouble ? d : double(l), c.isDouble ? 2.0 : -2.0);
    }
}

TEST(ChunkDataParser, AnEmptyParserWritesTheMarkerAlone) {
    ChunkDataParser parser;
    EXPECT_EQ(parser.GetDataSize(), 4);
    EXPECT_EQ(DataOf(Written(parser)), kMarker);
    EXPECT_EQ(parser.GetVersion(), -1);
    double value = 5;
    EXPECT_FALSE(parser.GetDouble("", &value));
    EXPECT_EQ(value, 5);
    EXPECT_EQ(parser.FindKey(""), -1);
    parser.Write(nullptr);
    parser.Read(nullptr);
}

TEST(ChunkDataParser, FindKeyRotatesFromTheLastFound) {
    ChunkDataParser parser;
    for (const char* name : {"a", "b", "a", "c"}) parser.AddLong(name, 0);
    struct {
        const char* name;
        int32_t index;
    } lookups[] = {{"a", 0}, {"a", 2}, {"a", 0}, {"c", 3}, {"a", 0},  // from the last entry back to the first
                   {"b", 1}, {"zz", -1},                                // not found: the cursor stays
                   {"a", 2}, {"b", 1}};
    for (const auto& l : lookups) EXPECT_EQ(parser.FindKey(l.name), l.index) << l.name;

    parser.Clear();
    EXPECT_EQ(parser.Count(), 0);
    EXPECT_EQ(parser.FindKey("a"), -1);
}

// Two entries looked up by four controls: the third gets the first, the fourth the second, each
// only when the types agree; a wrong type is skipped but still moves the cursor.
TEST(ChunkDataParser, WrongTypesAreSkippedInOrder) {
    ChunkDataParser writer;
    writer.AddDouble("", 0.5);
    writer.AddLong("", 42);
    ChunkDataParser parser;
    parser.Read(AsChunk(Written(writer)));
    ASSERT_EQ(parser.Count(), 2);

    double d = -1;
    int32_t l = -1;
    EXPECT_TRUE(parser.GetDouble("", &d));  // entry 0
    EXPECT_EQ(d, 0.5);
    d = -1;
    EXPECT_FALSE(parser.GetDouble("", &d));  // entry 1 is 'l'
    EXPECT_EQ(d, -1);
    EXPECT_FALSE(parser.GetLong("", &l));  // entry 0 again, 'd'
    EXPECT_EQ(l, -1);
    EXPECT_TRUE(parser.GetLong("", &l));  // entry 1
    EXPECT_EQ(l, 42);
    EXPECT_FALSE(parser.GetLong("", nullptr));  // entry 0: still a 'd'
}

TEST(ChunkDataParser, ShortAndRawEntriesReadAndWriteBack) {
    const Bytes data = Cat({kMarker,
                            {'s', '_', 0, 0, 0xFF, 0xFE, 0, 0},
                            {'f', '_', 'x', 0, 0x3F, 0x80, 0, 0},
                            {'l', '_', 0, 0, 0, 0, 0, 7}});
    const Bytes record = Record(data);
    ChunkDataParser parser;
    parser.Read(AsChunk(record));
    EXPECT_EQ(parser.Count(), 3);
    EXPECT_EQ(parser.GetVersion(), 7);
    int32_t l = 0;
    EXPECT_FALSE(parser.GetLong("", &l));  // the 's' entry
    EXPECT_TRUE(parser.GetLong("", &l));   // the 'l' entry, past the 'f' entry named "x"
    EXPECT_EQ(l, 7);
    EXPECT_EQ(parser.FindKey("x"), 1);
    EXPECT_EQ(DataOf(Written(parser)), data);

    // A short value may end the data right after its two bytes.
    ChunkDataParser tail;
    tail.Read(AsChunk(Record(Cat({kMarker, {'s', '_', 0, 0, 0x12, 0x34}}))));
    EXPECT_EQ(tail.Count(), 1);
    EXPECT_EQ(DataOf(Written(tail)), Cat({kMarker, {'s', '_', 0, 0, 0x12, 0x34, 0, 0}}));
}

// Records that give no entries: too small for a header, data of four bytes or less, a wrong
// marker. The parser is emptied all the same.
TEST(ChunkDataParser, RefusedRecordsGiveNoEntries) {
    struct {
        const char* what;
        Bytes data;
        std::optional<int32_t> sizeField;  // none: the record's own length
        int32_t version;
    } cases[] = {
        {"data length 3", {1, 1, 1}, std::nullopt, 7},
        {"marker alone", {1, 1, 1, 1}, std::nullopt, 7},
        {"no data", {}, std::nullopt, 7},
        {"wrong marker", Cat({{1, 1, 1, 2}, {'d', '_', 0, 0, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0}}), std::nullopt, 7},
        {"size below the header", Cat({kMarker, {'l', '_', 0, 0, 0, 0, 0, 1}}), 55, -1},
        {"size zero", Cat({kMarker, {'l', '_', 0, 0, 0, 0, 0, 1}}), 0, -1},
        {"negative size", Cat({kMarker, {'l', '_', 0, 0, 0, 0, 0, 1}}), -64, -1},
    };
    for (const auto& c : cases) {
        Bytes record = Record(c.data);
        if (c.sizeField) std::memcpy(record.data(), &*c.sizeField, 4);
        ChunkDataParser parser;
        parser.AddLong("", 1);
        parser.Read(AsChunk(record));
        EXPECT_EQ(parser.Count(), 0) << c.what;
        EXPECT_EQ(parser.GetVersion(), c.version) << c.what;
    }
}

// A record cut anywhere keeps the entries whose values end inside it, and is never read beyond.
TEST(ChunkDataParser, TruncatedRecordsKeepTheWholeEntries) {
    ChunkDataParser writer;
    for (const double v : {1.0, 2.0, 3.0}) writer.AddDouble("", v);
    const Bytes full = Written(writer);
    const struct {
        size_t size;
        int32_t count;
    } cuts[] = {{96, 3}, {95, 2}, {84, 2}, {83, 1}, {72, 1}, {71, 0}, {64, 0}, {61, 0}, {60, 0}};
    for (const auto& cut : cuts) {
        Bytes record(full.begin(), full.begin() + long(cut.size));
        const int32_t size = int32_t(cut.size);
        std::memcpy(record.data(), &size, 4);
        ChunkDataParser parser;
        parser.Read(AsChunk(record));
        EXPECT_EQ(parser.Count(), cut.count) << cut.size;
    }
}

TEST(ChunkDataParser, ReadingStopsAtAnUnknownTypeOrAnUnterminatedKey) {
    const Bytes first = {'d', '_', 0, 0, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0};
    struct {
        const char* what;
        Bytes data;
        int32_t count;
    } cases[] = {
        {"unknown type", Cat({kMarker, first, {'x', '_', 0, 0, 0, 0, 0, 1}, first}), 1},
        {"empty key", Cat({kMarker, first, {0, 0, 0, 0, 0, 0, 0, 1}}), 1},
        {"key to the end", Cat({kMarker, first, {'d', '_', 'a', 'b', 'c'}}), 1},
        {"key and padding to the end", Cat({kMarker, {'l', '_', 'a', 0}}), 0},
    };
    for (const auto& c : cases) {
        ChunkDataParser parser;
        parser.Read(AsChunk(Record(c.data)));
        EXPECT_EQ(parser.Count(), c.count) << c.what;
    }

    // A key longer than 255 characters is cut there, and reading goes on behind it.
    Bytes longKey = Cat({kMarker, {'l', '_'}, Bytes(298, 'k'), {0, 0}, {0, 0, 0, 9}});
    ChunkDataParser parser;
    parser.Read(AsChunk(Record(longKey)));
    ASSERT_EQ(parser.Count(), 1);
    EXPECT_EQ(parser.FindKey(std::string(253, 'k')), 0);
}

}  // namespace
