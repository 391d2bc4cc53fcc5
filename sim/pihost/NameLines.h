// The lines of a control's name as the host reads them: the name routine asked for narrower and
// narrower widths, widest first. A line that is only a cut of the previous one ends the list
// (with no line short enough, a module answers the last line cut to the width).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace pihost {

// `nameAt(width)` answers the name at that width. The width gets narrower on every pass, also
// when the module answers more characters than were asked for, so the list always ends.
template <class NameAt>
std::vector<std::string> NameLinesFrom(NameAt nameAt, int32_t widest) {
    std::vector<std::string> lines;
    int32_t width = widest;
    while (width > 0) {
        const std::string name = nameAt(width);
        if (name.empty()) break;
        if (!lines.empty() && lines.back().compare(0, size_t(width), name) == 0) break;
        lines.push_back(name);
        width = std::min(width, int32_t(name.size())) - 1;
    }
    return lines;
}

}  // namespace pihost
