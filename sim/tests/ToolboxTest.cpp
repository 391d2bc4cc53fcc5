// The stand-in's toolbox: regions, ports with origins and clipping, drawing (natively into real
// pixels), text measures, the mouse script, controls, edit records with the clipboard, pop-up
// menus, resources, pictures and icons, and the call log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "simhost/SimHost.hpp"
#include "simhost/SimToolbox.h"
#include "simhost/SimWindows.h"

// The Windows build keeps the toolbox's state but has no pixels: the tests of pixels are native.
#if !defined(_WIN32)
#include <cairo.h>
// Where this is not defined, #if reads the name as 0, so the pixel tests drop out and the
// remaining tests still run.
#define TOOLBOX_PIXELS 1
#endif

namespace {

// Colours in the form sim_port_pixel returns them, 0xRRGGBB; it answers -1 for a point outside the
// port, which matches neither of these.
constexpr int32_t kWhite = 0xFFFFFF;
constexpr int32_t kBlack = 0x000000;

// The order is top, left, bottom, right, and the bottom and right edges lie outside: R(5, 10, 10,
// 20) covers rows 5 to 9 and columns 10 to 19, 50 pixels.
Rect R(int16_t top, int16_t left, int16_t bottom, int16_t right) { return Rect{top, left, bottom, right}; }

std::vector<std::string> ToolboxLog() {
    // The lines are copied out, so what a test calls afterwards does not change the list it holds.
    std::vector<std::string> lines;
    for (int32_t i = 0; i < sim_toolbox_log_count(); ++i)
        lines.push_back(sim::ReadText([i](char* b, int32_t c) { return sim_toolbox_log_line(i, b, c); }));
    return lines;
}

class Toolbox : public ::testing::Test {
protected:
    // Each test starts with a fresh port of 40 by 30 pixels that is already current, so drawing
    // calls need no further setup. Row and Count have this size written into them and must follow
    // if it changes.
    void SetUp() override {
        port = sim_port_new(40, 30);
        ASSERT_NE(port, nullptr);
        sim_CorvSetPort(port);
    }
    // The pixels of a row of the port as 'X' (black), '.' (white) or '?' (anything else).
    std::string Row(int32_t y, int32_t from = 0, int32_t to = 40) const {
        std::string row;
        // The end is exclusive: Row(6, 0, 14) reads x = 0 to 13 and returns 14 characters.
        for (int32_t x = from; x < to; ++x) {
            const int32_t p = sim_port_pixel(port, x, y);
            row += p == kBlack ? 'X' : p == kWhite ? '.' : '?';
        }
        return row;
    }
    int32_t Count(int32_t colour) const {
        int32_t n = 0;
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 40; ++x) n += sim_port_pixel(port, x, y) == colour ? 1 : 0;
        return n;
    }
    // As a member it is constructed before SetUp makes the port, and it lives until the test's
    // object is destroyed.
    sim::ScopedReset reset;
    GrafPtr port = nullptr;
};

// ---- Regions --------------------------------------------------------------------------------------
RgnHandle RectsRgn(std::initializer_list<Rect> rects) {
    RgnHandle rgn = sim_CorvNewRgn();
    RgnHandle one = sim_CorvNewRgn();
    // One scratch region is loaded with each rectangle in turn and merged into the result, which
    // is operand and output at once. The caller owns the returned region and must dispose of it.
    for (const Rect& r : rects) {
        sim_CorvRectRgn(one, &r);
        sim_CorvUnionRgn(rgn, one, rgn);
    }
    sim_CorvDisposeRgn(one);
    return rgn;
}

