/*
 * Turns control values into display text for effect parameters, either by scaling a number or by
 * looking up texts the effect itself produced. The learning controls start with a placeholder
 * table, which is filled by a direct sweep of the effect or, on the first read, from a shared
 * source. Showing a value then maps it to a position in that table, clamps it to a valid step and
 * copies or reformats the text found there.
 */
#include "bridge/BridgeControls.h"

#include <algorithm>
#include <cstring>

#include "bridge/ControlIndex.h"
#include "vsthost/PluginWrapperInterface.h"

namespace {

constexpr size_t kEffectTextBytes = 1024;
constexpr size_t kNameCharacters = 31;
constexpr size_t kLabelCharacters = 63;

// Parameter of a control: its ID is its index.
int32_t ParameterOf(uint32_t id) { return bridge::ParameterOfControl(int32_t(id)); }

// Reads text as a plain number: leading blanks, a decimal number, nothing after it.
bool ReadPlainNumber(const char* text, double* number) {
    while (*text == ' ' || *text == '\t') ++text;
    const char* end = nullptr;
    double value = 0;
    // A text such as "50 %" is refused because characters remain after the number; the learned
    // text is then shown as it stands.
    if (!controls::ReadDecimal(text, &value, &end) || *end != '\0') return false;
    *number = value;
    return true;
}

// Clamps a step position to the table of n texts; a NaN counts as the first.
int32_t ClampStep(double position, int32_t n) {
    // The negated comparison also catches a NaN, for which position > 0 is false. Both bounds are
    // tested before the cast, since converting a double outside the int32_t range is undefined.
    if (!(position > 0)) return 0;
    if (position >= double(n - 1)) return n - 1;
    return int32_t(position);
}

}  // namespace

std::string bridge::ReadEffectText(CPluginWrapperInterface& effect, EffectText which, int32_t parameter) {
    char text[kEffectTextBytes] = {};
    switch (which) {
        case EffectText::kName: effect.GetParameterName(parameter, text); break;
        case EffectText::kLabel: effect.GetParameterLabel(parameter, text); break;
        case EffectText::kDisplay: effect.GetParameterDisplay(parameter, text); break;
    }
    text[kEffectTextBytes - 1] = '\0';
    std::string result(text);
    if (which == EffectText::kName && result.size() > kNameCharacters) result.resize(kNameCharacters);
    if (which == EffectText::kLabel && result.size() > kLabelCharacters) result.resize(kLabelCharacters);
    return result;
}

// Both display bounds use the same test, so a range of 5 to 5 falls back as a whole to 0 to 1.
CPluginControl_VST_linear::CPluginControl_VST_linear(uint32_t index, const char* name, double a, double b, double step,
                                                     double defaultValue, uint8_t flag, const char* units,
                                                     const SUnitPrefix* firstPrefix, const SUnitPrefix* lastPrefix)
        : CPluginControl_Continuous(index, name, 0.0, 1.0, defaultValue, flag, firstPrefix, lastPrefix),
          fStepCount(controls::SaturateToInt32(1.0 / step)),
          fParameterIndex(ParameterOf(index)),
          fDisplayMinimum(a < b ? a : 0.0),
          fDisplayMaximum(a < b ? b : 1.0) {
    if (units != nullptr && units[0] != '\0') SetUnits(units);
    // Set in the body because a base constructor cannot reach this class's override of
    // ContinuousToValue.
    fControlValue = ContinuousToValue(defaultValue);
}

void CPluginControl_VST_linear::ValueToText(char* destination, int32_t maxLength, int32_t q) {
    const double v = ValueToContinuous(q);
    // With a display range of -60 to 12, v = 0.5 shows -60 + 0.5 x 72 = -24.
    const double shown = fDisplayMinimum + v * (fDisplayMaximum - fDisplayMinimum);
    controls::FormatContinuous(destination, maxLength, shown, fPrecision, fUnits, fFirstPrefix, fLastPrefix);
}

// At least one step is kept, so fStepCount - 1 is a valid row for TextAt to clamp to.
CLearnedTextControl::CLearnedTextControl(double minimum, double maximum, double step)
        : fStepCount(std::clamp(controls::LinearStepCount(minimum, maximum, step), 1, kMaxTexts)), fStep(step) {
    std::memset(fTexts, 0, sizeof fTexts);
    // Until texts are learned, or when the source has none, each step reads as "0".
    for (int32_t k = 0; k < fStepCount; ++k) fTexts[k][0] = '0';
}

