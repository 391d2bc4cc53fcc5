// The host's windows and the window inspection natively: both live in the recording window
// system, which is also what the module's windows are made in.
#include "State.h"
#include "ToolboxState.h"
#include "Windows.h"

using namespace simhost::windows;
using simhost::CopyOut;

extern "C" {

// Ties a port to a recorded window in the host port table, the native window map and the toolbox's
// port list. Opening makes the window, then the port, then the other two links; closing takes the
// port out of the host table first, which yields the window that is destroyed last. The inspection
// functions hand window pointers on to the window layer and turn its bools into 1 or 0.
GrafPtr sim_host_window_open(const char* title, int32_t width, int32_t height) {
    void* window = CreateTopLevel(title, width, height);
    GrafPtr port = NewHostPort(window);
    if (port != nullptr) sim_native_window_map(port, window);
    simhost::toolbox::AddWindowPort(port, width, height);
    return port;
}

void* sim_host_window_native(GrafPtr port) { return HostPortWindow(port); }

void sim_host_window_close(GrafPtr port) {
    void* window = ForgetHostPort(port);
    if (window == nullptr) return;
    simhost::toolbox::RemovePort(port);
    // Unmapped before the window is destroyed, so the port never maps to a window that is gone.
    sim_native_window_map(port, nullptr);
    simwin_destroy_window(window);
}

// The module's message boxes are simwin_message_box already.
int32_t sim_message_boxes_answer(void) { return 0; }

int32_t sim_window_child_count(void* window) { return ChildCount(window); }

void* sim_window_child(void* window, int32_t index) { return Child(window, index); }

SimWindowRect sim_window_rect_in_parent(void* window) { return RectInParent(window); }

int32_t sim_window_is_visible(void* window) { return Visible(window) ? 1 : 0; }

int32_t sim_window_exists(void* window) { return Exists(window) ? 1 : 0; }

int32_t sim_window_class_registered(void* module, const char* name) { return ClassRegistered(module, name) ? 1 : 0; }

int32_t sim_window_title(void* window, char* buf, int32_t cap) {
    std::string title;
    // One less than the result for an empty title, so callers can tell the two apart.
    if (!Title(window, &title)) return CopyOut("", buf, cap) - 1;
    return CopyOut(title, buf, cap);
}

int32_t sim_window_class_name(void* window, char* buf, int32_t cap) {
    return simwin_class_name(window, nullptr, buf, cap);
}

void sim_window_send_close(void* window) { simwin_send_message(window, SIMWIN_MSG_CLOSE); }

void sim_window_pump(void) { DeliverPendingPaints(); }

int32_t sim_windows_real(void) { return simwin_native_windows(); }

}  // extern "C"
