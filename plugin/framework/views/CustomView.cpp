/*
 * Paints an optional bevelled plate behind a view's content, in a colour scheme chosen at draw
 * time. Configure or SetPlate stores the plate flags and scheme index; DrawContent then goes to
 * DrawPlate or to the base class, and GetColourScheme lets highlighting override the stored index.
 * Two patterns and one shade table are shared module-wide: the patterns follow a count of living
 * views, while the table is filled by the first view given a port and kept until it is reset.
 */
#include "framework/views/CustomView.h"

#include <cstring>
#include <utility>

#include "base/CORBError.h"

namespace views {

RGBColor ToRGB(const SRGBColour& colour) { return {colour.red, colour.green, colour.blue}; }
SRGBColour FromRGB(const RGBColor& colour) { return {colour.red, colour.green, colour.blue}; }

}  // namespace views

using namespace views;

namespace {

// The two background patterns shared by every custom view: read by the first and forgotten with
// the last. Their bytes are copied: a resource handle is shared by everyone who gets it, so none
// is held here.
constexpr int16_t kSharedPatternIDs[2] = {1001, 1002};
// The step from 0 to 1 loads the patterns and the step from 1 to 0 marks them unloaded, so a view
// made after all others have gone reads them again.
int32_t sPatternUsers = 0;
bool sPatternLoaded[2] = {false, false};
Pattern sPatterns[2] = {};

ShadeTable sShades{};
bool sShadesComputed = false;

// Enumeration values of the description keywords read here.
constexpr int32_t kPlateKeyword = 8;
constexpr int32_t kInversePlateKeyword = 12;

void Line(const RGBColor& colour, int16_t h0, int16_t v0, int16_t h1, int16_t v1) {
    CorvRGBForeColor(&colour);
    CorvMoveTo(h0, v0);
    CorvLineTo(h1, v1);
}

}  // namespace

CCustomView::CCustomView() {
    if (sPatternUsers++ == 0) {
        for (int i = 0; i < 2; ++i) sPatternLoaded[i] = LoadBackPattern(kSharedPatternIDs[i], &sPatterns[i]);
    }
}

CCustomView::~CCustomView() {
    if (--sPatternUsers == 0) sPatternLoaded[0] = sPatternLoaded[1] = false;
}

const Pattern* CCustomView::SharedPattern(int32_t which) {
    // The loaded flag decides whether the bytes count: the last destructor clears the flags but
    // leaves sPatterns as it was.
    if (which < 0 || which > 1 || !sPatternLoaded[which]) return nullptr;
    return &sPatterns[which];
}

int32_t CCustomView::PatternUsers() { return sPatternUsers; }
bool CCustomView::ShadesComputed() { return sShadesComputed; }
const ShadeTable& CCustomView::Shades() { return sShades; }
void CCustomView::ResetShadesForTests() { sShadesComputed = false; }

const ColourScheme& CCustomView::Scheme(int16_t index) {
    const ColourScheme* scheme = FindColourScheme(index);
    return scheme != nullptr ? *scheme : kColourSchemes[0];
}

void CCustomView::Configure(CArgumentReader& lists) {
    // Takes exactly one list and leaves the rest of `lists` to derived classes, which call this
    // first and then take their own.
    CArgumentReader list = lists.TakeList();
    fControlID = list.TakeFourCC();
    while (!list.AtEnd()) {
        if (list.NextIs(kEnumeration)) {
            const int32_t keyword = list.TakeEnumeration();
            if (keyword == kPlateKeyword) {
                fPlate = true;
            } else if (keyword == kInversePlateKeyword) {
                // The inverse keyword must turn the plate on too, since DrawContent reaches
                // DrawPlate only through fPlate.
                fPlate = true;
                fInversePlate = true;
            } else {
                throw CORBError(kMalformed);
            }
        } else {
            const int32_t scheme = list.TakeInteger();
            // Checked before narrowing, or 65537 would quietly become scheme 1. An index that fits
            // 16 bits but is not in the table passes here and falls back in Scheme.
            if (scheme < INT16_MIN || scheme > INT16_MAX) throw CORBError(kMalformed);
            fScheme = int16_t(scheme);
        }
    }
}

void CCustomView::SetPlate(bool on, int16_t scheme, uint16_t bevels) {
    fPlate = on;
    fScheme = scheme;
    fBevels = bevels;
    RedrawNow(nullptr);
}

int16_t CCustomView::GetColourScheme() {
    if (fHighlighted) return 1;
    if (IsHighlightedByHost()) {
        int16_t colour = 0, state = 0;
        unsigned char text[256];
        GetHostHighlight(&colour, &state, text);
        // Indexed by the host's colour code, so code 2 gives scheme 3. A code outside 0 to 3 falls
        // through to the configured scheme.
        static constexpr int16_t kByHostColour[4] = {2, 5, 3, 6};
        if (colour >= 0 && colour < 4) return kByHostColour[colour];
    }
    return fScheme;
}

