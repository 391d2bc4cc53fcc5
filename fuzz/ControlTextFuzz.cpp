// Fuzz target for the value parsers of the control classes: any text either reads as a control
// value or is refused with -7401, and every value's display text is written within its length.
//
// The input is the text; its first byte also chooses the maximum length of the display texts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/controls/PluginControl.h"
#include "base/CORBError.h"

namespace {

void Check(CPluginControl& control, const char* text, int32_t maxLength) {
    int32_t q;
    try {
        q = control.TextToValue(text);
    } catch (const CORBError& e) {
        if (e.Code() != err::kUnexpected) __builtin_trap();
        q = control.GetControlValue();
    }
    // Exactly maxLength + 1 bytes: a write beyond is a heap overflow the sanitizer sees.
    std::vector<char> shown(size_t(maxLength) + 1);
    control.ValueToText(shown.data(), maxLength, q);
    if (std::string(shown.data()).size() > size_t(maxLength)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CPluginControl_Linear* frequency = [] {
        auto* control = new CPluginControl_Linear(2, "Frequency", 20.0, 20000.0, 1.0, 440.0, 0,
                                                  &kUnitPrefixes[kUnitPrefixOne], &kUnitPrefixes[kUnitPrefixCount - 1]);
        control->SetPrecision(2);
        control->SetUnits("Hz");
        return control;
    }();
    static CPluginControl_Linear* time = [] {
        auto* control = new CPluginControl_Linear(3, "Time", -1e-3, 1e9, 0.5, 0.0, 0, &kUnitPrefixes[0],
                                                  &kUnitPrefixes[kUnitPrefixCount - 1]);
        control->SetPrecision(3);
        control->SetUnits("s");
        return control;
    }();
    static CPluginControl_Discrete* mode = new CPluginControl_Discrete(4, "Mode", -5, 100, 0, 0);
    static CPluginControl_OnOff* bypass = new CPluginControl_OnOff(1, "Bypass", 0, 0);

    const std::string text(reinterpret_cast<const char*>(data), size);  // NUL-terminated, cut at a NUL inside
    const int32_t maxLength = size > 0 ? data[0] % 40 : 10;
    for (CPluginControl* control : {static_cast<CPluginControl*>(frequency), static_cast<CPluginControl*>(time),
                                    static_cast<CPluginControl*>(mode), static_cast<CPluginControl*>(bypass)})
        Check(*control, text.c_str(), maxLength);

    // A number read from the text always shows again, within any length.
    double x;
    if (controls::ReadDecimal(text.c_str(), &x, nullptr)) {
        std::vector<char> shown(size_t(maxLength) + 1);
        controls::FormatContinuous(shown.data(), maxLength, x, maxLength % 7, "Hz", &kUnitPrefixes[0],
                                   &kUnitPrefixes[kUnitPrefixCount - 1]);
    }
    return 0;
}
