// The windows of the plug-in window, behind one thin interface. One implementation file per OS:
// Window_win32.cpp (user32) and Window_posix.cpp, which hands every call to the window system
// that the host process plays natively (the stand-in host's recording window system, found at
// run time by its C names; without it every call fails harmlessly: no window is made). Natively
// that system's windows are real X windows when the process has an X display, and records only
// when it has none: then no effect's editor may be opened in them.
#pragma once

#include <cstdint>

#include "os/Os.h"

namespace os {

// A native window (HWND on Windows); null is none.
using Window = void*;

struct SWindowRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// What a window's procedure tells the module before it does the system's default handling.
enum class EWindowMessage : int32_t { kClose = 1, kPaint = 2, kLeftButtonDown = 3, kOther = 0 };

// The module's part of a window class's procedure. It is called with the window's user data
// (null when none is stored) for every message of a window of that class. After it returns, the
// procedure does, per message: close: clears the user data; paint: with user data set, begins
// and ends painting (the window validates itself and draws nothing); then for every message the
// system's default handling.
using WindowMessageHandler = void (*)(Window window, void* userData, EWindowMessage message);

// A window class of the module: the name, the module instance, class style 0, no extra class or
// window bytes, no icon, cursor, background brush or menu, and a procedure that calls handler.
// False when the system refuses it.
bool RegisterWindowClass(ModuleHandle module, const char* className, WindowMessageHandler handler);
// False when the class was not registered by this module.
bool UnregisterWindowClass(ModuleHandle module, const char* className);

// A window of a class registered above, with the styles child and visible, no extended style, at
// x, y with width and height inside parent; a child of the desktop when parent is null. Null on
// failure.
Window CreateChildWindow(ModuleHandle module, const char* className, const char* title, Window parent,
                         int32_t x, int32_t y, int32_t width, int32_t height);
// Destroys the window and its children; false when it failed (no such window).
bool DestroyWindow(Window window);
// Whether the window exists and is of the module's class of that name: false for null, for a
// window destroyed already (also one that went with its parent, which tells the module nothing)
// and for another window that its handle names by now (unlike the user data, the class is not
// the effect's to change).
bool IsWindowOfClass(Window window, ModuleHandle module, const char* className);
// The window's parent: null for a window made without one (a child of the desktop) and for a
// window that does not exist.
Window WindowParent(Window window);

// The pointer a window stores for its owner (the user data), and its reading; null when none.
void SetWindowUserData(Window window, void* data);
void* WindowUserData(Window window);

// The window's client rectangle (left and top 0); all zero for no window.
SWindowRect ClientRect(Window window);
// Moves and sizes the window without changing its place in the z-order.
void PlaceWindow(Window window, int32_t x, int32_t y, int32_t width, int32_t height);
// Shows the window normally.
void ShowWindowNormal(Window window);
// Paints at once what is invalid.
void UpdateWindow(Window window);
// Invalidates the whole window with the invalidate and internal-paint flags.
void InvalidateWindow(Window window);

// Whether the windows made here are real windows of a window system, in which an effect's editor
// can open: always on Windows; natively when the host's window system has an X display.
bool EditorWindowsAvailable();
// What an effect's editor is handed for the window (effEditOpen): the window itself on Windows;
// natively the id of the X window behind it, as hosts there hand it. Null when no real window is
// behind it (no display).
void* EditorHandle(Window window);

}  // namespace os
