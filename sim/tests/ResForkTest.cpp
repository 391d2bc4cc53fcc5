/*
 * Checks that lists of resources survive being written to a resource fork's bytes and read back,
 * and that damaged bytes are refused. The round trips build resources, write them, read the bytes
 * and compare field by field. The corruption tests start from a small valid fork made anew for
 * each test, with the offsets of its parts worked out once. They cut it short or patch a copy at
 * those offsets, then expect an error and an empty result.
 */
#include <gtest/gtest.h>

#include <functional>

#include "HostTypes.h"
#include "resfork/ResFork.h"

namespace {

using resfork::Error;
using resfork::Resource;

// A null name means the resource has none, which is not the same as an empty name; hasName keeps
// the two apart. Null must not reach the std::string either.
Resource Make(uint32_t type, int16_t id, const char* name, std::vector<uint8_t> data, uint8_t attributes = 0) {
    Resource r;
    r.type = type;
    r.id = id;
    r.hasName = name != nullptr;
    if (name != nullptr) r.name = name;
    r.data = std::move(data);
    r.attributes = attributes;
    return r;
}

// The size check leaves this helper before the loop could index past the end of b. It ends only
// the helper, not the calling test.
void ExpectSame(const std::vector<Resource>& a, const std::vector<Resource>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a[i].type, b[i].type);
        EXPECT_EQ(a[i].id, b[i].id);
        EXPECT_EQ(a[i].hasName, b[i].hasName);
        EXPECT_EQ(a[i].name, b[i].name);
        EXPECT_EQ(a[i].attributes, b[i].attributes);
        EXPECT_EQ(a[i].data, b[i].data);
    }
}

// Numbers in the fork are big-endian. The casts come before the shifts because a byte of 0x80 or
// more, promoted to int, would not fit when shifted by 24.
uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}
void Set16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}
void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    Set16(b, at, uint16_t(v >> 16));
    Set16(b, at + 2, uint16_t(v));
}

TEST(ResFork, RoundTripKeepsEveryField) {
    // Covers the edges of each field: a negative id, no name with no data, a name that is present
    // but empty, and the longest name, 255 characters.
    const std::vector<Resource> resources = {
        Make(FourCC("SfF6"), 128, "LSGm", {1, 0, 2, 0}),
        Make(FourCC("SfF6"), -3, nullptr, {}, 0x20),
        Make(FourCC("thng"), 128, "", std::vector<uint8_t>(48, 0xAB)),
        Make(FourCC("STR "), 0, std::string(255, 'n').c_str(), {'x'}),
    };
    std::vector<uint8_t> bytes;
    ASSERT_EQ(resfork::Write(resources, bytes), Error::None);

    // Header: data right after the reserved area, map right after the data, map at the end.
    EXPECT_EQ(Be32(bytes, 0), resfork::kDataOffset);
    // The words at 4, 8 and 12 hold the map's offset, the data's length and the map's length.
    EXPECT_EQ(Be32(bytes, 4), resfork::kDataOffset + Be32(bytes, 8));
    EXPECT_EQ(size_t(Be32(bytes, 4)) + Be32(bytes, 12), bytes.size());

    std::vector<Resource> back;
    ASSERT_EQ(resfork::Read(bytes.data(), bytes.size(), back), Error::None);
    ExpectSame(resources, back);
}

TEST(ResFork, EmptyFileRoundTrips) {
    std::vector<uint8_t> bytes;
    ASSERT_EQ(resfork::Write({}, bytes), Error::None);
    // Starts with a resource in the list, so the test shows that reading clears what was there.
    std::vector<Resource> back{Make(1, 1, nullptr, {})};
    EXPECT_EQ(resfork::Read(bytes.data(), bytes.size(), back), Error::None);
    EXPECT_TRUE(back.empty());
}

TEST(ResFork, WriterRefusesWhatTheLayoutCannotHold) {
    std::vector<uint8_t> bytes;
    // One character more than the 255 that the round trip accepts.
    EXPECT_EQ(resfork::Write({Make(1, 1, std::string(256, 'n').c_str(), {})}, bytes), Error::NameTooLong);
    EXPECT_EQ(resfork::Write({Make(1, 5, nullptr, {}), Make(1, 5, nullptr, {})}, bytes), Error::DuplicateId);
    // An id has to be unique only within its type, so 5 may appear under both types.
    EXPECT_EQ(resfork::Write({Make(1, 5, nullptr, {}), Make(2, 5, nullptr, {})}, bytes), Error::None);
}

