// The control editors: the geometry and value arithmetic of sliders, dials and text editors.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/views/ControlEditorGeometry.h"
#include "framework/views/ControlValue.h"

namespace {

using namespace views;

constexpr int32_t kMin = INT32_MIN;
constexpr int32_t kMax = INT32_MAX;

// ---- Slider geometry ---------------------------------------------------------------------------

struct SKnobCase {
    const char* name;
    Rect frame;
    int32_t value;
    bool reversed;
    Rect knob;
};

TEST(SliderGeometry, KnobSitsAtTheEndsOfItsTravelInBothOrientations) {
    // Vertical: 20 wide, 100 tall: knob 15 long, travel 85. Horizontal: the same turned.
    constexpr Rect kVertical{10, 30, 110, 50};
    constexpr Rect kHorizontal{30, 10, 50, 110};
    const SKnobCase cases[] = {
        {"vertical min", kVertical, kMin, false, {95, 30, 110, 50}},
        {"vertical max", kVertical, kMax, false, {10, 30, 25, 50}},
        {"vertical 0x7FFF8000", kVertical, 0x7FFF8000, false, {10, 30, 25, 50}},
        {"vertical 0x7FFF7FFF", kVertical, 0x7FFF7FFF, false, {10, 30, 25, 50}},
        {"vertical 0", kVertical, 0, false, {53, 30, 68, 50}},
        {"vertical reversed min", kVertical, kMin, true, {10, 30, 25, 50}},
        {"vertical reversed max", kVertical, kMax, true, {95, 30, 110, 50}},
        {"horizontal min", kHorizontal, kMin, false, {30, 10, 50, 25}},
        {"horizontal max", kHorizontal, kMax, false, {30, 95, 50, 110}},
        {"horizontal reversed min", kHorizontal, kMin, true, {30, 95, 50, 110}},
        {"horizontal reversed max", kHorizontal, kMax, true, {30, 10, 50, 25}},
        // A square frame is horizontal.
        {"square max", {0, 0, 40, 40}, kMax, false, {0, 10, 40, 40}},
    };
    for (const auto& c : cases) {
        const Rect knob = SliderKnobRect(c.frame, c.value, c.reversed);
        EXPECT_EQ(knob.top, c.knob.top) << c.name;
        EXPECT_EQ(knob.left, c.knob.left) << c.name;
        EXPECT_EQ(knob.bottom, c.knob.bottom) << c.name;
        EXPECT_EQ(knob.right, c.knob.right) << c.name;
    }
}

TEST(SliderGeometry, KnobOffsetIsMonotonicOverTheWholeRange) {
    int32_t last = SliderKnobOffset(kMin, 1000, false);
    EXPECT_EQ(last, 0);
    for (int64_t v = kMin; v <= kMax; v += 0x01000001) {
        const int32_t offset = SliderKnobOffset(int32_t(v), 1000, false);
        EXPECT_GE(offset, last) << v;
        EXPECT_EQ(SliderKnobOffset(int32_t(v), 1000, true), 1000 - offset) << v;
        last = offset;
    }
    EXPECT_EQ(SliderKnobOffset(kMax, 1000, false), 1000);
}

TEST(SliderGeometry, DragMovesTheStepByThePixelsTowardsTheEnd) {
    constexpr Rect kVertical{0, 0, 100, 20};  // travel 85
    constexpr Rect kHorizontal{0, 0, 20, 100};
    constexpr Point kClick{50, 50};
    struct SCase {
        const char* name;
        Rect frame;
        bool reversed;
        bool fine;
        int32_t start;
        Point mouse;
        int32_t value;
    } const cases[] = {
        {"no movement keeps the start's step", kVertical, false, false, kMin, kClick, kMin},
        {"vertical: up the whole travel", kVertical, false, false, kMin, {-35, 50}, kMax},
        {"vertical: beyond the end clamps", kVertical, false, false, kMin, {-500, 50}, kMax},
        {"vertical: 40 up", kVertical, false, false, kMin, {10, 50}, StepToValue(40, 86)},
        {"vertical: down from the top", kVertical, false, false, kMax, {60, 50}, StepToValue(75, 86)},
        {"vertical: sideways does nothing", kVertical, false, false, kMin, {50, 90}, kMin},
        {"vertical reversed: down raises", kVertical, true, false, kMin, {90, 50}, StepToValue(40, 86)},
        {"horizontal: right", kHorizontal, false, false, kMin, {50, 60}, StepToValue(10, 86)},
        {"horizontal reversed: left raises", kHorizontal, true, false, kMin, {50, 40}, StepToValue(10, 86)},
        {"fine: six times the pixels", kVertical, false, true, kMin, {10, 50}, StepToValue(40, 511)},
    };
    for (const auto& c : cases) {
        const CSliderDrag drag(c.frame, c.reversed, c.fine, c.start, kClick);
        EXPECT_EQ(drag.ValueAt(c.mouse), c.value) << c.name;
    }
    // Travel beyond the end is taken back before the value moves again.
    const CSliderDrag drag(kVertical, false, false, kMin, kClick);
    EXPECT_EQ(drag.ValueAt({-100, 50}), kMax);
    EXPECT_EQ(drag.ValueAt({-35, 50}), kMax);
    EXPECT_EQ(drag.ValueAt({-34, 50}), StepToValue(84, 86));
}

// ---- Dial geometry -----------------------------------------------------------------------------

TEST(DialGeometry, PointerDirectionCoversItsArc) {
    constexpr Rect kFrame{0, 0, 116, 116};  // inset by 8: centre (58, 58), radius 50
    constexpr Point kCentre{58, 58};
    struct SCase {
        int32_t value;
        bool cyclical;
        bool reversed;
        int32_t degrees;  // clockwise from up
    } const cases[] = {
        {0, false, false, 0},          {kMax, false, false, 144},    {kMin, false, false, 216},
        {kMax, false, true, 216},      {kMin, false, true, 144},     {0, true, false, 0},
        {kMax, true, false, 180},      {kMin, true, false, 180},     {0x40000000, true, false, 90},
        {-0x40000000, true, false, 270}, {0x40000000, true, true, 270},
    };
    for (const auto& c : cases) {
        const SDialPointer pointer = DialPointerPoints(kFrame, c.value, c.cyclical, c.reversed);
        EXPECT_EQ(AngleAbout(kCentre, pointer.outer), c.degrees % 360)
            << c.value << " cyclical " << c.cyclical << " reversed " << c.reversed;
    }
    // Straight up: the outer end on the inset frame's top edge, the inner end a quarter out.
    const SDialPointer up = DialPointerPoints(kFrame, 0, false, false);
    EXPECT_EQ(up.outer.v, 8);
    EXPECT_EQ(up.outer.h, 58);
    EXPECT_EQ(up.inner.h, 58);
    EXPECT_NEAR(up.inner.v, 58 - 12.5, 0.5);
    // An oval frame stretches the pointer along each axis.
    const SDialPointer right = DialPointerPoints({0, 0, 56, 216}, 0x40000000, true, false);
    EXPECT_EQ(right.outer.h, 208);
    EXPECT_EQ(right.outer.v, 28);
}

TEST(DialGeometry, AngleAboutTheCentreRunsClockwiseFromUp) {
    constexpr Point kCentre{50, 50};
    EXPECT_EQ(AngleAbout(kCentre, {0, 50}), 0);
    EXPECT_EQ(AngleAbout(kCentre, {0, 100}), 45);
    EXPECT_EQ(AngleAbout(kCentre, {50, 100}), 90);
    EXPECT_EQ(AngleAbout(kCentre, {100, 50}), 180);
    EXPECT_EQ(AngleAbout(kCentre, {50, 0}), 270);
    EXPECT_EQ(AngleAbout(kCentre, kCentre), 0);
}

TEST(DialGeometry, AngularDragValues) {
    struct SCase {
        int32_t degrees;
        bool cyclical;
        bool reversed;
        int32_t current;
        int32_t value;
    } const cases[] = {
        {0, true, false, 0x12345678, 0},
        {90, true, false, 0, 0x40008000},
        {180, true, false, 0, 0x7FFFFFFE},
        {270, true, false, 0, int32_t(0xC0000000)},
        {90, true, true, 0, int32_t(0xC0000000)},
        {1, true, false, 0, (182 << 16) | 364},
        // Non-cyclical dials reach their ends at 144 degrees either side, and stay there.
        {144, false, false, 0, 0x7FFFFFFE},
        {170, false, false, 0, 0x7FFFFFFE},
        {216, false, false, 0, kMin},
        {190, false, false, 0, kMin},
        {72, false, false, 0, 0x40008000},
        // The same upper 16 bits leave the value as it is.
        {90, true, false, 0x4000ABCD, 0x4000ABCD},
        {0, true, false, 0x0000FFFF, 0x0000FFFF},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DialAngularValue(c.degrees, c.cyclical, c.reversed, c.current), c.value)
            << c.degrees << " cyclical " << c.cyclical << " reversed " << c.reversed;
    }
}

