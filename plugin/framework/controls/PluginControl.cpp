// The control classes.
#include "framework/controls/PluginControl.h"

#include <algorithm>
#include <limits>

#include "base/CORBError.h"
#include "base/NameAlternatives.h"
#include "base/Text.h"

namespace {

// Constructing a std::string from a null pointer is undefined, so a null text becomes an empty
// string here.
std::string TextOrEmpty(const char* text) { return text ? std::string(text) : std::string(); }

// The name alternative for a maximum length, written into a destination of maxLength + 1 bytes.
void WriteName(const std::string& name, char* destination, int32_t maxLength) {
    // One byte is added for the terminator after widening to an unsigned type, so the largest
    // maxLength does not overflow: 8 gives 9. Lengths of zero or less still leave room for the
    // terminator.
    const size_t capacity = maxLength <= 0 ? 1 : size_t(uint32_t(maxLength)) + 1;
    WriteNameAlternativeText(name, maxLength, destination, capacity);
}

}  // namespace

CPluginControl::CPluginControl() : CPluginControl(EKind::kOther) {}

// AsContinuous and AsDiscrete cast on the strength of the kind alone, so a constructor may pass
// kContinuous or kDiscrete only from the matching class. With kOther both answer null.
CPluginControl::CPluginControl(EKind kind) : fControlValue(std::numeric_limits<int32_t>::min()), fKind(kind) {}

CPluginControl::~CPluginControl() = default;

// The control value stays at its minimum here, because ContinuousToValue is pure virtual in this
// class and no derived override can run during this constructor.
CPluginControl_Continuous::CPluginControl_Continuous(uint32_t id, const char* name, double minimum, double maximum,
                                                     double defaultValue, uint8_t flag, const SUnitPrefix* firstPrefix,
                                                     const SUnitPrefix* lastPrefix)
        : CPluginControl(EKind::kContinuous),
          fID(id),
          fName(TextOrEmpty(name)),
          fMinimum(minimum),
          fMaximum(maximum),
          fContinuousValue(defaultValue),
          fFlag(flag),
          fFirstPrefix(firstPrefix),
          fLastPrefix(lastPrefix) {}

void CPluginControl_Continuous::SetUnits(const char* units) { fUnits = TextOrEmpty(units); }

int32_t CPluginControl_Continuous::TextToValue(const char* text) {
    // The parsed number is not checked against the range here; that is up to the derived mapping,
    // and the linear one clamps. Neither stored value changes, and a CORBError from the parser
    // passes to the caller.
    return ContinuousToValue(controls::ParseContinuous(text, fUnits, fFirstPrefix, fLastPrefix));
}

bool CPluginControl_Continuous::IsCharValid(char character) {
    return controls::IsContinuousChar(character, fUnits, fFirstPrefix, fLastPrefix);
}

void CPluginControl_Continuous::GetName(char* destination, int32_t maxLength, uint32_t) {
    WriteName(fName, destination, maxLength);
}

// Formats the value that belongs to q, not the current one, so a display can ask for the text of
// any control value.
void CPluginControl_Continuous::ValueToText(char* destination, int32_t maxLength, int32_t q) {
    controls::FormatContinuous(destination, maxLength, ValueToContinuous(q), fPrecision, fUnits, fFirstPrefix,
                               fLastPrefix);
}

// The continuous base is virtual, so a class derived from this one must construct it itself; the
// base arguments given here are then ignored. The step count is computed once from the arguments,
// and SetRange does not renew it.
CPluginControl_Linear::CPluginControl_Linear(uint32_t id, const char* name, double minimum, double maximum, double step,
                                             double defaultValue, uint8_t flag, const SUnitPrefix* firstPrefix,
                                             const SUnitPrefix* lastPrefix)
        : CPluginControl_Continuous(id, name, minimum, maximum, defaultValue, flag, firstPrefix, lastPrefix),
          fStepCount(controls::LinearStepCount(minimum, maximum, step)) {
    // The mapping clamps a default outside the range, while fContinuousValue keeps it as given.
    fControlValue = controls::LinearToValue(fMinimum, fMaximum, defaultValue);
}

CPluginControl_Discrete::CPluginControl_Discrete(uint32_t id, const char* name, int32_t minimum, int32_t maximum,
                                                 int32_t defaultValue, uint8_t flag)
        : CPluginControl(EKind::kDiscrete),
          fID(id),
          fName(TextOrEmpty(name)),
          fMinimum(minimum),
          fMaximum(maximum),
          fDiscreteValue(defaultValue),
          fFlag(flag) {
    // Needs fMinimum and fMaximum, which the initializer list has already set. An out-of-range
    // default is clamped in the mapping only; fDiscreteValue keeps it unchanged.
    fControlValue = IndexToValue(defaultValue);
}

void CPluginControl_Discrete::GetName(char* destination, int32_t maxLength, uint32_t) {
    WriteName(fName, destination, maxLength);
}

void CPluginControl_Discrete::ValueToText(char* destination, int32_t maxLength, int32_t q) {
    const std::string number = std::to_string(ValueToIndex(q));
    // A number is shown whole or not at all, since a cut one would read as a different index: 120
    // at a maximum length of 2 becomes "*", not "12".
    const bool fits = maxLength >= 0 && number.size() <= size_t(maxLength);
    controls::CopyText(destination, maxLength, fits ? std::string_view(number) : std::string_view("*"));
}

CPluginControl_OnOff::CPluginControl_OnOff(uint32_t id, const char* name, int32_t defaultValue, uint8_t flag,
                                           const char* onText, const char* offText)
        : CPluginControl_Discrete(id, name, 0, 1, defaultValue, flag) {
    // The texts are taken as a pair, so a single given text is never combined with a default for
    // the other state.
    const bool given = onText != nullptr && offText != nullptr;
    fOnText = std::string(given ? onText : "On").substr(0, kMaxPStringLength);
    fOffText = std::string(given ? offText : "Off").substr(0, kMaxPStringLength);
}

int32_t CPluginControl_OnOff::TextToValue(const char* text) {
    if (text == nullptr) throw CORBError(err::kUnexpected);
    // Replaces the numeric parsing of the base class: only the on text is compared, and the result
    // is one of the two ends of the control range.
    return IndexToValue(EqualIgnoringCase(text, fOnText) ? 1 : 0);
}

bool CPluginControl_OnOff::IsCharValid(char character) {
    return character == 'O' || character == 'n' || character == 'o' || controls::IsDiscreteChar(character);
}

void CPluginControl_OnOff::ValueToText(char* destination, int32_t maxLength, int32_t q) {
    // Rounding to the nearest index puts the switch point at zero: q = 0 and above is on, q = -1
    // and below is off.
    const bool on = ValueToIndex(q) == 1;
    if (maxLength < 2)
        controls::CopyText(destination, maxLength, on ? "1" : "0");
    else
        controls::CopyText(destination, maxLength, on ? fOnText : fOffText);
}
