// The stand-in extension library: every export forwards to the stand-in host. The Windows
// ordinals come from the .def file; natively the C names are the exports.
#include "Extension.h"
#include "Toolbox.h"
#include "simhost/SimHost.h"
#include "simhost/SimToolbox.h"

extern "C" {

// Exports in this block hand their arguments on in the same order, without a check or conversion,
// and return the host's answer as it is. The shim keeps no state, so handles, the current file and
// the current port all live behind these calls. C linkage leaves parameter types out of the
// exported name, so a caller built with a different signature would still link; change a signature
// on both sides together.
HOST_EXPORT Handle EXTCALL CorvNewHandle(int32_t size) { return sim_CorvNewHandle(size); }
HOST_EXPORT void EXTCALL CorvHLock(Handle h) { sim_CorvHLock(h); }
HOST_EXPORT void EXTCALL CorvHUnlock(Handle h) { sim_CorvHUnlock(h); }
// The handle is passed by value, so the caller's own variable still holds the old value afterwards
// and has to be dropped there.
HOST_EXPORT void EXTCALL CorvDisposeHandle(Handle h) { sim_CorvDisposeHandle(h); }
HOST_EXPORT void EXTCALL CorvPrepareHandle(Handle h) { sim_CorvPrepareHandle(h); }
HOST_EXPORT int32_t EXTCALL CorvGetHandleSize(Handle h) { return sim_CorvGetHandleSize(h); }

// This and the next export get one pointer and return nothing, so the result can only appear in
// the caller's buffer. No capacity is passed, so the caller must provide enough room.
HOST_EXPORT void EXTCALL CorvCToPStr(char* text) { sim_CorvCToPStr(text); }
HOST_EXPORT void EXTCALL CorvPToCStr(unsigned char* text) { sim_CorvPToCStr(text); }

// The path is unsigned char here but plain char in CorvOpenModuleResFile; the two string forms are
// not interchangeable. The spec is filled through the pointer, and the error code is the return
// value.
HOST_EXPORT OSErr EXTCALL CorvMakeFileSpec(const unsigned char* path, SHostFileSpec* spec) {
    return sim_CorvMakeFileSpec(path, spec);
}

// Takes the spec that CorvMakeFileSpec fills. There is no separate error code, so the caller has
// only the returned reference to judge by.
HOST_EXPORT ResFileRef EXTCALL CorvOpenResFileReadOnly(const SHostFileSpec* spec) {
    return sim_CorvOpenResFileReadOnly(spec);
}
// Together with CorvUseResFile this lets a caller save the current file, switch to another and
// restore the first.
HOST_EXPORT ResFileRef EXTCALL CorvCurResFile() { return sim_CorvCurResFile(); }
HOST_EXPORT void EXTCALL CorvUseResFile(ResFileRef file) { sim_CorvUseResFile(file); }
HOST_EXPORT void EXTCALL CorvCloseResFile(ResFileRef file) { sim_CorvCloseResFile(file); }

// No file is named in the call, so which file is searched depends on state in the host, not on an
// argument.
HOST_EXPORT Handle EXTCALL CorvGet1NamedResource(ResType type, const unsigned char* name) {
    return sim_CorvGet1NamedResource(type, name);
}
HOST_EXPORT int16_t EXTCALL CorvCount1Resources(ResType type) { return sim_CorvCount1Resources(type); }
// Takes a position, whereas CorvGet1Resource takes an id. Both are int16_t, so the compiler does
// not notice if one is passed for the other.
HOST_EXPORT Handle EXTCALL CorvGet1IndResource(ResType type, int16_t index) {
    return sim_CorvGet1IndResource(type, index);
}
// Gives three answers through pointers. The name buffer comes without a size, so its length has to
// be agreed beforehand.
HOST_EXPORT void EXTCALL CorvGetResInfo(Handle resource, int16_t* id, ResType* type, unsigned char* name) {
    sim_CorvGetResInfo(resource, id, type, name);
}
HOST_EXPORT void EXTCALL CorvLoadResource(Handle resource) { sim_CorvLoadResource(resource); }
HOST_EXPORT void EXTCALL CorvReleaseResource(Handle resource) { sim_CorvReleaseResource(resource); }

// The callback travels without a context pointer, so it can work only with its own arguments and
// state it can reach itself. An error code comes back rather than a file reference, which is why
// the closing call takes the path again.
HOST_EXPORT OSErr EXTCALL CorvOpenModuleResFile(const char* path, ResourceFlipProcPtr flip) {
    return sim_CorvOpenModuleResFile(path, flip);
}
HOST_EXPORT OSErr EXTCALL CorvCloseModuleResFile(const char* path) { return sim_CorvCloseModuleResFile(path); }

HOST_EXPORT void EXTCALL CorvYieldEvents() { sim_CorvYieldEvents(); }
// Subtract two readings as unsigned values to get an elapsed time that survives a wrap: 5 -
// 0xFFFFFFFE gives 7.
HOST_EXPORT uint32_t EXTCALL CorvTickCount() { return sim_CorvTickCount(); }
// Returned as void* so that this interface needs no window type of the platform; the caller casts
// it.
HOST_EXPORT void* EXTCALL CorvNativeWindow(GrafPtr port) { return sim_CorvNativeWindow(port); }

// The toolbox.
HOST_EXPORT void EXTCALL CorvGetPort(GrafPtr* port) { sim_CorvGetPort(port); }
// Calls such as CorvMoveTo and CorvPaintRect carry no port, so the target has to be chosen through
// this call before drawing.
HOST_EXPORT void EXTCALL CorvSetPort(GrafPtr port) { sim_CorvSetPort(port); }
// Horizontal comes before vertical here, as in CorvMoveTo and CorvMoveControl. CorvPopUpMenuSelect
// takes top before left.
HOST_EXPORT void EXTCALL CorvSetOrigin(int16_t h, int16_t v) { sim_CorvSetOrigin(h, v); }
HOST_EXPORT void EXTCALL CorvGetOrigin(Point* origin) { sim_CorvGetOrigin(origin); }
HOST_EXPORT void EXTCALL CorvGetPortBounds(GrafPtr port, Rect* bounds) { sim_CorvGetPortBounds(port, bounds); }
HOST_EXPORT RgnHandle EXTCALL CorvNewRgn() { return sim_CorvNewRgn(); }
HOST_EXPORT void EXTCALL CorvDisposeRgn(RgnHandle rgn) { sim_CorvDisposeRgn(rgn); }
HOST_EXPORT void EXTCALL CorvRectRgn(RgnHandle rgn, const Rect* rect) { sim_CorvRectRgn(rgn, rect); }
// Source first, destination second. Both have the same type, so swapped arguments compile and
// would overwrite the wrong region.
HOST_EXPORT void EXTCALL CorvCopyRgn(RgnHandle from, RgnHandle to) { sim_CorvCopyRgn(from, to); }
// The result goes into a region the caller supplies, so it must exist before the call, for example
// from CorvNewRgn.
HOST_EXPORT void EXTCALL CorvSectRgn(RgnHandle a, RgnHandle b, RgnHandle result) { sim_CorvSectRgn(a, b, result); }
HOST_EXPORT void EXTCALL CorvUnionRgn(RgnHandle a, RgnHandle b, RgnHandle result) { sim_CorvUnionRgn(a, b, result); }
// Unlike intersection and union, a difference depends on operand order, so a and b must be
// forwarded as they came.
HOST_EXPORT void EXTCALL CorvDiffRgn(RgnHandle a, RgnHandle b, RgnHandle result) { sim_CorvDiffRgn(a, b, result); }
// Truth values cross this boundary as uint8_t, which fixes their width at one byte on both sides.
HOST_EXPORT uint8_t EXTCALL CorvEmptyRgn(RgnHandle rgn) { return sim_CorvEmptyRgn(rgn); }
// Takes a region handle, not a pointer to one: the caller makes the region first and the clip is
// put into it.
HOST_EXPORT void EXTCALL CorvGetClip(RgnHandle rgn) { sim_CorvGetClip(rgn); }
HOST_EXPORT void EXTCALL CorvSetClip(RgnHandle rgn) { sim_CorvSetClip(rgn); }
HOST_EXPORT void EXTCALL CorvClipRect(const Rect* rect) { sim_CorvClipRect(rect); }
HOST_EXPORT void EXTCALL CorvGetRegionBounds(RgnHandle rgn, Rect* bounds) { sim_CorvGetRegionBounds(rgn, bounds); }
HOST_EXPORT void EXTCALL CorvPenNormal() { sim_CorvPenNormal(); }
HOST_EXPORT void EXTCALL CorvPenSize(int16_t width, int16_t height) { sim_CorvPenSize(width, height); }
HOST_EXPORT void EXTCALL CorvPenMode(int16_t mode) { sim_CorvPenMode(mode); }
HOST_EXPORT void EXTCALL CorvPenPat(const Pattern* pattern) { sim_CorvPenPat(pattern); }
HOST_EXPORT void EXTCALL CorvBackPat(const Pattern* pattern) { sim_CorvBackPat(pattern); }
HOST_EXPORT void EXTCALL CorvRGBForeColor(const RGBColor* colour) { sim_CorvRGBForeColor(colour); }
HOST_EXPORT void EXTCALL CorvRGBBackColor(const RGBColor* colour) { sim_CorvRGBBackColor(colour); }
// With CorvRGBForeColor, lets a caller save the colour and put it back after drawing; the next
// export does the same for the background.
HOST_EXPORT void EXTCALL CorvGetForeColor(RGBColor* colour) { sim_CorvGetForeColor(colour); }
HOST_EXPORT void EXTCALL CorvGetBackColor(RGBColor* colour) { sim_CorvGetBackColor(colour); }
HOST_EXPORT void EXTCALL CorvMoveTo(int16_t h, int16_t v) { sim_CorvMoveTo(h, v); }
HOST_EXPORT void EXTCALL CorvLineTo(int16_t h, int16_t v) { sim_CorvLineTo(h, v); }
HOST_EXPORT void EXTCALL CorvFrameRect(const Rect* rect) { sim_CorvFrameRect(rect); }
HOST_EXPORT void EXTCALL CorvPaintRect(const Rect* rect) { sim_CorvPaintRect(rect); }
HOST_EXPORT void EXTCALL CorvEraseRect(const Rect* rect) { sim_CorvEraseRect(rect); }
HOST_EXPORT void EXTCALL CorvInvertRect(const Rect* rect) { sim_CorvInvertRect(rect); }
HOST_EXPORT void EXTCALL CorvFrameOval(const Rect* rect) { sim_CorvFrameOval(rect); }
HOST_EXPORT void EXTCALL CorvPaintOval(const Rect* rect) { sim_CorvPaintOval(rect); }
HOST_EXPORT void EXTCALL CorvEraseOval(const Rect* rect) { sim_CorvEraseOval(rect); }
HOST_EXPORT void EXTCALL CorvFillRect(const Rect* rect, const Pattern* pattern) { sim_CorvFillRect(rect, pattern); }
HOST_EXPORT void EXTCALL CorvEraseRgn(RgnHandle rgn) { sim_CorvEraseRgn(rgn); }
HOST_EXPORT void EXTCALL CorvPaintRgn(RgnHandle rgn) { sim_CorvPaintRgn(rgn); }
HOST_EXPORT void EXTCALL CorvInvalRect(const Rect* rect) { sim_CorvInvalRect(rect); }
HOST_EXPORT void EXTCALL CorvTextFont(int16_t font) { sim_CorvTextFont(font); }
HOST_EXPORT void EXTCALL CorvTextSize(int16_t size) { sim_CorvTextSize(size); }
HOST_EXPORT void EXTCALL CorvTextFace(int16_t style) { sim_CorvTextFace(style); }
// Offset and count are 16-bit, so a run of 40000 characters cannot go in one call: the type ends
// at 32767. CorvTextWidth takes the same three arguments, so a run can be measured exactly as it
// will be drawn.
HOST_EXPORT void EXTCALL CorvDrawText(const char* text, int16_t first, int16_t count) { sim_CorvDrawText(text, first, count); }
HOST_EXPORT int16_t EXTCALL CorvTextWidth(const char* text, int16_t first, int16_t count) { return sim_CorvTextWidth(text, first, count); }
HOST_EXPORT void EXTCALL CorvGetFontInfo(FontInfo* info) { sim_CorvGetFontInfo(info); }
HOST_EXPORT uint8_t EXTCALL CorvButton() { return sim_CorvButton(); }
HOST_EXPORT void EXTCALL CorvGetMouse(Point* where) { sim_CorvGetMouse(where); }
HOST_EXPORT uint16_t EXTCALL CorvCurrentModifiers() { return sim_CorvCurrentModifiers(); }
HOST_EXPORT Handle EXTCALL CorvGet1Resource(ResType type, int16_t id) { return sim_CorvGet1Resource(type, id); }
HOST_EXPORT void EXTCALL CorvDrawPicture(Handle picture, const Rect* destination) { sim_CorvDrawPicture(picture, destination); }
// The rectangle comes first here but second in CorvDrawPicture.
HOST_EXPORT void EXTCALL CorvPlotIcon(const Rect* destination, Handle icon) { sim_CorvPlotIcon(destination, icon); }
HOST_EXPORT void EXTCALL CorvGetPictureFrame(Handle picture, Rect* frame) { sim_CorvGetPictureFrame(picture, frame); }
// The last four arguments share one type, so value, minimum, maximum and kind can be mixed up
// without a compile error.
HOST_EXPORT ControlHandle EXTCALL CorvNewControl(GrafPtr port, const Rect* bounds, const unsigned char* title, uint8_t visible, int16_t value, int16_t minimum, int16_t maximum, int16_t kind) { return sim_CorvNewControl(port, bounds, title, visible, value, minimum, maximum, kind); }
// The port comes second here, while CorvNewControl takes it first.
HOST_EXPORT ControlHandle EXTCALL CorvGetNewControl(int16_t resourceID, GrafPtr port) { return sim_CorvGetNewControl(resourceID, port); }
HOST_EXPORT void EXTCALL CorvDisposeControl(ControlHandle control) { sim_CorvDisposeControl(control); }
HOST_EXPORT void EXTCALL CorvMoveControl(ControlHandle control, int16_t h, int16_t v) { sim_CorvMoveControl(control, h, v); }
HOST_EXPORT void EXTCALL CorvShowControl(ControlHandle control) { sim_CorvShowControl(control); }
HOST_EXPORT void EXTCALL CorvDraw1Control(ControlHandle control) { sim_CorvDraw1Control(control); }
HOST_EXPORT int16_t EXTCALL CorvTrackControl(ControlHandle control, Point start) { return sim_CorvTrackControl(control, start); }
HOST_EXPORT void EXTCALL CorvSetControlValue(ControlHandle control, int16_t value) { sim_CorvSetControlValue(control, value); }
HOST_EXPORT int16_t EXTCALL CorvGetControlValue(ControlHandle control) { return sim_CorvGetControlValue(control); }
HOST_EXPORT void EXTCALL CorvHiliteControl(ControlHandle control, int16_t part) { sim_CorvHiliteControl(control, part); }
HOST_EXPORT TEHandle EXTCALL CorvTENew(const Rect* destination, const Rect* view) { return sim_CorvTENew(destination, view); }
HOST_EXPORT void EXTCALL CorvTEDispose(TEHandle te) { sim_CorvTEDispose(te); }
// The edit handle comes last in this call and in CorvTEKey, but first in CorvTEGetText.
HOST_EXPORT void EXTCALL CorvTESetText(const char* text, int32_t length, TEHandle te) { sim_CorvTESetText(text, length, te); }
// The capacity goes along with the buffer, as in CorvGetScrap, so the host knows how much room
// there is.
HOST_EXPORT int32_t EXTCALL CorvTEGetText(TEHandle te, char* buffer, int32_t capacity) { return sim_CorvTEGetText(te, buffer, capacity); }
HOST_EXPORT void EXTCALL CorvTESetSelect(int32_t start, int32_t end, TEHandle te) { sim_CorvTESetSelect(start, end, te); }
HOST_EXPORT void EXTCALL CorvTEKey(char key, TEHandle te) { sim_CorvTEKey(key, te); }
HOST_EXPORT void EXTCALL CorvTEClick(Point where, uint8_t extend, TEHandle te) { sim_CorvTEClick(where, extend, te); }
HOST_EXPORT void EXTCALL CorvTEActivate(TEHandle te) { sim_CorvTEActivate(te); }
HOST_EXPORT void EXTCALL CorvTEDeactivate(TEHandle te) { sim_CorvTEDeactivate(te); }
HOST_EXPORT void EXTCALL CorvTEUpdate(const Rect* area, TEHandle te) { sim_CorvTEUpdate(area, te); }
HOST_EXPORT int32_t EXTCALL CorvGetScrap(ResType type, char* buffer, int32_t capacity) { return sim_CorvGetScrap(type, buffer, capacity); }
HOST_EXPORT void EXTCALL CorvTEInsert(const char* text, int32_t length, TEHandle te) { sim_CorvTEInsert(text, length, te); }
HOST_EXPORT MenuHandle EXTCALL CorvNewMenu(int16_t menuID, const unsigned char* title) { return sim_CorvNewMenu(menuID, title); }
HOST_EXPORT void EXTCALL CorvAppendMenuItem(MenuHandle menu, const unsigned char* text) { sim_CorvAppendMenuItem(menu, text); }
HOST_EXPORT void EXTCALL CorvCheckMenuItem(MenuHandle menu, int16_t item, uint8_t checked) { sim_CorvCheckMenuItem(menu, item, checked); }
HOST_EXPORT void EXTCALL CorvDisposeMenu(MenuHandle menu) { sim_CorvDisposeMenu(menu); }
// The answer is 32 bits wide although the arguments are 16; storing it in an int16_t would lose
// the upper half.
HOST_EXPORT int32_t EXTCALL CorvPopUpMenuSelect(MenuHandle menu, int16_t top, int16_t left, int16_t popUpItem) { return sim_CorvPopUpMenuSelect(menu, top, left, popUpItem); }
// Converts in place: the point passed in is overwritten, so keep a copy if the old coordinates are
// still needed.
HOST_EXPORT void EXTCALL CorvLocalToGlobal(Point* point) { sim_CorvLocalToGlobal(point); }
HOST_EXPORT void EXTCALL CorvGlobalToLocal(Point* point) { sim_CorvGlobalToLocal(point); }
// The window is returned as a GrafPtr, the type CorvSetPort takes. It has its own disposal call
// below.
HOST_EXPORT GrafPtr EXTCALL CorvNewPopupWindow(const Rect* bounds) { return sim_CorvNewPopupWindow(bounds); }
HOST_EXPORT void EXTCALL CorvDisposePopupWindow(GrafPtr window) { sim_CorvDisposePopupWindow(window); }

}  // extern "C"