TEST(DialGeometry, LinearDragValues) {
    constexpr int64_t kStep = kDialPixelValue;
    struct SCase {
        const char* name;
        int32_t current;
        Point from, to;
        int32_t multiplier;
        int64_t value;
    } const cases[] = {
        {"up", 0, {50, 50}, {40, 50}, 4, 10 * kStep * 4},
        {"right", 0, {50, 50}, {50, 53}, 4, 3 * kStep * 4},
        {"up and right add", 0, {50, 50}, {48, 53}, 1, 5 * kStep},
        {"down and left add", 0, {50, 50}, {52, 47}, 1, -5 * kStep},
        {"up 3, left 5: the left counts", 0, {50, 50}, {47, 45}, 1, -5 * kStep},
        {"down 6, right 2: the down counts", 0, {50, 50}, {56, 52}, 1, -6 * kStep},
        {"saturates at the top", kMax - 5, {50, 50}, {40, 50}, 4, kMax},
        {"saturates at the bottom", kMin + 5, {50, 50}, {60, 50}, 4, kMin},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DialLinearValue(c.current, c.from, c.to, c.multiplier), c.value) << c.name;
    }
}

// ---- Text --------------------------------------------------------------------------------------

TEST(TextGeometry, FitValueTextShortensUntilItFits) {
    const std::string full = "-12.5 dB";
    std::vector<size_t> asked;
    const auto text = [&](size_t maximum) {
        asked.push_back(maximum);
        return full.substr(0, maximum);
    };
    const auto width = [](const std::string& s) { return int32_t(s.size()) * 6; };
    EXPECT_EQ(FitValueText(text, width, 100), full);
    EXPECT_EQ(asked, (std::vector<size_t>{255}));
    asked.clear();
    EXPECT_EQ(FitValueText(text, width, 30), "-12.5");
    EXPECT_EQ(asked, (std::vector<size_t>{255, 7, 6, 5}));
    // Never below one character, however narrow.
    EXPECT_EQ(FitValueText(text, width, 0), "-");
    // A text source that ignores the maximum is cut to it, so the loop ends.
    EXPECT_EQ(FitValueText([&](size_t) { return full; }, width, 13), "-1");
    EXPECT_EQ(FitValueText([](size_t) { return std::string(); }, width, 0), "");
}

TEST(TextGeometry, ArrowStepsAreClampedToTheSteps) {
    EXPECT_EQ(ArrowStep(3, 5, true), 4);
    EXPECT_EQ(ArrowStep(4, 5, true), 4);
    EXPECT_EQ(ArrowStep(0, 5, false), 0);
    EXPECT_EQ(ArrowStep(2, 5, false), 1);
    EXPECT_EQ(ArrowStep(0, 1, true), 0);
    EXPECT_EQ(ArrowStep(0, 0, true), 0);
}

}  // namespace
