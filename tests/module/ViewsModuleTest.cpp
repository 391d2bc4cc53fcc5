// The views module loaded by the stand-in host's driver: a process opens its dialog, the host's
// window port binds the editors to the process controls, the dialog draws (pixels natively), and
// the mouse and the keys through the process's window routines change the controls, which the
// host's automation reports.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver/Driver.h"
#include "simhost/SimToolbox.h"
#include "simhost/SimWindows.h"

namespace {

using simdriver::Module;

constexpr uint32_t kType = FourCC("VIWa");
constexpr uint16_t kMouseDownEvent = 1;
constexpr uint16_t kKeyDownEvent = 3;

// Control indices and the dialog's geometry (views_module.src).
constexpr int32_t kBypass = 1, kGain = 2, kPan = 3, kMix = 4, kShape = 5;
constexpr Rect kDialog{0, 0, 200, 360};
constexpr Rect kSlider{40, 20, 180, 44};
constexpr Rect kDial{44, 72, 124, 152};
constexpr Rect kTextEditor{56, 176, 76, 264};
constexpr Rect kTextPopup{112, 176, 132, 264};
constexpr Rect kBypassChoice{82, 288, 116, 344};

Point Centre(const Rect& r) { return {int16_t((r.top + r.bottom) / 2), int16_t((r.left + r.right) / 2)}; }

class ViewsModule : public ::testing::Test {
protected:
    void SetUp() override {
        sim_reset();
        ASSERT_EQ(module_.Load(VIEWS_MODULE_PATH), 0) << module_.LastError();
        ASSERT_EQ(module_.SetHostCallback(), 0);
        ASSERT_EQ(module_.EnableTypes(1), 0);
        ASSERT_EQ(module_.CreateProcess(kType, &ref_), 0) << "the process opens its dialog";
        firstSent_ = sim_sds_sent_count();
    }
    void TearDown() override {
        if (port_ != nullptr) {
            EXPECT_EQ(module_.SetViewPort(kType, ref_, nullptr), 0);
            sim_host_window_close(port_);
        }
        EXPECT_EQ(module_.DeleteProcess(kType, ref_), 0);
        module_.Unload();
        for (int32_t i = 0; i < sim_misuse_count(); ++i) {
            char text[256] = {};
            sim_misuse_text(i, text, sizeof text);
            ADD_FAILURE() << "host misuse: " << text;
        }
        sim_reset();
    }

    // Opens a host window of the dialog's size, gives its port, activates and draws.
    void OpenWindow() {
        Rect frame{};
        ASSERT_EQ(module_.GetViewRect(kType, ref_, &frame), 0);
        port_ = sim_host_window_open("views", frame.right, frame.bottom);
        ASSERT_NE(port_, nullptr);
        ASSERT_EQ(module_.SetViewPort(kType, ref_, port_), 0);
        ASSERT_EQ(module_.Call(sel::kActivate, kType, ref_), 0);
        Draw();
    }
    void Draw() {
        Rect all = kDialog;
        ASSERT_EQ(module_.DrawView(kType, ref_, &all), 0);
    }
    bool HavePixels() const { return sim_port_pixel(port_, 0, 0) >= 0; }
    int32_t Pixel(int32_t x, int32_t y) const { return sim_port_pixel(port_, x, y); }

    // A click at a point, the mouse following the script (global: the window lies at 0, 0).
    void Click(Point where, std::vector<SimMouseStep> script = {}) {
        if (script.empty()) script = {{where.h, where.v, 1, 0}, {where.h, where.v, 0, 0}};
        sim_mouse_script(script.data(), int32_t(script.size()));
        EventRecord event{kMouseDownEvent, 0, 0, where, 0};
        ASSERT_EQ(module_.MouseDown(kType, ref_, &event), 0);
        module_.HostIdle();
    }
    uint8_t Key(char c) {
        EventRecord event{kKeyDownEvent, uint32_t(uint8_t(c)), 0, {0, 0}, 0};
        uint8_t handled = 0;
        EXPECT_EQ(module_.Call(sel::kKeyDown, kType, ref_, &event, &handled), 0);
        module_.HostIdle();
        return handled;
    }
    int32_t Value(int32_t index) const {
        int32_t value = 0;
        EXPECT_EQ(module_.Call(sel::kGetControlValue, kType, ref_, index, &value), 0);
        return value;
    }
    std::string Text(int32_t index) const {
        unsigned char text[256] = {};
        EXPECT_EQ(module_.Call(sel::kGetControlValueTextSized, kType, ref_, index, Value(index), text, int32_t(31)), 0);
        text[255] = 0;
        return reinterpret_cast<const char*>(text);
    }
    // The values the host's automation saw for a control since the process was created.
    std::vector<int32_t> Automation(int32_t index) const {
        int32_t name = 0;
        EXPECT_EQ(module_.Call(sel::kGetControlNameID, kType, ref_, index, &name), 0);
        std::vector<int32_t> values;
        for (int32_t i = firstSent_; i < sim_sds_sent_count(); ++i) {
            SimSentToken sent{};
            sim_sds_sent(i, &sent);
            if (sent.token.type != FourCC("CURV") || sent.token.destination != name) continue;
            int32_t value = 0;
            std::memcpy(&value, sent.token.payload, sizeof value);
            values.push_back(value);
        }
        return values;
    }

