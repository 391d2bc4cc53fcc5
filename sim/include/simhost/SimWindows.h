// The stand-in host's window side, and natively the window system itself.
//
// 1. Natively the stand-in plays the window system: a recording window system of plain records
//    (class registry, windows with parent, rectangle, visibility, user data and the class's
//    procedure) that logs every call. When an X display can be opened (DISPLAY), every record is
//    backed by a real X window of the stand-in's connection (a child of its parent's), which is
//    what an effect's editor is handed (simwin_native_window); without one there are records
//    only. The module's OS layer (plugin/os/Window_posix.cpp) finds these functions at run time
//    by their C names (simwin_*); nothing links them. On Windows they exist too but are not used
//    by the module: it calls user32 (and no record has an X window).
//
// 2. In both builds: the host's windows. sim_host_window_open makes a real top-level host window
//    (a user32 window on Windows; natively a top-level record of the recording window system,
//    with a top-level X window behind it when there is a display)
//    with a client area of the given size, and a graphics port for it, which the extension
//    library's NativeWindow (ordinal 7) turns into that window.
//
// 3. In both builds: inspection that tests and pihost use on whatever windows exist: children of
//    a window, a child's place in its parent, whether a class is registered, a close message sent
//    as the system sends it, message pumping, and a PNG picture of a window (natively with a
//    display).
//
// Same rules as SimHost.h: C functions on plain types, safe from any thread of the process.
#pragma once

#include <stdint.h>

#include "simhost/SimHost.h"

