#include "bridge/BridgeControls.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bridge/PluginWrapperInterface.h"

namespace {

// What the effect may write for one display text or label; the effect is told less, but effects
// in the wild write past what they are told.
constexpr size_t kEffectTextBytes = 1024;

// Parameter of a control: the control index less the master bypass and the 1-based offset.
int32_t ParameterOf(uint32_t index) { return int32_t(index) - 2; }

// Reads text as a plain number: leading blanks, a decimal number, nothing after it.
bool ReadPlainNumber(const char* text, double* number) {
    while (*text == ' ' || *text == '\t') ++text;
    const char* end = nullptr;
    double value = 0;
    if (!controls::ReadDecimal(text, &value, &end) || *end != '\0') return false;
    *number = value;
    return true;
}

// Clamps a step position to the table of n texts; a NaN counts as the first.
int32_t ClampStep(double position, int32_t n) {
    if (!(position > 0)) return 0;
    if (position >= double(n - 1)) return n - 1;
    return int32_t(position);
}

}  // namespace

CPluginControl_VST_linear::CPluginControl_VST_linear(uint32_t index, const char* name, double a, double b,
                                                     double step, double defaultValue, uint8_t flag,
                                                     const char* units, const SUnitPrefix* firstPrefix,
                                                     const SUnitPrefix* lastPrefix)
    : CPluginControl_Continuous(index, name, 0.0, 1.0, defaultValue, flag, firstPrefix, lastPrefix),
      fStepCount(controls::SaturateToInt32(1.0 / step)),
      fParameterIndex(ParameterOf(index)),
      fDisplayMinimum(a < b ? a : 0.0),
      fDisplayMaximum(a < b ? b : 1.0) {
    if (units != nullptr && units[0] != '\0') SetUnits(units);
    fControlValue = ContinuousToValue(defaultValue);
}

void CPluginControl_VST_linear::ValueToText(char* destination, int32_t maxLength, int32_t q) {
    const double v = ValueToContinuous(q);
    const double shown = fDisplayMinimum + v * (fDisplayMaximum - fDisplayMinimum);
    controls::FormatContinuous(destination, maxLength, shown, fPrecision, fUnits, fFirstPrefix, fLastPrefix);
}

CLearnedTextControl::CLearnedTextControl(double minimum, double maximum, double step)
    : fStepCount(std::clamp(controls::LinearStepCount(minimum, maximum, step), 1, kMaxTexts)), fStep(step) {
    std::memset(fTexts, 0, sizeof fTexts);
    for (int32_t k = 0; k < fStepCount; ++k) fTexts[k][0] = '0';
}

void CLearnedTextControl::LearnDisplayTexts(CPluginWrapperInterface& effect) {
    const int32_t parameter = ParameterOf(fID);
    const float saved = effect.GetParameter(parameter);
    const double increment = fStepCount > 1 ? 1.0 / double(fStepCount - 1) : 0.0;
    double x = 0.0;
    char display[kEffectTextBytes];
    for (int32_t k = 0; k < fStepCount; ++k, x += increment) {
        effect.SetParameter(parameter, float(x));
        std::memset(display, 0, sizeof display);
        effect.GetParameterDisplay(parameter, display);
        display[kEffectTextBytes - 1] = '\0';
        std::memset(fTexts[k], 0, kTextBytes);
        std::strncpy(fTexts[k], display, kLearnedCharacters);
    }
    effect.SetParameter(parameter, saved);
}

const char* CLearnedTextControl::TextAt(int32_t k) const { return fTexts[std::clamp(k, 0, fStepCount - 1)]; }

double CLearnedTextControl::StepPosition(int32_t q) {
    const double span = fMaximum - fMinimum;
    if (span == 0) return 0;
    return (ValueToContinuous(q) - fMinimum) * double(fStepCount - 1) / span;
}

CPluginControl_VST_Learn::CPluginControl_VST_Learn(uint32_t index, const char* name, double minimum,
                                                   double maximum, double step, double defaultValue, uint8_t flag,
                                                   const SUnitPrefix* firstPrefix, const SUnitPrefix* lastPrefix)
    : CPluginControl_Continuous(index, name, minimum, maximum, defaultValue, flag, firstPrefix, lastPrefix),
      CLearnedTextControl(minimum, maximum, step) {
    fControlValue = ContinuousToValue(defaultValue);
}

void CPluginControl_VST_Learn::LearnDisplayTexts(CPluginWrapperInterface& effect) {
    CLearnedTextControl::LearnDisplayTexts(effect);
    char label[kEffectTextBytes] = {};
    effect.GetParameterLabel(ParameterOf(fID), label);
    label[kEffectTextBytes - 1] = '\0';
    if (label[0] != '\0') SetUnits(label);
}

void CPluginControl_VST_Learn::ValueToText(char* destination, int32_t maxLength, int32_t q) {
    // Nearest step below: the position is truncated.
    const char* text = TextAt(ClampStep(StepPosition(q), fStepCount));
    double number = 0;
    if (ReadPlainNumber(text, &number)) {
        controls::FormatContinuous(destination, maxLength, number, fPrecision, fUnits, fFirstPrefix, fLastPrefix);
    } else {
        controls::CopyText(destination, maxLength, text);
    }
}

CQELPluginControl_Learn::CQELPluginControl_Learn(uint32_t index, const char* name, double minimum,
                                                 double maximum, double step, double defaultValue, uint8_t flag,
                                                 const SUnitPrefix* firstPrefix, const SUnitPrefix* lastPrefix)
    : CPluginControl_Continuous(index, name, minimum, maximum, defaultValue, flag, firstPrefix, lastPrefix),
      CLearnedTextControl(minimum, maximum, step) {
    fControlValue = ContinuousToValue(defaultValue);
}

void CQELPluginControl_Learn::ValueToText(char* destination, int32_t maxLength, int32_t q) {
    // Nearest step: the position is rounded.
    controls::CopyText(destination, maxLength, TextAt(ClampStep(StepPosition(q) + 0.5, fStepCount)));
}
