// Values of the control views: a step index of n steps spread over the full signed 32-bit range,
// and back, and the base value text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace views {

// Step i of n (i clamped to 0..n-1) as a value: i / (n - 1) * 4294967295 - 2147483648, rounded to
// the nearest integer; the middle step of an odd n is exactly 0. With fewer than 2 steps the
// value is the minimum, -2147483648.
int32_t StepToValue(int32_t step, int32_t steps);

// The step nearest to a value: floor((v + 2147483648) / 4294967295 * (n - 1) + 0.5); the middle
// step for 0 when n is odd; 0 with fewer than 2 steps.
int32_t ValueToStep(int32_t value, int32_t steps);

// The base value text: the decimal value of the upper 16 bits (signed), zero-terminated. Writes
// at most `capacity` bytes (cutting the text when it does not fit) and answers the text's length.
// At most 6 characters, so a buffer of kBaseValueTextSize always holds it.
constexpr size_t kBaseValueTextSize = 8;
size_t BaseValueText(int32_t value, char* text, size_t capacity);

}  // namespace views
