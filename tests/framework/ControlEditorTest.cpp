// The control editors: the geometry and value arithmetic of sliders, dials and text editors;
// the editors' descriptions; and the editors in a view tree against the stand-in's toolbox
// (linking, clicks with touch and release, the option-click default, drags along a mouse
// script, arrow keys and edits, the text pop-up's menu and the radio group's tracking).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "TestGroup.h"
#include "base/CORBError.h"
#include "framework/controls/PluginControl.h"
#include "framework/views/ControlEditor.h"
#include "framework/views/ControlEditorGeometry.h"
#include "framework/views/ControlValue.h"
#include "framework/views/ControlView.h"
#include "framework/views/ItemList.h"
#include "framework/views/ItemListView.h"
#include "framework/views/StaticTextView.h"
#include "framework/views/ViewDescription.h"
#include "simhost/SimHost.h"
#include "simhost/SimToolbox.h"

namespace {

using namespace fwtest;
using namespace views;

// The two ends of the control value range. Controls hold values across the whole signed 32-bit
// range, so 0 is the middle and not the start.
constexpr int32_t kMin = INT32_MIN;
constexpr int32_t kMax = INT32_MAX;

// ---- Slider geometry ---------------------------------------------------------------------------

struct SKnobCase {
    const char* name;
    // Rect initialisers in these tests run top, left, bottom, right, and Point initialisers run
    // vertical before horizontal. The pixel reader and the mouse script steps take horizontal
    // first, so the same spot appears with its numbers swapped there.
    Rect frame;
    int32_t value;
    bool reversed;
    Rect knob;
};

// The knob is three quarters as long as the frame is thick: 20 gives 15, and the square frame of
// 40 gives 30 with a travel of 10. A vertical slider has its lowest value at the bottom, a
// horizontal one at the left. Value 0 is half of the travel of 85, cut to 42, so the knob's top is
// 95 - 42 = 53. The two values just below the maximum already have to reach the very end.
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

// The reversed offset has to be the exact mirror of the plain one at every sample, so rounding
// must not differ between the two directions.
TEST(SliderGeometry, KnobOffsetIsMonotonicOverTheWholeRange) {
    int32_t last = SliderKnobOffset(kMin, 1000, false);
    EXPECT_EQ(last, 0);
    // The counter is 64 bits wide because an int32_t could never exceed kMax, and the loop would
    // not end. The odd increment changes the low bits as well as the high ones and gives 256
    // samples. The last sample falls short of kMax, which is why the end is checked separately
    // after the loop.
    for (int64_t v = kMin; v <= kMax; v += 0x01000001) {
        const int32_t offset = SliderKnobOffset(int32_t(v), 1000, false);
        EXPECT_GE(offset, last) << v;
        EXPECT_EQ(SliderKnobOffset(int32_t(v), 1000, true), 1000 - offset) << v;
        last = offset;
    }
    EXPECT_EQ(SliderKnobOffset(kMax, 1000, false), 1000);
}

// A drag turns pixels into steps: a travel of 85 pixels has 86 positions, 0 to 85, so 40 pixels up
// from the minimum is step 40 of 86. From the maximum, 10 pixels down is step 75. A fine drag
// spreads the range over six times the travel, 85 * 6 = 510 pixels or 511 positions, so the same
// 40 pixels give step 40 of 511.
TEST(SliderGeometry, DragMovesTheStepByThePixelsTowardsTheEnd) {
    constexpr Rect kVertical{0, 0, 100, 20};  // travel 85
    constexpr Rect kHorizontal{0, 0, 20, 100};
    constexpr Point kClick{50, 50};
    struct SCase {
        const char* name;
        Rect frame;
        bool reversed;
        bool fine;
        // The value when the button went down. The result is this value's step plus the mouse's
        // distance from kClick, not a position inside the frame.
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
    // The mouse is 150, 85 and then 84 pixels above the click. The first is clamped to the travel
    // of 85, and the value leaves the maximum as soon as the distance is below 85. The drag
    // therefore measures from the click, and overshoot does not accumulate.
    EXPECT_EQ(drag.ValueAt({-100, 50}), kMax);
    EXPECT_EQ(drag.ValueAt({-35, 50}), kMax);
    EXPECT_EQ(drag.ValueAt({-34, 50}), StepToValue(84, 86));
}

// ---- Dial geometry -----------------------------------------------------------------------------

TEST(DialGeometry, PointerDirectionCoversItsArc) {
    constexpr Rect kFrame{0, 0, 116, 116};  // inset by 8: centre (58, 58), radius 50
    constexpr Point kCentre{58, 58};
    // A cyclical dial spreads the range over 180 degrees to either side of up, so both ends of the
    // range point straight down. Other dials stop at 144 degrees to either side, which leaves a
    // gap at the bottom between 144 and 216. Reversing mirrors the angle: 144 becomes 360 - 144 =
    // 216.
    struct SCase {
        int32_t value;
        bool cyclical;
        bool reversed;
        int32_t degrees;  // clockwise from up
    } const cases[] = {
        {0, false, false, 0},          {kMax, false, false, 144},
        {kMin, false, false, 216},     {kMax, false, true, 216},
        {kMin, false, true, 144},      {0, true, false, 0},
        {kMax, true, false, 180},      {kMin, true, false, 180},
        {0x40000000, true, false, 90}, {-0x40000000, true, false, 270},
        {0x40000000, true, true, 270},
    };
    for (const auto& c : cases) {
        const SDialPointer pointer = DialPointerPoints(kFrame, c.value, c.cyclical, c.reversed);
        // The pointer's end is turned back into an angle, so this check depends on AngleAbout,
        // which has its own test below.
        EXPECT_EQ(AngleAbout(kCentre, pointer.outer), c.degrees % 360)
            << c.value << " cyclical " << c.cyclical << " reversed " << c.reversed;
    }
    // Straight up: the outer end on the inset frame's top edge, the inner end a quarter out.
    const SDialPointer up = DialPointerPoints(kFrame, 0, false, false);
    EXPECT_EQ(up.outer.v, 8);
    EXPECT_EQ(up.outer.h, 58);
    EXPECT_EQ(up.inner.h, 58);
    // A quarter of the radius of 50 is 12.5, which puts the inner end at 45.5. The tolerance
    // accepts either 45 or 46, so the rounding direction is left open.
    EXPECT_NEAR(up.inner.v, 58 - 12.5, 0.5);
    // An oval frame stretches the pointer along each axis.
    const SDialPointer right = DialPointerPoints({0, 0, 56, 216}, 0x40000000, true, false);
    // Inset by 8, this frame spans 8 to 48 down and 8 to 208 across, with its centre at (28, 108).
    // The pointer to the right uses the horizontal radius of 100, and 108 + 100 = 208.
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
    // The centre has no direction of its own, so a mouse exactly on it must still give a defined
    // angle, and that is 0.
    EXPECT_EQ(AngleAbout(kCentre, kCentre), 0);
}

// The angle becomes the upper 16 bits of the value. For positive results the lower half is twice
// the upper: 90 degrees on a cyclical dial is 0x4000 above 0x8000, and 1 degree is 65536 / 360 =
// 182.04, cut to 182 above 364. The negative results here have a lower half of zero. Other dials
// stretch 144 degrees over the same half range, so 72 degrees gives what 90 gives on a cyclical
// one.
TEST(DialGeometry, AngularDragValues) {
    struct SCase {
        int32_t degrees;
        bool cyclical;
        bool reversed;
        // The value before the drag matters when the angle yields the same upper 16 bits: the
        // finer lower half is then kept, so holding the mouse still does not disturb it. With
        // 0x12345678 the upper bits differ from those of 0 degrees, and the value is replaced.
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

// Up and right raise the value, down and left lower it. When both axes agree their pixels add up:
// 2 up and 3 right make 5. When they disagree the longer movement alone counts: 3 up against 5
// left gives -5, not -2. The pixels are then multiplied by kDialPixelValue and the multiplier.
TEST(DialGeometry, LinearDragValues) {
    constexpr int64_t kStep = kDialPixelValue;
    struct SCase {
        const char* name;
        int32_t current;
        Point from, to;
        int32_t multiplier;
        // Kept in 64 bits so that the expected products are computed without wrapping. The last
        // two rows start 5 away from an end of the range and must stop at that end instead of
        // running over to the other.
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
    // Records each maximum that the fitting asks for, so the tests can check the sequence of
    // attempts as well as the result.
    std::vector<size_t> asked;
    const auto text = [&](size_t maximum) {
        asked.push_back(maximum);
        return full.substr(0, maximum);
    };
    // Every character counts as 6 wide, so the 8 characters of the full text need 48.
    const auto width = [](const std::string& s) { return int32_t(s.size()) * 6; };
    EXPECT_EQ(FitValueText(text, width, 100), full);
    EXPECT_EQ(asked, (std::vector<size_t>{255}));
    asked.clear();
    EXPECT_EQ(FitValueText(text, width, 30), "-12.5");
    // After the first answer of 8 characters the next request is 7, one less than the length
    // received and not one less than 255. Five characters measure 30, which equals the room, so an
    // exact fit is accepted.
    EXPECT_EQ(asked, (std::vector<size_t>{255, 7, 6, 5}));
    // Never below one character, however narrow.
    EXPECT_EQ(FitValueText(text, width, 0), "-");
    // A text source that ignores the maximum is cut to it, so the loop ends.
    EXPECT_EQ(FitValueText([&](size_t) { return full; }, width, 13), "-1");
    // An empty text measures 0 and is returned as it is; the lower limit of one character must not
    // keep the loop waiting for a character that never comes.
    EXPECT_EQ(FitValueText([](size_t) { return std::string(); }, width, 0), "");
}

// The arguments are the current step, the number of steps and whether the arrow raises. Steps
// count from 0, so with 5 steps the highest is 4.
TEST(TextGeometry, ArrowStepsAreClampedToTheSteps) {
    EXPECT_EQ(ArrowStep(3, 5, true), 4);
    EXPECT_EQ(ArrowStep(4, 5, true), 4);
    EXPECT_EQ(ArrowStep(0, 5, false), 0);
    EXPECT_EQ(ArrowStep(2, 5, false), 1);
    EXPECT_EQ(ArrowStep(0, 1, true), 0);
    // With no steps at all the upper limit would work out as -1; the result has to stay at 0.
    EXPECT_EQ(ArrowStep(0, 0, true), 0);
}

// ---- Descriptions ------------------------------------------------------------------------------

int32_t CodeOf(const std::function<void()>& f) {
    // A call that ends normally gives 0. An exception of another type is not caught here and
    // reaches the test framework as a failure.
    try {
        f();
        return 0;
    } catch (const CORBError& e) {
        return e.Code();
    }
}

// Creates and configures the described view as the item-list builder does; the error code.
int32_t Describe(const std::string& text, std::unique_ptr<CPlugInView>* made = nullptr) {
    // The return values 1 and 2 belong to this helper: text that cannot be read, and a factory
    // whose view is not a CCustomView. In both cases made is left untouched. Otherwise made
    // receives the view even if configuring it failed, so a caller has to check the code before
    // relying on the view's settings.
    CViewDescription parsed;
    SViewDescription description;
    if (!ReadViewDescription(text.data(), text.size(), parsed, &description)) return 1;
    std::unique_ptr<CPlugInView> view(description.factory());
    auto* custom = dynamic_cast<CCustomView*>(view.get());
    if (custom == nullptr) return 2;
    // ExpectEnd runs inside the guarded call after Configure, so an error about argument lists
    // left unread is returned in the same way as one raised by Configure itself.
    const int32_t code = CodeOf([&] {
        CArgumentReader lists(parsed, description.arguments);
        custom->Configure(lists);
        lists.ExpectEnd();
    });
    if (made) *made = std::move(view);
    return code;
}

// Gives each test a port 200 wide and 120 high, the size of the roots used below. The base fixture
// is set up before the port and torn down after it. Trees are locals of the test bodies, so their
// views are gone before TearDown disposes of the port.
class EditorTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        port = sim_port_new(200, 120);
        ASSERT_NE(port, nullptr);
    }
    void TearDown() override {
        sim_port_dispose(port);
        // The count is shared by all custom views. It has to return to 0 after every test, so a
        // view that outlives its test shows up here.
        EXPECT_EQ(CCustomView::PatternUsers(), 0);
        FrameworkTest::TearDown();
    }
    // Whether the stand-in follows mouse scripts (and so plays menus and text edits).
    static bool ToolboxPlays() {
        const SimMouseStep step{0, 0, 1, 0};
        sim_mouse_script(&step, 1);
        const bool plays = sim_mouse_script_remaining() == 1;
        sim_mouse_script(nullptr, 0);
        return plays;
    }
    GrafPtr port = nullptr;
};

TEST_F(EditorTest, DescriptionsConfigureTheEditors) {
    // A list that is absent, or empty where an ID is required, gives kMissing. A surplus list, an
    // unknown word or an argument of the wrong kind gives kMalformed. A view pop-up takes a dialog
    // ID followed by up to four editor IDs, and the fifth is refused.
    struct SCase {
        const char* text;
        int32_t code;
    } const cases[] = {
        {"! Slider ( ('Gain') () )", 0},
        {"! Slider ( ('Gain') (reverse) )", 0},
        {"! Slider ( ('Gain') (cyclical) )", kMalformed},
        {"! Slider ( ('Gain') )", err::kMissing},
        {"! Slider ( ('Gain') () () )", kMalformed},
        {"! Dial ( ('Gain' plate 3) (reverse cyclical) )", 0},
        {"! Dial ( ('Gain') (1) )", kMalformed},
        {"! TextEditor ( ('Gain') ('Outp' reverse) )", 0},
        {"! TextEditor ( ('Gain') (\"x\") )", kMalformed},
        {"! TextPopup ( ('Gain') )", 0},
        {"! TextPopup ( ('Gain') () )", kMalformed},
        {"! RadioGroup ( ('Gain') (\"EnableHighlight\" \"other\") )", 0},
        {"! RadioGroup ( ('Gain') (3) )", kMalformed},
        {"! ViewPopup ( ('Gain') (200 'Aaaa' 'Bbbb' 'Cccc' 'Dddd') )", 0},
        {"! ViewPopup ( ('Gain') (200 'Aaaa' 'Bbbb' 'Cccc' 'Dddd' 'Eeee') )", kMalformed},
        {"! ViewPopup ( ('Gain') ('Aaaa') )", kMalformed},
        {"! ViewPopup ( ('Gain') () )", err::kMissing},
    };
    for (const auto& c : cases) EXPECT_EQ(Describe(c.text), c.code) << c.text;

    // Every successful Describe below replaces the view held here and destroys the one before, so
    // the typed pointers taken from it are valid only until the next call.
    std::unique_ptr<CPlugInView> view;
    ASSERT_EQ(Describe("! Slider ( ('Gain') (reverse) )", &view), 0);
    auto* slider = dynamic_cast<CSliderControlEditor*>(view.get());
    ASSERT_NE(slider, nullptr);
    EXPECT_TRUE(slider->Reversed());
    EXPECT_EQ(slider->ControlID(), FourCC("Gain"));

    ASSERT_EQ(Describe("! Dial ( ('Gain') (cyclical) )", &view), 0);
    auto* dial = dynamic_cast<CDialControlEditor*>(view.get());
    ASSERT_NE(dial, nullptr);
    EXPECT_TRUE(dial->Cyclical());
    EXPECT_FALSE(dial->Reversed());
    // Dragging by angle is in force without any word for it in the description.
    EXPECT_TRUE(dial->AngularDrag());

    ASSERT_EQ(Describe("! TextEditor ( ('Gain') ('Outp' reverse) )", &view), 0);
    auto* text = dynamic_cast<CTextControlEditor*>(view.get());
    ASSERT_NE(text, nullptr);
    // An ID in the second list takes the place of the one in the first, so the editor belongs to
    // 'Outp' and not to 'Gain'.
    EXPECT_EQ(text->ControlID(), FourCC("Outp"));
    EXPECT_TRUE(text->ReversedArrows());

    // "EnableHighlight" exactly, case and all.
    ASSERT_EQ(Describe("! RadioGroup ( ('Gain') (\"enablehighlight\") )", &view), 0);
    EXPECT_FALSE(dynamic_cast<CRadioGroupControlEditor&>(*view).HighlightFrame());
    ASSERT_EQ(Describe("! RadioGroup ( ('Gain') (\"x\" \"EnableHighlight\") )", &view), 0);
    EXPECT_TRUE(dynamic_cast<CRadioGroupControlEditor&>(*view).HighlightFrame());

    ASSERT_EQ(Describe("! ViewPopup ( ('Gain') (200 'Aaaa' 'Bbbb') )", &view), 0);
    auto& popup = dynamic_cast<CViewPopupControlEditor&>(*view);
    EXPECT_EQ(popup.DialogID(), 200);
    EXPECT_EQ(popup.EditorCount(), 2);
    // Editor positions count from 0, so 1 is the second ID of the list.
    EXPECT_EQ(popup.EditorID(1), FourCC("Bbbb"));

    ASSERT_EQ(Describe("! TextPopup ( ('Gain') )", &view), 0);
    EXPECT_NE(dynamic_cast<CTextPopupControlEditor*>(view.get()), nullptr);
}

// ---- Editors in a tree --------------------------------------------------------------------------

// A control view that accepts digits and a minus sign, reads the text as a number of steps and
// records what it was given to convert.
class CNumberControlView : public CControlView {
public:
    // Decides which typed characters reach the edit text; in the text editor test the x of "4x2"
    // is dropped because of this.
    bool AcceptCharacter(char c) override { return (c >= '0' && c <= '9') || c == '-'; }
    // The text is recorded before it is judged, so converted also shows an empty text that was
    // turned down. A false result leaves *value unset. A lone minus sign passes the character
    // filter and is read by atoi as 0, which selects step 0.
    bool TextToValue(const char* text, int32_t* value) override {
        converted = text;
        if (converted.empty()) return false;
        *value = StepToValue(std::atoi(text), GetStepCount());
        return true;
    }
    std::string converted;
};

// A root with a control view 'Gain' of `steps` steps at `value`, default `defaultValue`.
struct STree {
    // The control view gets an empty frame, so it takes up no room in the tree. Its steps, default
    // and value are set before any editor exists, so an editor finds the final state when it is
    // linked. The root's size matches the test port.
    explicit STree(int32_t steps, int32_t value = INT32_MIN, int32_t defaultValue = 0) {
        root->SetFrame({0, 0, 120, 200});
        gain->SetFrame({0, 0, 0, 0});
        gain->SetControlID(FourCC("Gain"));
        gain->SetStepCount(steps);
        gain->SetDefaultValue(defaultValue);
        gain->SetValue(value);
        root->AppendSubview(gain);
    }
    // The editor is created by default, but a caller can pass one that is already configured. The
    // ID given here is set in either case and replaces one from a description. The root takes the
    // editor over, so the returned pointer lives as long as the tree.
    template <class Editor>
    Editor* Add(Rect frame, uint32_t id = FourCC("Gain"), Editor* editor = new Editor) {
        editor->SetFrame(frame);
        editor->SetControlID(id);
        root->AppendSubview(editor);
        editor->Open();
        return editor;
    }
    // Links the tree and attaches it to the port.
    void Open(GrafPtr port) {
        // To be called after the editors are added, since opening the root links them to the
        // control view. A null port leaves the tree unattached, which is enough for tests that
        // look at links alone.
        root->Open();
        if (port != nullptr) root->SetPort(port);
        root->Activate();
    }
    // The order of these members matters: root is initialised from owner and so has to be declared
    // after it. Destroying owner destroys the tree together with everything appended to it.
    std::unique_ptr<CPlugInView> owner{new CPlugInView};
    CPlugInView* root = owner.get();
    CNumberControlView* gain = new CNumberControlView;
};

EventRecord MouseDownAt(Point where, uint16_t modifiers = 0) {
    EventRecord event{};
    // In the Event Manager's numbering 1 is a mouse-down and 3, used for KeyEvent below, is a
    // key-down. The remaining fields stay zero.
    event.what = 1;
    event.where = where;
    event.modifiers = modifiers;
    return event;
}

EventRecord KeyEvent(char character) {
    EventRecord event{};
    event.what = 3;
    // The cast keeps a character above 127 from being sign-extended, which would fill the upper
    // bytes of the message with ones.
    event.message = uint8_t(character);
    return event;
}

// A step holds the horizontal position, the vertical position, the button state and one more field
// that stays 0 here. The scripts end with a step whose button state is 0, which is the release
// that ends the tracking.
void Script(std::initializer_list<SimMouseStep> steps) { sim_mouse_script(steps.begin(), int32_t(steps.size())); }

TEST_F(EditorTest, LinkingFindsTheControlViewOrMakesOneAtTheRoot) {
    STree tree(5);
    // A plate with the same ID comes before the control view and is passed over.
    auto* shadow = new CCustomView;
    shadow->SetControlID(FourCC("Gain"));
    // Taking the control view out and appending it again puts it behind the plate. A search by ID
    // alone would now stop at the plate, so the link must also check the kind of view.
    tree.root->RemoveSubview(tree.gain);
    tree.root->AppendSubview(shadow);
    tree.root->AppendSubview(tree.gain);
    auto* slider = tree.Add<CSliderControlEditor>({10, 10, 110, 30});
    auto* group = new CCustomView;
    group->SetFrame({0, 40, 120, 200});
    tree.root->AppendSubview(group);
    auto* plate = new CCustomView;
    plate->SetFrame({10, 40, 50, 80});
    group->AppendSubview(plate);
    // The dial sits one level below the root's children and the pop-up below that. A control view
    // made beside either editor, instead of at the root, would fail the checks that follow.
    auto* dial = new CDialControlEditor;
    dial->SetFrame({10, 100, 60, 150});
    dial->SetControlID(FourCC("Outp"));
    group->AppendSubview(dial);
    dial->Open();
    auto* second = new CTextPopupControlEditor;
    second->SetFrame({70, 100, 90, 150});
    second->SetControlID(FourCC("Outp"));
    plate->AppendSubview(second);
    auto* unbound = tree.Add<CTextPopupControlEditor>({100, 10, 115, 60}, kNoControlID);
    tree.Open(nullptr);

    EXPECT_EQ(slider->ControlView(), tree.gain);
    EXPECT_EQ(tree.gain->EditorCount(), 1);
    // 'Outp' names no control view: one is made, the last child of the root, and both editors of
    // that ID share it.
    CPlugInView* last = tree.root->FirstChild();
    while (last->NextSibling() != nullptr) last = last->NextSibling();
    auto* made = dynamic_cast<CProcessControlView*>(last);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->ControlID(), FourCC("Outp"));
    EXPECT_EQ(dial->ControlView(), made);
    EXPECT_EQ(second->ControlView(), made);
    EXPECT_EQ(made->EditorCount(), 2);
    EXPECT_EQ(unbound->ControlView(), nullptr);

    // Unlinking takes the editors off the control views but removes no view: the one that was made
    // stays in the tree, and linking again finds it instead of making another.
    tree.root->Unlink();
    EXPECT_EQ(tree.gain->EditorCount(), 0);
    EXPECT_EQ(made->EditorCount(), 0);
    EXPECT_EQ(slider->ControlView(), nullptr);
    // Linked again, the editors find the views they had; the tree is destroyed with the editors
    // before the view they are linked to.
    tree.root->Link();
    EXPECT_EQ(made->EditorCount(), 2);
    EXPECT_EQ(tree.gain->EditorCount(), 1);

    // An editor on its own: a root without children gets no control view.
    CDialControlEditor alone;
    alone.SetFrame({0, 0, 50, 50});
    alone.SetControlID(FourCC("Outp"));
    alone.Open();
    // The editor is its own root here. Nothing may be appended to it as a substitute, which the
    // missing first child confirms.
    EXPECT_EQ(alone.ControlView(), nullptr);
    EXPECT_EQ(alone.FirstChild(), nullptr);
}

TEST_F(EditorTest, OptionClickResetsEveryEditorToTheDefault) {
    // Step 2 of 5 differs from the maximum at which every tree starts, so a click that did nothing
    // would be noticed.
    const int32_t kDefault = StepToValue(2, 5);
    const std::function<CControlEditor*(STree&)> makers[] = {
        [](STree& t) {
            return t.Add<CSliderControlEditor>({10, 10, 110, 30});
        },
        [](STree& t) {
            return t.Add<CDialControlEditor>({10, 10, 60, 60});
        },
        [](STree& t) {
            return t.Add<CTextControlEditor>({10, 10, 30, 80});
        },
        [](STree& t) {
            return t.Add<CTextPopupControlEditor>({10, 10, 30, 80});
        },
        [](STree& t) {
            return t.Add<CRadioGroupControlEditor>({10, 10, 60, 80});
        },
    };
    // Each editor gets a fresh tree, so a default set by one cannot hide a failure of the next.
    // The editor is added before the tree is opened, because opening is what links it to the
    // control view.
    for (const auto& make : makers) {
        STree tree(5, INT32_MAX, kDefault);
        CControlEditor* editor = make(tree);
        tree.Open(port);
        tree.root->MouseDown(MouseDownAt(editor->AnchorPoint(), kOptionModifier));
        EXPECT_EQ(tree.gain->GetValue(), kDefault) << typeid(*editor).name();
    }
}

TEST_F(EditorTest, SliderKnobFollowsTheValue) {
    STree tree(5);
    auto* slider = tree.Add<CSliderControlEditor>({10, 10, 110, 30});
    tree.Open(port);
    // The knob is a view of its own inside the slider. Setting the control view's value is enough
    // to move its frame, with no redraw requested by the test.
    CCustomView* knob = slider->Knob();
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->ControlID(), FourCC("Knob"));
    EXPECT_TRUE(knob->PlateOn());
    EXPECT_EQ(knob->Bevels(), CCustomView::kBevelTopLeft);
    EXPECT_FALSE(knob->IsEnabled());
    EXPECT_EQ(knob->GetFrame().bottom, 110);
    EXPECT_EQ(knob->GetFrame().top, 95);
    tree.gain->SetValue(INT32_MAX);
    EXPECT_EQ(knob->GetFrame().top, 10);
    // A click on the knob finds the slider (the knob is not enabled).
    EXPECT_EQ(tree.root->FindViewAt({15, 20}), knob);
}

TEST_F(EditorTest, SliderDragAlongAMouseScriptSetsTheControl) {
    if (!ToolboxPlays()) GTEST_SKIP() << "the stand-in follows no mouse script";
    // With 86 steps each of the 85 pixels of travel is one step, so the drag can reach the maximum
    // exactly and no rounding hides an error of one pixel.
    STree tree(86);
    auto* slider = tree.Add<CSliderControlEditor>({10, 10, 110, 30});
    tree.Open(port);
    // The knob of the lowest value sits at the bottom; up by the whole travel (85) is the top.
    Script({{20, 100, 1, 0}, {20, 60, 1, 0}, {20, 15, 1, 0}, {20, 15, 0, 0}});
    // The press at 100 lies on the knob, which covers 95 to 110. The script ends at 15, which is
    // 85 pixels higher and so exactly the whole travel. The knob's highlight must be gone once the
    // button is up.
    tree.root->MouseDown(MouseDownAt({100, 20}));
    EXPECT_EQ(tree.gain->GetValue(), INT32_MAX);
    EXPECT_EQ(slider->Knob()->GetFrame().top, 10);
    EXPECT_FALSE(slider->Knob()->Highlighted());
}

TEST_F(EditorTest, DialClickPointsItAtTheMouse) {
    // One step leaves the value unrounded, so the full 32-bit result of the drag can be compared.
    STree tree(1);
    auto* dial = tree.Add<CDialControlEditor>({0, 0, 116, 116});
    tree.Open(port);
    EXPECT_EQ(AngleAbout({58, 58}, dial->Pointer().outer), 216) << "the lowest value";
    // Angular drag, not cyclical: the mouse at 90 degrees sets 112.5 degrees' worth, which the
    // pointer shows at 90.
    tree.root->MouseDown(MouseDownAt({58, 108}));
    // The mouse is 90 degrees right of up, and 90 * 180 / 144 = 112.5. The expected number
    // corresponds to 112 whole degrees: 112 * 65536 / 360 = 20388.98, cut to 20388, with twice
    // that, 40776, in the lower half.
    EXPECT_EQ(tree.gain->GetValue(), (20388 << 16) | 40776);
    EXPECT_EQ(AngleAbout({58, 58}, dial->Pointer().outer), 90);
    // A change too small to move either end of the pointer draws nothing.
    const int32_t before = sim_toolbox_log_count();
    // One unit of the upper half turns the pointer by 144 / 32768 degrees, far less than a pixel
    // at this radius. The toolbox log must not grow, while the move back to 0 has to show in it.
    tree.gain->SetValue(tree.gain->GetValue() + 0x10000);
    EXPECT_EQ(sim_toolbox_log_count(), before);
    tree.gain->SetValue(0);
    EXPECT_GT(sim_toolbox_log_count(), before);
}

TEST_F(EditorTest, ArrowKeysStepTheControlWithinItsSteps) {
    struct SCase {
        int32_t step;
        char key;
        bool reversed;
        int32_t expected;
    } const cases[] = {
        {2, CTextEditEditor::kUpArrow, false, 3},   {4, CTextEditEditor::kUpArrow, false, 4},
        {0, CTextEditEditor::kDownArrow, false, 0}, {2, CTextEditEditor::kDownArrow, false, 1},
        {2, CTextEditEditor::kUpArrow, true, 1},    {0, CTextEditEditor::kUpArrow, true, 0},
    };
    for (const auto& c : cases) {
        STree tree(5, StepToValue(c.step, 5));
        auto* editor = tree.Add<CTextControlEditor>({10, 10, 30, 80});
        // Configure is called on an editor already in the tree but before the tree is opened. Its
        // second list swaps the arrows, so the up arrow lowers the step.
        if (c.reversed) {
            CViewDescription parsed;
            SViewDescription d;
            const std::string text = "! TextEditor ( ('Gain') (reverse) )";
            ASSERT_TRUE(ReadViewDescription(text.data(), text.size(), parsed, &d));
            CArgumentReader lists(parsed, d.arguments);
            editor->Configure(lists);
        }
        tree.Open(port);
        int32_t sets = 0;
        // A bare link that counts refreshes. It is not a view and not part of the tree, so it has
        // to be added to the control view by hand.
        struct SCount : CControlEditorLink {
            int32_t* sets;
            void RefreshFromControl() override { ++*sets; }
        } counter;
        counter.sets = &sets;
        tree.gain->AddEditor(&counter);
        // The key counts as handled even at the last step, where it changes nothing.
        EXPECT_TRUE(editor->HandleKey(KeyEvent(c.key)));
        EXPECT_EQ(ValueToStep(tree.gain->GetValue(), 5), c.expected) << c.step << " " << int(c.key);
        // Adding the counter must not refresh it either, otherwise the counts would be one too
        // high.
        EXPECT_EQ(sets, c.expected == c.step ? 0 : 1) << "nothing is set on the last step";
        // The counter is declared after the tree and destroyed before it, so it has to be taken
        // off first, or the control view would keep a pointer to a dead object.
        tree.gain->RemoveEditor(&counter);
    }
}

TEST_F(EditorTest, TextEditorShowsTheValueAndTakesAnEdit) {
    STree tree(100, StepToValue(7, 100));
    auto* editor = tree.Add<CTextControlEditor>({10, 10, 30, 80});
    tree.Open(port);
    CStaticTextView* text = editor->TextView();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->ControlID(), FourCC("text"));
    char expected[16];
    // The test's control view does not supply its own text for a value, so the editor has to show
    // the basic one.
    BaseValueText(StepToValue(7, 100), expected, sizeof expected);
    EXPECT_EQ(PString(text->Text()), expected);

