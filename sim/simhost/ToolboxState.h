// The toolbox inside simhost: regions, ports with their drawing state, the canvas a port draws
// into, controls, edit records, menus, the mouse script and the call log. One state under one
// mutex of its own; the toolbox may take the stand-in's state mutex while holding it, never the
// other way round.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "simhost/SimToolbox.h"

namespace simhost::toolbox {

// A rectangle of whole pixels: left and top inside, right and bottom outside.
struct Box {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool Empty() const { return right <= left || bottom <= top; }
};

// A set of pixels as horizontal bands, top to bottom; each band holds sorted, disjoint,
// non-touching spans. Bands do not overlap, hold at least one span, and neighbouring bands that
// touch have different spans (the form is unique, so equal sets compare equal).
class Region {
public:
    struct Band {
        int32_t top;
        int32_t bottom;
        std::vector<std::pair<int32_t, int32_t>> spans;  // [left, right)
    };

    Region() = default;
    explicit Region(const Box& box);

    bool Empty() const { return bands_.empty(); }
    Box Bounds() const;
    bool Contains(int32_t x, int32_t y) const;
    const std::vector<Band>& Bands() const { return bands_; }
    // Every pixel moved by (dx, dy).
    Region Offset(int32_t dx, int32_t dy) const;
    // The region as disjoint rectangles.
    std::vector<Box> Boxes() const;

    static Region Union(const Region& a, const Region& b);
    static Region Sect(const Region& a, const Region& b);
    static Region Diff(const Region& a, const Region& b);

