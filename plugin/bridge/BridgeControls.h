// The bridge's own control classes: each shows an effect parameter's value as text in its own
// way. All three keep the effect's parameter and the control value tied by the framework's
// linear mapping over the control's range, so a control change reaches the effect as the same
// fraction of the range.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/controls/PluginControl.h"

class CPluginWrapperInterface;

namespace bridge {

// One of the effect's texts of a parameter, read into a scratch buffer (effects in the wild write
// past the 32, 64 or 1024 bytes they are told) and kept to what its buffer holds: a name to 31
// characters, a label to 63, a display text to 1023.
enum class EffectText { kName, kLabel, kDisplay };
std::string ReadEffectText(CPluginWrapperInterface& effect, EffectText which, int32_t parameter);

// Where a learning control finds its texts when it does not learn them itself: the effect's
// display text of a parameter at count evenly spaced points, 0, 1/(count - 1), ... 1. False when
// none can be had.
class CDisplayTextSource {
public:
    virtual ~CDisplayTextSource() = default;
    virtual bool LearnTexts(int32_t parameter, int32_t count, std::vector<std::string>* texts) = 0;
};

// Sets parameter over those count points on effect and reads its display text at each (cut to
// 8 characters), without setting it back.
std::vector<std::string> SweepDisplayTexts(CPluginWrapperInterface& effect, int32_t parameter, int32_t count);

}  // namespace bridge

// A parameter whose display is a linear number: shows a + v x (b - a) for the parameter value v
// (0 to 1), with the effect's unit label.
class CPluginControl_VST_linear : public virtual CPluginControl_Continuous {
public:
    // Range 0 to 1; step count = integer part of 1 / step; the parameter is index - 2; a display
    // range with a >= b becomes 0 to 1; empty or null units leave the units text empty.
    CPluginControl_VST_linear(uint32_t index, const char* name, double a, double b, double step,
                              double defaultValue, uint8_t flag, const char* units, const SUnitPrefix* firstPrefix,
                              const SUnitPrefix* lastPrefix);

    int32_t GetStepCount() override { return fStepCount; }
    void ValueToText(char* destination, int32_t maxLength, int32_t q) override;
    int32_t ContinuousToValue(double x) override { return controls::LinearToValue(fMinimum, fMaximum, x); }
    double ValueToContinuous(int32_t q) override { return controls::LinearToContinuous(fMinimum, fMaximum, q); }

    int32_t ParameterIndex() const { return fParameterIndex; }
    double DisplayMinimum() const { return fDisplayMinimum; }
    double DisplayMaximum() const { return fDisplayMaximum; }

private:
    int32_t fStepCount;
    int32_t fParameterIndex;
    double fDisplayMinimum;
    double fDisplayMaximum;
};

// What the two learning controls share: a table of the effect's own display texts, taken once at
// n evenly spaced points of the range.
class CLearnedTextControl : public virtual CPluginControl_Continuous {
public:
    // At most this many texts are kept; a range and step that give more steps are cut to it.
    static constexpr int32_t kMaxTexts = 256;
    // Bytes of one text: 8 characters of the effect's display text and the terminator fit.
    static constexpr int32_t kTextBytes = 16;
    static constexpr int32_t kLearnedCharacters = 8;

    CLearnedTextControl(double minimum, double maximum, double step);

    int32_t GetStepCount() override { return fStepCount; }
    int32_t ContinuousToValue(double x) override { return controls::LinearToValue(fMinimum, fMaximum, x); }
    double ValueToContinuous(int32_t q) override { return controls::LinearToContinuous(fMinimum, fMaximum, q); }
    // Each learning control shows its table in its own way.
    void ValueToText(char* destination, int32_t maxLength, int32_t q) override = 0;

    // Sweeps parameter index - 2 over the n points 0, 1/(n - 1), ... 1, records the effect's
    // display text at each (cut to 8 characters) and sets the parameter back. Every setting goes
    // through SetParameter, so a locked parameter keeps its value.
    virtual void LearnDisplayTexts(CPluginWrapperInterface& effect);
    // Takes the texts from source instead, the first time one is needed: the control itself
    // never sets the parameter.
    void LearnFrom(std::shared_ptr<bridge::CDisplayTextSource> source);

    const char* Text(int32_t k) const {
        EnsureTexts();
        return fTexts[k];
    }
    double Step() const { return fStep; }

protected:
    // The text of step k (clamped to the table).
    const char* TextAt(int32_t k) const;
    // (v - minimum) x (n - 1) / (maximum - minimum), 0 for an empty range.
    double StepPosition(int32_t q);
    // Fills the table from the source once, when there is one and it has not been filled.
    void EnsureTexts() const;
    void StoreTexts(const std::vector<std::string>& texts) const;

    mutable char fTexts[kMaxTexts][kTextBytes];
    mutable std::shared_ptr<bridge::CDisplayTextSource> fSource;
    int32_t fStepCount;
    double fStep;
};

// A parameter whose display is not linear: shows the learned text nearest below the value, a
// plain number reformatted with the control's precision and the effect's label.
class CPluginControl_VST_Learn : public CLearnedTextControl {
public:
    CPluginControl_VST_Learn(uint32_t index, const char* name, double minimum, double maximum, double step,
                             double defaultValue, uint8_t flag, const SUnitPrefix* firstPrefix,
                             const SUnitPrefix* lastPrefix);

    void ValueToText(char* destination, int32_t maxLength, int32_t q) override;
    // Learns the texts, then takes the parameter's label as the units when it is not empty.
    void LearnDisplayTexts(CPluginWrapperInterface& effect) override;
};

// A configured stepped parameter: shows the learned text of the nearest step.
class CQELPluginControl_Learn : public CLearnedTextControl {
public:
    CQELPluginControl_Learn(uint32_t index, const char* name, double minimum, double maximum, double step,
                            double defaultValue, uint8_t flag, const SUnitPrefix* firstPrefix,
                            const SUnitPrefix* lastPrefix);

    void ValueToText(char* destination, int32_t maxLength, int32_t q) override;
};