extern "C" {

struct SimWindowRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// Messages of the recording window system, as EWindowMessage of the module's OS layer numbers them.
enum { SIMWIN_MSG_OTHER = 0, SIMWIN_MSG_CLOSE = 1, SIMWIN_MSG_PAINT = 2, SIMWIN_MSG_LBUTTONDOWN = 3 };

// The module's procedure for a class: called with the window, its user data and the message.
typedef void (*SimWindowProc)(void* window, void* userData, int32_t message);

// ---- 1. The recording window system (natively what the module calls; Windows: unused) -------
// A class per (module, name); 0 when the name is taken for that module or an argument is null.
SIMHOST_API int32_t simwin_register_class(void* module, const char* name, SimWindowProc proc);
// 0 when no such class of that module (a class with live windows is refused: 0).
SIMHOST_API int32_t simwin_unregister_class(void* module, const char* name);
// A child window (parent null: a child of the desktop); null for an unknown class. Styles and
// title are kept as given.
SIMHOST_API void* simwin_create_window(void* module, const char* className, const char* title, void* parent,
                                       int32_t x, int32_t y, int32_t width, int32_t height);
// Destroys the window and its children (each receives no message); 0 for an unknown window.
SIMHOST_API int32_t simwin_destroy_window(void* window);
// The window's parent; null for a child of the desktop, a host window and an unknown window.
SIMHOST_API void* simwin_parent(void* window);
SIMHOST_API void simwin_set_user_data(void* window, void* data);
SIMHOST_API void* simwin_user_data(void* window);
// Client rectangle: 0, 0, width, height; all zero for an unknown window.
SIMHOST_API SimWindowRect simwin_client_rect(void* window);
SIMHOST_API void simwin_set_pos(void* window, int32_t x, int32_t y, int32_t width, int32_t height);
SIMHOST_API void simwin_show(void* window);
// Update: a pending paint (an invalidated window) is delivered now, as the system does.
SIMHOST_API void simwin_update(void* window);
SIMHOST_API void simwin_invalidate(void* window);
// Delivers a message to the window's class procedure as the system would (close, paint, ...),
// then does the default handling (close: destroys the window; paint: validates it).
SIMHOST_API void simwin_send_message(void* window, int32_t message);
// The window's class: its name into buf (as in SimHost.h) and, when module is not null, the
// module that registered it; -1 (and a null module) for an unknown window.
SIMHOST_API int32_t simwin_class_name(void* window, void** module, char* buf, int32_t cap);

// The log: one line per call in the order made, e.g. "create PluginWindow 0 30 5 5 parent=host",
// "setpos 0 70 300 200", "show", "update", "invalidate", "destroy", "register NAME",
// "unregister NAME", and the messages delivered to a class procedure: "message close",
// "message paint"; text into buf as in SimHost.h. Cleared by sim_reset.
SIMHOST_API int32_t simwin_log_count(void);
SIMHOST_API int32_t simwin_log_line(int32_t index, char* buf, int32_t cap);
// Windows alive (host windows included).
SIMHOST_API int32_t simwin_window_count(void);
// The real window behind a record: natively its X window id; 0 for an unknown window and when
// there are no real windows (no display, or the Windows build).
SIMHOST_API uintptr_t simwin_native_window(void* window);
// 1 when records get real windows (natively: an X display is open; it is opened on the first
// call that needs it), else 0.
SIMHOST_API int32_t simwin_native_windows(void);
// Tests: 0 makes the window system behave as if no display could be opened (records only) until
// it is called with 1 or sim_reset; windows that exist keep what they have.
SIMHOST_API void sim_window_system_use_display(int32_t use);
// The message box (the module's OS layer finds it like the rest): records the box, as section 3
// lists them, and answers OK (1) at once. buttons: as MB_OK (0), MB_OKCANCEL (1), ... number them.
SIMHOST_API int32_t simwin_message_box(const char* text, const char* caption, uint32_t buttons);

// ---- 2. The host's windows (both builds) --------------------------------------------------------
// A top-level host window with a client area of width x height and its graphics port, which
// NativeWindow answers with the window; null on failure. On Windows the window is shown.
SIMHOST_API GrafPtr sim_host_window_open(const char* title, int32_t width, int32_t height);
// The window behind a port of sim_host_window_open; null for any other.
SIMHOST_API void* sim_host_window_native(GrafPtr port);
// Destroys the host window (and so its children, as the system does) and forgets the port.
SIMHOST_API void sim_host_window_close(GrafPtr port);

// ---- 3. Inspection (both builds) ----------------------------------------------------------------
// Direct children of a window, and the index-th of them (null past the end).
SIMHOST_API int32_t sim_window_child_count(void* window);
SIMHOST_API void* sim_window_child(void* window, int32_t index);
// The window's rectangle in its parent's client coordinates (a top-level window: on the screen).
SIMHOST_API SimWindowRect sim_window_rect_in_parent(void* window);
SIMHOST_API int32_t sim_window_is_visible(void* window);
SIMHOST_API int32_t sim_window_exists(void* window);
// Whether a window class of that name is registered by the module (module: its instance).
SIMHOST_API int32_t sim_window_class_registered(void* module, const char* name);
// The window's title into buf (as in SimHost.h).
SIMHOST_API int32_t sim_window_title(void* window, char* buf, int32_t cap);
// The name of the window's class into buf (as in SimHost.h); -1 for an unknown window.
SIMHOST_API int32_t sim_window_class_name(void* window, char* buf, int32_t cap);
// Sends the close message to the window and waits until it is handled.
SIMHOST_API void sim_window_send_close(void* window);
// Dispatches the thread's pending window messages (natively the pending paints of invalidated
// windows).
SIMHOST_API void sim_window_pump(void);
// 1 when the host's windows, and the module's in them, are real windows an effect's editor can
// open in: always on Windows; natively when an X display is open (simwin_native_windows).
SIMHOST_API int32_t sim_windows_real(void);
// The message boxes shown since sim_reset, in order: natively those of simwin_message_box, on
// Windows those that sim_message_boxes_answer answered. Text and caption into buf (as in
// SimHost.h; the text's lines separated by line feeds); ok_only is 1 when OK was the only button.
// An index out of range answers -1 and an empty text.
SIMHOST_API int32_t sim_message_box_count(void);
SIMHOST_API int32_t sim_message_box_text(int32_t index, char* buf, int32_t cap);
SIMHOST_API int32_t sim_message_box_caption(int32_t index, char* buf, int32_t cap);
SIMHOST_API int32_t sim_message_box_ok_only(int32_t index);
// Windows: from now on the stand-in answers the message boxes of the calling thread (a hook on
// its windows): each is recorded and dismissed with its OK button as soon as it is activated,
// so that the call that showed it returns at once and nothing waits for a click. Call it before
// anything on the thread may show one. 0 on success. Natively nothing to do: 0.
SIMHOST_API int32_t sim_message_boxes_answer(void);
// Writes a PNG picture of the window (its whole area, children included) with a real encoder: on
// Windows from GDI, natively what the X display shows of the window's X window (cairo writes
// it). 0 on success; SIM_ERR_PARAM natively without a display (no pixels exist), for a window
// that is not shown, or when the file cannot be written.
SIMHOST_API int32_t sim_window_save_png(void* window, const char* path);

}  // extern "C"