// A small file whose layout the corruption cases below address directly.
class CorruptFork : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_EQ(resfork::Write({Make(FourCC("AAAA"), 1, "one", {'x', 'y', 'z'}), Make(FourCC("AAAA"), 2, nullptr, {}),
                                  Make(FourCC("BBBB"), 7, "b", {1, 2, 3, 4, 5})},
                                 good),
                  Error::None);
        // The map's place depends on the data's length, so it is read from the header; the other
        // offsets follow from it.
        map = Be32(good, 4);
        typeList = map + 28;
        refs = typeList + 2 + 2 * 8;  // three references, 12 bytes each, follow the two types
        // The names come after the references: 28 + 2 + 16 + 36 puts them 82 bytes into the map.
        names = map + 28 + 2 + 2 * 8 + 3 * 12;
    }

    // Sets a header field in the header and in its copy at the start of the map.
    void SetHeader(std::vector<uint8_t>& b, size_t field, uint32_t v) {
        // Changing only one of the two would make the copies differ, and the read could then fail
        // with BadMap instead of the error the case is after.
        Set32(b, field, v);
        Set32(b, map + field, v);
    }

    std::vector<uint8_t> good;
    size_t map = 0, typeList = 0, refs = 0, names = 0;
};

// The map ends where the file ends, so even a cut of one byte damages it. The whole file is read
// last to show that the cuts alone caused the refusals.
TEST_F(CorruptFork, EveryTruncationIsRefused) {
    std::vector<Resource> out;
    for (size_t n = 0; n < good.size(); ++n) {
        ASSERT_NE(resfork::Read(good.data(), n, out), Error::None) << "prefix of " << n << " bytes";
        ASSERT_TRUE(out.empty());
    }
    EXPECT_EQ(resfork::Read(good.data(), good.size(), out), Error::None);
    EXPECT_EQ(out.size(), 3u);
}

TEST_F(CorruptFork, InconsistentStructuresAreRefused) {
    struct Case {
        const char* what;
        std::function<void(CorruptFork&, std::vector<uint8_t>&)> corrupt;
        Error expected;
    };
    // Each case breaks one rule. Moving the data to map - 4 makes its 20 bytes (three 4-byte
    // lengths plus 3 + 0 + 5) run 16 bytes into the map. At refs + 12 the second reference's id 2
    // becomes 1, the first one's id. At refs + 24 + 7 the low byte of the third reference's data
    // offset becomes 0, so it lands on data already in use.
    const Case cases[] = {
        {"data area past the end", [](CorruptFork& f, auto& b) { f.SetHeader(b, 8, 0x10000); }, Error::Truncated},
        {"map overlapping the data", [](CorruptFork& f, auto& b) { f.SetHeader(b, 0, uint32_t(f.map) - 4); },
         Error::BadHeader},
        {"header copy differs", [](CorruptFork& f, auto& b) { b[f.map + 3] ^= 1; }, Error::BadMap},
        {"type list offset past the map", [](CorruptFork& f, auto& b) { Set16(b, f.map + 24, 0x7000); }, Error::BadMap},
        {"more types than listed", [](CorruptFork& f, auto& b) { Set16(b, f.typeList, 40); }, Error::BadTypeList},
        {"type listed twice", [](CorruptFork& f, auto& b) { Set32(b, f.typeList + 2 + 8, FourCC("AAAA")); },
         Error::BadTypeList},
        {"reference list past the map", [](CorruptFork& f, auto& b) { Set16(b, f.typeList + 2 + 6, 0x6000); },
         Error::BadReferenceList},
        {"more references than listed", [](CorruptFork& f, auto& b) { Set16(b, f.typeList + 2 + 8 + 4, 9); },
         Error::BadReferenceList},
        {"id listed twice", [](CorruptFork& f, auto& b) { Set16(b, f.refs + 12, 1); }, Error::BadReferenceList},
        {"name offset past the names", [](CorruptFork& f, auto& b) { Set16(b, f.refs + 2, 200); }, Error::BadName},
        {"name length past the map", [](CorruptFork& f, auto& b) { b[f.names] = 250; }, Error::BadName},
        {"data offset past the data", [](CorruptFork& f, auto& b) { b[f.refs + 5] = 0x7F; }, Error::BadData},
        {"data length past the data", [](CorruptFork&, auto& b) { Set32(b, resfork::kDataOffset, 0x1000); },
         Error::BadData},
        {"two resources sharing data", [](CorruptFork& f, auto& b) { b[f.refs + 24 + 7] = 0; }, Error::BadData},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Patches a copy, so the damage of one case does not reach the next.
        std::vector<uint8_t> bytes = good;
        c.corrupt(*this, bytes);
        std::vector<Resource> out;
        EXPECT_EQ(resfork::Read(bytes.data(), bytes.size(), out), c.expected);
        EXPECT_TRUE(out.empty());
    }
}

// A copy of the header that is all zero passes, while one with a single changed bit is refused
// above. Changing good itself is fine, as SetUp rebuilds it for each test.
TEST_F(CorruptFork, ZeroHeaderCopyIsAccepted) {
    for (size_t i = 0; i < 16; ++i) good[map + i] = 0;
    std::vector<Resource> out;
    EXPECT_EQ(resfork::Read(good.data(), good.size(), out), Error::None);
}

}  // namespace
