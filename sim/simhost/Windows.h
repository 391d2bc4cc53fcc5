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

}  // namespace simhost::windows
