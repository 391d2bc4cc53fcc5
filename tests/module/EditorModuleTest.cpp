// The real module's plug-in window as the host opens it: a host window of the stand-in, its port
// handed to a real-time process of the demo effect, the effect's editor in a child window at the
// bottom of the host's client area, the window gone again when the port is withdrawn or the
// process deleted, and the editor following the host to a new window without a null port between.
#include <gtest/gtest.h>

#include <string>

#include "driver/Driver.h"
#include "identity/ModuleIdentity.h"
#include "simhost/SimWindows.h"

namespace {

using simdriver::Module;

constexpr uint32_t kStereo = identity::kStereoType;
constexpr int32_t kClientWidth = 640;
constexpr int32_t kClientHeight = 480;

std::string Text(int32_t (*read)(void*, char*, int32_t), void* window) {
    char text[128] = {};
    read(window, text, int32_t(sizeof(text)));
    return text;
}

class EditorModule : public ::testing::Test {
protected:
    void SetUp() override {
        sim_reset();
        ASSERT_EQ(module_.Load(WRAPPER_MODULE_PATH), 0) << module_.LastError();
        ASSERT_EQ(module_.SetHostCallback(), 0);
        ASSERT_EQ(module_.EnableTypes(3), 0);
        ASSERT_EQ(module_.CreateProcess(kStereo, &ref_), 0);
        port_ = sim_host_window_open("host", kClientWidth, kClientHeight);
        host_ = sim_host_window_native(port_);
        ASSERT_NE(host_, nullptr);
    }
    void TearDown() override {
        if (ref_ != 0) module_.DeleteProcess(kStereo, ref_);
        module_.Unload();
        sim_host_window_close(port_);
        sim_window_pump();
        sim_reset();
    }

    // The one child of the host window, checked for the editor's class, title and place.
    void* ExpectEditor(const Rect& size) {
        EXPECT_EQ(sim_window_child_count(host_), 1);
        void* child = sim_window_child(host_, 0);
        EXPECT_EQ(Text(&sim_window_title, child), "PluginWindow");
        EXPECT_EQ(Text(&sim_window_class_name, child), "CPluginWrapperWindowClass2");
        EXPECT_TRUE(sim_window_is_visible(child));
        const SimWindowRect placed = sim_window_rect_in_parent(child);
        EXPECT_EQ(placed.left, 0);
        EXPECT_EQ(placed.top, kClientHeight - size.bottom);
        EXPECT_EQ(placed.right, size.right);
        EXPECT_EQ(placed.bottom, kClientHeight);
        return child;
    }

    Module module_;
    int32_t ref_ = 0;
    GrafPtr port_ = nullptr;
    void* host_ = nullptr;
};

TEST_F(EditorModule, ThePortOpensTheEditorAtTheBottomAndTheNullPortClosesIt) {
    Rect size{-1, -1, -1, -1};
    ASSERT_EQ(module_.GetViewRect(kStereo, ref_, &size), 0);
    EXPECT_EQ(size.top, 0);
    EXPECT_EQ(size.left, 0);
    EXPECT_GT(size.bottom, 0);
    EXPECT_GT(size.right, 0);
    // Asking for the size leaves no window behind.
    EXPECT_EQ(sim_window_child_count(host_), 0);

    ASSERT_EQ(module_.SetViewPort(kStereo, ref_, port_), 0);
    void* child = ExpectEditor(size);

    // Idle, redraw and a click reach the open editor; it stays as it is.
    module_.HostIdle();
    module_.HostIdle();
    Rect area{0, 0, int16_t(kClientHeight), int16_t(kClientWidth)};
    EXPECT_EQ(module_.DrawView(kStereo, ref_, &area), 0);
    EventRecord click{};
    click.what = 1;
    EXPECT_EQ(module_.MouseDown(kStereo, ref_, &click), 0);
    sim_window_pump();
    EXPECT_EQ(ExpectEditor(size), child);

    // The port again: still the one editor.
    ASSERT_EQ(module_.SetViewPort(kStereo, ref_, port_), 0);
    EXPECT_EQ(ExpectEditor(size), child);

    ASSERT_EQ(module_.SetViewPort(kStereo, ref_, nullptr), 0);
    EXPECT_EQ(sim_window_child_count(host_), 0);
    EXPECT_FALSE(sim_window_exists(child));
}

TEST_F(EditorModule, DeletingTheProcessWithItsEditorOpenLeavesNoWindow) {
    Rect size{};
    ASSERT_EQ(module_.GetViewRect(kStereo, ref_, &size), 0);
    ASSERT_EQ(module_.SetViewPort(kStereo, ref_, port_), 0);
    void* child = ExpectEditor(size);
    ASSERT_EQ(module_.DeleteProcess(kStereo, ref_), 0);
    ref_ = 0;
    EXPECT_EQ(sim_window_child_count(host_), 0);
    EXPECT_FALSE(sim_window_exists(child));
}

TEST_F(EditorModule, TheEditorFollowsTheHostToANewWindowWithoutANullPortBetween) {
    Rect size{};
    ASSERT_EQ(module_.GetViewRect(kStereo, ref_, &size), 0);
    ASSERT_EQ(module_.SetViewPort(kStereo, ref_, port_), 0);
    void* child = ExpectEditor(size);

    // The host destroys its window (the editor's goes with it), idles, and opens another.
    sim_host_window_close(port_);
    EXPECT_FALSE(sim_window_exists(child));
    module_.HostIdle();
    module_.HostIdle();
    sim_window_pump();
    port_ = sim_host_window_open("host", kClientWidth, kClientHeight);
    host_ = sim_host_window_native(port_);
    ASSERT_EQ(module_.SetViewPort(kStereo, ref_, port_), 0);
    ExpectEditor(size);
    module_.HostIdle();

    // A second window's port, the first still open: the editor moves there.
    GrafPtr otherPort = sim_host_window_open("other", kClientWidth, kClientHeight);
    void* other = sim_host_window_native(otherPort);
    ASSERT_EQ(module_.SetViewPort(kStereo, ref_, otherPort), 0);
    EXPECT_EQ(sim_window_child_count(host_), 0);
    EXPECT_EQ(sim_window_child_count(other), 1);
    module_.HostIdle();
    sim_window_pump();
    ASSERT_EQ(module_.SetViewPort(kStereo, ref_, nullptr), 0);
    EXPECT_EQ(sim_window_child_count(other), 0);
    sim_host_window_close(otherPort);
}

}  // namespace
