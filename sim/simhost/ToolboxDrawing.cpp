// Drawing into the current port: lines, rectangles, ovals, regions and text, through the port's
// origin and clip region, with its pen, patterns and colours.
#include <algorithm>
#include <sstream>

#include "ToolboxState.h"

namespace simhost::toolbox {

namespace {

// Holds the toolbox mutex for the rest of the enclosing scope. WithRect makes one itself, so a
// function that calls it must not hold one already, or it would lock the same std::mutex twice.
struct Locked {
    ToolboxState& t = TheToolbox();
    std::lock_guard<std::mutex> guard{t.mutex};
};

constexpr std::array<uint8_t, 8> kAllOnes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Accepts null, so a call can be logged before its rectangle is checked.
std::string RectText(const char* name, const Rect* r) {
    std::ostringstream text;
    text << name;
    if (r == nullptr)
        text << " null";
    else
        text << ' ' << r->top << ' ' << r->left << ' ' << r->bottom << ' ' << r->right;
    return text.str();
}

// Takes the port's two colours as they are at the time of the call.
Ink PatternInk(const Port& p, const std::array<uint8_t, 8>& pattern) {
    Ink ink;
    ink.pattern = pattern;
    ink.fore = p.fore;
    ink.back = p.back;
    return ink;
}

Ink EraseInk(const Port& p) { return PatternInk(p, p.backPat); }

Ink InvertInk() {
    Ink ink;
    ink.pattern = kAllOnes;
    ink.invert = true;
    return ink;
}

// May return an empty box when the inset takes up the whole size; FrameShape tests for that.
Box Inset(const Box& b, int32_t dh, int32_t dv) { return Box{b.left + dh, b.top + dv, b.right - dh, b.bottom - dv}; }

// A frame of a rectangle or an oval: the shape minus the shape inset by the pen; the whole
// shape when the pen covers it.
Shape FrameShape(const Box& b, int32_t pw, int32_t ph, bool oval) {
    Shape shape;
    if (b.Empty() || pw <= 0 || ph <= 0) return shape;
    const Box inner = Inset(b, pw, ph);
    oval ? shape.AddOval(b) : shape.AddBox(b);
    // The second outline cuts out the middle. A box from 0 to 10 with a pen of 1 loses 1 to 9;
    // with a pen of 5 nothing is left inside, so it is filled whole.
    if (!inner.Empty()) oval ? shape.AddOval(inner) : shape.AddBox(inner);
    return shape;
}

}  // namespace

// The area a pen of pw by ph covers on its way between two points: the convex hull of the pen's
// rectangle at both ends. The pen hangs to the right of and below its point, so a line from (0, 0)
// to (10, 0) with a pen of 1 by 1 covers 0 to 11 across and 0 to 1 down.
Shape LineShape(int32_t h0, int32_t v0, int32_t h1, int32_t v1, int32_t pw, int32_t ph) {
    Shape shape;
    if (pw <= 0 || ph <= 0) return shape;
    std::vector<std::pair<double, double>> pts;
    for (auto [h, v] : {std::pair{h0, v0}, std::pair{h1, v1}})
        for (auto [dh, dv] : {std::pair{0, 0}, std::pair{pw, 0}, std::pair{pw, ph}, std::pair{0, ph}})
            pts.emplace_back(double(h + dh), double(v + dv));
    // The hull is built in one sweep in each direction, which needs the points sorted and without
    // duplicates. A line of no length leaves the four corners of one pen.
    std::sort(pts.begin(), pts.end());
    pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
    // Above 0 when o, a, b turn one way, 0 when they lie on a line. The loops drop the middle
    // point at 0 or below, so no corner lies on a straight edge.
    auto cross = [](const auto& o, const auto& a, const auto& b) {
        return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
    };
    std::vector<std::pair<double, double>> hull(2 * pts.size());
    size_t k = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
        hull[k++] = pts[i];
    }
    // The way back over the points. The bound t keeps this pass from removing points of the first
    // one.
    for (size_t i = pts.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
        hull[k++] = pts[i];
    }
    // The second pass ends on the starting point again, so the last entry is dropped.
    hull.resize(k > 0 ? k - 1 : 0);
    Shape::Element e;
    e.kind = Shape::Element::Polygon;
    e.points = std::move(hull);
    shape.elements.push_back(std::move(e));
    return shape;
}

