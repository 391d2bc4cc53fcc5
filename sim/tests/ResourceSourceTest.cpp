/*
 * Compiles resource source text with mkrsr::Compile and compares the results with words and bytes
 * spelled out by hand. The first two tests take the tree's own source through CompileTreeSource,
 * then pick resources out by type or name and decode them with Words and Be32. Expected page
 * tables are put together by Table and Tables, so both sides meet as flat lists of 16-bit words.
 * The remaining tests feed short inline sources that pin down details of the format, ending with
 * sources that must be refused.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "HostTypes.h"
#include "ResourceSource.h"
#include "identity/ModuleIdentity.h"

namespace {

using resfork::Resource;

// Uses EXPECT_TRUE because gtest's ASSERT macros return without a value and so cannot stand in a
// function with a result. After a failure the callers still get whatever was compiled, so they
// check pointers and sizes before they read.
std::vector<Resource> CompileTreeSource() {
    std::ifstream in(WRAPPER_RESOURCE_SOURCE, std::ios::binary);
    EXPECT_TRUE(in) << "cannot read " << WRAPPER_RESOURCE_SOURCE;
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<Resource> out;
    mkrsr::SourceError error;
    EXPECT_TRUE(mkrsr::Compile(text.str(), out, error)) << error.line << ": " << error.message;
    return out;
}

// Puts the first character in the highest byte: "SfF6" gives 0x53664636. The cast to uint8_t comes
// before the widening, so a character above 0x7F is not sign-extended over its neighbours. The
// text must have four readable bytes.
uint32_t Code(const char* text) {
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) | (uint32_t(uint8_t(text[2])) << 8) |
           uint32_t(uint8_t(text[3]));
}

// The result points into the caller's vector and is valid only while that vector lives unchanged.
// Null means no named resource matched; the first match wins.
const Resource* Find(const std::vector<Resource>& all, const char* type, const char* name) {
    for (const Resource& r : all)
        if (r.type == Code(type) && r.hasName && r.name == name) return &r;
    return nullptr;
}

// Little-endian 16-bit words of a page-table resource.
std::vector<uint16_t> Words(const Resource& r) {
    std::vector<uint16_t> words;
    // Low byte first: 0x34, 0x12 gives 0x1234. Testing i + 1 keeps the loop off empty data and
    // drops an odd last byte.
    for (size_t i = 0; i + 1 < r.data.size(); i += 2) words.push_back(uint16_t(r.data[i] | (r.data[i + 1] << 8)));
    return words;
}

// High byte first and without a range check, so callers assert the size beforehand; the last
// readable offset is the size less 4.
uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}

// One table in the compact form: width, pages, slot count, then every slot (pages padded with 0).
std::vector<uint16_t> Table(uint16_t width, const std::vector<std::vector<uint16_t>>& pages) {
    std::vector<uint16_t> words = {width, uint16_t(pages.size()), uint16_t(width * pages.size())};
    for (const auto& page : pages) {
        words.insert(words.end(), page.begin(), page.end());
        // The page is already counted in words.size(), so this ends it exactly width slots after
        // its start: 7 numbers in a table of width 12 get 5 zeros.
        words.resize(words.size() + (width - page.size()), 0);
    }
    return words;
}

std::vector<uint16_t> Tables(std::initializer_list<std::vector<uint16_t>> tables) {
    // The tables follow each other without gaps. SfH8 below gives 3 + 6 words for width 1, 3 + 10
    // for width 5 and the closing 0, 23 in all.
    std::vector<uint16_t> words;
    for (const auto& t : tables) words.insert(words.end(), t.begin(), t.end());
    words.push_back(0);  // end mark
    return words;
}

TEST(ModuleResourceSource, PageTablesOfTheRealTimeTypes) {
    const std::vector<Resource> all = CompileTreeSource();
    // Control 1 is the master bypass, control N + 2 effect parameter N; 0 is an empty slot.
    const struct {
        const char* surface;
        // The SfF6 row spells the form out: width 8, 2 pages, 16 slots, the page 1 0 0 0 4 6 7 8,
        // the page 0 0 0 0 2 0 0 0, then the closing 0.
        std::vector<uint16_t> words;
    } expected[] = {
        {"SfF6", {8, 2, 16, 1, 0, 0, 0, 4, 6, 7, 8, 0, 0, 0, 0, 2, 0, 0, 0, 0}},
        {"SfA1", Tables({Table(12, {{1, 2, 4, 6, 7, 8, 1}})})},
        {"SfB2", Tables({Table(16, {{1, 2, 4, 6, 7, 8, 0, 0, 1}})})},
        {"SfC3", Tables({Table(19, {{7, 4, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8}})})},
        {"SfD4", Tables({Table(24, {{1, 2, 4, 6, 7, 8, 0, 0, 0, 0, 0, 12, 13}})})},
        {"SfE5", Tables({Table(8, {{1, 2, 4, 6, 7, 8}})})},
        {"SfG7", Tables({Table(16, {{1, 2, 4, 6, 7, 8, 0, 0, 1}})})},
        {"SfH8", Tables({Table(1, {{1}, {2}, {4}, {6}, {7}, {8}}), Table(5, {{1, 4, 6, 7, 8}, {2}})})},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.surface);
        const Resource* mono = Find(all, e.surface, identity::kMonoTypeText);
        const Resource* stereo = Find(all, e.surface, identity::kStereoTypeText);
        ASSERT_NE(mono, nullptr);
        ASSERT_NE(stereo, nullptr);
        EXPECT_EQ(Words(*mono), e.words);
        EXPECT_EQ(stereo->data, mono->data);
        // Equal bytes still need two IDs, since the compiler refuses two resources of one type
        // with the same ID.
        EXPECT_NE(stereo->id, mono->id);
    }
    // Eight surfaces, each for the mono and the stereo type, plus the two component records that
    // the next test reads: 18.
    EXPECT_EQ(all.size(), 8u * 2u + 2u);
}

TEST(ModuleResourceSource, ComponentRecords) {
    const std::vector<Resource> all = CompileTreeSource();
    const Resource* thng = nullptr;
    const Resource* cfrg = nullptr;
    for (const Resource& r : all) {
        if (r.type == FourCC("thng")) thng = &r;
        if (r.type == FourCC("cfrg")) cfrg = &r;
    }
    ASSERT_NE(thng, nullptr);
    // Must come before the reads: the one at offset 44 takes bytes 44 to 47, the last of the 48.
    ASSERT_EQ(thng->data.size(), 48u);
    EXPECT_EQ(Be32(thng->data, 0), FourCC("NIMB"));
    EXPECT_EQ(Be32(thng->data, 4), identity::kStereoType);
    EXPECT_EQ(Be32(thng->data, 8), identity::kManufacturerID);
    EXPECT_EQ(Be32(thng->data, 44), 1u);  // component version
    ASSERT_NE(cfrg, nullptr);
    ASSERT_GE(cfrg->data.size(), 36u);
    EXPECT_EQ(Be32(cfrg->data, 32), 1u);

    // And the whole file survives the writer and the reader.
    std::vector<uint8_t> bytes;
    ASSERT_EQ(resfork::Write(all, bytes), resfork::Error::None);
    std::vector<Resource> back;
    ASSERT_EQ(resfork::Read(bytes.data(), bytes.size(), back), resfork::Error::None);
    EXPECT_EQ(back.size(), all.size());
}

TEST(ResourceSourceFormat, LiteralsAndSlots) {
    const std::string source =
        "# comment\n"
        "resource 'STR ' -5 \"a name\"\n"
        "  be16 0x1234 -1\n"
        "  le16 0x1234\n"
        "  be32 'abcd'\n"
        "  le32 1\n"
        "  zero 2\n"
        "end\n"
        "pagetables 7 T1\n"
        "surface Srf1\n"
        "  table 3\n"
        "    page 9 p1\n"
        "end\n";
    std::vector<Resource> out;
    mkrsr::SourceError error;
    ASSERT_TRUE(mkrsr::Compile(source, out, error)) << error.line << ": " << error.message;
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].type, FourCC("STR "));
    EXPECT_EQ(out[0].id, -5);
    EXPECT_EQ(out[0].name, "a name");
    // By directive: 12 34 FF FF from be16, 34 12 from le16, the four letters in reading order, 1 0
    // 0 0 from le32 and two zeros.
    EXPECT_EQ(out[0].data, (std::vector<uint8_t>{0x12, 0x34, 0xFF, 0xFF, 0x34, 0x12, 'a', 'b', 'c', 'd', 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(out[1].id, 7);
    EXPECT_EQ(out[1].name, "T1");
    // Width 3, 1 page, 3 slots; then 9 as written, p1 as control 1 + 2 = 3, an unfilled slot as 0,
    // and the end mark.
    EXPECT_EQ(Words(out[1]), (std::vector<uint16_t>{3, 1, 3, 9, 3, 0, 0}));
}

// The directives of dialog resources: bytes, a length-prefixed text and the pad to an even length.
TEST(ResourceSourceFormat, BytesTextsAndEvenPadding) {
    const std::string source =
        "resource DITL 1\n"
        "  byte 4 -1 0xFF\n"
        "  pstring \"! Dial ( ('Pan ') )\"\n"
        "  even\n"
        "  pstring \"ab\"\n"
        "  even\n"
        "  pstring \"\"\n"
        "end\n";
    std::vector<Resource> out;
    mkrsr::SourceError error;
    ASSERT_TRUE(mkrsr::Compile(source, out, error)) << error.line << ": " << error.message;
    ASSERT_EQ(out.size(), 1u);
    const std::string text = "! Dial ( ('Pan ') )";
    // A byte may be written signed or unsigned: -1 and 0xFF both give 0xFF. The fourth byte is the
    // text's length, 19.
    std::vector<uint8_t> expected{4, 0xFF, 0xFF, uint8_t(text.size())};
    expected.insert(expected.end(), text.begin(), text.end());
    expected.push_back(0);  // 4 + 19 bytes: padded
    expected.insert(expected.end(), {2, 'a', 'b', 0, 0});  // 3 bytes: padded; then the empty text
    EXPECT_EQ(out[0].data, expected);
}

// "firstpage" marks a table for the page-table document only: the resource bytes stay those of
// the plain table, and the layout keeps the slots as written.
TEST(ResourceSourceFormat, FirstPageLeavesTheResourceAsItIs) {
    const std::string plain = "pagetables 7 T1 T2\nsurface Srf1\n  table 3\n    page bypass - p1\n    page\nend\n";
    std::string marked = plain;
    marked.replace(marked.find("table 3"), 7, "table 3 firstpage 2");
    std::vector<Resource> plainOut, markedOut;
    std::vector<mkrsr::PageTableLayout> layouts;
    mkrsr::SourceError error;
    ASSERT_TRUE(mkrsr::Compile(plain, plainOut, error));
    ASSERT_TRUE(mkrsr::Compile(marked, markedOut, error, &layouts)) << error.message;
    ASSERT_EQ(markedOut.size(), plainOut.size());
    for (size_t i = 0; i < plainOut.size(); ++i) EXPECT_EQ(markedOut[i].data, plainOut[i].data);
    ASSERT_EQ(layouts.size(), 1u);
    EXPECT_EQ(layouts[0].names, (std::vector<std::string>{"T1", "T2"}));
    ASSERT_EQ(layouts[0].surfaces.size(), 1u);
    const mkrsr::PageTableTable& table = layouts[0].surfaces[0].tables.at(0);
    EXPECT_EQ(table.firstPage, 2);
    // "bypass" becomes 1, "-" becomes 0 and p1 becomes 3. The empty page stays empty here, whereas
    // the resource pads it to the width.
    EXPECT_EQ(table.pages, (std::vector<std::vector<uint16_t>>{{1, 0, 3}, {}}));
}

TEST(ResourceSourceFormat, ErrorsNameTheLine) {
    const struct {
        const char* source;
        int line;
        const char* message;
    } cases[] = {
        {"bogus\n", 1, "unknown statement"},
        {"pagetables 1 A\nsurface S001\ntable 2\npage 1 2 3\nend\n", 4, "3 slots"},
        {"pagetables 1 A\nsurface S001\npage 1\nend\n", 3, "page outside a table"},
        {"pagetables 1 A\nsurface S001\ntable 2\nend\n", 4, "has no page"},
        {"pagetables 1 A\nsurface S001\ntable 2\npage px\nend\n", 4, "not a parameter slot"},
        {"pagetables 1 A\nsurface S001\ntable 2\npage 1\nsurface S001\n", 5, "given twice"},
        {"pagetables 1 A\nsurface S001\ntable 2\npage 1\ntable 2\n", 5, "width 2 already"},
        {"pagetables 1 A\nsurface S001\ntable 2\npage 1\n", 4, "missing \"end\""},
        {"pagetables 1 A\nsurface TOOLONG\n", 2, "not a four-character code"},
        {"pagetables 1 A\nsurface S001\ntable 2 firstpage\n", 3, "usage: table WIDTH [firstpage PAGE]"},
        {"pagetables 1 A\nsurface S001\ntable 2 first 0\n", 3, "usage: table WIDTH [firstpage PAGE]"},
        {"resource 'ab\n", 1, "unterminated code"},
        {"resource thng 1\nbe16 70000\nend\n", 2, "out of range"},
        {"resource thng 1\nend\nresource thng 1\nend\n", 0, "have id 1"},
        {"end\n", 1, "unknown statement"},
        {"resource DITL 1\nbyte 256\nend\n", 2, "out of range"},
        {"resource DITL 1\nbyte 'abcd'\nend\n", 2, "does not fit 8 bits"},
        {"resource DITL 1\npstring bare\nend\n", 2, "double quotes"},
        {"resource DITL 1\npstring \"a\" \"b\"\nend\n", 2, "usage: pstring"},
        {"resource DITL 1\neven 2\nend\n", 2, "usage: even"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        std::vector<Resource> out;
        mkrsr::SourceError error;
        EXPECT_FALSE(mkrsr::Compile(c.source, out, error));
        // A failed compile hands out nothing, even for the repeated ID, where both resources could
        // be read in full.
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(error.line, c.line);
        EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
    }
}

}  // namespace
