// Passing one call on to every type of a group or every process of a type.
#pragma once

#include <cstdint>

// Calls `call` on every element in order, all of them even after a failure, and answers the first
// non-zero result (0 when every call succeeded).
template <class Range, class Call>
int32_t FirstErrorOfAll(const Range& elements, Call&& call) {
    int32_t result = 0;
    for (const auto& element : elements) {  // raw or owning pointers
        const int32_t r = call(*element);
        if (result == 0) result = r;
    }
    return result;
}
