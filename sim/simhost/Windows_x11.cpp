// The real windows behind the recording window system natively: one X display connection of
// the stand-in's own, opened on first use from DISPLAY (none when that fails), on which every
// record that is not a class-less stand-in window gets an X window of its own, as a child of its
// parent's X window (or of the screen's root). X errors are left to Xlib's default handler:
// the process ends with the error printed, which no test can mistake for a pass.
//
// Every function here is called with the recording's mutex held, which serialises the
// connection; none calls back into the recording.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Windows.h"

namespace simhost::windows::native {

namespace {

// X keeps sides in 16 bits and refuses 0.
constexpr int32_t kLeastSide = 1;
constexpr int32_t kMostSide = 32767;

// Backgrounds: the host's window light grey, the windows put into it a darker one, so that a
// picture shows where each is.
constexpr unsigned long kHostBackground = 0xD8D8D8;
constexpr unsigned long kChildBackground = 0x404040;

struct SConnection {
    bool tried = false;
    bool wanted = true;
    Display* display = nullptr;
};

SConnection& Connection() {
    // Never closed: modules may still destroy windows during exit.
    static SConnection* connection = new SConnection();
    return *connection;
}

Display* TheDisplay() {
    SConnection& c = Connection();
    if (!c.wanted) return nullptr;
    if (!c.tried) {
        c.tried = true;
        XInitThreads();
        c.display = XOpenDisplay(nullptr);
    }
    return c.display;
}

unsigned Side(int32_t side) { return unsigned(std::clamp(side, kLeastSide, kMostSide)); }

}  // namespace

bool Available() { return TheDisplay() != nullptr; }

void UseDisplay(bool use) {
    SConnection& c = Connection();
    c.wanted = use;
}

uint64_t Create(uint64_t parent, const std::string& title, int32_t x, int32_t y, int32_t width, int32_t height,
                bool shown) {
    Display* d = TheDisplay();
    if (d == nullptr) return 0;
    const int screen = DefaultScreen(d);
    const bool topLevel = parent == 0;
    const Window parentWindow = topLevel ? RootWindow(d, screen) : Window(parent);
    const Window window = XCreateSimpleWindow(d, parentWindow, x, y, Side(width), Side(height), 0,
                                              BlackPixel(d, screen), topLevel ? kHostBackground : kChildBackground);
    if (window == 0) return 0;
    if (topLevel) XStoreName(d, window, title.c_str());
    if (shown) XMapWindow(d, window);
    XSync(d, False);
    return uint64_t(window);
}

void Destroy(uint64_t window) {
    Display* d = TheDisplay();
    if (d == nullptr || window == 0) return;
    XDestroyWindow(d, Window(window));
    XSync(d, False);
}

void Place(uint64_t window, int32_t x, int32_t y, int32_t width, int32_t height) {
    Display* d = TheDisplay();
    if (d == nullptr || window == 0) return;
    XMoveResizeWindow(d, Window(window), x, y, Side(width), Side(height));
    XSync(d, False);
}

void Show(uint64_t window) {
    Display* d = TheDisplay();
    if (d == nullptr || window == 0) return;
    XMapWindow(d, Window(window));
    XSync(d, False);
}

void DiscardEvents() {
    Display* d = TheDisplay();
    if (d == nullptr) return;
    // The stand-in selects no input; whatever arrives (none expected) is dropped.
    while (XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
    }
}

namespace {

// The position of a mask's lowest bit and its width, to take a colour channel out of a pixel.
int Shift(unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

uint32_t Channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    const int shift = Shift(mask);
    const unsigned long most = mask >> shift;
    return uint32_t(((pixel & mask) >> shift) * 255 / most);
}

}  // namespace

int32_t SavePng(uint64_t window, const char* path) {
    Display* d = TheDisplay();
    if (d == nullptr || window == 0 || path == nullptr) return SIM_ERR_PARAM;
    XSync(d, False);
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(d, Window(window), &attributes) == 0 || attributes.map_state != IsViewable)
        return SIM_ERR_PARAM;
    // What the screen shows of the window, its children included.
    XImage* image = XGetImage(d, Window(window), 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                              AllPlanes, ZPixmap);
    if (image == nullptr) return SIM_ERR_PARAM;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, attributes.width, attributes.height);
    int32_t result = SIM_ERR_PARAM;
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(surface);
        unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < attributes.height; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
            for (int x = 0; x < attributes.width; ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                row[x] = Channel(pixel, image->red_mask) << 16 | Channel(pixel, image->green_mask) << 8 |
                         Channel(pixel, image->blue_mask);
            }
        }
        cairo_surface_mark_dirty(surface);
        if (cairo_surface_write_to_png(surface, path) == CAIRO_STATUS_SUCCESS) result = 0;
    }
    cairo_surface_destroy(surface);
    XDestroyImage(image);
    return result;
}

}  // namespace simhost::windows::native
