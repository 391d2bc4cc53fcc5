// The stand-in host's toolbox: ports with origins and clip regions, drawing, regions, text, the
// mouse, toolbox controls, text editing, pop-up menus and windows, pictures and icons, which the
// extension library exports by ordinal (CorvExt.def) and forwards here one to one; and the
// settings and inspection that tests and pihost use on it.
//
// Ports are the GrafPtr values of sim_host_window_open (their area is the window's client size),
// of CorvNewPopupWindow and of sim_port_new. Natively every port has a bitmap that the drawing
// calls paint into; the Windows build keeps the same state and the call log but draws nothing.
//
// Same rules as SimHost.h: C functions on plain types, safe from any thread of the process.
#pragma once

#include <stdint.h>

#include "host/Toolbox.h"
#include "simhost/SimHost.h"

extern "C" {

// ---- Settings and inspection ----------------------------------------------------------------
// One step of the mouse script: a global position, the button, the modifier keys held.
typedef struct SimMouseStep {
    int16_t h;
    int16_t v;
    int16_t down;       // 1: the button is down
    uint16_t modifiers; // the event record's modifier bits
} SimMouseStep;

// Sets the mouse script (a copy of count steps); replaces any earlier one. Every query of the
// button (CorvButton, and the tracking loops of controls and menus) moves on to the next step; the
// mouse position and the modifiers are those of the current step. Past the last step the button
// is up at the last position, so every tracking loop ends. With no script the button is up at 0, 0.
// A control tracked while the button is already up is released where the click started.
SIMHOST_API void sim_mouse_script(const SimMouseStep* steps, int32_t count);
// Steps not yet reached.
SIMHOST_API int32_t sim_mouse_script_remaining(void);

// The answer of the next CorvPopUpMenuSelect calls: the item (1-based; 0 or an item the menu does
// not have: nothing chosen), or -1 (the default) to follow the mouse script over the open menu. The
// open menu lies with the top of item popUpItem at (top, left), 16 pixels per item, as wide as its
// widest item plus 32 pixels; the answer is the item under the mouse where the button is released.
SIMHOST_API void sim_popup_menu_answer(int32_t item);

// Puts data of a type ('TEXT') on the clipboard, replacing that type's entry; a negative length
// removes it. (Edit records: CorvTEInsert inserts before the selection, which keeps its text.)
SIMHOST_API void sim_scrap_set(uint32_t type, const char* data, int32_t length);

// A port of width x height without a window (for tests); null for a negative size or one above
// 8192 pixels a side.
SIMHOST_API GrafPtr sim_port_new(int32_t width, int32_t height);
SIMHOST_API void sim_port_dispose(GrafPtr port);
// Where the port's area lies on the global plane (LocalToGlobal and the mouse script use it).
// Host windows are placed side by side from 0, 0 in the order they are opened; pop-up windows at
// their bounds; ports of sim_port_new at 0, 0.
SIMHOST_API void sim_port_set_global(GrafPtr port, int32_t h, int32_t v);

// A pixel of a port's area (x, y from its top-left corner, whatever its origin) as 0xRRGGBB; -1
// outside the area, for an unknown port, or in the Windows build (no pixels).
SIMHOST_API int32_t sim_port_pixel(GrafPtr port, int32_t x, int32_t y);
// Writes the port's area as a PNG file; 0 or an error code (SIM_ERR_PARAM for an unknown port,
// and always in the Windows build).
SIMHOST_API int32_t sim_port_save_png(GrafPtr port, const char* path);

// The toolbox call log: one line per call, e.g. "TextSize 9", "PaintRect 10 10 20 30" (top, left,
// bottom, right), "PopUpMenuSelect 300 2 -> 3"; text into buf as in SimHost.h. Regions, controls,
// edit records and menus the toolbox did not hand out are refused and reported as misuses. Cleared by sim_reset, which also forgets every port of sim_port_new,
// region, control, edit record, menu, pop-up window, script, answer and clipboard entry.
SIMHOST_API int32_t sim_toolbox_log_count(void);
SIMHOST_API int32_t sim_toolbox_log_line(int32_t index, char* buf, int32_t cap);
// What the module holds of the toolbox: live regions, controls, edit records, menus and pop-up
// windows (ports of sim_port_new and host windows are not counted).
SIMHOST_API int32_t sim_toolbox_live_count(void);

// ---- What the extension library forwards (see host/Toolbox.h) -------------------------------
SIMHOST_API void sim_CorvGetPort(GrafPtr* port);
SIMHOST_API void sim_CorvSetPort(GrafPtr port);
SIMHOST_API void sim_CorvSetOrigin(int16_t h, int16_t v);
SIMHOST_API void sim_CorvGetOrigin(Point* origin);
SIMHOST_API void sim_CorvGetPortBounds(GrafPtr port, Rect* bounds);
SIMHOST_API RgnHandle sim_CorvNewRgn(void);
SIMHOST_API void sim_CorvDisposeRgn(RgnHandle rgn);
SIMHOST_API void sim_CorvRectRgn(RgnHandle rgn, const Rect* rect);
SIMHOST_API void sim_CorvCopyRgn(RgnHandle from, RgnHandle to);
SIMHOST_API void sim_CorvSectRgn(RgnHandle a, RgnHandle b, RgnHandle result);
SIMHOST_API void sim_CorvUnionRgn(RgnHandle a, RgnHandle b, RgnHandle result);
SIMHOST_API void sim_CorvDiffRgn(RgnHandle a, RgnHandle b, RgnHandle result);
SIMHOST_API uint8_t sim_CorvEmptyRgn(RgnHandle rgn);
SIMHOST_API void sim_CorvGetClip(RgnHandle rgn);
SIMHOST_API void sim_CorvSetClip(RgnHandle rgn);
SIMHOST_API void sim_CorvClipRect(const Rect* rect);
SIMHOST_API void sim_CorvGetRegionBounds(RgnHandle rgn, Rect* bounds);
SIMHOST_API void sim_CorvPenNormal(void);
SIMHOST_API void sim_CorvPenSize(int16_t width, int16_t height);
SIMHOST_API void sim_CorvPenMode(int16_t mode);
SIMHOST_API void sim_CorvPenPat(const Pattern* pattern);
SIMHOST_API void sim_CorvBackPat(const Pattern* pattern);
SIMHOST_API void sim_CorvRGBForeColor(const RGBColor* colour);
SIMHOST_API void sim_CorvRGBBackColor(const RGBColor* colour);
SIMHOST_API void sim_CorvGetForeColor(RGBColor* colour);
SIMHOST_API void sim_CorvGetBackColor(RGBColor* colour);
SIMHOST_API void sim_CorvMoveTo(int16_t h, int16_t v);
SIMHOST_API void sim_CorvLineTo(int16_t h, int16_t v);
SIMHOST_API void sim_CorvFrameRect(const Rect* rect);
SIMHOST_API void sim_CorvPaintRect(const Rect* rect);
SIMHOST_API void sim_CorvEraseRect(const Rect* rect);
SIMHOST_API void sim_CorvInvertRect(const Rect* rect);
SIMHOST_API void sim_CorvFrameOval(const Rect* rect);
SIMHOST_API void sim_CorvPaintOval(const Rect* rect);
SIMHOST_API void sim_CorvEraseOval(const Rect* rect);
SIMHOST_API void sim_CorvFillRect(const Rect* rect, const Pattern* pattern);
SIMHOST_API void sim_CorvEraseRgn(RgnHandle rgn);
SIMHOST_API void sim_CorvPaintRgn(RgnHandle rgn);
SIMHOST_API void sim_CorvInvalRect(const Rect* rect);
SIMHOST_API void sim_CorvTextFont(int16_t font);
SIMHOST_API void sim_CorvTextSize(int16_t size);
SIMHOST_API void sim_CorvTextFace(int16_t style);
SIMHOST_API void sim_CorvDrawText(const char* text, int16_t first, int16_t count);
SIMHOST_API int16_t sim_CorvTextWidth(const char* text, int16_t first, int16_t count);
SIMHOST_API void sim_CorvGetFontInfo(FontInfo* info);
SIMHOST_API uint8_t sim_CorvButton(void);
SIMHOST_API void sim_CorvGetMouse(Point* where);
SIMHOST_API uint16_t sim_CorvCurrentModifiers(void);
SIMHOST_API Handle sim_CorvGet1Resource(ResType type, int16_t id);
SIMHOST_API void sim_CorvDrawPicture(Handle picture, const Rect* destination);
SIMHOST_API void sim_CorvPlotIcon(const Rect* destination, Handle icon);
SIMHOST_API void sim_CorvGetPictureFrame(Handle picture, Rect* frame);
SIMHOST_API ControlHandle sim_CorvNewControl(GrafPtr port, const Rect* bounds, const unsigned char* title, uint8_t visible, int16_t value, int16_t minimum, int16_t maximum, int16_t kind);
SIMHOST_API ControlHandle sim_CorvGetNewControl(int16_t resourceID, GrafPtr port);
SIMHOST_API void sim_CorvDisposeControl(ControlHandle control);
SIMHOST_API void sim_CorvMoveControl(ControlHandle control, int16_t h, int16_t v);
SIMHOST_API void sim_CorvShowControl(ControlHandle control);
SIMHOST_API void sim_CorvDraw1Control(ControlHandle control);
SIMHOST_API int16_t sim_CorvTrackControl(ControlHandle control, Point start);
SIMHOST_API void sim_CorvSetControlValue(ControlHandle control, int16_t value);
SIMHOST_API int16_t sim_CorvGetControlValue(ControlHandle control);
SIMHOST_API void sim_CorvHiliteControl(ControlHandle control, int16_t part);
SIMHOST_API TEHandle sim_CorvTENew(const Rect* destination, const Rect* view);
SIMHOST_API void sim_CorvTEDispose(TEHandle te);
SIMHOST_API void sim_CorvTESetText(const char* text, int32_t length, TEHandle te);
SIMHOST_API int32_t sim_CorvTEGetText(TEHandle te, char* buffer, int32_t capacity);
SIMHOST_API void sim_CorvTESetSelect(int32_t start, int32_t end, TEHandle te);
SIMHOST_API void sim_CorvTEKey(char key, TEHandle te);
SIMHOST_API void sim_CorvTEClick(Point where, uint8_t extend, TEHandle te);
SIMHOST_API void sim_CorvTEActivate(TEHandle te);
SIMHOST_API void sim_CorvTEDeactivate(TEHandle te);
SIMHOST_API void sim_CorvTEUpdate(const Rect* area, TEHandle te);
SIMHOST_API int32_t sim_CorvGetScrap(ResType type, char* buffer, int32_t capacity);
SIMHOST_API void sim_CorvTEInsert(const char* text, int32_t length, TEHandle te);
SIMHOST_API MenuHandle sim_CorvNewMenu(int16_t menuID, const unsigned char* title);
SIMHOST_API void sim_CorvAppendMenuItem(MenuHandle menu, const unsigned char* text);
SIMHOST_API void sim_CorvCheckMenuItem(MenuHandle menu, int16_t item, uint8_t checked);
SIMHOST_API void sim_CorvDisposeMenu(MenuHandle menu);
SIMHOST_API int32_t sim_CorvPopUpMenuSelect(MenuHandle menu, int16_t top, int16_t left, int16_t popUpItem);
SIMHOST_API void sim_CorvLocalToGlobal(Point* point);
SIMHOST_API void sim_CorvGlobalToLocal(Point* point);
SIMHOST_API GrafPtr sim_CorvNewPopupWindow(const Rect* bounds);
SIMHOST_API void sim_CorvDisposePopupWindow(GrafPtr window);

}  // extern "C"
