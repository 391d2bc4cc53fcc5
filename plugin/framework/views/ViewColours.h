// Colours of the custom views: the plate colour schemes and the table of shades of a background
// colour.
//
// A colour is three unsigned 16-bit components, red, green and blue, as the host's drawing
// service takes them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace views {

struct SRGBColour {
    uint16_t red = 0;
    uint16_t green = 0;
    uint16_t blue = 0;

    friend constexpr bool operator==(const SRGBColour&, const SRGBColour&) = default;
};

// Six shades of one scheme, light to dark. A plate is drawn as a bevel in these shades; its
// background is the fourth.
using ColourScheme = std::array<SRGBColour, 6>;

constexpr int16_t kSchemeCount = 7;
constexpr size_t kPlateBackgroundShade = 3;

namespace detail {
constexpr SRGBColour Grey(uint16_t level) { return {level, level, level}; }
}  // namespace detail

// Indexes 0 grey, 1 light grey, 2 red, 3 green, 4 grey, 5 blue, 6 yellow.
inline constexpr std::array<ColourScheme, kSchemeCount> kColourSchemes = {{
    {detail::Grey(0xDDDD), detail::Grey(0xBBBB), detail::Grey(0xAAAA), detail::Grey(0x8888),
     detail::Grey(0x5555), detail::Grey(0x2222)},
    {detail::Grey(0xFFFF), detail::Grey(0xFFFF), detail::Grey(0xEEEE), detail::Grey(0xCCCC),
     detail::Grey(0x8888), detail::Grey(0x3333)},
    {{{0xFFFF, 0xCCCC, 0xCCCC}, {0xFFFF, 0x9999, 0x9999}, {0xFFFF, 0x9999, 0x9999}, {0xFFFF, 0x6666, 0x6666},
      {0xFFFF, 0x3333, 0x3333}, {0x6666, 0x0000, 0x0000}}},
    {{{0xCCCC, 0xFFFF, 0xCCCC}, {0xCCCC, 0xFFFF, 0x9999}, {0x9999, 0xCCCC, 0x9999}, {0x6666, 0x9999, 0x6666},
      {0x3333, 0x6666, 0x3333}, {0x0000, 0x3333, 0x0000}}},
    {detail::Grey(0xEEEE), detail::Grey(0xEEEE), detail::Grey(0xDDDD), detail::Grey(0xBBBB),
     detail::Grey(0x7777), detail::Grey(0x3333)},
    {{{0xFFFF, 0xFFFF, 0xFFFF}, {0xCCCC, 0xFFFF, 0xFFFF}, {0x9999, 0xCCCC, 0xFFFF}, {0x6666, 0x9999, 0xCCCC},
      {0x3333, 0x6666, 0x9999}, {0x0000, 0x3333, 0x6666}}},
    {{{0xFFFF, 0xFFFF, 0xCCCC}, {0xFFFF, 0xFFFF, 0x9999}, {0xCCCC, 0xCCCC, 0x6666}, {0x9999, 0x9999, 0x3333},
      {0x6666, 0x6666, 0x0000}, {0x3333, 0x3333, 0x0000}}},
}};

// The scheme with this index; null for an index outside 0..6.
constexpr const ColourScheme* FindColourScheme(int16_t index) {
    return index >= 0 && index < kSchemeCount ? &kColourSchemes[size_t(index)] : nullptr;
}

// Twelve shades of a background colour, from brighter than it to black.
constexpr size_t kShadeCount = 12;
using ShadeTable = std::array<SRGBColour, kShadeCount>;

// Each component divided by 11 and rounded, times 14, 12, 11, 10, 8, 7, 5, 4, 2, 1, 0 and 0,
// clamped to 0..65535.
constexpr ShadeTable ComputeShadeTable(SRGBColour background) {
    constexpr uint32_t kFactors[kShadeCount] = {14, 12, 11, 10, 8, 7, 5, 4, 2, 1, 0, 0};
    // 11 is odd, so a component is never exactly half-way: adding 5 rounds to nearest.
    const auto shade = [](uint16_t component, uint32_t factor) {
        const uint32_t value = (uint32_t(component) + 5) / 11 * factor;
        return uint16_t(value > 0xFFFF ? 0xFFFF : value);
    };
    ShadeTable table{};
    for (size_t i = 0; i < kShadeCount; ++i) {
        table[i] = {shade(background.red, kFactors[i]), shade(background.green, kFactors[i]),
                    shade(background.blue, kFactors[i])};
    }
    return table;
}

}  // namespace views