    if (!ToolboxPlays()) GTEST_SKIP() << "the stand-in edits no text";
    // The click opens the edit and gives the editor the focus, which is why the keys below are
    // sent to the root and still arrive at the editor.
    tree.root->MouseDown(MouseDownAt({20, 20}));
    ASSERT_EQ(tree.root->FocusedView(), editor);
    ASSERT_TRUE(editor->Editing());
    EXPECT_TRUE(text->Highlighted());
    // The filter keeps the letters out; the edit text replaces the selection.
    for (char c : std::string("4x2")) EXPECT_TRUE(tree.root->KeyDown(KeyEvent(c)));
    // Character 13 is Return. It closes the edit and only then hands the text to TextToValue, so
    // the control changes once and not with every digit.
    EXPECT_TRUE(tree.root->KeyDown(KeyEvent(13)));
    EXPECT_FALSE(editor->Editing());
    EXPECT_FALSE(text->Highlighted());
    EXPECT_EQ(tree.gain->converted, "42");
    EXPECT_EQ(ValueToStep(tree.gain->GetValue(), 100), 42);

    // Only the first 30 characters are converted.
    tree.root->MouseDown(MouseDownAt({20, 20}));
    ASSERT_TRUE(editor->Editing());
    // The digits run 0 to 9 over and over for 35 characters. The cut after 30 therefore ends on a
    // 9, and a limit off by one would show in the last digit. Nothing of the earlier 42 remains,
    // because the new edit starts with the old text selected.
    for (int i = 0; i < 35; ++i) tree.root->KeyDown(KeyEvent(char('0' + i % 10)));
    tree.root->KeyDown(KeyEvent(13));
    EXPECT_EQ(tree.gain->converted, "012345678901234567890123456789");
}