    bool operator==(const Region& other) const;

private:
    enum class Op { Union, Sect, Diff };
    static Region Combine(const Region& a, const Region& b, Op op);
    std::vector<Band> bands_;
};

struct Rgb {
    uint16_t red = 0;
    uint16_t green = 0;
    uint16_t blue = 0;
};

// How a shape is filled: with a pattern in the foreground (1 bits) and background (0 bits)
// colours, or by inverting the pixels where the pattern has 1 bits.
struct Ink {
    std::array<uint8_t, 8> pattern{};
    Rgb fore;
    Rgb back;
    bool invert = false;
};

// The geometry of one fill, in pixels of the port's area: rectangles, ovals inscribed in
// rectangles and polygons, filled with the even-odd rule (a frame is an outer and an inner shape).
struct Shape {
    struct Element {
        enum Kind { Rectangle, Oval, Polygon } kind = Rectangle;
        Box box;
        std::vector<std::pair<double, double>> points;
    };
    std::vector<Element> elements;
    void AddBox(const Box& b) { elements.push_back({Element::Rectangle, b, {}}); }
    void AddOval(const Box& b) { elements.push_back({Element::Oval, b, {}}); }
};

struct Font {
    int16_t number = 0;
    int16_t size = 12;  // pixels
    int16_t style = 0;
};

struct FontMetrics {
    int16_t ascent = 0;
    int16_t descent = 0;
    int16_t widMax = 0;
    int16_t leading = 0;
};

// A port's pixels (natively a cairo image; in the Windows build nothing is drawn). The clip is
// in pixels of the area.
class Canvas {
public:
    virtual ~Canvas() = default;
    virtual void Fill(const Region& clip, const Shape& shape, const Ink& ink) = 0;
    // Text with its baseline starting at (x, y); the foreground colour.
    virtual void Text(const Region& clip, double x, double y, const std::string& text, const Font& font,
                      const Rgb& colour) = 0;
    // An image of width x height pixels (0xAARRGGBB, rows top first) scaled into the box.
    virtual void Image(const Region& clip, const Box& box, const uint32_t* pixels, int32_t width,
                       int32_t height) = 0;
    // PNG data scaled into the box; false when the data is not a readable PNG.
    virtual bool Png(const Region& clip, const Box& box, const std::vector<uint8_t>& data) = 0;
    // 0xRRGGBB, or -1 when there are no pixels.
    virtual int32_t Pixel(int32_t x, int32_t y) const = 0;
    virtual int32_t SavePng(const char* path) const = 0;
};

// The canvas of the build (ToolboxCanvas_*.cpp), filled with white; and text measures that
// agree with what its Text draws.
std::unique_ptr<Canvas> NewCanvas(int32_t width, int32_t height);
int32_t MeasureText(const std::string& text, const Font& font);
// MeasureText of every prefix of the text, the empty one first (size + 1 widths), in one pass.
std::vector<int32_t> MeasurePrefixes(const std::string& text, const Font& font);
FontMetrics Metrics(const Font& font);

enum class PortKind { Window, Popup, Plain };

struct Port {
    PortKind kind = PortKind::Plain;
    int32_t width = 0;
    int32_t height = 0;
    int32_t globalH = 0;  // where the area's top-left corner lies on the global plane
    int32_t globalV = 0;
    int32_t originH = 0;  // the local point at the area's top-left corner
    int32_t originV = 0;
    Region clip;          // local coordinates
    int16_t penWidth = 1;
    int16_t penHeight = 1;
    int16_t penMode = kPatCopy;
    std::array<uint8_t, 8> penPat{};
    std::array<uint8_t, 8> backPat{};
    Rgb fore{0, 0, 0};
    Rgb back{65535, 65535, 65535};
    Font font;
    int32_t penH = 0;  // pen position, local
    int32_t penV = 0;
    std::unique_ptr<Canvas> canvas;
};

struct Control {
    GrafPtr port = nullptr;
    Box bounds;  // local coordinates of its port
    std::string title;
    bool visible = true;
    int16_t value = 0;
    int16_t minimum = 0;
    int16_t maximum = 1;
    int16_t kind = kPushButtonKind;
    int16_t hilite = 0;
};

struct EditRecord {
    GrafPtr port = nullptr;
    Box destination;
    Box view;
    Font font;
    std::string text;
    int32_t selStart = 0;
    int32_t selEnd = 0;
    bool active = false;
};

struct Menu {
    int16_t id = 0;
    std::string title;
    std::vector<std::string> items;
    std::vector<bool> checked;
};

struct ToolboxState {
    std::mutex mutex;
    std::vector<std::string> log;
    std::map<GrafPtr, Port> ports;
    GrafPtr current = nullptr;
    int32_t nextWindowH = 0;  // host windows are placed side by side on the global plane
    std::set<RgnHandle> regions;
    std::map<ControlHandle, Control> controls;
    std::map<TEHandle, EditRecord> edits;
    std::map<MenuHandle, Menu> menus;
    // The mouse script: steps, and the step reached (-1: none yet).
    std::vector<SimMouseStep> script;
    int32_t step = -1;
    int32_t popupAnswer = -1;
    std::map<uint32_t, std::string> scrap;
};

// The one state (never destroyed).
ToolboxState& TheToolbox();

// Appends a line to the call log (mutex held).
void Note(ToolboxState& t, std::string line);
// Reports a fault of the module in its use of the toolbox (mutex held; takes the state mutex).
void ToolboxMisuse(const std::string& text);

// Region records behind handles: the region of a live handle, or null (mutex held).
Region* RegionOf(ToolboxState& t, RgnHandle rgn);

// The current port, or null when there is none or it is gone (mutex held).
Port* CurrentPort(ToolboxState& t);
Port* PortOf(ToolboxState& t, GrafPtr port);
// The pixels a drawing operation of the port may touch: its clip region moved into pixels of the
// area, within the area.
Region EffectiveClip(const Port& p);
// A local rectangle in pixels of the area.
Box ToPixels(const Port& p, const Rect& r);
Box ToPixels(const Port& p, const Box& local);
Box FromRect(const Rect& r);
// The mouse now, global: position, button, modifiers; and the move to the next step (a query of
// the button).
SimMouseStep MouseNow(const ToolboxState& t);
SimMouseStep NextMouseStep(ToolboxState& t);
// A global point local to the port and back.
void GlobalToLocal(const Port& p, int32_t& h, int32_t& v);
void LocalToGlobal(const Port& p, int32_t& h, int32_t& v);

// Drawing helpers the controls, edit records and pictures share (mutex held).
Ink PenInk(const Port& p);
Ink SolidInk(const Rgb& colour);
// The pen's rectangle (pw x ph) swept from one position to the other, in pixels: the convex hull
// of its two places.
Shape LineShape(int32_t h0, int32_t v0, int32_t h1, int32_t v1, int32_t pw, int32_t ph);
void FillShape(Port& p, const Shape& shape, const Ink& ink);
void FrameBox(Port& p, const Box& local, const Ink& ink, int32_t penWidth = 1, int32_t penHeight = 1);
void DrawLocalText(Port& p, int32_t h, int32_t v, const std::string& text, const Font& font, const Rgb& colour);

// Parts of sim_reset: forgets controls, edit records, menus and the clipboard (mutex held).
void ResetControls(ToolboxState& t);

// Pascal string (length byte and characters) as text; empty for null.
std::string FromPascal(const unsigned char* text);
// A copy of a host memory block's bytes; false for an unknown handle (no toolbox lock needed).
bool HandleBytes(Handle h, std::vector<uint8_t>& bytes);

// Called by the host windows' code: a port for a window's client area, and its end.
void AddWindowPort(GrafPtr port, int32_t width, int32_t height);
void RemovePort(GrafPtr port);

}  // namespace simhost::toolbox
