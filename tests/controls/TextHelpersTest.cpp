// The small text helpers that the module, the tools and the command-line host share: the text of
// a four-character code and the case-insensitive compare.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/Text.h"
#include "host/HostTypes.h"

namespace {

TEST(FourCCText, ShowsTheFourBytesHighByteFirstAndUnprintableOnesAsQuestionMarks) {
    const struct {
        uint32_t code;
        const char* text;
    } rows[] = {
        {FourCC("LSGm"), "LSGm"},
        {FourCC("elck"), "elck"},
        {FourCC("All "), "All "},
        {0x207E2041, " ~ A"},  // the first and the last printable byte
        {0, "????"},
        {0x41001F7F, "A???"},  // NUL, a control character and DEL
        {0x80FF4142, "??AB"},  // bytes with the high bit set (negative as char)
    };
    for (const auto& row : rows) {
        const std::string text = FourCCText(row.code);
        EXPECT_EQ(text, row.text) << std::hex << row.code;
        EXPECT_EQ(text.size(), 4u);
    }
}

TEST(EqualIgnoringCase, FoldsAsciiLettersOnly) {
    const struct {
        const char* a;
        const char* b;
        bool equal;
    } rows[] = {
        {"On", "on", true},  {"BYPASS", "bypass", true}, {"", "", true}, {"On", "On ", false},  // lengths differ
        {"On", "Of", false}, {"@", "`", false},        // the bytes beside 'A' and 'a' are not letters
        {"[", "{", false},   {"\xC4", "\xE4", false},  // no folding beyond ASCII
    };
    for (const auto& row : rows) {
        EXPECT_EQ(EqualIgnoringCase(row.a, row.b), row.equal) << '"' << row.a << "\" \"" << row.b << '"';
        EXPECT_EQ(EqualIgnoringCase(row.b, row.a), row.equal) << '"' << row.b << "\" \"" << row.a << '"';
    }
}

}  // namespace