namespace {

// Runs a drawing operation on the current port with the rectangle in pixels.
template <typename F>
void WithRect(const char* name, const Rect* rect, F&& draw) {
    // Locks, logs and checks in this order, so a null rectangle is logged and reported, while a
    // missing current port ends the call quietly. The operation runs before WithRect returns and
    // gets the box already in pixels.
    Locked l;
    Note(l.t, RectText(name, rect));
    if (rect == nullptr) return ToolboxMisuse(std::string(name) + ": no rectangle");
    Port* p = CurrentPort(l.t);
    if (p == nullptr) return;
    draw(*p, ToPixels(*p, *rect));
}

Shape BoxShape(const Box& b) {
    Shape s;
    if (!b.Empty()) s.AddBox(b);
    return s;
}

Shape OvalShape(const Box& b) {
    Shape s;
    if (!b.Empty()) s.AddOval(b);
    return s;
}

Shape RegionShape(const Port& p, const Region& local) {
    Shape s;
    // Moves from local coordinates to pixels by taking the origin away: with an origin of 20, a
    // box starting at 30 starts at 10.
    for (const Box& b : local.Offset(-p.originH, -p.originV).Boxes()) s.AddBox(b);
    return s;
}

}  // namespace

Ink PenInk(const Port& p) {
    Ink ink = PatternInk(p, p.penPat);
    // Among the pen modes, kPatXor alone changes the ink here; others paint with the pattern and
    // colours.
    ink.invert = p.penMode == kPatXor;
    return ink;
}

Ink SolidInk(const Rgb& colour) {
    Ink ink;
    ink.pattern = kAllOnes;
    ink.fore = colour;
    return ink;
}

// The common way to the canvas for shapes, which must already be in pixels. A port without a
// canvas, an empty shape or an empty clip draws nothing.
void FillShape(Port& p, const Shape& shape, const Ink& ink) {
    if (p.canvas == nullptr || shape.elements.empty()) return;
    const Region clip = EffectiveClip(p);
    if (!clip.Empty()) p.canvas->Fill(clip, shape, ink);
}

// Takes a local box and converts it here, unlike FillShape, so callers must not convert it first.
void FrameBox(Port& p, const Box& local, const Ink& ink, int32_t penWidth, int32_t penHeight) {
    FillShape(p, FrameShape(ToPixels(p, local), penWidth, penHeight, false), ink);
}

// Takes a local position, with v as the baseline, and converts it itself.
void DrawLocalText(Port& p, int32_t h, int32_t v, const std::string& text, const Font& font, const Rgb& colour) {
    if (p.canvas == nullptr || text.empty()) return;
    const Region clip = EffectiveClip(p);
    if (clip.Empty()) return;
    const double x = h - p.originH;
    const double y = v - p.originV;
    p.canvas->Text(clip, x, y, text, font, colour);
    if (font.style & kStyleUnderline) {
        const int32_t width = MeasureText(text, font);
        Shape underline;
        // A line one pixel high, starting one pixel below the baseline and as wide as the text is
        // measured.
        underline.AddBox(Box{int32_t(x), int32_t(y) + 1, int32_t(x) + width, int32_t(y) + 2});
        p.canvas->Fill(clip, underline, SolidInk(colour));
    }
}

}  // namespace simhost::toolbox

using namespace simhost::toolbox;