void CCustomView::SetPort(GrafPtr port) {
    CPlugInView::SetPort(port);
    // The table comes from this view's own back colour, which for a plate is its scheme's
    // background shade, so the first view attached settles the shades for all the others.
    if (port != nullptr && !sShadesComputed) {
        sShades = ComputeShadeTable(FromRGB(GetBackColour()));
        sShadesComputed = true;
    }
}

RGBColor CCustomView::GetBackColour() {
    // The same shade DrawPlate fills with, so anything erased to the back colour matches the
    // plate.
    if (fPlate) return ToRGB(Scheme(GetColourScheme())[kPlateBackgroundShade]);
    return CPlugInView::GetBackColour();
}

void CCustomView::DrawContent(const Rect* area) {
    if (fPlate)
        DrawPlate(area);
    else
        CPlugInView::DrawContent(area);
}

void CCustomView::DrawPlate(const Rect*) {
    if (fPort == nullptr || RectEmpty(fFrame)) return;
    const ColourScheme& scheme = Scheme(GetColourScheme());
    const RGBColor fill = ToRGB(scheme[kPlateBackgroundShade]);
    CorvRGBForeColor(&fill);
    CorvPaintRect(&fFrame);

    // Two rings: the outer in the lightest and darkest shades, the inner in the next ones; a
    // raised plate is light at the top and left, a sunken one dark.
    const int16_t top = fFrame.top, left = fFrame.left;
    // The rectangle's bottom and right lie just outside it, so the last row and column drawn are
    // one less: a frame 60 wide from 0 ends at column 59.
    const int16_t bottom = int16_t(fFrame.bottom - 1), right = int16_t(fFrame.right - 1);
    for (int16_t ring = 0; ring < 2; ++ring) {
        const int16_t t = int16_t(top + ring), l = int16_t(left + ring);
        const int16_t b = int16_t(bottom - ring), r = int16_t(right - ring);
        // A frame one or two pixels high or wide has no room for the inner ring: with height 2,
        // ring 1 would run from row 1 up to row 0.
        if (b < t || r < l) break;
        RGBColor light = ToRGB(scheme[size_t(ring)]);
        // Ring 0 pairs shades 0 and 5, ring 1 pairs 1 and 4.
        RGBColor dark = ToRGB(scheme[size_t(5 - ring)]);
        if (fInversePlate) std::swap(light, dark);
        Line(light, l, t, r, t);
        Line(light, l, t, l, b);
        // The dark lines come last and so own the two corners they share with light ones, bottom
        // left and top right.
        Line(dark, l, b, r, b);
        Line(dark, r, t, r, b);
    }

    // Grooves in the middle third of the selected edges: a dark line with a light one beside it.
    const int16_t width = int16_t(fFrame.right - fFrame.left), height = int16_t(fFrame.bottom - fFrame.top);
    const RGBColor grooveDark = ToRGB(scheme[4]);
    const RGBColor grooveLight = ToRGB(scheme[1]);
    // For a width of 60 the groove runs from 20 to 40 past the left edge.
    const int16_t h0 = int16_t(left + width / 3), h1 = int16_t(left + 2 * width / 3);
    const int16_t v0 = int16_t(top + height / 3), v1 = int16_t(top + 2 * height / 3);
    // Offsets 3 and 4 clear the two rings and leave one line of plain plate between ring and
    // groove.
    if ((fBevels & kBevelTopLeft) != 0 && width > 6 && height > 6) {
        Line(grooveDark, h0, int16_t(top + 3), h1, int16_t(top + 3));
        Line(grooveLight, h0, int16_t(top + 4), h1, int16_t(top + 4));
        Line(grooveDark, int16_t(left + 3), v0, int16_t(left + 3), v1);
        Line(grooveLight, int16_t(left + 4), v0, int16_t(left + 4), v1);
    }
    if ((fBevels & kBevelBottomRight) != 0 && width > 6 && height > 6) {
        // `bottom` is already the last row, so the offsets mirror those at the top. The dark line
        // stays above or left of the light one on all four edges, and fInversePlate does not swap
        // them.
        Line(grooveDark, h0, int16_t(bottom - 4), h1, int16_t(bottom - 4));
        Line(grooveLight, h0, int16_t(bottom - 3), h1, int16_t(bottom - 3));
        Line(grooveDark, int16_t(right - 4), v0, int16_t(right - 4), v1);
        Line(grooveLight, int16_t(right - 3), v0, int16_t(right - 3), v1);
    }
}
