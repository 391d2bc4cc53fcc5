// The stand-in's window side inside simhost: the recording window system (both builds), the
// ports of the host windows, and what the per-OS host-window files share.
#pragma once

#include <cstdint>
#include <string>

#include "simhost/SimWindows.h"

namespace simhost::windows {

// ---- The recording window system (Windows.cpp) -----------------------------------------------
// A top-level window record of the stand-in's own (no class procedure), shown, with a client
// area of width x height; null when either is negative or the title is null.
void* CreateTopLevel(const char* title, int32_t width, int32_t height);
int32_t ChildCount(void* window);
void* Child(void* window, int32_t index);
// Place in the parent's client area; all zero for an unknown window.
SimWindowRect RectInParent(void* window);
// Shown, and every ancestor shown too.
bool Visible(void* window);
bool Exists(void* window);
bool ClassRegistered(void* module, const char* name);
// The title; false for an unknown window.
bool Title(void* window, std::string* title);
// Delivers the paint of every invalidated window, oldest window first.
void DeliverPendingPaints();

// ---- Ports of the host windows (Windows.cpp, both builds) ---------------------------------------
// A fresh port for the window (never handed out before), null for a null window.
GrafPtr NewHostPort(void* window);
// The window of a port that NewHostPort handed out and ForgetHostPort did not yet forget.
void* HostPortWindow(GrafPtr port);
// Forgets the port; answers its window (null when it was not a live host port).
void* ForgetHostPort(GrafPtr port);

// ---- Message boxes (Windows.cpp, both builds) ---------------------------------------------------
// Records a message box that was shown (sim_message_box_*).
void RecordMessageBox(std::string text, std::string caption, bool okOnly);

// Forgets every recording window, class, log line, host port and message box (sim_reset).
void Reset();
// Forgets the log lines only (sim_forget_logs).
void ForgetLog();

// ---- The real windows behind the records (Windows_x11.cpp natively, Windows_none.cpp) ---------
// Natively, when an X display can be opened, every record gets an X window (ids below; 0: none).
// Called with the recording's mutex held; each is harmless without a display.
namespace native {
// Whether a display is open (tried once, on first use, from DISPLAY).
bool Available();
// Off: no display is used from now on, as if there were none (tests of that case); on again
// with true (and by Reset).
void UseDisplay(bool use);
// An X window inside parent (0: a top-level window of the screen, named by title), mapped when
// shown; 0 when there is no display.
uint64_t Create(uint64_t parent, const std::string& title, int32_t x, int32_t y, int32_t width, int32_t height,
                bool shown);
// Destroys the window and every X window inside it.
void Destroy(uint64_t window);
void Place(uint64_t window, int32_t x, int32_t y, int32_t width, int32_t height);
void Show(uint64_t window);
// Drops the events that reached the stand-in's connection.
void DiscardEvents();
// A PNG picture of what the screen shows of the window, children included: 0, or SIM_ERR_PARAM
// (no display, the window not viewable, the file not written).
int32_t SavePng(uint64_t window, const char* path);
}  // namespace native

// native::SavePng of the X window behind a record (under the mutex); SIM_ERR_PARAM for an
// unknown window or one without an X window.
int32_t SaveNativePicture(void* window, const char* path);

}  // namespace simhost::windows
