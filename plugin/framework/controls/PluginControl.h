// The control model: one automatable value of a process.
//
// The host sees every control through one representation, the control value: a signed 32-bit
// integer from -2147483648 (the control's minimum) to 2147483647 (its maximum). Each control
// class maps it to its natural value, turns values into display text and back, filters typed
// characters and names itself for displays of different widths.
//
// Texts: every operation that writes text takes a maximum length L and a destination that holds
// L + 1 bytes; it writes at most L characters and a terminator. A maximum length of 0 or less
// writes the terminator alone (so the destination must hold at least one byte); a null
// destination is left alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// One record of a unit-prefix table.
struct SUnitPrefix {
    const char* text;
    double factor;
};

// The framework's unit-prefix table, ascending by factor: "f" 1e-15 ... "E" 1e18. A control is
// given a contiguous part of it by pointers to its first and last record (both inclusive).
extern const SUnitPrefix kUnitPrefixes[12];
constexpr int32_t kUnitPrefixCount = 12;
constexpr int32_t kUnitPrefixOne = 5;  // index of the record "" (factor 1)

// The mappings, formatter and parser of the control classes, for every control class that needs
// them (the bridge's controls reuse them). All arithmetic is in 64-bit floating point and every
// conversion to a 32-bit integer is range-safe: results beyond the 32-bit range clamp to it, and
// a NaN becomes -2147483648.
namespace controls {

constexpr double kValueOffset = 2147483648.0;  // -(minimum control value)
constexpr double kValueSpan = 4294967295.0;    // maximum control value - minimum control value

// A double as a 32-bit integer, truncated toward zero; clamped to the 32-bit range; NaN gives
// -2147483648.
int32_t SaturateToInt32(double value);

// Linear mapping between [lo, hi] (or [hi, lo] when hi < lo) and the control value. x is clamped
// into the interval first (a NaN counts as lo). With lo == hi every x maps to -2147483648.
int32_t LinearToValue(double lo, double hi, double x);
double LinearToContinuous(double lo, double hi, int32_t q);
// Integer part of (maximum - minimum) / step + 1, range-safe; 1 for an empty range.
int32_t LinearStepCount(double minimum, double maximum, double step);

// Discrete mapping between the integers m ... M and the control value. An index is clamped into
// [m, M] first. With m == M the only index m maps to -2147483648 (there is no span to divide).
int32_t DiscreteIndexToValue(int32_t m, int32_t M, int32_t index);
int32_t DiscreteValueToIndex(int32_t m, int32_t M, int32_t q);
// M - m + 1, clamped to the 32-bit range.
int32_t DiscreteStepCount(int32_t m, int32_t M);

// Copies at most maxLength characters of text and a terminator (see the text rule above).
void CopyText(char* destination, int32_t maxLength, std::string_view text);

// The display text of the continuous value x: a prefix from the table [first, last] (no table
// when either pointer is null or last < first), `precision` digits after the point, reduced
// while the number and prefix do not fit, the units when not empty, "*" when the number does not
// fit at all. A negative precision counts as 0. NaN and infinities show as "nan", "inf", "-inf".
void FormatContinuous(char* destination, int32_t maxLength, double x, int32_t precision, const std::string& units,
                      const SUnitPrefix* first, const SUnitPrefix* last);

// Reads a decimal number at the start of text: an optional sign, digits with an optional point,
// an optional exponent. No leading blanks are skipped. Answers false (and leaves the outputs
// alone) when there is no number. A number too large for a double reads as an infinity, one too
// small as zero. *end (when not null) points behind the number. The result is the correctly
// rounded double on every build.
bool ReadDecimal(const char* text, double* value, const char** end);

// Reads the text of a continuous value: leading blanks, a number, then at most one word, the
// suffix, from which the units (when the suffix ends with them) are removed; the rest must be
// the text of one prefix record (with a table) or empty (without one). Answers number x factor.
// Throws CORBError -7401 on a null or malformed text.
double ParseContinuous(const char* text, const std::string& units, const SUnitPrefix* first, const SUnitPrefix* last);

// Reads the text of a discrete index: leading blanks, an optional sign and decimal digits; what
// follows the digits is not read. Beyond the 32-bit range it clamps. Throws CORBError -7401 on a
// null text or when there are no digits.
int32_t ParseDiscrete(const char* text);

// The character filters of the continuous and the discrete controls.
bool IsContinuousChar(char character, const std::string& units, const SUnitPrefix* first, const SUnitPrefix* last);
bool IsDiscreteChar(char character);

}  // namespace controls