TEST_F(EditorTest, TextPopupChoiceSetsTheStepAndRedrawsOnlyOnAStepChange) {
    STree tree(4, StepToValue(1, 4));
    auto* popup = tree.Add<CTextPopupControlEditor>({10, 10, 30, 80});
    tree.Open(port);
    // Drawn once first, so that the pop-up has a shown step to compare later values with.
    tree.root->RedrawNow(nullptr);
    EXPECT_EQ(popup->ShownStep(), 1);
    // A value within the same step draws nothing.
    const int32_t before = sim_toolbox_log_count();
    // 1000 is tiny beside the width of one of four steps, so the step stays 1 and the text on
    // screen is still right.
    tree.gain->SetValue(StepToValue(1, 4) + 1000);
    EXPECT_EQ(sim_toolbox_log_count(), before);
    tree.gain->SetValue(StepToValue(3, 4));
    EXPECT_GT(sim_toolbox_log_count(), before);
    EXPECT_EQ(popup->ShownStep(), 3);

    // What the refresh drew is what a whole redraw draws: the old text is gone.
    if (sim_port_pixel(port, 0, 0) >= 0) {
        // Collects the pixels of the pop-up's own frame, row by row.
        const auto pixels = [&] {
            std::vector<int32_t> out;
            for (int y = 10; y < 30; ++y)
                for (int x = 10; x < 80; ++x) out.push_back(sim_port_pixel(port, x, y));
            return out;
        };
        tree.gain->SetValue(StepToValue(0, 4));
        const std::vector<int32_t> refreshed = pixels();
        tree.root->RedrawNow(nullptr);
        EXPECT_EQ(pixels(), refreshed);
        // Back to step 3, so that the menu choice of the first item below is a real change of
        // value.
        tree.gain->SetValue(StepToValue(3, 4));
    }

    if (!ToolboxPlays()) GTEST_SKIP() << "the stand-in plays no menu";
    // Menu items count from 1 and steps from 0, so item 1 selects step 0. An answer of 0 means
    // that the menu was closed without a choice, and the value has to stay.
    sim_popup_menu_answer(1);
    tree.root->MouseDown(MouseDownAt({20, 20}));
    EXPECT_EQ(tree.gain->GetValue(), StepToValue(0, 4));
    EXPECT_FALSE(popup->Highlighted());
    sim_popup_menu_answer(0);  // nothing chosen
    tree.root->MouseDown(MouseDownAt({20, 20}));
    EXPECT_EQ(tree.gain->GetValue(), StepToValue(0, 4));
}

