// Continuous values as text and back, decimal reading, and the character filters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "framework/controls/PluginControl.h"
#include "base/CORBError.h"

namespace {

const SUnitPrefix* const kOne = &kUnitPrefixes[kUnitPrefixOne];  // "" ... "E", as the bridge passes
const SUnitPrefix* const kExa = &kUnitPrefixes[kUnitPrefixCount - 1];
const SUnitPrefix* const kFemto = &kUnitPrefixes[0];
constexpr double kInf = std::numeric_limits<double>::infinity();

// The formatter's text, written into a buffer of exactly maxLength + 1 bytes (1 for a length of
// 0 or less), so that the sanitizer sees any write beyond it.
std::string Format(double x, int32_t maxLength, int32_t precision, const char* units,
                   const SUnitPrefix* first = kOne, const SUnitPrefix* last = kExa) {
    std::vector<char> text(size_t(std::max(maxLength, 0)) + 1, '#');
    controls::FormatContinuous(text.data(), maxLength, x, precision, units, first, last);
    return std::string(text.data());
}

struct SFormatCase {
    double x;
    int32_t maxLength;
    int32_t precision;
    const char* units;
    const char* expected;
};

class FormatCase : public ::testing::TestWithParam<SFormatCase> {};

TEST_P(FormatCase, WithPrefixesFromOneToExa) {
    const SFormatCase& c = GetParam();
    EXPECT_EQ(Format(c.x, c.maxLength, c.precision, c.units), c.expected)
        << c.x << " at " << c.maxLength << ", precision " << c.precision;
}

INSTANTIATE_TEST_SUITE_P(
    Table, FormatCase,
    ::testing::Values(
        SFormatCase{440, 10, 2, "Hz", "440.00 Hz"}, SFormatCase{12346, 10, 2, "Hz", "12.35 kHz"},
        SFormatCase{12346, 5, 2, "Hz", "12.3k"},  // one digit and the units dropped
        SFormatCase{-0.004, 10, 2, "", "0.00"},   // no negative zero
        SFormatCase{-0.004, 10, 2, "Hz", "0.00 Hz"}, SFormatCase{-0.0, 10, 2, "", "0.00"},
        SFormatCase{-0.01, 10, 2, "", "-0.01"}, SFormatCase{-0.004, 10, 3, "", "-0.004"},
        SFormatCase{0, 10, 2, "Hz", "0.00 Hz"}, SFormatCase{0.5, 10, 2, "Hz", "0.50 Hz"},  // below every factor
        SFormatCase{1000, 20, 2, "Hz", "1000.00 Hz"},   // a prefix is taken only above its factor
        SFormatCase{1000.5, 20, 2, "Hz", "1.00 kHz"}, SFormatCase{-12346, 20, 2, "Hz", "-12.35 kHz"},
        SFormatCase{2.5e19, 20, 2, "Hz", "25.00 EHz"}, SFormatCase{2.5e30, 40, 1, "", "2500000000000.0E"},
        // Ties of exact values round to even, as the C library's formatter does.
        SFormatCase{0.125, 10, 2, "", "0.12"}, SFormatCase{0.375, 10, 2, "", "0.38"}, SFormatCase{2.5, 10, 0, "", "2"},
        SFormatCase{3.5, 10, 0, "", "4"}, SFormatCase{2.4, 10, -3, "", "2"},  // negative precision: none
        SFormatCase{1.0 / 3, 8, 50, "", "0.333333"},                       // digits limited by the length
        // Shorter and shorter: the units go first, then the blank, then digits, then the number.
        SFormatCase{12346, 8, 2, "Hz", "12.35kHz"}, SFormatCase{12346, 6, 2, "Hz", "12.35k"},
        SFormatCase{12346, 4, 2, "Hz", "12k"}, SFormatCase{12346, 2, 2, "Hz", "*k"}, SFormatCase{12346, 1, 2, "Hz", "*"},
        SFormatCase{12346, 0, 2, "Hz", ""}, SFormatCase{12346, -3, 2, "Hz", ""}, SFormatCase{1.5e22, 5, 2, "Hz", "* EHz"},
        SFormatCase{1.5e22, 4, 2, "Hz", "*EHz"}, SFormatCase{1.5e22, 3, 2, "Hz", "*E"},
        SFormatCase{1.5e22, 3, 2, "", "* E"},  // the blank comes with the star whenever it fits
        SFormatCase{1e300, 255, 2, "Hz", "* EHz"},  // 283 digits never fit
        SFormatCase{std::nan(""), 10, 2, "Hz", "nan Hz"}, SFormatCase{-kInf, 10, 2, "", "-inf"}));

TEST(Format, WithOtherTables) {
    EXPECT_EQ(Format(12346, 10, 1, "", nullptr, nullptr), "12346.0");
    EXPECT_EQ(Format(12346, 10, 1, "dB", nullptr, nullptr), "12346.0 dB");
    EXPECT_EQ(Format(12346, 10, 1, "", kExa, kOne), "12346.0");  // a backwards table is no table
    EXPECT_EQ(Format(0.0047, 10, 2, "s", kFemto, kExa), "4.70 ms");
    EXPECT_EQ(Format(2e-17, 10, 2, "s", kFemto, kExa), "0.02 fs");  // the first record below it
    EXPECT_EQ(Format(-2e-17, 10, 2, "s", kFemto, kExa), "0.00 fs");
    EXPECT_EQ(Format(12346, 10, 2, "", kOne, kOne), "12346.00");
}

// A null destination is left alone: nothing is written (a write would fault) and nothing thrown,
// whatever the value and length; the same calls with a destination write their text, and no
// more than the text and its terminator.
TEST(Format, LeavesNullDestinationsAlone) {
    for (const double x : {440.0, -0.004, -kInf, std::nan(""), 1e300})
        for (const int32_t maxLength : {10, 0, -1, 255})
            EXPECT_NO_THROW(controls::FormatContinuous(nullptr, maxLength, x, 2, "Hz", kOne, kExa)) << x;
    for (const int32_t maxLength : {10, 0, -1}) EXPECT_NO_THROW(controls::CopyText(nullptr, maxLength, "text"));

    EXPECT_EQ(Format(440, 10, 2, "Hz"), "440.00 Hz");
    char text[8];
    std::memset(text, '#', sizeof text);
    controls::CopyText(text, 7, "text");
    EXPECT_EQ(std::string(text, sizeof text), std::string("text\0##", 7) + "#");
    std::memset(text, '#', sizeof text);
    controls::CopyText(text, 0, "text");
    EXPECT_EQ(text[0], 0);
    EXPECT_EQ(text[1], '#');
}

struct SParseCase {
    const char* text;
    double expected;
};

class ParseCase : public ::testing::TestWithParam<SParseCase> {};

TEST_P(ParseCase, ReadsNumberPrefixAndUnits) {
    EXPECT_EQ(controls::ParseContinuous(GetParam().text, "Hz", kOne, kExa), GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Table, ParseCase,
                         ::testing::Values(SParseCase{"2.5 kHz", 2500}, SParseCase{"2.5k", 2500},
                                           SParseCase{"  2.5kHz  ", 2500}, SParseCase{"440", 440},
                                           SParseCase{"440 Hz", 440}, SParseCase{"440Hz", 440},
                                           SParseCase{"\t-12.5 M", -12.5e6}, SParseCase{"+.5", 0.5},
                                           SParseCase{"5.", 5}, SParseCase{"1E", 1e18},  // the exa prefix
                                           SParseCase{"2.5E3", 2500},                    // an exponent
                                           SParseCase{"2.5e+3 k", 2.5e6}, SParseCase{"1e400", kInf},
                                           SParseCase{"-1e400", -kInf}, SParseCase{"1e-400", 0},
                                           SParseCase{"0.000", 0}));

class ParseFailure : public ::testing::TestWithParam<const char*> {};

TEST_P(ParseFailure, ThrowsMalformed) {
    try {
        controls::ParseContinuous(GetParam(), "Hz", kOne, kExa);
        FAIL() << "read \"" << GetParam() << "\"";
    } catch (const CORBError& e) {
        EXPECT_EQ(e.Code(), err::kUnexpected);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ParseFailure,
                         ::testing::Values("2.5 x", "abc", "", "   ", "2.5 k Hz", "2.5 kHz x", "nan", "inf",
                                           "-infinity", "Hz", "k", "--5", "+-5", ".", "0x10", "2.5e", "2.5 m",
                                           "2.5 kHzHz", "2,5"));

TEST(Parse, WithOtherTablesAndUnits) {
    EXPECT_EQ(controls::ParseContinuous("2.5", "", nullptr, nullptr), 2.5);
    EXPECT_EQ(controls::ParseContinuous("2.5 dB", "dB", nullptr, nullptr), 2.5);
    EXPECT_THROW(controls::ParseContinuous("2.5 k", "", nullptr, nullptr), CORBError);
    EXPECT_EQ(controls::ParseContinuous("4.7 ms", "s", kFemto, kExa), 0.0047);
    EXPECT_THROW(controls::ParseContinuous("2.5 Hz", "", kOne, kExa), CORBError);  // no units to remove
    EXPECT_THROW(controls::ParseContinuous("2.5", "Hz", &kUnitPrefixes[6], kExa), CORBError);  // no "" record
    EXPECT_THROW(controls::ParseContinuous(nullptr, "Hz", kOne, kExa), CORBError);
}

// Every number the formatter shows reads back as itself (to the shown digits).
TEST(Parse, ReadsWhatTheFormatterShows) {
    for (const double x : {20.0, 440.0, 999.99, 12346.0, 19999.5, -0.5, 3.25e10}) {
        const std::string text = Format(x, 20, 2, "Hz");
        const double back = controls::ParseContinuous(text.c_str(), "Hz", kOne, kExa);
        EXPECT_NEAR(back, x, std::fabs(x) * 1e-3) << text;
    }
}

struct SDecimalCase {
    const char* text;
    uint64_t bits;
    size_t used;
};

class DecimalCase : public ::testing::TestWithParam<SDecimalCase> {};

// Correctly rounded on every build, including the cases that a conversion multiplying in extended
// precision gets wrong by one bit.
TEST_P(DecimalCase, IsCorrectlyRounded) {
    const SDecimalCase& c = GetParam();
    double value = -1;
    const char* end = nullptr;
    ASSERT_TRUE(controls::ReadDecimal(c.text, &value, &end)) << c.text;
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    EXPECT_EQ(bits, c.bits) << c.text;
    EXPECT_EQ(size_t(end - c.text), c.used) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, DecimalCase,
    ::testing::Values(SDecimalCase{"2278628935430407e11", 0x45678f7b06bbad89ull, 19},
                      SDecimalCase{"46429e21", 0x454333dc911083a5ull, 8},
                      SDecimalCase{"4467736136403e17", 0x46168e69e2b79a3full, 16},
                      SDecimalCase{"1958757034044e21", 0x46d824bf54d0d619ull, 16},
                      SDecimalCase{"233087319494276e11", 0x453347d0e41039c7ull, 18},
                      SDecimalCase{"5e25", 0x4544adf4b7320335ull, 4}, SDecimalCase{"1e23", 0x44b52d02c7e14af6ull, 4},
                      SDecimalCase{"8.5e-10", 0x3e0d34add7753996ull, 7}, SDecimalCase{"0.1", 0x3fb999999999999aull, 3},
                      SDecimalCase{"9007199254740993", 0x4340000000000000ull, 16},
                      SDecimalCase{"123456789012345678901234567890", 0x45f8ee90ff6c373eull, 30},
                      SDecimalCase{"2.2250738585072011e-308", 0x000fffffffffffffull, 23},
                      SDecimalCase{"-0", 0x8000000000000000ull, 2}, SDecimalCase{"1.5e", 0x3ff8000000000000ull, 3},
                      SDecimalCase{"7kHz", 0x401c000000000000ull, 1}));

TEST(CharacterFilter, ContinuousTakesDigitsPrefixesAndUnits) {
    const std::string units = "Hz";
    for (const char c : {'0', '9', '.', '+', '-', char(8), char(28), char(29), 'k', 'M', 'E', 'H', 'z'})
        EXPECT_TRUE(controls::IsContinuousChar(c, units, kOne, kExa)) << int(c);
    for (const char c : {'m', 'x', ' ', ',', 'e', char(0), char(127), char(-60)})
        EXPECT_FALSE(controls::IsContinuousChar(c, units, kOne, kExa)) << int(c);
    EXPECT_TRUE(controls::IsContinuousChar('m', units, kFemto, kExa));
    EXPECT_FALSE(controls::IsContinuousChar('k', "", nullptr, nullptr));
}

TEST(CharacterFilter, DiscreteTakesDigitsAndSeparators) {
    for (const char c : {'0', '5', '9', '+', '-', '.', ':', '|', char(8), char(28), char(29)})
        EXPECT_TRUE(controls::IsDiscreteChar(c)) << int(c);
    for (const char c : {'O', 'a', ' ', ',', char(0), char(30)}) EXPECT_FALSE(controls::IsDiscreteChar(c)) << int(c);
}

}  // namespace