class CPluginControl_Continuous;
class CPluginControl_Discrete;

// The abstract control. The process owns its controls and deletes them through this class.
class CPluginControl {
public:
    CPluginControl();  // current control value -2147483648
    CPluginControl(const CPluginControl&) = delete;
    CPluginControl& operator=(const CPluginControl&) = delete;

    // Declaration order is the slot order of the control operations.
    virtual uint32_t GetID() = 0;                                                   // 0
    virtual int32_t GetValue() = 0;                                                 // 1
    virtual void SetValue(int32_t q) {}                                             // 2
    virtual int32_t GetStepCount() = 0;                                             // 3
    virtual int32_t TextToValue(const char* text) = 0;                              // 4: throws CORBError -7401
    virtual bool IsCharValid(char character) = 0;                                   // 5
    virtual void GetName(char* destination, int32_t maxLength, uint32_t code) = 0;  // 6
    virtual int32_t GetAttributeA() = 0;                                            // 7
    virtual int32_t GetAttributeC() = 0;                                            // 8
    virtual int32_t GetAttributeB() = 0;                                            // 9
    virtual void ValueToText(char* destination, int32_t maxLength, int32_t q) = 0;  // 10
    virtual uint8_t GetFlag() = 0;                                                  // 11
    virtual ~CPluginControl();                                                      // 12

    // The current control value: what the process stores when a value is set and answers when
    // it is read; settings, views and the bridge use it.
    int32_t GetControlValue() const { return fControlValue; }
    void SetControlValue(int32_t q) { fControlValue = q; }

    // The control as a continuous or as a discrete control, null when it is not one: what the
    // settings and the bridge ask of every control, without a cast. (Not virtual: a virtual here
    // would move the slots of the derived classes.)
    CPluginControl_Continuous* AsContinuous();
    CPluginControl_Discrete* AsDiscrete();

protected:
    enum class EKind : uint8_t { kOther, kContinuous, kDiscrete };
    explicit CPluginControl(EKind kind);

    int32_t fControlValue;

private:
    EKind fKind;
};

// A control with a floating value between a minimum and a maximum. The mapping to the control
// value is left to the derived class.
class CPluginControl_Continuous : public CPluginControl {
public:
    // The unit-prefix table is [firstPrefix, lastPrefix]; null pointers mean no table. The
    // control's own continuous value starts at defaultValue; the current control value is left
    // to the derived class (which can map it).
    CPluginControl_Continuous(uint32_t id, const char* name, double minimum, double maximum, double defaultValue,
                              uint8_t flag, const SUnitPrefix* firstPrefix, const SUnitPrefix* lastPrefix);

    uint32_t GetID() override { return fID; }
    int32_t GetValue() override { return ContinuousToValue(fContinuousValue); }
    void SetValue(int32_t q) override { fContinuousValue = ValueToContinuous(q); }
    int32_t TextToValue(const char* text) override;
    bool IsCharValid(char character) override;
    void GetName(char* destination, int32_t maxLength, uint32_t code) override;
    int32_t GetAttributeA() override { return 0; }
    int32_t GetAttributeC() override { return 0; }
    int32_t GetAttributeB() override { return 1; }
    void ValueToText(char* destination, int32_t maxLength, int32_t q) override;
    uint8_t GetFlag() override { return fFlag; }

    virtual int32_t ContinuousToValue(double x) = 0;  // 13
    virtual double ValueToContinuous(int32_t q) = 0;  // 14

    void SetPrecision(int32_t digits) { fPrecision = digits; }
    int32_t GetPrecision() const { return fPrecision; }
    void SetUnits(const char* units);  // null: none
    const std::string& GetUnits() const { return fUnits; }
    void SetRange(double minimum, double maximum) {
        fMinimum = minimum;
        fMaximum = maximum;
    }
    double GetMinimum() const { return fMinimum; }
    double GetMaximum() const { return fMaximum; }
    const std::string& GetNameText() const { return fName; }
    const SUnitPrefix* GetFirstPrefix() const { return fFirstPrefix; }
    const SUnitPrefix* GetLastPrefix() const { return fLastPrefix; }
    // ValueToContinuous(current control value).
    double GetContinuousValue() { return ValueToContinuous(fControlValue); }

protected:
    uint32_t fID;
    std::string fName;  // line-feed separated alternatives, longest first
    double fMinimum;
    double fMaximum;
    double fContinuousValue;
    uint8_t fFlag;
    int32_t fPrecision = 1;
    std::string fUnits;
    const SUnitPrefix* fFirstPrefix;
    const SUnitPrefix* fLastPrefix;
};

