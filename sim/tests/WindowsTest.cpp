// The stand-in's recording window system: classes, windows and their children, message delivery
// with the default handling after the class's procedure, and the log; and the real X windows
// behind the records (the program runs on an X display: cmake/x-run.sh), their pictures, and
// what is left of them without a display.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "simhost/SimHost.hpp"
#include "simhost/SimWindows.h"
// Last: Xlib's macros (None, Bool, Status) would rename what the headers above declare.
#include <X11/Xlib.h>

namespace {

struct SDelivered {
    void* window;
    void* userData;
    int32_t message;
};
std::vector<SDelivered> gDelivered;

void Proc(void* window, void* userData, int32_t message) {
    // Called without the system's lock: it may call back in.
    EXPECT_EQ(simwin_user_data(window), userData);
    gDelivered.push_back({window, userData, message});
}

std::vector<std::string> Log() {
    std::vector<std::string> lines;
    for (int32_t i = 0; i < simwin_log_count(); ++i) {
        char line[128] = {};
        simwin_log_line(i, line, int32_t(sizeof(line)));
        lines.push_back(line);
    }
    return lines;
}

class RecordingWindows : public ::testing::Test {
protected:
    void SetUp() override { gDelivered.clear(); }
    sim::ScopedReset reset;
    int moduleTag = 0;
    void* module = &moduleTag;
};

TEST_F(RecordingWindows, ClassesWindowsMessagesAndTheLog) {
    EXPECT_EQ(simwin_register_class(module, "C", &Proc), 1);
    EXPECT_EQ(simwin_register_class(module, "C", &Proc), 0);
    EXPECT_EQ(simwin_register_class(nullptr, "C", &Proc), 0);
    EXPECT_EQ(simwin_create_window(module, "Unknown", "x", nullptr, 0, 0, 1, 1), nullptr);

    void* top = simwin_create_window(module, "C", "top", nullptr, 0, 0, 100, 50);
    void* child = simwin_create_window(module, "C", "child", top, 1, 2, 3, 4);
    void* grandchild = simwin_create_window(module, "C", "grandchild", child, 0, 0, 1, 1);
    ASSERT_NE(grandchild, nullptr);
    EXPECT_EQ(simwin_window_count(), 3);
    const SimWindowRect client = simwin_client_rect(top);
    EXPECT_EQ(client.right, 100);
    EXPECT_EQ(client.bottom, 50);
    EXPECT_EQ(sim_window_child_count(top), 1);
    EXPECT_EQ(sim_window_child(top, 0), child);
    EXPECT_EQ(simwin_unregister_class(module, "C"), 0) << "windows of the class are alive";

    // A paint waits for the update (once), or for the pump.
    int owner = 0;
    simwin_set_user_data(child, &owner);
    simwin_invalidate(child);
    simwin_update(child);
    simwin_update(child);
    simwin_invalidate(top);
    sim_window_pump();
    ASSERT_EQ(gDelivered.size(), 2u);
    EXPECT_EQ(gDelivered[0].window, child);
    EXPECT_EQ(gDelivered[0].userData, &owner);
    EXPECT_EQ(gDelivered[0].message, SIMWIN_MSG_PAINT);
    EXPECT_EQ(gDelivered[1].window, top);

    // The close message's default handling destroys the window and its children, after the
    // procedure saw it.
    sim_window_send_close(child);
    ASSERT_EQ(gDelivered.size(), 3u);
    EXPECT_EQ(gDelivered[2].message, SIMWIN_MSG_CLOSE);
    EXPECT_FALSE(sim_window_exists(child));
    EXPECT_FALSE(sim_window_exists(grandchild));
    EXPECT_TRUE(sim_window_exists(top));
    EXPECT_EQ(simwin_destroy_window(child), 0);
    EXPECT_EQ(simwin_destroy_window(top), 1);
    EXPECT_EQ(simwin_unregister_class(module, "C"), 1);

    EXPECT_EQ(Log(), (std::vector<std::string>{
                         "register C", "create top 0 0 100 50 parent=desktop", "create child 1 2 3 4 parent=top",
                         "create grandchild 0 0 1 1 parent=child", "invalidate", "update", "message paint", "update",
                         "invalidate", "message paint", "message close", "destroy", "destroy", "unregister C"}));
    sim_reset();
    EXPECT_EQ(simwin_log_count(), 0);
}

TEST_F(RecordingWindows, ResetForgetsClassesAndWindows) {
    ASSERT_EQ(simwin_register_class(module, "C", &Proc), 1);
    void* window = simwin_create_window(module, "C", "w", nullptr, 0, 0, 1, 1);
    sim_reset();
    EXPECT_FALSE(sim_window_exists(window));
    EXPECT_EQ(simwin_window_count(), 0);
    EXPECT_EQ(simwin_register_class(module, "C", &Proc), 1);
}

// ---- The X windows behind the records ---------------------------------------------------------

// A connection of the test's own, as an effect's editor has one, and what it sees of a window.
class XView {
public:
    XView() : display_(XOpenDisplay(nullptr)) {}
    ~XView() {
        if (display_ != nullptr) XCloseDisplay(display_);
    }
    XView(const XView&) = delete;
    XView& operator=(const XView&) = delete;
    Display* display() const { return display_; }

