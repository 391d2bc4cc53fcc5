// What a view description names, read from its text on its own: the factory of the class keyword
// that follows the leading "!" (separators may come before either), or null when the text does
// not start that way or the word is not a registered view class. A text the parser takes for a
// description must name its class this way.
#pragma once

#include <cstddef>
#include <string_view>

#include "framework/views/ViewKeywords.h"

namespace fuzzcheck {

inline views::ViewFactory NamedViewClass(std::string_view text) {
    const auto separator = [](char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ','; };
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    size_t at = 0;
    while (at < text.size() && separator(text[at])) ++at;
    if (at >= text.size() || text[at] != '!') return nullptr;
    ++at;
    while (at < text.size() && separator(text[at])) ++at;
    const size_t start = at;
    if (at >= text.size() || !letter(text[at])) return nullptr;
    while (at < text.size() && (letter(text[at]) || digit(text[at]))) ++at;
    views::SKeyword keyword;
    if (!views::FindKeyword(text.substr(start, at - start), &keyword) || keyword.kind != views::kViewClass)
        return nullptr;
    return views::ViewFactoryOf(keyword.value);
}

}  // namespace fuzzcheck
