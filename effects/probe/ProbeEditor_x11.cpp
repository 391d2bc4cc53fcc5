// The probe's X11 editor. An id that names no window makes Xlib report an error; the default
// handler would end the process, so the check runs under a handler of the probe's own that only
// counts (errors are delivered on the thread that makes the request, and the editor runs on the
// host's main thread).
#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "ProbeEditor.h"

namespace probe {

namespace {

std::atomic<int32_t> gErrors{0};
std::atomic<int32_t> gLastError{0};

int CountError(Display*, XErrorEvent* event) {
    gErrors.fetch_add(1);
    gLastError.store(event->error_code);
    return 0;
}

// Runs request under the counting handler, with every reply and error in; the errors it caused.
template <class F>
int32_t Checked(Display* display, F request) {
    XSync(display, False);
    const int32_t before = gErrors.load();
    XErrorHandler previous = XSetErrorHandler(&CountError);
    request();
    XSync(display, False);
    XSetErrorHandler(previous);
    return gErrors.load() - before;
}

std::string Hex(uint64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace

struct X11Editor::SState {
    Display* display = nullptr;
    ::Window window = 0;
    GC gc = nullptr;
    int32_t width = 0, height = 0;
};

X11Editor::X11Editor() = default;

X11Editor::~X11Editor() { Close(); }

std::string X11Editor::Open(void* parent, const ERect& rect) {
    if (IsOpen()) return "the editor is open already";
    const auto id = static_cast<::Window>(reinterpret_cast<uintptr_t>(parent));
    if (id == 0) return "no window was handed over";
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return "no X display to open the editor on";
    XWindowAttributes attributes{};
    Status found = 0;
    const int32_t errors = Checked(display, [&] { found = XGetWindowAttributes(display, id, &attributes); });
    if (errors != 0 || found == 0) {
        XCloseDisplay(display);
        return "the handle " + Hex(id) + " is not an X window (X error " + std::to_string(gLastError.load()) + ")";
    }
    auto state = std::make_unique<SState>();
    state->display = display;
    state->width = std::max(rect.right - rect.left, 1);
    state->height = std::max(rect.bottom - rect.top, 1);
    const int screen = DefaultScreen(display);
    state->window = XCreateSimpleWindow(display, id, 0, 0, unsigned(state->width), unsigned(state->height), 0,
                                        BlackPixel(display, screen), WhitePixel(display, screen));
    state->gc = XCreateGC(display, state->window, 0, nullptr);
    XSetForeground(display, state->gc, kColour);
    XMapWindow(display, state->window);
    XSync(display, False);
    fState = std::move(state);
    Idle();
    return "";
}

bool X11Editor::Idle() {
    if (!IsOpen()) return false;
    SState& s = *fState;
    XClearWindow(s.display, s.window);
    XFillRectangle(s.display, s.window, s.gc, kInset, kInset, unsigned(std::max(s.width - 2 * kInset, 1)),
                   unsigned(std::max(s.height - 2 * kInset, 1)));
    // The events of the editor's own connection (exposures: it draws at every idle anyway).
    while (XPending(s.display) > 0) {
        XEvent event;
        XNextEvent(s.display, &event);
    }
    XSync(s.display, False);
    return true;
}

bool X11Editor::Close() {
    if (!IsOpen()) return false;
    SState& s = *fState;
    XFreeGC(s.display, s.gc);
    // Gone already when the host destroyed its window first.
    Checked(s.display, [&] { XDestroyWindow(s.display, s.window); });
    XCloseDisplay(s.display);
    fState.reset();
    return true;
}

bool X11Editor::IsOpen() const { return fState != nullptr; }

uint64_t X11Editor::Window() const { return IsOpen() ? uint64_t(fState->window) : 0; }

}  // namespace probe
