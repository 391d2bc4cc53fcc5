// Natively every port draws into a cairo image of its area: shapes unsmoothed so that pixels are
// exact, patterns as repeating 8 x 8 surfaces aligned to the area's top-left corner, text in
// the Debian DejaVu Sans faces, read with FreeType.
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <cmath>
#include <cstring>

#include "State.h"
#include "ToolboxState.h"

namespace simhost::toolbox {

namespace {

// Draws shapes, text and images into an in-memory cairo surface and measures text with the same
// fonts. Each drawing call opens a new context on the canvas's surface through Begin, which sets
// the clip, and destroys it afterwards, so nothing but pixels carries over from one call to the
// next. Both image calls end in Draw, which scales a source surface into a box. Measuring uses one
// shared scratch context instead, and since its font persists between calls, each measuring
// function selects its font first. Face supplies the faces for drawing and measuring alike, which
// keeps measured widths in step with drawn text.
constexpr const char* kSansFace = "DejaVu Sans";
// The trailing slash is needed because Face joins this directly with a file name.
constexpr const char* kFontFolder = "/usr/share/fonts/truetype/dejavu/";
// By style: plain, bold, italic, bold italic.
constexpr const char* kFaceFiles[4] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf",
                                       "DejaVuSans-BoldOblique.ttf"};

// Dividing by 65535 rather than 65536 makes the largest component exactly 1.0, so full white stays
// full white.
double Unit(uint16_t component) { return component / 65535.0; }

// Keeps the high byte of each 16-bit component: red 0xFFFF, green 0x8000 and blue 0 give
// 0xFFFF8000. Alpha is always full, so the premultiplied form that cairo expects is the same
// value.
uint32_t Argb(const Rgb& c) {
    return 0xFF000000u | (uint32_t(c.red >> 8) << 16) | (uint32_t(c.green >> 8) << 8) | uint32_t(c.blue >> 8);
}

// Bytes of the host's text (one byte a character) as UTF-8: every byte is the code point of its
// value.
std::string Utf8(const std::string& text) {
    std::string out;
    // No byte becomes more than two, so twice the length is enough to avoid growing the string.
    out.reserve(text.size() * 2);
    for (unsigned char c : text) {
        if (c < 0x80) {
            // Control characters, zero included, become spaces. A zero byte would otherwise end
            // the text early where it is passed on as a C string, and one byte still yields one
            // character.
            out += char(c < 0x20 ? ' ' : c);
        } else {
            // For byte 0xE9 the top two bits give 0xC3 and the low six give 0xA9, the UTF-8 pair
            // for U+00E9.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The face of a style, made once and kept for the process: the font file read with FreeType
// (no font configuration is consulted), or cairo's own sans face when the file is missing.
cairo_font_face_t* Face(int16_t style) {
    // The initialiser of a local static runs once even if several threads arrive together;
    // afterwards the array is only read.
    static const std::array<cairo_font_face_t*, 4> faces = [] {
        std::array<cairo_font_face_t*, 4> made{};
        FT_Library library = nullptr;
        const bool freetype = FT_Init_FreeType(&library) == 0;
        // Bit 0 of the index means bold and bit 1 italic, matching the order of kFaceFiles, so 3
        // is bold italic. The fallback face and the final lookup use the same two bits.
        for (int i = 0; i < 4; ++i) {
            FT_Face face = nullptr;
            // The cairo face keeps using the FreeType face without owning it, so neither that face
            // nor the library is closed here; closing them would leave cairo with a dead font.
            if (freetype && FT_New_Face(library, (std::string(kFontFolder) + kFaceFiles[i]).c_str(), 0, &face) == 0)
                made[size_t(i)] = cairo_ft_font_face_create_for_ft_face(face, 0);
            else
                made[size_t(i)] = cairo_toy_font_face_create(kSansFace, (i & 2) ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                                                             (i & 1) ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        }
        return made;
    }();
    // Other style bits are ignored, so a style with neither bold nor italic set gets the plain
    // face.
    return faces[size_t(((style & kStyleBold) ? 1 : 0) | ((style & kStyleItalic) ? 2 : 0))];
}

void SelectFont(cairo_t* cr, const Font& font) {
    cairo_set_font_face(cr, Face(font.style));
    // A size of zero or less means 12.
    cairo_set_font_size(cr, font.size > 0 ? font.size : 12);
}

// A context for measuring only.
cairo_t* Scratch() {
    // Both the 1 x 1 surface and its context live as long as the process. All measuring shares
    // them, so two threads must not measure at the same time.
    static cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    static cairo_t* cr = cairo_create(surface);
    return cr;
}

// All boxes go into one path before clipping, which makes the clip their union; clipping to each
// in turn would leave only their intersection. A region without boxes gives an empty path, and
// then nothing is drawn.
void ApplyClip(cairo_t* cr, const Region& clip) {
    for (const Box& b : clip.Boxes()) cairo_rectangle(cr, b.left, b.top, b.right - b.left, b.bottom - b.top);
    cairo_clip(cr);
}

// Only extends the current path, so that Fill can fill all elements together under one fill rule.
void AddElement(cairo_t* cr, const Shape::Element& e) {
    const Box& b = e.box;
    switch (e.kind) {
        case Shape::Element::Rectangle:
            cairo_rectangle(cr, b.left, b.top, b.right - b.left, b.bottom - b.top);
            break;
        case Shape::Element::Oval:
            cairo_save(cr);
            // The oval is a unit circle moved to the box's centre and stretched: left 10 and right
            // 30 give centre 20 and horizontal scale 10. Points are transformed as they are added,
            // so restoring the matrix afterwards leaves the oval in place.
            cairo_translate(cr, (b.left + b.right) / 2.0, (b.top + b.bottom) / 2.0);
            cairo_scale(cr, (b.right - b.left) / 2.0, (b.bottom - b.top) / 2.0);
            // Without a new sub-path, the arc would be joined by a line to the point where the
            // previous element ended.
            cairo_new_sub_path(cr);
            cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
            cairo_close_path(cr);
            cairo_restore(cr);
            break;
        case Shape::Element::Polygon:
            for (size_t i = 0; i < e.points.size(); ++i)
                (i == 0 ? cairo_move_to : cairo_line_to)(cr, e.points[i].first, e.points[i].second);
            cairo_close_path(cr);
            break;
    }
}

class CairoCanvas final : public Canvas {
public:
    CairoCanvas(int32_t width, int32_t height)
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)) {
        // A new cairo image is transparent, so it is painted opaque white; inverting and reading
        // pixels then start from a blank white page.
        cairo_t* cr = cairo_create(surface_);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    ~CairoCanvas() override { cairo_surface_destroy(surface_); }

    void Fill(const Region& clip, const Shape& shape, const Ink& ink) override {
        cairo_t* cr = Begin(clip);
        // With the even-odd rule an element inside another cuts a hole, so an outer and an inner
        // rectangle fill as a frame.
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        for (const auto& e : shape.elements) AddElement(cr, e);
        cairo_surface_t* tile = nullptr;
        const bool solid = IsSolid(ink.pattern);
        if (ink.invert) {
            // The difference of a white source and the destination is the inverted colour, so the
            // same call made twice restores the original pixels.
            cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
            // Zero bits leave pixels alone when inverting, so an all-zero pattern has nothing to
            // do; the context must still be released before leaving.
            if (solid && ink.pattern[0] == 0) {
                cairo_destroy(cr);
                return;
            }
            // In a mixed pattern one bits are opaque white and invert, while zero bits are fully
            // transparent and so leave the destination untouched.
            if (solid)
                cairo_set_source_rgb(cr, 1, 1, 1);
            else
                tile = Tile(ink.pattern, 0xFFFFFFFFu, 0x00000000u);
        } else if (solid) {
            // A solid pattern needs no tile: all ones paint the foreground colour, all zeros the
            // background colour.
            const Rgb& c = ink.pattern[0] ? ink.fore : ink.back;
            cairo_set_source_rgb(cr, Unit(c.red), Unit(c.green), Unit(c.blue));
        } else {
            tile = Tile(ink.pattern, Argb(ink.fore), Argb(ink.back));
        }
        if (tile != nullptr) {
            cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile);
            // The tile repeats from the surface's origin, not from the shape, so neighbouring
            // fills join without a seam; pixel column 19 always takes tile column 3.
            cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
            cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
            cairo_set_source(cr, pattern);
            // The context holds its own reference to the pattern, and the pattern one to the tile,
            // so both can be released before the fill uses them.
            cairo_pattern_destroy(pattern);
            cairo_surface_destroy(tile);
        }
        cairo_fill(cr);
        cairo_destroy(cr);
    }

    // The position is the left end of the baseline, not the top of the text. The antialias setting
    // made in Begin covers shapes only; glyph smoothing follows the font options.
    void Text(const Region& clip, double x, double y, const std::string& text, const Font& font,
              const Rgb& colour) override {
        cairo_t* cr = Begin(clip);
        SelectFont(cr, font);
        cairo_set_source_rgb(cr, Unit(colour.red), Unit(colour.green), Unit(colour.blue));
        cairo_move_to(cr, x, y);
        cairo_show_text(cr, Utf8(text).c_str());
        cairo_destroy(cr);
    }

    void Image(const Region& clip, const Box& box, const uint32_t* pixels, int32_t width, int32_t height) override {
        // An empty box would also lead to a zero scale in Draw, which cairo treats as an error.
        if (width <= 0 || height <= 0 || box.Empty()) return;
        cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        cairo_surface_flush(image);
        unsigned char* data = cairo_image_surface_get_data(image);
        const int stride = cairo_image_surface_get_stride(image);
        // Source rows are packed without gaps while cairo's rows may be padded to the stride, so
        // each row is copied by itself. The values must already be premultiplied ARGB in native
        // byte order.
        for (int32_t row = 0; row < height; ++row)
            std::memcpy(data + row * stride, pixels + size_t(row) * size_t(width), size_t(width) * 4);
        // Tells cairo that the pixels were changed behind its back, so that it uses no stale copy.
        cairo_surface_mark_dirty(image);
        // Nearest sampling keeps enlarged pixels as sharp blocks.
        Draw(clip, box, image, CAIRO_FILTER_NEAREST);
        cairo_surface_destroy(image);
    }

    // Decodes from memory and answers whether the data was a readable image; a good image with an
    // empty box still answers true though nothing is drawn.
    bool Png(const Region& clip, const Box& box, const std::vector<uint8_t>& data) override {
        struct Reader {
            const std::vector<uint8_t>* data;
            size_t at;
        } reader{&data, 0};
        cairo_surface_t* image = cairo_image_surface_create_from_png_stream(
            [](void* closure, unsigned char* out, unsigned int length) {
                auto* r = static_cast<Reader*>(closure);
                // The position never passes the end, so the subtraction cannot wrap. Data that
                // ends too soon becomes a read error, which surfaces in the image's status.
                if (r->data->size() - r->at < length) return CAIRO_STATUS_READ_ERROR;
                std::memcpy(out, r->data->data() + r->at, length);
                r->at += length;
                return CAIRO_STATUS_SUCCESS;
            },
            &reader);
        // On failure cairo returns a surface in an error state rather than null, so the status has
        // to be asked, and the surface is destroyed either way.
        const bool ok = cairo_surface_status(image) == CAIRO_STATUS_SUCCESS;
        if (ok && !box.Empty()) Draw(clip, box, image, CAIRO_FILTER_GOOD);
        cairo_surface_destroy(image);
        return ok;
    }

    // The caller must keep x and y inside the canvas, as the offset is used unchecked. The answer
    // is 0xRRGGBB without alpha, hence never negative.
    int32_t Pixel(int32_t x, int32_t y) const override {
        cairo_surface_flush(surface_);
        const unsigned char* data = cairo_image_surface_get_data(surface_);
        const int stride = cairo_image_surface_get_stride(surface_);
        uint32_t value;
        std::memcpy(&value, data + y * stride + x * 4, 4);
        return int32_t(value & 0xFFFFFF);
    }

    int32_t SavePng(const char* path) const override {
        cairo_surface_flush(surface_);
        // Every cairo failure, whatever its cause, is reported with this one code.
        return cairo_surface_write_to_png(surface_, path) == CAIRO_STATUS_SUCCESS ? 0 : SIM_ERR_FILE_NOT_FOUND;
    }

private:
    // Solid means all eight rows are 0x00 or all are 0xFF. Eight equal rows of 0xAA are stripes,
    // so they still need a tile.
    static bool IsSolid(const std::array<uint8_t, 8>& pattern) {
        for (uint8_t row : pattern)
            if (row != pattern[0] || (row != 0 && row != 0xFF)) return false;
        return true;
    }

    // The caller owns the returned surface.
    static cairo_surface_t* Tile(const std::array<uint8_t, 8>& pattern, uint32_t one, uint32_t zero) {
        cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
        cairo_surface_flush(tile);
        unsigned char* data = cairo_image_surface_get_data(tile);
        const int stride = cairo_image_surface_get_stride(tile);
        for (int row = 0; row < 8; ++row)
            for (int col = 0; col < 8; ++col) {
                // The highest bit is the leftmost pixel: a row of 0x81 sets columns 0 and 7.
                const uint32_t value = (pattern[size_t(row)] & (0x80 >> col)) ? one : zero;
                std::memcpy(data + row * stride + col * 4, &value, 4);
            }
        cairo_surface_mark_dirty(tile);
        return tile;
    }

    // The caller must destroy the returned context. Starting fresh matters because cairo clips can
    // only shrink within a context, so a reused one would keep the previous call's clip.
    cairo_t* Begin(const Region& clip) const {
        cairo_t* cr = cairo_create(surface_);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        ApplyClip(cr, clip);
        return cr;
    }

    void Draw(const Region& clip, const Box& box, cairo_surface_t* image, cairo_filter_t filter) const {
        cairo_t* cr = Begin(clip);
        const int w = cairo_image_surface_get_width(image);
        const int h = cairo_image_surface_get_height(image);
        cairo_rectangle(cr, box.left, box.top, box.right - box.left, box.bottom - box.top);
        // This clip intersects with the one from Begin, so smoothing at the image's edge cannot
        // spill outside the box.
        cairo_clip(cr);
        // Moving before scaling puts the image's corner at the box's corner; the other order would
        // scale the offset too. A 10-pixel-wide image in a box 20 wide gets a horizontal scale of
        // 2.
        cairo_translate(cr, box.left, box.top);
        cairo_scale(cr, double(box.right - box.left) / w, double(box.bottom - box.top) / h);
        cairo_set_source_surface(cr, image, 0, 0);
        // The filter belongs to the pattern that the line above has just created, so it cannot be
        // set any earlier.
        cairo_pattern_set_filter(cairo_get_source(cr), filter);
        cairo_paint(cr);
        cairo_destroy(cr);
    }

    cairo_surface_t* surface_;
};

}  // namespace

std::unique_ptr<Canvas> NewCanvas(int32_t width, int32_t height) {
    return std::make_unique<CairoCanvas>(width, height);
}

int32_t MeasureText(const std::string& text, const Font& font) {
    if (text.empty()) return 0;
    cairo_t* cr = Scratch();
    SelectFont(cr, font);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, Utf8(text).c_str(), &extents);
    // Uses the advance rather than the inked width, so trailing spaces count and following text
    // starts in the right place.
    return int32_t(std::lround(extents.x_advance));
}

// The glyphs of the text are laid out once; a prefix's advance is where its last glyph starts
// plus that glyph's own advance, the sum cairo_text_extents makes of the same glyphs. Each byte is
// one character and so one glyph; should the layout ever differ, every prefix is measured alone.
std::vector<int32_t> MeasurePrefixes(const std::string& text, const Font& font) {
    // Entry i is the width of the first i characters, so there is one entry more than there are
    // characters and entry 0 stays 0.
    std::vector<int32_t> widths(text.size() + 1, 0);
    if (text.empty()) return widths;
    cairo_t* cr = Scratch();
    SelectFont(cr, font);
    // The scaled font belongs to the context and must not be released here; it stays valid while
    // the font selection is unchanged.
    cairo_scaled_font_t* scaled = cairo_get_scaled_font(cr);
    const std::string utf8 = Utf8(text);
    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    const cairo_status_t status = cairo_scaled_font_text_to_glyphs(
        scaled, 0, 0, utf8.data(), int(utf8.size()), &glyphs, &count, nullptr, nullptr, nullptr);
    if (status != CAIRO_STATUS_SUCCESS || size_t(count) != text.size()) {
        if (glyphs != nullptr) cairo_glyph_free(glyphs);
        // Each prefix is laid out anew, so the work grows with the square of the length.
        for (size_t i = 1; i <= text.size(); ++i) widths[i] = MeasureText(text.substr(0, i), font);
        return widths;
    }
    for (int i = 0; i < count; ++i) {
        cairo_glyph_t alone = glyphs[i];
        alone.x = 0;
        alone.y = 0;
        cairo_text_extents_t extents;
        cairo_scaled_font_glyph_extents(scaled, &alone, 1, &extents);
        // Rounding the whole advance keeps errors from adding up: a second glyph starting at 7.3
        // with an advance of 7.6 gives 14.9, so 15.
        widths[size_t(i) + 1] = int32_t(std::lround(glyphs[i].x + extents.x_advance - glyphs[0].x));
    }
    cairo_glyph_free(glyphs);
    return widths;
}

FontMetrics Metrics(const Font& font) {
    cairo_t* cr = Scratch();
    SelectFont(cr, font);
    cairo_font_extents_t e;
    cairo_font_extents(cr, &e);
    FontMetrics m;
    // Rounding ascent and descent up keeps a line from cutting off glyphs that reach a fraction
    // into the next pixel.
    m.ascent = int16_t(std::ceil(e.ascent));
    m.descent = int16_t(std::ceil(e.descent));
    m.widMax = int16_t(std::ceil(e.max_x_advance));
    // Leading is what the line height has left beyond the unrounded ascent and descent, and is
    // held at 0 when that is negative.
    m.leading = int16_t(std::max(0.0, std::round(e.height - e.ascent - e.descent)));
    return m;
}

}  // namespace simhost::toolbox
