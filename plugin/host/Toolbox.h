// The host's toolbox as the framework's views call it: drawing, regions and clipping, ports with
// origins, the mouse, toolbox controls, text editing, pop-up menus and windows, pictures, icons and
// patterns. All of it is exported by the extension library CorvExt.dll by ordinal (8001 to 8131,
// listed in CorvExt.def beside the readable names below), with the C convention.
//
// Conventions of the classic toolbox: coordinates are local to the current port (its origin is
// the point of the port's own space at the top-left corner of its area; SetOrigin moves it);
// rectangles are top, left, bottom, right and hold the pixels from top-left up to, not including,
// bottom-right; a pen draws below and to the right of its position; colours are three 16-bit
// components. Every operation draws into, or reads, the current port (CorvSetPort); with no
// current port nothing is drawn. Text is given as bytes and a count (no terminator needed); a
// length-prefixed title is one length byte and the characters.
//
// Resources the views read:
//   'DLOG' a dialog:      rectangle (8 bytes: top, left, bottom, right), window kind (16 bits),
//                         visible (8), pad (8), close box (8), pad (8), reference (32), item-list
//                         ID (16 bits), length-prefixed title; numbers big-endian
//   'DITL' an item list:  see framework/views/ItemList.h
//   'PAT ' a pattern:     8 bytes, one per row, the most significant bit leftmost; 1 = foreground
//   'ICON' an icon:       32 x 32 pixels, 1 bit each, 4 bytes per row (128 bytes), 1 = black
//   'PICT' a picture:     the stand-in's own form, see sim/README.md; drawn scaled into a rectangle
//   'CNTL' a control:     rectangle (8), value, visible (8) + pad, maximum, minimum, kind (all 16
//                         bits but visible), reference (32), length-prefixed title
#pragma once

#include <cstdint>

#include "host/Extension.h"
#include "host/HostTypes.h"

// A colour: red, green, blue, 0 to 65535 each.
struct RGBColor {
    uint16_t red;
    uint16_t green;
    uint16_t blue;
};

// A pen or background pattern: eight rows of eight pixels, the most significant bit leftmost.
struct Pattern {
    uint8_t pat[8];
};

// Text measures of the current font, size and style, in pixels.
struct FontInfo {
    int16_t ascent;
    int16_t descent;
    int16_t widMax;
    int16_t leading;
};

// Opaque objects of the toolbox, owned by whoever created them.
struct OpaqueRgn;
using RgnHandle = OpaqueRgn*;
struct OpaqueControl;
using ControlHandle = OpaqueControl*;
struct OpaqueTERecord;
using TEHandle = OpaqueTERecord*;
struct OpaqueMenu;
using MenuHandle = OpaqueMenu*;

// Pen modes.
constexpr int16_t kPatCopy = 8;
constexpr int16_t kPatXor = 10;
// Text styles (bits of the style value).
constexpr int16_t kStyleBold = 1;
constexpr int16_t kStyleItalic = 2;
constexpr int16_t kStyleUnderline = 4;
// Toolbox control kinds of NewControl.
constexpr int16_t kPushButtonKind = 0;
constexpr int16_t kCheckBoxKind = 1;
constexpr int16_t kRadioButtonKind = 2;
// Event modifiers: shift, command (fine adjust), option (default value).
constexpr uint16_t kShiftModifier = 0x200;
constexpr uint16_t kCommandModifier = 0x100;
constexpr uint16_t kOptionModifier = 0x800;

