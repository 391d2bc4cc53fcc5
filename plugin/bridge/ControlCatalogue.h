// The control catalogue of every bridge process: the master bypass as control 1, then one
// control per effect parameter i as control i + 2, chosen by the parameter's record in
// kControlSpecs.
#pragma once

#include <cstdint>
#include <string>

class CPluginControl;
class CPluginWrapperInterface;

namespace bridge {

// How one parameter is presented.
struct ControlSpec {
    // Any other kind is the automatic choice; kAutomatic is one.
    enum Kind : int32_t { kLinear = 0, kAutomatic = 1, kStepped = 2, kOnOff = 3 };
    int32_t kind;
    double minimum;
    double maximum;
    double step;
    double defaultValue;
    double precision;  // decimals shown, as an integer when applied
    uint8_t flag;
};

// One record per parameter index.
constexpr int32_t kControlSpecCount = 1024;

// The record of a parameter; a parameter outside the table has the all-zero record.
const ControlSpec& ControlSpecFor(int32_t parameter);

// The master bypass control, index 1.
constexpr const char* kMasterBypassName = "Master Bypass\nMstr Byp\nMBYP";
CPluginControl* NewMasterBypassControl();

// "i: N", the first 5 and the first 3 characters of N, each on its own line, and a final line
// break.
std::string ParameterControlName(int32_t parameter, const std::string& name);

// The control of effect parameter `parameter` as the record `spec` asks for it; texts are learned
// from the effect where the control needs them, and every value set on the effect is restored.
CPluginControl* NewParameterControl(CPluginWrapperInterface& effect, int32_t parameter, const ControlSpec& spec);

}  // namespace bridge
