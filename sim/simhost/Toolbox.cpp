// First form of the toolbox: every call is logged and answers a neutral value; objects are
// distinct blocks that their disposal frees.
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "State.h"
#include "simhost/SimToolbox.h"

namespace simhost {
namespace {
// Records each toolbox call by name and answers it with a fixed value, drawing nothing and keeping
// no port, region or control state. Calls that create something log their name through Note and
// hand out a small zeroed block that Make enters in a set; Free logs the disposal and releases the
// block only if the set still holds it. One mutex guards both the lines and the set. Tests read
// the lines back by count and index, and ResetToolbox empties them. Because setters are merely
// logged, a getter gives the same answer whatever was set before it.
struct ToolboxLog {
    std::mutex mutex;
    std::vector<std::string> lines;
    std::set<void*> objects;
};
// The log is created on first use and deliberately never deleted, so calls that arrive while the
// process is shutting down still find a live mutex and set.
ToolboxLog& Log() {
    static ToolboxLog* log = new ToolboxLog();
    return *log;
}
// Takes the mutex itself, and that mutex is not recursive, so callers must call this before they
// lock the log, as Make and Free do.
void Note(const char* name) {
    ToolboxLog& l = Log();
    std::lock_guard<std::mutex> guard(l.mutex);
    // At 100000 lines the log stops growing and later names are dropped silently; the earliest
    // calls are the ones kept, and the count then stays at 100000.
    if (l.lines.size() < 100000) l.lines.emplace_back(name);
}
template <typename T>
T Make(const char* name) {
    // The name is logged before the second lock is taken, so another thread's line may fall
    // between this line and the insertion into the set.
    Note(name);
    ToolboxLog& l = Log();
    std::lock_guard<std::mutex> guard(l.mutex);
    // The 16 zeroed bytes serve only as a distinct, non-null address to stand for the object; T
    // must be a pointer type, and nothing here reads or writes the block through it.
    void* p = new char[16]();
    l.objects.insert(p);
    return reinterpret_cast<T>(p);
}
// The set does not record what kind of object a block is, so a block is released by whichever
// disposal call receives it; the name only affects the log.
void Free(const char* name, void* p) {
    Note(name);
    ToolboxLog& l = Log();
    std::lock_guard<std::mutex> guard(l.mutex);
    // Erasing first decides whether the pointer is ours: null, an unknown pointer or a block
    // already disposed of gives 0 and is merely logged. The cast back to char matches the char
    // array that Make allocated, which delete[] requires.
    if (l.objects.erase(p) != 0) delete[] static_cast<char*>(p);
}
}  // namespace

void ResetToolbox() {
    ToolboxLog& l = Log();
    std::lock_guard<std::mutex> guard(l.mutex);
    // Only the lines go. The object set stays as it is, so a block made before a reset is still
    // recognised and freed by a later disposal.
    l.lines.clear();
}
}  // namespace simhost

using namespace simhost;