TEST_F(EditorTest, RadioGroupTracksTheChoiceUnderTheMouse) {
    STree tree(3);
    auto* group = tree.Add<CRadioGroupControlEditor>({10, 10, 40, 130});
    CPlugInView* choices[4];
    for (int i = 0; i < 4; ++i) {
        choices[i] = new CPlugInView;
        // Each choice is 30 wide: 10 to 40, 40 to 70, 70 to 100 and 100 to 130. The casts are
        // needed because braces do not allow an int to narrow to 16 bits.
        choices[i]->SetFrame({10, int16_t(10 + 30 * i), 40, int16_t(40 + 30 * i)});
        // Disabled choices let the press go to the group, which works out the choice from the
        // mouse position.
        choices[i]->SetEnabled(false);
        group->AppendSubview(choices[i]);
    }
    tree.Open(port);
    EXPECT_EQ(group->HighlightedChoice(), 0);
    EXPECT_TRUE(choices[0]->Highlighted());

    // Horizontal 75 falls in the third choice, which is step 2 because a child's position among
    // the group's children is its step.
    tree.root->MouseDown(MouseDownAt({20, 75}));
    EXPECT_EQ(tree.gain->GetValue(), StepToValue(2, 3));
    EXPECT_TRUE(choices[2]->Highlighted());
    EXPECT_FALSE(choices[0]->Highlighted());
    // The fourth child has no step.
    tree.root->MouseDown(MouseDownAt({20, 105}));
    EXPECT_EQ(tree.gain->GetValue(), StepToValue(2, 3));

    if (!ToolboxPlays()) GTEST_SKIP() << "the stand-in follows no mouse script";
    // The script crosses choices 2, 1 and 0 and is released over the fourth, at 105. That one has
    // no step, so the tracking keeps choice 0 and the release there does not cancel it.
    Script({{75, 20, 1, 0}, {45, 20, 1, 0}, {15, 20, 1, 0}, {105, 20, 1, 0}, {105, 20, 0, 0}});
    tree.root->MouseDown(MouseDownAt({20, 75}));
    EXPECT_EQ(tree.gain->GetValue(), StepToValue(0, 3)) << "the last choice with a step";
    EXPECT_EQ(group->HighlightedChoice(), 0);
}