TEST_F(Toolbox, RegionOperationsBoundsAndEmptiness) {
    struct Case {
        const char* name;
        void (*op)(RgnHandle, RgnHandle, RgnHandle);
        std::initializer_list<Rect> a, b;
        // Bounds enclose what is left, not its shape. Cutting a corner or a hole leaves them
        // unchanged, while cutting columns 5 to 9 away moves the right edge to 5. Rectangles that
        // only share the edge at row 10 have no pixel in common, so their section is empty, and
        // empty regions report all zeros. For the crossing bars, rows 0 to 19 of columns 4 and 5
        // meet rows 8 and 9, which leaves R(8, 4, 10, 6).
        Rect bounds;
    };
    const Case cases[] = {
        {"union of disjoint", sim_CorvUnionRgn, {R(0, 0, 10, 10)}, {R(20, 30, 25, 40)}, R(0, 0, 25, 40)},
        {"union of overlapping", sim_CorvUnionRgn, {R(0, 0, 10, 10)}, {R(5, 5, 15, 15)}, R(0, 0, 15, 15)},
        {"sect of overlapping", sim_CorvSectRgn, {R(0, 0, 10, 10)}, {R(5, 5, 15, 15)}, R(5, 5, 10, 10)},
        {"sect of disjoint", sim_CorvSectRgn, {R(0, 0, 10, 10)}, {R(10, 0, 20, 10)}, R(0, 0, 0, 0)},
        {"sect of one inside the other", sim_CorvSectRgn, {R(0, 0, 10, 10)}, {R(2, 3, 4, 5)}, R(2, 3, 4, 5)},
        {"sect of crossing bars", sim_CorvSectRgn, {R(0, 4, 20, 6)}, {R(8, 0, 10, 30)}, R(8, 4, 10, 6)},
        {"diff cutting a corner", sim_CorvDiffRgn, {R(0, 0, 10, 10)}, {R(5, 5, 15, 15)}, R(0, 0, 10, 10)},
        {"diff cutting a side", sim_CorvDiffRgn, {R(0, 0, 10, 10)}, {R(0, 5, 10, 15)}, R(0, 0, 10, 5)},
        {"diff of all", sim_CorvDiffRgn, {R(2, 2, 8, 8)}, {R(0, 0, 10, 10)}, R(0, 0, 0, 0)},
        {"diff of a hole", sim_CorvDiffRgn, {R(0, 0, 10, 10)}, {R(3, 3, 6, 6)}, R(0, 0, 10, 10)},
        {"sect of an L with a bar", sim_CorvSectRgn, {R(0, 0, 4, 20), R(0, 0, 20, 4)}, {R(2, 2, 30, 3)},
         R(2, 2, 20, 3)},
        {"empty rectangles", sim_CorvUnionRgn, {R(5, 5, 5, 10)}, {R(8, 9, 2, 12)}, R(0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RgnHandle a = RectsRgn(c.a), b = RectsRgn(c.b), result = sim_CorvNewRgn();
        c.op(a, b, result);
        // Preset to ones so that the zeros expected for an empty region must really have been
        // written.
        Rect bounds{1, 1, 1, 1};
        sim_CorvGetRegionBounds(result, &bounds);
        EXPECT_EQ(bounds.top, c.bounds.top);
        EXPECT_EQ(bounds.left, c.bounds.left);
        EXPECT_EQ(bounds.bottom, c.bounds.bottom);
        EXPECT_EQ(bounds.right, c.bounds.right);
        // A bottom of 0 can stand for "empty" because no case with pixels left has its bottom edge
        // at 0.
        EXPECT_EQ(sim_CorvEmptyRgn(result), c.bounds.bottom == 0 ? 1 : 0);
        // The result may be one of the operands.
        c.op(a, b, a);
        // Subtracting the separately computed result from the one stored over its operand must
        // leave nothing. The region b is no longer needed as input and takes the difference.
        sim_CorvDiffRgn(a, result, b);
        EXPECT_EQ(sim_CorvEmptyRgn(b), 1);
        for (RgnHandle r : {a, b, result}) sim_CorvDisposeRgn(r);
    }
    EXPECT_TRUE(sim::Misuses().empty());
    // The address of the fixture's port pointer is not a region that was handed out. The list of
    // misuses was empty just before, so the single entry comes from this call.
    sim_CorvDisposeRgn(reinterpret_cast<RgnHandle>(&port));
    EXPECT_EQ(sim::Misuses().size(), 1u) << "an unknown region is refused and reported";
}

#if TOOLBOX_PIXELS
TEST_F(Toolbox, RegionsPaintExactlyTheirPixels) {
    // A frame of width 2 around a hole, as a difference, then a bar through the hole added.
    RgnHandle outer = RectsRgn({R(2, 2, 12, 12)});
    RgnHandle hole = RectsRgn({R(4, 4, 10, 10)});
    RgnHandle bar = RectsRgn({R(6, 0, 8, 14)});
    // Leaves bands two pixels thick: rows 2, 3, 10 and 11 are full from column 2 to 11, and the
    // rows between keep columns 2, 3, 10 and 11. The bar then fills rows 6 and 7 from column 0 to
    // 13, sticking out on both sides.
    sim_CorvDiffRgn(outer, hole, outer);
    sim_CorvUnionRgn(outer, bar, outer);
    sim_CorvPaintRgn(outer);
    EXPECT_EQ(Row(1, 0, 14), "..............");
    EXPECT_EQ(Row(3, 0, 14), "..XXXXXXXXXX..");
    EXPECT_EQ(Row(5, 0, 14), "..XX......XX..");
    EXPECT_EQ(Row(6, 0, 14), "XXXXXXXXXXXXXX");
    EXPECT_EQ(Row(10, 0, 14), "..XXXXXXXXXX..");
    EXPECT_EQ(Row(12, 0, 14), "..............");
    // Erasing the bar's region also takes the parts of the frame that lay under it, so row 6 ends
    // up entirely white.
    sim_CorvEraseRgn(bar);
    EXPECT_EQ(Row(6, 0, 14), "..............");
}
#endif

// ---- Ports, origins and clipping ----------------------------------------------------------------
TEST_F(Toolbox, PortStateOriginsAndHostWindows) {
    Rect bounds;
    // Takes h, then v. The port keeps its 40 by 30 size and only its coordinates move: left 100
    // gives right 140, and top -5 gives bottom 25.
    sim_CorvSetOrigin(100, -5);
    Point origin;
    sim_CorvGetOrigin(&origin);
    EXPECT_EQ(origin.h, 100);
    EXPECT_EQ(origin.v, -5);
    sim_CorvGetPortBounds(port, &bounds);
    EXPECT_EQ(bounds.left, 100);
    EXPECT_EQ(bounds.top, -5);
    EXPECT_EQ(bounds.right, 140);
    EXPECT_EQ(bounds.bottom, 25);
    // The address of a Rect is no port. The right edge was 140 before the call, so the 0 shows
    // that the output is cleared and not left alone.
    sim_CorvGetPortBounds(reinterpret_cast<GrafPtr>(&bounds), &bounds);
    EXPECT_EQ(bounds.right, 0) << "unknown port";

    const RGBColor red{65535, 0, 0};
    sim_CorvRGBForeColor(&red);
    RGBColor c;
    sim_CorvGetForeColor(&c);
    EXPECT_EQ(c.red, 65535);
    EXPECT_EQ(c.green, 0);
    sim_CorvGetBackColor(&c);
    EXPECT_EQ(c.green, 65535);

    // Host windows are ports of their client size, placed side by side on the global plane.
    GrafPtr first = sim_host_window_open("first", 300, 200);
    GrafPtr second = sim_host_window_open("second", 120, 80);
    ASSERT_NE(second, nullptr);
    sim_CorvGetPortBounds(second, &bounds);
    EXPECT_EQ(bounds.right, 120);
    EXPECT_EQ(bounds.bottom, 80);
    sim_CorvSetPort(second);
    sim_CorvSetOrigin(10, 20);
    Point p{30, 15};  // v, h
    // The second window starts at global h 300, behind the first one's width. With the origin at h
    // 10, v 20, the point h 15, v 30 lies 5 across and 10 down in the window: 305 and 10.
    sim_CorvLocalToGlobal(&p);
    EXPECT_EQ(p.h, 300 + 5);
    EXPECT_EQ(p.v, 10);
    sim_CorvGlobalToLocal(&p);
    EXPECT_EQ(p.h, 15);
    EXPECT_EQ(p.v, 30);

    // A pop-up window is a port of its own at its global bounds.
    const Rect popupBounds = R(50, 60, 90, 160);
    GrafPtr popup = sim_CorvNewPopupWindow(&popupBounds);
    ASSERT_NE(popup, nullptr);
    sim_CorvSetPort(popup);
    // The popup's local coordinates start at 0, 0, so its bounds are the size of the global
    // rectangle: 160 - 60 = 100 wide and 90 - 50 = 40 high.
    sim_CorvGetPortBounds(popup, &bounds);
    EXPECT_EQ(bounds.right, 100);
    EXPECT_EQ(bounds.bottom, 40);
    p = Point{0, 0};
    sim_CorvLocalToGlobal(&p);
    EXPECT_EQ(p.h, 60);
    EXPECT_EQ(p.v, 50);
    sim_CorvDisposePopupWindow(popup);
    // Starts as a valid port so that the null must come from the call.
    GrafPtr current = port;
    sim_CorvGetPort(&current);
    EXPECT_EQ(current, nullptr) << "a disposed current port is no longer current";

    sim_host_window_close(second);
    sim_CorvGetPortBounds(second, &bounds);
    EXPECT_EQ(bounds.right, 0);
    sim_host_window_close(first);
    EXPECT_TRUE(sim::Misuses().empty());
}

#if TOOLBOX_PIXELS
TEST_F(Toolbox, ClippingLimitsAndOriginShiftsDrawing) {
    const Rect clip = R(5, 10, 10, 20);
    sim_CorvClipRect(&clip);
    const Rect all = R(0, 0, 30, 40);
    sim_CorvPaintRect(&all);
    // The rectangle covers the whole port, but only the clip's 5 rows of 10 pixels are painted.
    EXPECT_EQ(Count(kBlack), 5 * 10);
    EXPECT_EQ(Row(5), std::string(10, '.') + std::string(10, 'X') + std::string(20, '.'));
    EXPECT_EQ(Row(10), std::string(40, '.'));

    // The clip region keeps its local coordinates when the origin moves: it now covers other
    // pixels, and so does the rectangle.
    sim_CorvEraseRect(&all);
    EXPECT_EQ(Count(kBlack), 0) << "erased within the clip";
    // A pixel's column is its local h less the origin's h, so local columns 10 to 19 now fall on
    // pixels 5 to 14. Clip and rectangle move together, and nothing more is cut off.
    sim_CorvSetOrigin(5, 0);
    sim_CorvPaintRect(&clip);
    EXPECT_EQ(Row(5), std::string(5, '.') + std::string(10, 'X') + std::string(25, '.'));

    // A clip made of two pieces, kept by the port as a copy.
    sim_CorvSetOrigin(0, 0);
    RgnHandle two = RectsRgn({R(0, 0, 2, 2), R(0, 30, 2, 32)});
    sim_CorvSetClip(two);
    sim_CorvDisposeRgn(two);
    // Inverts white to black in the two clipped pieces only: columns 0, 1 and 30, 31 of row 0. The
    // handle is already disposed of here, so this works on the port's copy.
    sim_CorvInvertRect(&all);
    EXPECT_EQ(Row(0), "XX" + std::string(28, '.') + "XX" + std::string(8, '.'));
    RgnHandle got = sim_CorvNewRgn();
    sim_CorvGetClip(got);
    Rect bounds;
    sim_CorvGetRegionBounds(got, &bounds);
    EXPECT_EQ(bounds.right, 32);
    sim_CorvDisposeRgn(got);
}
#endif

// ---- Shapes, colours, pens and patterns -----------------------------------------------------------
#if TOOLBOX_PIXELS
TEST_F(Toolbox, ShapesPensColoursAndPatterns) {
    struct Probe {
        // Most cases probe pixels on both sides of an edge, so a shape that is one pixel too large
        // or too small is caught as well as a missing one.
        int32_t x, y, colour;
    };
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas capture nothing and draw into whichever port is
        // current.
        void (*draw)();
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {"frame with a 2 x 1 pen", [] {
             // Width 2, height 1: the upright sides are two pixels thick (columns 2, 3 and 10,
             // 11), the top and bottom one pixel (rows 2 and 11), all inside the rectangle.
             sim_CorvPenSize(2, 1);
             const Rect r = R(2, 2, 12, 12);
             sim_CorvFrameRect(&r);
         },
         {{2, 2, kBlack}, {3, 5, kBlack}, {4, 5, kWhite}, {10, 5, kBlack}, {11, 5, kBlack}, {9, 5, kWhite},
          {5, 2, kBlack}, {5, 3, kWhite}, {5, 11, kBlack}, {5, 12, kWhite}, {12, 5, kWhite}}},
        {"paint in the foreground colour", [] {
             const RGBColor blue{0, 0, 65535};
             sim_CorvRGBForeColor(&blue);
             const Rect r = R(0, 0, 4, 4);
             sim_CorvPaintRect(&r);
         },
         {{0, 0, 0x0000FF}, {3, 3, 0x0000FF}, {4, 4, kWhite}}},
        {"erase in the background colour", [] {
             const RGBColor green{0, 65535, 0};
             sim_CorvRGBBackColor(&green);
             const Rect r = R(1, 1, 3, 3);
             sim_CorvEraseRect(&r);
         },
         {{1, 1, 0x00FF00}, {0, 0, kWhite}}},
        {"invert twice and once", [] {
             const Rect r = R(0, 0, 4, 4), s = R(0, 0, 2, 2);
             sim_CorvInvertRect(&r);
             // The small square is inverted a second time and returns to white, while the rest of
             // the large one stays black.
             sim_CorvInvertRect(&s);
         },
         {{0, 0, kWhite}, {3, 3, kBlack}}},
        {"paint oval", [] {
             const Rect r = R(0, 0, 20, 20);
             sim_CorvPaintOval(&r);
         },
         {{10, 10, kBlack}, {0, 0, kWhite}, {19, 19, kWhite}, {10, 0, kBlack}, {0, 10, kBlack}}},
        {"frame oval", [] {
             const Rect r = R(0, 0, 20, 20);
             sim_CorvFrameOval(&r);
         },
         {{10, 10, kWhite}, {10, 0, kBlack}, {0, 10, kBlack}, {0, 0, kWhite}}},
        {"line with a 1 x 3 pen", [] {
             // The pen hangs down and to the right of the line's points, so a line at v 5 covers
             // rows 5 to 7, and its last column, 15, is included.
             sim_CorvPenSize(1, 3);
             sim_CorvMoveTo(5, 5);
             sim_CorvLineTo(15, 5);
         },
         {{5, 5, kBlack}, {15, 7, kBlack}, {16, 5, kWhite}, {4, 5, kWhite}, {10, 8, kWhite}}},
        {"fill with a checker pattern", [] {
             // Each byte is one row with the highest bit leftmost: 0xAA blackens the even columns,
             // 0x55 the odd ones. The pattern repeats every 8 pixels, so column 8 looks like
             // column 0.
             const Pattern checker{{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}};
             const Rect r = R(0, 0, 8, 16);
             sim_CorvFillRect(&r, &checker);
         },
         {{0, 0, kBlack}, {1, 0, kWhite}, {0, 1, kWhite}, {1, 1, kBlack}, {8, 0, kBlack}, {9, 0, kWhite}}},
        {"pen pattern with colours", [] {
             const Pattern stripes{{0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00}};
             const RGBColor red{65535, 0, 0}, yellow{65535, 65535, 0};
             // Set bits of the pattern take the foreground colour and clear bits the background
             // colour, which makes row 0 red and row 1 yellow.
             sim_CorvPenPat(&stripes);
             sim_CorvRGBForeColor(&red);
             sim_CorvRGBBackColor(&yellow);
             const Rect r = R(0, 0, 4, 4);
             sim_CorvPaintRect(&r);
         },
         {{0, 0, 0xFF0000}, {0, 1, 0xFFFF00}, {3, 2, 0xFF0000}}},
        {"background pattern", [] {
             // One set bit in 64, so erasing leaves a single black pixel at the corner of each 8
             // by 8 tile, at 0, 0 and again at 8, 8.
             const Pattern dots{{0x80, 0, 0, 0, 0, 0, 0, 0}};
             sim_CorvBackPat(&dots);
             const Rect r = R(0, 0, 16, 16);
             sim_CorvEraseRect(&r);
         },
         {{0, 0, kBlack}, {8, 8, kBlack}, {1, 0, kWhite}, {4, 4, kWhite}}},
        {"xor pen inverts what it paints over", [] {
             const Rect r = R(0, 0, 4, 4), s = R(0, 0, 4, 2);
             sim_CorvPaintRect(&r);
             // The second rectangle covers columns 0 and 1 of the black square and turns them
             // white; columns 2 and 3 keep their black.
             sim_CorvPenMode(kPatXor);
             sim_CorvPaintRect(&s);
         },
         {{0, 0, kWhite}, {1, 3, kWhite}, {2, 0, kBlack}, {3, 3, kBlack}}},
        {"pen normal after changes", [] {
             sim_CorvPenSize(5, 5);
             sim_CorvPenMode(kPatXor);
             sim_CorvPenNormal();
             const Rect r = R(0, 0, 4, 4);
             // Framed twice on purpose: in xor mode the second frame would cancel the first and
             // leave 0, 0 white, and a pen still 5 by 5 would blacken 1, 1.
             sim_CorvFrameRect(&r);
             sim_CorvFrameRect(&r);
         },
         {{0, 0, kBlack}, {1, 1, kWhite}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Pens, colours and patterns of one case must not reach the next. The reset also discards
        // the port, so a new one has to be made and set.
        sim_reset();
        port = sim_port_new(40, 30);
        sim_CorvSetPort(port);
        c.draw();
        for (const Probe& p : c.probes)
            EXPECT_EQ(sim_port_pixel(port, p.x, p.y), p.colour) << "at " << p.x << ", " << p.y;
    }
    EXPECT_EQ(sim_port_pixel(port, 40, 0), -1) << "outside the area";
}
#endif

TEST_F(Toolbox, NothingIsDrawnWithoutACurrentPort) {
    sim_CorvSetPort(nullptr);
    const Rect r = R(0, 0, 30, 40);
    sim_CorvPaintRect(&r);
    // Restored before the checks. This call is logged too, which is why the painting is looked for
    // in the line before the last.
    sim_CorvSetPort(port);
#if TOOLBOX_PIXELS
    EXPECT_EQ(Count(kWhite), 40 * 30);
#else
    EXPECT_EQ(sim_port_pixel(port, 0, 0), -1);
    EXPECT_EQ(sim_port_save_png(port, "x.png"), SIM_ERR_PARAM);
#endif
    const auto log = ToolboxLog();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "PaintRect 0 0 30 40");
}

// ---- Text ---------------------------------------------------------------------------------------------
TEST_F(Toolbox, TextMeasuresFollowSizeAndStyle) {
    sim_CorvTextFont(3);
    sim_CorvTextSize(10);
    const char* text = "Ratio 4:1";
    // Takes the first character and the number of characters; 9 is the whole text.
    const int16_t small = sim_CorvTextWidth(text, 0, 9);
    sim_CorvTextSize(20);
    const int16_t large = sim_CorvTextWidth(text, 0, 9);
    sim_CorvTextFace(kStyleBold);
    const int16_t bold = sim_CorvTextWidth(text, 0, 9);
    EXPECT_GT(small, 20);
    // Twice the size gives about twice the width. The widths are whole numbers, so some room is
    // left for rounding.
    EXPECT_NEAR(large, 2 * small, 3);
    EXPECT_GT(bold, large);
    EXPECT_EQ(sim_CorvTextWidth(text, 6, 3), sim_CorvTextWidth("4:1", 0, 3)) << "first and count";
    EXPECT_EQ(sim_CorvTextWidth(text, 0, 0), 0);
    FontInfo info{};
    sim_CorvGetFontInfo(&info);
    EXPECT_GE(info.ascent + info.descent, 18);
    EXPECT_LE(info.ascent + info.descent, 28);
    EXPECT_GT(info.ascent, info.descent);
    EXPECT_GT(info.widMax, 0);
}

#if TOOLBOX_PIXELS
TEST_F(Toolbox, DrawnTextLiesWithinItsMeasuresAndMovesThePen) {
    sim_CorvTextSize(14);
    const char* text = "gap";
    const int16_t width = sim_CorvTextWidth(text, 0, 3);
    FontInfo info{};
    sim_CorvGetFontInfo(&info);
    sim_CorvMoveTo(4, 20);
    sim_CorvDrawText(text, 0, 3);
    // The limits start beyond the opposite ends, so the first coloured pixel sets them all. If
    // nothing was drawn, right stays -1 and the assertion below stops the test.
    int32_t left = 40, right = -1, top = 30, bottom = -1;
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x)
            if (sim_port_pixel(port, x, y) != kWhite) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, 0) << "something was drawn";
    EXPECT_GE(left, 4);
    EXPECT_LE(left, 6);
    EXPECT_LE(right, 4 + width);
    EXPECT_GE(right, 4 + width - 4);
    EXPECT_GE(top, 20 - info.ascent);
    EXPECT_LE(bottom, 20 + info.descent);
    EXPECT_GT(bottom, 20) << "the descenders of g and p are below the baseline";
    // The pen moved to the end: a bar drawn from it starts there.
    sim_CorvLineTo(4 + width, 0);
    EXPECT_EQ(sim_port_pixel(port, 4 + width, 0), kBlack);
    EXPECT_EQ(sim_port_pixel(port, 4 + width - 1, 0), kWhite);
}
#endif