std::vector<std::string> bridge::SweepDisplayTexts(CPluginWrapperInterface& effect, int32_t parameter, int32_t count) {
    std::vector<std::string> texts;
    texts.reserve(size_t(std::max(count, 0)));
    // Five points give steps of 0.25; a single point reads only 0 and avoids dividing by zero.
    const double increment = count > 1 ? 1.0 / double(count - 1) : 0.0;
    double x = 0.0;
    for (int32_t k = 0; k < count; ++k, x += increment) {
        effect.SetParameter(parameter, float(x));
        std::string display = ReadEffectText(effect, EffectText::kDisplay, parameter);
        if (display.size() > size_t(CLearnedTextControl::kLearnedCharacters))
            display.resize(size_t(CLearnedTextControl::kLearnedCharacters));
        texts.push_back(std::move(display));
    }
    return texts;
}

void CLearnedTextControl::LearnDisplayTexts(CPluginWrapperInterface& effect) {
    const int32_t parameter = ParameterOf(fID);
    const float saved = effect.GetParameter(parameter);
    // Drops a pending source, which would otherwise overwrite the swept texts at the next read.
    fSource.reset();
    StoreTexts(bridge::SweepDisplayTexts(effect, parameter, fStepCount));
    effect.SetParameter(parameter, saved);
}

void CLearnedTextControl::LearnFrom(std::shared_ptr<bridge::CDisplayTextSource> source) { fSource = std::move(source); }

void CLearnedTextControl::StoreTexts(const std::vector<std::string>& texts) const {
    for (int32_t k = 0; k < fStepCount && size_t(k) < texts.size(); ++k) {
        const std::string& text = texts[size_t(k)];
        // Clearing the whole row removes the rest of a longer earlier text and leaves a terminator
        // after the at most 8 copied bytes.
        std::memset(fTexts[k], 0, kTextBytes);
        std::memcpy(fTexts[k], text.data(), std::min(text.size(), size_t(kLearnedCharacters)));
    }
}

void CLearnedTextControl::EnsureTexts() const {
    // Moving the source out leaves fSource null, so later reads return here, and the local pointer
    // keeps the source alive during the call.
    if (!fSource) return;
    // Asked once, whatever the answer: a source that has no texts leaves the table as it is.
    const std::shared_ptr<bridge::CDisplayTextSource> source = std::move(fSource);
    std::vector<std::string> texts;
    if (source->LearnTexts(ParameterOf(fID), fStepCount, &texts)) StoreTexts(texts);
}

const char* CLearnedTextControl::TextAt(int32_t k) const {
    EnsureTexts();
    return fTexts[std::clamp(k, 0, fStepCount - 1)];
}

double CLearnedTextControl::StepPosition(int32_t q) {
    const double span = fMaximum - fMinimum;
    if (span == 0) return 0;
    // For a range of 0 to 10 with 11 texts, the value 3.7 lies at position 3.7:
    // CPluginControl_VST_Learn shows text 3, CQELPluginControl_Learn text 4.
    return (ValueToContinuous(q) - fMinimum) * double(fStepCount - 1) / span;
}

// The most derived class must initialise the virtual base, so the range is passed twice: to
// CPluginControl_Continuous for the mapping and to CLearnedTextControl for the step count.
CPluginControl_VST_Learn::CPluginControl_VST_Learn(uint32_t index, const char* name, double minimum, double maximum,
                                                   double step, double defaultValue, uint8_t flag,
                                                   const SUnitPrefix* firstPrefix, const SUnitPrefix* lastPrefix)
        : CPluginControl_Continuous(index, name, minimum, maximum, defaultValue, flag, firstPrefix, lastPrefix),
          CLearnedTextControl(minimum, maximum, step) {
    fControlValue = ContinuousToValue(defaultValue);
}

void CPluginControl_VST_Learn::LearnDisplayTexts(CPluginWrapperInterface& effect) {
    CLearnedTextControl::LearnDisplayTexts(effect);
    const std::string label = bridge::ReadEffectText(effect, bridge::EffectText::kLabel, ParameterOf(fID));
    if (!label.empty()) SetUnits(label.c_str());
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

CQELPluginControl_Learn::CQELPluginControl_Learn(uint32_t index, const char* name, double minimum, double maximum,
                                                 double step, double defaultValue, uint8_t flag,
                                                 const SUnitPrefix* firstPrefix, const SUnitPrefix* lastPrefix)
        : CPluginControl_Continuous(index, name, minimum, maximum, defaultValue, flag, firstPrefix, lastPrefix),
          CLearnedTextControl(minimum, maximum, step) {
    fControlValue = ContinuousToValue(defaultValue);
}

// Numeric texts are copied too, so neither the precision nor the units affect what is shown.
void CQELPluginControl_Learn::ValueToText(char* destination, int32_t maxLength, int32_t q) {
    // Nearest step: the position is rounded.
    controls::CopyText(destination, maxLength, TextAt(ClampStep(StepPosition(q) + 0.5, fStepCount)));
}