TEST_F(EditorTest, RadioGroupOutlinesItselfWhileTheHostHighlights) {
    STree tree(3);
    auto* group = new CRadioGroupControlEditor;
    CViewDescription parsed;
    SViewDescription d;
    const std::string text = "! RadioGroup ( ('Gain') (\"EnableHighlight\") )";
    ASSERT_TRUE(ReadViewDescription(text.data(), text.size(), parsed, &d));
    CArgumentReader lists(parsed, d.arguments);
    // Configured before it is added, and handed to Add in place of a new editor.
    group->Configure(lists);
    tree.Add<CRadioGroupControlEditor>({10, 10, 40, 130}, FourCC("Gain"), group);
    tree.Open(port);
    tree.root->RedrawNow(nullptr);
    EXPECT_FALSE(group->FrameDrawn());
    static const unsigned char kNoText[1] = {0};
    tree.gain->SetHostHighlight(1, 1, kNoText);
    // The call before this one sets the kind of highlight; this one switches it on, and the group
    // has to draw its frame without a redraw being asked for.
    tree.gain->SetHighlightedByHost(true);
    EXPECT_TRUE(group->FrameDrawn());
    const bool pixels = sim_port_pixel(port, 0, 0) >= 0;
    if (pixels) {
        // Horizontal 10 is the group's left edge, so the pixel lies on the outline. After the
        // highlight ends the same pixel must be white again, which shows that the frame was erased
        // and not just forgotten.
        EXPECT_EQ(sim_port_pixel(port, 10, 20), 0x0000FF) << "code 1's colour";
    }
    tree.gain->SetHighlightedByHost(false);
    EXPECT_FALSE(group->FrameDrawn());
    if (pixels) {
        EXPECT_EQ(sim_port_pixel(port, 10, 20), 0xFFFFFF) << "redrawn without the frame";
    }
}