// ---- The mouse ----------------------------------------------------------------------------------------
TEST_F(Toolbox, TheMouseScriptDrivesButtonAndPositionToItsEnd) {
    const SimMouseStep steps[] = {
        {110, 50, 1, 0}, {120, 52, 1, kShiftModifier}, {130, 54, 0, kShiftModifier}};
    // The port's corner lies at global h 100, v 40 and its local origin is h 0, v 10. The first
    // step, global 110, 50, is therefore local h 10, v 20, and the last one, 130, 54, is h 30, v
    // 24.
    sim_port_set_global(port, 100, 40);
    sim_CorvSetOrigin(0, 10);
    sim_mouse_script(steps, 3);
    EXPECT_EQ(sim_mouse_script_remaining(), 3);
    Point where{};
    sim_CorvGetMouse(&where);
    EXPECT_EQ(where.h, 10) << "before the first query: the first step";
    EXPECT_EQ(where.v, 20);
    std::vector<int> hs;
    // Each button query takes one step of the script, while reading the position takes none. The
    // first two queries find the button down, at h 10 and 20; the third takes the step with the
    // button up and ends the loop.
    while (sim_CorvButton()) {
        sim_CorvGetMouse(&where);
        hs.push_back(where.h);
        // Stops the test if the button were never released, which would otherwise loop forever.
        ASSERT_LT(hs.size(), 10u);
    }
    EXPECT_EQ(hs, (std::vector<int>{10, 20}));
    sim_CorvGetMouse(&where);
    EXPECT_EQ(where.h, 30) << "released at the last step";
    EXPECT_EQ(where.v, 24);
    EXPECT_EQ(sim_CorvCurrentModifiers(), kShiftModifier);
    EXPECT_EQ(sim_mouse_script_remaining(), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(sim_CorvButton(), 0) << "exhausted: up for good";
    sim_CorvGetMouse(&where);
    EXPECT_EQ(where.h, 30);

    sim_mouse_script(nullptr, 0);
    EXPECT_EQ(sim_CorvButton(), 0);
    sim_CorvSetPort(nullptr);
    sim_CorvGetMouse(&where);
    EXPECT_EQ(where.h, 0) << "no script: up at 0, 0 global";
}

// ---- Controls -------------------------------------------------------------------------------------------
TEST_F(Toolbox, TrackingToggleACheckBoxOnlyWhenReleasedInside) {
    const Rect bounds = R(2, 2, 18, 38);
    // Titles are length-prefixed: \x04 counts the letters of "Peak". The numbers after the title
    // end with the minimum 0 and the maximum 1, which the clamping further down relies on.
    ControlHandle box = sim_CorvNewControl(port, &bounds, reinterpret_cast<const unsigned char*>("\x04Peak"), 1, 0,
                                           0, 1, kCheckBoxKind);
    ControlHandle button = sim_CorvNewControl(port, &bounds, reinterpret_cast<const unsigned char*>("\x02OK"), 1, 0,
                                              0, 1, kPushButtonKind);
    ASSERT_NE(box, nullptr);
    struct Case {
        const char* name;
        ControlHandle control;
        std::vector<SimMouseStep> script;
        // Given as v, h, while script steps are h, v. A start of {25, 5} lies below the control's
        // bottom edge at 18.
        Point start;
        int16_t part;
        int16_t value;
    };
    const Case cases[] = {
        {"down, drag, up inside", box, {{5, 5, 1, 0}, {60, 60, 1, 0}, {10, 10, 0, 0}}, {5, 5}, 11, 1},
        {"released outside", box, {{5, 5, 1, 0}, {60, 60, 0, 0}}, {5, 5}, 0, 1},
        {"exhausted script inside", box, {{5, 5, 1, 0}, {6, 6, 1, 0}}, {5, 5}, 11, 0},
        {"button already up: released at the start", box, {}, {5, 5}, 11, 1},
        {"button already up, start outside", box, {}, {25, 5}, 0, 1},
        {"push button", button, {{5, 5, 1, 0}, {6, 6, 0, 0}}, {5, 5}, 10, 0},
    };
    // The order of the cases matters, since the check box keeps its value between them: 0 becomes
    // 1, stays 1 when released outside, goes back to 0, then to 1, and stays. Part 11 stands for
    // the check box, 10 for the push button and 0 for a release outside. A script that ends with
    // the button still down counts as released at its last position.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim_mouse_script(c.script.data(), int32_t(c.script.size()));
        EXPECT_EQ(sim_CorvTrackControl(c.control, c.start), c.part);
        EXPECT_EQ(sim_CorvGetControlValue(c.control), c.value);
        EXPECT_EQ(sim_mouse_script_remaining(), 0);
    }
    // 255 makes the control inactive, so the click below must neither report a part nor change the
    // value.
    sim_CorvHiliteControl(box, 255);
    sim_mouse_script(nullptr, 0);
    EXPECT_EQ(sim_CorvTrackControl(box, Point{5, 5}), 0) << "an inactive control is not tracked";
    sim_CorvSetControlValue(button, 7);
    EXPECT_EQ(sim_CorvGetControlValue(button), 1) << "clamped to the maximum";
    sim_CorvMoveControl(box, 100, 100);
    sim_CorvDisposeControl(box);
    sim_CorvDisposeControl(button);
    EXPECT_TRUE(sim::Misuses().empty());
    // The handle was disposed of above, so the call answers 0 and is recorded as one misuse.
    EXPECT_EQ(sim_CorvGetControlValue(box), 0);
    EXPECT_EQ(sim::Misuses().size(), 1u);
}

