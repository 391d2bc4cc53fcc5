// Toolbox controls (push buttons, check boxes, radio buttons), edit records with the clipboard,
// and pop-up menus; their tracking follows the mouse script.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "State.h"
#include "ToolboxState.h"

namespace simhost::toolbox {

namespace {

// Each entry point below makes one of these first and so holds the mutex until it returns. The
// order of the members matters, since the guard's initialiser uses t. A std::mutex can't be locked
// twice by one thread, so the helpers take a ToolboxState& and must not make a second Locked.
struct Locked {
    ToolboxState& t = TheToolbox();
    std::lock_guard<std::mutex> guard{t.mutex};
};

// Part codes of TrackControl.
constexpr int16_t kButtonPart = 10;
// Radio buttons report this part too; PartOf tells push buttons from the rest.
constexpr int16_t kCheckBoxPart = 11;
// A control with this highlight is drawn grey, and TrackControl returns 0 for it.
constexpr int16_t kInactiveHilite = 255;
// Edit records hold at most this many characters.
constexpr size_t kEditLimit = 32767;
// Menus: the height of an item and what an item's box adds to its text's width.
constexpr int32_t kMenuItemHeight = 16;
constexpr int32_t kMenuExtraWidth = 32;
constexpr uint32_t kMenuItemMask = 0xFFFF;

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{65535, 65535, 65535};
constexpr Rgb kGrey{32768, 32768, 32768};
const Font kSystemFont{0, 12, 0};

// A handle here is just a unique address: 16 zeroed bytes that serve as the key of a map, while
// the record itself lives in the map. The block has to be given back through FreeKey.
template <typename H>
H NewKey() {
    return reinterpret_cast<H>(new char[16]());
}
template <typename H>
void FreeKey(H key) {
    // The cast back to char* is needed because the block was allocated as a char array.
    delete[] reinterpret_cast<char*>(key);
}

// An empty box gives a shape without elements, which FillShape skips.
Shape BoxShape(const Box& b) {
    Shape s;
    if (!b.Empty()) s.AddBox(b);
    return s;
}

// ---- Controls ----------------------------------------------------------------------------------
int16_t PartOf(const Control& c) { return c.kind == kPushButtonKind ? kButtonPart : kCheckBoxPart; }

// The right and bottom edges are outside: a box from 10 to 20 holds 10 to 19, so controls that
// touch don't share a point.
bool Inside(const Box& b, int32_t h, int32_t v) { return h >= b.left && h < b.right && v >= b.top && v < b.bottom; }

// Paints the whole control from its record into the control's own port, which need not be the
// current one. Callers change the record first and then call this; a hidden control or one whose
// port is gone draws nothing.
void DrawControl(ToolboxState& t, const Control& c) {
    Port* p = PortOf(t, c.port);
    if (p == nullptr || !c.visible) return;
    const FontMetrics m = Metrics(kSystemFont);
    const Box b = c.bounds;
    const Rgb ink = c.hilite == kInactiveHilite ? kGrey : kBlack;
    // White goes down first, so an old check mark or highlight disappears and the inversion
    // further down starts from a clean box instead of undoing the last one.
    FillShape(*p, BoxShape(ToPixels(*p, b)), SolidInk(kWhite));
    // Centres the line of text by its ascent and descent. With top 0, bottom 20, ascent 10 and
    // descent 2 the baseline is 14, so the text spans 4 to 16.
    const int32_t baseline = (b.top + b.bottom + m.ascent - m.descent) / 2;
    const int32_t width = MeasureText(c.title, kSystemFont);
    if (c.kind == kCheckBoxKind || c.kind == kRadioButtonKind) {
        const int32_t mid = (b.top + b.bottom) / 2;
        // A square of 12 by 12 centred on the control's height. The title starts at left + 18,
        // which leaves 4 between the mark and the text.
        const Box mark{b.left + 2, mid - 6, b.left + 14, mid + 6};
        const Box px = ToPixels(*p, mark);
        if (c.kind == kCheckBoxKind) {
            FrameBox(*p, mark, SolidInk(ink));
            if (c.value != 0) {
                // The pen of 1 by 1 hangs to the right of and below its point, so ending at right
                // - 3 leaves two free columns, the same as starting at left + 2 does on the other
                // side.
                FillShape(*p, LineShape(px.left + 2, px.top + 2, px.right - 3, px.bottom - 3, 1, 1), SolidInk(ink));
                FillShape(*p, LineShape(px.right - 3, px.top + 2, px.left + 2, px.bottom - 3, 1, 1), SolidInk(ink));
            }
        } else {
            Shape ring;
            ring.AddOval(px);
            // The inner oval cuts out the middle, as in FrameShape, leaving a ring one pixel
            // thick.
            ring.AddOval(Box{px.left + 1, px.top + 1, px.right - 1, px.bottom - 1});
            FillShape(*p, ring, SolidInk(ink));
            if (c.value != 0) {
                Shape dot;
                // Three pixels in from the edge: one for the ring and two of white between ring
                // and dot.
                dot.AddOval(Box{px.left + 3, px.top + 3, px.right - 3, px.bottom - 3});
                FillShape(*p, dot, SolidInk(ink));
            }
        }
        DrawLocalText(*p, b.left + 18, baseline, c.title, kSystemFont, ink);
    } else {
        FrameBox(*p, b, SolidInk(ink));
        // Centred by the measured width; a title wider than the button starts to the left of its
        // box.
        DrawLocalText(*p, (b.left + b.right - width) / 2, baseline, c.title, kSystemFont, ink);
        // Whatever part number is stored, a value other than 0 and 255 shows the button as
        // pressed. The inversion stops one pixel inside the box to keep the frame.
        if (c.hilite != 0 && c.hilite != kInactiveHilite) {
            Ink invert = SolidInk(kWhite);
            invert.invert = true;
            FillShape(*p, BoxShape(ToPixels(*p, Box{b.left + 1, b.top + 1, b.right - 1, b.bottom - 1})), invert);
        }
    }
}

// The handle is compared as a key and not read through, so an unknown or disposed one is reported
// and gives null. The pointer returned leads into the map and must not be used after the entry is
// erased.
Control* ControlOf(ToolboxState& t, ControlHandle handle, const char* name) {
    const auto it = t.controls.find(handle);
    if (it != t.controls.end()) return &it->second;
    ToolboxMisuse(std::string(name) + ": unknown control");
    return nullptr;
}

// The shared last step of NewControl and GetNewControl: limits the value, stores the record under
// a new key and draws it at once if it is visible.
ControlHandle AddControl(ToolboxState& t, Control c) {
    // std::clamp needs its low bound not above its high one, hence the inner max. With minimum 5
    // and maximum 0 the range becomes 5 to 5, and the value 5.
    c.value = std::clamp(c.value, c.minimum, std::max(c.minimum, c.maximum));
    ControlHandle handle = NewKey<ControlHandle>();
    const Control& stored = t.controls[handle] = std::move(c);
    DrawControl(t, stored);
    return handle;
}

// ---- Edit records --------------------------------------------------------------------------------
EditRecord* EditOf(ToolboxState& t, TEHandle te, const char* name) {
    const auto it = t.edits.find(te);
    if (it != t.edits.end()) return &it->second;
    ToolboxMisuse(std::string(name) + ": unknown edit record");
    return nullptr;
}

// The caret offset nearest to a local horizontal position (the first of two as near).
int32_t OffsetAt(const EditRecord& e, int32_t h) {
    // Widths of all prefixes, with the empty one first, so index i is the place of the caret
    // before character i.
    const std::vector<int32_t> widths = MeasurePrefixes(e.text, e.font);
    int32_t best = 0;
    int32_t bestDistance = INT32_MAX;
    for (size_t i = 0; i <= e.text.size(); ++i) {
        const int32_t x = e.destination.left + widths[i];
        const int32_t distance = std::abs(x - h);
        // The strict comparison keeps the earlier of two equal distances: with widths 0, 8 and 16
        // from the left edge, 4 gives offset 0 and 5 gives offset 1. Positions beyond either end
        // of the text give the first or last offset.
        if (distance < bestDistance) {
            best = int32_t(i);
            bestDistance = distance;
        }
    }
    return best;
}

// Redraws the record as a single line in its own port, limited to the view and, unless area is
// null, to that area as well.
void DrawEdit(ToolboxState& t, const EditRecord& e, const Box* area) {
    Port* p = PortOf(t, e.port);
    if (p == nullptr) return;
    // The port's clip is narrowed for the time of the drawing, because FillShape and DrawLocalText
    // take their clip from the port. A return added before the last line would leave the port
    // clipped to this view.
    const Region saved = p->clip;
    Region clip = Region::Sect(p->clip, Region(e.view));
    if (area != nullptr) clip = Region::Sect(clip, Region(*area));
    p->clip = clip;
    const FontMetrics m = Metrics(e.font);
    FillShape(*p, BoxShape(ToPixels(*p, e.view)), SolidInk(p->back));
    const int32_t x = e.destination.left;
    DrawLocalText(*p, x, e.destination.top + m.ascent, e.text, e.font, p->fore);
    if (e.active) {
        // Both offsets must lie within the text, since substr throws when it starts past the end
        // and the widths would be wrong otherwise. The code that sets them keeps 0 <= selStart <=
        // selEnd <= size.
        const int32_t from = x + MeasureText(e.text.substr(0, size_t(e.selStart)), e.font);
        const int32_t to = x + MeasureText(e.text.substr(0, size_t(e.selEnd)), e.font);
        const int32_t bottom = e.destination.top + m.ascent + m.descent;
        // An empty selection is a caret one pixel wide; otherwise the selected stretch is inverted
        // over the text already drawn.
        if (from == to) {
            FillShape(*p, BoxShape(ToPixels(*p, Box{from, e.destination.top, from + 1, bottom})), SolidInk(p->fore));
        } else {
            Ink invert = SolidInk(kWhite);
            invert.invert = true;
            FillShape(*p, BoxShape(ToPixels(*p, Box{from, e.destination.top, to, bottom})), invert);
        }
    }
    p->clip = saved;
}

// Puts the given text in place of the selection and leaves the caret behind it: "abcd" with 1 to 3
// selected and "X" becomes "aXd" with the caret at 2. With an empty string it deletes.
void Replace(EditRecord& e, const std::string& with) {
    std::string text = e.text.substr(0, size_t(e.selStart)) + with + e.text.substr(size_t(e.selEnd));
    // A result over the limit is refused whole, with text and selection left as they were.
    if (text.size() > kEditLimit) return;
    e.text = std::move(text);
    e.selStart = e.selEnd = e.selStart + int32_t(with.size());
}

// ---- Menus -----------------------------------------------------------------------------------------
Menu* MenuOf(ToolboxState& t, MenuHandle menu, const char* name) {
    const auto it = t.menus.find(menu);
    if (it != t.menus.end()) return &it->second;
    ToolboxMisuse(std::string(name) + ": unknown menu");
    return nullptr;
}

// Packs the menu's number into the high 16 bits and the item, counted from 1, into the low ones:
// menu 128 and item 3 give 8388611. An item outside the menu gives 0, which means no choice.
int32_t MenuResult(const Menu& m, int32_t item) {
    if (item < 1 || size_t(item) > m.items.size()) return 0;
    // The cast to uint16_t keeps a negative menu number from spreading its sign beyond 16 bits.
    return int32_t((uint32_t(uint16_t(m.id)) << 16) | (uint32_t(item) & kMenuItemMask));
}

}  // namespace

// Takes no lock of its own. The keys are freed before each map is cleared, as the map holds the
// pointers needed to free them; handles given out earlier are unknown afterwards.
void ResetControls(ToolboxState& t) {
    for (auto& entry : t.controls) FreeKey(entry.first);
    t.controls.clear();
    for (auto& entry : t.edits) FreeKey(entry.first);
    t.edits.clear();
    for (auto& entry : t.menus) FreeKey(entry.first);
    t.menus.clear();
    t.scrap.clear();
}

}  // namespace simhost::toolbox

