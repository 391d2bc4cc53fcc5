#include "CommandLine.h"

#include <cstddef>

namespace bitpick {

std::wstring ForwardedArguments(std::wstring_view rawCommandLine, std::wstring_view programName) {
    const size_t found = rawCommandLine.find(programName);
    // A name that does not occur counts as found at -1, so the search still starts just before
    // where the name would have ended.
    const std::ptrdiff_t index = found == std::wstring_view::npos ? -1 : std::ptrdiff_t(found);
    std::wstring_view trimmed = programName;
    while (!trimmed.empty() && trimmed.back() == L' ') trimmed.remove_suffix(1);
    const std::ptrdiff_t start = index + std::ptrdiff_t(trimmed.size());
    if (start < 0 || size_t(start) > rawCommandLine.size()) return {};
    const size_t space = rawCommandLine.find(L' ', size_t(start));
    if (space == std::wstring_view::npos) return {};
    return std::wstring(rawCommandLine.substr(space));
}

std::wstring PayloadCommandLine(std::wstring_view payloadPath, std::wstring_view rawCommandLine,
                                std::wstring_view programName) {
    std::wstring line;
    line.reserve(payloadPath.size() + 2 + rawCommandLine.size());
    line += L'"';
    line += payloadPath;
    line += L'"';
    line += ForwardedArguments(rawCommandLine, programName);
    return line;
}

}  // namespace bitpick