#if TOOLBOX_PIXELS
TEST_F(Toolbox, ControlsDrawTheirState) {
    const Rect bounds = R(4, 4, 20, 38);
    ControlHandle box = sim_CorvNewControl(port, &bounds, reinterpret_cast<const unsigned char*>("\x01X"), 1, 0, 0,
                                           1, kCheckBoxKind);
    // Counts coloured pixels in rows and columns 7 to 16, a square that starts just inside the
    // frame's corner at 6, 6, so that an unchecked box gives 0.
    auto markPixels = [this] {
        int32_t n = 0;
        for (int32_t y = 7; y < 17; ++y)
            for (int32_t x = 7; x < 17; ++x) n += sim_port_pixel(port, x, y) != kWhite ? 1 : 0;
        return n;
    };
    EXPECT_EQ(sim_port_pixel(port, 6, 6), kBlack) << "the box's frame";
    EXPECT_EQ(markPixels(), 0);
    sim_CorvSetControlValue(box, 1);
    EXPECT_GT(markPixels(), 10) << "the check mark";
    sim_CorvSetControlValue(box, 0);
    // Clearing the value has to wipe the old mark as well as stop drawing it.
    EXPECT_EQ(markPixels(), 0);
}
#endif

// ---- Edit records and the clipboard ------------------------------------------------------------------
std::string EditText(TEHandle te) {
    // The first call passes no buffer and serves to learn the length; the second fills a string of
    // exactly that size. This relies on the full length being returned whatever the capacity is.
    std::string text(size_t(sim_CorvTEGetText(te, nullptr, 0)), '\0');
    sim_CorvTEGetText(te, text.data(), int32_t(text.size()));
    return text;
}

