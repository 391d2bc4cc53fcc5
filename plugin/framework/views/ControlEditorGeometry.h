// The geometry and value arithmetic of the control editors, apart from any view: where a slider's
// knob sits, where a dial points, what a drag over either does to a value, and how a value text
// is cut to fit a box. Values are the control views' signed 32-bit values over the full range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "host/HostTypes.h"

namespace views {

// ---- Slider ------------------------------------------------------------------------------------

// The knob's length along the travel: three quarters of the frame's short side.
int16_t SliderKnobLength(int16_t shortSide);

// How far the knob sits from the start of its travel (0..travel): travel × (((v + 32768) >> 17)
// + 16384) / 32767, with v >> 17 for the values from 0x7FFF8000 up (where v + 32768 would
// overflow); a reversed slider answers travel minus that.
int32_t SliderKnobOffset(int32_t value, int32_t travel, bool reversed);

// The knob's rectangle in a slider's frame: vertical when the frame is narrower than it is tall
// (the knob then sits its offset above the bottom), else horizontal (its offset right of the
// left edge).
Rect SliderKnobRect(const Rect& frame, int32_t value, bool reversed);

// A slider drag: the value at the click becomes a step of 0..pixels, and the mouse's travel since
// the click (towards the end of the travel: up for a vertical slider, right for a horizontal one;
// the other way when reversed) moves that step.
class CSliderDrag {
public:
    // Fine adjustment spreads the travel over six times as many pixels.
    static constexpr int32_t kFineFactor = 6;

    CSliderDrag(const Rect& frame, bool reversed, bool fine, int32_t startValue, Point startMouse);
    // The value for the mouse at this point.
    int32_t ValueAt(Point mouse) const;
    int32_t Pixels() const { return fPixels; }

private:
    bool fVertical;
    bool fReversed;
    int32_t fPixels;
    int32_t fStartStep;
    int32_t fStartValue;
    Point fStart;
};

// ---- Dial --------------------------------------------------------------------------------------

// The pointer's angle in radians in port coordinates (0 along +h, growing clockwise): v /
// 2147483647 × π, times 0.8 unless cyclical, negated when reversed, then less π/2, so that 0
// points straight up.
double DialPointerAngle(int32_t value, bool cyclical, bool reversed);

struct SDialPointer {
    Point inner{};
    Point outer{};

    friend bool operator==(const SDialPointer& a, const SDialPointer& b) {
        return a.inner.v == b.inner.v && a.inner.h == b.inner.h && a.outer.v == b.outer.v && a.outer.h == b.outer.h;
    }
};

// The pointer's two ends in a dial's frame: in the frame inset by 8, with centre (cx, cy) and half
// sizes (rx, ry), the outer end is (cx + rx·cos a, cy + ry·sin a) and the inner end a quarter of
// the way out, rounded to the nearest pixel.
SDialPointer DialPointerPoints(const Rect& frame, int32_t value, bool cyclical, bool reversed);

// The mouse's angle about a centre in whole degrees 0..359: 0 straight up, growing clockwise.
int32_t AngleAbout(Point centre, Point mouse);

// An angular drag: the value for the mouse at this angle (AngleAbout the frame's centre), or the
// current value when the upper 16 bits would not change. Angles above 180 count as negative;
// reversed dials negate them, non-cyclical ones scale them by 10/8, clamped to -180..180; 180 is
// 0x7FFF and any other angle a × 65536 / 360 in the upper 16 bits, the lower 16 bits of twice
// that below it when positive.
int32_t DialAngularValue(int32_t degrees, bool cyclical, bool reversed, int32_t current);

// A linear drag step: the mouse moved from `from` to `to`; upward and rightward movement add,
// and when the two point opposite ways only the larger counts. Each pixel moves the value by
// 7146368 × multiplier; the value saturates at the 32-bit limits.
constexpr int32_t kDialPixelValue = 7146368;
int32_t DialLinearValue(int32_t current, Point from, Point to, int32_t multiplier);

// ---- Text --------------------------------------------------------------------------------------

// The longest value text that fits: `text(maximum)` gives the value text of at most `maximum`
// characters; it is asked first for 255, then for one character fewer than its last answer while
// `width` of the answer exceeds `available` and the answer is longer than one character. An
// answer longer than its maximum is cut to it, so the loop always ends.
std::string FitValueText(const std::function<std::string(size_t maximum)>& text,
                         const std::function<int32_t(const std::string&)>& width, int32_t available);

// The step an arrow key leads to from `step` of `steps`: one up or one down, clamped to
// 0..steps - 1.
int32_t ArrowStep(int32_t step, int32_t steps, bool up);

}  // namespace views
