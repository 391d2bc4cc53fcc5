// larkSong's editor on Windows, in real windows: its size and place as a child of the window it
// is given, a slider drag that reaches the effect and the host as an edit, and the meter that
// follows the audio.
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "larksong/LarkSong.h"
#include "larksong/LarkSongEditor.h"

namespace {

using namespace larksong;

// Plays the host's part for the effect: each test gets a fresh parent window and effect, and
// drives the editor through the dispatcher and mouse messages. SendMessageA calls the window
// procedure directly on this thread, so results can be checked on return without a message loop.
// What the effect tells its host is collected by RecordingHost in the global gCalls, and what the
// editor draws is compared as pixel rows through Picture and Differ.
struct SHostCall {
    int32_t opcode, index;
    float opt;
};
std::vector<SHostCall> gCalls;

// The version query is answered but not logged, so tests can compare gCalls with an exact list of
// the remaining calls.
intptr_t VSTCALL RecordingHost(AEffect*, int32_t opcode, int32_t index, intptr_t, void*, float opt) {
    if (opcode == audioMasterVersion) return 2400;
    gCalls.push_back({opcode, index, opt});
    return 0;
}

class LarkSongEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The log is global and would otherwise carry calls over from the previous test.
        gCalls.clear();
        WNDCLASSA wc{};
        wc.lpfnWndProc = &DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "LarkSongEditorTestHost";
        // The result is not checked: the class stays registered after the first test, so later
        // registrations fail while the window can still be created.
        RegisterClassA(&wc);
        host = CreateWindowExA(0, wc.lpszClassName, "host", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                               wc.hInstance, nullptr);
        ASSERT_NE(host, nullptr);
        effect = Create(&RecordingHost, StateLayout::ProgramChunk);
        ASSERT_NE(effect, nullptr);
    }
    void TearDown() override {
        // Runs even when SetUp stopped at a failed assertion, hence the null check. The effect
        // closes first because DestroyWindow also destroys child windows, which would take an open
        // editor away from under it.
        if (effect != nullptr) effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
        DestroyWindow(host);
    }

    intptr_t Dispatch(int32_t opcode, void* ptr = nullptr) { return effect->dispatcher(effect, opcode, 0, 0, ptr, 0.0f); }

    // Uses EXPECT because ASSERT cannot return from a function with a result; callers check the
    // handle for null instead. The editor is the host window's only child, so GW_CHILD finds it.
    HWND Editor() {
        EXPECT_EQ(Dispatch(effEditOpen, host), 1);
        return GetWindow(host, GW_CHILD);
    }

    static LPARAM At(int x, int y) { return MAKELPARAM(x, y); }

    // The editor's picture as the system prints it.
    std::vector<uint32_t> Picture(HWND editor) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = layout::kWidth;
        // A negative height makes the bitmap top-down, so row 0 comes first in memory, as Differ
        // assumes. At 32 bits per pixel the rows have no padding.
        info.bmiHeader.biHeight = -layout::kHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, bitmap);
        SendMessageA(editor, WM_PRINTCLIENT, WPARAM(dc), PRF_CLIENT);
        // GDI may batch its drawing; without the flush the pixels read below could be incomplete.
        GdiFlush();
        const auto* pixels = static_cast<const uint32_t*>(bits);
        std::vector<uint32_t> picture(pixels, pixels + layout::kWidth * layout::kHeight);
        // The bitmap owns the pixels, so they are copied before this point, and it must leave the
        // device context before it can be deleted.
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
        return picture;
    }

    // Whether two pictures differ between the rows top and bottom.
    static bool Differ(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int top, int bottom) {
        // The row at bottom is excluded.
        return !std::equal(a.begin() + top * layout::kWidth, a.begin() + bottom * layout::kWidth,
                           b.begin() + top * layout::kWidth);
    }

    HWND host = nullptr;
    AEffect* effect = nullptr;
};