TEST_F(Toolbox, EditRecordsTakeKeysInsertsPastesAndClicks) {
    const Rect area = R(0, 0, 20, 40);
    TEHandle te = sim_CorvTENew(&area, &area);
    ASSERT_NE(te, nullptr);
    sim_CorvTEActivate(te);
    // Takes the first 5 characters only, which leaves the unit out.
    sim_CorvTESetText("-12.5 dB", 5, te);
    EXPECT_EQ(EditText(te), "-12.5");
    sim_CorvTEKey('0', te);
    EXPECT_EQ(EditText(te), "-12.50") << "typed at the end";
    // 8 is the backspace character; the two keys take off the typed 0 and the 5.
    sim_CorvTEKey(8, te);
    sim_CorvTEKey(8, te);
    EXPECT_EQ(EditText(te), "-12.");
    // The ends may come in either order: 2, 0 selects the first two characters, "-1", and the 7
    // replaces them.
    sim_CorvTESetSelect(2, 0, te);
    sim_CorvTEKey('7', te);
    EXPECT_EQ(EditText(te), "72.") << "a typed key replaces the selection";
    sim_CorvTESetSelect(0, 0, te);
    sim_CorvTEKey(8, te);
    EXPECT_EQ(EditText(te), "72.") << "backspace at the start";
    sim_CorvTESetSelect(1, 2, te);
    // With the "2" of "72." selected, the text becomes "7ab2." and the selection moves along with
    // the "2", so the Z replaces it.
    sim_CorvTEInsert("ab", 2, te);
    sim_CorvTEKey('Z', te);
    EXPECT_EQ(EditText(te), "7abZ.") << "inserted before the selection, which stays on its text";

    // Paste: the clipboard's text, with its full length reported past the capacity.
    const char* none = "none";
    char buffer[8] = {};
    EXPECT_LT(sim_CorvGetScrap(FourCC("TEXT"), buffer, 8), 0);
    sim_scrap_set(FourCC("TEXT"), "0.25 and more", 13);
    // Copies only the 4 bytes that fit but returns all 13, so a caller can tell that the text was
    // cut.
    EXPECT_EQ(sim_CorvGetScrap(FourCC("TEXT"), buffer, 4), 13);
    EXPECT_EQ(std::string(buffer, 4), "0.25");
    EXPECT_LT(sim_CorvGetScrap(FourCC("PICT"), buffer, 8), 0);
    sim_CorvTESetText(none, 4, te);
    sim_CorvTESetSelect(0, 4, te);
    // Backspace with a selection deletes the selection, here the whole word. The buffer still
    // holds "0.25", as the failed request for a picture left it alone.
    sim_CorvTEKey(8, te);
    sim_CorvTEInsert(buffer, 4, te);
    EXPECT_EQ(EditText(te), "0.25");
    EXPECT_EQ(sim_CorvTEGetText(te, buffer, 2), 4);

    // A click places the caret at the nearest character boundary; a drag selects.
    sim_CorvTESetText("abc", 3, te);
    sim_CorvTextSize(12);
    // Measured after the text size is set, so that the click positions refer to the widths that
    // the edit record uses.
    const int16_t ab = sim_CorvTextWidth("ab", 0, 2);
    sim_CorvTEClick(Point{5, int16_t(ab + 1)}, 0, te);
    sim_CorvTEKey('-', te);
    EXPECT_EQ(EditText(te), "ab-c");
    const SimMouseStep drag[] = {{int16_t(ab), 5, 1, 0}, {39, 5, 0, 0}};
    sim_mouse_script(drag, 2);
    // The press is at h 0, before the first character, and the script releases at h 39, past the
    // last one. The whole text is selected and the typed character replaces it.
    sim_CorvTEClick(Point{5, 0}, 0, te);
    sim_CorvTEKey('!', te);
    EXPECT_EQ(EditText(te), "!") << "dragged from the start to past the end";
    sim_CorvTEUpdate(&area, te);
    sim_CorvTEDispose(te);
    EXPECT_TRUE(sim::Misuses().empty());
}