    // Attributes and parent of the window; false when it names no window (the error is caught).
    bool Look(uintptr_t id, XWindowAttributes* attributes, Window* parent) {
        XSync(display_, False);
        sErrors = 0;
        XErrorHandler previous = XSetErrorHandler(&CountError);
        const Status found = XGetWindowAttributes(display_, Window(id), attributes);
        Window root = 0, up = 0, *children = nullptr;
        unsigned count = 0;
        if (found != 0 && XQueryTree(display_, Window(id), &root, &up, &children, &count) != 0 && children != nullptr)
            XFree(children);
        XSync(display_, False);
        XSetErrorHandler(previous);
        if (parent != nullptr) *parent = up;
        return found != 0 && sErrors == 0;
    }

private:
    static int CountError(Display*, XErrorEvent*) {
        ++sErrors;
        return 0;
    }
    static inline int sErrors = 0;
    Display* display_;
};

// The colour (0xRRGGBB) of a pixel of a PNG file; -1 when it cannot be read.
int64_t PixelOf(const std::string& path, int x, int y, int* width = nullptr, int* height = nullptr) {
    cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
    int64_t colour = -1;
    if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
        if (width != nullptr) *width = cairo_image_surface_get_width(image);
        if (height != nullptr) *height = cairo_image_surface_get_height(image);
        const auto* row = cairo_image_surface_get_data(image) + y * cairo_image_surface_get_stride(image);
        colour = reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
    }
    cairo_surface_destroy(image);
    return colour;
}

TEST_F(RecordingWindows, RecordsAreBackedByXWindowsThatFollowThem) {
    ASSERT_NE(simwin_native_windows(), 0) << "no X display: run under cmake/x-run.sh";
    XView view;
    ASSERT_NE(view.display(), nullptr);
    GrafPtr port = sim_host_window_open("host", 200, 100);
    void* host = sim_host_window_native(port);
    const uintptr_t hostId = simwin_native_window(host);
    ASSERT_NE(hostId, 0u);
    ASSERT_EQ(simwin_register_class(module, "C", &Proc), 1);
    void* child = simwin_create_window(module, "C", "child", host, 10, 20, 30, 40);
    const uintptr_t childId = simwin_native_window(child);
    ASSERT_NE(childId, 0u);
    EXPECT_EQ(simwin_native_window(reinterpret_cast<void*>(uintptr_t(0x4))), 0u);

    XWindowAttributes a{};
    Window parent = 0;
    ASSERT_TRUE(view.Look(childId, &a, &parent));
    EXPECT_EQ(parent, Window(hostId));
    EXPECT_EQ(a.map_state, IsViewable);
    EXPECT_EQ((std::vector<int>{a.x, a.y, a.width, a.height}), (std::vector<int>{10, 20, 30, 40}));
    simwin_set_pos(child, 50, 40, 100, 60);
    ASSERT_TRUE(view.Look(childId, &a, nullptr));
    EXPECT_EQ((std::vector<int>{a.x, a.y, a.width, a.height}), (std::vector<int>{50, 40, 100, 60}));

    // The picture: the host window's size, its background and the child's where each is.
    const std::string path = ::testing::TempDir() + "windows-test.png";
    ASSERT_EQ(sim_window_save_png(host, path.c_str()), 0);
    int width = 0, height = 0;
    EXPECT_EQ(PixelOf(path, 5, 5, &width, &height), 0xD8D8D8);
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 100);
    EXPECT_EQ(PixelOf(path, 100, 70), 0x404040);
    std::remove(path.c_str());

    // An empty size is a record's to keep; the X window stays valid (X refuses a side of 0).
    simwin_set_pos(child, 0, 0, 0, 0);
    ASSERT_TRUE(view.Look(childId, &a, nullptr));
    EXPECT_EQ(sim_window_rect_in_parent(child).right, 0);

    // Destroying the host's record destroys the X windows inside it; sim_reset the rest.
    void* other = simwin_create_window(module, "C", "desktop child", nullptr, 0, 0, 5, 5);
    const uintptr_t otherId = simwin_native_window(other);
    sim_host_window_close(port);
    EXPECT_FALSE(view.Look(childId, &a, nullptr));
    EXPECT_FALSE(view.Look(hostId, &a, nullptr));
    ASSERT_TRUE(view.Look(otherId, &a, nullptr));
    sim_reset();
    EXPECT_FALSE(view.Look(otherId, &a, nullptr));
}

TEST_F(RecordingWindows, WithoutADisplayThereAreRecordsOnly) {
    sim_window_system_use_display(0);
    EXPECT_EQ(simwin_native_windows(), 0);
    GrafPtr port = sim_host_window_open("host", 200, 100);
    void* host = sim_host_window_native(port);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(simwin_native_window(host), 0u);
    ASSERT_EQ(simwin_register_class(module, "C", &Proc), 1);
    void* child = simwin_create_window(module, "C", "child", host, 0, 0, 10, 10);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(simwin_native_window(child), 0u);
    EXPECT_EQ(sim_window_save_png(host, (::testing::TempDir() + "none.png").c_str()), SIM_ERR_PARAM);
    sim_host_window_close(port);
    // sim_reset brings the display back.
    sim_reset();
    EXPECT_NE(simwin_native_windows(), 0);
}

}  // namespace