extern "C" {

// The script, menu answer and scrap setters accept their arguments and discard them without
// logging, so they never show up among the module's toolbox calls.
void sim_mouse_script(const SimMouseStep*, int32_t) {}
int32_t sim_mouse_script_remaining(void) { return 0; }
void sim_popup_menu_answer(int32_t) {}
void sim_scrap_set(uint32_t, const char*, int32_t) {}
// The requested size is ignored; ports come from the same pool of blocks as regions, controls,
// menus and popup windows.
GrafPtr sim_port_new(int32_t, int32_t) { return Make<GrafPtr>("NewPort"); }
void sim_port_dispose(GrafPtr port) { Free("DisposePort", port); }
void sim_port_set_global(GrafPtr, int32_t, int32_t) {}
// No port has pixels here, and -1 cannot be mistaken for a colour of the form 0xRRGGBB, which is
// never negative.
int32_t sim_port_pixel(GrafPtr, int32_t, int32_t) { return -1; }
int32_t sim_port_save_png(GrafPtr, const char*) { return SIM_ERR_PARAM; }
int32_t sim_toolbox_log_count(void) {
    ToolboxLog& l = Log();
    std::lock_guard<std::mutex> guard(l.mutex);
    return int32_t(l.lines.size());
}
int32_t sim_toolbox_log_line(int32_t index, char* buf, int32_t cap) {
    ToolboxLog& l = Log();
    std::lock_guard<std::mutex> guard(l.mutex);
    // A bad index also goes through CopyOut, so the caller's buffer is treated by the same rules
    // as for a real line; one is then taken off the length that CopyOut answers.
    if (index < 0 || size_t(index) >= l.lines.size()) return CopyOut("", buf, cap) - 1;
    return CopyOut(l.lines[size_t(index)], buf, cap);
}

// Out parameters are written only when the pointer is not null, here and in the other getters. The
// answer is null even right after SetPort, which remembers nothing.
void sim_CorvGetPort(GrafPtr* port) { Note("GetPort"); if (port != nullptr) *port = nullptr; }
void sim_CorvSetPort(GrafPtr port) { Note("SetPort"); }
void sim_CorvSetOrigin(int16_t h, int16_t v) { Note("SetOrigin"); }
void sim_CorvGetOrigin(Point* origin) { Note("GetOrigin"); if (origin != nullptr) *origin = Point{0, 0}; }
void sim_CorvGetPortBounds(GrafPtr port, Rect* bounds) { Note("GetPortBounds"); if (bounds != nullptr) *bounds = Rect{0, 0, 0, 0}; }
RgnHandle sim_CorvNewRgn(void) { return Make<RgnHandle>("NewRgn"); }
void sim_CorvDisposeRgn(RgnHandle rgn) { Free("DisposeRgn", rgn); }
void sim_CorvRectRgn(RgnHandle rgn, const Rect* rect) { Note("RectRgn"); }
void sim_CorvCopyRgn(RgnHandle from, RgnHandle to) { Note("CopyRgn"); }
void sim_CorvSectRgn(RgnHandle a, RgnHandle b, RgnHandle result) { Note("SectRgn"); }
void sim_CorvUnionRgn(RgnHandle a, RgnHandle b, RgnHandle result) { Note("UnionRgn"); }
void sim_CorvDiffRgn(RgnHandle a, RgnHandle b, RgnHandle result) { Note("DiffRgn"); }
// Every region counts as empty, which agrees with the empty rectangle that GetRegionBounds gives,
// even after RectRgn or UnionRgn.
uint8_t sim_CorvEmptyRgn(RgnHandle rgn) { Note("EmptyRgn"); return 1; }
void sim_CorvGetClip(RgnHandle rgn) { Note("GetClip"); }
void sim_CorvSetClip(RgnHandle rgn) { Note("SetClip"); }
void sim_CorvClipRect(const Rect* rect) { Note("ClipRect"); }
void sim_CorvGetRegionBounds(RgnHandle rgn, Rect* bounds) { Note("GetRegionBounds"); if (bounds != nullptr) *bounds = Rect{0, 0, 0, 0}; }
void sim_CorvPenNormal(void) { Note("PenNormal"); }
void sim_CorvPenSize(int16_t width, int16_t height) { Note("PenSize"); }
void sim_CorvPenMode(int16_t mode) { Note("PenMode"); }
void sim_CorvPenPat(const Pattern* pattern) { Note("PenPat"); }
void sim_CorvBackPat(const Pattern* pattern) { Note("BackPat"); }
void sim_CorvRGBForeColor(const RGBColor* colour) { Note("RGBForeColor"); }
void sim_CorvRGBBackColor(const RGBColor* colour) { Note("RGBBackColor"); }
void sim_CorvGetForeColor(RGBColor* colour) { Note("GetForeColor"); if (colour != nullptr) *colour = RGBColor{0, 0, 0}; }
// The background is always full white and the foreground always black, whatever RGBBackColor and
// RGBForeColor were given.
void sim_CorvGetBackColor(RGBColor* colour) { Note("GetBackColor"); if (colour != nullptr) *colour = RGBColor{65535, 65535, 65535}; }
void sim_CorvMoveTo(int16_t h, int16_t v) { Note("MoveTo"); }
void sim_CorvLineTo(int16_t h, int16_t v) { Note("LineTo"); }
void sim_CorvFrameRect(const Rect* rect) { Note("FrameRect"); }
void sim_CorvPaintRect(const Rect* rect) { Note("PaintRect"); }
void sim_CorvEraseRect(const Rect* rect) { Note("EraseRect"); }
void sim_CorvInvertRect(const Rect* rect) { Note("InvertRect"); }
void sim_CorvFrameOval(const Rect* rect) { Note("FrameOval"); }
void sim_CorvPaintOval(const Rect* rect) { Note("PaintOval"); }
void sim_CorvEraseOval(const Rect* rect) { Note("EraseOval"); }
void sim_CorvFillRect(const Rect* rect, const Pattern* pattern) { Note("FillRect"); }
void sim_CorvEraseRgn(RgnHandle rgn) { Note("EraseRgn"); }
void sim_CorvPaintRgn(RgnHandle rgn) { Note("PaintRgn"); }
void sim_CorvInvalRect(const Rect* rect) { Note("InvalRect"); }
void sim_CorvTextFont(int16_t font) { Note("TextFont"); }
void sim_CorvTextSize(int16_t size) { Note("TextSize"); }
void sim_CorvTextFace(int16_t style) { Note("TextFace"); }
void sim_CorvDrawText(const char* text, int16_t first, int16_t count) { Note("DrawText"); }
// Each character counts as 6 wide, regardless of font, size and starting offset: 5 characters give
// 30, and a zero or negative count gives 0. The result fits 16 bits up to 5461 characters (32766).
int16_t sim_CorvTextWidth(const char* text, int16_t first, int16_t count) { Note("TextWidth"); return int16_t(count > 0 ? count * 6 : 0); }
// The metrics are constant too, so layout computed from them does not change with TextFont,
// TextSize or TextFace.
void sim_CorvGetFontInfo(FontInfo* info) { Note("GetFontInfo"); if (info != nullptr) *info = FontInfo{9, 3, 10, 1}; }
uint8_t sim_CorvButton(void) { Note("Button"); return 0; }
void sim_CorvGetMouse(Point* where) { Note("GetMouse"); if (where != nullptr) *where = Point{0, 0}; }
uint16_t sim_CorvCurrentModifiers(void) { Note("CurrentModifiers"); return 0; }
// Answers a null handle for every type and ID without consulting the resource files, so callers
// take their path for an absent resource.
Handle sim_CorvGet1Resource(ResType type, int16_t id) { Note("Get1Resource"); return 0; }
void sim_CorvDrawPicture(Handle picture, const Rect* destination) { Note("DrawPicture"); }
void sim_CorvPlotIcon(const Rect* destination, Handle icon) { Note("PlotIcon"); }
void sim_CorvGetPictureFrame(Handle picture, Rect* frame) { Note("GetPictureFrame"); if (frame != nullptr) *frame = Rect{0, 0, 0, 0}; }
ControlHandle sim_CorvNewControl(GrafPtr port, const Rect* bounds, const unsigned char* title, uint8_t visible, int16_t value, int16_t minimum, int16_t maximum, int16_t kind) { return Make<ControlHandle>("NewControl"); }
ControlHandle sim_CorvGetNewControl(int16_t resourceID, GrafPtr port) { return Make<ControlHandle>("GetNewControl"); }
void sim_CorvDisposeControl(ControlHandle control) { Free("DisposeControl", control); }
void sim_CorvMoveControl(ControlHandle control, int16_t h, int16_t v) { Note("MoveControl"); }
void sim_CorvShowControl(ControlHandle control) { Note("ShowControl"); }
void sim_CorvDraw1Control(ControlHandle control) { Note("Draw1Control"); }
int16_t sim_CorvTrackControl(ControlHandle control, Point start) { Note("TrackControl"); return 0; }
void sim_CorvSetControlValue(ControlHandle control, int16_t value) { Note("SetControlValue"); }
// Stays 0 after SetControlValue, since control blocks store nothing.
int16_t sim_CorvGetControlValue(ControlHandle control) { Note("GetControlValue"); return 0; }
void sim_CorvHiliteControl(ControlHandle control, int16_t part) { Note("HiliteControl"); }
TEHandle sim_CorvTENew(const Rect* destination, const Rect* view) { return Make<TEHandle>("TENew"); }
void sim_CorvTEDispose(TEHandle te) { Note("TEDispose"); }
void sim_CorvTESetText(const char* text, int32_t length, TEHandle te) { Note("TESetText"); }
int32_t sim_CorvTEGetText(TEHandle te, char* buffer, int32_t capacity) { Note("TEGetText"); return 0; }
void sim_CorvTESetSelect(int32_t start, int32_t end, TEHandle te) { Note("TESetSelect"); }
void sim_CorvTEKey(char key, TEHandle te) { Note("TEKey"); }
void sim_CorvTEClick(Point where, uint8_t extend, TEHandle te) { Note("TEClick"); }
void sim_CorvTEActivate(TEHandle te) { Note("TEActivate"); }
void sim_CorvTEDeactivate(TEHandle te) { Note("TEDeactivate"); }
void sim_CorvTEUpdate(const Rect* area, TEHandle te) { Note("TEUpdate"); }
int32_t sim_CorvGetScrap(ResType type, char* buffer, int32_t capacity) { Note("GetScrap"); return -1; }
void sim_CorvTEInsert(const char* text, int32_t length, TEHandle te) { Note("TEInsert"); }
MenuHandle sim_CorvNewMenu(int16_t menuID, const unsigned char* title) { return Make<MenuHandle>("NewMenu"); }
void sim_CorvAppendMenuItem(MenuHandle menu, const unsigned char* text) { Note("AppendMenuItem"); }
void sim_CorvCheckMenuItem(MenuHandle menu, int16_t item, uint8_t checked) { Note("CheckMenuItem"); }
void sim_CorvDisposeMenu(MenuHandle menu) { Free("DisposeMenu", menu); }
int32_t sim_CorvPopUpMenuSelect(MenuHandle menu, int16_t top, int16_t left, int16_t popUpItem) { Note("PopUpMenuSelect"); return 0; }
// The point is left as it is, so local and global coordinates coincide and GlobalToLocal undoes
// nothing.
void sim_CorvLocalToGlobal(Point* point) { Note("LocalToGlobal"); }
void sim_CorvGlobalToLocal(Point* point) { Note("GlobalToLocal"); }
GrafPtr sim_CorvNewPopupWindow(const Rect* bounds) { return Make<GrafPtr>("NewPopupWindow"); }
void sim_CorvDisposePopupWindow(GrafPtr window) { Free("DisposePopupWindow", window); }

}  // extern "C"