extern "C" {

void sim_CorvMoveTo(int16_t h, int16_t v) {
    Locked l;
    Note(l.t, "MoveTo " + std::to_string(h) + " " + std::to_string(v));
    if (Port* p = CurrentPort(l.t)) {
        // The pen is kept in local coordinates, and the origin is taken away when drawing.
        p->penH = h;
        p->penV = v;
    }
}

void sim_CorvLineTo(int16_t h, int16_t v) {
    Locked l;
    Note(l.t, "LineTo " + std::to_string(h) + " " + std::to_string(v));
    Port* p = CurrentPort(l.t);
    if (p == nullptr) return;
    FillShape(*p,
              LineShape(p->penH - p->originH, p->penV - p->originV, h - p->originH, v - p->originV, p->penWidth,
                        p->penHeight),
              PenInk(*p));
    // Moved after the drawing, which still needs the old position as its start.
    p->penH = h;
    p->penV = v;
}

void sim_CorvFrameRect(const Rect* rect) {
    WithRect("FrameRect", rect, [](Port& p, const Box& b) {
        FillShape(p, FrameShape(b, p.penWidth, p.penHeight, false), PenInk(p));
    });
}

void sim_CorvPaintRect(const Rect* rect) {
    WithRect("PaintRect", rect, [](Port& p, const Box& b) { FillShape(p, BoxShape(b), PenInk(p)); });
}

void sim_CorvEraseRect(const Rect* rect) {
    WithRect("EraseRect", rect, [](Port& p, const Box& b) { FillShape(p, BoxShape(b), EraseInk(p)); });
}

void sim_CorvInvertRect(const Rect* rect) {
    WithRect("InvertRect", rect, [](Port& p, const Box& b) { FillShape(p, BoxShape(b), InvertInk()); });
}

void sim_CorvFrameOval(const Rect* rect) {
    WithRect("FrameOval", rect, [](Port& p, const Box& b) {
        FillShape(p, FrameShape(b, p.penWidth, p.penHeight, true), PenInk(p));
    });
}

void sim_CorvPaintOval(const Rect* rect) {
    WithRect("PaintOval", rect, [](Port& p, const Box& b) { FillShape(p, OvalShape(b), PenInk(p)); });
}

void sim_CorvEraseOval(const Rect* rect) {
    WithRect("EraseOval", rect, [](Port& p, const Box& b) { FillShape(p, OvalShape(b), EraseInk(p)); });
}

void sim_CorvFillRect(const Rect* rect, const Pattern* pattern) {
    // Checked before WithRect, so a call without a pattern is reported but leaves no FillRect line
    // in the log.
    if (pattern == nullptr) {
        ToolboxMisuse("FillRect: no pattern");
        return;
    }
    std::array<uint8_t, 8> pat;
    std::copy(pattern->pat, pattern->pat + 8, pat.begin());
    // Capturing pat by reference is sound because WithRect calls the lambda before it returns.
    WithRect("FillRect", rect, [&pat](Port& p, const Box& b) { FillShape(p, BoxShape(b), PatternInk(p, pat)); });
}

void sim_CorvEraseRgn(RgnHandle rgn) {
    Locked l;
    Note(l.t, "EraseRgn");
    const Region* r = RegionOf(l.t, rgn);
    if (r == nullptr) return ToolboxMisuse("EraseRgn: unknown region");
    if (Port* p = CurrentPort(l.t)) FillShape(*p, RegionShape(*p, *r), EraseInk(*p));
}

void sim_CorvPaintRgn(RgnHandle rgn) {
    Locked l;
    Note(l.t, "PaintRgn");
    const Region* r = RegionOf(l.t, rgn);
    if (r == nullptr) return ToolboxMisuse("PaintRgn: unknown region");
    if (Port* p = CurrentPort(l.t)) FillShape(*p, RegionShape(*p, *r), PenInk(*p));
}

// Leaves a line in the log and changes neither the port nor its pixels.
void sim_CorvInvalRect(const Rect* rect) {
    Locked l;
    Note(l.t, RectText("InvalRect", rect));
}

void sim_CorvDrawText(const char* text, int16_t first, int16_t count) {
    Locked l;
    // The characters are copied by count, so the text needs no zero at its end.
    const std::string s = (text != nullptr && first >= 0 && count > 0) ? std::string(text + first, size_t(count)) : "";
    Note(l.t, "DrawText " + s);
    if (text == nullptr && count > 0) return ToolboxMisuse("DrawText: no text");
    Port* p = CurrentPort(l.t);
    if (p == nullptr || s.empty()) return;
    DrawLocalText(*p, p->penH, p->penV, s, p->font, p->fore);
    // Moves the pen by the measured width, so that the next DrawText goes on where this one
    // stopped.
    p->penH += MeasureText(s, p->font);
}

int16_t sim_CorvTextWidth(const char* text, int16_t first, int16_t count) {
    Locked l;
    const std::string s = (text != nullptr && first >= 0 && count > 0) ? std::string(text + first, size_t(count)) : "";
    Note(l.t, "TextWidth " + s);
    if (text == nullptr && count > 0) ToolboxMisuse("TextWidth: no text");
    const Port* p = CurrentPort(l.t);
    // Capped at 32767, as a greater width would not fit the result. Without a current port a
    // default Font is measured.
    return int16_t(std::min<int32_t>(MeasureText(s, p ? p->font : Font{}), INT16_MAX));
}

}  // extern "C"