// Every click position, on a text of narrow, wide, accented and control characters: the caret
// goes to the boundary nearest to it as the text's own prefixes measure (the first of two as near).
TEST_F(Toolbox, AClickPutsTheCaretAtTheNearestBoundary) {
    sim_CorvTextSize(10);
    const Rect area = R(0, 0, 20, 400);
    TEHandle te = sim_CorvTENew(&area, &area);
    ASSERT_NE(te, nullptr);
    sim_CorvTEActivate(te);
    const std::string text = "iWm.l A\xe9\x01 Wide and narrow: ilil WWWW ,;";
    std::vector<int32_t> boundary(text.size() + 1);
    // boundary[i] is the width of the first i characters, and boundary[0] stays 0 for the start of
    // the text.
    for (size_t i = 1; i <= text.size(); ++i) boundary[i] = sim_CorvTextWidth(text.data(), 0, int16_t(i));
    // Begins and ends 3 pixels outside the text, where the caret must go to the first or the last
    // boundary.
    for (int32_t h = -3; h <= boundary.back() + 3; ++h) {
        size_t expected = 0;
        for (size_t i = 1; i < boundary.size(); ++i)
            if (std::abs(boundary[i] - h) < std::abs(boundary[expected] - h)) expected = i;
        // Set again for each position because the previous round typed a mark into the text. The
        // text itself holds no '|', so the mark's index is the caret's position.
        sim_CorvTESetText(text.data(), int32_t(text.size()), te);
        sim_CorvTEClick(Point{5, int16_t(h)}, 0, te);
        sim_CorvTEKey('|', te);
        ASSERT_EQ(EditText(te).find('|'), expected) << "clicked at " << h;
    }
    sim_CorvTEDispose(te);
    EXPECT_TRUE(sim::Misuses().empty());
}

