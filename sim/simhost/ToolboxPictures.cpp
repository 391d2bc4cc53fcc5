// Resources by ID, pictures in the stand-in's own form (sim/README.md) and 1-bit icons.
#include <cmath>
#include <sstream>

#include "State.h"
#include "ToolboxState.h"

namespace simhost::toolbox {

namespace {

// Declaring one of these takes the toolbox's mutex until the end of the scope. The reference comes
// before the guard because members are initialised in order and the guard needs it. The mutex is
// not recursive, so code holding it must not call anything that declares another.
struct Locked {
    ToolboxState& t = TheToolbox();
    std::lock_guard<std::mutex> guard{t.mutex};
};

constexpr uint32_t kPictureMagic = 0x53504943;  // 'SPIC'
// An icon is 32 rows of 32 one-bit pixels, 4 bytes a row, so 32 * 4 = 128.
constexpr size_t kIconBytes = 128;

// Each value is the byte that starts an operation, and its operands follow directly with no length
// of their own. A new operation therefore needs a case in DrawOperations that reads exactly its
// operands.
enum Op : uint8_t {
    kEnd = 0x00,
    kForeColour = 0x01,
    kBackColour = 0x02,
    kPenSize = 0x03,
    kFrameRect = 0x10,
    kPaintRect = 0x11,
    kEraseRect = 0x12,
    kFrameOval = 0x13,
    kPaintOval = 0x14,
    kLine = 0x15,
    kText = 0x20,
    kPng = 0x30,
};

// Big-endian reading that fails once past the end.
struct Reader {
    // Only a reference, so the vector must outlive the reader; the callers here pass a local copy
    // of the handle's bytes.
    const std::vector<uint8_t>& bytes;
    size_t at = 0;
    // Stays false after the first short read, so a caller can read several values and check once
    // at the end.
    bool ok = true;
    bool Has(size_t n) {
        // Compares with what is left instead of adding to the position, so a huge length from the
        // data cannot wrap round. The subtraction cannot go below zero because the position moves
        // only after a successful check.
        if (bytes.size() - at < n) ok = false;
        return ok;
    }
    uint8_t U8() { return Has(1) ? bytes[at++] : 0; }
    uint16_t U16() {
        if (!Has(2)) return 0;
        // High byte first: 0x01 0x2C gives 300.
        const uint16_t v = uint16_t((bytes[at] << 8) | bytes[at + 1]);
        at += 2;
        return v;
    }
    int16_t I16() { return int16_t(U16()); }
    uint32_t U32() { return (uint32_t(U16()) << 16) | U16(); }
    // The four reads are separate initialisers in one declaration, which fixes their order. The
    // data holds top, left, bottom, right, while Box takes left first.
    Box BoxValue() {
        const int16_t top = I16(), left = I16(), bottom = I16(), right = I16();
        return Box{left, top, right, bottom};
    }
};

// Leaves the reader at the first operation. Refusing an empty frame here is what lets DrawPicture
// divide by the frame's width and height.
bool ReadFrame(Reader& r, Box& frame) {
    if (r.U32() != kPictureMagic) return false;
    frame = r.BoxValue();
    return r.ok && !frame.Empty();
}

// Picture coordinates into a destination (pixels of the port's area).
struct Mapping {
    Box frame;
    Box dest;
    double sx = 1;
    double sy = 1;
    // Rounds to the nearest pixel with halves going up, also for negative values. With frame.left
    // 0, dest.left 10 and a scale of 1.5, x = 3 gives 4.5, then 5, then pixel 15.
    int32_t H(int32_t x) const { return dest.left + int32_t(std::floor((x - frame.left) * sx + 0.5)); }
    int32_t V(int32_t y) const { return dest.top + int32_t(std::floor((y - frame.top) * sy + 0.5)); }
    // Maps the edges rather than a corner and a size, so two boxes that share an edge in the
    // picture still share it after scaling.
    Box Map(const Box& b) const { return Box{H(b.left), V(b.top), H(b.right), V(b.bottom)}; }
};

Rgb ReadColour(Reader& r) {
    const uint16_t red = r.U16(), green = r.U16(), blue = r.U16();
    return Rgb{red, green, blue};
}

// Draws the operations; answers where reading stopped when the data is malformed, else -1.
int32_t DrawOperations(Port& p, Reader& r, const Mapping& m) {
    // Every picture starts with black on white and a pen of one by one, whatever the port is set
    // to. These are locals, so the picture's settings do not leak back into the port.
    Rgb fore{0, 0, 0}, back{65535, 65535, 65535};
    int32_t penW = 1, penH = 1;
    const Region clip = EffectiveClip(p);
    // Without a canvas or a visible area nothing is painted, but the caller reads on, so malformed
    // data is still found.
    auto fill = [&](const Shape& shape, const Rgb& colour) {
        if (p.canvas != nullptr && !clip.Empty() && !shape.elements.empty())
            p.canvas->Fill(clip, shape, SolidInk(colour));
    };
    // Builds an outline as an outer and an inner element of one shape, relying on the fill to
    // leave the inner one out. When the pen is too thick for an inside, only the outer element
    // remains: a 3 by 3 box with a pen of 2 is painted solid.
    auto frame = [&](const Box& b, bool oval) {
        Shape s;
        if (b.Empty()) return s;
        // A scaled pen keeps at least one pixel, so a pen of 1 at a scale of 0.25 does not vanish.
        const int32_t pw = std::max(1, int32_t(std::lround(penW * m.sx)));
        const int32_t ph = std::max(1, int32_t(std::lround(penH * m.sy)));
        const Box inner{b.left + pw, b.top + ph, b.right - pw, b.bottom - ph};
        oval ? s.AddOval(b) : s.AddBox(b);
        if (!inner.Empty()) oval ? s.AddOval(inner) : s.AddBox(inner);
        return s;
    };
    // Data that runs out between two operations counts as complete, even without an end byte.
    while (r.at < r.bytes.size()) {
        const size_t start = r.at;
        const uint8_t op = r.U8();
        Shape s;
        switch (op) {
            case kEnd: return -1;
            case kForeColour: fore = ReadColour(r); break;
            case kBackColour: back = ReadColour(r); break;
            case kPenSize:
                // Negative sizes become 0. A 0 in either direction turns off frames and lines, but
                // not painted shapes.
                penW = std::max<int16_t>(r.I16(), 0);
                penH = std::max<int16_t>(r.I16(), 0);
                break;
            case kFrameRect:
            case kFrameOval: {
                const Box b = m.Map(r.BoxValue());
                if (r.ok && penW > 0 && penH > 0) fill(frame(b, op == kFrameOval), fore);
                break;
            }
            case kPaintRect:
            case kEraseRect:
            case kPaintOval: {
                // A short read or an empty box leaves the shape without elements, which fill
                // ignores.
                const Box b = m.Map(r.BoxValue());
                if (r.ok && !b.Empty()) op == kPaintOval ? s.AddOval(b) : s.AddBox(b);
                fill(s, op == kEraseRect ? back : fore);
                break;
            }
            case kLine: {
                // Points are stored horizontal first, unlike the rectangles.
                const int16_t h0 = r.I16(), v0 = r.I16(), h1 = r.I16(), v1 = r.I16();
                if (!r.ok || penW == 0 || penH == 0) break;
                const int32_t pw = std::max(1, int32_t(std::lround(penW * m.sx)));
                const int32_t ph = std::max(1, int32_t(std::lround(penH * m.sy)));
                const int32_t a = m.H(h0), b = m.V(v0), c = m.H(h1), d = m.V(v1);
                s = LineShape(a, b, c, d, pw, ph);
                fill(s, fore);
                break;
            }
            case kText: {
                const int16_t h = r.I16(), v = r.I16(), size = r.I16(), style = r.I16();
                const uint8_t length = r.U8();
                if (!r.Has(length)) break;
                const std::string text(reinterpret_cast<const char*>(r.bytes.data() + r.at), length);
                r.at += length;
                // The text size follows the vertical scale only: size 12 at 0.5 becomes 6.
                Font font{0, int16_t(std::max(1, int32_t(std::lround(size * m.sy)))), style};
                if (p.canvas != nullptr && !clip.Empty()) p.canvas->Text(clip, m.H(h), m.V(v), text, font, fore);
                break;
            }
            case kPng: {
                const Box b = m.Map(r.BoxValue());
                const uint32_t length = r.U32();
                // Checked before the copy, so a false length cannot cause a large allocation or a
                // read past the end.
                if (!r.Has(length)) break;
                const std::vector<uint8_t> png(r.bytes.begin() + long(r.at), r.bytes.begin() + long(r.at + length));
                r.at += length;
                if (p.canvas != nullptr && !p.canvas->Png(clip, b, png)) return int32_t(start);
                break;
            }
            // The operand length of an unknown operation is not known, so there is no way to skip
            // to the next one.
            default: return int32_t(start);
        }
        // Catches short reads from all the cases above. What earlier operations drew stays on the
        // canvas.
        if (!r.ok) return int32_t(start);
    }
    return -1;
}

}  // namespace

}  // namespace simhost::toolbox

