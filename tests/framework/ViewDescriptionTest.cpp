// The view description language: keywords, the lexical rules, lists, functions, the parse
// buffer, recognition of a description and the argument reader.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TestGroup.h"
#include "base/CORBError.h"
#include "framework/views/ViewDescription.h"
#include "framework/views/ViewKeywords.h"
#include "os/Os.h"

namespace {

using namespace fwtest;
using namespace views;
using Element = CViewDescription::Element;

// Stand-in view-class factories: told apart by their addresses only.
CPlugInView* NewBackground() { return nullptr; }
CPlugInView* NewSlider() { return nullptr; }

// Registered once every static initialiser has run, so that they replace the framework's own.
class CRegisterStandIns : public ::testing::Environment {
    // GoogleTest runs this inside RUN_ALL_TESTS, before the first test. Nothing takes the
    // registrations back afterwards, so they hold for the whole run and each test that parses
    // "Background" or "Slider" relies on them.
    void SetUp() override {
        RegisterViewClass("Background", &NewBackground);
        RegisterViewClass("Slider", &NewSlider);
    }
};
::testing::Environment* const kStandIns = ::testing::AddGlobalTestEnvironment(new CRegisterStandIns);

// Parses the text and answers the error code (0 when it parses).
int32_t ParseCode(CViewDescription& parsed, const std::string& text) {
    // Only a CORBError becomes a code; another exception passes through and fails the test. The
    // caller keeps `parsed`, so it can look at the elements after a result of 0.
    try {
        parsed.Parse(text.data(), text.size());
        return 0;
    } catch (const CORBError& e) {
        return e.Code();
    }
}

// The parsed elements as a compact text: kinds and values, sub-lists in brackets.
std::string Shape(const CViewDescription& parsed, Element first) {
    // Each level of brackets is one recursive call with its own string, so the space goes between
    // neighbours only and an empty list comes out as "()". The text "(1, 2) 'A'" gives "(7:1 7:2)
    // 1:65": kind 7 is an integer and kind 1 a one-character constant. Reals go through
    // std::to_string and so have six decimals, 1.25 being "r1.250000".
    std::string out;
    for (Element e = first; e != CViewDescription::kNone; e = parsed.Next(e)) {
        if (!out.empty()) out += ' ';
        switch (parsed.Kind(e)) {
            case kBang: out += "!"; break;
            case kList: out += "(" + Shape(parsed, parsed.FirstOf(e)) + ")"; break;
            case kString: out += "\"" + std::string(parsed.Text(e)) + "\""; break;
            case kReal: out += "r" + std::to_string(parsed.Real(e)); break;
            default: out += std::to_string(parsed.Kind(e)) + ":" + std::to_string(parsed.Value(e)); break;
        }
    }
    return out;
}

// The kinds written as numbers are those the parser gives the resulting elements: "plate" is kind
// 3 with value 8 here and shows as "3:8" in the lexical tests. Words of kind 5 are functions,
// which the parser replaces with their result.
TEST(ViewKeywords, BuiltInKeywordsAndViewClasses) {
    struct {
        const char* text;
        int16_t kind;
        int32_t value;
    } const cases[] = {
        {"default", 3, 5}, {"left", 3, 0},       {"plate", 3, 8},          {"inversePlate", 3, 12},
        {"frame", 3, 18},  {"ASCII", 3, 27},     {"darkAmber", 3, 26},     {"getList", 5, 0},
        {"getString", 5, 1}, {"shortVersion", 5, 2}, {"longVersion", 5, 3},
    };
    for (const auto& c : cases) {
        SKeyword keyword;
        // A failed lookup has to stop the test here, because the two checks below read `keyword`.
        ASSERT_TRUE(FindKeyword(c.text, &keyword)) << c.text;
        EXPECT_EQ(keyword.kind, c.kind) << c.text;
        EXPECT_EQ(keyword.value, c.value) << c.text;
    }
    EXPECT_FALSE(FindKeyword("Plate", nullptr)) << "case-sensitive";
    EXPECT_FALSE(FindKeyword("plat", nullptr)) << "exact";

    // A view class keyword carries a number, not the factory itself; ViewFactoryOf turns that
    // number into the address. Numbers that belong to no class, below zero or far too large, must
    // give null.
    SKeyword background, slider;
    ASSERT_TRUE(FindKeyword("Background", &background));
    ASSERT_TRUE(FindKeyword("Slider", &slider));
    EXPECT_EQ(background.kind, kViewClass);
    EXPECT_EQ(ViewFactoryOf(background.value), &NewBackground);
    EXPECT_EQ(ViewFactoryOf(slider.value), &NewSlider);
    EXPECT_EQ(ViewFactoryOf(-1), nullptr);
    EXPECT_EQ(ViewFactoryOf(1 << 20), nullptr);

    // Registering again replaces the pair.
    RegisterViewClass("Slider", &NewBackground);
    // Looked up afresh, so the check holds whether the second registration keeps the old number or
    // hands out a new one.
    ASSERT_TRUE(FindKeyword("Slider", &slider));
    EXPECT_EQ(ViewFactoryOf(slider.value), &NewBackground);
    RegisterViewClass("Slider", &NewSlider);
}

// A description is "!", a view class and one list that holds nothing but lists, with nothing
// behind it. Anything else, a parse error included, answers false rather than throwing, and the
// text then counts as a plain label. The last two cases differ by one space: an unregistered word
// is dropped only when the text ends directly after it.
TEST(ViewDescription, DescriptionOrPlainLabel) {
    struct {
        const char* text;
        bool description;
    } const cases[] = {
        {"! Background ( ('Gain' plate 2) )", true},
        {" Background ( ('Gain' plate 2) )", false},  // no "!"
        {"!,Background,(('Gain',plate,2),('NONE'))", true},
        {"! Background ( )", true},                      // no argument lists at all
        {"! Background ( ('Gain') 3 )", false},          // an element that is not a list
        {"! Background ( ('Gain') ) ()", false},         // something after the lists
        {"! plate ( ('Gain') )", false},                 // not a view class
        {"! Background", false},
        {"! Background ( ('Gain' 'ab') )", false},       // a parse error
        {"! Background ( ('Gain' plate 2) ) unknown", true},  // dropped at the end of the text
        {"! Background ( ('Gain' plate 2) ) unknown ", false},
    };
    for (const auto& c : cases) {
        CViewDescription parsed;
        SViewDescription found;
        EXPECT_EQ(ReadViewDescription(c.text, std::strlen(c.text), parsed, &found), c.description) << c.text;
        // The factory is checked for accepted texts only; what `found` holds after a refusal is
        // left open.
        if (c.description) {
            EXPECT_EQ(found.factory, &NewBackground) << c.text;
        }
    }
}

TEST(ViewDescription, TheArgumentsOfADescription) {
    const std::string text = "! Background ( ('Gain' plate 2) )";
    CViewDescription parsed;
    SViewDescription found;
    ASSERT_TRUE(ReadViewDescription(text.data(), text.size(), parsed, &found));
    // Two readers work at different depths. `lists` steps over the argument lists, and TakeList
    // moves it past one list while handing back a reader for the inside of that list. `custom`
    // then takes 'Gain', the keyword plate as its value 8, and the integer 2, in the order they
    // stand in the text.
    CArgumentReader lists(parsed, found.arguments);
    CArgumentReader custom = lists.TakeList();
    EXPECT_EQ(custom.TakeFourCC(), FourCC("Gain"));
    EXPECT_EQ(custom.TakeEnumeration(), 8);
    EXPECT_EQ(custom.TakeInteger(), 2);
    EXPECT_NO_THROW(custom.ExpectEnd());
    EXPECT_TRUE(lists.AtEnd());
    try {
        lists.TakeList();
        // Needed because a TakeList that returned normally would otherwise let the test pass
        // without checking a code.
        ADD_FAILURE() << "a missing argument list";
    } catch (const CORBError& e) {
        EXPECT_EQ(e.Code(), err::kMissing);
    }
}

TEST(ViewDescription, ArgumentReaderErrors) {
    CViewDescription parsed;
    ASSERT_EQ(ParseCode(parsed, "7 \"seven\" 'x'"), 0);
    // Runs one read and turns its outcome into a number, 0 when nothing is thrown, so that refused
    // and accepted reads can be compared in the same way.
    auto code = [](auto&& read) {
        try {
            read();
            return 0;
        } catch (const CORBError& e) {
            return e.Code();
        }
    };
    // The checks from here on share one reader and depend on their order. A refused read leaves
    // the element in place, so each wrong read comes before the right one that finally moves the
    // reader on.
    CArgumentReader reader(parsed, parsed.First());
    EXPECT_EQ(reader.PeekKind(), kInteger);
    EXPECT_EQ(code([&] { reader.TakeString(); }), kMalformed) << "wrong kind";
    EXPECT_EQ(reader.TakeInteger(), 7) << "a refused element stays next";
    EXPECT_EQ(code([&] { reader.ExpectEnd(); }), kMalformed) << "an extra element";
    // TakeString answers a length-prefixed string, so the text starts one byte in, and the five
    // characters are counted out by hand.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(reader.TakeString() + 1), 5), "seven");
    EXPECT_EQ(reader.TakeCharacter(), 'x');
    // With every element taken, the peek answers -1 instead of throwing. Reading on then gives
    // kMissing, whereas an element of the wrong kind gave kMalformed above.
    EXPECT_EQ(reader.PeekKind(), -1);
    EXPECT_EQ(code([&] { reader.TakeInteger(); }), err::kMissing) << "a missing element";
    EXPECT_EQ(code([&] { reader.ExpectEnd(); }), 0);
}

// Shapes list each element as kind:value, as Shape writes them. A four-character constant packs
// its first character highest: 'Gain' is 0x4761696E, which is 1197566318. Hexadecimal numbers may
// fill all 32 bits, so 0xFFFFFFFF reads as -1, while decimal ones must fit the signed range and
// 2147483648 is refused. Leading zeros do not count towards the size of a hexadecimal number, and
// separators may stand between a minus sign and its digits.
TEST(ViewDescription, LexicalRules) {
    struct {
        const char* text;
        const char* shape;  // null: an error, with the code below
        int32_t code;
    } const cases[] = {
        // Separators.
        {"1,2\t3\n4\r5  6", "7:1 7:2 7:3 7:4 7:5 7:6", 0},
        {"(1, 2, 3)", "(7:1 7:2 7:3)", 0},
        // Numbers.
        {"-0x10", "7:-16", 0},
        {"0XfF 0x", "7:255 7:0", 0},
        {"0xFFFFFFFF 0x000000001", "7:-1 7:1", 0},
        {"1.25", "r1.250000", 0},
        {"- 3", "7:-3", 0},
        {"-,.5", "r-0.500000", 0},
        {"2147483647 -2147483648", "7:2147483647 7:-2147483648", 0},
        {"12ab", "7:12", 0},  // the identifier after the number is unregistered and ends the text
        {"-x", nullptr, kMalformed},
        {"- ", nullptr, kMalformed},
        {"2147483648", nullptr, kMalformed},
        {"0x123456789", nullptr, kMalformed},
        // Lists.
        {"[1 (2)] ()", "(7:1 (7:2)) ()", 0},
        {"(1]", nullptr, kMalformed},
        {"(1", nullptr, kMalformed},
        {"1)", nullptr, kMalformed},
        {"!", "!", 0},
        // Character constants.
        {"'' 'A' '\\t' 'Gain'", "1:0 1:65 1:9 2:1197566318", 0},
        {"'\\''", "1:39", 0},
        {"'ab'", nullptr, kMalformed},
        {"'abc'", nullptr, kMalformed},
        {"'abcde'", nullptr, kMalformed},
        {"'ab", nullptr, kMalformed},
        // Strings and escapes.
        {"\"a b\" \"\"", "\"a b\" \"\"", 0},
        {"\"\\a\\b\\f\\n\\r\\t\\v\\\\\\'\"", "\"\a\b\f\n\r\t\v\\'\"", 0},
        {"\"a\\\"b\"", nullptr, kMalformed},
        {"\"a\\q\"", nullptr, kMalformed},
        {"\"open", nullptr, kMalformed},
        // Unregistered identifiers: dropped only directly before the terminator.
        {"(1 unknown)", "(7:1)", 0},
        {"(1 unknown) 2", "(7:1) 7:2", 0},
        {"(1 unknown 2)", nullptr, kMalformed},
        {"(1 unknown )", nullptr, kMalformed},
        {"1 unknown 2", nullptr, kMalformed},
        // Keywords; any other character ends the list.
        {"plate center", "3:8 3:4", 0},
        {"1 # 2", nullptr, kMalformed},
        {"getList (1 2)", nullptr, kMalformed},
        // The end of the text: its length or a NUL.
        {"", "", 0},
    };
    for (const auto& c : cases) {
        CViewDescription parsed;
        const int32_t code = ParseCode(parsed, c.text);
        // The code column matters only for rows without a shape; a row with one must parse, and
        // its code is not looked at.
        if (c.shape == nullptr) {
            EXPECT_EQ(code, c.code) << c.text;
        } else {
            ASSERT_EQ(code, 0) << c.text;
            EXPECT_EQ(Shape(parsed, parsed.First()), c.shape) << c.text;
        }
    }
    CViewDescription parsed;
    // The length 6 is given explicitly because a string built from the bare literal would stop at
    // the NUL. The unmatched ")" behind the NUL would make the parse fail if it were read, so a
    // result of 0 shows that the text ends there.
    EXPECT_EQ(ParseCode(parsed, std::string("1 2\0 )", 6)), 0);
    EXPECT_EQ(Shape(parsed, parsed.First()), "7:1 7:2");
}

// An Element is an offset into the parse buffer. "abc" takes 4 bytes with its length byte and
// needs no padding; "de" takes 3 and gets one more byte, so that the record after it starts at an
// even offset again.
TEST(ViewDescription, ElementsAtEvenOffsetsAndStringsLengthPrefixed) {
    CViewDescription parsed;
    ASSERT_EQ(ParseCode(parsed, "\"abc\" 1 \"de\" 2"), 0);
    for (Element e = parsed.First(); e != CViewDescription::kNone; e = parsed.Next(e)) EXPECT_EQ(e % 2, 0u);
    // Two strings (4 + 3 bytes) and four records; one byte of padding after "de".
    EXPECT_EQ(parsed.Used(), 4 * CViewDescription::kRecordSize + 4 + 3 + 1);
    EXPECT_EQ(parsed.String(parsed.First())[0], 3);
}

TEST(ViewDescription, ParseBufferLimits) {
    // Integers take one record each: 409 fit in 4,096 bytes, the 410th does not.
    auto integers = [](int n) {
        std::string text;
        for (int i = 0; i < n; ++i) text += "1 ";
        return text;
    };
    // One object serves all the parses below. Each Parse starts from an empty buffer, even after a
    // failed one, or the exact sizes expected here would not come out.
    CViewDescription parsed;
    EXPECT_EQ(ParseCode(parsed, integers(409)), 0);
    EXPECT_EQ(parsed.Used(), 4090u);
    EXPECT_EQ(ParseCode(parsed, integers(410)), err::kMissing);

    // A string longer than the room left after its record.
    const std::string filler = integers(388);  // 3,880 bytes; the string's record ends at 3,890
    // 3,880 bytes of integers, 10 for the string's record, 1 for its length and 205 characters
    // make exactly 4,096. One character more does not fit, and that is reported as kMalformed,
    // while a record that does not fit gives kMissing.
    EXPECT_EQ(ParseCode(parsed, filler + "\"" + std::string(205, 's') + "\""), 0);
    EXPECT_EQ(parsed.Used(), 4096u);
    EXPECT_EQ(ParseCode(parsed, filler + "\"" + std::string(206, 's') + "\""), kMalformed);
    // Nothing longer than a length byte tells.
    EXPECT_EQ(ParseCode(parsed, "\"" + std::string(256, 's') + "\""), kMalformed);
    // 255 is the largest length one byte can hold, and the buffer has ample room for it, so only
    // the length byte sets this limit.
    EXPECT_EQ(ParseCode(parsed, "\"" + std::string(255, 's') + "\""), 0);

    // Deep nesting runs out of records, not of stack.
    EXPECT_EQ(ParseCode(parsed, std::string(5000, '(') + std::string(5000, ')')), err::kMissing);
}

// The functions go to the host for resources, so these tests need the fixture that resets the host
// first and looks for leftovers afterwards.
class ViewDescriptionFunctions : public FrameworkTest {};

// Builds the data of a string list resource: a 16-bit count in machine order, then each string
// behind its length byte. {"x", "y", "z"} gives 8 bytes, 2 for the count and 2 for each string. A
// string may have at most 255 characters, since its size is cut to one byte.
std::vector<uint8_t> StringList(const std::vector<std::string>& strings) {
    const uint16_t count = uint16_t(strings.size());
    std::vector<uint8_t> bytes(2);
    std::memcpy(bytes.data(), &count, 2);
    for (const auto& s : strings) {
        bytes.push_back(uint8_t(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
    return bytes;
}

TEST_F(ViewDescriptionFunctions, GetStringReadsTheHostsStringList) {
    const CTempResourceFile file({
        MakeResource(kStringListType, 127, "other", StringList({"x", "y", "z"})),
        MakeResource(kStringListType, 128, "labels",
                     StringList({"one", "two", "Gain\\tdB", "bad \\q", "quote\"inside", std::string(253, 'L'),
                                 std::string(254, 'L')})),
    });
    const ResFileRef ref = file.Open();
    ASSERT_NE(ref, kNoResFile);

    CViewDescription parsed;
    // The arguments are a resource ID and a position that counts from 1, in either kind of
    // brackets. String 3 of list 128 holds a backslash and a "t", not a tab; the tab in the result
    // shows that a fetched string goes through the same escape rules as a quoted one.
    ASSERT_EQ(ParseCode(parsed, "(1 getString (128 3) 2) getString[127 2]"), 0);
    EXPECT_EQ(Shape(parsed, parsed.First()), "(7:1 \"Gain\tdB\" 7:2) \"y\"");

    struct {
        const char* text;
        int32_t code;
    } const cases[] = {
        {"getString (128 6)", 0},           // 253 characters: 255 with the quotes
        {"getString (128 7)", kMalformed},  // 254: too long
        {"getString (128 4)", kMalformed},  // a bad escape in the fetched string
        {"getString (128 5)", kMalformed},  // a double quote in it
        {"getString (128 8)", err::kMissing},
        {"getString (128 0)", err::kMissing},
        {"getString (129 1)", err::kMissing},
        {"getString (128)", err::kMissing},
        {"getString (128 1 1)", kMalformed},
        {"getString (128 'ab  ')", kMalformed},
        {"getString 128 1", kMalformed},
        {"getString", kMalformed},
    };
    // Too few arguments, an unknown list or a position outside it gives kMissing. Arguments of the
    // wrong kind, one too many, or no list at all gives kMalformed.
    for (const auto& c : cases) EXPECT_EQ(ParseCode(parsed, c.text), c.code) << c.text;
    // Closed while `file` still exists, because its destructor removes the file and the fixture
    // then checks that no host handle is left open.
    CorvCloseResFile(ref);
}

TEST_F(ViewDescriptionFunctions, VersionFunctionsGiveTheModulesVersion) {
    CViewDescription parsed;
    // Neither function takes arguments, so the brackets here are an ordinary list with longVersion
    // as its one element, not arguments of shortVersion.
    ASSERT_EQ(ParseCode(parsed, "shortVersion (longVersion)"), 0);
    // The test program has no version resource.
    EXPECT_EQ(Shape(parsed, parsed.First()), "\"0.0.0.0\" (\"0.0.0.0\")");
}

#ifdef _WIN32
TEST(ModuleVersion, TheModuleCarriesItsVersion) {
    // The path and the expected text are macros that the build has to define. The version is read
    // from the built module's file, not from the running test program.
    const os::SFileVersion version = os::FileVersion(WRAPPER_MODULE_PATH);
    char text[64];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", version.major, version.minor, version.build, version.revision);
    EXPECT_STREQ(text, WRAPPER_MODULE_VERSION);
    // A file that cannot be found answers zeros in all four fields rather than failing.
    const os::SFileVersion none = os::FileVersion("no such module.dll");
    EXPECT_EQ(none.major + none.minor + none.build + none.revision, 0);
}
#endif

}  // namespace
