// The probe's own editor window, as an effect for Linux hosts has one: handed the X window id of
// the host's window at effEditOpen, it opens a connection of its own to the display, checks that
// the id names a window there, puts a window of its own inside it and fills a rectangle of a
// known colour in it, again at every idle. The Windows build has none (Open answers so).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vsthost/Vst2.h"

namespace probe {

class X11Editor {
public:
    // The rectangle's colour (0xRRGGBB), and its inset from the editor's edges.
    static constexpr uint32_t kColour = 0x3366CC;
    static constexpr int32_t kInset = 10;

    X11Editor();
    ~X11Editor();
    X11Editor(const X11Editor&) = delete;
    X11Editor& operator=(const X11Editor&) = delete;

    // Opens the editor in the window parent names, at the rectangle's size: "" on success, else
    // what went wrong (no display, not a window there, ...), and nothing is left open.
    std::string Open(void* parent, const ERect& rect);
    // Draws the rectangle again and waits until the display has done it; false when not open.
    bool Idle();
    // Destroys the editor's window and closes the connection; false when nothing was open.
    bool Close();
    bool IsOpen() const;
    // The editor's own window (0 when closed).
    uint64_t Window() const;

private:
    struct SState;
    std::unique_ptr<SState> fState;
};

}  // namespace probe