using namespace simhost::toolbox;

extern "C" {

Handle sim_CorvGet1Resource(ResType type, int16_t id) {
    Handle h = simhost::Get1ResourceByID(type, id);
    Locked l;
    Note(l.t, "Get1Resource '" + FourCCText(type) + "' " + std::to_string(id) + (h ? "" : " none"));
    return h;
}

void sim_CorvGetPictureFrame(Handle picture, Rect* frame) {
    std::vector<uint8_t> bytes;
    // HandleBytes takes and releases the other state's mutex before the toolbox's is taken, so the
    // two are not held together here.
    const bool known = HandleBytes(picture, bytes);
    Locked l;
    Note(l.t, "GetPictureFrame");
    if (frame == nullptr) return;
    Reader r{bytes};
    Box b;
    if (known && ReadFrame(r, b))
        *frame = Rect{int16_t(b.top), int16_t(b.left), int16_t(b.bottom), int16_t(b.right)};
    else
        *frame = Rect{0, 0, 0, 0};
}

// The log line is written last because the outcome is appended to it. Unreadable or malformed data
// is only logged, while an unknown handle or a missing destination is also reported as misuse.
// Without a current port the header is still checked, but nothing is drawn.
void sim_CorvDrawPicture(Handle picture, const Rect* destination) {
    std::vector<uint8_t> bytes;
    const bool known = HandleBytes(picture, bytes);
    Locked l;
    std::string line = "DrawPicture";
    Port* p = CurrentPort(l.t);
    Reader r{bytes};
    Mapping m;
    if (!known || destination == nullptr) {
        line += " unknown";
        ToolboxMisuse("DrawPicture: not a memory handle or no destination");
    } else if (!ReadFrame(r, m.frame)) {
        line += " unreadable";
    } else if (p != nullptr) {
        m.dest = ToPixels(*p, *destination);
        // A destination 200 pixels wide for a frame 100 wide gives a scale of 2.
        m.sx = double(m.dest.right - m.dest.left) / (m.frame.right - m.frame.left);
        m.sy = double(m.dest.bottom - m.dest.top) / (m.frame.bottom - m.frame.top);
        const int32_t stop = DrawOperations(*p, r, m);
        if (stop >= 0) line += " malformed at " + std::to_string(stop);
    }
    Note(l.t, line);
}

void sim_CorvPlotIcon(const Rect* destination, Handle icon) {
    std::vector<uint8_t> bytes;
    const bool known = HandleBytes(icon, bytes);
    Locked l;
    Note(l.t, std::string("PlotIcon") + (known && bytes.size() >= kIconBytes ? "" : " unreadable"));
    if (!known || destination == nullptr) return ToolboxMisuse("PlotIcon: not a memory handle or no destination");
    Port* p = CurrentPort(l.t);
    if (p == nullptr || p->canvas == nullptr || bytes.size() < kIconBytes) return;
    std::vector<uint32_t> pixels(32 * 32);
    // The highest bit is the leftmost pixel. Pixel 33 is row 1, column 1: byte 33 / 8 = 4, mask
    // 0x80 >> 1 = 0x40. Bytes after the first 128 are ignored.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = (bytes[i / 8] & (0x80 >> (i % 8))) ? 0xFF000000u : 0xFFFFFFFFu;
    const Region clip = EffectiveClip(*p);
    if (!clip.Empty()) p->canvas->Image(clip, ToPixels(*p, *destination), pixels.data(), 32, 32);
}

}  // extern "C"
