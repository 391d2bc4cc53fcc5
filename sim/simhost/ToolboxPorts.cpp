// The toolbox's state: the call log, ports (host windows, pop-up windows, plain ones) with their
// origins, clip regions, pens, colours and fonts; regions; the mouse script and the coordinate
// conversions; the settings and inspection of SimToolbox.h.
#include <algorithm>
#include <climits>
#include <cstring>
#include <sstream>

#include "State.h"
#include "ToolboxState.h"

namespace simhost::toolbox {

namespace {

// Once the log is full, new lines are dropped and the oldest are kept.
constexpr size_t kLogLimit = 200000;
// Ports larger than this many pixels a side keep their state but have no pixels.
constexpr int32_t kMaxCanvasSide = 8192;
constexpr std::array<uint8_t, 8> kBlack{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr std::array<uint8_t, 8> kWhite{};

// The clip region a port starts with: every local point the toolbox can name.
Region WideOpen() { return Region(Box{INT16_MIN, INT16_MIN, INT16_MAX, INT16_MAX}); }

// Saturates instead of wrapping, so 40000 becomes 32767 and not a negative coordinate.
int16_t Clamp16(int32_t value) { return int16_t(std::clamp<int32_t>(value, INT16_MIN, INT16_MAX)); }

Rect ToRect(const Box& b) { return Rect{Clamp16(b.top), Clamp16(b.left), Clamp16(b.bottom), Clamp16(b.right)}; }

// Prints in the field order of Rect: top, left, bottom, right.
std::string RectText(const Rect* r) {
    if (r == nullptr) return "null";
    std::ostringstream text;
    text << r->top << ' ' << r->left << ' ' << r->bottom << ' ' << r->right;
    return text.str();
}

// Builds the port only; the caller chooses its key, its global position and its entry in the port
// table.
Port NewPort(PortKind kind, int32_t width, int32_t height) {
    Port p;
    p.kind = kind;
    p.width = width;
    p.height = height;
    p.clip = WideOpen();
    p.penPat = kBlack;
    p.backPat = kWhite;
    // A larger port is left without a canvas, so everything that draws or reads pixels must check
    // for null first.
    if (width <= kMaxCanvasSide && height <= kMaxCanvasSide) p.canvas = NewCanvas(width, height);
    return p;
}

// Only the address matters: it serves as the key in the port table, and the 16 bytes are not used
// as a real port structure. FreePortKey must release it as the char array it was allocated as.
GrafPtr NewPortKey() {
    // A block of the stand-in's heap is an address no host window's port can have.
    return reinterpret_cast<GrafPtr>(new char[16]());
}

// Unknown ports are ignored. The caller must hold the toolbox's lock.
void FreePortKey(ToolboxState& t, GrafPtr port) {
    const auto it = t.ports.find(port);
    if (it == t.ports.end()) return;
    // A host window's key belongs to whoever passed it to AddWindowPort, so only keys made by
    // NewPortKey are deleted. The kind is read now because the entry is gone after the erase.
    const bool ownKey = it->second.kind != PortKind::Window;
    t.ports.erase(it);
    // Otherwise a later allocation at the same address could become the current port without a
    // SetPort.
    if (t.current == port) t.current = nullptr;
    if (ownKey) delete[] reinterpret_cast<char*>(port);
}

// Holds the toolbox's mutex for the scope of each entry point. The helpers that take a
// ToolboxState expect it to be held already and do not lock again, as the mutex is not recursive.
struct Locked {
    ToolboxState& t = TheToolbox();
    std::lock_guard<std::mutex> guard{t.mutex};
};

// Shared body of the three combining calls. The result must be an existing region and may be the
// same as an operand, because the operation returns a new value before anything is assigned. If
// one handle is unknown, nothing changes.
void RegionOp(const char* name, RgnHandle a, RgnHandle b, RgnHandle result, Region (*op)(const Region&, const Region&)) {
    Locked l;
    Note(l.t, name);
    Region* ra = RegionOf(l.t, a);
    Region* rb = RegionOf(l.t, b);
    Region* rr = RegionOf(l.t, result);
    if (ra == nullptr || rb == nullptr || rr == nullptr) return ToolboxMisuse(std::string(name) + ": unknown region");
    *rr = op(*ra, *rb);
}

std::string ColourText(const char* name, const RGBColor* c) {
    if (c == nullptr) return std::string(name) + " null";
    return std::string(name) + " " + std::to_string(c->red) + " " + std::to_string(c->green) + " " +
           std::to_string(c->blue);
}
}  // namespace

// Allocated once and deliberately not deleted, so no destructor runs at exit while other code may
// still use the state.
ToolboxState& TheToolbox() {
    static ToolboxState* state = new ToolboxState();
    return *state;
}

// Call with the toolbox's lock held; the log has no lock of its own.
void Note(ToolboxState& t, std::string line) {
    if (t.log.size() < kLogLimit) t.log.push_back(std::move(line));
}

// Takes the mutex of the general state, and is called here while the toolbox's is held. The order
// is therefore toolbox first, then state; taking them the other way round elsewhere could
// deadlock.
void ToolboxMisuse(const std::string& text) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    Misuse(s, "toolbox: " + text);
}

// A handle is the address of a Region in disguise. It is looked up in the set before the cast, so
// an unknown or disposed handle is not dereferenced.
Region* RegionOf(ToolboxState& t, RgnHandle rgn) {
    if (rgn == nullptr || t.regions.count(rgn) == 0) return nullptr;
    return reinterpret_cast<Region*>(rgn);
}

// The pointer leads into the port table, so use it only under the lock and not after the port is
// removed.
Port* PortOf(ToolboxState& t, GrafPtr port) {
    const auto it = t.ports.find(port);
    return it == t.ports.end() ? nullptr : &it->second;
}

// Looks the key up on every call, since SetPort also stores keys that are not in the table. Such a
// key gives null here, just like no port.
Port* CurrentPort(ToolboxState& t) { return t.current == nullptr ? nullptr : PortOf(t, t.current); }

// The clip is kept in local coordinates and moved to pixels here, then cut to the port's area.
// With origin 10, 20 a clip from 10, 20 to 60, 70 becomes 0, 0 to 50, 50.
Region EffectiveClip(const Port& p) {
    return Region::Sect(p.clip.Offset(-p.originH, -p.originV), Region(Box{0, 0, p.width, p.height}));
}

// Rect lists top first and Box lists left first, so the order changes here.
Box FromRect(const Rect& r) { return Box{r.left, r.top, r.right, r.bottom}; }

// The origin is the local coordinate of the top left pixel, so subtracting it gives pixels.
Box ToPixels(const Port& p, const Box& local) {
    return Box{local.left - p.originH, local.top - p.originV, local.right - p.originH, local.bottom - p.originV};
}

Box ToPixels(const Port& p, const Rect& r) { return ToPixels(p, FromRect(r)); }

// Reads the script without moving it. Before the first step it answers the first entry, so the
// position is already right when a press is about to be tracked.
SimMouseStep MouseNow(const ToolboxState& t) {
    if (t.script.empty()) return SimMouseStep{0, 0, 0, 0};
    if (t.step < 0) return t.script.front();
    if (size_t(t.step) < t.script.size()) return t.script[size_t(t.step)];
    SimMouseStep last = t.script.back();
    // After the script ends the mouse stays where it was with the button up, which lets a loop
    // that waits for release finish.
    last.down = 0;
    return last;
}

SimMouseStep NextMouseStep(ToolboxState& t) {
    // Stops one past the last entry. With two entries the step goes -1, 0, 1, 2 and then stays at
    // 2, where MouseNow answers the released state.
    if (size_t(t.step + 1) <= t.script.size()) ++t.step;
    return MouseNow(t);
}

// Goes through the port's top left pixel, which is globalH in global and originH in local
// coordinates. With globalH 500 and originH 10, global 520 becomes local 30. LocalToGlobal is the
// exact inverse.
void GlobalToLocal(const Port& p, int32_t& h, int32_t& v) {
    h = h - p.globalH + p.originH;
    v = v - p.globalV + p.originV;
}

void LocalToGlobal(const Port& p, int32_t& h, int32_t& v) {
    h = h - p.originH + p.globalH;
    v = v - p.originV + p.globalV;
}

// The first byte is the length, so the text may contain zero bytes and has at most 255 characters.
std::string FromPascal(const unsigned char* text) {
    if (text == nullptr) return std::string();
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// Copies the block under the state's mutex, so callers can work on the bytes after it is released.
// The handle is dereferenced only once it is found in the table. When the answer is false, the
// vector is left as it was.
bool HandleBytes(Handle h, std::vector<uint8_t>& bytes) {
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.mutex);
    const auto it = s.handles.find(h);
    if (h == nullptr || it == s.handles.end()) return false;
    const auto* data = reinterpret_cast<const uint8_t*>(*h);
    bytes.assign(data, data + it->second.size);
    return true;
}

// Uses the caller's pointer as the key without taking ownership. Adding a key again replaces its
// port and its drawing state.
void AddWindowPort(GrafPtr port, int32_t width, int32_t height) {
    if (port == nullptr) return;
    Locked l;
    Port p = NewPort(PortKind::Window, width, height);
    // Windows are laid side by side in global coordinates, so they do not overlap at first: after
    // one 640 wide, the next starts at 640.
    p.globalH = l.t.nextWindowH;
    l.t.nextWindowH += width;
    l.t.ports[port] = std::move(p);
    Note(l.t, "OpenWindowPort " + std::to_string(width) + " " + std::to_string(height));
}

void RemovePort(GrafPtr port) {
    Locked l;
    FreePortKey(l.t, port);
}

void ResetToolbox() {
    Locked l;
    ToolboxState& t = l.t;
    t.log.clear();
    // The keys are collected first because FreePortKey erases from the table, which would
    // invalidate the iterator of a loop over it.
    std::vector<GrafPtr> ports;
    for (const auto& entry : t.ports) ports.push_back(entry.first);
    for (GrafPtr port : ports) FreePortKey(t, port);
    t.current = nullptr;
    t.nextWindowH = 0;
    // The objects are deleted before the set is cleared, since the set holds the only record of
    // them.
    for (RgnHandle rgn : t.regions) delete reinterpret_cast<Region*>(rgn);
    t.regions.clear();
    // Runs with the toolbox's lock held, so it must not take that lock itself.
    ResetControls(t);
    t.script.clear();
    t.step = -1;
    t.popupAnswer = -1;
}

}  // namespace simhost::toolbox

