// Choosing among line-feed separated name alternatives for a maximum length.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/NameAlternatives.h"

namespace {

// One table row: the alternatives, the length limit and the text that both the returned and the
// written form must give.
struct SChoice {
    const char* names;
    int32_t maxLength;
    const char* expected;
};

class NameChoice : public ::testing::TestWithParam<SChoice> {};

// Both functions get the same row, so the returned string and the length-prefixed one cannot drift
// apart.
TEST_P(NameChoice, TakesTheFirstThatFitsElseCutsTheLast) {
    const SChoice& c = GetParam();
    EXPECT_EQ(std::string(ChooseNameAlternative(c.names, c.maxLength)), c.expected);

    unsigned char name[257];
    std::memset(name, 0xAA, sizeof name);
    WriteNameAlternative(c.names, c.maxLength, name);
    // The length byte bounds the text, so the check needs no terminating zero.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), c.expected);
}

// "QELsoundware" has 12 characters, so limit 12 still takes it whole: the limit is inclusive.
// Limit 3 passes over it to "QEL", and zero or negative limits give an empty string.
INSTANTIATE_TEST_SUITE_P(
    Table, NameChoice,
    ::testing::Values(SChoice{"QELsoundware\nQEL", 3, "QEL"}, SChoice{"QELsoundware\nQEL", 100, "QELsoundware"},
                      SChoice{"QELsoundware\nQEL", 12, "QELsoundware"}, SChoice{"QELsoundware\nQEL", 255, "QELsoundware"},
                      SChoice{"QELsoundware\nQEL", 2, "QE"},  // nothing fits: the last one, cut
                      SChoice{"QELsoundware\nQEL", 0, ""}, SChoice{"QELsoundware\nQEL", -4, ""},
                      SChoice{"QEL larkSong", 5, "QEL l"}, SChoice{"Master Bypass\nMstr Byp\nMBYP", 8, "Mstr Byp"},
                      SChoice{"0: Process\nProce\nPro\n", 4, "Pro"}, SChoice{"", 10, ""}));

TEST(NameAlternatives, LengthPrefixedStringNeverExceeds255Characters) {
    const std::string longName(300, 'x');
    // Byte 0 holds the length and 1 to 255 the characters; the last two bytes reveal an overrun.
    unsigned char name[258];
    std::memset(name, 0xAA, sizeof name);
    WriteNameAlternative(longName, 1000, name);
    EXPECT_EQ(name[0], 255);
    EXPECT_EQ(name[255], 'x');
    EXPECT_EQ(name[256], 0xAA);

    // The limit applies before the choice, so a shorter alternative is taken whole.
    WriteNameAlternative(longName + "\nshort", 1000, name);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "short");
}

TEST(NameAlternatives, PlainTextStaysInsideItsBuffer) {
    char text[6];
    std::memset(text, 0x55, sizeof text);
    // Size 4 includes the terminating zero, leaving three characters despite the limit of 100.
    WriteNameAlternativeText("QELsoundware\nQEL", 100, text, 4);
    EXPECT_STREQ(text, "QEL");
    EXPECT_EQ(text[4], 0x55);

    // Size 1 has room for the terminator alone.
    WriteNameAlternativeText("QELsoundware\nQEL", 100, text, 1);
    EXPECT_STREQ(text, "");
}

}  // namespace
