#include "framework/views/ControlValue.h"

#include <cmath>
#include <cstring>

namespace views {

namespace {
constexpr double kSpan = 4294967295.0;
constexpr double kOffset = 2147483648.0;
}  // namespace

int32_t StepToValue(int32_t step, int32_t steps) {
    if (steps < 2) return INT32_MIN;
    const int32_t last = steps - 1;
    if (step < 0) step = 0;
    if (step > last) step = last;
    if (steps % 2 != 0 && step == last / 2) return 0;
    // Multiply before dividing: exact for every step of every n, so both ends land on the limits.
    const double value = std::floor(double(step) * kSpan / double(last) - kOffset + 0.5);
    if (value <= double(INT32_MIN)) return INT32_MIN;
    if (value >= double(INT32_MAX)) return INT32_MAX;
    return int32_t(value);
}

int32_t ValueToStep(int32_t value, int32_t steps) {
    if (steps < 2) return 0;
    const int32_t last = steps - 1;
    if (value == 0 && steps % 2 != 0) return last / 2;
    const double step = std::floor((double(value) + kOffset) * double(last) / kSpan + 0.5);
    if (step <= 0) return 0;
    if (step >= double(last)) return last;
    return int32_t(step);
}

size_t BaseValueText(int32_t value, char* text, size_t capacity) {
    if (text == nullptr || capacity == 0) return 0;
    // Written by hand: the library's number formatting carries data that would keep the module
    // from unloading natively.
    const int32_t upper = value >> 16;  // -32768..32767
    uint32_t magnitude = upper < 0 ? uint32_t(-upper) : uint32_t(upper);
    char digits[kBaseValueTextSize];
    char* end = digits + sizeof digits;
    char* start = end;
    do {
        *--start = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (upper < 0) *--start = '-';
    size_t length = size_t(end - start);
    if (length > capacity - 1) length = capacity - 1;
    std::memcpy(text, start, length);
    text[length] = '\0';
    return length;
}

}  // namespace views