// The one declaration of the reset for State.cpp.
namespace simhost {
void ResetToolbox() { toolbox::ResetToolbox(); }
}  // namespace simhost

using namespace simhost::toolbox;

extern "C" {

// ---- Settings and inspection ----------------------------------------------------------------
void sim_mouse_script(const SimMouseStep* steps, int32_t count) {
    Locked l;
    l.t.script.clear();
    if (steps != nullptr && count > 0) l.t.script.assign(steps, steps + count);
    // -1 means that Button has not been called since the script was set.
    l.t.step = -1;
}

int32_t sim_mouse_script_remaining(void) {
    Locked l;
    // Counts the entries Button has not reached: with three entries and one call, 3 - 1 = 2. The
    // minimum keeps the answer at 0 once the step is past the end.
    return int32_t(l.t.script.size()) - std::min<int32_t>(l.t.step + 1, int32_t(l.t.script.size()));
}

void sim_popup_menu_answer(int32_t item) {
    Locked l;
    // All negative values are stored as -1, the value the reset also uses.
    l.t.popupAnswer = item < 0 ? -1 : item;
}

void sim_scrap_set(uint32_t type, const char* data, int32_t length) {
    Locked l;
    // A negative length, or a length without data, removes the entry. Length 0 stores an empty
    // entry, which is not the same as none.
    if (length < 0 || (data == nullptr && length > 0))
        l.t.scrap.erase(type);
    else
        l.t.scrap[type] = std::string(data == nullptr ? "" : data, size_t(length));
}

GrafPtr sim_port_new(int32_t width, int32_t height) {
    // Unlike a window, a plain port that is too large is refused outright instead of being made
    // without pixels. A side of 0 is accepted.
    if (width < 0 || height < 0 || width > kMaxCanvasSide || height > kMaxCanvasSide) return nullptr;
    Locked l;
    GrafPtr key = NewPortKey();
    l.t.ports[key] = NewPort(PortKind::Plain, width, height);
    return key;
}

void sim_port_dispose(GrafPtr port) {
    Locked l;
    const Port* p = PortOf(l.t, port);
    // Windows and pop-up windows are left alone here, without a report.
    if (p != nullptr && p->kind == PortKind::Plain) FreePortKey(l.t, port);
}

void sim_port_set_global(GrafPtr port, int32_t h, int32_t v) {
    Locked l;
    // Changes only the coordinate conversions; the pixels, the origin and other ports stay as they
    // are.
    if (Port* p = PortOf(l.t, port)) {
        p->globalH = h;
        p->globalV = v;
    }
}

// Takes pixels counted from the top left corner, whatever the origin is. Answers -1 for a point
// outside, an unknown port or one without a canvas.
int32_t sim_port_pixel(GrafPtr port, int32_t x, int32_t y) {
    Locked l;
    const Port* p = PortOf(l.t, port);
    if (p == nullptr || p->canvas == nullptr || x < 0 || y < 0 || x >= p->width || y >= p->height) return -1;
    return p->canvas->Pixel(x, y);
}

int32_t sim_port_save_png(GrafPtr port, const char* path) {
    Locked l;
    const Port* p = PortOf(l.t, port);
    if (p == nullptr || p->canvas == nullptr || path == nullptr) return SIM_ERR_PARAM;
    return p->canvas->SavePng(path);
}

int32_t sim_toolbox_log_count(void) {
    Locked l;
    return int32_t(l.t.log.size());
}

int32_t sim_toolbox_log_line(int32_t index, char* buf, int32_t cap) {
    Locked l;
    // The 1 is subtracted so that a wrong index can be told from a line that is empty.
    if (index < 0 || size_t(index) >= l.t.log.size()) return simhost::CopyOut("", buf, cap) - 1;
    return simhost::CopyOut(l.t.log[size_t(index)], buf, cap);
}

// Counts regions, controls, edits, menus and pop-up windows. Host windows and plain ports are left
// out.
int32_t sim_toolbox_live_count(void) {
    Locked l;
    size_t live = l.t.regions.size() + l.t.controls.size() + l.t.edits.size() + l.t.menus.size();
    for (const auto& entry : l.t.ports)
        if (entry.second.kind == PortKind::Popup) ++live;
    return int32_t(live);
}

// ---- Ports and origins ------------------------------------------------------------------------
void sim_CorvGetPort(GrafPtr* port) {
    Locked l;
    Note(l.t, "GetPort");
    if (port != nullptr) *port = l.t.current;
}

void sim_CorvSetPort(GrafPtr port) {
    Locked l;
    // An unknown port is reported but still becomes current, and later calls then behave as if
    // there were none. Null is accepted without a report.
    if (port != nullptr && PortOf(l.t, port) == nullptr) ToolboxMisuse("SetPort: unknown port");
    std::ostringstream text;
    text << "SetPort " << static_cast<const void*>(port);
    Note(l.t, text.str());
    l.t.current = port;
}

void sim_CorvSetOrigin(int16_t h, int16_t v) {
    Locked l;
    Note(l.t, "SetOrigin " + std::to_string(h) + " " + std::to_string(v));
    // Moves the local coordinates, not the pixels already drawn. The clip is not adjusted, so it
    // shifts over the pixels: a clip from 0 to 50 with the origin at 10 reaches only up to pixel
    // 40.
    if (Port* p = CurrentPort(l.t)) {
        p->originH = h;
        p->originV = v;
    }
}

void sim_CorvGetOrigin(Point* origin) {
    Locked l;
    Note(l.t, "GetOrigin");
    const Port* p = CurrentPort(l.t);
    // Point takes the vertical value first.
    if (origin != nullptr) *origin = p ? Point{Clamp16(p->originV), Clamp16(p->originH)} : Point{0, 0};
}

// The bounds are in local coordinates, so they follow the origin: 100 by 50 with origin 10, 20
// gives left 10, top 20, right 110, bottom 70.
void sim_CorvGetPortBounds(GrafPtr port, Rect* bounds) {
    Locked l;
    Note(l.t, "GetPortBounds");
    const Port* p = PortOf(l.t, port);
    if (bounds == nullptr) return;
    *bounds = p ? ToRect(Box{p->originH, p->originV, p->originH + p->width, p->originV + p->height}) : Rect{0, 0, 0, 0};
}

// ---- Regions and clipping -----------------------------------------------------------------------
RgnHandle sim_CorvNewRgn(void) {
    Locked l;
    Note(l.t, "NewRgn");
    auto rgn = reinterpret_cast<RgnHandle>(new Region());
    // Only handles in this set are accepted by RegionOf, and the reset deletes what is still in
    // it.
    l.t.regions.insert(rgn);
    return rgn;
}

void sim_CorvDisposeRgn(RgnHandle rgn) {
    Locked l;
    Note(l.t, "DisposeRgn");
    Region* r = RegionOf(l.t, rgn);
    if (r == nullptr) {
        ToolboxMisuse("DisposeRgn: unknown region");
        return;
    }
    // The handle leaves the set before its memory is freed, so a second DisposeRgn is reported as
    // unknown instead of deleting twice.
    l.t.regions.erase(rgn);
    delete r;
}

void sim_CorvRectRgn(RgnHandle rgn, const Rect* rect) {
    Locked l;
    Note(l.t, "RectRgn " + RectText(rect));
    Region* r = RegionOf(l.t, rgn);
    if (r == nullptr || rect == nullptr) return ToolboxMisuse("RectRgn: unknown region or no rectangle");
    *r = Region(FromRect(*rect));
}

void sim_CorvCopyRgn(RgnHandle from, RgnHandle to) {
    Locked l;
    Note(l.t, "CopyRgn");
    Region* a = RegionOf(l.t, from);
    Region* b = RegionOf(l.t, to);
    if (a == nullptr || b == nullptr) return ToolboxMisuse("CopyRgn: unknown region");
    *b = *a;
}

// These three need a result region made by NewRgn beforehand; they do not create one.
void sim_CorvSectRgn(RgnHandle a, RgnHandle b, RgnHandle result) { RegionOp("SectRgn", a, b, result, &Region::Sect); }
void sim_CorvUnionRgn(RgnHandle a, RgnHandle b, RgnHandle result) { RegionOp("UnionRgn", a, b, result, &Region::Union); }
void sim_CorvDiffRgn(RgnHandle a, RgnHandle b, RgnHandle result) { RegionOp("DiffRgn", a, b, result, &Region::Diff); }

uint8_t sim_CorvEmptyRgn(RgnHandle rgn) {
    Locked l;
    Note(l.t, "EmptyRgn");
    const Region* r = RegionOf(l.t, rgn);
    if (r == nullptr) ToolboxMisuse("EmptyRgn: unknown region");
    // An unknown region counts as empty, in addition to the report.
    return r == nullptr || r->Empty() ? 1 : 0;
}

// Fills the caller's region with the clip in local coordinates, ready to be given back to SetClip.
// Without a current port it gets the wide open region.
void sim_CorvGetClip(RgnHandle rgn) {
    Locked l;
    Note(l.t, "GetClip");
    Region* r = RegionOf(l.t, rgn);
    if (r == nullptr) return ToolboxMisuse("GetClip: unknown region");
    const Port* p = CurrentPort(l.t);
    *r = p ? p->clip : WideOpen();
}

void sim_CorvSetClip(RgnHandle rgn) {
    Locked l;
    Note(l.t, "SetClip");
    const Region* r = RegionOf(l.t, rgn);
    if (r == nullptr) return ToolboxMisuse("SetClip: unknown region");
    // The port stores its own Region, so the caller may dispose of the handle afterwards.
    if (Port* p = CurrentPort(l.t)) p->clip = *r;
}

void sim_CorvClipRect(const Rect* rect) {
    Locked l;
    Note(l.t, "ClipRect " + RectText(rect));
    if (rect == nullptr) return ToolboxMisuse("ClipRect: no rectangle");
    // Replaces the clip rather than narrowing it.
    if (Port* p = CurrentPort(l.t)) p->clip = Region(FromRect(*rect));
}

void sim_CorvGetRegionBounds(RgnHandle rgn, Rect* bounds) {
    Locked l;
    Note(l.t, "GetRegionBounds");
    const Region* r = RegionOf(l.t, rgn);
    if (r == nullptr) ToolboxMisuse("GetRegionBounds: unknown region");
    // An unknown region still gives a defined answer, the zero rectangle.
    if (bounds != nullptr) *bounds = r ? ToRect(r->Bounds()) : Rect{0, 0, 0, 0};
}

// ---- Pen and colours ----------------------------------------------------------------------------
void sim_CorvPenNormal(void) {
    Locked l;
    Note(l.t, "PenNormal");
    // Resets size, mode and pattern only; the colours and the background pattern are kept.
    if (Port* p = CurrentPort(l.t)) {
        p->penWidth = p->penHeight = 1;
        p->penMode = kPatCopy;
        p->penPat = kBlack;
    }
}

void sim_CorvPenSize(int16_t width, int16_t height) {
    Locked l;
    Note(l.t, "PenSize " + std::to_string(width) + " " + std::to_string(height));
    if (Port* p = CurrentPort(l.t)) {
        // Negative sizes are stored as 0.
        p->penWidth = std::max<int16_t>(width, 0);
        p->penHeight = std::max<int16_t>(height, 0);
    }
}

void sim_CorvPenMode(int16_t mode) {
    Locked l;
    Note(l.t, "PenMode " + std::to_string(mode));
    if (Port* p = CurrentPort(l.t)) p->penMode = mode;
}

void sim_CorvPenPat(const Pattern* pattern) {
    Locked l;
    Note(l.t, "PenPat");
    if (pattern == nullptr) return ToolboxMisuse("PenPat: no pattern");
    // The eight bytes are copied, so the caller's pattern need not stay alive.
    if (Port* p = CurrentPort(l.t)) std::memcpy(p->penPat.data(), pattern->pat, 8);
}

void sim_CorvBackPat(const Pattern* pattern) {
    Locked l;
    Note(l.t, "BackPat");
    if (pattern == nullptr) return ToolboxMisuse("BackPat: no pattern");
    if (Port* p = CurrentPort(l.t)) std::memcpy(p->backPat.data(), pattern->pat, 8);
}

void sim_CorvRGBForeColor(const RGBColor* colour) {
    Locked l;
    // Logged before the check, so a null colour also leaves a line in the log.
    Note(l.t, ColourText("RGBForeColor", colour));
    if (colour == nullptr) return ToolboxMisuse("RGBForeColor: no colour");
    if (Port* p = CurrentPort(l.t)) p->fore = Rgb{colour->red, colour->green, colour->blue};
}

void sim_CorvRGBBackColor(const RGBColor* colour) {
    Locked l;
    Note(l.t, ColourText("RGBBackColor", colour));
    if (colour == nullptr) return ToolboxMisuse("RGBBackColor: no colour");
    if (Port* p = CurrentPort(l.t)) p->back = Rgb{colour->red, colour->green, colour->blue};
}

void sim_CorvGetForeColor(RGBColor* colour) {
    Locked l;
    Note(l.t, "GetForeColor");
    const Port* p = CurrentPort(l.t);
    // Without a current port the answer is black, and white for the background in GetBackColor.
    const Rgb c = p ? p->fore : Rgb{0, 0, 0};
    if (colour != nullptr) *colour = RGBColor{c.red, c.green, c.blue};
}

void sim_CorvGetBackColor(RGBColor* colour) {
    Locked l;
    Note(l.t, "GetBackColor");
    const Port* p = CurrentPort(l.t);
    const Rgb c = p ? p->back : Rgb{65535, 65535, 65535};
    if (colour != nullptr) *colour = RGBColor{c.red, c.green, c.blue};
}

// ---- Text settings --------------------------------------------------------------------------------
void sim_CorvTextFont(int16_t font) {
    Locked l;
    Note(l.t, "TextFont " + std::to_string(font));
    if (Port* p = CurrentPort(l.t)) p->font.number = font;
}

void sim_CorvTextSize(int16_t size) {
    Locked l;
    Note(l.t, "TextSize " + std::to_string(size));
    // Size 0 is the system size.
    if (Port* p = CurrentPort(l.t)) p->font.size = size <= 0 ? int16_t(12) : size;
}

void sim_CorvTextFace(int16_t style) {
    Locked l;
    Note(l.t, "TextFace " + std::to_string(style));
    if (Port* p = CurrentPort(l.t)) p->font.style = style;
}

void sim_CorvGetFontInfo(FontInfo* info) {
    Locked l;
    Note(l.t, "GetFontInfo");
    const Port* p = CurrentPort(l.t);
    // Without a current port the metrics are those of a default Font.
    const FontMetrics m = Metrics(p ? p->font : Font{});
    if (info != nullptr) *info = FontInfo{m.ascent, m.descent, m.widMax, m.leading};
}

// ---- The mouse and the keyboard ---------------------------------------------------------------------
uint8_t sim_CorvButton(void) {
    Locked l;
    // Button is the call that moves the script on. GetMouse and CurrentModifiers then read the
    // same entry, so a loop that calls Button first sees a matching button, position and modifier
    // state on each pass.
    const SimMouseStep step = NextMouseStep(l.t);
    Note(l.t, "Button " + std::to_string(step.down ? 1 : 0));
    return step.down ? 1 : 0;
}

void sim_CorvGetMouse(Point* where) {
    Locked l;
    const SimMouseStep step = MouseNow(l.t);
    int32_t h = step.h, v = step.v;
    // Without a current port the position stays global. The log gets the value before it is
    // clamped to 16 bits.
    if (const Port* p = CurrentPort(l.t)) GlobalToLocal(*p, h, v);
    Note(l.t, "GetMouse " + std::to_string(h) + " " + std::to_string(v));
    if (where != nullptr) *where = Point{Clamp16(v), Clamp16(h)};
}

uint16_t sim_CorvCurrentModifiers(void) {
    Locked l;
    Note(l.t, "CurrentModifiers");
    return MouseNow(l.t).modifiers;
}

// ---- Coordinates, pop-up windows ---------------------------------------------------------------------
void sim_CorvLocalToGlobal(Point* point) {
    Locked l;
    Note(l.t, "LocalToGlobal");
    const Port* p = CurrentPort(l.t);
    if (point == nullptr || p == nullptr) return;
    // Widened to 32 bits so that the sums cannot overflow before they are clamped.
    int32_t h = point->h, v = point->v;
    LocalToGlobal(*p, h, v);
    *point = Point{Clamp16(v), Clamp16(h)};
}

void sim_CorvGlobalToLocal(Point* point) {
    Locked l;
    Note(l.t, "GlobalToLocal");
    const Port* p = CurrentPort(l.t);
    if (point == nullptr || p == nullptr) return;
    // Without a current port the point has been left unchanged above, so it stays global.
    int32_t h = point->h, v = point->v;
    GlobalToLocal(*p, h, v);
    *point = Point{Clamp16(v), Clamp16(h)};
}

GrafPtr sim_CorvNewPopupWindow(const Rect* bounds) {
    Locked l;
    Note(l.t, "NewPopupWindow " + RectText(bounds));
    if (bounds == nullptr) {
        ToolboxMisuse("NewPopupWindow: no bounds");
        return nullptr;
    }
    const Box b = FromRect(*bounds);
    // Reversed bounds give null without a misuse report, while equal edges are allowed and make a
    // port with a side of 0.
    if (b.right < b.left || b.bottom < b.top) return nullptr;
    GrafPtr key = NewPortKey();
    Port p = NewPort(PortKind::Popup, b.right - b.left, b.bottom - b.top);
    // The bounds are global, so their top left corner becomes the port's global position. The new
    // port does not become current.
    p.globalH = b.left;
    p.globalV = b.top;
    l.t.ports[key] = std::move(p);
    return key;
}

void sim_CorvDisposePopupWindow(GrafPtr window) {
    Locked l;
    Note(l.t, "DisposePopupWindow");
    const Port* p = PortOf(l.t, window);
    // Checks the kind so that a window or a plain port cannot be freed through this call.
    if (p == nullptr || p->kind != PortKind::Popup) return ToolboxMisuse("DisposePopupWindow: not a pop-up window");
    // Also clears the current port if it was this one, so call SetPort again before drawing.
    FreePortKey(l.t, window);
}

}  // extern "C"