    Module module_;
    int32_t ref_ = 0;
    int32_t firstSent_ = 0;
    GrafPtr port_ = nullptr;
};

// The knob's plate colour and the slider's light groove line (its centre column is x = 32).
constexpr int32_t kKnob = 0x888888, kGroove = 0x999999;

TEST_F(ViewsModule, DialogOpensAndTheWindowPortBindsEveryEditorToItsControl) {
    Rect frame{};
    ASSERT_EQ(module_.GetViewRect(kType, ref_, &frame), 0);
    EXPECT_EQ(frame.top, kDialog.top);
    EXPECT_EQ(frame.left, kDialog.left);
    EXPECT_EQ(frame.bottom, kDialog.bottom);
    EXPECT_EQ(frame.right, kDialog.right);
    OpenWindow();
    // The control under each editor: the editor's control, found by its control ID.
    const struct {
        Rect editor;
        int32_t control;
    } cases[] = {
        {kSlider, kGain},          {kDial, kPan}, {kTextEditor, kMix}, {kTextPopup, kShape}, {kBypassChoice, kBypass},
        {{185, 100, 195, 170}, 0},  // the disabled background plate
    };
    for (const auto& c : cases) {
        Point where = Centre(c.editor);
        int32_t index = -1;
        EXPECT_EQ(module_.Call(sel::kGetControlAtPoint, kType, ref_, &where, &index), 0);
        EXPECT_EQ(index, c.control) << where.h << "," << where.v;
    }
    if (!HavePixels()) return;
    // The background plate: its fill, the outer ring light at the left and dark at the right.
    EXPECT_EQ(Pixel(180, 190), 0xBBBBBB);
    EXPECT_EQ(Pixel(0, 100), 0xEEEEEE);
    EXPECT_EQ(Pixel(359, 100), 0x333333);
    // The slider's knob in the middle of its travel, for the gain of 0 dB.
    EXPECT_EQ(Pixel(32, 110), kKnob);
    EXPECT_EQ(Pixel(32, 50), kGroove);
    // The dial's pointer straight up for a pan of 0; the text editor's and pop-up's light plates.
    EXPECT_EQ(Pixel(112, 60), 0x000000);
    EXPECT_EQ(Pixel(112, 100), 0xBBBBBB);
    EXPECT_EQ(Pixel(260, 58), 0xCCCCCC);
    EXPECT_EQ(Pixel(260, 114), 0xCCCCCC);
}

TEST_F(ViewsModule, SliderDragSetsTheGainThroughTheHostsAutomationAndMovesTheKnob) {
    OpenWindow();
    // Pressed on the knob, dragged past the top of the travel, released.
    Click({110, 32}, {{32, 110, 1, 0}, {32, 80, 1, 0}, {32, 20, 1, 0}, {32, 20, 0, 0}});
    EXPECT_EQ(Value(kGain), INT32_MAX);
    EXPECT_EQ(Text(kGain), "24.0");
    const std::vector<int32_t> seen = Automation(kGain);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), INT32_MAX);
    EXPECT_TRUE(Automation(kMix).empty()) << "nothing else moved";
    if (!HavePixels()) return;
    Draw();
    EXPECT_EQ(Pixel(32, 50), kKnob) << "the knob at the top";
    EXPECT_EQ(Pixel(32, 110), kGroove) << "the groove where it was";
}

TEST_F(ViewsModule, KeysEditTheTextEditorOnceTheClickFocusesIt) {
    OpenWindow();
    EXPECT_EQ(Key('7'), 0) << "nothing has the focus";
    Click(Centre(kTextEditor));
    for (char c : std::string("75\r")) EXPECT_EQ(Key(c), 1) << int(c);
    EXPECT_EQ(Text(kMix), "75.0");
    const std::vector<int32_t> seen = Automation(kMix);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), Value(kMix));
    EXPECT_EQ(Key('1'), 0) << "Return ended the edit";
}

TEST_F(ViewsModule, ClicksOnTheDialThePopUpAndTheRadioGroupSetTheirControls) {
    OpenWindow();
    const struct {
        const char* what;
        Point where;
        int32_t menuAnswer;
        int32_t control;
        const char* text;
    } cases[] = {
        // The dial points at the mouse: right of its centre is a quarter turn clockwise, on an arc
        // of 144 degrees either side of up 90 / 144 of the way from the middle to the top.
        {"dial", {84, 150}, -1, kPan, "31.1"},
        {"pop-up", Centre(kTextPopup), 3, kShape, "3"},
        {"radio group", Centre(kBypassChoice), -1, kBypass, "On"},
    };
    for (const auto& c : cases) {
        sim_popup_menu_answer(c.menuAnswer);
        Click(c.where);
        EXPECT_EQ(Text(c.control), c.text) << c.what;
        const std::vector<int32_t> seen = Automation(c.control);
        ASSERT_FALSE(seen.empty()) << c.what;
        EXPECT_EQ(seen.back(), Value(c.control)) << c.what;
    }
}

}  // namespace
