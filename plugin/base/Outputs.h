// Out arguments of the host operations.
#pragma once

#include <cstdint>

// Clears an out argument (a null pointer is left alone) and answers 0, the default of most
// operations.
template <class V>
int32_t ClearOut(V* out) {
    if (out) *out = V{};
    return 0;
}