// ---- Pop-up menus ---------------------------------------------------------------------------------------
TEST_F(Toolbox, PopUpMenusFollowTheScriptOrTheAnswer) {
    MenuHandle menu = sim_CorvNewMenu(300, reinterpret_cast<const unsigned char*>("\x04Mode"));
    for (const char* item : {"\x03Off", "\x04Peak", "\x03RMS"})
        sim_CorvAppendMenuItem(menu, reinterpret_cast<const unsigned char*>(item));
    sim_CorvCheckMenuItem(menu, 2, 1);
    // Item 2 shown at (100, 50): items of 16 pixels from 84.
    struct Case {
        const char* name;
        std::vector<SimMouseStep> script;
        // With rows of 16 pixels from 84, the first item ends at 99, the second covers 100 to 115
        // and the third 116 to 131. A release at v 121 is therefore on the third, and v 83 is just
        // above the menu. The left edge is 50, so h 49 misses it.
        int32_t item;
    };
    const Case cases[] = {
        {"released on the third item", {{55, 101, 1, 0}, {60, 120, 1, 0}, {60, 121, 0, 0}}, 3},
        {"released on the first item", {{55, 101, 1, 0}, {55, 84, 0, 0}}, 1},
        {"released above", {{55, 101, 1, 0}, {55, 83, 0, 0}}, 0},
        {"released left of it", {{49, 101, 0, 0}}, 0},
        {"no script: the mouse at 0, 0", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim_mouse_script(c.script.data(), int32_t(c.script.size()));
        const int32_t chosen = sim_CorvPopUpMenuSelect(menu, 100, 50, 2);
        // The menu's ID fills the upper 16 bits and the item the lower ones: item 3 of menu 300 is
        // 19660803. If nothing is chosen the whole result is 0, without the ID.
        EXPECT_EQ(chosen, c.item == 0 ? 0 : (300 << 16) | c.item);
    }
    // An answer set in advance decides the choice without the mouse. Item 4 below does not exist
    // in this menu of three, so it counts as no choice.
    sim_popup_menu_answer(2);
    EXPECT_EQ(sim_CorvPopUpMenuSelect(menu, 0, 0, 1), (300 << 16) | 2);
    sim_popup_menu_answer(4);
    EXPECT_EQ(sim_CorvPopUpMenuSelect(menu, 0, 0, 1), 0) << "no such item";
    EXPECT_EQ(ToolboxLog().back(), "PopUpMenuSelect 300 1 -> 0");
    sim_CorvDisposeMenu(menu);
    EXPECT_TRUE(sim::Misuses().empty());
}

// ---- Resources, pictures, icons ------------------------------------------------------------------------
void Put16(std::vector<uint8_t>& out, int32_t v) {
    // High byte first, so 0x1234 is stored as 12 34.
    out.push_back(uint8_t((v >> 8) & 0xFF));
    out.push_back(uint8_t(v & 0xFF));
}

std::vector<uint8_t> Picture() {
    // Four letters and four 16-bit frame values take 12 bytes, which puts the first operation code
    // at offset 12. Rectangles follow as top, left, bottom, right, but the line's points as h, v:
    // from 0, 9 to 9, 9.
    std::vector<uint8_t> p = {'S', 'P', 'I', 'C'};
    for (int v : {0, 0, 10, 10}) Put16(p, v);  // frame
    p.push_back(0x11);                          // paint rect, top-left quarter
    for (int v : {0, 0, 5, 5}) Put16(p, v);
    p.push_back(0x01);  // red
    for (int v : {65535, 0, 0}) Put16(p, v);
    p.push_back(0x15);  // line along the bottom row
    for (int v : {0, 9, 9, 9}) Put16(p, v);
    return p;
}

std::vector<uint8_t> Icon() {
    // 32 rows of 32 one-bit pixels, 4 bytes a row. Setting the first byte of a row blackens its 8
    // leftmost pixels.
    std::vector<uint8_t> icon(128, 0);
    for (int row = 0; row < 16; ++row) icon[size_t(row * 4)] = 0xFF;  // 8 x 16 black at top-left
    return icon;
}

std::vector<uint8_t> ControlResource() {
    std::vector<uint8_t> c;
    for (int v : {2, 3, 18, 40}) Put16(c, v);
    Put16(c, 1);  // value
    c.push_back(1);
    c.push_back(0);
    // The maximum comes before the minimum here, the reverse of the order in which
    // sim_CorvNewControl takes them.
    Put16(c, 1);  // maximum
    Put16(c, 0);  // minimum
    Put16(c, kCheckBoxKind);
    for (int i = 0; i < 4; ++i) c.push_back(0);
    c.push_back(4);
    for (char ch : std::string("Auto")) c.push_back(uint8_t(ch));
    return c;
}

TEST_F(Toolbox, ResourcesPicturesIconsAndControlsFromResources) {
    std::vector<uint8_t> bad = Picture();
    bad[12] = 0x7F;  // an unknown operation first
    simtest::TempFile file{simtest::WriteFork({
        simtest::MakeResource(FourCC("PICT"), 128, nullptr, Picture()),
        simtest::MakeResource(FourCC("PICT"), 129, nullptr, {'S', 'P', 'I'}),
        simtest::MakeResource(FourCC("PICT"), 130, nullptr, bad),
        simtest::MakeResource(FourCC("ICON"), 128, nullptr, Icon()),
        simtest::MakeResource(FourCC("CNTL"), 200, nullptr, ControlResource()),
    })};
    SHostFileSpec spec{};
    ASSERT_EQ(sim_CorvMakeFileSpec(sim::Pascal(file.path()).data(), &spec), 0);
    const ResFileRef ref = sim_CorvOpenResFileReadOnly(&spec);
    ASSERT_NE(ref, kNoResFile);
    // Makes the opened file the current one, in which the calls below look up their resources by
    // type and ID.
    sim_CorvUseResFile(ref);

    Handle picture = sim_CorvGet1Resource(FourCC("PICT"), 128);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(sim_CorvGet1Resource(FourCC("PICT"), 127), nullptr);
    Rect frame{};
    sim_CorvGetPictureFrame(picture, &frame);
    EXPECT_EQ(frame.bottom, 10);
    EXPECT_EQ(frame.right, 10);
    // This resource has three bytes, too few even for the four letters at the start. The frame
    // still held 10, so the 0 was written by the call.
    sim_CorvGetPictureFrame(sim_CorvGet1Resource(FourCC("PICT"), 129), &frame);
    EXPECT_EQ(frame.right, 0) << "unreadable";

    // Drawn twice the size at 10, 10.
    const Rect dest = R(10, 10, 30, 30);
    // The 10 by 10 frame is stretched to 20 by 20 from 10, 10. The quarter of 5 pixels covers 10
    // to 19 in both directions, and the line in row 9 covers rows 28 and 29.
    sim_CorvDrawPicture(picture, &dest);
    sim_CorvDrawPicture(sim_CorvGet1Resource(FourCC("PICT"), 130), &dest);
    const Rect iconDest = R(0, 30, 8, 38);  // a quarter of the size
    // 32 pixels are shrunk to 8, so the black block of 8 by 16 becomes 2 by 4: columns 30 and 31,
    // rows 0 to 3.
    sim_CorvPlotIcon(&iconDest, sim_CorvGet1Resource(FourCC("ICON"), 128));
    const auto log = ToolboxLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "DrawPicture malformed at 12"), log.end());