// A continuous control with the linear mapping and a fixed number of steps.
class CPluginControl_Linear : public virtual CPluginControl_Continuous {
public:
    // The current control value starts at ContinuousToValue(defaultValue).
    CPluginControl_Linear(uint32_t id, const char* name, double minimum, double maximum, double step,
                          double defaultValue, uint8_t flag, const SUnitPrefix* firstPrefix,
                          const SUnitPrefix* lastPrefix);

    int32_t GetStepCount() override { return fStepCount; }
    int32_t ContinuousToValue(double x) override { return controls::LinearToValue(fMinimum, fMaximum, x); }
    double ValueToContinuous(int32_t q) override { return controls::LinearToContinuous(fMinimum, fMaximum, q); }

protected:
    int32_t fStepCount;
};

// A control with an integer value between a minimum and a maximum.
class CPluginControl_Discrete : public CPluginControl {
public:
    // The current control value starts at IndexToValue(defaultValue).
    CPluginControl_Discrete(uint32_t id, const char* name, int32_t minimum, int32_t maximum, int32_t defaultValue,
                            uint8_t flag);

    uint32_t GetID() override { return fID; }
    int32_t GetValue() override { return IndexToValue(fDiscreteValue); }
    void SetValue(int32_t q) override { fDiscreteValue = ValueToIndex(q); }
    int32_t GetStepCount() override { return controls::DiscreteStepCount(fMinimum, fMaximum); }
    int32_t TextToValue(const char* text) override { return IndexToValue(controls::ParseDiscrete(text)); }
    bool IsCharValid(char character) override { return controls::IsDiscreteChar(character); }
    void GetName(char* destination, int32_t maxLength, uint32_t code) override;
    int32_t GetAttributeA() override { return 0; }
    int32_t GetAttributeC() override { return 0; }
    int32_t GetAttributeB() override { return 0; }
    void ValueToText(char* destination, int32_t maxLength, int32_t q) override;
    uint8_t GetFlag() override { return fFlag; }

    int32_t IndexToValue(int32_t index) const { return controls::DiscreteIndexToValue(fMinimum, fMaximum, index); }
    int32_t ValueToIndex(int32_t q) const { return controls::DiscreteValueToIndex(fMinimum, fMaximum, q); }
    int32_t GetIndex() const { return ValueToIndex(fControlValue); }  // index of the current control value
    int32_t GetMinimum() const { return fMinimum; }
    int32_t GetMaximum() const { return fMaximum; }
    const std::string& GetNameText() const { return fName; }

protected:
    uint32_t fID;
    std::string fName;  // line-feed separated alternatives, longest first
    int32_t fMinimum;
    int32_t fMaximum;
    int32_t fDiscreteValue;
    uint8_t fFlag;
};

// A discrete control from 0 (off) to 1 (on) with a text for each state.
class CPluginControl_OnOff : public CPluginControl_Discrete {
public:
    // Texts longer than 255 characters are cut; when either text is null both become "On" and
    // "Off".
    CPluginControl_OnOff(uint32_t id, const char* name, int32_t defaultValue, uint8_t flag,
                         const char* onText = nullptr, const char* offText = nullptr);

    // The on text (compared without regard to ASCII letter case) gives on; any other text gives
    // off. A null text throws CORBError -7401.
    int32_t TextToValue(const char* text) override;
    bool IsCharValid(char character) override;
    // The on or off text; "1" or "0" for a maximum length below 2.
    void ValueToText(char* destination, int32_t maxLength, int32_t q) override;

    const std::string& GetOnText() const { return fOnText; }
    const std::string& GetOffText() const { return fOffText; }

protected:
    std::string fOnText;
    std::string fOffText;
};

inline CPluginControl_Continuous* CPluginControl::AsContinuous() {
    return fKind == EKind::kContinuous ? static_cast<CPluginControl_Continuous*>(this) : nullptr;
}

inline CPluginControl_Discrete* CPluginControl::AsDiscrete() {
    return fKind == EKind::kDiscrete ? static_cast<CPluginControl_Discrete*>(this) : nullptr;
}