TEST_F(LarkSongEditorTest, OpensOnceAsAChildOfTheGivenWindowAtTheSizeItReports) {
    EXPECT_TRUE(effect->flags & effFlagsHasEditor);
    ERect* rect = nullptr;
    ASSERT_EQ(Dispatch(effEditGetRect, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->right, layout::kWidth);
    EXPECT_EQ(rect->bottom, layout::kHeight);

    HWND editor = Editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(GetParent(editor), host);
    EXPECT_TRUE(GetWindowLongA(editor, GWL_STYLE) & WS_CHILD);
    char className[64] = "";
    GetClassNameA(editor, className, sizeof className);
    EXPECT_STREQ(className, "LarkSongEditorWindow");
    RECT client{};
    GetClientRect(editor, &client);
    EXPECT_EQ(client.right - client.left, rect->right - rect->left);
    EXPECT_EQ(client.bottom - client.top, rect->bottom - rect->top);

    EXPECT_EQ(Dispatch(effEditOpen, host), 1);  // open already: no second window
    // A new child window goes to the bottom of the Z-order, so a second editor would show up as
    // the next sibling.
    EXPECT_EQ(GetWindow(editor, GW_HWNDNEXT), nullptr);
    // An open editor answers 1 even without a parent; once closed, the same call gives 0.
    EXPECT_EQ(Dispatch(effEditOpen, nullptr), 1);

    Dispatch(effEditClose);
    EXPECT_FALSE(IsWindow(editor));
    EXPECT_EQ(GetWindow(host, GW_CHILD), nullptr);
    WNDCLASSEXA info{};
    info.cbSize = sizeof info;
    HMODULE self = GetModuleHandleA(nullptr);
    // A class can only be unregistered once its last window is gone, so this also depends on the
    // order in which closing does its work.
    EXPECT_FALSE(GetClassInfoExA(self, "LarkSongEditorWindow", &info)) << "the last window took its class along";

    // Without a window to live in there is no editor; a later open still works.
    EXPECT_EQ(Dispatch(effEditOpen, nullptr), 0);
    EXPECT_EQ(GetWindow(host, GW_CHILD), nullptr);
    EXPECT_NE(Editor(), nullptr);
    Dispatch(effEditClose);
}

TEST_F(LarkSongEditorTest, ADragOnASliderSetsTheParameterAndReportsItToTheHostAsAnEdit) {
    HWND editor = Editor();
    ASSERT_NE(editor, nullptr);
    constexpr int kRatioRow = 1;
    ASSERT_EQ(layout::kRows[kRatioRow].param, kRatio);
    const int y = layout::RowCentre(kRatioRow);
    // Set from the host's side, this must not be reported back: the log expected below starts with
    // the edit. It also puts the slider at 0, so the press at its left end changes nothing and
    // sends no automation.
    effect->setParameter(effect, kRatio, 0.0f);

    SendMessageA(editor, WM_LBUTTONDOWN, MK_LBUTTON, At(layout::SliderX(0.0), y));
    EXPECT_EQ(GetCapture(), editor);
    // Half-way between steps 2 and 3 of seven goes to the nearer one; past the end is the end.
    SendMessageA(editor, WM_MOUSEMOVE, MK_LBUTTON, At(layout::SliderX(2.4 / 6.0), y));
    EXPECT_FLOAT_EQ(effect->getParameter(effect, kRatio), 2.0f / 6.0f);
    SendMessageA(editor, WM_MOUSEMOVE, MK_LBUTTON, At(layout::SliderX(2.45 / 6.0), y));  // the same step
    // The release position counts as well: it lies 40 pixels past the slider's end, clamps to 1.0
    // and causes the second automation call before the edit ends.
    SendMessageA(editor, WM_LBUTTONUP, 0, At(layout::kSliderRight + 40, y));
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_FLOAT_EQ(effect->getParameter(effect, kRatio), 1.0f);

    char text[64] = "";
    effect->dispatcher(effect, effGetParamDisplay, kRatio, 0, text, 0.0f);
    EXPECT_STREQ(text, "20:1");
    struct {
        int32_t opcode, index;
        float opt;
    } expected[] = {{audioMasterBeginEdit, kRatio, 0.0f},
                    {audioMasterAutomate, kRatio, 2.0f / 6.0f},
                    {audioMasterAutomate, kRatio, 1.0f},
                    {audioMasterEndEdit, kRatio, 0.0f}};
    // Fatal on a mismatch, since the loop indexes expected by the size of gCalls. The count also
    // proves that the move within the same step sent nothing.
    ASSERT_EQ(gCalls.size(), std::size(expected));
    for (size_t i = 0; i < gCalls.size(); ++i) {
        EXPECT_EQ(gCalls[i].opcode, expected[i].opcode) << i;
        EXPECT_EQ(gCalls[i].index, expected[i].index) << i;
        EXPECT_FLOAT_EQ(gCalls[i].opt, expected[i].opt) << i;
    }

    // A press beside the sliders edits nothing; a drag that loses the capture still ends its edit.
    gCalls.clear();
    SendMessageA(editor, WM_LBUTTONDOWN, MK_LBUTTON, At(4, y));
    SendMessageA(editor, WM_LBUTTONUP, 0, At(4, y));
    EXPECT_TRUE(gCalls.empty());
    // Expecting an automation call here relies on kProcess not being at 0 before the press.
    SendMessageA(editor, WM_LBUTTONDOWN, MK_LBUTTON, At(layout::SliderX(0.0), layout::RowCentre(0)));
    // The system sends WM_CAPTURECHANGED to the window during this call, so the edit has to end
    // without any button-up message.
    ReleaseCapture();
    ASSERT_EQ(gCalls.size(), 3u);
    EXPECT_EQ(gCalls[0].opcode, audioMasterBeginEdit);
    EXPECT_EQ(gCalls[1].opcode, audioMasterAutomate);
    EXPECT_EQ(gCalls[2].opcode, audioMasterEndEdit);
    EXPECT_EQ(gCalls[2].index, kProcess);
    Dispatch(effEditClose);
}

TEST_F(LarkSongEditorTest, IdleShowsTheGainReductionOfTheAudioAndChangedValues) {
    HWND editor = Editor();
    ASSERT_NE(editor, nullptr);
    const std::vector<uint32_t> quiet = Picture(editor);

    // A loud sine through the compressor (Peak, threshold -10 dB): the gain comes down.
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    std::vector<float> left(4410), right(4410);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = right[i] = float(0.9 * std::sin(2.0 * std::numbers::pi * 1000.0 * double(i) / 44100.0));
    // The same buffers serve as input and output, so the effect has to process in place. The 0.9
    // peak is about -0.9 dB, some 9 dB above the threshold.
    float* channels[2] = {left.data(), right.data()};
    effect->processReplacing(effect, channels, channels, int32_t(left.size()));
    // The picture is taken only after an idle call, which is where the editor picks up the new
    // reduction.
    Dispatch(effEditIdle);
    const std::vector<uint32_t> loud = Picture(editor);
    EXPECT_TRUE(Differ(quiet, loud, layout::kMeterTop, layout::kHeight)) << "the meter moved";
    EXPECT_FALSE(Differ(quiet, loud, 0, layout::kMeterTop)) << "nothing else did";

    // A value the host sets shows at the next idle in its row only.
    effect->setParameter(effect, kOutput, 1.0f);
    Dispatch(effEditIdle);
    const std::vector<uint32_t> louder = Picture(editor);
    const int outputRow = 4;
    // Guards the fixed row number: if the layout is reordered, the test stops here instead of
    // comparing the wrong rows.
    ASSERT_EQ(layout::kRows[outputRow].param, kOutput);
    EXPECT_TRUE(Differ(loud, louder, layout::RowTop(outputRow), layout::RowTop(outputRow) + layout::kRowHeight));
    EXPECT_FALSE(Differ(loud, louder, 0, layout::RowTop(outputRow)));
    Dispatch(effEditClose);
}

}  // namespace
