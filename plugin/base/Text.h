// Small text helpers that need no module code (the command-line host uses them too).
#pragma once

#include <cstddef>
#include <string_view>

// Whether a and b are the same text when ASCII letters are compared without regard to case;
// every other byte must match exactly.
constexpr bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}
