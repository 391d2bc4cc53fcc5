// The control classes as the process uses them.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "framework/controls/PluginControl.h"
#include "base/CORBError.h"

namespace {

// The two ends of a control's 32-bit value: the tests below expect kMin to stand for a control's
// minimum and kMax for its maximum, whatever its own range is.
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
const SUnitPrefix* const kOne = &kUnitPrefixes[kUnitPrefixOne];
// Taken by count, so it is the last entry of the table; an entry added behind it would move this
// bound.
const SUnitPrefix* const kExa = &kUnitPrefixes[kUnitPrefixCount - 1];

// Text written by a control into a buffer of exactly maxLength + 1 bytes (1 for a length of 0 or
// less): the sanitizer sees any write beyond it.
template <class Write>
std::string Written(int32_t maxLength, Write write) {
    // The length is clamped before the cast, since -5 turned into a size_t would ask for a huge
    // buffer. The '#' filling holds no zero, so a control that forgets the terminator makes the
    // string construction below run off the buffer instead of passing as an empty text.
    std::vector<char> text(size_t(std::max(maxLength, 0)) + 1, '#');
    // The control gets the length unclamped, so its own handling of 0 and negative lengths is what
    // is tested.
    write(text.data(), maxLength);
    return std::string(text.data());
}

std::string ValueText(CPluginControl& control, int32_t q, int32_t maxLength) {
    return Written(maxLength, [&](char* text, int32_t length) { control.ValueToText(text, length, q); });
}

std::string Name(CPluginControl& control, int32_t maxLength) {
    return Written(maxLength, [&](char* text, int32_t length) { control.GetName(text, length, 0x12345678); });
}

// Returns the code of the CORBError thrown, or 0 if the text was accepted; the converted value is
// dropped. An exception of another type passes through and fails the test.
int32_t TextToValueError(CPluginControl& control, const char* text) {
    try {
        control.TextToValue(text);
    } catch (const CORBError& e) {
        return e.Code();
    }
    return 0;
}

// A control from 20 to 20000 in steps of 1, starting at 440, with three name alternatives
// separated by line breaks. The expected texts rely on the precision of 2 and the unit set here.
std::unique_ptr<CPluginControl_Linear> Frequency() {
    auto control = std::make_unique<CPluginControl_Linear>(7, "Frequency\nFreq\nF", 20.0, 20000.0, 1.0, 440.0,
                                                           uint8_t(3), kOne, kExa);
    control->SetPrecision(2);
    control->SetUnits("Hz");
    return control;
}

TEST(LinearControl, StartsAtItsDefault) {
    const auto control = Frequency();
    EXPECT_EQ(control->GetControlValue(), controls::LinearToValue(20, 20000, 440));
    EXPECT_EQ(control->GetValue(), control->GetControlValue());
    // One step of the 32-bit value is 19980 / 2^32, about 0.0000047, so 440 comes back off by less
    // than half a step. The exact comparison also pins down how the conversion rounds.
    EXPECT_EQ(control->GetContinuousValue(), 440.00000096391886);  // through the 32-bit value
    EXPECT_EQ(control->GetID(), 7u);
    EXPECT_EQ(control->GetFlag(), 3);
    // (20000 - 20) / 1 + 1, both ends counted.
    EXPECT_EQ(control->GetStepCount(), 19981);
    EXPECT_EQ(control->GetAttributeA(), 0);
    EXPECT_EQ(control->GetAttributeB(), 1);  // 1 exactly for continuous controls
    EXPECT_EQ(control->GetAttributeC(), 0);
    EXPECT_EQ(control->GetMinimum(), 20.0);
    EXPECT_EQ(control->GetMaximum(), 20000.0);
    EXPECT_EQ(control->GetPrecision(), 2);
    EXPECT_EQ(control->GetUnits(), "Hz");
}

TEST(LinearControl, OwnValueAndCurrentValueAreSeparate) {
    const auto control = Frequency();
    const int32_t stored = control->GetControlValue();
    control->SetValue(kMax);
    EXPECT_EQ(control->GetValue(), kMax);
    EXPECT_EQ(control->GetControlValue(), stored);  // only the process's set path changes it
    control->SetControlValue(kMin);
    // The continuous value follows the control value just set, not the own value, which is still
    // kMax.
    EXPECT_EQ(control->GetContinuousValue(), 20.0);
    EXPECT_EQ(control->GetValue(), kMax);

    // A new range leaves the stored 32-bit value alone and changes only its meaning: kMin read as
    // 20.0 before and reads as 0.0 now.
    control->SetRange(0.0, 1.0);
    EXPECT_EQ(control->GetContinuousValue(), 0.0);
    // The middle of the range lies at kMin + 0.5 * (2^32 - 1) = -0.5, which has to come out as 0.
    EXPECT_EQ(control->ContinuousToValue(0.5), 0);
    EXPECT_EQ(control->GetStepCount(), 19981);  // fixed at construction
}

TEST(LinearControl, TextsBothWays) {
    const auto control = Frequency();
    EXPECT_EQ(ValueText(*control, control->ContinuousToValue(440), 10), "440.00 Hz");
    EXPECT_EQ(ValueText(*control, control->ContinuousToValue(12346), 10), "12.35 kHz");
    // "12.35 kHz" needs 9 characters. With only 5 allowed, the blank and the unit go and a decimal
    // is given up, but the prefix must stay or the number would be wrong by a factor of 1000.
    EXPECT_EQ(ValueText(*control, control->ContinuousToValue(12346), 5), "12.3k");
    EXPECT_EQ(ValueText(*control, kMin, 10), "20.00 Hz");
    EXPECT_EQ(ValueText(*control, kMax, 10), "20.00 kHz");

    EXPECT_EQ(control->TextToValue("2.5 kHz"), control->ContinuousToValue(2500));
    EXPECT_EQ(control->TextToValue("2.5k"), control->ContinuousToValue(2500));
    EXPECT_EQ(control->TextToValue("5 Hz"), kMin);   // clamped
    EXPECT_EQ(control->TextToValue("1e400"), kMax);  // too large for a double: clamped too
    EXPECT_EQ(control->TextToValue("-1e400"), kMin);
    // An unknown suffix, a text without a number, "nan" and a null pointer are errors, unlike
    // numbers out of range, which are clamped above.
    EXPECT_EQ(TextToValueError(*control, "2.5 x"), err::kUnexpected);
    EXPECT_EQ(TextToValueError(*control, "abc"), err::kUnexpected);
    EXPECT_EQ(TextToValueError(*control, "nan"), err::kUnexpected);
    EXPECT_EQ(TextToValueError(*control, nullptr), err::kUnexpected);

    // 'k' is a prefix within the pair given to the constructor and 'z' belongs to the unit "Hz";
    // 'm' is neither, as milli lies below kOne.
    EXPECT_TRUE(control->IsCharValid('k'));
    EXPECT_TRUE(control->IsCharValid('z'));
    EXPECT_FALSE(control->IsCharValid('m'));
}

TEST(LinearControl, WithoutPrefixesOrUnits) {
    CPluginControl_Linear gain(3, "Gain", -96.0, 12.0, 0.5, 0.0, 0, nullptr, nullptr);
    // No precision is set here: the step of 0.5 gives one decimal. The step count below is (12 +
    // 96) / 0.5 + 1 = 217.
    EXPECT_EQ(gain.GetPrecision(), 1);
    EXPECT_EQ(gain.GetUnits(), "");
    EXPECT_EQ(gain.GetStepCount(), 217);
    EXPECT_EQ(ValueText(gain, gain.GetControlValue(), 10), "0.0");
    EXPECT_EQ(ValueText(gain, kMin, 10), "-96.0");
    EXPECT_EQ(gain.TextToValue(" -96"), kMin);
    // Without a prefix pair a 'k' is an unknown suffix, not a factor of 1000.
    EXPECT_EQ(TextToValueError(gain, "1 k"), err::kUnexpected);
    EXPECT_FALSE(gain.IsCharValid('k'));
}

// The name alternatives rule, and nothing written beyond maxLength + 1 bytes.
TEST(ControlNames, TakeTheAlternativeThatFits) {
    const auto frequency = Frequency();
    CPluginControl_Discrete mode(2, "Mode\nMd", 0, 2, 0, 0);
    CPluginControl_OnOff bypass(1, "Master Bypass\nBypass\nByp", 0, 0);
    // maxLength does not count the terminator, so "Frequency" fits in 9 but not in 8. If no
    // alternative fits, the shortest is cut: "Byp" becomes "By" at 2, and "Md" becomes "M" at 1.
    struct {
        CPluginControl* control;
        int32_t maxLength;
        const char* expected;
    } cases[] = {{frequency.get(), 31, "Frequency"},
                 {frequency.get(), 9, "Frequency"},
                 {frequency.get(), 8, "Freq"},
                 {frequency.get(), 1, "F"},
                 {frequency.get(), 0, ""},
                 {frequency.get(), -5, ""},
                 {&mode, 3, "Md"},
                 {&mode, 1, "M"},
                 {&bypass, 6, "Bypass"},
                 {&bypass, 2, "By"}};
    for (const auto& c : cases) EXPECT_EQ(Name(*c.control, c.maxLength), c.expected) << c.maxLength;

    CPluginControl_Discrete unnamed(9, nullptr, 0, 1, 0, 0);
    EXPECT_EQ(Name(unnamed, 10), "");
    // A null destination must be left alone even though the length claims room for 10 characters.
    unnamed.GetName(nullptr, 10, 0);
}

TEST(DiscreteControl, MapsIndicesOverTheWholeRange) {
    CPluginControl_Discrete mode(4, "Mode", 0, 2, 1, 9);
    EXPECT_EQ(mode.GetControlValue(), 0);  // index 1 of 0 ... 2
    EXPECT_EQ(mode.GetIndex(), 1);
    EXPECT_EQ(mode.GetValue(), 0);
    EXPECT_EQ(mode.GetStepCount(), 3);
    EXPECT_EQ(mode.GetAttributeB(), 0);
    EXPECT_EQ(mode.GetFlag(), 9);
    EXPECT_EQ(mode.GetID(), 4u);
    EXPECT_EQ(mode.GetMinimum(), 0);
    EXPECT_EQ(mode.GetMaximum(), 2);

    mode.SetValue(kMax);
    EXPECT_EQ(mode.GetValue(), kMax);
    EXPECT_EQ(mode.GetControlValue(), 0);
    // -1 lies just below the middle: its place among the indices is about 0.9999999998, so index 1
    // is reached only by rounding to the nearest, not by cutting off.
    mode.SetControlValue(-1);
    EXPECT_EQ(mode.GetIndex(), 1);

    // Minimum and maximum are equal, so a mapping that divides by the span would divide by zero.
    CPluginControl_Discrete single(5, "One", 3, 3, 3, 0);  // no span: well defined all the same
    EXPECT_EQ(single.GetControlValue(), kMin);
    EXPECT_EQ(single.GetIndex(), 3);
    EXPECT_EQ(single.GetStepCount(), 1);
}

TEST(DiscreteControl, TextsBothWays) {
    CPluginControl_Discrete level(4, "Level", -5, 100, 0, 0);
    EXPECT_EQ(ValueText(level, kMax, 3), "100");
    // A number that does not fit is replaced by "*", because a cut "10" would read as another
    // valid index. At length 0 there is no room even for the star.
    EXPECT_EQ(ValueText(level, kMax, 2), "*");
    EXPECT_EQ(ValueText(level, kMin, 2), "-5");
    EXPECT_EQ(ValueText(level, kMin, 1), "*");
    EXPECT_EQ(ValueText(level, kMin, 0), "");
    EXPECT_EQ(ValueText(level, kMin, -1), "");

    // Reading stops at the first character that does not continue the integer, so "4.9" gives 4
    // and "12:30" gives 12. The result is then clamped to -5 ... 100, also for a number too large
    // for 32 bits.
    struct {
        const char* text;
        int32_t index;
    } reads[] = {{"100", 100}, {" 7", 7},    {"-5", -5}, {"+3", 3}, {"1000", 100}, {"-9", -5}, {"99999999999999", 100},
                 {"4.9", 4},   {"12:30", 12}};
    for (const auto& r : reads) EXPECT_EQ(level.TextToValue(r.text), level.IndexToValue(r.index)) << r.text;
    // A sign or blanks without a digit behind them are no number.
    for (const char* bad : {"", "x", "-", " +", "one"})
        EXPECT_EQ(TextToValueError(level, bad), err::kUnexpected) << bad;
    EXPECT_EQ(TextToValueError(level, nullptr), err::kUnexpected);

    EXPECT_TRUE(level.IsCharValid(':'));
    EXPECT_FALSE(level.IsCharValid('O'));
}

TEST(OnOffControl, TextsBothWays) {
    CPluginControl_OnOff bypass(1, "Master Bypass", 0, 0);
    EXPECT_EQ(bypass.GetControlValue(), kMin);
    EXPECT_EQ(bypass.GetStepCount(), 2);
    EXPECT_EQ(bypass.GetMinimum(), 0);
    EXPECT_EQ(bypass.GetMaximum(), 1);
    EXPECT_EQ(ValueText(bypass, kMax, 10), "On");
    EXPECT_EQ(ValueText(bypass, kMin, 10), "Off");
    // With room for one character the digits 1 and 0 stand in for the words; from two characters
    // on the word itself is used, cut if need be.
    EXPECT_EQ(ValueText(bypass, kMax, 1), "1");
    EXPECT_EQ(ValueText(bypass, kMin, 1), "0");
    EXPECT_EQ(ValueText(bypass, kMax, 0), "");
    EXPECT_EQ(ValueText(bypass, kMin, 2), "Of");
    EXPECT_EQ(ValueText(bypass, 0, 10), "On");  // the upper half is on
    EXPECT_EQ(ValueText(bypass, -1, 10), "Off");

    // The whole text is compared with the on text, ignoring case but not leading blanks. Only a
    // null pointer is an error.
    EXPECT_EQ(bypass.TextToValue("ON"), kMax);
    EXPECT_EQ(bypass.TextToValue("on"), kMax);
    EXPECT_EQ(bypass.TextToValue("off"), kMin);
    EXPECT_EQ(bypass.TextToValue("1"), kMin);  // any other text is off
    EXPECT_EQ(bypass.TextToValue(" On"), kMin);
    EXPECT_EQ(bypass.TextToValue(""), kMin);
    EXPECT_EQ(TextToValueError(bypass, nullptr), err::kUnexpected);

    // The character check is separate from TextToValue and minds the case: 'N' is refused here
    // although "ON" reads as on.
    for (const char c : {'O', 'n', 'o', '1', ':'}) EXPECT_TRUE(bypass.IsCharValid(c)) << c;
    for (const char c : {'N', 'f', 'F', 'x'}) EXPECT_FALSE(bypass.IsCharValid(c)) << c;
}

TEST(OnOffControl, OwnTexts) {
    CPluginControl_OnOff mute(2, "Mute", 1, 0, "Muted", "Open");
    EXPECT_EQ(mute.GetControlValue(), kMax);
    EXPECT_EQ(ValueText(mute, kMax, 10), "Muted");
    EXPECT_EQ(ValueText(mute, kMin, 3), "Ope");
    EXPECT_EQ(mute.TextToValue("MUTED"), kMax);
    // Own texts replace the default words for reading as well, so "on" no longer means on.
    EXPECT_EQ(mute.TextToValue("on"), kMin);

    CPluginControl_OnOff half(3, "Half", 0, 0, "Yes", nullptr);  // one text missing: both defaults
    EXPECT_EQ(half.GetOnText(), "On");
    EXPECT_EQ(half.GetOffText(), "Off");

    const std::string longText(300, 'y');
    CPluginControl_OnOff wide(4, "Wide", 1, 0, longText.c_str(), "n");
    EXPECT_EQ(wide.GetOnText(), std::string(255, 'y'));
    // The buffer has room for 400 characters, so the cut to 255 comes from the stored text, not
    // from the output length.
    EXPECT_EQ(ValueText(wide, kMax, 400), std::string(255, 'y'));
}

TEST(Controls, AreDeletedThroughTheBase) {
    std::vector<std::unique_ptr<CPluginControl>> owned;
    owned.push_back(Frequency());
    owned.push_back(std::make_unique<CPluginControl_Discrete>(2, "Mode", 0, 2, 0, 0));
    owned.push_back(std::make_unique<CPluginControl_OnOff>(1, "Bypass", 0, 0, "A long on text", "A long off text"));
    EXPECT_EQ(owned[0]->GetAttributeB(), 1);
    EXPECT_EQ(owned[1]->GetAttributeB(), 0);
    owned.clear();  // the leak checker sees any member a base destructor leaves behind
}

// A control of neither kind, as a user's framework code may derive one.
class CPlainControl : public CPluginControl {
public:
    // AsContinuous and AsDiscrete are not overridden, so the base class answers for this control;
    // the last test expects null from both.
    uint32_t GetID() override { return 9; }
    int32_t GetValue() override { return 0; }
    int32_t GetStepCount() override { return 1; }
    int32_t TextToValue(const char*) override { return 0; }
    bool IsCharValid(char) override { return false; }
    void GetName(char* destination, int32_t maxLength, uint32_t) override {
        // Even an empty name has to be written, since Name() reads the buffer as a terminated
        // string.
        controls::CopyText(destination, maxLength, "");
    }
    int32_t GetAttributeA() override { return 0; }
    int32_t GetAttributeC() override { return 0; }
    int32_t GetAttributeB() override { return 0; }
    void ValueToText(char* destination, int32_t maxLength, int32_t) override {
        controls::CopyText(destination, maxLength, "");
    }
    uint8_t GetFlag() override { return 0; }
};

// A linear control behind another base, so that its control base does not start the object (the
// continuous base is virtual: the most derived class constructs it).
struct SOtherBase {
    // The virtual destructor and the member give this base a size of its own, which pushes the
    // control base away from the start of the object.
    virtual ~SOtherBase() = default;
    int64_t other = 0;
};
class CLinkedLinear : public SOtherBase, public CPluginControl_Linear {
public:
    CLinkedLinear()
            : CPluginControl_Continuous(3, "Linked", 0, 1, 0.5, 0, nullptr, nullptr),
              CPluginControl_Linear(3, "Linked", 0, 1, 0.01, 0.5, 0, nullptr, nullptr) {}
};

TEST(Controls, AnswerTheirKindAsTheTypeSystemDoes) {
    std::vector<std::unique_ptr<CPluginControl>> owned;
    owned.push_back(Frequency());
    owned.push_back(std::make_unique<CLinkedLinear>());
    owned.push_back(std::make_unique<CPluginControl_Discrete>(2, "Mode", 0, 2, 0, 0));
    owned.push_back(std::make_unique<CPluginControl_OnOff>(1, "Bypass", 0, 0));
    owned.push_back(std::make_unique<CPlainControl>());
    for (const auto& control : owned) {
        SCOPED_TRACE(Name(*control, 31));
        // dynamic_cast gives the correctly adjusted pointer, or null for another kind, so equality
        // checks the kind and the address together.
        EXPECT_EQ(control->AsContinuous(), dynamic_cast<CPluginControl_Continuous*>(control.get()));
        EXPECT_EQ(control->AsDiscrete(), dynamic_cast<CPluginControl_Discrete*>(control.get()));
    }
    // Two nulls would also compare equal in the loop, so the kinds that must be recognised are
    // checked for a real pointer.
    EXPECT_NE(owned[1]->AsContinuous(), nullptr);
    EXPECT_EQ(owned[1]->AsContinuous()->GetValue(), owned[1]->GetValue());  // the right subobject
    // An on/off control counts as a discrete one.
    EXPECT_NE(owned[3]->AsDiscrete(), nullptr);
    EXPECT_EQ(owned[4]->AsContinuous(), nullptr);
    EXPECT_EQ(owned[4]->AsDiscrete(), nullptr);
}

}  // namespace