TEST_F(EditorTest, SliderAndDialDrawTheirShapes) {
    // The value starts at 0 and is moved to the minimum after the tree is open, so both shapes are
    // drawn from a changed value.
    STree tree(5, 0);
    tree.Add<CSliderControlEditor>({10, 10, 110, 30});
    auto* dial = tree.Add<CDialControlEditor>({0, 80, 116, 196});
    tree.Open(port);
    tree.gain->SetValue(INT32_MIN);
    tree.root->RedrawNow(nullptr);
    if (sim_port_pixel(port, 0, 0) < 0) GTEST_SKIP() << "the stand-in keeps no pixels here";
    // The slider's groove: two pixels on the centre line, dark left, light right, 2 in from the
    // ends; the knob at the bottom is a plate of the grey scheme.
    EXPECT_EQ(sim_port_pixel(port, 19, 50), 0x333333);
    // The pixel reader takes horizontal, then vertical. The slider spans 10 to 30 across, so its
    // centre line lies between columns 19 and 20. The groove begins at row 12, two below the
    // frame's top, and row 11 is still background.
    EXPECT_EQ(sim_port_pixel(port, 20, 50), 0x999999);
    EXPECT_EQ(sim_port_pixel(port, 19, 12), 0x333333);
    EXPECT_EQ(sim_port_pixel(port, 19, 11), 0xFFFFFF);
    EXPECT_EQ(sim_port_pixel(port, 25, 105), 0x888888);
    EXPECT_EQ(sim_port_pixel(port, 20, 60), 0x999999) << "no knob above the lowest value";
    // The dial at the lowest value: the pointer 144 degrees anticlockwise from up, towards the
    // lower left; the oval's outline at the top; the rest erased.
    const SDialPointer pointer = dial->Pointer();
    EXPECT_EQ(AngleAbout({58, 138}, pointer.outer), 216);
    // The midpoint of the pointer is well clear of both ends and of the outline, so it is black
    // only while the pointer lies there. It is remembered for the check after the move.
    const int mx = (pointer.inner.h + pointer.outer.h) / 2, my = (pointer.inner.v + pointer.outer.v) / 2;
    EXPECT_EQ(sim_port_pixel(port, mx, my), 0x000000);
    EXPECT_EQ(sim_port_pixel(port, 138, 20), 0xFFFFFF) << "nothing points up";
    // The pointer's end is inset by 8 from the frame, so row 5 can only be the outline and not the
    // pointer.
    EXPECT_EQ(sim_port_pixel(port, 138, 5), 0x000000);
    // Moved to 0, the pointer points up.
    tree.gain->SetValue(0);
    EXPECT_EQ(sim_port_pixel(port, 138, 20), 0x000000);
    EXPECT_EQ(sim_port_pixel(port, mx, my), 0xFFFFFF);
}