#if TOOLBOX_PIXELS
    EXPECT_EQ(sim_port_pixel(port, 10, 10), kBlack);
    EXPECT_EQ(sim_port_pixel(port, 19, 19), kBlack);
    EXPECT_EQ(sim_port_pixel(port, 20, 20), kWhite);
    EXPECT_EQ(sim_port_pixel(port, 15, 28), 0xFF0000) << "the line, scaled";
    EXPECT_EQ(sim_port_pixel(port, 15, 27), kWhite);
    EXPECT_EQ(sim_port_pixel(port, 30, 0), kBlack);
    EXPECT_EQ(sim_port_pixel(port, 31, 3), kBlack);
    EXPECT_EQ(sim_port_pixel(port, 32, 0), kWhite);
    EXPECT_EQ(sim_port_pixel(port, 30, 4), kWhite);
#endif

    ControlHandle control = sim_CorvGetNewControl(200, port);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(sim_CorvGetControlValue(control), 1);
    // No mouse script is set, so the button counts as released at the start point, inside the
    // control. That toggles the value from 1 to 0.
    EXPECT_EQ(sim_CorvTrackControl(control, Point{10, 10}), 11);
    EXPECT_EQ(sim_CorvGetControlValue(control), 0);
    EXPECT_EQ(sim_CorvGetNewControl(201, port), nullptr);
    EXPECT_TRUE(sim::Misuses().empty());
}

// ---- Pictures of ports ----------------------------------------------------------------------------------
#if TOOLBOX_PIXELS
TEST_F(Toolbox, PortPicturesAreReadablePngFiles) {
    const RGBColor teal{0, 32896, 32896};
    sim_CorvRGBForeColor(&teal);
    const Rect r = R(10, 5, 20, 15);
    sim_CorvPaintRect(&r);
    const std::string path = ::testing::TempDir() + "toolbox-port.png";
    ASSERT_EQ(sim_port_save_png(port, path.c_str()), 0);
    cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(image), 40);
    EXPECT_EQ(cairo_image_surface_get_height(image), 30);
    const auto* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    uint32_t pixel;
    // Rows are stride bytes apart, which may be more than 40 * 4, and a pixel takes 4 bytes. Row
    // 12, column 6 lies inside the painted rectangle, and the mask below drops the top byte, which
    // holds no colour.
    std::memcpy(&pixel, data + 12 * stride + 6 * 4, 4);
    EXPECT_EQ(pixel & 0xFFFFFF, 0x008080u);
    std::memcpy(&pixel, data + 0 * stride + 0 * 4, 4);
    EXPECT_EQ(pixel & 0xFFFFFF, 0xFFFFFFu);
    cairo_surface_destroy(image);
    std::remove(path.c_str());
    EXPECT_EQ(sim_port_save_png(port, "/no/such/directory/x.png"), SIM_ERR_FILE_NOT_FOUND);
    // The address of a local variable is no port, so the call fails on its first argument although
    // the path is usable.
    EXPECT_EQ(sim_port_save_png(reinterpret_cast<GrafPtr>(&pixel), path.c_str()), SIM_ERR_PARAM);
}
#endif

TEST_F(Toolbox, ResetForgetsEverything) {
    const Rect r = R(0, 0, 1, 1);
    // Leaves a line in the log, so that the count of 0 after the reset means something.
    sim_CorvPaintRect(&r);
    sim_scrap_set(FourCC("TEXT"), "x", 1);
    EXPECT_GT(sim_toolbox_log_count(), 0);
    sim_reset();
    EXPECT_EQ(sim_toolbox_log_count(), 0);
    EXPECT_LT(sim_CorvGetScrap(FourCC("TEXT"), nullptr, 0), 0);
    Rect bounds;
    sim_CorvGetPortBounds(port, &bounds);
    EXPECT_EQ(bounds.right, 0) << "the port is gone";
    GrafPtr current = port;
    sim_CorvGetPort(&current);
    EXPECT_EQ(current, nullptr);
}

}  // namespace
