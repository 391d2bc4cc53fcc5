/*
 * Picks one of several line-feed-separated names and writes it length-prefixed or zero-terminated.
 * Both writers lower the limit to what the target holds before choosing, so a shorter alternative
 * wins over a cut one.
 */
#include "base/NameAlternatives.h"

#include <algorithm>
#include <cstring>

std::string_view ChooseNameAlternative(std::string_view alternatives, int32_t maxLength) {
    if (maxLength <= 0) return {};
    const size_t limit = size_t(maxLength);
    std::string_view last;
    size_t start = 0;
    // For "Frequency\nFreq", a limit of 5 passes over the first name and returns "Freq"; a limit
    // of 3 fits neither and returns "Fre".
    for (;;) {
        const size_t end = alternatives.find('\n', start);
        last = alternatives.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (last.size() <= limit) return last;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return last.substr(0, limit);
}

void WriteNameAlternative(std::string_view alternatives, int32_t maxLength, unsigned char* name) {
    if (name == nullptr) return;
    WritePString(ChooseNameAlternative(alternatives, std::min(maxLength, kMaxPStringLength)), name);
}

void WriteNameAlternativeText(std::string_view alternatives, int32_t maxLength, char* text, size_t capacity) {
    if (text == nullptr || capacity == 0) return;
    // One byte is kept for the terminator, so a capacity of 1 yields only the zero.
    const int32_t room = int32_t(std::min<size_t>(capacity - 1, size_t(INT32_MAX)));
    const std::string_view chosen = ChooseNameAlternative(alternatives, std::min(maxLength, room));
    if (!chosen.empty()) std::memcpy(text, chosen.data(), chosen.size());
    text[chosen.size()] = 0;
}

void WritePString(std::string_view text, unsigned char* name, int32_t maxLength) {
    if (name == nullptr) return;
    const size_t limit = size_t(std::clamp(maxLength, 0, kMaxPStringLength));
    const size_t length = std::min(text.size(), limit);
    if (length > 0) std::memcpy(name + 1, text.data(), length);
    name[0] = uint8_t(length);
}

std::string_view PStringView(const unsigned char* name) {
    if (name == nullptr) return {};
    // The view borrows the bytes of name and must not outlive them.
    return std::string_view(reinterpret_cast<const char*>(name + 1), name[0]);
}
