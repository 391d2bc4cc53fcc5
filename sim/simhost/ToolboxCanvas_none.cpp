// The Windows build keeps the toolbox's state and log but has no pixels: drawing does nothing,
// and text is measured by a fixed rule of the size.
#include <algorithm>

#include "State.h"
#include "ToolboxState.h"

namespace simhost::toolbox {

namespace {

class NoCanvas final : public Canvas {
public:
    void Fill(const Region&, const Shape&, const Ink&) override {}
    void Text(const Region&, double, double, const std::string&, const Font&, const Rgb&) override {}
    void Image(const Region&, const Box&, const uint32_t*, int32_t, int32_t) override {}
    bool Png(const Region&, const Box&, const std::vector<uint8_t>& data) override {
        static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        return data.size() >= 8 && std::equal(kSignature, kSignature + 8, data.begin());
    }
    int32_t Pixel(int32_t, int32_t) const override { return -1; }
    int32_t SavePng(const char*) const override { return SIM_ERR_PARAM; }
};

int32_t Size(const Font& font) { return font.size > 0 ? font.size : 12; }

}  // namespace

std::unique_ptr<Canvas> NewCanvas(int32_t, int32_t) { return std::make_unique<NoCanvas>(); }

// Six tenths of the size a character, seven with bold.
int32_t MeasureText(const std::string& text, const Font& font) {
    const int32_t tenths = (font.style & kStyleBold) ? 7 : 6;
    return int32_t((int64_t(text.size()) * Size(font) * tenths + 5) / 10);
}

std::vector<int32_t> MeasurePrefixes(const std::string& text, const Font& font) {
    // The width follows the character count alone.
    std::vector<int32_t> widths(text.size() + 1);
    std::string prefix;
    for (size_t i = 0; i <= text.size(); ++i, prefix.push_back(' ')) widths[i] = MeasureText(prefix, font);
    return widths;
}

FontMetrics Metrics(const Font& font) {
    const int32_t size = Size(font);
    return FontMetrics{int16_t((size * 8 + 5) / 10), int16_t((size * 2 + 5) / 10), int16_t(size), int16_t((size + 5) / 10)};
}

}  // namespace simhost::toolbox
