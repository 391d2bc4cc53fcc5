// Names with alternatives: one text holding several names separated by line feeds, longest
// first. For a maximum length L the first name of at most L characters is taken; when none fits,
// the last one cut to L characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Longest text a length-prefixed string holds.
constexpr int32_t kMaxPStringLength = 255;

// The chosen name (a view into `alternatives`). A maximum length of 0 or less chooses "".
std::string_view ChooseNameAlternative(std::string_view alternatives, int32_t maxLength);

// Writes the chosen name as a length-prefixed string. The maximum length is taken as at most 255,
// so `name` needs room for 256 bytes at most. Nothing is written when `name` is null.
void WriteNameAlternative(std::string_view alternatives, int32_t maxLength, unsigned char* name);

// Writes the chosen name as zero-terminated text into a buffer of `capacity` bytes; the maximum
// length is taken as at most capacity - 1. Nothing is written when the buffer is null or empty.
void WriteNameAlternativeText(std::string_view alternatives, int32_t maxLength, char* text, size_t capacity);

// Writes text as a length-prefixed string of at most min(maxLength, 255) characters.
void WritePString(std::string_view text, unsigned char* name, int32_t maxLength = kMaxPStringLength);

// The characters of a length-prefixed string.
std::string_view PStringView(const unsigned char* name);