// ---- A process's editor -------------------------------------------------------------------------

// A process whose root holds the process control view of its control 'Gain' and a slider on it,
// and which logs the touches and releases.
class CEditorProcess : public CTestProcess {
public:
    // The control has the same ID as the control view made below, which is how the two find each
    // other. It is the process's control 1.
    CEditorProcess() { AddControl(new CPluginControl_Discrete(FourCC("Gain"), "Gain", 0, 10, 5, 0)); }
    // The root is handed to the caller with the views in it. The members gain and slider only
    // point into that tree and must not be used after it is destroyed.
    CPlugInView* CreateRootView() override {
        auto* root = new CPlugInView;
        root->SetFrame({0, 0, 120, 200});
        gain = new CProcessControlView;
        gain->SetControlID(FourCC("Gain"));
        // An option-click should end at this value, the lowest, which the knob's place at the
        // bottom confirms later.
        gain->SetDefaultValue(INT32_MIN);
        root->AppendSubview(gain);
        slider = new CSliderControlEditor;
        slider->SetFrame({10, 10, 110, 30});
        slider->SetControlID(FourCC("Gain"));
        root->AppendSubview(slider);
        slider->Open();
        return root;
    }
    int32_t TouchControl(int32_t index) override {
        // Logged before the call is passed on, so the order of touches and releases is kept
        // whatever the base class returns.
        touches.push_back("touch " + std::to_string(index));
        return CTestProcess::TouchControl(index);
    }
    int32_t ReleaseControl(int32_t index) override {
        touches.push_back("release " + std::to_string(index));
        return CTestProcess::ReleaseControl(index);
    }
    CProcessControlView* gain = nullptr;
    CSliderControlEditor* slider = nullptr;
    std::vector<std::string> touches;
};

CEffectProcess* NewEditorProcess() { return new CEditorProcess; }

TEST_F(EditorTest, AClickTouchesAndReleasesTheProcessControl) {
    sim_gestalt_remove(FourCC("hsds"));  // values change at once
    // The factory is a static member shared by other tests, so the plain one is put back at the
    // end of this test.
    CTestGroup::sRealTimeFactory = &NewEditorProcess;
    auto* group = &MakeGroup<CTestGroup>();
    group->EnableTypes(1);
    SetViewsOff(false);
    ProcRef ref = 0;
    ASSERT_EQ(group->CreateProcess(kRealTime, &ref), 0);
    auto* process = dynamic_cast<CEditorProcess*>(group->FindTypeByID(kRealTime)->FindProcess(ref));
    ASSERT_NE(process, nullptr);
    // Setting the port is what brings the process's views up here; the binding and the links are
    // checked after it.
    ASSERT_EQ(group->OnView<&CProcess::SetViewPort>(kRealTime, ref, port), 0);
    ASSERT_EQ(process->gain->BoundProcess(), process);
    EXPECT_EQ(process->slider->ControlView(), process->gain);
    EXPECT_EQ(process->slider->GetControlIndex(), 1);

    // The option key sets the default, between a touch and a release.
    EventRecord event = MouseDownAt(process->slider->AnchorPoint(), kOptionModifier);
    ASSERT_EQ(group->OnProcess<&CProcess::MouseDown>(kRealTime, ref, &event), 0);
    // One touch and one release around the whole click: a host that records automation needs them
    // to be paired.
    EXPECT_EQ(process->touches, (std::vector<std::string>{"touch 1", "release 1"}));
    int32_t value = 0;
    ASSERT_EQ(process->GetControlValue(1, &value), 0);
    EXPECT_EQ(value, INT32_MIN);
    EXPECT_EQ(process->slider->Knob()->GetFrame().bottom, 110);

    // The port is taken away before the process is deleted, and the fixture disposes of it later,
    // so the views let go of it while it still exists.
    ASSERT_EQ(group->OnView<&CProcess::SetViewPort>(kRealTime, ref, nullptr), 0);
    EXPECT_EQ(group->DeleteProcess(kRealTime, ref), 0);
    CTestGroup::sRealTimeFactory = &NewPlainProcess;
}

// ---- Editors from a dialog ----------------------------------------------------------------------

void Put16(std::vector<uint8_t>& out, int32_t v) {
    // High byte first, the byte order of Mac resources. The cast to unsigned makes a negative
    // number shift as its 16-bit pattern: -1 becomes FF FF.
    out.push_back(uint8_t(uint16_t(v) >> 8));
    out.push_back(uint8_t(v));
}

