/*
 * Converts control values to the positions the editors draw, and mouse positions back to values.
 * Slider drawing and slider dragging take their travel from the same calculation, so an ordinary
 * drag has as many positions as the knob has pixels to move. For dials, a value becomes an angle
 * and then two points, while an angular drag runs the other way, from mouse to degrees to value.
 * The only state kept between calls is what a slider drag records at the click.
 */
#include "framework/views/ControlEditorGeometry.h"

#include <algorithm>
#include <cmath>

#include "framework/views/ControlValue.h"

namespace views {

namespace {

constexpr double kPi = 3.1415926538;

int16_t RoundToPixel(double coordinate) { return int16_t(std::lround(coordinate)); }

bool IsVertical(const Rect& frame) { return frame.right - frame.left < frame.bottom - frame.top; }

// A square frame counts as horizontal. A 20 by 100 frame has a knob of 15 and a travel of 85; an
// empty frame has none.
int32_t SliderTravel(const Rect& frame) {
    const int32_t width = frame.right - frame.left;
    const int32_t height = frame.bottom - frame.top;
    const bool vertical = width < height;
    const int32_t knob = SliderKnobLength(int16_t(vertical ? width : height));
    return std::max<int32_t>(0, (vertical ? height : width) - knob);
}

}  // namespace

int16_t SliderKnobLength(int16_t shortSide) { return int16_t(int32_t(shortSide) * 3 / 4); }

int32_t SliderKnobOffset(int32_t value, int32_t travel, bool reversed) {
    // (v + 32768) >> 17 rounds to the nearest 1/32768 of the range; from 0x7FFF8000 up the sum
    // would leave 32 bits, and v >> 17 already gives the top position.
    const int32_t position = value >= 0x7FFF8000 ? (value >> 17) : ((value + 32768) >> 17);
    // The shifted position runs from -16384 to 16383, so adding 16384 gives 0 to 32767 and both
    // ends of the travel are reached exactly. With a travel of 85, value 0 gives 16384 * 85 /
    // 32767 = 42.
    const int32_t offset = int32_t(int64_t(travel) * (position + 16384) / 32767);
    return reversed ? travel - offset : offset;
}

Rect SliderKnobRect(const Rect& frame, int32_t value, bool reversed) {
    const int32_t travel = SliderTravel(frame);
    const int32_t offset = SliderKnobOffset(value, travel, reversed);
    Rect knob = frame;
    if (IsVertical(frame)) {
        const int32_t length = SliderKnobLength(int16_t(frame.right - frame.left));
        knob.bottom = int16_t(frame.bottom - offset);
        knob.top = int16_t(knob.bottom - length);
    } else {
        const int32_t length = SliderKnobLength(int16_t(frame.bottom - frame.top));
        knob.left = int16_t(frame.left + offset);
        knob.right = int16_t(knob.left + length);
    }
    return knob;
}

// The start step is computed from fPixels, so fPixels must stay declared before it. A travel of n
// pixels has n + 1 steps, counting both ends; fine mode turns a travel of 85 into 510 pixels.
CSliderDrag::CSliderDrag(const Rect& frame, bool reversed, bool fine, int32_t startValue, Point startMouse)
    : fVertical(IsVertical(frame)),
      fReversed(reversed),
      fPixels(SliderTravel(frame) * (fine ? kFineFactor : 1)),
      fStartStep(ValueToStep(startValue, fPixels + 1)),
      fStartValue(startValue),
      fStart(startMouse) {}

int32_t CSliderDrag::ValueAt(Point mouse) const {
    if (fPixels <= 0) {
        return fStartValue;
    }
    // Vertical coordinates grow downwards, so the subtraction is swapped to make upward movement
    // positive.
    int32_t delta = fVertical ? fStart.v - mouse.v : mouse.h - fStart.h;
    if (fReversed) {
        delta = -delta;
    }
    // Measured from the click, so that travel beyond either end is taken back before the knob
    // moves again, keeping it under the mouse.
    return StepToValue(int32_t(std::clamp<int64_t>(int64_t(fStartStep) + delta, 0, fPixels)), fPixels + 1);
}

double DialPointerAngle(int32_t value, bool cyclical, bool reversed) {
    double angle = double(value) / 2147483647.0 * kPi;
    if (!cyclical) {
        // Limits the pointer to 144 degrees either side of straight up, leaving a 72 degree gap at
        // the bottom. DialAngularValue undoes this with 10/8, so the two factors must change
        // together.
        angle *= 0.8;
    }
    if (reversed) {
        angle = -angle;
    }
    return angle - kPi / 2;
}

SDialPointer DialPointerPoints(const Rect& frame, int32_t value, bool cyclical, bool reversed) {
    const double top = frame.top + 8, left = frame.left + 8, bottom = frame.bottom - 8, right = frame.right - 8;
    const double cx = (left + right) / 2, cy = (top + bottom) / 2;
    const double rx = (right - left) / 2, ry = (bottom - top) / 2;
    const double angle = DialPointerAngle(value, cyclical, reversed);
    const double c = std::cos(angle), s = std::sin(angle);
    SDialPointer pointer;
    pointer.outer = {RoundToPixel(cy + ry * s), RoundToPixel(cx + rx * c)};
    pointer.inner = {RoundToPixel(cy + ry * s / 4), RoundToPixel(cx + rx * c / 4)};
    return pointer;
}

int32_t AngleAbout(Point centre, Point mouse) {
    const double dh = double(mouse.h) - centre.h;
    const double dv = double(mouse.v) - centre.v;
    // Without this test atan2 would get a negative zero as its second argument and answer 180
    // degrees, not 0.
    if (dh == 0 && dv == 0) {
        return 0;
    }
    // Up is -v; clockwise on the screen runs from up towards +h.
    int32_t degrees = int32_t(std::lround(std::atan2(dh, -dv) * 180.0 / kPi));
    if (degrees < 0) {
        degrees += 360;
    }
    return degrees % 360;
}

int32_t DialAngularValue(int32_t degrees, bool cyclical, bool reversed, int32_t current) {
    int32_t angle = degrees > 180 ? degrees - 360 : degrees;
    if (reversed) {
        angle = -angle;
    }
    if (!cyclical) {
        angle = angle * 10 / 8;
    }
    // Scaling can pass the ends: 160 degrees becomes 200 and is held at 180, so the mouse in the
    // bottom gap gives an end value.
    angle = std::clamp(angle, -180, 180);
    // 180 degrees would come to 32768, one more than a signed upper half can hold. 90 degrees
    // gives 0x4000, and with the lower half the value is 0x40008000.
    const int32_t high = angle == 180 ? 0x7FFF : angle * 65536 / 360;
    // Keeps the current lower 16 bits when the mouse has not moved far enough to alter the upper
    // half.
    if (high == (current >> 16)) {
        return current;
    }
    const uint32_t low = high > 0 ? uint32_t(high * 2) & 0xFFFFu : 0u;
    return int32_t((uint32_t(high) << 16) | low);
}

int32_t DialLinearValue(int32_t current, Point from, Point to, int32_t multiplier) {
    const int32_t up = int32_t(from.v) - to.v;
    const int32_t right = int32_t(to.h) - from.h;
    int32_t pixels = up + right;
    // Up 3 and right 4 add to 7, but up 3 and left 5 give -5; on a tie the vertical movement wins.
    if ((up < 0 && right > 0) || (up > 0 && right < 0)) {
        pixels = std::abs(up) >= std::abs(right) ? up : right;
    }
    const int64_t value = int64_t(current) + int64_t(pixels) * kDialPixelValue * multiplier;
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

std::string FitValueText(const std::function<std::string(size_t maximum)>& text,
                         const std::function<int32_t(const std::string&)>& width, int32_t available) {
    size_t maximum = 255;
    std::string shown = text(maximum);
    for (;;) {
        if (shown.size() > maximum) {
            shown.resize(maximum);
        }
        if (shown.size() <= 1 || width(shown) <= available) {
            return shown;
        }
        // Each retry asks for less than the last answer's length, so the text source can supply a
        // shorter form itself. A single character is returned even if it is too wide.
        maximum = shown.size() - 1;
        shown = text(maximum);
    }
}

int32_t ArrowStep(int32_t step, int32_t steps, bool up) {
    // A step count of zero or less is treated as one, which keeps the clamp's bounds in order and
    // yields step 0.
    const int32_t top = std::max(steps, 1) - 1;
    return std::clamp(up ? step + 1 : step - 1, 0, top);
}

}  // namespace views