using namespace simhost::toolbox;

extern "C" {

// ---- Controls ------------------------------------------------------------------------------------
ControlHandle sim_CorvNewControl(GrafPtr port, const Rect* bounds, const unsigned char* title, uint8_t visible,
                                 int16_t value, int16_t minimum, int16_t maximum, int16_t kind) {
    Locked l;
    const std::string text = FromPascal(title);
    Note(l.t, "NewControl " + std::to_string(kind) + " " + text);
    // The call is logged before this test, so refused calls show up in the log too.
    if (PortOf(l.t, port) == nullptr || bounds == nullptr) {
        ToolboxMisuse("NewControl: unknown port or no bounds");
        return nullptr;
    }
    Control c;
    c.port = port;
    c.bounds = FromRect(*bounds);
    c.title = text;
    c.visible = visible != 0;
    c.value = value;
    c.minimum = minimum;
    c.maximum = maximum;
    c.kind = kind;
    return AddControl(l.t, std::move(c));
}

ControlHandle sim_CorvGetNewControl(int16_t resourceID, GrafPtr port) {
    std::vector<uint8_t> bytes;
    // The resource is read before Locked is made, so the toolbox mutex is not held during the
    // resource calls.
    Handle resource = simhost::Get1ResourceByID(FourCC("CNTL"), resourceID);
    const bool found = resource != nullptr && HandleBytes(resource, bytes);
    Locked l;
    Note(l.t, "GetNewControl " + std::to_string(resourceID) + (found ? "" : " none"));
    // Rectangle, value, visible and pad, maximum, minimum, kind, reference, title.
    constexpr size_t kFixed = 22;
    // The order of the tests matters: the title's length byte at offset 22 may be read once the
    // size is known to be at least 23. A title of 5 characters needs 28 bytes in all.
    if (!found || bytes.size() < kFixed + 1 || bytes.size() < kFixed + 1 + bytes[kFixed]) return nullptr;
    if (PortOf(l.t, port) == nullptr) {
        ToolboxMisuse("GetNewControl: unknown port");
        return nullptr;
    }
    // Two bytes, high one first, with sign: 0x01 0x2C is 300 and 0xFF 0xFE is -2.
    auto i16 = [&bytes](size_t at) { return int16_t((bytes[at] << 8) | bytes[at + 1]); };
    Control c;
    c.port = port;
    // The resource stores top, left, bottom, right while Box takes left, top, right, bottom, so
    // the offsets are crossed.
    c.bounds = Box{i16(2), i16(0), i16(6), i16(4)};
    c.value = i16(8);
    c.visible = bytes[10] != 0;
    c.maximum = i16(12);
    c.minimum = i16(14);
    c.kind = i16(16);
    c.title.assign(reinterpret_cast<const char*>(bytes.data() + kFixed + 1), bytes[kFixed]);
    return AddControl(l.t, std::move(c));
}

void sim_CorvDisposeControl(ControlHandle control) {
    Locked l;
    Note(l.t, "DisposeControl");
    if (ControlOf(l.t, control, "DisposeControl") == nullptr) return;
    // The lookup above keeps a handle from being freed twice: once its entry is erased, a second
    // call stops there.
    l.t.controls.erase(control);
    FreeKey(control);
}

void sim_CorvMoveControl(ControlHandle control, int16_t h, int16_t v) {
    Locked l;
    Note(l.t, "MoveControl " + std::to_string(h) + " " + std::to_string(v));
    if (Control* c = ControlOf(l.t, control, "MoveControl")) {
        // Keeps the size: a control from 10 to 70 moved to 100 ends at 160.
        c->bounds = Box{h, v, h + (c->bounds.right - c->bounds.left), v + (c->bounds.bottom - c->bounds.top)};
        DrawControl(l.t, *c);
    }
}

void sim_CorvShowControl(ControlHandle control) {
    Locked l;
    Note(l.t, "ShowControl");
    if (Control* c = ControlOf(l.t, control, "ShowControl")) {
        c->visible = true;
        DrawControl(l.t, *c);
    }
}

void sim_CorvDraw1Control(ControlHandle control) {
    Locked l;
    Note(l.t, "Draw1Control");
    if (Control* c = ControlOf(l.t, control, "Draw1Control")) DrawControl(l.t, *c);
}

// Plays the mouse script for a press on the control and returns the part it was released in, or 0.
// The start point is taken as local, while the script's points are global and are converted. The
// mutex stays held for the whole drag.
int16_t sim_CorvTrackControl(ControlHandle control, Point start) {
    Locked l;
    Control* c = ControlOf(l.t, control, "TrackControl");
    if (c == nullptr) return 0;
    const Port* p = PortOf(l.t, c->port);
    // Follows the script while the button is down; a click whose button is already up is
    // released where it started.
    int32_t h = start.h, v = start.v;
    // Tells a drag that has ended from a click without one. If the first step is already up, its
    // position is ignored and the start point stands.
    bool down = false;
    for (;;) {
        const SimMouseStep step = NextMouseStep(l.t);
        if (!step.down && !down) break;
        h = step.h;
        v = step.v;
        if (p != nullptr) GlobalToLocal(*p, h, v);
        // The position is taken over before this exit, so the place of the release decides the
        // result.
        if (!step.down) break;
        down = true;
        const int16_t hilite = Inside(c->bounds, h, v) ? PartOf(*c) : 0;
        // Just push buttons follow the mouse with their highlight, and they are redrawn when it
        // changes, not at each step.
        if (c->kind == kPushButtonKind && hilite != c->hilite && c->hilite != kInactiveHilite) {
            c->hilite = hilite;
            DrawControl(l.t, *c);
        }
    }
    int16_t part = 0;
    if (c->visible && c->hilite != kInactiveHilite && Inside(c->bounds, h, v)) {
        part = PartOf(*c);
        // A click flips between 0 and 1, then fits the result to the control's range: with 1 to 3,
        // a value of 2 turns to 0 and is raised to 1. Other radio buttons are left alone.
        if (c->kind == kCheckBoxKind || c->kind == kRadioButtonKind)
            c->value =
                int16_t(std::clamp<int32_t>(c->value != 0 ? 0 : 1, c->minimum, std::max(c->minimum, c->maximum)));
    }
    // The highlight ends with the click, except that an inactive control stays inactive.
    if (c->hilite != kInactiveHilite) c->hilite = 0;
    DrawControl(l.t, *c);
    // Logged at the end, unlike in the other calls, because the line carries the release point and
    // the part.
    Note(l.t, "TrackControl " + std::to_string(h) + " " + std::to_string(v) + " part " + std::to_string(part));
    return part;
}

void sim_CorvSetControlValue(ControlHandle control, int16_t value) {
    Locked l;
    Note(l.t, "SetControlValue " + std::to_string(value));
    if (Control* c = ControlOf(l.t, control, "SetControlValue")) {
        c->value = std::clamp(value, c->minimum, std::max(c->minimum, c->maximum));
        DrawControl(l.t, *c);
    }
}

int16_t sim_CorvGetControlValue(ControlHandle control) {
    Locked l;
    Note(l.t, "GetControlValue");
    const Control* c = ControlOf(l.t, control, "GetControlValue");
    return c ? c->value : 0;
}

// Takes the part as given: 0 is plain, 255 is inactive, and other values invert a push button but
// leave check boxes and radio buttons looking plain.
void sim_CorvHiliteControl(ControlHandle control, int16_t part) {
    Locked l;
    Note(l.t, "HiliteControl " + std::to_string(part));
    if (Control* c = ControlOf(l.t, control, "HiliteControl")) {
        c->hilite = part;
        DrawControl(l.t, *c);
    }
}

// ---- Edit records -----------------------------------------------------------------------------------
TEHandle sim_CorvTENew(const Rect* destination, const Rect* view) {
    Locked l;
    Note(l.t, "TENew");
    if (destination == nullptr || view == nullptr) {
        ToolboxMisuse("TENew: no rectangle");
        return nullptr;
    }
    EditRecord e;
    // The record stays with the port that is current now, and copies its font; later changes of
    // port or font don't reach it.
    e.port = l.t.current;
    e.destination = FromRect(*destination);
    e.view = FromRect(*view);
    if (const Port* p = CurrentPort(l.t)) e.font = p->font;
    TEHandle te = NewKey<TEHandle>();
    l.t.edits[te] = std::move(e);
    return te;
}

void sim_CorvTEDispose(TEHandle te) {
    Locked l;
    Note(l.t, "TEDispose");
    if (EditOf(l.t, te, "TEDispose") == nullptr) return;
    l.t.edits.erase(te);
    FreeKey(te);
}

void sim_CorvTESetText(const char* text, int32_t length, TEHandle te) {
    Locked l;
    Note(l.t, "TESetText");
    EditRecord* e = EditOf(l.t, te, "TESetText");
    if (e == nullptr) return;
    if (text == nullptr && length > 0) return ToolboxMisuse("TESetText: no text");
    // A negative length empties the text and one of 40000 is cut to 32767. The caret goes to the
    // end, and nothing is drawn until a later call does so.
    e->text.assign(text == nullptr ? "" : text, size_t(std::clamp<int32_t>(length, 0, int32_t(kEditLimit))));
    e->selStart = e->selEnd = int32_t(e->text.size());
}

// Returns the full length even when less was copied, so a null buffer asks for the size. With 10
// characters and a capacity of 4, it copies 4 and returns 10; no zero is added at the end.
int32_t sim_CorvTEGetText(TEHandle te, char* buffer, int32_t capacity) {
    Locked l;
    Note(l.t, "TEGetText");
    const EditRecord* e = EditOf(l.t, te, "TEGetText");
    if (e == nullptr) return 0;
    if (buffer != nullptr && capacity > 0)
        std::memcpy(buffer, e->text.data(), std::min(e->text.size(), size_t(capacity)));
    return int32_t(e->text.size());
}

void sim_CorvTESetSelect(int32_t start, int32_t end, TEHandle te) {
    Locked l;
    Note(l.t, "TESetSelect " + std::to_string(start) + " " + std::to_string(end));
    EditRecord* e = EditOf(l.t, te, "TESetSelect");
    if (e == nullptr) return;
    const int32_t length = int32_t(e->text.size());
    // Offsets are first limited to the text and then put in order, so 5 and 2 select 2 to 5.
    start = std::clamp(start, 0, length);
    end = std::clamp(end, 0, length);
    e->selStart = std::min(start, end);
    e->selEnd = std::max(start, end);
    // An inactive record shows no selection, so there is nothing to redraw.
    if (e->active) DrawEdit(l.t, *e, nullptr);
}

void sim_CorvTEKey(char key, TEHandle te) {
    Locked l;
    Note(l.t, "TEKey " + std::to_string(uint8_t(key)));
    EditRecord* e = EditOf(l.t, te, "TEKey");
    if (e == nullptr) return;
    const int32_t length = int32_t(e->text.size());
    // The cast makes bytes above 127 positive where char is signed.
    switch (uint8_t(key)) {
        case 8:  // backspace: the selection, or the character before the caret
            // A caret is first widened to the character before it, so Replace deletes that: "abc"
            // with the caret at 2 becomes "ac" with the caret at 1. At the start of the text
            // nothing changes.
            if (e->selStart == e->selEnd && e->selStart > 0) --e->selStart;
            Replace(*e, "");
            break;
        case 127:  // forward delete
            if (e->selStart == e->selEnd && e->selEnd < length) ++e->selEnd;
            Replace(*e, "");
            break;
        case 28:  // left and right arrows move the caret; up and down to the ends
            // With a selection, the left arrow goes to its start and the right arrow to its end,
            // without a further step.
            e->selStart = e->selEnd = e->selStart == e->selEnd ? std::max(0, e->selStart - 1) : e->selStart;
            break;
        case 29:
            e->selStart = e->selEnd = e->selStart == e->selEnd ? std::min(length, e->selEnd + 1) : e->selEnd;
            break;
        case 30: e->selStart = e->selEnd = 0; break;
        case 31: e->selStart = e->selEnd = length; break;
        // Other codes, return and tab among them, go in as ordinary characters.
        default: Replace(*e, std::string(1, key)); break;
    }
    DrawEdit(l.t, *e, nullptr);
}

void sim_CorvTEClick(Point where, uint8_t extend, TEHandle te) {
    Locked l;
    Note(l.t, "TEClick " + std::to_string(where.h) + " " + std::to_string(where.v) + (extend ? " extend" : ""));
    EditRecord* e = EditOf(l.t, te, "TEClick");
    if (e == nullptr) return;
    const int32_t at = OffsetAt(*e, where.h);
    // The end that stays put while extending. With 3 to 6 selected, a click at 1 keeps 6 and gives
    // 1 to 6, and one at 8 keeps 3 and gives 3 to 8.
    const int32_t anchor = !extend ? at : (at < e->selStart ? e->selEnd : e->selStart);
    int32_t to = at;
    // A drag selects from the click to where the button is released.
    const Port* p = PortOf(l.t, e->port);
    for (bool down = false;;) {
        const SimMouseStep step = NextMouseStep(l.t);
        if (!step.down && !down) break;
        int32_t h = step.h, v = step.v;
        if (p != nullptr) GlobalToLocal(*p, h, v);
        to = OffsetAt(*e, h);
        if (!step.down) break;
        down = true;
    }
    // Dragging back past the anchor swaps the ends, so they are sorted to keep selStart first.
    e->selStart = std::min(anchor, to);
    e->selEnd = std::max(anchor, to);
    DrawEdit(l.t, *e, nullptr);
}

void sim_CorvTEActivate(TEHandle te) {
    Locked l;
    Note(l.t, "TEActivate");
    if (EditRecord* e = EditOf(l.t, te, "TEActivate")) {
        e->active = true;
        DrawEdit(l.t, *e, nullptr);
    }
}

void sim_CorvTEDeactivate(TEHandle te) {
    Locked l;
    Note(l.t, "TEDeactivate");
    if (EditRecord* e = EditOf(l.t, te, "TEDeactivate")) {
        e->active = false;
        DrawEdit(l.t, *e, nullptr);
    }
}

void sim_CorvTEUpdate(const Rect* area, TEHandle te) {
    Locked l;
    Note(l.t, "TEUpdate");
    const EditRecord* e = EditOf(l.t, te, "TEUpdate");
    if (e == nullptr) return;
    const Box box = area ? FromRect(*area) : Box{};
    // With no area the whole view is redrawn.
    DrawEdit(l.t, *e, area ? &box : nullptr);
}

int32_t sim_CorvGetScrap(ResType type, char* buffer, int32_t capacity) {
    Locked l;
    Note(l.t, "GetScrap '" + FourCCText(type) + "'");
    const auto it = l.t.scrap.find(type);
    // Tells a missing type from an empty one, which returns 0. As in TEGetText, the size returned
    // is the full one whatever was copied.
    if (it == l.t.scrap.end()) return -1;
    if (buffer != nullptr && capacity > 0)
        std::memcpy(buffer, it->second.data(), std::min(it->second.size(), size_t(capacity)));
    return int32_t(it->second.size());
}

void sim_CorvTEInsert(const char* text, int32_t length, TEHandle te) {
    Locked l;
    Note(l.t, "TEInsert");
    EditRecord* e = EditOf(l.t, te, "TEInsert");
    if (e == nullptr) return;
    if (text == nullptr && length > 0) return ToolboxMisuse("TEInsert: no text");
    // Text that would pass the limit is refused whole, whereas TESetText cuts it.
    if (length <= 0 || e->text.size() + size_t(length) > kEditLimit) return;
    // Before the selection, which keeps covering the same characters.
    e->text.insert(size_t(e->selStart), text, size_t(length));
    // Both ends shift by the inserted length: "abcd" with 1 to 3 selected and "XY" inserted is
    // "aXYbcd" with 3 to 5 selected.
    e->selStart += length;
    e->selEnd += length;
    DrawEdit(l.t, *e, nullptr);
}

// ---- Menus --------------------------------------------------------------------------------------------
MenuHandle sim_CorvNewMenu(int16_t menuID, const unsigned char* title) {
    Locked l;
    Note(l.t, "NewMenu " + std::to_string(menuID));
    MenuHandle menu = NewKey<MenuHandle>();
    Menu& m = l.t.menus[menu];
    m.id = menuID;
    m.title = FromPascal(title);
    return menu;
}

void sim_CorvAppendMenuItem(MenuHandle menu, const unsigned char* text) {
    Locked l;
    Note(l.t, "AppendMenuItem " + FromPascal(text));
    if (Menu* m = MenuOf(l.t, menu, "AppendMenuItem")) {
        m->items.push_back(FromPascal(text));
        // Grows in step with items, as CheckMenuItem tests the item against items and then indexes
        // checked.
        m->checked.push_back(false);
    }
}

void sim_CorvCheckMenuItem(MenuHandle menu, int16_t item, uint8_t checked) {
    Locked l;
    Note(l.t, "CheckMenuItem " + std::to_string(item) + " " + std::to_string(checked));
    Menu* m = MenuOf(l.t, menu, "CheckMenuItem");
    if (m != nullptr && item >= 1 && size_t(item) <= m->items.size()) m->checked[size_t(item - 1)] = checked != 0;
}

void sim_CorvDisposeMenu(MenuHandle menu) {
    Locked l;
    Note(l.t, "DisposeMenu");
    if (MenuOf(l.t, menu, "DisposeMenu") == nullptr) return;
    l.t.menus.erase(menu);
    FreeKey(menu);
}

int32_t sim_CorvPopUpMenuSelect(MenuHandle menu, int16_t top, int16_t left, int16_t popUpItem) {
    Locked l;
    const Menu* m = MenuOf(l.t, menu, "PopUpMenuSelect");
    int32_t result = 0;
    if (m != nullptr && !m->items.empty()) {
        // A preset answer decides without using up mouse steps; 0 or a number past the last item
        // gives a result of 0.
        if (l.t.popupAnswer >= 0) {
            result = MenuResult(*m, l.t.popupAnswer);
        } else {
            // The menu's box: item popUpItem at (top, left), items below one another.
            const int32_t first = std::clamp<int32_t>(popUpItem, 1, int32_t(m->items.size()));
            int32_t width = 0;
            for (const auto& item : m->items) width = std::max(width, MeasureText(item, kSystemFont));
            // With 5 items, popUpItem 3 and top 100, the box runs from 68 to 148, which puts item
            // 3 at 100.
            const Box box{left, top - (first - 1) * kMenuItemHeight, left + width + kMenuExtraWidth,
                          top + (int32_t(m->items.size()) - first + 1) * kMenuItemHeight};
            SimMouseStep step = NextMouseStep(l.t);
            while (step.down) step = NextMouseStep(l.t);
            // The script's point is compared unconverted, as top and left are global too. With the
            // box from 68, a release at 105 is (105 - 68) / 16 + 1 = 3; being inside the box keeps
            // the item within the menu.
            if (Inside(box, step.h, step.v)) result = MenuResult(*m, (step.v - box.top) / kMenuItemHeight + 1);
        }
    }
    Note(l.t, "PopUpMenuSelect " + std::to_string(m ? m->id : 0) + " " + std::to_string(popUpItem) + " -> " +
                  std::to_string(result & int32_t(kMenuItemMask)));
    return result;
}

}  // extern "C"