std::vector<uint8_t> DialogBytes(Rect rect, int16_t itemList) {
    std::vector<uint8_t> out;
    for (int16_t v : {rect.top, rect.left, rect.bottom, rect.right}) Put16(out, v);
    Put16(out, 4);
    // The bytes after the window kind are the visible flag, the close box flag, each with a filler
    // byte, and a four-byte reference value. The item list's ID has to follow directly, and the
    // last byte of the resource is an empty title.
    out.insert(out.end(), {1, 0, 0, 0, 0, 0, 0, 0});
    Put16(out, itemList);
    out.push_back(0);
    return out;
}

// Control items with these texts.
std::vector<uint8_t> ItemListBytes(const std::vector<std::pair<Rect, std::string>>& items) {
    std::vector<uint8_t> out;
    // The format stores the number of items less one, so three items are written as 2.
    Put16(out, int32_t(items.size()) - 1);
    for (const auto& [rect, text] : items) {
        // Four bytes of placeholder come before each rectangle; the format reserves them for a
        // handle at run time.
        out.insert(out.end(), {0, 0, 0, 0});
        for (int16_t v : {rect.top, rect.left, rect.bottom, rect.right}) Put16(out, v);
        out.push_back(kControlItem);
        // The length is a single byte, so a description can have at most 255 characters.
        out.push_back(uint8_t(text.size()));
        out.insert(out.end(), text.begin(), text.end());
        // Items begin at even offsets. The 14 bytes before the text are even already, so an odd
        // text needs one byte of padding, which the length byte does not count.
        if (text.size() % 2 != 0) out.push_back(0);
    }
    return out;
}

// Dialog 128: the process control view 'Gain', a slider on it and a view pop-up whose panel,
// dialog 140, holds a dial 'Pdia'.
std::vector<resfork::Resource> EditorDialogResources() {
    // The IDs tie the parts together: each dialog names the item list of its own number, the
    // pop-up's 140 names the panel's dialog, and 'Pdia' must be the ID of the dial in it. The
    // order of the items is the order of the views that the test walks through.
    return {
        MakeResource(kDialogType, 128, "", DialogBytes({0, 0, 120, 200}, 128)),
        MakeResource(kItemListType, 128, "",
                     ItemListBytes({
                         {{0, 0, 1, 1}, "! ProcessControl ( ('Gain') (\"Gain\" 11 0) )"},
                         {{10, 10, 110, 30}, "! Slider ( ('Gain') () )"},
                         {{10, 40, 30, 120}, "! ViewPopup ( ('Gain') (140 'Pdia') )"},
                     })),
        MakeResource(kDialogType, 140, "", DialogBytes({0, 0, 60, 100}, 140)),
        MakeResource(kItemListType, 140, "", ItemListBytes({{{10, 10, 50, 90}, "! Dial ( ('Pdia') (cyclical) )"}})),
    };
}

// Run through the sAddControls hook while the process is created, so the dialog ID and the control
// are known before the views are built.
void AddGainAndDialog(CTestProcess& p) {
    p.SetDialogResourceID(128);
    p.AddControl(new CPluginControl_Discrete(FourCC("Gain"), "Gain", 0, 10, 5, 0));
}

TEST_F(EditorTest, EditorsFromADialogAndAViewPopupPanel) {
    CTempResourceFile file(EditorDialogResources());
    sim_gestalt_remove(FourCC("hsds"));
    CTestProcess::sAddControls = &AddGainAndDialog;
    auto* group = &MakeGroup<CTestGroup>(file.Path());
    group->EnableTypes(1);
    SetViewsOff(false);
    ProcRef ref = 0;
    ASSERT_EQ(group->CreateProcess(kOfflineMono, &ref), 0);
    // Cleared as soon as the process exists, so that processes created later do not get this
    // dialog and control.
    CTestProcess::sAddControls = nullptr;
    auto* process = dynamic_cast<CTestProcess*>(group->FindTypeByID(kOfflineMono)->FindProcess(ref));
    ASSERT_NE(process, nullptr);
    CPlugInView* root = process->RootView();
    ASSERT_NE(root, nullptr);
    auto* gain = dynamic_cast<CProcessControlView*>(root->FirstChild());
    ASSERT_NE(gain, nullptr);
    auto* slider = dynamic_cast<CSliderControlEditor*>(gain->NextSibling());
    ASSERT_NE(slider, nullptr);
    auto* popup = dynamic_cast<CViewPopupControlEditor*>(slider->NextSibling());
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(slider->ControlView(), gain);
    EXPECT_EQ(popup->ControlView(), gain);
    // The panel's dial is found and detached from the control view its linking made.
    ASSERT_NE(popup->Panel(), nullptr);
    // The pop-up looks up its editors when it is built, but the dial stays unlinked until the
    // panel is shown, and so it does not count among the editors of 'Gain'.
    auto* dial = dynamic_cast<CDialControlEditor*>(popup->Editor(0));
    ASSERT_NE(dial, nullptr);
    EXPECT_TRUE(dial->Cyclical());
    EXPECT_EQ(dial->ControlView(), nullptr);

    ASSERT_EQ(group->OnView<&CProcess::SetViewPort>(kOfflineMono, ref, port), 0);
    ASSERT_EQ(gain->BoundProcess(), process);
    if (!ToolboxPlays()) GTEST_SKIP() << "the stand-in follows no mouse script";
    // Pressed on the pop-up (20, 50): the panel's top-left corner is there; the mouse moves onto
    // the right of the dial's centre (local 30, 80) and is released.
    Script({{50, 20, 1, 0}, {130, 50, 1, 0}, {130, 50, 0, 0}});
    EventRecord event = MouseDownAt({20, 50});
    ASSERT_EQ(group->OnProcess<&CProcess::MouseDown>(kOfflineMono, ref, &event), 0);
    int32_t value = 0;
    ASSERT_EQ(process->GetControlValue(1, &value), 0);
    // Compared as steps because the control has 11 of them and need not keep the dial's exact
    // value. The dial is cyclical, so 90 degrees stands for 0x40008000.
    EXPECT_EQ(ValueToStep(value, 11), ValueToStep(0x40008000, 11)) << "the dial set a quarter turn";
    EXPECT_FALSE(popup->PoppedUp());
    EXPECT_EQ(dial->ControlView(), nullptr) << "detached when the panel closed";
    // The slider and the pop-up itself; the dial that was linked while the panel was open must be
    // off the list again.
    EXPECT_EQ(gain->EditorCount(), 2);

    ASSERT_EQ(group->OnView<&CProcess::SetViewPort>(kOfflineMono, ref, nullptr), 0);
    EXPECT_EQ(group->DeleteProcess(kOfflineMono, ref), 0);
}

}  // namespace