extern "C" {

// ---- Ports and origins (8001-8005) --------------------------------------------------------------
void EXTCALL CorvGetPort(GrafPtr* port);                                 // 8001
void EXTCALL CorvSetPort(GrafPtr port);                                  // 8002
// Moves the current port's origin: its top-left corner is (h, v) from then on.
void EXTCALL CorvSetOrigin(int16_t h, int16_t v);                        // 8003
// The current port's origin (v, h).
void EXTCALL CorvGetOrigin(Point* origin);                              // 8004
// A port's area in its own coordinates (origin at top-left); all zero for an unknown port.
void EXTCALL CorvGetPortBounds(GrafPtr port, Rect* bounds);              // 8005

// ---- Regions and clipping (8010-8021) -----------------------------------------------------------
RgnHandle EXTCALL CorvNewRgn();                                          // 8010: empty
void EXTCALL CorvDisposeRgn(RgnHandle rgn);                              // 8011
void EXTCALL CorvRectRgn(RgnHandle rgn, const Rect* rect);               // 8012
void EXTCALL CorvCopyRgn(RgnHandle from, RgnHandle to);                  // 8013
void EXTCALL CorvSectRgn(RgnHandle a, RgnHandle b, RgnHandle result);    // 8014
void EXTCALL CorvUnionRgn(RgnHandle a, RgnHandle b, RgnHandle result);   // 8015
void EXTCALL CorvDiffRgn(RgnHandle a, RgnHandle b, RgnHandle result);    // 8016: a minus b
uint8_t EXTCALL CorvEmptyRgn(RgnHandle rgn);                             // 8017: 1 when empty
// The current port's clip region, copied into rgn; and set from a copy of rgn.
void EXTCALL CorvGetClip(RgnHandle rgn);                                 // 8018
void EXTCALL CorvSetClip(RgnHandle rgn);                                 // 8019
void EXTCALL CorvClipRect(const Rect* rect);                             // 8020
void EXTCALL CorvGetRegionBounds(RgnHandle rgn, Rect* bounds);           // 8021

// ---- Pen and colours (8030-8038) ----------------------------------------------------------------
void EXTCALL CorvPenNormal();                                            // 8030: 1 x 1, copy, black pattern
void EXTCALL CorvPenSize(int16_t width, int16_t height);                 // 8031
void EXTCALL CorvPenMode(int16_t mode);                                  // 8032
void EXTCALL CorvPenPat(const Pattern* pattern);                         // 8033
void EXTCALL CorvBackPat(const Pattern* pattern);                        // 8034
void EXTCALL CorvRGBForeColor(const RGBColor* colour);                   // 8035
void EXTCALL CorvRGBBackColor(const RGBColor* colour);                   // 8036
void EXTCALL CorvGetForeColor(RGBColor* colour);                         // 8037
void EXTCALL CorvGetBackColor(RGBColor* colour);                         // 8038

// ---- Lines and shapes (8040-8052) ---------------------------------------------------------------
void EXTCALL CorvMoveTo(int16_t h, int16_t v);                           // 8040
void EXTCALL CorvLineTo(int16_t h, int16_t v);                           // 8041: with the pen
void EXTCALL CorvFrameRect(const Rect* rect);                            // 8042: the pen inside the edge
void EXTCALL CorvPaintRect(const Rect* rect);                            // 8043: the pen's pattern, foreground
void EXTCALL CorvEraseRect(const Rect* rect);                            // 8044: the background pattern, background
void EXTCALL CorvInvertRect(const Rect* rect);                           // 8045
void EXTCALL CorvFrameOval(const Rect* rect);                            // 8046
void EXTCALL CorvPaintOval(const Rect* rect);                            // 8047
void EXTCALL CorvEraseOval(const Rect* rect);                            // 8048
void EXTCALL CorvFillRect(const Rect* rect, const Pattern* pattern);     // 8049
void EXTCALL CorvEraseRgn(RgnHandle rgn);                                // 8050
void EXTCALL CorvPaintRgn(RgnHandle rgn);                                // 8051
// Tells the host that the rectangle of the current port needs drawing again.
void EXTCALL CorvInvalRect(const Rect* rect);                            // 8052

// ---- Text (8060-8065) ---------------------------------------------------------------------------
void EXTCALL CorvTextFont(int16_t font);                                 // 8060
void EXTCALL CorvTextSize(int16_t size);                                 // 8061
void EXTCALL CorvTextFace(int16_t style);                                // 8062
// Draws count bytes of text from text + first with the baseline at the pen, and moves the pen
// to the end of the text.
void EXTCALL CorvDrawText(const char* text, int16_t first, int16_t count);     // 8063
int16_t EXTCALL CorvTextWidth(const char* text, int16_t first, int16_t count); // 8064
void EXTCALL CorvGetFontInfo(FontInfo* info);                                   // 8065

// ---- The mouse and the keyboard (8070-8073) -----------------------------------------------------
// Whether the mouse button is down now.
uint8_t EXTCALL CorvButton();                                            // 8070
// The mouse position now, local to the current port.
void EXTCALL CorvGetMouse(Point* where);                                 // 8071
// The modifier keys held now (the event record's bits).
uint16_t EXTCALL CorvCurrentModifiers();                                 // 8073

// ---- Resources, pictures and icons (8080-8083) --------------------------------------------------
// A resource of the current resource file by type and ID, or null (release with
// CorvReleaseResource, 5015).
Handle EXTCALL CorvGet1Resource(ResType type, int16_t id);               // 8080
// Draws a 'PICT' resource scaled into the rectangle.
void EXTCALL CorvDrawPicture(Handle picture, const Rect* destination);   // 8081
// Draws an 'ICON' resource into the rectangle (its 32 x 32 pixels scaled).
void EXTCALL CorvPlotIcon(const Rect* destination, Handle icon);         // 8082
// The picture's own frame (from its resource data); all zero when unreadable.
void EXTCALL CorvGetPictureFrame(Handle picture, Rect* frame);           // 8083

// ---- Toolbox controls (8090-8099) ---------------------------------------------------------------
ControlHandle EXTCALL CorvNewControl(GrafPtr port, const Rect* bounds, const unsigned char* title, uint8_t visible,
                                     int16_t value, int16_t minimum, int16_t maximum, int16_t kind);  // 8090
// A control made from a 'CNTL' resource of the current resource file; null when missing.
ControlHandle EXTCALL CorvGetNewControl(int16_t resourceID, GrafPtr port);  // 8091
void EXTCALL CorvDisposeControl(ControlHandle control);                     // 8092
// Moves the control's top-left corner to (h, v).
void EXTCALL CorvMoveControl(ControlHandle control, int16_t h, int16_t v);  // 8093
void EXTCALL CorvShowControl(ControlHandle control);                        // 8094
void EXTCALL CorvDraw1Control(ControlHandle control);                       // 8095
// Follows the mouse while the button is down; the part of the control it was released in
// (0: outside). A check box or radio button toggles its value when released inside.
int16_t EXTCALL CorvTrackControl(ControlHandle control, Point start);       // 8096
void EXTCALL CorvSetControlValue(ControlHandle control, int16_t value);     // 8097
int16_t EXTCALL CorvGetControlValue(ControlHandle control);                 // 8098
void EXTCALL CorvHiliteControl(ControlHandle control, int16_t part);        // 8099

// ---- Text editing (8100-8111) -------------------------------------------------------------------
TEHandle EXTCALL CorvTENew(const Rect* destination, const Rect* view);      // 8100: current port, font
void EXTCALL CorvTEDispose(TEHandle te);                                    // 8101
void EXTCALL CorvTESetText(const char* text, int32_t length, TEHandle te);  // 8102
// The edit text into buffer (at most capacity bytes, no terminator); answers its full length.
int32_t EXTCALL CorvTEGetText(TEHandle te, char* buffer, int32_t capacity); // 8103
void EXTCALL CorvTESetSelect(int32_t start, int32_t end, TEHandle te);      // 8104
// A typed character: replaces the selection (backspace 8 deletes it or the character before).
void EXTCALL CorvTEKey(char key, TEHandle te);                              // 8105
void EXTCALL CorvTEClick(Point where, uint8_t extend, TEHandle te);         // 8106
void EXTCALL CorvTEActivate(TEHandle te);                                   // 8107
void EXTCALL CorvTEDeactivate(TEHandle te);                                 // 8108
void EXTCALL CorvTEUpdate(const Rect* area, TEHandle te);                   // 8109
// The clipboard's entry of a type ('TEXT') into buffer; answers its full length, or a negative
// value when there is none.
int32_t EXTCALL CorvGetScrap(ResType type, char* buffer, int32_t capacity); // 8110
void EXTCALL CorvTEInsert(const char* text, int32_t length, TEHandle te);   // 8111

// ---- Pop-up menus and windows (8120-8131) -------------------------------------------------------
MenuHandle EXTCALL CorvNewMenu(int16_t menuID, const unsigned char* title);    // 8120
// Appends one item with exactly this text (no characters have special meanings).
void EXTCALL CorvAppendMenuItem(MenuHandle menu, const unsigned char* text);   // 8121
void EXTCALL CorvCheckMenuItem(MenuHandle menu, int16_t item, uint8_t checked); // 8122
void EXTCALL CorvDisposeMenu(MenuHandle menu);                                  // 8123
// Shows the menu with item popUpItem at (top, left) in global coordinates, follows the mouse
// until the button is released, and answers the menu ID in the upper 16 bits and the chosen
// item (1-based) in the lower 16 bits; 0 when nothing was chosen.
int32_t EXTCALL CorvPopUpMenuSelect(MenuHandle menu, int16_t top, int16_t left, int16_t popUpItem);  // 8124
// Converts a point of the current port to global coordinates and back.
void EXTCALL CorvLocalToGlobal(Point* point);                                   // 8125
void EXTCALL CorvGlobalToLocal(Point* point);                                   // 8126
// A pop-up window of its own port with the area bounds in global coordinates, shown; and its end.
GrafPtr EXTCALL CorvNewPopupWindow(const Rect* bounds);                         // 8130
void EXTCALL CorvDisposePopupWindow(GrafPtr window);                            // 8131
}
